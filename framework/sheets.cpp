/*
 * Draws results sheets as PostScript pages and brings them, or the plain text of a result file, to
 * a printer or into a PDF file. Opening a ResultsSheet sets up the turned 640 by 480 frame that
 * titles, labels and cells draw in. PrintSheet reads the finished work file back from the program
 * directory, so the kit has to be closed before it is called. From there a sheet passes through
 * PrintPostScriptFile and, unless the device is a PostScript printer, RunGhostscript.
 * PrintResultFile needs no sheet: it lists the lines, asks for copies and sends text to the port,
 * or PostScript to Ghostscript for a PDF.
 */
#include "framework/sheets.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "framework/result_file.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/process.h"

namespace kal {

namespace {

constexpr int kHeaderWidth = 62;
// With the empty row and the prompt that ListResultFile adds, 23 lines fill the 25 rows of the
// screen exactly; one more would scroll the first line away.
constexpr int kListingLinesPerScreen = 23;
constexpr int kPrintoutHeadLines = 6;
// A full page has 61 lines: title, five head lines, an empty one and these 54.
// TextPrintoutPostScript sets them 12 points apart from 790 down, so the last stands at 70; each
// line added here lowers that by 12.
constexpr int kPrintoutLinesPerPage = 54;
constexpr size_t kPrintoutTitleWidth = 61;

std::string PadTo(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// An odd rest goes to the right: 5 characters in a width of 10 get 2 blanks before and 3 after.
// Text longer than the width comes back uncut.
std::string Centred(const std::string& text, size_t width) {
  std::string s = text.size() < width ? std::string((width - text.size()) / 2, ' ') + text : text;
  return PadTo(s, width);
}

void TrimInPlace(std::string& text) {
  size_t end = text.find_last_not_of(' ');
  // Text of blanks only ends here, so both searches below are sure to find a character. Only
  // spaces count as blanks, not tabs.
  if (end == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(end + 1);
  text.erase(0, text.find_first_not_of(' '));
}

// Waits for Return; false for ESC.
bool WaitReturnOrEsc(Screen& screen) {
  for (;;) {
    int k = screen.ReadKeyCode();
    if (k == key::kEnter) return true;
    if (k == key::kEsc) return false;
  }
}

void WaitReturn(Screen& screen) {
  // Other keys, ESC among them, are read and dropped.
  while (screen.ReadKeyCode() != key::kEnter) {
  }
}

bool Contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

// A file name as Ghostscript's -sOutputFile reads it: '%' starts a page
// number format there.
std::string OutputFileArgument(const std::string& path) {
  std::string out;
  for (char c : path) {
    // A name such as A%B.PDF becomes A%%B.PDF, which Ghostscript reads as a single percent sign
    // again.
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// The copies question of the two print dialogues.
int AskCopies(ProgramState& state, const char* title, const char* question) {
  Screen& s = state.screen;
  s.ShowHeader(PadTo(title, kHeaderWidth), PrintHeaderCredit(), "F8");
  // The frame stays open after the answer: AskPrinterOn writes its prompt into it, over the
  // question.
  s.OpenFrame(8, 12, 72, 14, 4, true);
  s.WriteAt(5, 2, question);
  return s.ReadInt(57, 2, 0, 9, 0);
}

// Writes a PDF through Ghostscript and tells the examiner its name.
void WritePdf(ProgramState& state, const std::string& pdf_name, const std::string& ps_file,
              const std::string* input) {
  const fs::path pdf = state.dirs.data / pdf_name;
  // Ghostscript works in the program directory, where a sheet's work file lies, while the PDF goes
  // to the data directory by its full path. With ps_file "-" the PostScript comes from input
  // instead.
  GhostscriptOutcome g = RunGhostscript(state.dirs.program, kPdfDevice, ps_file, pdf, input);
  if (g.ok) ShowPrintMessage(state, "PDF-Datei " + pdf_name + " geschrieben (erg_inf)");
  else ShowPrintFailure(state, g.message);
}

// The screen listing: 23 lines a screen, ESC leaves it.
void ListResultFile(ProgramState& state, const std::vector<std::string>& lines) {
  Screen& s = state.screen;
  Console& c = s.console();
  s.OpenFrame(1, 1, 80, 25, 0, false);
  int on_screen = 0;
  for (const std::string& line : lines) {
    // A line of the full width already ends in the next row: a line end
    // after it would leave an empty row and push the page off the screen.
    if (line.size() >= 80) {
      // What goes beyond 80 characters is cut, so that each line takes one row and the count of 23
      // holds.
      c.Write(line.substr(0, 80));
    } else {
      c.WriteLn(line);
    }
    if (++on_screen == kListingLinesPerScreen) {
      c.WriteLn();
      c.Write("            Mit <Return> eine Seite weiter / Mit <ESC> Abbruch");
      // Keys typed ahead are dropped, or one of them would turn the page unread.
      s.FlushKeys();
      // ESC ends the listing only; PrintResultFile still asks for copies afterwards.
      if (s.ReadKeyCode() == key::kEsc) return;
      c.ClrScr();
      on_screen = 0;
    }
  }
  // Zero when the last page was just full, as with 46 lines: its prompt has been answered already,
  // so no end note follows. An empty file shows none either.
  if (on_screen > 0) {
    c.WriteLn();
    c.Write("Ende der Liste !!! <Return>");
    WaitReturn(s);
  }
}

// The pages of a text printout: each a list of lines (title first).
std::vector<std::vector<std::string>> PrintoutPages(const std::vector<std::string>& lines) {
  // Lines beyond the end read as empty, so a file with fewer than six lines still gets its full
  // head.
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  // The comparison guards the unsigned subtraction, which would wrap to a huge number for a file
  // shorter than the head.
  const size_t body = lines.size() > kPrintoutHeadLines ? lines.size() - kPrintoutHeadLines : 0;
  // Rounded up, and at least one page. A file of 115 lines has 109 body lines, (109 + 53) / 54 = 3
  // pages, which hold 54, 54 and 1 of them.
  const size_t page_count = body == 0 ? 1 : (body + kPrintoutLinesPerPage - 1) / kPrintoutLinesPerPage;
  std::vector<std::vector<std::string>> pages;
  for (size_t p = 0; p < page_count; ++p) {
    std::vector<std::string> page;
    page.push_back(line(0).substr(0, kPrintoutTitleWidth) + "  Seite " + std::to_string(p + 1));
    for (size_t i = 1; i < kPrintoutHeadLines; ++i) page.push_back(line(i));
    page.emplace_back();
    // Index of the page's first body line: 6, 60, 114 and so on, as the head lines are repeated
    // and not counted again.
    const size_t first = kPrintoutHeadLines + p * kPrintoutLinesPerPage;
    for (size_t i = first; i < lines.size() && i < first + kPrintoutLinesPerPage; ++i) {
      page.push_back(lines[i]);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace

// --- shading ------------------------------------------------------------------

double SheetPercent(uint16_t count, uint16_t total) {
  if (total == 0) return 0.0;
  return static_cast<double>(count) * 100.0 / static_cast<double>(total);
}

// The limits lie just below the exact thirds, so a true third falls on the upper side of its
// limit. In scheme 1, 2 of 3 (66.67) is above 66.6 and gives 12; in scheme 2, 1 of 3 (33.33) is
// not below 33.3 and gives 9. The order of the tests matters, since each one relies on those
// before it having failed.
int PercentShade(int scheme, double p, uint16_t total) {
  if (total == 0) return 15;
  switch (scheme) {
    case 1:  // high is good
      if (p >= 90) return 15;
      if (p > 66.6) return 12;
      if (p >= 50) return 9;
      if (p > 33.3) return 6;
      if (p >= 10) return 3;
      return 1;
    case 2:  // low is good
      if (p <= 10) return 15;
      if (p < 33.3) return 12;
      if (p <= 50) return 9;
      if (p < 66.6) return 6;
      if (p <= 90) return 3;
      return 1;
    case 3:  // low is good, finer
      if (p <= 5) return 15;
      if (p < 16.6) return 12;
      if (p <= 25) return 9;
      if (p < 33.3) return 6;
      if (p <= 45) return 3;
      return 1;
    default:
      return 15;
  }
}

int TimeShade(int scheme, double seconds) {
  // One row for each scheme: the second holds the limits of the first times 1.5, the third those
  // times 2. They must rise from left to right, because the first limit above the time decides.
  static constexpr double kLimits[3][5] = {
      {0.6, 0.9, 1.2, 1.5, 1.8},
      {0.9, 1.35, 1.8, 2.25, 2.7},
      {1.2, 1.8, 2.4, 3.0, 3.6},
  };
  static constexpr int kShades[6] = {15, 13, 10, 7, 4, 1};
  if (scheme < 1 || scheme > 3) return 15;
  const double* limits = kLimits[scheme - 1];
  for (int i = 0; i < 5; ++i) {
    // A time equal to a limit belongs to the slower shade: in scheme 1, 0.59 s gives 15 and 0.6 s
    // gives 13.
    if (seconds < limits[i]) return kShades[i];
  }
  return kShades[5];
}

double RoundHalfAway(double value) {
  // Twelve significant digits are more than any number a sheet shows.
  const double nudge = (std::fabs(value) + 1) * 1e-12;
  return std::round(value + std::copysign(nudge, value));
}

std::string FixedText(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 9);
  const double scale = std::pow(10.0, decimals);
  char buf[64];
  // Rounding is done before printing, as snprintf alone would round the stored binary value and
  // turn 0.285 into 0.28.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, RoundHalfAway(value * scale) / scale);
  return buf;
}

std::string PercentText(double percent) { return FixedText(percent, 1); }

std::string TimeText(double seconds) { return FixedText(seconds, 2); }

// --- names and devices ------------------------------------------------------------

std::string GhostscriptDevice(const std::string& device) {
  return device == "esp9high" ? std::string("eps9high") : device;
}

bool IsPdfDevice(const std::string& device) { return device == kPdfDevice; }

std::string PdfFileName(const std::string& result_file_name, const std::string& suffix) {
  std::string base = Cp437Upper(result_file_name);
  // The check comes before the dots are replaced and the suffix is added, so it judges the result
  // file's own name.
  if (base.empty() || !IsSafeDosName(base)) base = "GSTEMP";
  for (char& c : base) {
    if (c == '.') c = '_';
  }
  return base + suffix + ".PDF";
}

std::string SheetCreditText() { return std::string(kSystemTitle) + "  -  " + kSystemCreditText; }

std::string PrintHeaderCredit() { return Centred(kSystemCreditText, kHeaderWidth); }

// --- Ghostscript -------------------------------------------------------------------

GhostscriptOutcome RunGhostscript(const fs::path& dir, const std::string& device,
                                  const std::string& ps_file, const fs::path& output_file,
                                  const std::string* input) {
  GhostscriptOutcome outcome;
  const std::string gs_device = GhostscriptDevice(device);
  // A PostScript printer takes the page as it is, so there is no Ghostscript driver to run for it;
  // PrintPostScriptFile handles that device before it gets here.
  if (gs_device.empty() || gs_device == kPostScriptDevice) {
    outcome.message = "Kein Ghostscript-Druckertreiber eingestellt - bitte Setup aufrufen";
    return outcome;
  }
  std::optional<std::string> gs = FindOnPath("gs");
  if (!gs) {
    outcome.message = "Ghostscript (gs) nicht gefunden - bitte installieren";
    return outcome;
  }
  // With "-" the printer data comes back through the captured standard output and ends up in
  // outcome.data.
  const std::string out = output_file.empty() ? "-" : OutputFileArgument(output_file.string());
  // The last option sends what the PostScript program prints to the error stream; on standard
  // output it would get mixed into the printer data.
  std::vector<std::string> args = {"-q",        "-dSAFER", "-sDEVICE=" + gs_device,
                                   "-dNOPAUSE", "-dBATCH", "-sOutputFile=" + out,
                                   "-sstdout=%stderr"};
  // After "--" every argument is a file name, so stdin ("-") stands alone.
  if (ps_file != "-") args.push_back("--");
  args.push_back(ps_file);
  RunOptions options;
  options.capture = true;
  options.working_dir = dir.string();
  if (input != nullptr) options.input = *input;
  if (!output_file.empty()) {
    std::error_code ec;
    fs::remove(output_file, ec);  // so a failed run leaves no old file behind
    // The sheet holds patient data: Ghostscript writes into a file made
    // for the owner only (it keeps the mode of a file it truncates).
    const int fd = OpenPrivateFile(output_file, PrivateOpen::kTruncate);
    if (fd >= 0) ::close(fd);
  }
  ProgramResult r = RunProgram(*gs, args, options);
  // A run that wrote nothing leaves no empty file behind.
  auto drop_empty_output = [&] {
    std::error_code ec;
    if (!output_file.empty() && fs::is_regular_file(output_file, ec) && fs::file_size(output_file, ec) == 0)
      fs::remove(output_file, ec);
  };
  if (!r.started) {
    outcome.message = "Ghostscript (gs) nicht gefunden - bitte installieren";
    return outcome;
  }
  // Messages can stand in either stream, so both are searched for the reason.
  const std::string said = r.err + r.out;
  if (r.exit_code != 0) {
    drop_empty_output();
    if (Contains(said, "Unknown device")) {
      outcome.message = StatusText("", "Ghostscript kennt den Druckertreiber \"" + gs_device +
                                           "\" nicht - bitte Setup aufrufen");
    } else if (said.find_first_not_of(" \r\n\t") != std::string::npos) {
      outcome.message = StatusText("Ghostscript-Fehler: ", said);
    } else {
      outcome.message = "Ghostscript-Fehler (Exit-Code " + std::to_string(r.exit_code) + ")";
    }
    return outcome;
  }
  if (output_file.empty()) {
    // A run can end with exit code 0 and still have drawn nothing; an empty job is reported rather
    // than sent to the printer.
    if (r.out.empty()) {
      outcome.message = "Ghostscript lieferte keine Druckdaten";
      return outcome;
    }
    outcome.data = std::move(r.out);
  } else {
    std::error_code ec;
    // The output file was created empty before the run, so its mere presence proves nothing. Once
    // an empty one is removed, the check below fails exactly when nothing was written.
    drop_empty_output();
    if (!fs::is_regular_file(output_file, ec)) {
      outcome.message = "Ghostscript schrieb keine Datei";
      return outcome;
    }
  }
  outcome.ok = true;
  return outcome;
}

PrintOutcome PrintPostScriptFile(const fs::path& dir, const std::string& ps_file,
                                 const std::string& device, SystemPrinterPort& port,
                                 const fs::path& pdf_file, const std::string& title) {
  // The file is read whole and passed on unchanged; the inner block closes it before the job is
  // sent. A file that cannot be opened is a run-time error, whereas printing failures come back in
  // the outcome.
  if (device == kPostScriptDevice) {
    std::optional<std::string> bytes;
    {
      std::ifstream in(dir / ps_file, std::ios::binary);
      if (in) bytes = std::string(std::istreambuf_iterator<char>(in), {});
    }
    if (!bytes) FailRunTime(kDosFileNotFound, "\x99" "ffnen von " + (dir / ps_file).string(), errno);
    return port.SendJob(*bytes, title);
  }
  if (IsPdfDevice(device)) {
    GhostscriptOutcome g = RunGhostscript(dir, device, ps_file, pdf_file);
    return {g.ok, g.message};
  }
  GhostscriptOutcome g = RunGhostscript(dir, device, ps_file);
  if (!g.ok) return {false, g.message};
  return port.SendJob(g.data, title);
}

// --- the results sheet -------------------------------------------------------------

ResultsSheet::ResultsSheet(ProgramState& state)
    : state_(state), port_(SystemPrinterPort::ForProgramDir(state.dirs.program)),
      kit_(state.machine, &port_) {}

// A name given by set_pdf_name wins; otherwise it is derived at each call, so it follows a change
// of the result file name.
std::string ResultsSheet::pdf_name() const {
  return pdf_name_.empty() ? PdfFileName(state_.header.result_file_name) : pdf_name_;
}

void ResultsSheet::OpenResultsSheet(const std::string& file_name) {
  // A PostScript printer gets the sheet from this file as well, sent as it
  // is by PrintSheet, so that a printer that does not take it is reported
  // in the status line like any other printing failure.
  kit_.PsOpen((state_.dirs.program / file_name).string());
  // The document (and a PDF made of it) is named after the test and the
  // result file, not after the work file.
  const std::string& result = state_.header.result_file_name;
  if (!result.empty()) {
    const size_t dot = result.rfind('.');
    // The first letter of the extension selects the test: N for MUELLER.N01. Without a dot or a
    // matching test, the title holds the file name alone.
    const TestInfo* test = dot == std::string::npos ? nullptr : FindTestByLetter(result[dot + 1]);
    kit_.set_title(std::string("KALVORIN - ") + (test != nullptr ? std::string(test->title) + " - " : "") +
                   Cp437Upper(result));
  }
  page_ = 1;
  SheetPageSetUp();
}

// Has to run for each page, since showpage puts the coordinate system back to its default. The
// origin is moved before the turn; the other way round, the shift would run along the turned axes.
void ResultsSheet::SheetPageSetUp() {
  kit_.PsGrayPalette();
  kit_.PsTranslate(540, 50);
  kit_.PsRotate(90);
  kit_.PsSetLineStyle(0, 0, 1);
  kit_.PsSetFont(4, 0, 6);
  kit_.PsSetFillStyle(1, 15);
  kit_.PsBar(1, 1, 640, 480, false);
}

void ResultsSheet::NextSheetPage() {
  // The line width of 2 is for the border only; SheetPageSetUp sets it back to 1 for the next
  // page.
  kit_.PsSetLineStyle(0, 0, 2);
  kit_.PsRectangle(0, 0, 640, 480);
  kit_.PsRaw("showpage");
  // The finished page is shown and stays until Return, because PsClearPage then wipes it.
  state_.machine.Present();
  WaitReturn(state_.screen);
  kit_.PsClearPage();
  ++page_;
  SheetPageSetUp();
}

int ResultsSheet::BeginSheetPage(const std::string& file_name) {
  // Page 0 means not opened yet, so file_name counts in the first call only.
  if (page_ == 0) {
    OpenResultsSheet(file_name);
  } else {
    NextSheetPage();
  }
  return page_;
}

void ResultsSheet::SheetTitle(int y, uint8_t title_size, uint8_t next_size, std::string text) {
  kit_.PsSetFont(4, 0, title_size);
  // Half the width, measured in the title's font, which therefore has to be set first. Trimming
  // changes text itself, so the string drawn is the one measured. With a width of 200 the text
  // starts at 220 and the line runs from 218 to 422.
  const int w = TrimmedWidth(1, text) / 2;
  kit_.PsText(static_cast<float>(320 - w), static_cast<float>(y), text);
  kit_.PsLine(static_cast<float>(318 - w), static_cast<float>(y + 3), static_cast<float>(322 + w),
              static_cast<float>(y + 3));
  kit_.PsSetFont(4, 0, next_size);
}

void ResultsSheet::SheetCredit() {
  kit_.PsSetColor(0);
  kit_.PsSetFont(4, 0, 9);
  const std::string credit = SheetCreditText();
  const int x = (640 - kit_.PsTextWidth(credit)) / 2;
  kit_.PsText(static_cast<float>(x), 472, credit);
}

void ResultsSheet::SheetLabel(int x, int y, uint16_t size, std::string text) {
  TrimInPlace(text);
  kit_.PsSetFont(4, 0, size);
  kit_.PsSetTextAlign(1, 1);
  kit_.PsText(static_cast<float>(x), static_cast<float>(y), text);
  // Back to the default alignment: SheetTitle and SheetCredit work out their left edge themselves
  // and would be shifted by a centred one.
  kit_.PsSetTextAlign(0, 0);
}

// Forms 1 and 2 measure in the font current at the call, so the caller sets it beforehand. The
// text is trimmed for an unknown form too.
int ResultsSheet::TrimmedWidth(int form, std::string& text) {
  TrimInPlace(text);
  switch (form) {
    case 1: return kit_.PsTextWidth(text);
    case 2: return state_.machine.graphics().TextWidth(text);
    case 3: return static_cast<int>(text.size());
    default: return 0;
  }
}

void ResultsSheet::CountCell(int x, int base, int step, uint16_t size, int r, uint16_t n) {
  // Rows count from base: with base 100 and step 20, row 3 stands at y 160.
  SheetLabel(x, base + r * step, size, std::to_string(n));
}

void ResultsSheet::DrawCell(int x, int half_width, int y, int half_height, uint16_t size, int shade,
                            const std::string& number) {
  // 15 is the white of the page background, so such a cell needs no bar.
  if (shade != 15) {
    kit_.PsSetFillStyle(1, shade);
    kit_.PsBar(static_cast<float>(x - half_width), static_cast<float>(y - half_height),
               static_cast<float>(x + half_width), static_cast<float>(y + half_height), false);
  }
  kit_.PsSetFillStyle(1, 15);
  kit_.PsSetFont(4, 0, size);
  const int h = kit_.PsTextHeight(number) / 2;
  // Half the width of the white field that keeps the number readable on the shade. The division
  // comes first and drops the rest: 30 gives 3 * 7 = 21, and less than 4 gives 0.
  const int q = 3 * (half_width / 4);
  kit_.PsBar(static_cast<float>(x - q), static_cast<float>(y - h), static_cast<float>(x + q),
             static_cast<float>(y + h), false);
  SheetLabel(x, y, size, number);
}

void ResultsSheet::PercentCell(int x, int half_width, int base, int step, int half_height,
                               uint16_t size, int scheme, int r, uint16_t count, uint16_t total) {
  const double p = SheetPercent(count, total);
  // Shade and number come from the same unrounded p. In scheme 1, 2 of 3 prints 66.7 on shade 12;
  // a total of 0 prints 0.0 on white.
  DrawCell(x, half_width, base + r * step, half_height, size, PercentShade(scheme, p, total),
           PercentText(p));
}

void ResultsSheet::TimeCell(int x, int half_width, int base, int step, int half_height,
                            uint16_t size, int scheme, int r, double seconds) {
  DrawCell(x, half_width, base + r * step, half_height, size, TimeShade(scheme, seconds),
           TimeText(seconds));
}

void ResultsSheet::PrintSheet(const std::string& file_name) {
  const std::string device = state_.printer.device;
  const std::string title = state_.header.result_file_name.empty() ? std::string("KALVORIN")
                                                                   : state_.header.result_file_name;
  if (device == kPostScriptDevice) {
    // Nothing is asked: the page goes to the PostScript printer once.
    PrintOutcome r = PrintPostScriptFile(state_.dirs.program, file_name, device, port_, {}, title);
    if (!r.ok) ShowPrintFailure(state_, r.message);
    return;
  }
  const int copies = AskCopies(state_, "Ausdruck der Ergebnis-Grafik",
                               "Wieviel mal soll ich die Grafik ausdrucken (0-9) ?");
  if (copies == 0) return;
  // The number of copies matters only as zero or not: an answer of 3 still writes one file.
  if (IsPdfDevice(device)) {
    WritePdf(state_, pdf_name(), file_name, nullptr);
    return;
  }
  if (!AskPrinterOn(state_)) return;
  for (int copy = 0; copy < copies; ++copy) {
    // The PDF device has returned above, so pdf_file can stay empty here. Each copy is rendered
    // anew and sent as its own job; the first failure ends the rest.
    PrintOutcome r = PrintPostScriptFile(state_.dirs.program, file_name, device, port_, {}, title);
    if (!r.ok) {
      ShowPrintFailure(state_, r.message);
      return;
    }
  }
}

// --- dialogues and the text printout -------------------------------------------------

void ShowPrintMessage(ProgramState& state, const std::string& message) {
  state.screen.ShowStatus(message);
  state.machine.LogScreen();
  state.timer.WaitMs(kPrintMessageMs);
}

void ShowPrintFailure(ProgramState& state, const std::string& message) {
  Screen& s = state.screen;
  s.OpenFrame(4, 15, 76, 21, 4, true);
  s.WriteAt(3, 1, "Der Ausdruck ist nicht gelungen (Grund in der untersten Zeile).");
  s.WriteAt(3, 2, "Abhilfe: im Setup (Hauptmen\x81 S) den Druckertreiber \"PDF-Datei\"");
  s.WriteAt(3, 3, "w\x84hlen: die Bl\x84tter kommen dann als PDF-Dateien nach erg_inf.");
  s.WriteAt(3, 4, "Oder die Druckerwarteschlange pr\x81" "fen (lpstat -p; printer.conf");
  s.WriteAt(3, 5, "im Programmverzeichnis: queue=NAME). Weiter mit einer Taste ...");
  state.screen.ShowStatus(message);
  // Keys pressed before the box appeared must not close it unread.
  s.FlushKeys();
  s.ReadKeyCode();
}

bool AskPrinterOn(ProgramState& state) {
  Console& c = state.screen.console();
  c.GotoXY(5, 2);
  c.Write("          Bitte Drucker einschalten ! <Return>           ");
  // Puts the cursor behind the prompt while the program waits.
  c.GotoXY(51, 2);
  if (!WaitReturnOrEsc(state.screen)) return false;
  c.GotoXY(5, 2);
  c.Write("                Ausdruck beginnt ...          ");
  return true;
}

std::string TextPrintout(const std::vector<std::string>& lines) {
  std::string out;
  bool first = true;
  for (const auto& page : PrintoutPages(lines)) {
    // The line end after the form feed leaves one empty line at the top of each page after the
    // first.
    if (!first) out += "\f\r\n";
    first = false;
    for (const std::string& line : page) out += line + "\r\n";
  }
  out += "\f\r\n";
  return out;
}

std::string TextPrintoutPostScript(const std::vector<std::string>& lines, const std::string& title) {
  constexpr int kFontSize = 8;
  constexpr int kLeading = 12;
  constexpr int kLeft = 40;
  constexpr int kTop = 790;
  const auto pages = PrintoutPages(lines);
  std::string ps = "%!PS-Adobe-3.0\n%%Title: (" + PsEscape(title) + ")\n%%Creator: KALVORIN\n";
  ps += "%%Pages: " + std::to_string(pages.size()) + "\n%%DocumentMedia: A4 595 842 0 () ()\n";
  ps += "%%EndComments\n%%BeginProlog\n" + PsEncodingVector() + "\n";
  // Copies Courier without its FID entry, which a new font must not take over, and gives it
  // KalEncoding; the encoding text therefore has to stand earlier in the prolog. L takes a string,
  // x and y: moveto uses up the two numbers and show the string.
  ps += "/Courier findfont dup length dict begin\n"
        "  {1 index /FID ne {def} {pop pop} ifelse} forall\n"
        "  /Encoding KalEncoding def currentdict\nend /KalCourier exch definefont pop\n"
        "/L { moveto show } bind def\n%%EndProlog\n%%BeginSetup\n"
        "<< /PageSize [595 842] >> setpagedevice\n%%EndSetup\n";
  int number = 0;
  for (const auto& page : pages) {
    ++number;
    ps += "%%Page: " + std::to_string(number) + " " + std::to_string(number) + "\n";
    // Set on each page, so that no page depends on the one before it.
    ps += "/KalCourier findfont " + std::to_string(kFontSize) + " scalefont setfont\n";
    int y = kTop;
    for (const std::string& line : page) {
      if (!line.empty()) {
        ps += "(" + PsEscape(line) + ") " + std::to_string(kLeft) + " " + std::to_string(y) + " L\n";
      }
      // Empty lines are not drawn but still move down, which keeps the spacing of the printed
      // text.
      y -= kLeading;
    }
    ps += "showpage\n";
  }
  ps += "%%EOF\n";
  return ps;
}

void PrintResultFile(ProgramState& state, const std::string& name_in, char test_letter) {
  std::string name = name_in;
  if (name.empty()) {
    name = SelectResultFile(state, test_letter, false);
    if (name.empty()) return;
  }
  const fs::path path = ResultFilePath(state, name);
  std::optional<std::vector<std::string>> lines = ReadPatientTextLines(path);
  if (!lines) FailRunTime(kDosFileNotFound, "\x99" "ffnen von " + path.string(), errno);

  ListResultFile(state, *lines);

  const int copies = AskCopies(state, "Ausdruck der Ergebnis-Datei",
                               "Wieviel mal soll ich die Datei ausdrucken (0-9) ?");
  if (copies == 0) return;

  const std::string device = state.printer.device;
  if (IsPdfDevice(device)) {
    const std::string ps = TextPrintoutPostScript(*lines, name);
    // The suffix _TEXT keeps this file apart from the PDF of the results sheet, which by default
    // has the same name without it.
    WritePdf(state, PdfFileName(name, "_TEXT"), "-", &ps);
    return;
  }

  SystemPrinterPort port = SystemPrinterPort::ForProgramDir(state.dirs.program);
  if (!AskPrinterOn(state)) return;
  const std::string job = TextPrintout(*lines);
  for (int copy = 0; copy < copies; ++copy) {
    // Repeats the same copy until the port takes it, so a failed attempt does not use up a copy.
    // ESC at the prompt gives up this copy and those still to come.
    for (;;) {
      PrintOutcome r = port.SendJob(job, name);
      if (r.ok) break;
      // The printer did not take it: say why and ask again (ESC gives up).
      state.screen.ShowStatus(r.message);
      state.machine.LogScreen();
      if (!AskPrinterOn(state)) return;
      state.screen.ShowStatus("F8");
    }
  }
}

}  // namespace kal
