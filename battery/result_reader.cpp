/*
 * Turns the lines of a stored result file into a record of its run, with the date, the people
 * named in the header, the settings and the trials. ReadRecordedRun leads the way: the letter
 * after the file name's last point picks the layout, and that layout says where the settings and
 * each trial's fields stand. The helpers report failure by returning false and filling in a German
 * reason, to which the trial readers add the line number; one bad trial line rejects the whole
 * run. Lines are compared as CP437 bytes, and text is converted to UTF-8 when it is stored or
 * quoted.
 */
#include "battery/result_reader.h"

#include <cmath>

#include "battery/letter_comparison/letter_comparison.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/lexical_decision/lexical_decision.h"
#include "battery/sentence_picture/sentence_picture.h"
#include "battery/verbal_comparison/verbal_comparison.h"
#include "battery/word_list/word_list.h"
#include "battery/word_matching/word_matching.h"
#include "battery/word_picture/word_picture.h"
#include "battery/word_reading/word_reading.h"
#include "framework/result_file.h"
#include "platform/cp437.h"
#include "platform/numbers.h"

namespace kal {

namespace {

// --- columns of a line ---------------------------------------------------------------

// Characters from column `column` (1-based), at most `length` (npos: to the end).
std::string Col(const std::string& line, size_t column, size_t length = std::string::npos) {
  // A line that ends before the column gives an empty field. This covers omissions, whose lines
  // may stop before the time, and keeps substr from throwing.
  if (column < 1 || line.size() < column) return std::string();
  return line.substr(column - 1, length);
}

// Takes off blanks only; tabs and other white space count as text.
std::string Trim(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string Text(const std::string& cp437) { return Cp437ToUtf8(Trim(cp437)); }

std::string FieldText(const std::string& line, const TextField& f) {
  const std::string raw = Col(line, f.column, f.length);
  return f.trimmed ? Text(raw) : Cp437ToUtf8(raw);
}

// Searching backwards from position 0 compares at the start of the string and nowhere else.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The outcome digit.
bool TakeOutcome(const std::string& line, RecordedTrial& t, std::string& why) {
  // A line without an outcome column yields a zero character, which the check below refuses like
  // any other wrong one.
  const char c = line.size() < kOutcomeColumn ? '\0' : line[kOutcomeColumn - 1];
  if (c != '0' && c != '1' && c != '2') {
    why = "keine Ergebnisziffer (0, 1 oder 2) in Spalte 1";
    return false;
  }
  t.outcome = c;
  return true;
}

// The reaction time in `width` columns from `column`, in seconds with 3
// decimals ("   0.523"): whole milliseconds. Empty for an omission; an
// answered trial must have one, a plain decimal that fits the field with 3
// decimals (8 columns: 9999.999), as the evaluation reads it.
bool TakeTime(const std::string& line, size_t column, size_t width, RecordedTrial& t, std::string& why) {
  // TakeOutcome must have run before, since the outcome decides whether a missing time is allowed.
  // "   0.523" becomes 523 ms; the rounding absorbs the error of a decimal fraction held in
  // binary.
  const std::string s = Trim(Col(line, column, width));
  if (s.empty()) {
    if (t.outcome == '2') return true;
    why = "beantworteter Durchgang ohne Reaktionszeit";
    return false;
  }
  // Digits and one point only: PlainDecimal checks those, a sign is refused here.
  const std::optional<double> seconds =
      s[0] == '+' || s[0] == '-' ? std::nullopt : PlainDecimal(s, 0, FieldMaximum(width, 3) + 0.0005);
  // This also catches a signed number and one too large for the field, so all of them get the same
  // text.
  if (!seconds) {
    why = "Reaktionszeit \"" + Cp437ToUtf8(s) + "\" ist keine Zahl";
    return false;
  }
  // An omission keeps no time, as the evaluation counts it.
  if (t.outcome != '2') t.rt_ms = std::lround(*seconds * 1000.0);
  return true;
}

// A digit field within the range the test's evaluation counts.
bool TakeDigit(const std::string& line, const DigitField& f, std::string& out, std::string& why) {
  // Two refusals are kept apart: a character that is no digit, and a digit outside the field's
  // range. In a lexical decision file, whose groups are 1 and 2, a 3 in column 3 gives the second.
  // The digit is stored as text.
  const std::string c = Col(line, f.column, 1);
  if (c.empty() || c[0] < '0' || c[0] > '9') {
    why = std::string("keine Ziffer f\xC3\xBCr ") + f.name + " in Spalte " + std::to_string(f.column);
    return false;
  }
  if (c[0] < f.low || c[0] > f.high) {
    why = std::string(f.name) + " " + c + " in Spalte " + std::to_string(f.column) + " liegt nicht zwischen " + f.low +
          " und " + f.high;
    return false;
  }
  out = c;
  return true;
}

// --- the parameter lines -------------------------------------------------------------

// The value of a "label : value" line whose label starts with `label`.
std::optional<std::string> LabelledValue(const std::string& line, const char* label) {
  // A layout may leave a label null, which then matches no line. The value starts after the first
  // colon, so later colons belong to it: "Maskierung : J" gives "J".
  if (label == nullptr || !StartsWith(line, label)) return std::nullopt;
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return Trim(line.substr(colon + 1));
}

// Decimal digits only (the numbers the runs write), else empty.
std::string Digits(const std::string& s) {
  // Nine digits at most, so the number also fits a 32-bit integer. Anything else is stored as
  // unknown, not refused.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return std::string();
  return s;
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The order line of a run: its number as the examiner chose it.
std::string OrderOf(const std::string& line) {
  // Only blanks at the end are forgiven; the text must otherwise match byte for byte, with the
  // umlaut in CP437. An empty result tells ReadRunSettings that this is no order line.
  const std::string l = RightTrimmed(line);
  if (l == "zuf\x84llige Reihenfolge mit Wiederholung") return "1";
  if (l == "zuf\x84llige Reihenfolge ohne Wiederholung") return "2";
  if (l == "fixe Reihenfolge") return "3";
  return std::string();
}

// --- the header --------------------------------------------------------------------------

bool ParseNumber(const std::string& s, size_t& pos, int& out) {
  // Reads up to six digits, too few to overflow, and leaves pos on the first character not taken.
  // From "8.11.1995" it takes 8 and stops at the point. Without a digit it returns false and sets
  // out to 0.
  size_t start = pos;
  long v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 6) v = v * 10 + (s[pos++] - '0');
  out = static_cast<int>(v);
  return pos > start;
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "Filename: Mueller.n01   Datum: 8.11.1995     Zeit: 9:05" -> date and time.
bool ParseFileLine(const std::string& line, RecordedRun& run, std::string& why) {
  // The reason is set in advance for all the exits below and stays there after success too, so
  // callers have to go by the returned value.
  why = "Kopfzeile 6 nennt kein Datum und keine Uhrzeit";
  if (!StartsWith(line, "Filename: ")) return false;
  size_t d = line.find("Datum: ");
  size_t z = line.find("Zeit: ");
  if (d == std::string::npos || z == std::string::npos) return false;
  // 7 and, further down, 6 are the lengths of "Datum: " and "Zeit: ".
  size_t p = d + 7;
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  // The order of the conditions matters: each one moves p on for the next, and the length is
  // checked before a separator is read.
  if (!ParseNumber(line, p, day) || p >= line.size() || line[p++] != '.' || !ParseNumber(line, p, month) ||
      p >= line.size() || line[p++] != '.' || !ParseNumber(line, p, year)) {
    return false;
  }
  p = z + 6;
  if (!ParseNumber(line, p, hour) || p >= line.size() || line[p++] != ':' || !ParseNumber(line, p, minute)) {
    return false;
  }
  // Plain range checks; the length of the month is not considered. Negative numbers cannot occur,
  // since ParseNumber takes no sign.
  if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59) return false;
  // The parts are put in descending order with leading zeros, so that dates sort as text:
  // 8.11.1995 and 9:05 become "1995-11-08" and "09:05". A year written as 95 becomes "0095", with
  // no century added.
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

// The first line after the header, which the parameter lines start with.
constexpr size_t kFirstParameterLine = 13;

// The line after "Testergebnisse" and its rule of "=".
size_t FirstTrialLine(const std::vector<std::string>& lines) {
  // The search looks at pairs of lines, so it stops one before the end. The head and its rule are
  // both stepped over by the + 2.
  for (size_t i = kFirstParameterLine; i + 1 < lines.size(); ++i) {
    if (IsResultsHead(lines[i], lines[i + 1])) return i + 2;
  }
  return std::string::npos;
}

// The index counts from 0, the message from 1 as an editor does.
std::string LineError(size_t index, const std::string& why) {
  return "Zeile " + std::to_string(index + 1) + ": " + why;
}

// Trial lines up to the empty line before the end comment.
bool ReadPlainTrials(const std::vector<std::string>& lines, size_t first, const TrialLineLayout& layout,
                     RecordedRun& run, std::string& error) {
  // A file that simply ends after its last trial is accepted as well; the empty line is not
  // required.
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsBlank(line) || StartsWith(line, "Kommentar nach Testende")) break;
    RecordedTrial t;
    std::string why;
    if (!ReadRecordedTrial(layout, line, t, why)) {
      error = LineError(i, why);
      return false;
    }
    run.trials.push_back(std::move(t));
  }
  return true;
}

// The most of a list's name that is read.
constexpr size_t kListNameLength = 40;

// The lists of a word list run: "Uhrzeit bei Testende", an empty line, then
// each list's header ("E nnn name", or "H name" with sub-lists "U nnn name"),
// its trial lines and abort line, and an empty line; two empty lines in a
// row end the lists (the label section follows).
bool ReadWordListTrials(const std::vector<std::string>& lines, size_t first, const TrialLineLayout& layout,
                        const WordListLines& lists, RecordedRun& run, std::string& error) {
  // The line with the time at the test's end is optional here. From then on list_name holds the
  // list that the next trial belongs to.
  size_t i = first;
  if (i < lines.size() && StartsWith(lines[i], "Uhrzeit bei Testende")) ++i;
  std::string list_name, main_name;
  int blanks = 0;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsBlank(line)) {
      // One empty line merely separates two lists. Any other line sets the count back, so the two
      // must follow each other directly.
      if (++blanks >= 2) break;
      continue;
    }
    blanks = 0;
    if (StartsWith(line, "Kommentar nach Testende")) break;
    const char kind = line[0];
    // The letter must stand alone or have a blank after it, so a longer word starting with E, H or
    // U is not taken for a header.
    const bool header_form = line.size() == 1 || line[1] == ' ';
    if (kind == 'E' && header_form) {
      // Forgets the main list, otherwise a later sub-list would be filed under one that is already
      // over.
      main_name.clear();
      list_name = Text(Col(line, lists.name_column, kListNameLength));
    } else if (kind == 'H' && header_form) {
      main_name = Text(Col(line, lists.main_name_column, kListNameLength));
      // Trials that come before the first sub-list go under the main list's own name.
      list_name = main_name;
    } else if (kind == 'U' && header_form) {
      const std::string sub = Text(Col(line, lists.name_column, kListNameLength));
      // A main list "Tiere" with the sub-list "Hunde" gives "Tiere / Hunde".
      list_name = main_name.empty() ? sub : main_name + " / " + sub;
    } else if (StartsWith(line, "Abbruch")) {
      continue;
    } else {
      RecordedTrial t;
      std::string why;
      if (!ReadRecordedTrial(layout, line, t, why)) {
        error = LineError(i, why);
        return false;
      }
      t.list = list_name;
      run.trials.push_back(std::move(t));
    }
  }
  return true;
}

