#include "shell/quickstart.h"

#include <cerrno>

#include "framework/result_file.h"
#include "framework/run_support.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "shell/main_program.h"

namespace kal {

namespace {

constexpr int kTitleWidth = 62;
constexpr int kMessagePauseMs = 2000;
constexpr size_t kNameMax = 12;
constexpr size_t kTextMax = 40;
constexpr size_t kCommentMax = 60;

const char kExtension[] = ".sat";

std::string Title() {
  std::string t = "  Schnellstart-Datei";
  t.resize(kTitleWidth, ' ');
  return t;
}

// Characters from column `column` (1-based), at most `length` of them.
std::string Field(const std::string& line, size_t column, size_t length) {
  // A label without a value is 16 characters long, so column 17 lies past its end and gives an
  // empty string. For a still shorter line, substr would throw std::out_of_range.
  if (line.size() < column) return std::string();
  return line.substr(column - 1, length);
}

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// The trial count of line 5; -1 when it is no number from 0 to 999.
int ParseTrials(const std::string& field) {
  size_t b = 0, e = field.size();
  while (b < e && field[b] == ' ') ++b;
  while (e > b && field[e - 1] == ' ') --e;
  if (b == e) return -1;
  int v = 0;
  for (size_t i = b; i < e; ++i) {
    if (field[i] < '0' || field[i] > '9') return -1;
    v = v * 10 + (field[i] - '0');
    // Testing after each digit keeps v at 9999 or less, so a long run of digits cannot overflow
    // the int.
    if (v > 999) return -1;
  }
  return v;
}

// The explanation of the recording screen, each line from column 7.
const char* const kExplanation[] = {
    "Der folgende Teil ist ein Hilfsmittel um das Starten der Testprog-",
    "ramme zu vereinfachen. Wenn Sie diesen Teil ausgef\x81hrt haben, so",
    "k\x94nnen Sie jederzeit ein Test- oder Trainingsprogramm starten ohne",
    "die Eingaben jedesmal neu eingeben zu m\x81ssen. Sie geben jetzt die",
    "Eingaben einmalig ein und k\x94nnen Sie jederzeit mit der Funktion",
    "\"Schnellstart starten\" oder einem Kommandozeilenparameter aktiv-",
    "ieren.",
    "Starten Sie den gew\x81nschten Programmteil wie gewohnt und die Ein-",
    "gaben werden automatisch abgespeichert.",
};

// The file is written under its name in upper case; a file of the same
// name in another case goes, so that a lookup finds only the new one.
fs::path QuickStartPathForWriting(const ProgramState& state, const std::string& name) {
  const std::string upper = Cp437Upper(name);
  const fs::path path = state.dirs.program / upper;
  if (std::optional<fs::path> old = FindFileNoCase(state.dirs.program, name)) {
    // A match already spelled in upper case stays; with another spelling it is removed first, or
    // on a case-sensitive file system two files would answer to one name.
    if (old->filename() != path.filename()) {
      std::error_code ec;
      fs::remove(*old, ec);
      if (ec) FailRunTime(kDosAccessDenied, "Schnellstart-Datei " + old->string(), ec.value());
    }
  }
  return path;
}

}  // namespace

void ArmQuickStartRecording(ProgramState& state) {
  Screen& s = state.screen;
  Console& c = s.console();
  s.ShowHeader(Title(), CreditLine(), kHelpKey);
  c.WriteLn(BoxLine(""));
  for (const char* line : kExplanation) c.WriteLn(BoxText(line));
  ShowInstructionFooter(state, 0, 0, false);
  // The status is read after the footer has returned; a refusal also clears a recording flag left
  // from before.
  state.quick.recording = state.header.run_status != kRunRefused;
}

void WriteQuickStartHead(ProgramState& state) {
  Screen& s = state.screen;
  QuickStart& q = state.quick;
  for (;;) {
    s.CollectNames(state.dirs.program, "*.sat");
    s.ShowHeader(Title(), CreditLine(), kHelpKey);
    s.ShowNameList(2, 11, 79, 23, true);
    s.OpenFrame(3, 7, 75, 9, 4, true);
    s.WriteAt(4, 2, "Name unter dem die Schnellstartdatei gespeichert wird :         ");
    std::string name = s.ReadText(60, 2, 8, true);
    if (name.empty()) {
      q.recording = false;
      return;
    }
    s.ShowStatus(kHelpKey);
    s.ToFileName(60, 2, name, 12);
    // The extension is the program's: a name of its own with a point, a
    // path or a character DOS forbids is asked again.
    if (!IsSafeDosName(name) || name.find('.') != std::string::npos) {
      s.ShowStatus(kWrongInput);
      continue;
    }
    name += kExtension;
    // A writer still open from an earlier recording is closed before it takes a new file.
    if (q.writer.is_open()) q.writer.Close();
    q.writer.Create(QuickStartPathForWriting(state, name));
    const TestHeader& h = state.header;
    std::string result = h.result_file_name.empty() ? h.file_name : h.result_file_name;
    // Drops the last four characters, taken as dot and extension: "MUELLER.N01" becomes "MUELLER".
    // Four characters or fewer leave nothing.
    result = result.size() > 4 ? result.substr(0, result.size() - 4) : std::string();
    q.writer.WriteLine("Schnellstart-Datei : " + name);
    q.writer.WriteLine(std::string(20, '='));
    q.writer.WriteLine("");
    q.writer.WriteLine("Dateiname     : " + result);
    q.writer.WriteLine("Trialanzahl   : " + std::to_string(h.trials));
    q.writer.WriteLine("Untersucher   : " + h.examiner);
    q.writer.WriteLine("Patientenname : " + h.patient);
    q.writer.WriteLine("Kommentar     : " + h.comment);
    q.writer.WriteLine("");
    return;
  }
}

void StartQuickStart(ProgramState& state) {
  Screen& s = state.screen;
  s.CollectNames(state.dirs.program, "*.sat");
  std::string name;
  if (!s.names().names.empty()) {
    s.ShowHeader(Title(), CreditLine(), kHelpKey);
    s.ShowNameList(2, 11, 79, 23, true);
    s.OpenFrame(3, 7, 75, 9, 4, true);
    s.WriteAt(4, 2, "Name der zu startenden Schnellstartdatei :         ");
    name = s.ReadText(47, 2, 8, true);
  } else {
    s.ShowStatus("Keine Schnellstart-Datei vorhanden !");
    state.timer.WaitMs(kMessagePauseMs);
  }
  // Still empty when no file was found or the prompt was left empty; then nothing is loaded.
  if (!name.empty()) LoadQuickStart(state, name);
}

void LoadQuickStart(ProgramState& state, const std::string& file_name) {
  // A name from the command line arrives as UTF-8.
  std::string name = LooksLikeUtf8(file_name) ? Utf8ToCp437(file_name) : file_name;
  if (name.find('.') == std::string::npos) name += kExtension;
  std::optional<fs::path> found;
  if (IsSafeDosName(name)) found = FindFileNoCase(state.dirs.program, name);
  std::error_code ec;
  // A directory of that name counts as not found, and so does an unsafe name, which was not looked
  // up at all.
  if (found && !fs::is_regular_file(*found, ec)) found.reset();
  if (!found) {
    const std::string shown = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
    state.screen.ShowStatus("Schnellstart-Datei mit Namen " + shown + " existiert leider nicht !");
    state.timer.WaitMs(kMessagePauseMs);
    return;
  }
  std::optional<std::vector<std::string>> lines = ReadTextLines(*found);
  if (!lines) FailRunTime(kDosAccessDenied, "Schnellstart-Datei " + found->string(), errno);
  QuickStart& q = state.quick;
  q.reader.Open(std::move(*lines));
  q.pending = true;
  StimulusFile& in = q.reader;
  in.Skip(3);
  q.name = Cut(Field(in.ReadLine(), 17, 40), kNameMax);
  // Four columns are read although 999 is the limit: "1000" is then seen whole and gives -1, where
  // three columns would turn it into 100.
  q.trials = ParseTrials(Field(in.ReadLine(), 17, 4));
  q.examiner = Cut(Field(in.ReadLine(), 17, 40), kTextMax);
  q.patient = Cut(Field(in.ReadLine(), 17, 40), kTextMax);
  q.comment = Cut(Field(in.ReadLine(), 17, 60), kCommentMax);
  in.ReadLine();
  const std::string test_line = in.ReadLine();
  q.key = test_line.empty() ? 0 : test_line[0];
  in.ReadLine();
}

void ApplyQuickStartHeader(ProgramState& state) { ApplyQuickStartValues(state); }

}  // namespace kal
