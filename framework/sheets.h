// Results sheets and printing: the common routines of a results sheet (open,
// page set-up, next page, title, credit line, centred label, the three kinds
// of table cell), printing a sheet through Ghostscript on the printer of the
// settings, and the listing and text printout of a result file.
//
// An evaluation draws its sheet like this:
//
//     ResultsSheet sheet(state);
//     sheet.OpenResultsSheet("gstemp.ps");
//     sheet.SheetTitle(...); sheet.ps().PsText(...); sheet.PercentCell(...);
//     sheet.SheetCredit();
//     sheet.ps().PsClose(0, 0, 640, 480, 1, true);
//     sheet.PrintSheet("gstemp.ps");
//
// "gstemp.ps" lives in the program directory (state.dirs.program); the
// current directory of the process is never changed.
//
// Printer devices: "prn" means a PostScript printer (the page goes to the
// printer port as it is); "pdfwrite" writes each printed sheet as a PDF file
// into the data directory; any other name is a Ghostscript device whose
// printer data goes to the printer port (framework/printer_port.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/printer_port.h"
#include "framework/program_state.h"
#include "framework/ps_kit.h"

namespace kal {

inline constexpr const char* kSheetFile = "gstemp.ps";
inline constexpr const char* kPostScriptDevice = "prn";
inline constexpr const char* kPdfDevice = "pdfwrite";

// How long a message about printing stays in the status line before the
// dialogue returns.
inline constexpr int kPrintMessageMs = 3000;

// --- shading of the table cells ---------------------------------------------

// Percentage of count in total (0 when total is 0), computed as
// count * 100 / total so that whole percentages are exact.
double SheetPercent(uint16_t count, uint16_t total);
// Grey shade of a percentage by scheme 0 (always white), 1 (high is good),
// 2 (low is good), 3 (low is good, finer); total 0 always gives white (15).
int PercentShade(int scheme, double percent, uint16_t total);
// Grey shade of a reaction time in seconds by scheme 1, 2 or 3 (15, 13, 10,
// 7, 4, 1 from fast to slow).
int TimeShade(int scheme, double seconds);
// A number as the sheets print it, with `decimals` decimals (0: none):
// rounded to the nearest, halves away from zero (12.5 -> "13", 0.125 with
// two decimals -> "0.13"). A decimal half whose binary value lies a hair
// below it (0.285 is 0.28499999999999998) counts as the half it stands for.
std::string FixedText(double value, int decimals);
// The same rounding to a whole number.
double RoundHalfAway(double value);
// "66.7" and "0.87": the numbers the cells print.
std::string PercentText(double percent);
std::string TimeText(double seconds);

// --- names and devices --------------------------------------------------------

// The name Ghostscript knows for a device of the settings: the 9-pin Epson
// driver of the setup list is "eps9high" (older settings files say
// "esp9high").
std::string GhostscriptDevice(const std::string& device);
bool IsPdfDevice(const std::string& device);
// The PDF file for a result file: "MUELLER.N01" -> "MUELLER_N01.PDF";
// suffix goes before ".PDF" ("_TEXT" -> "MUELLER_N01_TEXT.PDF"). An empty
// or unusable name gives "GSTEMP".
std::string PdfFileName(const std::string& result_file_name, const std::string& suffix = {});

// --- Ghostscript -----------------------------------------------------------------

struct GhostscriptOutcome {
  bool ok = false;
  std::string data;     // the printer data (printer devices)
  std::string message;  // CP437 status-line text when it failed
};

// Renders ps_file (a name in dir, the working directory of the run) for
// device: one run of `gs -q -dSAFER -sDEVICE=<device> -dNOPAUSE -dBATCH
// -sOutputFile=<out> -sstdout=%stderr -- <ps_file>`, where out is
// output_file, or "-" (stdout, returned in data) when output_file is empty.
// ps_file "-" reads the PostScript from input. An unknown device, a missing
// gs and a failed run give a message.
GhostscriptOutcome RunGhostscript(const fs::path& dir, const std::string& device,
                                  const std::string& ps_file, const fs::path& output_file = {},
                                  const std::string* input = nullptr);

// One copy of the PostScript file ps_file in dir on the printer of the
// settings: "prn" sends the file itself to the port, a PDF device writes
// pdf_file, any other device is rendered by Ghostscript and its printer
// data sent to the port as one job named title.
PrintOutcome PrintPostScriptFile(const fs::path& dir, const std::string& ps_file,
                                 const std::string& device, SystemPrinterPort& port,
                                 const fs::path& pdf_file, const std::string& title);

// --- the results sheet ------------------------------------------------------------

class ResultsSheet {
 public:
  explicit ResultsSheet(ProgramState& state);