// Holds addresses, not copies: the layouts are defined in other source files, and their addresses
// are known whether or not they have been filled in yet at program start. A test missing from this
// table is unknown to ResultLayoutOf, and its files are not recognised.
const ResultLayout* const kLayouts[] = {
    &kLetterReadingLayout,   &kLetterComparisonLayout, &kWordReadingLayout,
    &kWordListLayout,        &kLexicalDecisionLayout,  &kVerbalComparisonLayout,
    &kWordMatchingLayout,    &kWordPictureLayout,      &kSentencePictureLayout,
};

}  // namespace

// Both spellings occur: the letter reading run writes the colon, the lexical decision run does
// not. Requiring the rule keeps a parameter line with the same word from being taken for the head.
bool IsResultsHead(const std::string& head_line, const std::string& rule_line) {
  const std::string head = Trim(head_line);
  const std::string rule = Trim(rule_line);
  return (head == "Testergebnisse" || head == "Testergebnisse :") && !rule.empty() &&
         rule.find_first_not_of('=') == std::string::npos;
}

// A line's place in `order` is its place in `lines`; in the lexical decision layout the masking
// comes sixth. An unlisted or missing line gives a shared empty string, so the returned reference
// is valid either way.
const std::string& ParameterBlock::Line(ParameterLine which) const {
  static const std::string kNone;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == which) return i < lines.size() ? lines[i] : kNone;
  }
  return kNone;
}

