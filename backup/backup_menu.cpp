/*
 * Runs the backup menu and the dialogues behind its entries, and turns the results of the floppy
 * work into German status-line texts. BackupMenu draws the menu, reads a key and calls one item;
 * the items share one session object, so names, patterns, the archive name and the last key pass
 * between them as members. A backup goes from BackupData through SelectPatients to RunArchiver,
 * which retries on a full disk and then offers to delete what was saved. Items do not show their
 * outcome themselves: they leave a text through Report, and the next menu screen displays it.
 * Copying, packing, formatting and deleting are done by functions called from here.
 */
#include "backup/backup_menu.h"

#include <algorithm>

#include "backup/patient_files.h"
#include "framework/date_time.h"
#include "framework/sheets.h"
#include "platform/cp437.h"
#include "units/manual.h"

namespace kal {

namespace {

// Source literals are UTF-8, the screen is CP437. After conversion a character takes one byte, so
// size() of a result counts screen columns.
std::string T(std::string_view utf8) { return Utf8ToCp437(utf8); }

constexpr size_t kHeaderWidth = 62;
// One less than the 47 columns of the menu window (17 to 63), so a full row does not reach the
// window's last column.
constexpr size_t kMenuBoxWidth = 46;
constexpr size_t kMaxBackupCommand = 115;
// Tested with >=, while the backup limit is tested with >, so both dialogues stop at a command of
// 116 characters or more.
constexpr size_t kMaxRestoreCommand = 116;
constexpr size_t kMaxBackupPatterns = 30;
constexpr size_t kMaxDeletionPatterns = 990;

const char kTitle[] = "Backup-Programm für Patienten-Daten";
const char kNoPatients[] = "Keine Patientendaten vorhanden !!!";
const char kNoSuchPatient[] = "Patient nicht vorhanden !!!";
const char kNoSuchFile[] = "Datei nicht vorhanden !!!";
const char kNoDailyArchive[] = "Tagessicherungsdatei nicht auf Datenträger !!!";
const char kNoArchives[] = "Keine Restore-Dateien auf Datenträger !!!";

std::string BoxRow(const std::string& left, char fill, const std::string& right) {
  return BoxLine(left, fill, right, kMenuBoxWidth);
}

// The ten patterns that together take every result file: "*.?" + digit + "?".
std::vector<std::string> AllDataPatterns() {
  std::vector<std::string> p;
  for (char d = '0'; d <= '9'; ++d) p.push_back(std::string("*.?") + d + "?");
  return p;
}

// Cutting the last two characters turns "*.?0?" into "*.?", while a patient pattern such as
// "MEIER.*" leaves "MEIER". AskDeletions uses the same cut to get the patient's name back.
bool IsAllDataPattern(const std::string& pattern) {
  return pattern.size() >= 2 && pattern.substr(0, pattern.size() - 2) == "*.?";
}

// Both sides are raised to upper case, so "mei" finds "MEIER". A name shorter than the typed text
// never matches, and an empty text matches every name, so callers handle empty input first.
bool StartsWithUpper(const std::string& name, const std::string& typed) {
  const std::string upper = Cp437Upper(typed);
  return name.size() >= upper.size() && Cp437Upper(name.substr(0, upper.size())) == upper;
}

// An archive name as typed becomes a file name on the disk: upper case,
// ".LZH" when it has no extension (as the DOS archiver adds it), and no
// path or wildcard characters.
std::string ArchiveFileName(const std::string& typed) {
  std::string name = Cp437Upper(typed);
  if (name.find('.') == std::string::npos) name += ".LZH";
  // An empty result means the name was refused; BackupData then asks again. "woche1" gives
  // "WOCHE1.LZH".
  return IsSafeDosName(name) ? name : std::string();
}

// A name typed for a restore is a pattern for the archive's members: it
// may hold "*" and "?", but nothing that names a place.
bool IsSafePattern(const std::string& name) {
  // The wildcards are swapped for a harmless letter so that the plain name check can judge the
  // rest: "ME*" is tested as "MEX".
  std::string plain = name;
  std::replace(plain.begin(), plain.end(), '*', 'X');
  std::replace(plain.begin(), plain.end(), '?', 'X');
  return IsSafeDosName(plain);
}

// Writes a text at a place of the current window, without the blanks
// WriteAt adds (they would cut into the frames of the boxes).
void Put(Screen& screen, int column, int row, const std::string& text) {
  screen.console().GotoXY(column, row);
  screen.console().Write(text);
}

// Blanks row 2 of the question box from column 4 to its frame.
void ClearQuestionRow(Screen& screen) { Put(screen, 4, 2, std::string(64, ' ')); }

}  // namespace

// A status-line text (CP437) of at most 80 characters.
std::string StatusLine(const std::string& utf8) {
  // The conversion comes before the cut: 80 then counts columns, and no multi-byte character is
  // split.
  std::string text = T(utf8);
  if (text.size() > 80) text.resize(80);
  return text;
}

// "NAME" or "NAME (+N)" for a list of names.
std::string FirstOf(const std::vector<std::string>& names) {
  // Three names give the first one and " (+2)", which keeps long lists within the status line.
  if (names.empty()) return "";
  return names.front() + (names.size() > 1 ? " (+" + std::to_string(names.size() - 1) + ")" : "");
}

// Takes UTF-8 pieces and returns CP437. kFailed leaves the switch and gets the last text, the one
// that also says nothing was deleted.
std::string BackupFailureText(const BackupResult& r, char drive) {
  const std::string d = std::string(1, drive) + ":";
  switch (r.status) {
    case BackupStatus::kOk:
      return "";
    case BackupStatus::kFull:
      return StatusLine("Nicht gesichert: " + r.detail + " !!!");
    case BackupStatus::kNotReady:
      return StatusLine("Laufwerk " + d + " ist nicht bereit !!! Backup nicht durchgeführt !!!");
    case BackupStatus::kBadTarget:
      return StatusLine("Nicht gesichert: " + r.detail + " !!!");
    case BackupStatus::kFailed:
      break;
  }
  return StatusLine("Backup fehlgeschlagen: " + r.detail + " !!! Nichts gelöscht !!!");
}

// Joins the remarks with "; ". StatusLine cuts at 80 columns, so the order here decides which
// remarks survive: running and changed files come before renamed copies and files left out.
std::string BackupNoticeText(const BackupResult& r) {
  std::vector<std::string> parts;
  if (!r.busy.empty()) parts.push_back(FirstOf(r.busy) + " läuft gerade, nicht gesichert");
  if (!r.changed.empty()) parts.push_back(FirstOf(r.changed) + " beim Sichern geändert");
  if (!r.kept_as.empty()) parts.push_back("andere Fassung behalten: " + FirstOf(r.kept_as));
  if (!r.left_out.empty()) parts.push_back("keine Ergebnisdatei: " + FirstOf(r.left_out));
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text.empty() ? "" : StatusLine("Gesichert; " + text);
}

// Only a drive that is not ready has its own text; the other failures are described by the detail
// of the result.
std::string RestoreFailureText(const RestoreResult& r, char drive) {
  const std::string d = std::string(1, drive) + ":";
  switch (r.status) {
    case RestoreStatus::kOk:
      return "";
    case RestoreStatus::kNotReady:
      return StatusLine("Laufwerk " + d + " ist nicht bereit !!! Nichts wiederhergestellt !!!");
    default:
      break;
  }
  return StatusLine(r.detail + " !!! Nichts wiederhergestellt !!!");
}

// Unlike the backup notice this is never empty: a restore that changed nothing says so. One file
// gives "1 Datei", three give "3 Dateien", followed by the first name and the number of others.
std::string RestoreNoticeText(const RestoreResult& r) {
  const std::string skipped = r.skipped.empty() ? "" : "; nicht übernommen: " + FirstOf(r.skipped);
  if (r.restored.empty()) return StatusLine("Nichts geändert, alle Dateien waren schon da" + skipped);
  return StatusLine("Wiederhergestellt: " + std::to_string(r.restored.size()) + " Datei" +
                    (r.restored.size() == 1 ? "" : "en") + " (" + FirstOf(r.restored) + ")" + skipped);
}

BackupSession::BackupSession(ProgramState& state) : s_(state) {}

// Any setting other than "B" or "b" counts as drive A, so callers get one of two letters even from
// an odd configuration value.
char BackupSession::Drive() const {
  return Cp437Upper(static_cast<uint8_t>(s_.printer.backup_drive)) == 'B' ? 'B' : 'A';
}

FloppyDrive BackupSession::OpenDrive() const { return OpenFloppyDrive(s_.dirs.program, Drive()); }

void BackupSession::CollectPatients() { s_.screen.CollectNamesFrom(ScanDataDir(s_.dirs.data).results, "*.*"); }

// Without a work directory the recovery is skipped silently and the caller goes on with the drive
// as it is.
void BackupSession::RecoverDrive(FloppyDrive& drive) {
  WorkDir work(s_.dirs.program);
  if (work.ok()) RecoverInterruptedCopies(drive, work.path());
}

// Two flags keep the text alive: status_reset_ 0 stops the next menu pass from putting the help
// text back, and reported_ stops BackupMenu from setting status_reset_ to 1 when the item returns.
// A second call replaces the first text.
void BackupSession::Report(const std::string& text) {
  status_text_ = text;
  status_reset_ = 0;
  reported_ = true;
}

void BackupSession::ShowTitle() {
  s_.screen.ShowHeader(PadText(T(kTitle), kHeaderWidth), PrintHeaderCredit(), kHelpKey);
}

void BackupSession::QuestionBox() { s_.screen.OpenFrame(7, 7, 75, 9, 4, true); }

// last_key_ is written by AskStart alone, so this tells how the latest start question was
// answered, not which key was pressed last.
bool BackupSession::Escaped() const { return last_key_ == key::kEsc; }

// Each pass rereads the patients, draws the menu with the pending status text, and runs one item.
// The directory is read again because the item before may have deleted or restored files.
void BackupSession::BackupMenu() {
  Screen& screen = s_.screen;
  Console& c = screen.console();
  status_text_ = kHelpKey;
  for (;;) {
    reported_ = false;
    CollectPatients();
    const bool have_names = !screen.names().names.empty();
    // The help text returns only when patients exist. The "no patients" message therefore stays on
    // screen until the directory holds result files again.
    if (status_reset_ == 1 && have_names) status_text_ = kHelpKey;
    screen.ShowHeader(PadText(T(kTitle), kHeaderWidth), PrintHeaderCredit(), status_text_);
    screen.SetWindow(17, 7, 63, 22, 4);
    const std::string empty = BoxRow(T("║"), ' ', T("║"));
    // The converted line character is a single byte, so its first char can serve as the fill
    // character.
    const std::string separator = BoxRow(T("╟"), T("─")[0], T("╢"));
    std::vector<std::string> lines = {BoxRow(T("╔"), T("═")[0], T("╗")), PlaceText(empty, 16, "Backup-Programm"),
                                      separator};
    for (const char* entry : {"1 - Tagessicherung", "2 - Patienten-Sicherung", "3 - Tageswiederherstellung",
                              "4 - Patientenwiederherstellung", "5 - Diskettenformatierung",
                              "6 - Patientendaten löschen", "7 - Datum und Zeit einstellen", "E - Ende"}) {
      lines.push_back(PlaceText(empty, 9, T(entry)));
    }
    lines.push_back(separator);
    lines.push_back(PlaceText(empty, 12, "Ihre Eingabe :"));
    lines.push_back(BoxRow(T("╚"), T("═")[0], T("╝")));
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i + 1 < lines.size()) {
        c.WriteLn(lines[i]);
      } else {
        c.Write(lines[i]);
      }
    }
    c.GotoXY(27, 13);
    const int code = screen.ReadKeyCode();
    // Codes above 255 must not be narrowed: 305, for instance, would become 49, which is '1', and
    // start a daily backup.
    const char key = code > 255 ? '\0' : static_cast<char>(code);
    c.TextBackground(0);
    c.ClrScr();
    if (key >= '1' && key <= '6') QuestionBox();
    switch (key) {
      case '1':
      case '2':
      case '6':
        // Backup and deletion need at least one patient. The restore entries are not held back,
        // since they can fill an empty directory.
        if (!have_names) {
          status_text_ = kNoPatients;
        } else if (key == '6') {
          DeletePatientData();
        } else {
          BackupData(key == '1' ? BackupMode::kDay : BackupMode::kPatient);
        }
        break;
      case '3':
      case '4':
        // Set before the call, as RestoreData sets it back to 0 when it leaves a message. The
        // general rule after the switch skips keys 3 and 4 for the same reason.
        status_reset_ = 1;
        RestoreData(key == '3' ? BackupMode::kDay : BackupMode::kPatient);
        break;
      case '5':
        FormatFloppy();
        break;
      case '7':
        if (!SetDateTime(s_)) Report(T("Datum und Zeit nicht gespeichert, gelten nur bis Programmende !!!"));
        break;
      default:
        break;
    }
    // A failure an item reported stays for the next menu screen.
    if (key != '3' && key != '4' && !reported_) status_reset_ = 1;
    // Tests the key pressed in the menu itself, so an Esc inside a dialogue returns here without
    // ending the menu.
    if (key == 'E' || key == 'e' || key == ' ' || key == key::kEsc || key == key::kEnter) break;
  }
}

