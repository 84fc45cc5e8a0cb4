// Fuzz targets of the readers the later tests brought: their stimulus
// files, their result files and evaluations, the chart over a patient's
// runs, the CSV export, the archive listing, the clock-offset file and the
// manual pages.
#include <algorithm>
#include <cmath>

#include "backup/archive.h"
#include "battery/decision_sheet.h"
#include "battery/evaluation.h"
#include "battery/export/result_export.h"
#include "battery/letter_comparison/letter_comparison.h"
#include "battery/lexical_decision/lexical_decision.h"
#include "battery/sentence_picture/sentence_picture.h"
#include "battery/stimulus_choice.h"
#include "battery/test_run.h"
#include "battery/verbal_comparison/verbal_comparison.h"
#include "battery/word_list/word_list.h"
#include "battery/word_matching/word_matching.h"
#include "battery/word_picture/picture_test.h"
#include "battery/word_reading/word_reading.h"
#include "framework/date_time.h"
#include "framework/result_file.h"
#include "framework/statistics.h"
#include "fuzz_target.h"
#include "units/manual.h"

using namespace kal;
using namespace kal::fuzz;

namespace {

// The result file as an evaluation opens it: its header read back.
bool OpenTestResult(ProgramState& st, const std::string& name, const uint8_t* data, size_t size) {
  World::Get().Put("erg_inf/" + name, data, size);
  st.header.file_name = name;
  return ReadTestHeader(st) == 0;
}

// A stimulus file opened the way a test opens it, its head skipped.
StimulusFile& OpenStimulus(ProgramState& st, const std::string& name, int skip, const uint8_t* data,
                           size_t size) {
  World::Get().Put(name, data, size);
  st.screen.OpenStimulusFile(skip, name, "");
  return st.screen.stimulus();
}

// The counts an evaluation draws: within the trials, times in seconds
// that the sheet's cells hold.
void CheckCounts(const OutcomeCounts& k, size_t trials) {
  FuzzCheck(k.total >= 0 && static_cast<size_t>(k.total) <= trials);
  FuzzCheck(k.right >= 0 && k.wrong >= 0 && k.omitted >= 0 && k.right + k.wrong + k.omitted <= k.total);
  FuzzCheck(std::isfinite(k.right_time) && std::isfinite(k.wrong_time) && std::isfinite(k.overall_time));
  FuzzCheck(k.right_time >= 0 && k.right_time < 10000 && k.wrong_time >= 0 && k.wrong_time < 10000);
  FuzzCheck(k.overall_time >= 0 && k.overall_time < 10000);
  FuzzCheck(PrintableNumbers(TrialCountLine(k.total) + std::to_string(k.right_time), 12));
}

void CheckSummary(const std::vector<double>& times) {
  for (double t : times) FuzzCheck(std::isfinite(t) && t >= 0 && t < 10000);
  FuzzCheck(PrintableNumbers(SampleSummary(times), 8));
}

}  // namespace

// --- stimulus files -------------------------------------------------------------

KAL_FUZZ_TARGET(letter_pair_file) {
  ProgramState& st = World::Get().Reset();
  StimulusFile& in = OpenStimulus(st, "FUZZ.GAT", 9, data, size);
  for (const LetterPair& p : ReadLetterPairs(in)) FuzzCheck(p.category >= 0 && p.category <= 3);
  in.Close();
}

KAL_FUZZ_TARGET(word_file) {
  // The word files of word reading ("wat") and word matching ("mat").
  ProgramState& st = World::Get().Reset();
  StimulusFile& in = OpenStimulus(st, "FUZZ.WAT", 9, data, size);
  FuzzCheck(ReadWords(in).size() <= 999);
  in.Close();
  StimulusFile& m = OpenStimulus(st, "FUZZ.MAT", 9, data, size);
  const std::vector<std::string> words = ReadMatchingWords(m);
  FuzzCheck(words.size() <= static_cast<size_t>(kMatchingMaxWords));
  for (const std::string& w : words) FuzzCheck(w.size() <= kMatchingWordLength);
  m.Close();
}

KAL_FUZZ_TARGET(word_list_file) {
  // "lat": blocks, lists, sub-lists and the label section.
  ProgramState& st = World::Get().Reset();
  StimulusFile& in = OpenStimulus(st, "FUZZ.LAT", 9, data, size);
  const WordListContents c = ParseWordList(in, 10);
  for (const WordBlock& b : c.blocks) {
    FuzzCheck(b.kind == 'E' || b.kind == 'H' || b.kind == 'U');
    FuzzCheck(b.list >= 0 && static_cast<size_t>(b.list) <= c.list_names.size());
  }
  in.Close();
}