// Capital letters are accepted too, so "P01" finds the same layout as "p01". Null means that no
// test has this letter.
const ResultLayout* ResultLayoutOf(char letter) {
  const char lower = LowerAscii(letter);
  for (const ResultLayout* l : kLayouts) {
    if (l->letter == lower) return l;
  }
  return nullptr;
}

// Lines are recognised by their labels and not by their places, so a missing or additional line
// does not disturb the others. A line that fits nothing is passed over. The results are still
// CP437.
RunSettings ReadRunSettings(const ParameterLayout& layout, const std::vector<std::string>& parameter_lines) {
  RunSettings s;
  for (const std::string& line : parameter_lines) {
    if (std::optional<std::string> v = LabelledValue(line, layout.presentation)) {
      s.presentation_ms = Digits(*v);
    } else if ((v = LabelledValue(line, layout.limit))) {
      s.limit_ms = Digits(*v);
    } else if ((v = LabelledValue(line, layout.masking))) {
      s.masking = *v;
    } else if ((v = LabelledValue(line, layout.stimulus_file))) {
      // The label fits both word file lines of a lexical decision run, whose names are joined as
      // "A.TAT / B.TAT". For a fixed assignment these are the two group names.
      if (!v->empty()) s.stimulus_file += (s.stimulus_file.empty() ? "" : " / ") + *v;
    } else if (const std::string order = OrderOf(line); !order.empty()) {
      s.order = order;
    } else {
      for (size_t m = 0; m < layout.modes.size(); ++m) {
        // The setting is the text's place in the layout's list, counted from 1.
        if (RightTrimmed(line) == layout.modes[m]) s.mode = std::to_string(m + 1);
      }
    }
  }
  return s;
}