// Asks only when the printer settings have backup_confirm on "J"; otherwise the configured drive
// is used unasked. Kind 1 is backup, 2 restore, 3 formatting, and other values are clamped into
// that range. The answer goes into the shared settings, where Drive() reads it.
void BackupSession::AskDrive(int kind) {
  if (Cp437Upper(static_cast<uint8_t>(s_.printer.backup_confirm)) != 'J') return;
  static const char* kQuestions[] = {"Auf welchem Laufwerk soll ich sichern (A/B) ?",
                                     "Von welchem Laufwerk soll ich wiederherstellen (A/B) ?",
                                     "In welchem Laufwerk soll formatiert werden (A/B) ?"};
  const std::string q = kQuestions[std::clamp(kind, 1, 3) - 1];
  // Centres the question in the box: 45 characters start at column 33 - 22 = 11, and the answer
  // field follows at 11 + 45 + 1 = 57.
  const int column = 33 - static_cast<int>(q.size()) / 2;
  Put(s_.screen, column, 2, q);
  const char answer = s_.screen.ReadChoice(column + static_cast<int>(q.size()) + 1, 2, 'A', 'B', ' ', Drive());
  // A blank names no drive: the drive stays as it was.
  if (answer == 'A' || answer == 'B') s_.printer.backup_drive = answer;
}

