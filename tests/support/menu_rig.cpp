#include "support/menu_rig.h"

namespace kal::test {

std::vector<std::string> TrialLinesOf(const std::string& file, const std::string& rule) {
  const std::vector<std::string> lines = Lines(file);
  std::vector<std::string> trials;
  bool in = false;
  for (const std::string& l : lines) {
    if (in && l.empty()) break;
    if (in) trials.push_back(l);
    if (l == rule) in = true;
  }
  return trials;
}

std::vector<std::string> HandMadeHeader(const std::string& title, const std::string& file_name) {
  std::string first = std::string(14, ' ') + title + " 1.2 ";
  first.resize(71, '-');
  return {
      first,
      "",
      "        KALVORIN - Reaktionszeittests zur Diagnostik von Lesestörungen",
      "                                     KALVORIN-DIAGNOSTIK 1.2 für Linux",
      std::string(71, '-'),
      "Filename: " + file_name + "   Datum: 7.11.1995     Zeit: 14:30",
      "",
      "Trials      : 16",
      "",
      "Untersucher : Dr. Weiß",
      "Patient     : Jürgen",
      "Kommentar   : Handarbeit",
      "",
  };
}

std::string DosText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += Cp(l) + "\r\n";
  return out;
}

MenuRig::MenuRig() : dir_(/*with_stock_data=*/true) { dir_.Write("Drucker.dat", PrinterSettingsFile()); }

RunOutcome MenuRig::Run(const std::string& script, std::vector<std::string> extra,
                        std::vector<std::string> own_args) {
  const fs::path script_file = dir_.Write("script.txt", script);
  const fs::path screens = dir_.path() / "screens.log";
  fs::remove(screens);
  std::vector<std::string> args = HeadlessArgs(script_file, screens);
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), own_args.begin(), own_args.end());
  RunOutcome r = RunBin("kalvorin", dir_.path(), args);
  screens_ = ParseScreenLog(ReadFile(screens));
  return r;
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

}  // namespace kal::test
