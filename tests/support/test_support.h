// Helpers shared by the test programs: a scratch program directory and
// running the real programs headless with a script.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/render.h"

namespace kal::test {

namespace fs = std::filesystem;

// A fresh program directory under the system's temp folder, with erg_inf/;
// removed again when the object dies (unless KAL_KEEP_TEST_DIRS is set).
class ScratchDir {
 public:
  explicit ScratchDir(bool with_stock_data = false);
  ~ScratchDir();
  const fs::path& path() const { return path_; }
  fs::path data() const { return path_ / "erg_inf"; }
  // Writes a file relative to the directory (bytes as given).
  fs::path Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  fs::path path_;
};

struct RunOutcome {
  int exit_code = -1;
  std::string out, err;
};

// Runs build/bin/<program> in dir with the given arguments (the machine
// options first), stdout and stderr captured.
RunOutcome RunBin(const std::string& program, const fs::path& dir, const std::vector<std::string>& args);

// The menu key and the header form of a test run: name, trials, examiner
// "Frau Kah", patient "Max" and the comment.
std::string HeaderForm(char menu_key, const std::string& name, int trials,
                       const std::string& comment = "erster Test");

// Starts a program in dir without waiting (stdout to /dev/null); its pid, or -1.
pid_t SpawnQuiet(const std::vector<std::string>& args, const fs::path& dir);
// Entries of a directory (0 when it cannot be read).
size_t CountFiles(const fs::path& dir);
// Waits until the program `pid` has written at least `count` frames into
// frames (checked every 10 ms, at most timeout_s seconds). False when they
// did not come in time or the program ended first; it is then killed and
// reaped. On success it runs on, unreaped.
bool WaitForFrames(pid_t pid, const fs::path& frames, size_t count, int timeout_s = 120);
// Returns once no new frame has appeared in frames for quiet_ms (checked
// every 100 ms, at most 120 s): the program then waits inside a trial that
// does not end. Only for a wait whose frame count is not known beforehand.
void WaitForFramesToSettle(const fs::path& frames, int quiet_ms);

std::string ReadFile(const fs::path& p);
// The lines of a text, CRLF or LF.
std::vector<std::string> Lines(const std::string& text);

// One row of a --timing-log table (times in µs; -1 where the cell is empty).
struct TimingRow {
  int trial = 0;
  long long onset = 0, offset = -1, response = -1;
  int rt = -1;
  long long journal = -1;  // when the trial's line was durable in the trial journal
};
// The rows of a timing log, its header line left out.
std::vector<TimingRow> ReadTimingLog(const fs::path& file);
void WriteFile(const fs::path& p, const std::string& bytes);
// Runs of blanks as one (the text of a PDF is laid out by measure, not by
// column).
std::string Squeezed(const std::string& text);
// The text of a PDF file through pdftotext, runs of blanks squeezed
// ("(no NAME)" when there is no such file).
std::string PdfText(const fs::path& pdf);
// CP437 bytes of a UTF-8 literal, for comparing with what the program writes.
std::string Cp(const std::string& utf8);

// --- headless runs and their screen log ------------------------------------

// The machine options of a headless run: script, screen log and a fixed
// date (the --now format).
std::vector<std::string> HeadlessArgs(const fs::path& script, const fs::path& screens,
                                      const std::string& now = "1995-11-08 09:05:00");

// One entry of a --screens log: its title line ("== screen 3 ==") and its rows.
struct LoggedScreen {
  std::string title;
  std::vector<std::string> rows;  // UTF-8, trailing blanks cut
  // The rows joined by newlines (for golden files and messages).
  std::string Text() const;
  // Row n (1-based), empty beyond the logged rows.
  std::string Row(size_t n) const { return n >= 1 && n <= rows.size() ? rows[n - 1] : std::string(); }
};
std::vector<LoggedScreen> ParseScreenLog(const std::string& log);

// A formatted FAT floppy image of `kb` kilobytes (mformat -C), replacing a
// file of that name; a test failure when mformat fails.
fs::path MakeFloppyImage(const fs::path& image, int kb);

// "Drucker.dat" as setup writes it (CP437, CRLF).
std::string PrinterSettingsFile(const std::string& device = "djet500", bool colour = false,
                                char confirm = 'J', char drive = 'A', char format = '1');

// Compares text with tests/data/golden/<name>. With KAL_UPDATE_GOLDEN set
// in the environment the golden file is (re)written instead; review its
// diff before committing it. Returns an empty text when they agree, else a
// description of the first difference.
std::string CompareWithGolden(const std::string& text, const std::string& name);

// --- results sheets in PostScript ----------------------------------------------

// A text of a sheet's PostScript: "(text) x y T" in the font of the last
// "n F", with the frame point of its centre (the kit writes y as 479 - y and
// a centred text's baseline 0.339 x size below its centre).
struct SheetPsText {
  std::string text;  // CP437
  double x = 0, y = 0;  // as written
  int size = 0;
  double CentreX() const { return x + 0.6 * size * static_cast<double>(text.size()) / 2; }
  double CentreY() const { return 479 - y - 0.339 * size; }
  double FrameY() const { return 479 - y; }
};
// Every text of the document, in order.
std::vector<SheetPsText> ParseSheetTexts(const std::string& postscript);
// The text whose centre is at frame point (x, y), or "<none>".
std::string SheetCellAt(const std::vector<SheetPsText>& texts, int x, int y);
// The text written at the left baseline point (x, y), or "<none>".
std::string SheetTextAt(const std::vector<SheetPsText>& texts, int x, int y);
// The font size of the text written at (x, y), or 0.
int SheetSizeAt(const std::vector<SheetPsText>& texts, int x, int y);

// A greyscale rendering of a sheet at 72 dpi by the real Ghostscript.
struct GreyPage {
  int width = 0, height = 0;
  std::string pixels;
  int At(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>((height - 1 - y) * width + x)]);
  }
  // Page point of frame point (x, y): the sheet is turned onto the page.
  int AtFrame(int x, int y) const { return At(61 + y, 50 + x); }
  // The darkest pixel within one point of frame point (x, y).
  int DarkestNear(int x, int y) const;
};
// Renders the PostScript file ps (beside it, "sheet.pgm"); Ghostscript's
// messages go to messages. An empty page when it failed.
// page: which page (from 1) of a document of several.
GreyPage RenderSheet(const fs::path& ps, std::string& messages, int page = 1);
// The pages of a document: the text from each "%%Page:" line up to the next.
std::vector<std::string> PsPages(const std::string& doc);
// Grey of shade n of the kit's palette on paper (out of 255).
int SheetGrey(int shade);

}  // namespace kal::test