// Any key is taken as consent except Esc, which callers must test with Escaped() right afterwards.
// Kind 1 asks for the start only, other kinds also ask for a disk.
void BackupSession::AskStart(int kind) {
  ShowTitle();
  QuestionBox();
  if (kind == 1) {
    Put(s_.screen, 16, 2, "Start <Return> !!! Abbruch <ESC> !!! ");
  } else {
    Put(s_.screen, 6, 2, "Bitte Diskette einlegen - Start <Return> ! Abbruch <ESC> !");
  }
  last_key_ = s_.screen.ReadKeyCode();
}

void BackupSession::BackupData(BackupMode mode) {
  Screen& screen = s_.screen;
  // Leftovers of an earlier item would otherwise be backed up again, and saved_ decides which
  // files may be deleted later.
  patterns_.clear();
  saved_.clear();
  AskDrive(1);
  AskStart(2);
  if (Escaped()) return;
  const std::string drive(1, Drive());
  std::string typed = kDailyArchive;
  if (mode == BackupMode::kDay) {
    archive_name_ = kDailyArchive;
  } else {
    FloppyDrive floppy = OpenDrive();
    RecoverDrive(floppy);
    std::vector<std::string> on_disk;
    if (FloppyResult r = floppy.List(on_disk); !r.ok()) {
      BackupResult failed;
      failed.status = r.status == FloppyStatus::kNotReady ? BackupStatus::kNotReady : BackupStatus::kFailed;
      failed.detail = "Laufwerk " + drive + ": " + r.detail;
      Report(BackupFailureText(failed, Drive()));
      return;
    }
    screen.CollectNamesFrom(on_disk, "*.lzh");
    screen.ShowNameList(2, 11, 79, 23, true);
    screen.SetWindow(7, 7, 75, 9, 4);
    // The shared name list held the archives just for display. It must hold patients again before
    // SelectPatients searches it, while the archive names stay visible on the screen.
    CollectPatients();
    for (;;) {
      ClearQuestionRow(screen);
      Put(screen, 8, 2, "Backup-Dateiname ( 8 Zeichen ) : ");
      typed = screen.ReadText(41, 2, 8, true);
      if (typed.empty()) return;
      archive_name_ = ArchiveFileName(typed);
      if (!archive_name_.empty()) break;
      screen.ShowStatus(kWrongInput);  // a name with path or wildcard characters
    }
  }
  // The length without any pattern is remembered so that RunArchiver can see whether something was
  // chosen: "u A:\MO" has 7 characters, and adding " MEIER.*" makes 15.
  archiver_command_ = "u " + drive + ":\\" + typed;
  base_length_ = archiver_command_.size();
  if (mode == BackupMode::kPatient) {
    SelectPatients(SelectPurpose::kBackup);
  } else {
    archiver_command_ += " *.*";
  }
  backup_state_ = 'O';
  RunArchiver(mode);
  screen.names().names.clear();
}