  PsKit& ps() { return kit_; }
  SystemPrinterPort& printer() { return port_; }
  ProgramState& state() { return state_; }

  // PsOpen on "gstemp.ps" in the program directory ("PRN", the printer
  // port, when the device is "prn"), then SheetPageSetUp.
  void OpenResultsSheet(const std::string& file_name);
  // Grey palette, the frame turned onto the portrait page, solid line 1,
  // Courier 6, white background.
  void SheetPageSetUp();
  // Frames and ends the page, waits for Return, starts the next page.
  void NextSheetPage();
  // A sheet of several pages, page after page: the first call opens the
  // sheet (OpenResultsSheet), every further one ends the page before it
  // (NextSheetPage). Returns the number of the page begun, from 1.
  int BeginSheetPage(const std::string& file_name);
  // The page being drawn: 1 after OpenResultsSheet, one more with each
  // NextSheetPage; 0 before the sheet is opened.
  int page() const { return page_; }
  // Centred, underlined title at y; the font is left at next_size.
  void SheetTitle(int y, uint8_t title_size, uint8_t next_size, std::string text);
  // The credit line (it names the program) centred at y 472 in Courier 9.
  void SheetCredit();
  // Text without its outer blanks, centred at (x, y) in Courier size.
  void SheetLabel(int x, int y, uint16_t size, std::string text);
  // Strips trailing, then leading blanks of text; returns for form 1 its
  // printed width, for form 2 its width on the graphics screen in the
  // current font, for form 3 its length (other forms: 0).
  int TrimmedWidth(int form, std::string& text);
  // n centred in row r: (x, base + r * step).
  void CountCell(int x, int base, int step, uint16_t size, int r, uint16_t n);
  // The shaded percentage cell of count in total.
  void PercentCell(int x, int half_width, int base, int step, int half_height, uint16_t size,
                   int scheme, int r, uint16_t count, uint16_t total);
  // The shaded reaction-time cell.
  void TimeCell(int x, int half_width, int base, int step, int half_height, uint16_t size,
                int scheme, int r, double seconds);

  // The print dialogue: how many copies (0-9), the printer prompt, one
  // Ghostscript run per copy with its data sent to the printer port. With
  // "prn" nothing is asked (the page went to the printer at PsClose); with
  // the PDF device one PDF file is written to the data directory. Failures
  // and the PDF written are told in the status line.
  void PrintSheet(const std::string& file_name);

  // The PDF file a printed sheet goes to (default: from the result file name).
  void set_pdf_name(std::string name) { pdf_name_ = std::move(name); }
  std::string pdf_name() const;

 private:
  void DrawCell(int x, int half_width, int y, int half_height, uint16_t size, int shade,
                const std::string& number);

  ProgramState& state_;
  SystemPrinterPort port_;
  PsKit kit_;
  std::string pdf_name_;
  int page_ = 0;
};

// The credit line of the results sheets and the test page: name and credit.
std::string SheetCreditText();
// The credit line of a header box: the credit text centred in 62 characters.
std::string PrintHeaderCredit();

// Shows a message about printing in the status line (and in the screen log)
// and lets kPrintMessageMs pass, so that it can be read before the next
// screen replaces it.
void ShowPrintMessage(ProgramState& state, const std::string& message);

// A printout that failed: the reason in the status line, in a box what the
// examiner can do (the setup's "PDF-Datei" choice, the printer queue), and
// the screen stays until a key is pressed.
void ShowPrintFailure(ProgramState& state, const std::string& message);

// "Bitte Drucker einschalten ! <Return>" in the current box, wait for
// Return; then "Ausdruck beginnt ...". Returns false when the examiner
// pressed ESC instead (the printout is then given up).
bool AskPrinterOn(ProgramState& state);

// The bytes of one copy of the text printout of a result file's lines:
// pages of a title line with the page number, lines 2 to 6, an empty line
// and up to 54 lines from line 7 on; form feeds between pages and at the end.
std::string TextPrintout(const std::vector<std::string>& lines);
// The same pages as a PostScript document (Courier, one page each).
std::string TextPrintoutPostScript(const std::vector<std::string>& lines, const std::string& title);

// Lists a result file on the screen (23 lines a page), then asks for copies
// and prints it as text on the printer port. An empty name lets the examiner
// pick a result file of the test letter. With the PDF device the listing
// becomes a PDF file "<NAME>_TEXT.PDF" in the data directory.
void PrintResultFile(ProgramState& state, const std::string& name, char test_letter);

}  // namespace kal