// Wants something before the last point and exactly three characters after it, a test's letter and
// two digits: "abc.p01" passes, ".p01" and "abc.p1" do not.
bool IsResultFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return ResultLayoutOf(name[dot + 1]) != nullptr && digit(name[dot + 2]) && digit(name[dot + 3]);
}

// Column 0 in a layout means that the test has no such field, and the member of t is left alone.
// After a failure t may be partly filled.
bool ReadRecordedTrial(const TrialLineLayout& layout, const std::string& line, RecordedTrial& t,
                       std::string& why) {
  // Comes first because TakeTime at the end judges the time by the outcome.
  if (!TakeOutcome(line, t, why)) return false;
  if (layout.kind.column != 0 && !TakeDigit(line, layout.kind, t.group, why)) return false;
  if (layout.words.column != 0 && !TakeDigit(line, layout.words, t.words, why)) return false;
  if (layout.stimulus.column != 0) t.stimulus = FieldText(line, layout.stimulus);
  if (layout.picture.column != 0) t.picture = FieldText(line, layout.picture);
  if (layout.first_region_column != 0) {
    // With a repeated word the regions of its two copies ("2 4").
    const std::string first = Trim(Col(line, layout.first_region_column, 1));
    const std::string second = Trim(Col(line, layout.second_region_column, 1));
    if (!first.empty() || !second.empty()) t.position = first + " " + second;
  }
  return TakeTime(line, layout.time_column, layout.time_width, t, why);
}