// Fills patterns_ from the name list, one round per typed name, and for a backup extends the
// command text in step. An accepted patient leaves the list and so cannot be chosen twice. An
// empty name ends the selection but keeps what was chosen.
void BackupSession::SelectPatients(SelectPurpose purpose) {
  Screen& screen = s_.screen;
  std::vector<std::string>& names = screen.names().names;
  const bool backup = purpose == SelectPurpose::kBackup;
  const size_t max_patterns = backup ? kMaxBackupPatterns : kMaxDeletionPatterns;
  // Both verbs take seven columns on the screen; the answer columns below, which start from 50,
  // depend on that.
  const std::string verb = backup ? "sichern" : T("löschen");
  bool all_appended = false;
  found_ = true;
  for (;;) {
    screen.ShowNameList(2, 11, 79, 23, true);
    screen.SetWindow(7, 7, 75, 9, 4);
    if (!found_) screen.ShowStatus(kNoSuchPatient);
    // A longer question before would show through.
    ClearQuestionRow(screen);
    Put(screen, 5, 2, backup ? "   Name eines zu sichernden Patienten :" : T("   Name eines zu löschenden Patienten :"));
    std::string name = screen.ReadText(45, 2, 8, true);
    screen.ToFileName(45, 2, name, 15);
    found_ = false;
    if (name == "*") {
      Put(screen, 5, 2, "Soll ich wirklich alle Daten " + verb + " (J/N) ?");
      if (screen.ReadChoice(50, 2, 'J', 'N', ' ', 'J') == 'J') {
        for (const std::string& p : AllDataPatterns()) {
          if (patterns_.size() < max_patterns) patterns_.push_back(p);
        }
        // RunArchiver searches the command for this " *.*" to recognise a backup of all data.
        if (backup && !all_appended) archiver_command_ += " *.*";
        all_appended = true;
        name.clear();
        if (!backup) screen.OpenFrame(1, 1, 80, 25, 0, false);
      }
    } else if (!name.empty()) {
      // The index moves on only after a mismatch or a refusal. After an acceptance the slot holds
      // another name that still has to be tested.
      for (size_t i = 0; i < names.size() && patterns_.size() < max_patterns;) {
        if (!StartsWithUpper(names[i], name)) {
          ++i;
          continue;
        }
        found_ = true;
        const std::string patient = names[i];
        Put(screen, 5, 2, "Soll ich Daten von " + patient + " wirklich " + verb + " (J/N) ?        ");
        const char answer =
            screen.ReadChoice(50 + static_cast<int>(patient.size()), 2, 'J', 'N', ' ', 'J');
        if (answer != 'J') {
          ++i;
          continue;
        }
        const std::string pattern = patient + ".*";
        patterns_.push_back(pattern);
        if (backup) archiver_command_ += " " + pattern;
        // The last name takes the chosen one's place and is offered next.
        names[i] = names.back();
        names.pop_back();
      }
    }
    // The selection ends when nothing is left to choose (rather than when
    // as many patterns were chosen as names are left).
    if (name.empty() || names.empty() || patterns_.size() >= max_patterns) break;
    // The length is checked between rounds only, so one round that accepts several patients can
    // carry the command past the limit.
    if (backup && archiver_command_.size() > kMaxBackupCommand) break;
  }
}

