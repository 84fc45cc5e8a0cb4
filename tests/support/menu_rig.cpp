/*
 * Runs a program headless from a script and hands the test what the run left behind. RunScript
 * does the work: it writes the script, drops the old screen log, starts the program and then
 * parses the new log into screens_. Run and Evaluate build on it, and the screen searches look
 * only at the latest run, so a run has to come first. The free functions build script lines and
 * DOS files for the input side, and pick trial lines, sheet cells and frames out of the output.
 */
#include "support/menu_rig.h"

#include <algorithm>

#include "platform/process.h"

namespace kal::test {

// Adds the line end itself, so the event is passed without one; n of 0 or less gives an empty
// string.
std::string Repeat(const std::string& event, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += event + "\n";
  return s;
}

// PictureSettings(1, {500, 200}) gives "type 1{Enter}", "type 500{Enter}" and "type 200{Enter}",
// each on its own line. The number of times has to fit the fields the mode asks for.
std::string PictureSettings(int mode, const std::vector<int>& times) {
  std::string s = "type " + std::to_string(mode) + "{Enter}\n";
  for (int t : times) s += "type " + std::to_string(t) + "{Enter}\n";
  return s;
}

std::vector<std::string> TrialLinesOf(const std::string& file, const std::string& rule) {
  const std::vector<std::string> lines = Lines(file);
  std::vector<std::string> trials;
  bool in = false;
  for (const std::string& l : lines) {
    // An empty line ends the block only once the rule was seen, so blank lines in the header do no
    // harm.
    if (in && l.empty()) break;
    if (in) trials.push_back(l);
    // Tested last, so that the rule itself is not collected. It must be the whole line; if it
    // never occurs, the result is empty.
    if (l == rule) in = true;
  }
  return trials;
}

std::vector<std::string> HandMadeHeader(const std::string& title, const std::string& file_name, int trials,
                                        size_t indent) {
  std::string first = std::string(indent, ' ') + title + " 1.2 ";
  // Fills up with dashes to 71 bytes: indent 14, a title of 20 and the 5 of " 1.2 " make 39, so 32
  // dashes follow. A longer line would be cut.
  first.resize(71, '-');
  return {
      first,
      "",
      "        KALVORIN - Reaktionszeittests zur Diagnostik von Lesestörungen",
      "                                     KALVORIN-DIAGNOSTIK 1.2 für Linux",
      std::string(71, '-'),
      "Filename: " + file_name + "   Datum: 7.11.1995     Zeit: 14:30",
      "",
      "Trials      : " + std::to_string(trials),
      "",
      "Untersucher : Dr. Weiß",
      "Patient     : Jürgen",
      "Kommentar   : Handarbeit",
      "",
  };
}

std::string DosText(const std::vector<std::string>& lines) {
  std::string out;
  // The last line gets its CRLF too.
  for (const std::string& l : lines) out += Cp(l) + "\r\n";
  return out;
}

void ExpectSheetCells(const std::vector<SheetPsText>& texts, std::span<const SheetCell> cells) {
  // EXPECT_EQ goes on after a mismatch, so one call reports every wrong cell, each with its point.
  for (const SheetCell& c : cells) EXPECT_EQ(SheetCellAt(texts, c.x, c.y), c.text) << c.x << "," << c.y;
}

bool Frame::Inked(int x1, int y1, int x2, int y2) const {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      // The mask leaves the top byte of the pixel out, so only the colour decides. Both corners
      // belong to the rectangle.
      if ((image.At(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return true;
    }
  }
  return false;
}

std::vector<Frame> ReadFrames(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  // A directory is listed in no fixed order. Sorting by path gives the order of presentation as
  // long as the file names sort that way as text.
  std::sort(files.begin(), files.end());
  std::vector<Frame> frames;
  for (const fs::path& f : files) {
    Frame fr;
    if (!ReadPng(f.string(), fr.image)) ADD_FAILURE() << "cannot read " << f;
    // Added even when reading failed, so that the indexes still match the files.
    frames.push_back(std::move(fr));
  }
  return frames;
}

MenuRig::MenuRig(bool with_stock_data, const std::string& printer_device) : dir_(with_stock_data) {
  if (!printer_device.empty()) dir_.Write("Drucker.dat", PrinterSettingsFile(printer_device));
}

RunOutcome MenuRig::RunScript(const std::string& program, const std::string& script,
                              const std::vector<std::string>& args) {
  const fs::path script_file = dir_.Write("script.txt", script);
  const fs::path screens = dir_.path() / "screens.log";
  fs::remove(screens);  // the log is appended to
  std::vector<std::string> all = HeadlessArgs(script_file, screens, now_);
  all.insert(all.end(), args.begin(), args.end());
  RunOutcome r = RunBin(program, dir_.path(), all);
  log_ = ReadFile(screens);
  // Replaces the screens of the run before, so pointers from FirstScreenWith and LastScreenWith
  // are not valid past this point.
  screens_ = ParseScreenLog(log_);
  return r;
}

RunOutcome MenuRig::Run(const std::string& script, const std::vector<std::string>& extra,
                        const std::vector<std::string>& own_args) {
  std::vector<std::string> args = extra;
  args.insert(args.end(), own_args.begin(), own_args.end());
  return RunScript("kalvorin", script, args);
}

std::string MenuRig::Result(const std::string& name) const { return ReadFile(dir_.data() / name); }

std::string MenuRig::Describe(const RunOutcome& r) {
  return "exit " + std::to_string(r.exit_code) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

const LoggedScreen* MenuRig::FirstScreenWith(const std::string& what) const {
  for (const LoggedScreen& s : screens_) {
    if (s.Text().find(what) != std::string::npos) return &s;
  }
  return nullptr;
}

const LoggedScreen* MenuRig::LastScreenWith(const std::string& what) const {
  for (auto it = screens_.rbegin(); it != screens_.rend(); ++it) {
    if (it->Text().find(what) != std::string::npos) return &*it;
  }
  return nullptr;
}

RunOutcome MenuRig::Evaluate(char menu_key, const std::string& typed_name, const std::string& after) {
  // "type e" follows `after` directly, so a non-empty `after` has to end with a line end.
  return Run(std::string("type ") + menu_key + "\ntype " + typed_name + "{Enter}\ntype {Enter}\ntype {Enter}\n" + after +
             "type e\n");
}

std::vector<SheetPsText> MenuRig::SheetTexts() const { return ParseSheetTexts(ReadFile(dir_.path() / "gstemp.ps")); }

// The qualifier is needed: inside the class a plain PdfText would find this member first and call
// itself.
std::string MenuRig::PdfText(const std::string& name) const { return test::PdfText(dir_.data() / name); }

}  // namespace kal::test