std::optional<RecordedRun> ReadRecordedRun(const std::string& file_name, const std::vector<std::string>& lines,
                                           std::string& error) {
  RecordedRun run;
  run.file = file_name;
  const size_t dot = file_name.rfind('.');
  // If the point is the last character, the index gives the string's terminating zero, for which
  // there is no layout.
  const ResultLayout* layout = dot == std::string::npos ? nullptr : ResultLayoutOf(file_name[dot + 1]);
  if (layout == nullptr) {
    error = "keine Ergebnisdatei eines Tests";
    return std::nullopt;
  }
  run.test = layout->letter;
  // The layout was found, so a letter follows the point and dot + 2 is at most the length of the
  // name.
  run.run = file_name.substr(dot + 2);
  // Guarantees the 13 header lines, which the fixed indexes below rely on.
  if (lines.size() < kFirstParameterLine) {
    error = "Dateikopf unvollst\xC3\xA4ndig (" + std::to_string(lines.size()) + " Zeilen)";
    return std::nullopt;
  }
  if (!ParseFileLine(lines[5], run, error)) return std::nullopt;
  if (!TakeLabelled(lines[9], "Untersucher : ", run.examiner) ||
      !TakeLabelled(lines[10], "Patient     : ", run.patient)) {
    error = "Kopfzeilen 10 und 11 nennen keinen Untersucher und keinen Patienten";
    return std::nullopt;
  }
  const size_t first = FirstTrialLine(lines);
  if (first == std::string::npos) {
    error = "kein Abschnitt \"Testergebnisse\"";
    return std::nullopt;
  }
  // Takes the lines between the header and the results head. If the trials start at index 22, the
  // head is at 20 and its rule at 21, so indexes 13 to 19 are passed. FirstTrialLine returns at
  // least 15, so the range is never reversed.
  RunSettings cp437 = ReadRunSettings(
      layout->parameters,
      std::vector<std::string>(lines.begin() + kFirstParameterLine, lines.begin() + static_cast<long>(first) - 2));
  // The values are given by position and have to follow the order of the members of RunSettings.
  // Only the masking and the file names can hold umlauts; the others consist of digits.
  run.settings = {cp437.presentation_ms, cp437.limit_ms,           Cp437ToUtf8(cp437.masking),
                  cp437.mode,            Cp437ToUtf8(cp437.stimulus_file), cp437.order};
  // Files with a version below 1.05 in their first line can have other trial columns, so the
  // layout is asked which ones apply.
  const TrialLineLayout& trial = layout->TrialFor(ParseFileVersion(lines[0]) < 1.05);
  const bool ok = layout->word_lists ? ReadWordListTrials(lines, first, trial, layout->list_lines, run, error)
                                     : ReadPlainTrials(lines, first, trial, run, error);
  // Trials read before the bad line are dropped with the run; error already names that line.
  if (!ok) return std::nullopt;
  return run;
}

}  // namespace kal