// Repeats the backup as long as NotEnoughSpace leaves backup_state_ on 'W' or 'F'; 'O' ends the
// loop. The patterns and the archive name stay the same for each attempt, but a patient backup
// asks for the start again.
void BackupSession::RunArchiver(BackupMode mode) {
  Screen& screen = s_.screen;
  do {
    // The command did not grow beyond its base, so no patient was chosen.
    if (archiver_command_.size() <= base_length_) return;
    if (mode == BackupMode::kPatient) {
      if (patterns_.empty()) return;
      AskStart(1);
      if (Escaped()) return;
    }
    screen.ClearWholeScreen();
    s_.machine.Present();
    BackupChoice choice;
    // The command text is not executed, but it does carry the "all data" choice. The leading blank
    // belongs to the search text: "MEIER.*" alone does not match it.
    choice.all = mode == BackupMode::kDay || archiver_command_.find(" *.*") != std::string::npos;
    choice.patterns = patterns_;
    FloppyDrive drive = OpenDrive();
    BackupResult result;
    {
      WorkDir work(s_.dirs.program);
      if (!work.ok()) {
        result.status = BackupStatus::kFailed;
        result.detail = "kein Arbeitsverzeichnis in " + s_.dirs.program.string();
      } else {
        // Done in every round, because a retry may find a different disk in the drive than the one
        // BackupData looked at.
        RecoverInterruptedCopies(drive, work.path());
        result = BackupToDrive(drive, s_.dirs.data, choice, archive_name_, mode == BackupMode::kDay, work.path());
      }
    }
    if (result.status == BackupStatus::kFull) {
      // NotEnoughSpace answers through backup_state_. The continue below jumps to the loop
      // condition, so after 'O' it leaves the loop instead of starting another round.
      NotEnoughSpace();
      // Given up: the cause stays for the menu.
      if (backup_state_ == 'O') Report(BackupFailureText(result, Drive()));
      continue;
    }
    // A retry arrives here with 'W' or 'F' still set; without this the loop would run again after
    // a backup that worked.
    backup_state_ = 'O';
    if (!result.ok()) {
      // Nothing was saved for sure: the message, and nothing is deleted.
      Report(BackupFailureText(result, Drive()));
      return;
    }
    if (const std::string notice = BackupNoticeText(result); !notice.empty()) Report(notice);
    // Must happen before AskDeletions, which hands this list to the deletion as its limit.
    saved_ = std::move(result.saved);
    if (mode == BackupMode::kPatient) AskDeletions();
  } while (backup_state_ != 'O');
}