KAL_FUZZ_TARGET(kinded_stimulus_file) {
  // "tat" and "rat": the kind in line 6, then the reader of that kind, as
  // the choice of the file runs them (the check gets the file after line 6).
  ProgramState& st = World::Get().Reset();
  const std::vector<std::string> lines = InputLines(data, size);
  const int kind = StimulusKind(lines.size() >= 6 ? lines[5] : std::string());
  FuzzCheck(kind >= -1 && kind <= 9);
  {
    StimulusFile& in = OpenStimulus(st, "FUZZ.TAT", 6, data, size);
    FuzzCheck(ReadLexicalWordList(in).size() <= kMaxListWords);
    in.Close();
  }
  {
    StimulusFile& in = OpenStimulus(st, "FUZZ.TAT", 6, data, size);
    AssignmentFile a;
    ReadAssignmentFile(in, a);
    FuzzCheck(a.entries.size() <= kMaxAssignments);
    for (const AssignedWord& w : a.entries) FuzzCheck(w.group == 1 || w.group == 2);
    in.Close();
  }
  {
    StimulusFile& in = OpenStimulus(st, "FUZZ.RAT", 6, data, size);
    std::vector<std::vector<std::string>> groups;
    ReadWordGroups(in, groups);
    FuzzCheck(groups.size() <= kMaxGroups);
    for (const auto& g : groups) {
      FuzzCheck(g.size() <= kMaxGroupWords);
      for (const std::string& w : g) FuzzCheck(w.size() <= kMaxVerbalWord);
    }
    in.Close();
  }
  {
    StimulusFile& in = OpenStimulus(st, "FUZZ.RAT", 6, data, size);
    std::vector<WordPair> pairs;
    ReadWordPairs(in, pairs);
    FuzzCheck(pairs.size() <= kMaxPairs);
    for (const WordPair& p : pairs) FuzzCheck(p.first.size() <= kMaxVerbalWord && p.second.size() <= kMaxVerbalWord);
    in.Close();
  }
}

// --- result files and evaluations -----------------------------------------------

KAL_FUZZ_TARGET(letter_comparison_evaluation) {
  ProgramState& st = World::Get().Reset();
  if (!OpenTestResult(st, "FUZZ.C01", data, size)) return;
  const ParameterBlock params = ReadParameterBlock(st, kLetterComparisonLayout);
  const std::vector<std::string> trials = ReadTrialLines(st);
  std::vector<double> times;
  const LetterComparisonCounts c = CountLetterComparison(params.Line(ParameterLine::kLimit), trials, &times);
  CheckSummary(times);
  for (const OutcomeCounts& k : c.category) CheckCounts(k, trials.size());
  for (size_t i = 0; i < 26; ++i) FuzzCheck(c.letter_errors[i] >= 0 && c.letter_errors[i] <= c.letter_trials[i]);
  FuzzCheck(PairErrorLine(c).size() <= 80);
  ReadEndComment(st);
}

KAL_FUZZ_TARGET(word_reading_evaluation) {
  ProgramState& st = World::Get().Reset();
  if (!OpenTestResult(st, "FUZZ.O01", data, size)) return;
  ReadParameterBlock(st, kWordReadingLayout);
  const std::vector<std::string> trials = ReadTrialLines(st);
  std::vector<double> times;
  CheckCounts(CountWordReading(trials, &times), trials.size());
  CheckSummary(times);
  ReadEndComment(st);
}

KAL_FUZZ_TARGET(word_reading_run_point) {
  // Another result file of the patient, as the chart over the runs reads it;
  // then the scale of a chart with it among stock points.
  RunPoint p;
  if (!ReadRunPoint(InputLines(data, size), p)) return;
  FuzzCheck(std::isfinite(p.mean_all) && std::isfinite(p.mean_correct));
  FuzzCheck(p.mean_all >= 0 && p.mean_all < 10000 && p.mean_correct >= 0 && p.mean_correct < 10000);
  FuzzCheck(p.percent_correct >= 0 && p.percent_correct <= 100);
  FuzzCheck(p.date.size() <= 5);
  RunPoint q;
  q.date = "1.1";
  q.mean_all = q.mean_correct = 0.8;
  q.percent_correct = 90;
  const ChartScale s = ScaleRuns({q, p});
  FuzzCheck(std::isfinite(s.scale) && std::isfinite(s.step) && s.lowest <= s.highest);
}

KAL_FUZZ_TARGET(word_reading_series) {
  // The chart's search of the patient's other files: the input is one of
  // them, beside the evaluated file.
  ProgramState& st = World::Get().Reset();
  World::Get().Put("erg_inf/FUZZ.O02", data, size);
  st.header.file_name = "FUZZ.O01";
  st.header.result_file_name = "FUZZ.O01";
  const std::vector<RunPoint> runs = ReadSeriesRuns(st, "Datum: 12.03.2026");
  FuzzCheck(runs.size() <= 99);
}

KAL_FUZZ_TARGET(word_list_evaluation) {
  // The whole evaluation, its pages drawn; a sheet that wants a key ends it.
  ProgramState& st = World::Get().Reset();
  World::Get().Put("erg_inf/FUZZ.G01", data, size);
  WordListEvaluation(st, "FUZZ.G01");
}

