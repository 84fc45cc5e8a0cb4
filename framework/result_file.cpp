/*
 * Creates, continues, closes and re-reads the result file of one test run. EnterTestHeader fills
 * state.header and picks a run number, and WriteTestHeader claims that number on disk with a
 * journal and an exclusively created file. WriteResultLine then adds lines until CloseResultFile
 * appends the end comment, checks that the name still leads to the run's file and drops the
 * journal and locks. SelectResultFile and ReadTestHeader go the other way and read a stored head
 * by line position, so writer and reader must agree on its 13 lines. Writer, reader and lock are
 * shared through state.result_file.
 */
#include "framework/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "framework/floppy.h"
#include "framework/run_timing.h"
#include "framework/run_support.h"
#include "framework/timing_record.h"
#include "framework/run_timing.h"
#include "framework/timing_record.h"
#include "framework/trial_journal.h"
#include "platform/cp437.h"
#include "platform/numbers.h"
#include "platform/fatal.h"

namespace kal {

namespace {

// Lengths of the header values.
constexpr size_t kFileNameMax = 60;
constexpr size_t kTrialsLineMax = 40;
constexpr size_t kNameMax = 40;
constexpr size_t kCommentMax = 60;
constexpr size_t kEndLine1Max = 120;
constexpr size_t kEndLine2Max = 60;
constexpr size_t kEndCommentMax = 120;
// Two digits are all the file name has room for: 100 would give ".n100" and fail the length test
// that WriteTestHeader and KeepRunFile use to recognise a numbered name.
constexpr int kMaxRuns = 99;
constexpr int kStatusPauseMs = 2000;

// Texts for the screen and the file are CP437, one byte per character. A hex escape swallows every
// hex digit after it, so an umlaut followed by a to f or a digit needs the literal split in two.
const char kAll99Used[] = "Schon 99 Tests vorhanden !!! Neuen Namen w\x84hlen!!!";
const char kNoSuchName[] = "Name existiert nicht !!! Bitte neu eingeben !!!";
const char kAskResultName[] = "Name der Datei, die die Auswertungs-Daten enth\x84lt:               ";
const char kEndCommentLabel[] = "Kommentar nach Testende : ";

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// The size test comes first because width - s.size() is unsigned and would wrap to a huge count
// for a longer text; such a text is returned uncut.
std::string RightAligned(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A patient name may become the first part of a file name: no path, no
// characters DOS forbids, and no point of its own (the point belongs to
// the run number).
bool UsablePatientName(const std::string& name) {
  return IsSafeDosName(name) && name.find('.') == std::string::npos;
}

// A quick start that cannot go on ends here: nothing is replayed.
void EndReplay(ProgramState& state) {
  // With pending off, the next EnterTestHeader asks at the keyboard again, and the emptied file
  // name tells the caller that there is no run.
  state.quick.pending = false;
  state.quick.reader.Close();
  state.header.file_name.clear();
}

void WriteAllLines(DosTextWriter& w, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) w.WriteLine(l);
}

}  // namespace

const char kHeaderCredit1[] = "KALVORIN - Reaktionszeittests zur Diagnostik von Lesest\x94rungen";
const char kHeaderCredit2[] = "KALVORIN-DIAGNOSTIK 1.2 f\x81r Linux";

// The table is built on the first call and not changed afterwards, so the pointers that
// FindTestByLetter and FindTestByKey return into it stay valid while the program runs.
const std::vector<TestInfo>& TestTable() {
  static const std::vector<TestInfo> table = {
      {'n', "Buchstaben lesen", 104, '1', "1 KALVORIN-Buchstaben-lesen"},
      {'c', "Buchstabenvergleich", 100, '3', "3 KALVORIN-Buchstaben-vergleichen"},
      {'o', "W\x94rter lesen", 100, '5', "5 W\x94rter lesen"},
      {'g', "Wortliste lesen", 0, '7', "7 Wortliste lesen"},
      {'p', "Lexical decision", 100, 'D', "D Lexical decision"},
      {'q', "verbales Vergleichsurteil", 100, 'G', "G verbales Vergleichsurteil"},
      {'r', "Word matching", 100, 'I', "I Word matching"},
      {'j', "Wort-Bild", 100, '9', "9 Wort-Bild"},
      {'t', "Satz-Bild", 100, 'K', "K Satz-Bild"},
  };
  return table;
}

const TestInfo* FindTestByLetter(char letter) {
  const char l = LowerLetter(letter);
  for (const TestInfo& t : TestTable()) {
    if (t.letter == l) return &t;
  }
  return nullptr;
}

// Menu keys are stored as digits or capitals, so a small letter is folded up first: 'd' finds the
// test with key 'D', while '7' passes unchanged.
const TestInfo* FindTestByKey(char key) {
  const char k = (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : key;
  for (const TestInfo& t : TestTable()) {
    if (t.menu_key == k) return &t;
  }
  return nullptr;
}

// --- names and files ----------------------------------------------------------

std::string RunFileName(const std::string& name, char letter, int run) {
  // Run 7 becomes "07", so the extension has a fixed length: point, letter and two digits, four
  // characters in all for runs 1 to 99.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", run);
  return name + "." + std::string(1, LowerLetter(letter)) + digits;
}

// An empty or unsafe name ends in a run-time error here, before it can become part of a path.
// Callers that only want a yes or no ask ResultFileExists, which answers false for the same names.
fs::path ResultFilePath(const ProgramState& state, const std::string& name) {
  if (name.empty() || !IsSafeDosName(name)) FailRunTime(kDosPathNotFound, "Ergebnisdatei " + name);
  if (std::optional<fs::path> found = FindFileNoCase(state.dirs.data, name)) return *found;
  return state.dirs.data / Cp437Upper(name);
}

// A directory of that name does not count, and a failing query gives false instead of an
// exception. Links are followed by this test, which is why OfferFloppyCopy also asks IsPlainFile.
bool ResultFileExists(const ProgramState& state, const std::string& name) {
  if (name.empty() || !IsSafeDosName(name)) return false;
  std::optional<fs::path> found = FindFileNoCase(state.dirs.data, name);
  std::error_code ec;
  return found && fs::is_regular_file(*found, ec);
}

// Takes the first gap: with runs 01 and 03 on disk the answer is 2. The number is only found, not
// reserved; WriteTestHeader claims it later and may have to move on.
int NextFreeRunNumber(const ProgramState& state, const std::string& name, char letter) {
  for (int n = 1; n <= kMaxRuns; ++n) {
    const std::string file = RunFileName(name, letter, n);
    if (!ResultFileExists(state, file) && !JournalExists(state.dirs.data, file)) return n;
  }
  return 0;
}

// --- before and after a run -------------------------------------------------------

void ShowTestForm(ProgramState& state, bool with_trials) {
  Console& c = state.screen.console();
  c.WriteLn(BoxLine(""));
  c.WriteLn(BoxLine("       Name des Datenfiles  :"));
  // Without trials an empty line still takes this row, so examiner, patient and comment stay in
  // rows 4 to 6, where EnterTestHeader writes them.
  c.WriteLn(BoxLine(with_trials ? "       Anzahl der Trials    :" : ""));
  c.WriteLn(BoxLine("       Untersucher          :"));
  c.WriteLn(BoxLine("       Patient              :"));
  c.WriteLn(BoxLine("       Kommentar            :"));
  c.WriteLn(BoxLine(""));
}

void ApplyQuickStartValues(ProgramState& state) {
  TestHeader& h = state.header;
  const QuickStart& q = state.quick;
  h.comment = q.comment;
  h.trials = q.trials >= 0 ? q.trials : 0;
  h.examiner = q.examiner;
  h.patient = q.patient;
  h.file_name = q.name;
}

void EnterTestHeader(ProgramState& state, char letter, int default_trials) {
  Screen& s = state.screen;
  Console& c = s.console();
  TestHeader& h = state.header;
  // Only typed input goes round again after an error. Stored quick-start values would fail the
  // same way each time, so those branches leave the function.
  for (;;) {
    c.GotoXY(32, 2);
    // Clears what an earlier pass left in the field: eight characters of name plus an extension
    // such as ".n01" make 12 columns.
    c.Write(std::string(12, ' '));
    const bool quick = state.quick.pending;
    std::string name;
    if (quick) {
      ApplyQuickStartValues(state);
      // The test has to look at quick.trials, because ApplyQuickStartValues has already turned a
      // negative count into 0 in the header, where it looks the same as a stored 0.
      if (state.quick.trials < 0) h.trials = default_trials;
      name = h.file_name;
    } else {
      name = s.ReadText(32, 2, 8, false);
      s.ToFileName(32, 2, name, 8);
    }
    if (name.empty()) {
      h.file_name.clear();
      return;
    }
    if (!UsablePatientName(name)) {
      s.ShowStatus(kWrongInput);
      if (!quick) continue;
      // The stored name cannot be changed: the replay ends.
      state.timer.WaitMs(kStatusPauseMs);
      EndReplay(state);
      return;
    }
    const int run = NextFreeRunNumber(state, name, letter);
    if (run == 0) {
      s.ShowStatus(kAll99Used);
      if (!quick) continue;
      // Asking again would bring the same stored name back for ever: the
      // message stays a moment and the replay ends without a run.
      state.timer.WaitMs(kStatusPauseMs);
      EndReplay(state);
      return;
    }
    // From here file_name is the complete name with letter and run number; nothing has been
    // created on disk yet.
    h.file_name = RunFileName(name, letter, run);
    s.WriteAt(32, 2, h.file_name);
    if (quick) {
      if (default_trials > 0) s.WriteIntAt(32, 3, h.trials);
      s.WriteAt(32, 4, h.examiner);
      s.WriteAt(32, 5, h.patient);
      s.WriteAt(32, 6, h.comment);
      return;
    }
    // A default of 0 marks a test that does not ask for trials, such as the word list in
    // TestTable; its count is then set to 0.
    h.trials = default_trials > 0 ? s.ReadInt(32, 3, 0, 999, default_trials) : 0;
    h.examiner = s.ReadText(32, 4, 40, false);
    h.patient = s.ReadText(32, 5, 40, false);
    h.comment = s.ReadText(32, 6, 40, false);
    return;
  }
}

// The order and number of these lines are a file format: ReadTestHeader finds each value by
// counting lines, not by its label.
std::vector<std::string> TestHeaderLines(const TestHeader& header, const DateTime& now,
                                         const std::string& title) {
  char minute[4];
  std::snprintf(minute, sizeof minute, "%02d", now.minute);
  std::vector<std::string> lines;
  lines.push_back(RightAligned(title, 30) + " 1.2 " + std::string(36, '-'));
  lines.push_back("");
  lines.push_back(RightAligned(kHeaderCredit1, 70));
  lines.push_back(RightAligned(kHeaderCredit2, 70));
  lines.push_back(std::string(71, '-'));
  // KeepRunFile searches for "Filename: ", the name and one blank to put in a new name, so a
  // change to this wording has to be made there too. Only the minute is padded, as in 9:05.
  lines.push_back("Filename: " + header.file_name + "   Datum: " + std::to_string(now.day) + "." +
                  std::to_string(now.month) + "." + std::to_string(now.year) +
                  "     Zeit: " + std::to_string(now.hour) + ":" + minute);
  lines.push_back("");
  lines.push_back("Trials      : " + std::to_string(header.trials));
  lines.push_back("");
  lines.push_back("Untersucher : " + header.examiner);
  lines.push_back("Patient     : " + header.patient);
  lines.push_back("Kommentar   : " + header.comment);
  lines.push_back("");
  return lines;
}

void WriteTestHeader(ProgramState& state, const std::string& title) {
  TestHeader& h = state.header;
  ResultFileIo& rf = state.result_file;
  if (rf.writer.is_open()) rf.writer.Close();
  rf.reader.Close();
  // "Name.n01": the patient name, the test letter and the run number.
  const std::string& wanted = h.file_name;
  const size_t dot = wanted.rfind('.');
  int run = 0;
  // For "Mueller.n01" the point is at index 7 and the length is 11, so the digits are "01" and run
  // becomes 1. A name of another shape leaves run at 0.
  if (dot != std::string::npos && wanted.size() == dot + 4) {
    const std::string digits = wanted.substr(dot + 2);
    if (digits[0] >= '0' && digits[0] <= '9' && digits[1] >= '0' && digits[1] <= '9')
      run = (digits[0] - '0') * 10 + (digits[1] - '0');
  }
  // The run's pending journal comes first, then the result file, both
  // new and locked: a run that ends before its first trial is known by its
  // journal, and no other program takes either while the run is going.
  auto create = [&](const std::string& name) {
    const fs::path path = ResultFilePath(state, name);
    // Returning false means only that the number is taken, by a journal or by a file, and the
    // caller may try the next one. Every other failure leaves through FailRunTime or an exception.
    const int journal = CreatePendingJournal(path);
    if (journal < 0) {
      if (errno == EEXIST) return false;
      FailRunTime(kDosAccessDenied, "Trial-Journal " + JournalPath(path).string(), errno);
    }
    rf.lock.HoldJournal(journal, true);
    bool created = false;
    // If the file cannot be created the journal must go again, because NextFreeRunNumber counts a
    // number with a journal as used.
    try {
      created = rf.writer.CreateNew(path);
    } catch (...) {
      RemoveJournal(state, path);
      throw;
    }
    if (!created) {
      RemoveJournal(state, path);
      return false;
    }
    if (!rf.lock.HoldResult(path)) {
      // errno is saved first, since the clean-up makes system calls of its own that may overwrite
      // it.
      const int err = errno;
      DiscardResultFile(state, path);
      FailRunTime(kDosAccessDenied, "Ergebnisdatei " + path.string(), err);
    }
    return true;
  };
  // Without a run number there is no next name to move to, so a name already taken is an error
  // here.
  if (run < 1) {
    if (!create(wanted)) FailRunTime(kDosAccessDenied, "Ergebnisdatei " + wanted, EEXIST);
  } else {
    const std::string base = wanted.substr(0, dot);
    const char letter = wanted[dot + 1];
    // Starts at the number EnterTestHeader found and only goes up: if 03 was taken meanwhile, 04
    // is tried, and after 99 the run fails.
    for (;; ++run) {
      if (run > kMaxRuns) FailRunTime(kDosAccessDenied, kAll99Used, EEXIST);
      const std::string name = RunFileName(base, letter, run);
      if (JournalExists(state.dirs.data, name)) continue;
      if (create(name)) {
        h.file_name = name;
        break;
      }
    }
  }
  // Set only once the file exists. The functions that write, delete, close or copy the file find
  // it by result_file_name.
  h.result_file_name = h.file_name;
  try {
    WriteAllLines(rf.writer, TestHeaderLines(h, state.machine.LocalTime(), title));
    // The head survives a hard end of the program from here on.
    rf.writer.Sync();
  } catch (const RunTimeError&) {
    // A file without its head (a full disk) is of no use: it goes.
    DiscardResultFile(state, ResultFilePath(state, h.result_file_name));
    throw;
  }
}

void WriteResultLine(ProgramState& state, const std::string& line) {
  DosTextWriter& w = state.result_file.writer;
  if (!w.is_open()) {
    const fs::path path = ResultFilePath(state, state.header.result_file_name);
    const RunLock& lock = state.result_file.lock;
    if (lock.result_fd() >= 0 && lock.ResultAt(path) != RunFileState::kOwn) {
      // The name no longer leads to this run's file (replaced or removed
      // by another program): the lines go on into the run's own file,
      // which CloseResultFile then puts under a free name.
      const int fd = ::open(("/proc/self/fd/" + std::to_string(lock.result_fd())).c_str(),
                            O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) FailRunTime(kDosFileNotFound, path.string(), errno);
      w.Adopt(fd, path);
    } else {
      w.Append(path);
    }
  }
  w.WriteLine(line);
}

void DiscardResultFile(ProgramState& state, const fs::path& path) {
  ResultFileIo& rf = state.result_file;
  try {
    if (rf.writer.is_open()) rf.writer.Close();
  } catch (const RunTimeError&) {
    // The file goes all the same.
  }
  // Without a held descriptor there is nothing to compare with, and the path is taken to be the
  // run's own file.
  if (rf.lock.result_fd() < 0 || rf.lock.ResultAt(path) == RunFileState::kOwn) RemovePatientFile(path);
  RemoveJournal(state, path);
  // The lock goes last: ResultAt above needs it to tell whose file stands at the path, and the
  // names stay held until file and journal have been dealt with.
  rf.lock.Release();
}

// Unlike DiscardResultFile, this lets an error on closing pass to the caller and reports a file
// that cannot be removed. The journal is then still there, because it is removed only after the
// file.
void DeleteResultFile(ProgramState& state) {
  ResultFileIo& rf = state.result_file;
  if (rf.writer.is_open()) rf.writer.Close();
  const std::string& name = state.header.result_file_name;
  if (!ResultFileExists(state, name)) {
    RemoveJournal(state);
    rf.lock.Release();
    return;
  }
  const fs::path path = ResultFilePath(state, name);
  // Only the run's own file goes: a file another program put under its name
  // meanwhile, or a link, is left alone.
  if (rf.lock.result_fd() < 0 || rf.lock.ResultAt(path) == RunFileState::kOwn) {
    if (!RemovePatientFile(path) && errno != ENOENT && errno != ELOOP && errno != EINVAL)
      FailRunTime(kDosAccessDenied, "Ergebnisdatei " + path.string(), errno);
    // The run's timing record goes with it (never through a link).
    RemovePatientFile(TimingRecordPath(path));
  }
  RemoveJournal(state);
  rf.lock.Release();
}

std::string SelectResultFile(ProgramState& state, char letter, bool read_header) {
  Screen& s = state.screen;
  TestHeader& h = state.header;
  const char l = LowerLetter(letter);
  for (;;) {
    s.CollectNames(state.dirs.data, std::string("*.") + l + "*");
    s.ShowNameList(2, 11, 79, 23, true);
    s.OpenFrame(3, 7, 75, 9, 4, true);
    s.WriteAt(4, 2, kAskResultName);
    std::string name = s.ReadText(55, 2, 15, true);
    s.ShowStatus(kHelpKey);
    s.ToFileName(55, 2, name, 255);
    // Stored before any check, so that an empty answer also leaves an empty file_name behind.
    h.file_name = name;
    if (name.empty()) return std::string();
    if (!IsSafeDosName(name)) {
      s.ShowStatus(kNoSuchName);
      continue;
    }
    std::string chosen;
    if (ResultFileExists(state, name)) {
      chosen = name;  // a complete file name
    } else {
      // Without a complete file name, the runs are counted from 01 up to the first missing one.
      // With 01, 02 and 03 present k is 3, and the question offers 1 to 3 with 3 as the default; a
      // single run is taken without asking.
      int k = 0;
      while (k < kMaxRuns && ResultFileExists(state, RunFileName(name, l, k + 1))) ++k;
      if (k == 0) {
        s.ShowStatus(kNoSuchName);
        continue;
      }
      int number = 1;
      if (k >= 2) {
        s.WriteAt(4, 2, "Welche Nummer hat die von Ihnen gew\x81nscht Datei (1-" + std::to_string(k) + ") ?   ");
        number = s.ReadInt(62, 2, 1, k, k);
      }
      chosen = RunFileName(name, l, number);
    }
    h.file_name = chosen;
    h.result_file_name = chosen;
    if (read_header && ReadTestHeader(state) != 0) return std::string();
    return chosen;
  }
}

double ParseFileVersion(const std::string& line1) {
  // A line of 31 characters or fewer has nothing at index 31, and substr would throw for a start
  // beyond the end.
  if (line1.size() <= 31) return 1.0;
  // A plain decimal that fits the three columns.
  const std::optional<double> v = PlainDecimal(line1.substr(31, 3), 0.0, 999.0);
  return v ? *v : 1.0;
}

int ReadTestHeader(ProgramState& state) {
  TestHeader& h = state.header;
  StimulusFile& in = state.result_file.reader;
  in.Close();
  // A copy, not a reference: the loop further down overwrites h.file_name while this name is still
  // the one on disk.
  const std::string name = h.file_name;
  std::optional<fs::path> path;
  if (!name.empty() && IsSafeDosName(name)) path = FindFileNoCase(state.dirs.data, name);
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) {
    h.file_name.clear();
    return kDosFileNotFound;
  }
  // A link or anything but a regular file is not read.
  std::optional<std::vector<std::string>> lines = ReadPatientTextLines(*path);
  if (!lines) {
    h.file_name.clear();
    return kDosAccessDenied;
  }
  h.result_file_name = name;
  in.Open(std::move(*lines));
  h.file_version = ParseFileVersion(in.ReadLine());
  for (int line = 2; line <= 6; ++line) h.file_name = Cut(in.ReadLine(), kFileNameMax);
  in.ReadLine();
  h.trials_line = Cut(in.ReadLine(), kTrialsLineMax);
  in.ReadLine();
  h.examiner = Cut(in.ReadLine(), kNameMax);
  h.patient = Cut(in.ReadLine(), kNameMax);
  h.comment = Cut(in.ReadLine(), kCommentMax);
  in.ReadLine();
  return 0;
}

// The reader has to stand past the empty line that EndCommentLines puts first; otherwise the label
// line would be taken as the second line and the rest of the comment missed.
void ReadEndComment(ProgramState& state) {
  StimulusFile& in = state.result_file.reader;
  const std::string line1 = Cut(in.ReadLine(), kEndLine1Max);
  const std::string line2 = Cut(in.ReadLine(), kEndLine2Max);
  state.header.end_comment = Cut(line1 + " " + line2, kEndCommentMax);
  in.Close();
}

bool AskAbort(ProgramState& state, int practice, int& trial) {
  state.timer.Beep(0, kQuestionHz);
  Graphics& g = state.machine.graphics();
  g.SetTextStyle(kSmallFont, 7);
  g.SetTextJustify(HJustify::kLeft, VJustify::kTop);
  g.SetFillStyle(FillStyle::kSolid, 4);
  g.SetLineStyle(LineStyle::kSolid, 1);
  g.SetColor(15);
  g.Bar(92, 218, 548, 262);
  g.Rectangle(95, 220, 545, 260);
  g.Rectangle(98, 222, 542, 258);
  g.OutTextXY(108, 228, "Soll ich wirklich abbrechen (J/N) ? N");
  state.machine.Present();
  // Keys still waiting from the trials are dropped, so that an earlier response cannot answer the
  // question. The question is presented before that, as the next call waits for a key.
  state.screen.FlushKeys();
  const int k = state.screen.ReadKeyCode();
  // Codes from 256 up are ruled out before the cast to one byte: 330, for example, would become
  // 74, which is 'J'. Every key but J, in either case, means no.
  if (k >= 256 || Cp437Upper(static_cast<uint8_t>(k)) != 'J') return false;
  state.header.run_status = kRunBrokenOff;
  trial = state.header.trials + practice;
  return true;
}

bool AskDeleteResult(ProgramState& state) {
  Screen& s = state.screen;
  if (state.header.run_status == kRunBrokenOff) {
    s.OpenFrame(19, 7, 62, 9, 4, true);
    s.WriteAt(5, 2, "Soll ich die Datei l\x94schen (J/N) ? N");
    if (s.ReadChoice(40, 2, 'J', 'N', ' ', 'N') == 'J') {
      // DeleteResultFile closes the writer and releases the locks itself, so the normal closing
      // with its end comment and floppy question is skipped.
      DeleteResultFile(state);
      return true;
    }
  }
  CloseResultFile(state);
  return false;
}

void CloseResultFile(ProgramState& state) {
  // The end comment comes first because it writes to the file and may reopen it; KeepRunFile can
  // then carry over a complete file if the name was lost.
  AskEndComment(state);
  const bool own = KeepRunFile(state);
  DosTextWriter& w = state.result_file.writer;
  if (w.is_open()) w.Close();
  // The run's lines are in the closed file: its journal is done with. A
  // run whose file could not be kept leaves its journal for the next start.
  if (own) RemoveJournal(state);
  OfferFloppyCopy(state);
  // Released only after the copy, so the run's file stays held while it is being read for the
  // floppy.
  state.result_file.lock.Release();
}

bool KeepRunFile(ProgramState& state) {
  ResultFileIo& rf = state.result_file;
  TestHeader& h = state.header;
  RunLock& lock = rf.lock;
  // With no file held there is no way to tell whether the name was lost, and the run counts as
  // kept.
  if (lock.result_fd() < 0) return true;
  const std::string old_name = h.result_file_name;
  const fs::path old_path = ResultFilePath(state, old_name);
  const RunFileState where = lock.ResultAt(old_path);
  if (where == RunFileState::kOwn) return true;
  Screen& s = state.screen;
  // Every line of the run is in its own file (the name lost it).
  if (rf.writer.is_open()) rf.writer.Close();
  // Reads through the held descriptor, which still leads to the run's file when its name does not.
  // The writer is closed before this so that no line is left in its buffer.
  const std::optional<std::string> bytes = ReadAllFrom(lock.result_fd());
  const size_t dot = old_name.rfind('.');
  if (where == RunFileState::kUnreachable || !bytes || dot == std::string::npos || old_name.size() != dot + 4) {
    s.ShowStatus(Cp437Upper(old_name) + " nicht erreichbar - die Trials bleiben im Journal");
    state.timer.WaitMs(kStatusPauseMs);
    return false;
  }
  const std::string base = old_name.substr(0, dot);
  const char letter = old_name[dot + 1];
  DosTextWriter w;
  std::string name;
  // The search begins at 01 again, not at the old number, and ends with the first name that could
  // be created. CreateNew returning false means another program was quicker, so the next number is
  // tried; an exception ends the search.
  for (int run = 1; run <= kMaxRuns && name.empty(); ++run) {
    const std::string candidate = RunFileName(base, letter, run);
    if (ResultFileExists(state, candidate) || JournalExists(state.dirs.data, candidate)) continue;
    try {
      if (w.CreateNew(ResultFilePath(state, candidate))) name = candidate;
    } catch (const RunTimeError&) {
      break;
    }
  }
  if (name.empty()) {
    s.ShowStatus(Cp437Upper(old_name) + " ersetzt - die Trials bleiben im Journal");
    state.timer.WaitMs(kStatusPauseMs);
    return false;
  }
  // The head names the file it stands in (line 6).
  std::string content = *bytes;
  const std::string label = "Filename: " + h.file_name + " ";
  const size_t at = content.find(label);
  // Only a match near the start counts, so that equal text in a result line is left alone. With a
  // title of at most 30 characters the five lines before the label hold 282 characters plus line
  // ends, well inside 1024. Without a match the content is copied unchanged.
  if (at != std::string::npos && at < 1024) content.replace(at, label.size(), "Filename: " + name + " ");
  try {
    // When this fails the half-written copy is removed and false is returned, which makes
    // CloseResultFile leave the journal in place, so the trials are still recorded there.
    w.Write(content);
    w.Close();
  } catch (const RunTimeError&) {
    RemovePatientFile(ResultFilePath(state, name));
    s.ShowStatus(Cp437Upper(old_name) + " ersetzt - die Trials bleiben im Journal");
    state.timer.WaitMs(kStatusPauseMs);
    return false;
  }
  // This has to come before the old journal is removed: until the new name is firmly in the
  // directory, the journal is the fallback for the trials.
  SyncDirectory(state.dirs.data);
  // The trials are safe under the new name: the old journal (this run's,
  // beside a file that is not) goes, and the new file is held to the end.
  RemoveJournal(state, old_path);
  // The run's timing record was written beside the old name: it goes with
  // the trials.
  MoveTimingRecord(old_path, ResultFilePath(state, name));
  lock.HoldResult(ResultFilePath(state, name));
  // Both names change together, so OfferFloppyCopy, which runs next in CloseResultFile, copies the
  // new file and not the one that now stands under the old name.
  h.file_name = name;
  h.result_file_name = name;
  s.ShowStatus(Cp437Upper(old_name) + " wurde ersetzt oder entfernt: die Trials stehen in " + Cp437Upper(name));
  state.timer.WaitMs(kStatusPauseMs);
  return true;
}

void AskEndComment(ProgramState& state) {
  Screen& s = state.screen;
  Console& c = s.console();
  state.timer.Beep(0, kQuestionHz);
  s.OpenFrame(1, 5, 78, 12, 0, false);
  c.WriteLn(BoxLine(""));
  c.WriteLn(BoxText("Kommentar nach Testende :"));
  c.WriteLn(BoxLine(""));
  c.WriteLn(BoxLine("         Zeile 1 :"));
  c.WriteLn(BoxLine("         Zeile 2 :"));
  c.WriteLn(BoxLine(""));
  c.Write(BoxBottom());
  const std::string line1 = s.ReadText(21, 4, 50, false);
  // An empty first line ends the questions, but all three lines of EndCommentLines are still
  // written, so the file has the same closing block with or without a comment.
  const std::string line2 = line1.empty() ? std::string() : s.ReadText(21, 5, 50, false);
  for (const std::string& line : EndCommentLines(line1, line2)) WriteResultLine(state, line);
}

std::vector<std::string> EndCommentLines(const std::string& line1, const std::string& line2) {
  return {"", kEndCommentLabel + line1, line2};
}

void OfferFloppyCopy(ProgramState& state) {
  Screen& s = state.screen;
  s.OpenFrame(11, 13, 70, 15, 4, true);
  s.WriteAt(5, 2, "Soll ich die Datei auf Diskette kopieren (A/B/N) ? N");
  const char answer = s.ReadChoice(56, 2, 'A', 'B', 'N', 'N');
  s.SetWindow(10, 13, 77, 15, 4);
  if (answer != 'A' && answer != 'B') return;
  s.WriteAt(4, 2, "      Bitte legen Sie die Diskette ein ! <RETURN>     ");
  while (s.ReadKeyCode() != key::kEnter) {
  }
  // Read only now because KeepRunFile may have given the run a new name before this dialogue.
  const std::string& name = state.header.result_file_name;
  FloppyResult r;
  // A link or special file is not copied (it is not the run's file).
  if (!ResultFileExists(state, name) || !IsPlainFile(ResultFilePath(state, name))) {
    r = FloppyResult{FloppyStatus::kNotFound, Cp437ToUtf8(name)};
  } else {
    FloppyDrive drive = OpenFloppyDrive(state.dirs.program, answer);
    r = drive.CopyTo(ResultFilePath(state, name), name);
  }
  if (!r.ok()) {
    s.ShowStatus(FloppyMessage(r, answer));
    state.timer.WaitMs(kStatusPauseMs);
  }
}

}  // namespace kal
