/*
 * Gives a test a throwaway program directory, runs the real programs in it, either to their end or
 * in the background while their frame files are counted, and turns what they leave behind into
 * values to compare: timing rows, logged screens, PDF text, golden files and PostScript sheets. A
 * background run goes from SpawnQuiet to one of the frame waits, and the test still has to end and
 * reap it after a successful wait. Many failures come back as an empty value or a bracketed
 * message instead of an exception, so that the test's own assertion shows them.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/cp437.h"
#include "platform/process.h"

extern char** environ;

namespace kal::test {

ScratchDir::ScratchDir(bool with_stock_data) {
  std::random_device rd;
  // Two random numbers in the name keep test programs running at the same time out of each other's
  // directories.
  path_ = fs::temp_directory_path() / ("kal-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_ / "erg_inf");
  // Private like a program directory that scripts/run or kalvorin-start
  // makes (the main program narrows an open erg_inf and says so).
  fs::permissions(path_ / "erg_inf", fs::perms::owner_all);
  if (with_stock_data) {
    fs::copy(KAL_STOCK_DATA, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
}

// Setting the variable to any value, even an empty one, keeps the directory. The error_code form
// of remove_all reports a file that cannot be deleted in ec, where an exception leaving a
// destructor would end the test program.
ScratchDir::~ScratchDir() {
  if (std::getenv("KAL_KEEP_TEST_DIRS") == nullptr) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

fs::path ScratchDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  WriteFile(p, bytes);
  return p;
}

std::string ScratchDir::Read(const std::string& relative) const { return ReadFile(path_ / relative); }

// A missing file and an empty one both read as an empty string. Binary mode keeps CRLF and CP437
// bytes as they are.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

RunOutcome RunBin(const std::string& program, const fs::path& dir, const std::vector<std::string>& args) {
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = dir.string();
  ProgramResult r = RunProgram(std::string(KAL_BIN_DIR) + "/" + program, args, opt);
  return RunOutcome{r.exit_code, r.out, r.err};
}

std::string Cp(const std::string& utf8) { return Utf8ToCp437(utf8); }

// Failures are returned as text in brackets, so a failed comparison prints the reason in place of
// the expected words.
std::string PdfText(const fs::path& pdf) {
  if (!fs::exists(pdf)) return "(no " + pdf.filename().string() + ")";
  RunOptions opt;
  opt.capture = true;
  ProgramResult text = RunProgram("pdftotext", {"-layout", pdf.string(), "-"}, opt);
  if (text.exit_code != 0) return "(pdftotext failed: " + text.err + ")";
  return Squeezed(text.out);
}

// Only spaces are merged; line breaks and tabs stay, and a run at the start of a line shrinks to
// one space.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The menu key is typed without {Enter}, while each form field is closed by one, so the order here
// must follow the order of the fields.
std::string HeaderForm(char menu_key, const std::string& name, int trials, const std::string& comment) {
  return std::string("type ") + menu_key + "\n" +
         "type " + name + "{Enter}\n"
         "type " + std::to_string(trials) + "{Enter}\n"
         "type Frau Kah{Enter}\n"
         "type Max{Enter}\n"
         "type " + comment + "{Enter}\n";
}

// args must not be empty: its first entry is the program's path, and posix_spawn does not search
// PATH for it. The argv pointers refer to the strings in args, which outlive the call. Only stdout
// is redirected; stderr stays that of the test.
pid_t SpawnQuiet(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

size_t CountFiles(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  // The error_code forms make a directory that does not exist yet count as 0, which lets the waits
  // below start polling before the program has created it.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

bool WaitForFrames(pid_t pid, const fs::path& frames, size_t count, int timeout_s) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  // Frames are counted before the process is looked at, so a program that has already exited with
  // enough frames still counts as a success.
  while (CountFiles(frames) < count) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so its pid cannot be reused before the kill and
    // waitpid below. With WNOHANG, si_pid stays 0 while the child is still running; an error from
    // waitid is treated as an end too.
    const bool ended =
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
    if (ended || std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void WaitForFramesToSettle(const fs::path& frames, int quiet_ms) {
  // With quiet_ms 500, five checks in a row must see an unchanged count; a value under 100 gives 0
  // checks and returns at once.
  const int checks = quiet_ms / 100;
  size_t last = 0;
  int stable = 0;
  for (int i = 0; i < 1200 && stable < checks; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t n = CountFiles(frames);
    // An empty directory never counts as settled, so a slow start is not taken for a pause.
    // Reaching the limit of 1200 rounds returns without any sign to the caller.
    stable = (n > 0 && n == last) ? stable + 1 : 0;
    last = n;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  // getline gives no extra line after a final newline, so "a\r\nb\n" yields just "a" and "b";
  // empty lines in between are kept.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<TimingRow> ReadTimingLog(const fs::path& file) {
  std::vector<TimingRow> rows;
  const std::vector<std::string> lines = Lines(ReadFile(file));
  // Starts at 1 to pass over the header line.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f;
    std::stringstream s(lines[i]);
    std::string cell;
    while (std::getline(s, cell, '\t')) f.push_back(cell);
    // getline yields no cell after a trailing tab, so a row's cell count depends on whether its
    // last cell is filled. Rows under 8 cells are dropped, and the journal cell is checked for
    // separately. Trial and onset must hold numbers, since stoi and stoll throw on an empty cell;
    // the other cells may be empty and then keep their -1.
    if (f.size() < 8) continue;
    TimingRow r;
    r.trial = std::stoi(f[1]);
    r.onset = std::stoll(f[2]);
    if (!f[3].empty()) r.offset = std::stoll(f[3]);
    if (!f[4].empty()) r.response = std::stoll(f[4]);
    if (!f[5].empty()) r.rt = std::stoi(f[5]);
    if (f.size() > 10 && !f[10].empty()) r.journal = std::stoll(f[10]);  // journal_us
    rows.push_back(r);
  }
  return rows;
}

std::vector<std::string> HeadlessArgs(const fs::path& script, const fs::path& screens,
                                      const std::string& now) {
  return {"--headless", "--script", script.string(), "--screens", screens.string(), "--now", now};
}

std::string LoggedScreen::Text() const {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

std::vector<LoggedScreen> ParseScreenLog(const std::string& log) {
  std::vector<LoggedScreen> screens;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The length test asks for at least one character between the two markers. Lines ahead of the
    // first title belong to no screen and are dropped.
    if (line.rfind("== ", 0) == 0 && line.size() > 6 && line.compare(line.size() - 3, 3, " ==") == 0) {
      screens.push_back(LoggedScreen{line, {}});
    } else if (!screens.empty()) {
      screens.back().rows.push_back(line);
    }
  }
  return screens;
}

fs::path MakeFloppyImage(const fs::path& image, int kb) {
  std::error_code ec;
  fs::remove(image, ec);
  RunOptions options;
  options.capture = true;
  const ProgramResult r =
      RunProgram("mformat", {"-C", "-i", image.string(), "-f", std::to_string(kb), "::"}, options);
  // The expectation does not stop the test, so the path is returned even when no image was made.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return image;
}

std::string PrinterSettingsFile(const std::string& device, bool colour, char confirm, char drive,
                                char format) {
  std::string text;
  // Each line is converted on its own from the UTF-8 of the source, so that "ü" becomes the single
  // CP437 byte 129 in the file.
  auto line = [&](const std::string& utf8) { text += Utf8ToCp437(utf8) + "\r\n"; };
  line("Setupwerte für Druckertreiber und Backupkonstanten");
  line(std::string(50, '='));
  line("");
  line(colour ? "Farbdrucker" : "Schwarzweißdrucker");
  line("Druckertreiber : " + device);
  line("");
  line(std::string("Abfrage         : ") + confirm);
  line(std::string("Laufwerk        : ") + drive);
  line(std::string("Diskettenformat : ") + format);
  line("");
  return text;
}

std::string CompareWithGolden(const std::string& text, const std::string& name) {
  const fs::path golden = fs::path(KAL_TEST_DATA) / "golden" / name;
  // In this mode nothing is compared and the result always reads as agreement.
  if (std::getenv("KAL_UPDATE_GOLDEN") != nullptr) {
    fs::create_directories(golden.parent_path());
    WriteFile(golden, text);
    return {};
  }
  if (!fs::exists(golden)) return "golden file " + golden.string() + " is missing (set KAL_UPDATE_GOLDEN=1)";
  const std::string expected = ReadFile(golden);
  if (expected == text) return {};
  std::istringstream a(expected), b(text);
  std::string la, lb;
  // Runs until both texts are used up, so a text that merely stops early is reported with "<end>"
  // on its side.
  for (int n = 1;; ++n) {
    const bool ga = static_cast<bool>(std::getline(a, la));
    const bool gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    if (!ga || !gb || la != lb) {
      return golden.filename().string() + " line " + std::to_string(n) + ":\n  expected: " +
             (ga ? la : "<end>") + "\n  actual:   " + (gb ? lb : "<end>");
    }
  }
  // Reached when every line agrees but the bytes do not, as with "a" against "a\n": getline cannot
  // see a missing final newline.
  return golden.filename().string() + " differs";
}

// --- results sheets in PostScript ----------------------------------------------

namespace {

// Undoes \( and \) as well as octal codes, for example \201 to 2*64 + 1 = 129. The loop over
// digits ends past the last one, so i steps back to let the outer loop go on with the next
// character.
std::string UnescapePs(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[++i];
    if (n >= '0' && n <= '7') {
      int v = 0;
      for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i) v = v * 8 + (s[i] - '0');
      --i;
      out += static_cast<char>(v);
    } else {
      out += n;
    }
  }
  return out;
}

}  // namespace

std::vector<SheetPsText> ParseSheetTexts(const std::string& doc) {
  std::vector<SheetPsText> texts;
  static const std::regex font(R"(^(\d+) F$)");
  // The greedy group runs to the last bracket that still leaves two numbers and T, so brackets
  // inside the text do not cut it short.
  static const std::regex text(R"(^\((.*)\) (-?[\d.]+) (-?[\d.]+) T$)");
  // The size holds from one font line to the next; a text before the first font line gets 0.
  int size = 0;
  std::istringstream in(doc);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, font)) size = std::stoi(m[1]);
    if (std::regex_match(line, m, text)) {
      texts.push_back(SheetPsText{UnescapePs(m[1]), std::stod(m[2]), std::stod(m[3]), size});
    }
  }
  return texts;
}

std::string SheetCellAt(const std::vector<SheetPsText>& texts, int x, int y) {
  for (const SheetPsText& t : texts) {
    // The centre is worked out from a width of 0.6 x size per character, hence the wide tolerance.
    // "Max" in size 10 written at (100, 200) has its centre at 109 and 479 - 200 - 3.39 = 275.61,
    // so it is found at (109, 276).
    if (std::abs(t.CentreX() - x) < 0.6 && std::abs(t.CentreY() - y) < 0.6) return t.text;
  }
  return "<none>";
}

std::string SheetTextAt(const std::vector<SheetPsText>& texts, int x, int y) {
  for (const SheetPsText& t : texts) {
    // Compares the written position itself, so only rounding is allowed for. When several texts
    // share a place, the first one drawn wins.
    if (std::abs(t.x - x) < 0.01 && std::abs(t.FrameY() - y) < 0.01) return t.text;
  }
  return "<none>";
}

int SheetSizeAt(const std::vector<SheetPsText>& texts, int x, int y) {
  for (const SheetPsText& t : texts) {
    if (std::abs(t.x - x) < 0.01 && std::abs(t.FrameY() - y) < 0.01) return t.size;
  }
  return 0;
}

// Looks at a 3 x 3 block because a thin line may land on a neighbouring pixel when drawn. White is
// the starting value.
int GreyPage::DarkestNear(int x, int y) const {
  int v = 255;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) v = std::min(v, AtFrame(x + dx, y + dy));
  return v;
}

// First and last page are set alike so that the output holds a single image, which is all the
// reader below takes in. The output name is fixed, so each render in a directory replaces the one
// before.
GreyPage RenderSheet(const fs::path& ps, std::string& messages, int page_number) {
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = ps.parent_path().string();
  const fs::path pgm = ps.parent_path() / "sheet.pgm";
  const ProgramResult r = RunProgram("gs", {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r72",
                                            "-dFirstPage=" + std::to_string(page_number), "-dLastPage=" + std::to_string(page_number),
                                            "-sOutputFile=" + pgm.string(), "--", ps.filename().string()},
                                     opt);
  // Filled before the exit code is checked, so the caller can print why a render failed.
  messages = r.out + r.err;
  GreyPage page;
  if (r.exit_code != 0) return page;
  const std::string data = ReadFile(pgm);
  std::istringstream in(data);
  // "P5", width, height and maxval, with comment lines between them.
  auto token = [&in] {
    std::string t;
    while (in >> t && t[0] == '#') std::getline(in, t);
    return t;
  };
  const std::string magic = token();
  page.width = std::atoi(token().c_str());
  page.height = std::atoi(token().c_str());
  const int maxval = std::atoi(token().c_str());
  in.get();
  // A maxval of 255 means one byte per pixel, which the indexing in GreyPage::At relies on.
  if (magic != "P5" || maxval != 255) return GreyPage{};
  page.pixels = data.substr(static_cast<size_t>(in.tellg()));
  if (page.pixels.size() < static_cast<size_t>(page.width * page.height)) return GreyPage{};
  return page;
}

int SheetGrey(int shade) {
  // Shade 2 is level 10 and gives 40; shade 3 is level 15 and gives 61; shade 15 reaches level 63,
  // plain white at 255.
  return static_cast<int>(std::lround(255.0 * (shade <= 2 ? shade * 5 : 4 * shade + 3) / 63));
}

std::vector<std::string> PsPages(const std::string& doc) {
  std::vector<std::string> pages;
  // The colon keeps a "%%Pages:" line from matching. Text ahead of the first page is left out, and
  // the last page runs on to the end of the document, trailer included.
  size_t at = doc.find("%%Page:");
  while (at != std::string::npos) {
    const size_t next = doc.find("%%Page:", at + 1);
    pages.push_back(doc.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return pages;
}

}  // namespace kal::test
