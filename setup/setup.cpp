/*
 * Runs the setup dialogue: the backup questions once, then the printer screen until a test page is
 * accepted or declined, then the question whether to save. The answers collect in one local
 * PrinterSettings, which reaches the disk only after a final J. Each form is drawn first with its
 * default answers in place and then read at fixed columns and rows, so texts and coordinates have
 * to change together.
 */
#include "setup/setup.h"

#include "framework/printer_port.h"
#include "framework/ps_kit.h"
#include "framework/sheets.h"
#include "platform/files.h"
#include "units/manual.h"

namespace kal {

namespace {

constexpr int kHeaderWidth = 62;
constexpr const char* kFirstStatus = "<F7> Handbuch - <ESC> Setup abbrechen !!!";
constexpr const char* kSetupHelpKey = "F7";  // setup's own manual key
constexpr const char* kTestPagePdf = "PROBEDRUCK.PDF";
// Column of the right-hand printer choices on the printer screen.
constexpr int kRightChoiceColumn = 40;

std::string PadTo(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The open-topped box of the form screens: lines of 75 characters between
// two "│", closed by "└", 73 times "─" and "┘".
constexpr size_t kBoxInside = 73;

// A framed line whose text starts in the given column of the line.
std::string FramedAt(int column, const std::string& text) {
  // The left border takes column 1, so text for column 9 gets 7 blanks before it. A column below 2
  // would wrap to a huge size in the cast.
  std::string inside = std::string(static_cast<size_t>(column - 2), ' ') + text;
  // Pads short text and cuts long text, which keeps the right border in column 75.
  inside.resize(kBoxInside, ' ');
  return "\xB3" + inside + "\xB3";
}

std::string BoxBottom() { return "\xC0" + std::string(kBoxInside, '\xC4') + "\xD9"; }

void ShowSetupHeader(ProgramState& state, const char* status) {
  state.screen.ShowHeader(SetupTitle(), PrintHeaderCredit(), status);
}

// An answered question puts the help-key hint for the manual back.
void HelpHint(ProgramState& state) { state.screen.ShowStatus(kSetupHelpKey); }

// Writes the rows of a form screen, each text from the given column of its
// framed line, and closes the box.
void ShowFramedRows(ProgramState& state, int column, const std::vector<std::string>& rows) {
  Console& c = state.screen.console();
  for (const std::string& row : rows) c.WriteLn(FramedAt(column, row));
  c.Write(BoxBottom());
}

// The default answers stand where RunSetupProgram reads them: the first J is the 53rd character of
// a text that starts in column 9, so it lies in column 61 of row 2. Rewording a question moves its
// answer column.
void ShowBackupScreen(ProgramState& state) {
  ShowFramedRows(state, 9,
                 {"", "Standardwerte beim Backup best\x84tigen lassen (J/N) ? J",
                  "Standarddiskettenlaufwerk f\x81r Backup (A/B) : A", "",
                  "Standarddiskettenformat f\x81r Backup  : 1", "",
                  "1 - 3.5\" HD   2 - 3,5\" DD   3 - 5.25\" HD   4 - 5.25\" DD", ""});
}

// Sixteen choices, two to a row, fill rows 4 to 11, so the driver question falls in row 13 and the
// test page questions in rows 15 and 16. Another pair of choices would push them off the fixed
// rows in RunSetupProgram.
void ShowPrinterScreen(ProgramState& state) {
  std::vector<std::string> rows = {"", "Farbdrucker oder Schwarz-Wei\xE1" "drucker (F/S) : S", ""};
  const auto& choices = PrinterChoices();
  for (size_t i = 0; i < choices.size(); i += 2) {
    std::string line = std::to_string(i + 1) + " - " + choices[i].label;
    if (i + 1 < choices.size()) {
      // The framed text starts in column 8, so 32 characters on the left put the right-hand choice
      // in column 40.
      line = PadTo(line, kRightChoiceColumn - 8);
      line += std::to_string(i + 2) + " - " + choices[i + 1].label;
    }
    rows.push_back(line);
  }
  for (const char* row : {"", "Welchen Druckertreiber w\x84hlen Sie : 1", "",
                          "Soll ich einen Probedruck erstellen (J/N) ? J",
                          "War der Probedruck so in Ordnung  (J/N)   ? J", ""}) {
    rows.push_back(row);
  }
  ShowFramedRows(state, 8, rows);
}

// The floppy format: one key, "1" to "4" or Return for "1".
char ReadFormat(ProgramState& state, int column, int row) {
  Screen& s = state.screen;
  Console& c = s.console();
  c.GotoXY(column, row);
  c.Write("1");
  for (;;) {
    c.GotoXY(column, row);
    const int k = s.ReadKeyCode();
    char digit = 0;
    if (k == key::kEnter) digit = '1';
    // The range is tested before the cast because extended keys have codes above 255: 305, for
    // one, would narrow to the digit 1.
    if (k >= '1' && k <= '4') digit = static_cast<char>(k);
    if (digit != 0) {
      c.GotoXY(column, row);
      c.Write(std::string(1, digit));
      return digit;
    }
    s.ShowStatus(kWrongInput);
  }
}

void DrawTestPage(PsKit& ps, char colour) {
  if (colour == 'S') ps.PsGrayPalette();
  ps.PsTranslate(540, 50);
  ps.PsRotate(90);
  ps.PsSetLineStyle(0, 0, 1);
  ps.PsSetFont(4, 0, 6);
  ps.PsSetFillStyle(1, 15);
  ps.PsBar(1, 1, 640, 480, false);
  const struct {
    int colour;
    float x1, x2;
  } samples[] = {{4, 50, 70}, {7, 70, 90}, {10, 90, 110}, {15, 110, 130}};
  for (const auto& sample : samples) {
    ps.PsSetFillStyle(1, sample.colour);
    ps.PsBar(sample.x1, 50, sample.x2, 120, false);
  }
  ps.PsSetFont(4, 0, 14);
  ps.PsText(40, 200, "  Falls der Ausdruck in Ordnung ist, dann haben");
  ps.PsText(40, 230, "haben Sie den richtigen Druckertreiber gew\x84hlt !!!");
  ps.PsText(50, 400, "Drucker anstellen und <Return> dr\x81" "cken !!!");
  ps.PsBar3D(200, 50, 250, 150, 20, true);
  ps.PsCircle(300, 300, 50);
  ps.PsSetFont(4, 0, 9);
  const std::string credit = SheetCreditText();
  // Centres the credit on the 640 units of the drawing: a width of 200 gives x 220.
  ps.PsText(static_cast<float>((640 - ps.PsTextWidth(credit)) / 2), 470, credit);
  ps.PsClose(0, 0, 640, 480, 1, true);
}

}  // namespace

// An entry's position is its printer number: the screen shows index + 1 and RunSetupProgram looks
// up number - 1. Reordering the list therefore renumbers the printers. The list is built on the
// first call and lives until the program ends, so the reference stays valid.
const std::vector<PrinterChoice>& PrinterChoices() {
  static const std::vector<PrinterChoice> kChoices = {
      {"Deskjet 5x0", "djet500"},
      {"Sonstige Deskjet", "deskjet"},
      {"HP-Laserjet", "laserjet"},
      {"HP-Laserjet plus", "ljetplus"},
      {"HP-Laserjet 2 plus", "ljet2p"},
      {"HP-Laserjet 3", "ljet3"},
      {"C-Deskjet", "cdeskjet"},
      {"C-Deskjet Color", "cdjcolor"},
      {"C-Deskjet Mono", "cdjmono"},
      {"Paintjet XL", "pjetxl"},
      {"HP Paintjet", "paintjet"},
      {"Epson", "epson"},
      {"Canon BJ10e", "bj10e"},
      // Ghostscript's name of the 9-pin Epson driver in high resolution.
      {"Epson 9-Nadeldrucker", "eps9high"},
      {"Postscript", kPostScriptDevice},
      {"PDF-Datei", kPdfDevice},
  };
  return kChoices;
}

int PrinterChoiceCount() { return static_cast<int>(PrinterChoices().size()); }

std::string SetupTitle() {
  return PadTo("Setup f\x81r Druckertreiber und Backupkonstanten", kHeaderWidth);
}

std::vector<std::string> PrinterSettingsLines(const PrinterSettings& p) {
  return {
      "Setupwerte f\x81r Druckertreiber und Backupkonstanten",
      std::string(50, '='),
      "",
      p.kind == 'F' ? "Farbdrucker" : "Schwarzwei\xE1" "drucker",
      "Druckertreiber : " + p.device,
      "",
      std::string("Abfrage         : ") + p.backup_confirm,
      std::string("Laufwerk        : ") + p.backup_drive,
      std::string("Diskettenformat : ") + p.floppy_format,
      "",
  };
}

void WritePrinterSettings(const fs::path& dir, const PrinterSettings& settings) {
  // An existing file is overwritten whatever the case of its name.
  fs::path file = dir / kPrinterSettingsFile;
  if (auto found = FindFileNoCase(dir, kPrinterSettingsFile)) file = *found;
  DosTextWriter out;
  out.Create(file);
  for (const std::string& line : PrinterSettingsLines(settings)) out.WriteLine(line);
  out.Close();
}

void PrintTestPage(ProgramState& state, char colour, const std::string& device) {
  SystemPrinterPort port = SystemPrinterPort::ForProgramDir(state.dirs.program);
  {
    // The block ends the life of the PsKit before PrintPostScriptFile is given the file it drew.
    PsKit ps(state.machine, &port);
    ps.PsOpen((state.dirs.program / kSheetFile).string());
    DrawTestPage(ps, colour);
  }
  const fs::path pdf = state.dirs.data / kTestPagePdf;
  PrintOutcome r =
      PrintPostScriptFile(state.dirs.program, kSheetFile, device, port, pdf, "Probedruck");
  if (!r.ok) {
    ShowPrintFailure(state, r.message);
  } else if (IsPdfDevice(device)) {
    ShowPrintMessage(state, std::string("PDF-Datei ") + kTestPagePdf + " geschrieben (" +
                                state.dirs.data.filename().string() + ")");
  }
}

int RunSetupProgram(ProgramState& state) {
  Screen& s = state.screen;
  PrinterSettings settings;  // every run starts from the defaults
  // Setup's status line names F7 for its manual; F8 opens it as everywhere.
  s.SetManualPage(kPageSetup);
  s.AddManualKey(256 + key::kF7);

  ShowSetupHeader(state, kFirstStatus);
  ShowBackupScreen(state);
  // This question gets Esc as its third key, where the later ones get a blank. Esc skips
  // everything up to the final clearing of the screen, so an existing settings file stays as it
  // was.
  const char confirm = s.ReadChoice(61, 2, 'J', 'N', static_cast<char>(key::kEsc), 'J');
  if (confirm != key::kEsc) {
    HelpHint(state);
    settings.backup_confirm = confirm;
    settings.backup_drive = s.ReadChoice(54, 3, 'A', 'B', ' ', 'A');
    HelpHint(state);
    settings.floppy_format = ReadFormat(state, 47, 5);
    HelpHint(state);

    char in_order = 'J';
    char test_page = 'J';
    int number = 1;
    // Declining the test page ends the loop whatever in_order holds. That matters after a rejected
    // page: in_order is still N in the next round, and with no new page nothing would set it back
    // to J.
    do {
      ShowSetupHeader(state, kSetupHelpKey);
      ShowPrinterScreen(state);
      settings.kind = s.ReadChoice(53, 2, 'F', 'S', ' ', 'S');
      HelpHint(state);
      number = s.ReadInt(44, 13, 1, PrinterChoiceCount(), 1);
      HelpHint(state);
      settings.device = PrinterChoices()[static_cast<size_t>(number - 1)].device;
      test_page = s.ReadChoice(52, 15, 'J', 'N', ' ', 'J');
      HelpHint(state);
      if (test_page == 'J') {
        PrintTestPage(state, settings.kind, settings.device);
        ShowSetupHeader(state, kSetupHelpKey);
        ShowPrinterScreen(state);
        // Redrawing the form put the default 1 back in the driver row, so the number chosen is
        // written over it.
        s.WriteIntAt(44, 13, number);
        in_order = s.ReadChoice(52, 16, 'J', 'N', ' ', 'J');
        HelpHint(state);
      }
    } while (test_page != 'N' && in_order != 'J');

    ShowSetupHeader(state, kSetupHelpKey);
    s.OpenFrame(18, 9, 63, 11, 4, true);
    s.WriteAt(5, 2, "Soll ich die Werte speichern (J/N) ?");
    const char save = s.ReadChoice(42, 2, 'J', 'N', ' ', 'J');
    HelpHint(state);
    if (save == 'J') WritePrinterSettings(state.dirs.program, settings);
  }
  s.OpenFrame(1, 1, 80, 25, 0, false);
  s.ClearWholeScreen();
  return 0;
}

}  // namespace kal
