// The rig of the end-to-end tests that run a test of the battery from the
// main menu: the real main program headless with a script in a scratch
// program directory with the stock data, its result files, its screen log
// and the sheets printed as PDF files.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_support.h"

namespace kal::test {

// n copies of a script line.
inline std::string Repeat(const std::string& event, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += event + "\n";
  return s;
}

// The lines (UTF-8) as a DOS text file: CP437 with CRLF.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += Cp(l) + "\r\n";
  return out;
}

// Runs of blanks as one: the text of a PDF is laid out by measure, not by column.
inline std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The trial lines of a result file: between the rule under the heading of
// the results and the next empty line.
inline std::vector<std::string> TrialLinesAfter(const std::string& file, const std::string& rule) {
  std::vector<std::string> trials;
  bool in = false;
  for (const std::string& l : Lines(file)) {
    if (in && l.empty()) break;
    if (in) trials.push_back(l);
    if (l == rule) in = true;
  }
  return trials;
}

// The entry screen of a picture test: mode, then pause, first time, (gap,
// second time,) limit, each typed and entered.
inline std::string PictureSettings(int mode, const std::vector<int>& times) {
  std::string s = "type " + std::to_string(mode) + "{Enter}\n";
  for (int t : times) s += "type " + std::to_string(t) + "{Enter}\n";
  return s;
}

// After a run: end comment "gut", no second line, no floppy copy, the sheet
// looked at, one copy (a PDF file with the PDF device), menu end.
inline constexpr char kEndAndSheet[] =
    "type gut{Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type 1{Enter}\n"
    "type e\n";

class MenuRunTest : public ::testing::Test {
 protected:
  MenuRunTest() : dir_(/*with_stock_data=*/true) { dir_.Write("Drucker.dat", PrinterSettingsFile("pdfwrite")); }

  // The main program with the script; own_args after the machine options.
  RunOutcome Run(const std::string& script, const std::vector<std::string>& own_args = {}) {
    const fs::path script_file = dir_.Write("script.txt", script);
    const fs::path screens = dir_.path() / "screens.log";
    fs::remove(screens);
    std::vector<std::string> args = HeadlessArgs(script_file, screens);
    args.insert(args.end(), own_args.begin(), own_args.end());
    RunOutcome r = RunBin("kalvorin", dir_.path(), args);
    log_ = ReadFile(screens);
    screens_ = ParseScreenLog(log_);
    return r;
  }
  // A file in the data directory.
  std::string Result(const std::string& name) const { return ReadFile(dir_.data() / name); }
  static std::string Describe(const RunOutcome& r) {
    return "exit " + std::to_string(r.exit_code) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
  }
  // The last logged screen whose text contains `what`.
  const LoggedScreen* LastScreenWith(const std::string& what) const {
    for (auto it = screens_.rbegin(); it != screens_.rend(); ++it)
      if (it->Text().find(what) != std::string::npos) return &*it;
    return nullptr;
  }
  // The text of a PDF sheet in the data directory, through pdftotext, with
  // runs of blanks squeezed (search it for Squeezed texts).
  std::string PdfText(const std::string& name) const {
    const fs::path pdf = dir_.data() / name;
    if (!fs::exists(pdf)) return "(no " + name + ")";
    RunOptions opt;
    opt.capture = true;
    ProgramResult text = RunProgram("pdftotext", {"-layout", pdf.string(), "-"}, opt);
    EXPECT_EQ(text.exit_code, 0) << text.err;
    return Squeezed(text.out);
  }

  ScratchDir dir_;
  std::string log_;  // the screen log of the last run (UTF-8)
  std::vector<LoggedScreen> screens_;
};

}  // namespace kal::test