KAL_FUZZ_TARGET(decision_evaluation) {
  // Lexical decision and the verbal comparison, each by its layout.
  ProgramState& st = World::Get().Reset();
  const bool lexical = size > 0 && (data[0] & 1);
  if (!OpenTestResult(st, lexical ? "FUZZ.P01" : "FUZZ.Q01", data, size)) return;
  const DecisionRun d = ReadDecisionRun(st, lexical ? kLexicalDecisionLayout : kVerbalComparisonLayout);
  for (const OutcomeCounts& k : d.counts.category) CheckCounts(k, 100000);
  FuzzCheck(PrintableNumbers(d.summary, 8));
  FuzzCheck(d.trials_line.size() <= 30);
  for (const std::string& line : d.parameters.lines) FuzzCheck(LexicalGroupLabel(line).size() <= 80);
}

KAL_FUZZ_TARGET(word_matching_evaluation) {
  ProgramState& st = World::Get().Reset();
  if (!OpenTestResult(st, "FUZZ.R01", data, size)) return;
  const ParameterBlock params = ReadParameterBlock(st, kWordMatchingLayout);
  const std::vector<std::string> trials = ReadTrialLines(st);
  std::vector<double> times;
  const WordMatchingCounts c = CountWordMatching(params.Line(ParameterLine::kLimit), trials, &times);
  CheckSummary(times);
  for (const OutcomeCounts& k : c.category) CheckCounts(k, trials.size());
  for (size_t i = 0; i < 7; ++i) {
    for (size_t j = 0; j < 7; ++j) FuzzCheck(c.hits[i][j] <= c.seen[i][j]);
  }
  ReadEndComment(st);
}

KAL_FUZZ_TARGET(sentence_picture_evaluation) {
  ProgramState& st = World::Get().Reset();
  World::Get().Put("erg_inf/FUZZ.T01", data, size);
  PictureResult result;
  if (!ReadPictureResult(st, SentencePictureKind(), "FUZZ.T01", 3, result)) return;
  FuzzCheck(result.counts.size() == 4);  // the three categories, then all
  FuzzCheck(PrintableNumbers(result.samples.SummaryLine(), 8));
  for (const OutcomeCounts& k : result.counts) FuzzCheck(k.overall_time >= 0 && k.overall_time < 100);
}

KAL_FUZZ_TARGET(csv_export) {
  // Any bytes as a result file of every test letter, as the export reads
  // it, and as the timing record beside it.
  const std::vector<std::string> lines = InputLines(data, size);
  const std::optional<TimingRecord> timing =
      ParseTimingRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  for (char letter : std::string("NCJOQPRGT")) {
    std::string error;
    const std::optional<RecordedRun> run = ReadRecordedRun(std::string("FUZZ.") + letter + "01", lines, error);
    if (!run) {
      FuzzCheck(!error.empty());
      continue;
    }
    for (const RecordedTrial& t : run->trials) {
      FuzzCheck(t.outcome == '0' || t.outcome == '1' || t.outcome == '2');
      if (t.rt_ms) FuzzCheck(*t.rt_ms >= 0 && *t.rt_ms < 100000000L);
    }
    // Words of the stimuli may hold "nan" or "inf": only rt_ms is a number.
    // The settings are digits where the columns are numbers.
    for (const std::string* n : {&run->settings.presentation_ms, &run->settings.limit_ms, &run->settings.mode,
                                 &run->settings.order, &run->run}) {
      FuzzCheck(n->find_first_not_of("0123456789") == std::string::npos);
    }
    CsvRows(*run, timing ? &*timing : nullptr);
  }
}

// --- backup, clock, manual ------------------------------------------------------

KAL_FUZZ_TARGET(clock_offset) {
  // "UHRZEIT.DAT": the offset, then the program's clock with it.
  World& w = World::Get();
  ProgramState& st = w.Reset();
  w.Put(kClockOffsetFile, data, size);
  const CivilSeconds offset = ReadClockOffset(w.dir());
  FuzzCheck(std::llabs(offset) <= CivilSeconds{1100} * 366 * 86400);
  st.machine.SetClockOffset(offset);
  const DateTime now = st.machine.LocalTime();
  FuzzCheck(now.year >= 1 && now.year <= 9999 && now.month >= 1 && now.month <= 12);
  st.machine.SetClockOffset(0);
}

KAL_FUZZ_SEEDS(clock_offset) {
  return {"# KALVORIN: offset of the program's clock to the system clock, in seconds\r\n3600\r\n", "-86400\r\n",
          "; nichts\r\n\r\n  +12 \r\n"};
}

KAL_FUZZ_TARGET(manual_page) {
  // A page of the manual (F8), as the screen shows it.
  World& w = World::Get();
  ProgramState& st = w.Reset();
  w.Put(std::string(kManualFolder) + "/fuzz.txt", data, size);
  const std::vector<std::string> lines = LoadManualPage(st.screen, "fuzz");
  FuzzCheck(!lines.empty());
}
