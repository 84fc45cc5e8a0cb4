#include "battery/export/result_export.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "framework/result_file.h"
#include "platform/cp437.h"
#include "platform/numbers.h"

namespace kal {

namespace {

// --- columns of a line ---------------------------------------------------------------

// Characters from column `column` (1-based), at most `length` (npos: to the end).
std::string Col(const std::string& line, size_t column, size_t length = std::string::npos) {
  if (column < 1 || line.size() < column) return std::string();
  return line.substr(column - 1, length);
}

std::string Trim(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string Text(const std::string& cp437) { return Cp437ToUtf8(Trim(cp437)); }

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The outcome digit in column 1.
bool TakeOutcome(const std::string& line, ExportTrial& t, std::string& why) {
  const char c = line.empty() ? '\0' : line[0];
  if (c != '0' && c != '1' && c != '2') {
    why = "no outcome digit (0, 1 or 2) in column 1";
    return false;
  }
  t.outcome = c;
  return true;
}

// A reaction time in seconds as a trial line holds it ("   0.523"): whole
// milliseconds. Empty for an omission; an answered trial must have one.
// The reaction time in `width` columns from `column`: a plain decimal that
// fits the field with 3 decimals, as the evaluation reads it.
bool TakeTime(const std::string& line, size_t column, size_t width, ExportTrial& t, std::string& why) {
  const std::string s = Trim(Col(line, column, width));
  if (s.empty()) {
    if (t.outcome == '2') return true;
    why = "an answered trial without a reaction time";
    return false;
  }
  size_t digits = 0, point = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++point;
    } else {
      digits = 0;
      break;
    }
  }
  // A time wider than the field's 3 decimals allow (8 columns: 9999.999)
  // is none either: the evaluation counts it as no time.
  const std::optional<double> seconds =
      digits == 0 || point > 1 ? std::nullopt : PlainDecimal(s, 0, FieldMaximum(width, 3) + 0.0005);
  if (!seconds) {
    why = "reaction time \"" + Cp437ToUtf8(s) + "\" is no number";
    return false;
  }
  // An omission keeps no time, as the evaluation counts it.
  if (t.outcome != '2') t.rt_ms = std::lround(*seconds * 1000.0);
  return true;
}

// A single digit from `low` to `high` in a column (the kind, group or
// answer of a trial). The ranges are those the test's evaluation counts: a
// line with another digit there counts for none of its categories, so it is
// no trial the export could call right, wrong or omitted.
bool TakeDigit(const std::string& line, size_t column, const char* what, char low, char high, std::string& out,
               std::string& why) {
  const std::string c = Col(line, column, 1);
  if (c.empty() || c[0] < '0' || c[0] > '9') {
    why = std::string("no ") + what + " digit in column " + std::to_string(column);
    return false;
  }
  if (c[0] < low || c[0] > high) {
    why = std::string(what) + " " + c + " in column " + std::to_string(column) + " is none of " + low + " to " +
          high;
    return false;
  }
  out = c;
  return true;
}

// --- the trial line of each test -------------------------------------------------------

struct LineContext {
  double file_version = 1.2;
};

using TrialReader = bool (*)(const std::string& line, const LineContext& ctx, ExportTrial& t, std::string& why);

// Letter reading: outcome, blank, the letter, blank, time in 5..12.
bool ReadLetterTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why)) return false;
  t.stimulus = Text(Col(line, 3, 1));
  return TakeTime(line, 5, 8, t, why);
}

// Letter comparison: outcome, kind of pair (3: 0 unequal, 1 equal, 2
// similar, 3 dissimilar), the letters (5 and 7), time in 9..16.
bool ReadLetterPairTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why) || !TakeDigit(line, 3, "pair category", '0', '3', t.group, why)) return false;
  t.stimulus = Cp437ToUtf8(Col(line, 5, 3));
  return TakeTime(line, 9, 8, t, why);
}

// Word reading: outcome, time in 2..9, the word from 11.
bool ReadWordTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why)) return false;
  t.stimulus = Text(Col(line, 11));
  return TakeTime(line, 2, 8, t, why);
}

// Word list reading: outcome, the word in 3..66, time in 67..73 (files of
// version 1.0: in 36..43).
bool ReadWordListTrial(const std::string& line, const LineContext& ctx, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why)) return false;
  const bool old = ctx.file_version < 1.05;
  t.stimulus = Text(old ? Col(line, 3, 33) : Col(line, 3, 64));
  return old ? TakeTime(line, 36, 8, t, why) : TakeTime(line, 67, 7, t, why);
}

