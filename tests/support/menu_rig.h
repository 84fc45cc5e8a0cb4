// The rig of the end-to-end tests that run the main program headless from
// its menu with a script in a scratch program directory: the script run,
// the result files, the screen log, the sheets printed as PDF files and the
// graphics frames the patient saw; and the pieces of scripts and files
// these tests share.
#pragma once
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/render.h"
#include "support/test_support.h"

namespace kal::test {

// --- pieces of scripts ---------------------------------------------------------

// Instruction screen: any key starts the countdown.
inline constexpr char kStart[] = "type {Space}\n";
// Five practice trials judged right after 300 ms.
inline constexpr char kPractice[] =
    "respond right 300\nrespond right 300\nrespond right 300\nrespond right 300\nrespond right 300\n";
// After a run: end comment "gut", no second line, no floppy copy, the sheet
// looked at, one copy (a PDF file with the PDF device), menu end.
inline constexpr char kEndAndOneCopy[] =
    "type gut{Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type 1{Enter}\n"
    "type e\n";

// n copies of a script line.
std::string Repeat(const std::string& event, int n);

// The entry screen of a picture test: mode, then pause, first time, (gap,
// second time,) limit, each typed and entered.
std::string PictureSettings(int mode, const std::vector<int>& times);

// --- files ---------------------------------------------------------------------

// The trial lines of a result file: between the rule under the results
// heading (e.g. "================") and the next empty line.
std::vector<std::string> TrialLinesOf(const std::string& file, const std::string& rule = "================");

// The 13 header lines of a result file written by hand (UTF-8): the test's
// title (after `indent` blanks), the file name, the trials, examiner
// "Dr. Weiß", patient "Jürgen", comment "Handarbeit", dated 7.11.1995 14:30.
std::vector<std::string> HandMadeHeader(const std::string& title, const std::string& file_name, int trials = 16,
                                        size_t indent = 14);
// UTF-8 lines as a DOS text file (CP437, CRLF).
std::string DosText(const std::vector<std::string>& lines);


// --- sheets ----------------------------------------------------------------------

// A cell of a sheet: the text expected centred at frame point (x, y).
struct SheetCell {
  int x, y;
  const char* text;
};
// Each cell's text stands centred at its point (SheetCellAt).
void ExpectSheetCells(const std::vector<SheetPsText>& texts, std::span<const SheetCell> cells);

// --- graphics frames (--frames) ------------------------------------------------

// A graphics frame as the patient saw it.
struct Frame {
  RgbaImage image;
  bool graphics() const { return image.height == 480; }
  // Some pixel of the rectangle is not white.
  bool Inked(int x1, int y1, int x2, int y2) const;
};
// The frames of a run's --frames folder, in the order presented.
std::vector<Frame> ReadFrames(const fs::path& dir);

// --- the rig -------------------------------------------------------------------

inline constexpr bool kWithStockData = true;
inline constexpr char kPdfPrinter[] = "pdfwrite";

class MenuRig : public ::testing::Test {
 protected:
  // A scratch program directory, with the stock data or bare, and
  // "Drucker.dat" for the printer device (none for an empty device).
  explicit MenuRig(bool with_stock_data = kWithStockData, const std::string& printer_device = "djet500");

  // Runs `program` (kalvorin, or a presenter it starts) in the directory
  // with the script and a fresh screen log at the date now_, `args` after
  // the headless options. The screen log is kept and parsed.
  RunOutcome RunScript(const std::string& program, const std::string& script, const std::vector<std::string>& args);

  // Runs kalvorin with the script (RunScript): extra machine options, then
  // the program's own arguments.
  RunOutcome Run(const std::string& script, const std::vector<std::string>& extra = {},
                 const std::vector<std::string>& own_args = {});
  // A file in the data directory (erg_inf).
  std::string Result(const std::string& name) const;
  static std::string Describe(const RunOutcome& r);
  // The first / last logged screen whose text contains `what`, or nullptr.
  const LoggedScreen* FirstScreenWith(const std::string& what) const;
  const LoggedScreen* LastScreenWith(const std::string& what) const;
  // Some logged screen contains `what`.
  bool Shown(const std::string& what) const { return FirstScreenWith(what) != nullptr; }
  // An evaluation from its menu key: the result file chosen by typing its
  // name, the sheet looked at, no copies, then `after` (the keys of what
  // follows the sheet) and menu end.
  RunOutcome Evaluate(char menu_key, const std::string& typed_name, const std::string& after = "");
  // The texts of the sheet's PostScript the last run left (gstemp.ps).
  std::vector<SheetPsText> SheetTexts() const;
  // The text of a PDF sheet in the data directory, through pdftotext, with
  // runs of blanks squeezed (search it for Squeezed texts).
  std::string PdfText(const std::string& name) const;

  ScratchDir dir_;
  std::string now_ = "1995-11-08 09:05:00";  // the date of the runs (the --now format)
  std::string log_;  // the screen log of the last run (UTF-8)
  std::vector<LoggedScreen> screens_;
};

// The rig with the PDF printer: each copy of a sheet is a PDF file.
class PdfMenuRig : public MenuRig {
 protected:
  PdfMenuRig() : MenuRig(kWithStockData, kPdfPrinter) {}
};

}  // namespace kal::test