// Goes through the saved patterns in order. 'A' is sticky: once given, the remaining patterns are
// deleted without a question, but still only as far as saved_ lists their files.
void BackupSession::AskDeletions() {
  Screen& screen = s_.screen;
  char answer = 'J';
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const std::string& pattern = patterns_[i];
    if (answer != 'A') {
      ShowTitle();
      screen.OpenFrame(7, 10, 75, 12, 4, true);
      const bool all = IsAllDataPattern(pattern);
      const std::string label = all ? "alle Daten" : "Daten von " + pattern.substr(0, pattern.size() - 2);
      Put(screen, 5, 2, "Soll ich " + label + T(" löschen (J/N/A-Alle) ?  J"));
      // Places the field on the "J" already printed: for "Daten von MEIER" with 15 characters that
      // is column 54.
      answer = screen.ReadChoice(static_cast<int>(label.size()) + 39, 2, 'J', 'N', 'A', 'J');
      // The ten all-data patterns stand for one decision. "J" is therefore widened to all of them,
      // and "N" ends the questions at once; SelectPatients adds these patterns last, so no single
      // patient follows them.
      if (all && answer == 'J') answer = 'A';
      if (all && answer == 'N') return;
    }
    if (answer == 'J' || answer == 'A') {
      screen.OpenFrame(1, 1, 80, 25, 0, false);
      DeletePatterns({pattern}, &saved_);
    }
  }
}

// With a list in only, the deletion is tied to the files a backup has just saved;
// DeletePatientData passes null because it makes no backup. Files that stayed are gathered over
// all patterns, since Report holds a single text.
void BackupSession::DeletePatterns(const std::vector<std::string>& patterns, const std::vector<SavedFile>* only) {
  std::vector<std::string> kept;
  for (const std::string& p : patterns) {
    // The loop binds to a member of the temporary result, which keeps the whole result alive until
    // the loop ends. An accessor that returned a reference would not do that.
    for (std::string& f : DeleteMatching(s_.dirs.data, p, only).kept) kept.push_back(std::move(f));
  }
  if (!kept.empty()) Report(StatusLine("Nicht gelöscht: " + FirstOf(kept) + " !!!"));
}

// Leaves the decision in backup_state_: 'W' and 'F' make RunArchiver try again, the latter after
// formatting here, and giving up is turned into 'O' once the reminder has been confirmed.
void BackupSession::NotEnoughSpace() {
  Screen& screen = s_.screen;
  ShowTitle();
  backup_state_ = 'A';
  screen.OpenFrame(20, 8, 70, 15, 4, true);
  Put(screen, 7, 2, "Auf der Diskette war nicht genug Platz !");
  Put(screen, 7, 3, "Das Backup mit einer neuen Diskette");
  Put(screen, 7, 4, "wiederholen (W), zuerst eine neue Diskette");
  Put(screen, 7, 5, "formatieren (F) oder abbrechen (A) ? W");
  backup_state_ = screen.ReadChoice(44, 5, 'W', 'F', 'A', 'W');
  if (backup_state_ == 'F') {
    ShowTitle();
    QuestionBox();
    FormatFloppy();
  } else if (backup_state_ == 'A') {
    Put(screen, 5, 2, "  Datensicherung wurde jetzt nicht durch- ");
    Put(screen, 5, 3, T("    geführt.Bitte denken Sie daran die    "));
    Put(screen, 5, 4, "  zu einem neuen Zeitpunkt erneut auszu-  ");
    Put(screen, 5, 5, T("            führen ! <Return>             "));
    // Only Enter leaves the reminder; other keys are read and dropped.
    while (screen.ReadKeyCode() != key::kEnter) {
    }
    backup_state_ = 'O';
  }
}