// Lexical decision: outcome, word file (3: 1 or 2), time in 5..12, the word from 14.
bool ReadLexicalTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why) || !TakeDigit(line, 3, "group", '1', '2', t.group, why)) return false;
  t.stimulus = Text(Col(line, 14));
  return TakeTime(line, 5, 8, t, why);
}

// Verbal comparison: outcome, expected key (3: 1 left, no relation; 2
// right, related), time in 5..12; the file holds no words.
bool ReadComparisonTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why) || !TakeDigit(line, 3, "expected key", '1', '2', t.group, why)) return false;
  return TakeTime(line, 5, 8, t, why);
}

// Word matching: outcome, repeated (3), words shown (5), time in 7..14, and
// with a repeated word the regions of its two copies (16 and 18).
bool ReadMatchingTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why) || !TakeDigit(line, 3, "repetition", '0', '1', t.group, why) ||
      !TakeDigit(line, 5, "word count", '0', '9', t.words, why)) {
    return false;
  }
  const std::string first = Trim(Col(line, 16, 1)), second = Trim(Col(line, 18, 1));
  if (!first.empty() || !second.empty()) t.position = first + " " + second;
  return TakeTime(line, 7, 8, t, why);
}

// Word-picture: outcome, pair type (3: 1 word and picture belong together,
// 2 they do not), time in 5..10, the picture name in 13..20 and the word
// from 23.
bool ReadWordPictureTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why) || !TakeDigit(line, 3, "pair type", '1', '2', t.group, why)) return false;
  t.stimulus = Text(Col(line, 13));
  t.picture = Text(Col(line, 13, 8));
  return TakeTime(line, 5, 6, t, why);
}

// Sentence-picture: outcome, the answer code (3: 1 the sentence fits the
// picture, 2 it does not, 3 it makes no sense), time in 5..10 (nothing for
// an omission); the file holds neither picture nor sentence.
bool ReadSentencePictureTrial(const std::string& line, const LineContext&, ExportTrial& t, std::string& why) {
  if (!TakeOutcome(line, t, why) || !TakeDigit(line, 3, "answer code", '1', '3', t.group, why)) return false;
  return TakeTime(line, 5, 6, t, why);
}

struct ExportLayout {
  char letter;
  TrialReader read;
  bool word_lists;  // trial lines grouped under list headers (word list reading)
};

// Test letter -> reader of its trial lines.
const std::vector<ExportLayout>& Layouts() {
  static const std::vector<ExportLayout> layouts = {
      {'n', ReadLetterTrial, false},      {'c', ReadLetterPairTrial, false},
      {'o', ReadWordTrial, false},        {'g', ReadWordListTrial, true},
      {'p', ReadLexicalTrial, false},     {'q', ReadComparisonTrial, false},
      {'r', ReadMatchingTrial, false},    {'j', ReadWordPictureTrial, false},
      {'t', ReadSentencePictureTrial, false},
  };
  return layouts;
}

const ExportLayout* LayoutOf(char letter) {
  for (const ExportLayout& l : Layouts()) {
    if (l.letter == letter) return &l;
  }
  return nullptr;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// --- the header --------------------------------------------------------------------------

bool ParseNumber(const std::string& s, size_t& pos, int& out) {
  size_t start = pos;
  long v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 6) v = v * 10 + (s[pos++] - '0');
  out = static_cast<int>(v);
  return pos > start;
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "Filename: Mueller.n01   Datum: 8.11.1995     Zeit: 9:05" -> date and time.
bool ParseFileLine(const std::string& line, ExportedRun& run, std::string& why) {
  why = "header line 6 holds no date and time";
  if (!StartsWith(line, "Filename: ")) return false;
  size_t d = line.find("Datum: ");
  size_t z = line.find("Zeit: ");
  if (d == std::string::npos || z == std::string::npos) return false;
  size_t p = d + 7;
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  if (!ParseNumber(line, p, day) || p >= line.size() || line[p++] != '.' || !ParseNumber(line, p, month) ||
      p >= line.size() || line[p++] != '.' || !ParseNumber(line, p, year)) {
    return false;
  }
  p = z + 6;
  if (!ParseNumber(line, p, hour) || p >= line.size() || line[p++] != ':' || !ParseNumber(line, p, minute)) {
    return false;
  }
  if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59) return false;
  std::string y = std::to_string(year);
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  run.date = y + "-" + TwoDigits(month) + "-" + TwoDigits(day);
  run.time = TwoDigits(hour) + ":" + TwoDigits(minute);
  return true;
}

