// Fuzz targets of every reader of outside bytes: result files and their
// evaluations, stimulus files, quick-start files, the settings files, the
// trial journal, the text printout and the PCX decoder. A new reader gets
// one KAL_FUZZ_TARGET block here (or in a file of its own beside it).
#include <fcntl.h>
#include <unistd.h>

#include "battery/evaluation.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/test_run.h"
#include "battery/word_picture/picture_test.h"
#include "battery/word_picture/word_picture.h"
#include "framework/floppy.h"
#include "framework/printer_port.h"
#include "framework/result_file.h"
#include "framework/sheets.h"
#include "framework/statistics.h"
#include "framework/trial_journal.h"
#include "fuzz_target.h"
#include "presenter/pcx.h"
#include "presenter/picture_trials.h"
#include "shell/main_program.h"
#include "shell/quickstart.h"

namespace kal::fuzz {
namespace {

// The result file as an evaluation opens it: its header read back.
bool OpenResult(ProgramState& st, const std::string& name, const uint8_t* data, size_t size) {
  World::Get().Put("erg_inf/" + name, data, size);
  st.header.file_name = name;
  if (ReadTestHeader(st) != 0) return false;
  FuzzCheck(st.header.file_version == st.header.file_version);  // never nan
  return true;
}

std::string FileBytes(const fs::path& p) {
  std::string bytes;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

}  // namespace
}  // namespace kal::fuzz

using namespace kal;
using namespace kal::fuzz;

KAL_FUZZ_TARGET(result_header) {
  ProgramState& st = World::Get().Reset();
  if (!OpenResult(st, "FUZZ.N01", data, size)) return;
  FuzzCheck(st.header.examiner.size() <= 40 && st.header.patient.size() <= 40 && st.header.comment.size() <= 60);
  ReadTrialLines(st);
  ReadEndComment(st);
  FuzzCheck(st.header.end_comment.size() <= 120);
}

KAL_FUZZ_TARGET(letter_reading_evaluation) {
  // What the evaluation reads and computes before it draws: parameter
  // lines, trial lines, counts, the statistics line and the error line.
  ProgramState& st = World::Get().Reset();
  if (!OpenResult(st, "FUZZ.N01", data, size)) return;
  const ParameterBlock params = ReadParameterBlock(st, kLetterReadingLayout);
  const std::vector<std::string> trials = ReadTrialLines(st);
  std::vector<double> times;
  const LetterReadingCounts c = CountLetterReading(params.Line(ParameterLine::kLimit), trials, &times);
  SampleList samples;
  samples.Reset();
  for (double t : times) samples.AddSample(t);
  samples.SummariseSamples();
  FuzzCheck(PrintableNumbers(samples.SummaryLine(), 8));
  for (const OutcomeCounts& k : c.category) {
    FuzzCheck(PrintableNumbers(TrialCountLine(k.total) + std::to_string(k.right_time), 12));
    FuzzCheck(k.right_time >= 0 && k.right_time < 10000 && k.overall_time >= 0 && k.overall_time < 10000);
  }
  FuzzCheck(LetterErrorLine(c).size() <= 50);
  ReadEndComment(st);
}

KAL_FUZZ_TARGET(word_picture_evaluation) {
  ProgramState& st = World::Get().Reset();
  World::Get().Put("erg_inf/FUZZ.J01", data, size);
  PictureResult result;
  if (!ReadPictureResult(st, WordPictureKind(), "FUZZ.J01", 2, result)) return;
  FuzzCheck(result.settings.lines.size() == 8 && result.counts.size() == 3);
  FuzzCheck(PrintableNumbers(result.samples.SummaryLine(), 8));
  for (const OutcomeCounts& k : result.counts) FuzzCheck(k.overall_time >= 0 && k.overall_time < 100);
  const std::string& mode = result.settings.Line(ParameterLine::kMode);
  FuzzCheck(WordPictureRows(mode) == 1 || WordPictureRows(mode) == 3);
}

KAL_FUZZ_TARGET(text_printout) {
  // The listing and printout of a result file, as text and as PostScript.
  const std::vector<std::string> lines = InputLines(data, size);
  TextPrintout(lines);
  TextPrintoutPostScript(lines, "FUZZ.N01");
}

KAL_FUZZ_TARGET(stimulus_file) {
  // The shared reader of every stimulus file kind: found, opened, its head
  // of 9 lines skipped, the rest read in order.
  ProgramState& st = World::Get().Reset();
  World::Get().Put("FUZZ.WAT", data, size);
  st.screen.OpenStimulusFile(9, "FUZZ.WAT", "");
  StimulusFile& in = st.screen.stimulus();
  while (!in.Eof()) in.ReadLine();
  in.Close();
}

KAL_FUZZ_TARGET(letter_file) {
  ProgramState& st = World::Get().Reset();
  World::Get().Put("FUZZ.ZAT", data, size);
  st.screen.OpenStimulusFile(9, "FUZZ.ZAT", "");
  FuzzCheck(ReadLetters(st.screen.stimulus()).size() <= 999);
  st.screen.stimulus().Close();
}

KAL_FUZZ_TARGET(word_picture_stimuli) {
  const std::vector<std::string> lines = InputLines(data, size);
  for (bool answers : {false, true}) {
    for (const PictureStimulus& p : ParseStimulusLines(PresenterVariant::kWordPicture, lines, answers)) {
      FuzzCheck(p.picture.size() <= 8 && p.text.size() <= 60 && p.answer >= 0 && p.answer <= 9);
    }
  }
}

KAL_FUZZ_TARGET(sentence_picture_stimuli) {
  const std::vector<std::string> lines = InputLines(data, size);
  FuzzCheck(ParseStimulusLines(PresenterVariant::kSentencePicture, lines, true).size() <= 999);
}

KAL_FUZZ_TARGET(quick_start) {
  // The head of a quick-start file, then a test's own lines read the way
  // the tests read them (fields, numbers).
  ProgramState& st = World::Get().Reset();
  World::Get().Put("FUZZ.SAT", data, size);
  LoadQuickStart(st, "FUZZ");
  if (!st.quick.pending) return;
  FuzzCheck(st.quick.trials >= -1 && st.quick.trials <= 999);
  ApplyQuickStartValues(st);
  StimulusFile& in = st.quick.reader;
  while (!in.Eof()) {
    const std::string line = in.ReadLine();
    QuickField(line, 19, 12);
    const int n = QuickNumber(line, 45, 5, 30000);
    FuzzCheck(n >= 0 && n <= 30000);
  }
}

KAL_FUZZ_TARGET(printer_settings) {
  // "Drucker.dat".
  const PrinterSettings p = ParsePrinterSettings(InputLines(data, size));
  FuzzCheck(!p.device.empty() && p.device.size() <= 10);
}

KAL_FUZZ_TARGET(floppy_settings) {
  // "LAUFWERK.INI".
  ParseFloppySettings(InputLines(data, size), World::Get().dir());
}

KAL_FUZZ_TARGET(printer_config) {
  // "printer.conf".
  World::Get().Put("printer.conf", data, size);
  const PrinterConfig c = ReadPrinterConfig(World::Get().dir());
  if (c.kind == PrinterConfig::Kind::kQueue) FuzzCheck(IsValidQueueName(c.queue));
  if (c.kind == PrinterConfig::Kind::kDevice) FuzzCheck(c.device.is_absolute());
}

KAL_FUZZ_TARGET(trial_journal) {
  // Any bytes as a journal beside a result file: read, and recovered. The
  // file outside the data directory is never touched, the result file
  // keeps its head.
  const std::string head = "kopf\r\nTestergebnisse :\r\n================\r\n";
  World& w = World::Get();
  w.Reset();
  const fs::path outside = w.Put("FUZZ.N01", head);
  const fs::path result = w.Put("erg_inf/FUZZ.N01", size > 0 && (data[0] & 1) ? head + "1 A    0.5" : head);
  const fs::path journal = w.Put("erg_inf/FUZZ.N01.kal-journal", data, size);
  const std::string before = FileBytes(result);
  const std::optional<JournalContents> j =
      ParseJournal(std::string_view(reinterpret_cast<const char*>(data), size));
  const JournalRecovery r = RecoverJournal(journal, size > 0 && (data[0] & 2));
  // Only what follows the journal's durable head may change.
  const std::string after = FileBytes(result);
  if (r.outcome == RecoveryOutcome::kDiscarded) {
    // A run broken off before its first trial: its file, which holds no
    // trial, goes with the journal.
    FuzzCheck(!fs::exists(result) || after == before);
  } else if (j && j->prefix_length <= before.size()) {
    FuzzCheck(after.compare(0, j->prefix_length, before, 0, j->prefix_length) == 0);
  } else {
    FuzzCheck(after == before);
  }
  if (r.outcome == RecoveryOutcome::kRecovered || r.outcome == RecoveryOutcome::kComplete ||
      r.outcome == RecoveryOutcome::kDiscarded) {
    FuzzCheck(!fs::exists(journal));
  } else {
    FuzzCheck(fs::exists(journal));
  }
  FuzzCheck(FileBytes(outside) == head);
  FuzzCheck(RecoveryMessage({r}).size() <= 80);
  std::error_code ec;
  fs::remove(journal, ec);
}

KAL_FUZZ_SEEDS(trial_journal) {
  // Journals as a run leaves them, of a head that fits the result file.
  const std::string head = "kopf\r\nTestergebnisse :\r\n================\r\n";
  const std::string one = JournalHead("FUZZ.N01", head) + JournalRecord("1 A    0.523");
  return {JournalHead("FUZZ.N01", head), one, one + JournalRecord("2 b ") + JournalRecord("0 c    1.234"),
          JournalHead("FUZZ.N01", "anders")};
}

KAL_FUZZ_TARGET(pcx) {
  // Any bytes as a picture file, opened and decoded onto a screen of either
  // size. The frame is exactly its size, so a write past its end is a heap
  // overflow.
  static std::vector<uint8_t> large(1024 * 768);
  static std::vector<uint8_t> small(800 * 600);
  const bool use_small = (size & 1) != 0;
  std::vector<uint8_t>& pixels = use_small ? small : large;
  FrameView frame{pixels.data(), use_small ? 800 : 1024, use_small ? 800 : 1024, use_small ? 600 : 768};
  PcxPalette palette{};
  MemoryByteSource src(data, size);
  PcxDecodeResult r = DecodePcx(src, frame, palette);
  // What came out must agree with the placement.
  if (r.info.usable && !r.info.place.empty()) {
    const PcxPlacement& p = r.info.place;
    FuzzCheck(p.x0 >= 0 && p.y0 >= 0 && p.x0 + p.w <= frame.width - 1 && p.y0 + p.h <= frame.height - 1);
    FuzzCheck(r.rows <= p.h + 1);
  } else {
    FuzzCheck(r.rows == 0);
  }
}