// Settles the archives first, then the patient patterns, and starts the work only after the last
// question. Up to that point a cancelled dialogue has not changed any result file.
void BackupSession::RestoreData(BackupMode mode) {
  Screen& screen = s_.screen;
  AskDrive(2);
  AskStart(2);
  if (Escaped()) return;
  const std::string drive(1, Drive());
  FloppyDrive floppy = OpenDrive();
  // A whole archive that an interrupted backup left under its temporary
  // name is taken as the archive.
  RecoverDrive(floppy);
  std::vector<std::string> on_disk;
  const FloppyResult listed = floppy.List(on_disk);
  typed_name_.clear();
  std::vector<std::string> archives;
  if (!listed.ok()) {
    RestoreResult failed;
    failed.status = RestoreStatus::kNotReady;
    failed.detail = listed.detail;
    Report(RestoreFailureText(failed, Drive()));
    return;
  }
  if (mode == BackupMode::kDay) {
    // The comparison ignores case, but the name is kept as the drive spells it, because it is used
    // to open the archive.
    for (const std::string& n : on_disk) {
      if (Cp437Upper(n) == kDailyArchive) archives.push_back(n);
    }
    if (archives.empty()) {
      // Set directly instead of through Report: BackupMenu does not touch status_reset_ after a
      // restore, so 0 is enough to keep the text for the next screen.
      status_text_ = T(kNoDailyArchive);
      status_reset_ = 0;
      return;
    }
    typed_name_ = drive + ":\\" + kDailyArchive;
  } else {
    screen.CollectNamesFrom(on_disk, "*.lzh");
    if (screen.names().names.empty()) {
      status_text_ = T(kNoArchives);
      status_reset_ = 0;
      return;
    }
    screen.ShowNameList(2, 11, 79, 23, true);
    screen.SetWindow(7, 7, 75, 9, 4);
    for (;;) {
      ClearQuestionRow(screen);
      Put(screen, 8, 2, "Restore-Dateiname ( 8 Zeichen ) : ");
      typed_name_ = screen.ReadText(42, 2, 8, true);
      if (typed_name_.empty()) break;
      // A lone "*" takes every listed archive. Any other name must pass the pattern check and be
      // the beginning of a listed name, or the question is repeated.
      bool found = typed_name_ == "*";
      if (!found && IsSafePattern(typed_name_)) {
        for (const std::string& n : screen.names().names) found = found || StartsWithUpper(n, typed_name_);
      }
      if (found) break;
      screen.ShowStatus(kNoSuchFile);
    }
    screen.ShowStatus(kHelpKey);
    screen.names().names.clear();
    if (typed_name_.empty()) return;
    for (const std::string& n : on_disk) {
      // The typed text works as a prefix, so one answer can select several archives: "MO" becomes
      // "MO*.LZH" and takes both MO.LZH and MONTAG.LZH.
      if (DosWildcardMatch(typed_name_ + "*.LZH", n)) archives.push_back(n);
    }
  }
  screen.SetWindow(2, 11, 79, 23, 0);
  screen.console().ClrScr();
  QuestionBox();
  std::vector<std::string> patterns;
  if (mode == BackupMode::kPatient) {
    archiver_command_ = "e -c -m " + drive + ":" + typed_name_ + "*";
    Put(screen, 4, 2, "Name eines wiederherzustellenden Patienten :");
    for (;;) {
      screen.console().GotoXY(49, 2);
      screen.console().Write(std::string(13, ' '));
      const std::string name = screen.ReadText(49, 2, 8, false);
      if (name.empty()) break;
      if (!IsSafePattern(name)) {
        screen.ShowStatus(kWrongInput);
        continue;
      }
      // The restore itself works from patterns; this text is kept for archiver_command(), and its
      // length ends the questions. "mei" adds the pattern "MEI*.*", so every patient whose name
      // begins that way is included.
      archiver_command_ += " " + name + "*.*";
      patterns.push_back(Cp437Upper(name) + "*.*");
      if (name == "*" || archiver_command_.size() >= kMaxRestoreCommand) break;
    }
    AskStart(1);
  } else {
    archiver_command_ = "e -c -m " + drive + ":\\" + kDailyArchive + " *.*";
  }
  // For a patient restore this tests the start question just asked. A daily restore asked none, so
  // last_key_ still holds the answer from the top, which was not Esc.
  if (Escaped()) return;
  screen.ClearWholeScreen();
  s_.machine.Present();
  // The work directory lies inside erg_inf: files are renamed from it.
  RestoreResult result;
  {
    WorkDir work(s_.dirs.data);
    if (work.ok()) {
      result = RestoreFromDrive(floppy, archives, patterns, s_.dirs.data, work.path());
    } else {
      result.status = RestoreStatus::kFailed;
      result.detail = "kein Arbeitsverzeichnis in " + s_.dirs.data.string();
    }
  }
  // Success is reported too, so the next menu screen tells what was restored or that nothing had
  // to change.
  Report(result.ok() ? RestoreNoticeText(result) : RestoreFailureText(result, Drive()));
}