bool TakeLabelled(const std::string& line, const std::string& label, std::string& out) {
  if (!StartsWith(line, label)) return false;
  out = Text(line.substr(label.size()));
  return true;
}

bool IsBlank(const std::string& line) { return Trim(line).empty(); }

// The line after "Testergebnisse" and its rule of "=".
size_t FirstTrialLine(const std::vector<std::string>& lines) {
  for (size_t i = 13; i + 1 < lines.size(); ++i) {
    const std::string head = Trim(lines[i]);
    const std::string rule = Trim(lines[i + 1]);
    if ((head == "Testergebnisse" || head == "Testergebnisse :") && !rule.empty() &&
        rule.find_first_not_of('=') == std::string::npos) {
      return i + 2;
    }
  }
  return std::string::npos;
}

std::string LineError(size_t index, const std::string& why) {
  return "line " + std::to_string(index + 1) + ": " + why;
}

// Trial lines up to the empty line before the end comment.
bool ReadPlainTrials(const std::vector<std::string>& lines, size_t first, const ExportLayout& layout,
                     const LineContext& ctx, ExportedRun& run, std::string& error) {
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsBlank(line) || StartsWith(line, "Kommentar nach Testende")) break;
    ExportTrial t;
    std::string why;
    if (!layout.read(line, ctx, t, why)) {
      error = LineError(i, why);
      return false;
    }
    run.trials.push_back(std::move(t));
  }
  return true;
}

// The lists of a word list run: "Uhrzeit bei Testende", an empty line, then
// each list's header ("E nnn name", or "H name" with sub-lists "U nnn name"),
// its trial lines and abort line, and an empty line; two empty lines in a
// row end the lists (the label section follows).
bool ReadWordListTrials(const std::vector<std::string>& lines, size_t first, const ExportLayout& layout,
                        const LineContext& ctx, ExportedRun& run, std::string& error) {
  size_t i = first;
  if (i < lines.size() && StartsWith(lines[i], "Uhrzeit bei Testende")) ++i;
  std::string list_name, main_name;
  int blanks = 0;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsBlank(line)) {
      if (++blanks >= 2) break;
      continue;
    }
    blanks = 0;
    if (StartsWith(line, "Kommentar nach Testende")) break;
    const char kind = line[0];
    const bool header_form = line.size() == 1 || line[1] == ' ';
    if (kind == 'E' && header_form) {
      main_name.clear();
      list_name = Text(Col(line, 7, 40));
    } else if (kind == 'H' && header_form) {
      main_name = Text(Col(line, 3, 40));
      list_name = main_name;
    } else if (kind == 'U' && header_form) {
      const std::string sub = Text(Col(line, 7, 40));
      list_name = main_name.empty() ? sub : main_name + " / " + sub;
    } else if (StartsWith(line, "Abbruch")) {
      continue;
    } else {
      ExportTrial t;
      std::string why;
      if (!layout.read(line, ctx, t, why)) {
        error = LineError(i, why);
        return false;
      }
      t.list = list_name;
      run.trials.push_back(std::move(t));
    }
  }
  return true;
}

void AppendRow(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

bool IsResultFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return false;
  const char letter = LowerAscii(name[dot + 1]);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return LayoutOf(letter) != nullptr && digit(name[dot + 2]) && digit(name[dot + 3]);
}

std::optional<ExportedRun> ParseResultForExport(const std::string& file_name,
                                                const std::vector<std::string>& lines, std::string& error) {
  ExportedRun run;
  run.file = file_name;
  const size_t dot = file_name.rfind('.');
  run.test = dot == std::string::npos ? '\0' : LowerAscii(file_name[dot + 1]);
  const ExportLayout* layout = LayoutOf(run.test);
  if (layout == nullptr) {
    error = "no result file of a test";
    return std::nullopt;
  }
  if (lines.size() < 13) {
    error = "the header is incomplete (" + std::to_string(lines.size()) + " lines)";
    return std::nullopt;
  }
  if (!ParseFileLine(lines[5], run, error)) return std::nullopt;
  if (!TakeLabelled(lines[9], "Untersucher : ", run.examiner) ||
      !TakeLabelled(lines[10], "Patient     : ", run.patient)) {
    error = "header lines 10 and 11 name no examiner and patient";
    return std::nullopt;
  }
  const size_t first = FirstTrialLine(lines);
  if (first == std::string::npos) {
    error = "no \"Testergebnisse\" section";
    return std::nullopt;
  }
  LineContext ctx;
  ctx.file_version = ParseFileVersion(lines[0]);
  const bool ok = layout->word_lists ? ReadWordListTrials(lines, first, *layout, ctx, run, error)
                                     : ReadPlainTrials(lines, first, *layout, ctx, run, error);
  if (!ok) return std::nullopt;
  return run;
}

std::string CsvField(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvHeaderRow() {
  std::string out;
  AppendRow(out, std::vector<std::string>(std::begin(kCsvColumns), std::end(kCsvColumns)));
  return out;
}

std::string CsvRows(const ExportedRun& run) {
  std::string out;
  int number = 0;
  for (const ExportTrial& t : run.trials) {
    const char* outcome = t.outcome == '1' ? "right" : t.outcome == '0' ? "wrong" : "omitted";
    AppendRow(out, {run.file, std::string(1, run.test), run.patient, run.examiner, run.date, run.time,
                    std::to_string(++number), t.stimulus, outcome,
                    t.rt_ms ? std::to_string(*t.rt_ms) : std::string(), t.group, t.words, t.position, t.list,
                    t.picture});
  }
  return out;
}

int ExportResultFiles(const fs::path& program_dir, std::ostream& out, std::ostream& err) {
  const std::optional<fs::path> data = FindFileNoCase(program_dir, "erg_inf");
  std::error_code ec;
  if (!data || !fs::is_directory(*data, ec)) {
    err << "kalvorin: " << (program_dir / "erg_inf").string() << ": Datenverzeichnis fehlt\n";
    return 2;
  }
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(*data, ec)) {
    const std::string name = e.path().filename().string();
    if (IsResultFileName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  out << CsvHeaderRow();
  int skipped = 0;
  for (const std::string& name : names) {
    const fs::path file = *data / name;
    std::string error;
    std::optional<ExportedRun> run;
    if (!fs::is_regular_file(file, ec)) {
      error = "not a regular file";
    } else if (std::optional<std::vector<std::string>> lines = ReadTextLines(file)) {
      run = ParseResultForExport(name, *lines, error);
    } else {
      error = "cannot be read";
    }
    if (!run) {
      err << "kalvorin: skipped " << file.string() << ": " << error << "\n";
      ++skipped;
      continue;
    }
    out << CsvRows(*run);
  }
  out.flush();
  return skipped > 0 ? 1 : 0;
}

int RunExportCommand(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--export-csv" || args[1].empty()) {
    std::cerr << "Aufruf: kalvorin --export-csv DATEI|-\n";
    return 64;
  }
  const fs::path program_dir = fs::current_path();
  const std::string& target = args[1];
  if (target == "-") return ExportResultFiles(program_dir, std::cout, std::cerr);

  // The data directory is only read: a CSV file inside it is refused.
  std::error_code ec;
  const fs::path out_path = fs::absolute(target, ec);
  if (const std::optional<fs::path> data = FindFileNoCase(program_dir, "erg_inf")) {
    const fs::path data_dir = fs::weakly_canonical(*data, ec);
    const fs::path out_dir = fs::weakly_canonical(out_path.parent_path(), ec);
    auto d = data_dir.begin();
    auto o = out_dir.begin();
    for (; d != data_dir.end() && o != out_dir.end() && *d == *o; ++d, ++o) {
    }
    if (d == data_dir.end()) {
      std::cerr << "kalvorin: " << target << ": the export is never written into erg_inf\n";
      return 2;
    }
  }
  // Written beside the target and renamed, so a failed export leaves no
  // half-written CSV behind.
  const fs::path temp = out_path.parent_path() / ("." + out_path.filename().string() + ".tmp");
  int code = 0;
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::cerr << "kalvorin: " << target << ": cannot be written\n";
      return 2;
    }
    code = ExportResultFiles(program_dir, file, std::cerr);
    file.close();
    if (!file) {
      std::cerr << "kalvorin: " << target << ": cannot be written\n";
      fs::remove(temp, ec);
      return 2;
    }
  }
  if (code == 2) {
    fs::remove(temp, ec);
    return code;
  }
  fs::rename(temp, out_path, ec);
  if (ec) {
    std::cerr << "kalvorin: " << target << ": " << ec.message() << "\n";
    fs::remove(temp, ec);
    return 2;
  }
  return code;
}

}  // namespace kal