// Uses the configured format, or asks for drive and format when backup_confirm is "J". Also called
// from NotEnoughSpace in the middle of a backup, so it must leave patterns_, archive_name_ and
// backup_state_ alone.
void BackupSession::FormatFloppy() {
  Screen& screen = s_.screen;
  char format = s_.printer.floppy_format;
  // Keeps the value within '1' to '4', which the index into kOptions below relies on.
  if (format < '1' || format > '4') format = '1';
  if (Cp437Upper(static_cast<uint8_t>(s_.printer.backup_confirm)) == 'J') {
    AskDrive(3);
    screen.SetWindow(20, 12, 70, 17, 1);
    Console& c = screen.console();
    c.ClrScr();
    const std::string bar(47, T("═")[0]);
    const std::string blank = " " + T("║") + std::string(47, ' ') + T("║");
    const std::string rows[] = {
        " " + T("╔") + bar + T("╗"),
        PlaceText(PlaceText(blank, 5, "1 - 3.5\" HD"), 28, "2 - 3.5\" DD"),
        PlaceText(PlaceText(blank, 5, "3 - 5.25\" HD"), 28, "4 - 5.25\" DD"),
        blank,
        PlaceText(blank, 11, "Welches Format :"),
        " " + T("╚") + bar + T("╝"),
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
      // The box has six rows and the window (12 to 17) has six as well. A line break after the
      // last row would scroll the top border away.
      if (i + 1 < std::size(rows)) {
        c.WriteLn(rows[i]);
      } else {
        c.Write(rows[i]);
      }
    }
    c.GotoXY(28, 5);
    c.Write(std::string(1, format));
    for (;;) {
      c.GotoXY(28, 5);
      // Enter accepts the format shown and a digit from 1 to 4 picks one at once. Other keys, Esc
      // among them, are passed over.
      const int k = screen.ReadKeyCode();
      if (k == key::kEnter) break;
      if (k >= '1' && k <= '4') {
        format = static_cast<char>(k);
        break;
      }
    }
    c.GotoXY(28, 5);
    c.Write(std::string(1, format));
  }
  static const char* kOptions[] = {"F172 C2 D1", "F820 C2 D1", "F148 C2 D1", "F410 C2 D1"};
  // The digit is turned into an index, so '3' picks the third option text. FormatDrive gets the
  // digit itself; this command is only kept for formatter_command().
  formatter_command_ = std::string(1, Drive()) + ": " + kOptions[format - '1'];
  screen.ClearWholeScreen();
  s_.machine.Present();
  FloppyDrive drive = OpenDrive();
  const FormatResult r = FormatDrive(drive, format);
  const std::string d = std::string(1, Drive()) + ":";
  if (r.status == FormatStatus::kDirectory) {
    Report(T("Laufwerk " + d + " ist ein Verzeichnis, es kann nicht formatiert werden !!!"));
  } else if (r.status == FormatStatus::kFailed) {
    Report(StatusLine("Formatieren von " + d + " fehlgeschlagen: " + r.detail + " !!!"));
  }
}

// Deletes result files without a backup, so after the choice one more start question stands before
// the deletion. The lists are emptied at the end whether or not anything was deleted.
void BackupSession::DeletePatientData() {
  Screen& screen = s_.screen;
  CollectPatients();
  patterns_.clear();
  SelectPatients(SelectPurpose::kDeletion);
  if (!patterns_.empty()) {
    AskStart(1);
    if (!Escaped()) DeletePatterns(patterns_, nullptr);
  }
  screen.names().names.clear();
  patterns_.clear();
}

// Both places are needed: a backup works in a directory below the program directory, a restore in
// one below the data directory.
void RemoveStaleBackupWork(const ProgramDirs& dirs) {
  RemoveStaleWorkDirs(dirs.program);
  RemoveStaleWorkDirs(dirs.data);
}

void BackupMenu(ProgramState& state) {
  // F8 on every screen of the backup menu and its dialogues (the date and
  // time box too) shows the backup page.
  state.screen.SetManualPage(kPageBackup);
  BackupSession session(state);
  session.BackupMenu();
}

}  // namespace kal
