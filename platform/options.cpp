// The machine options every program takes before its own arguments, parsed
// with getopt_long ("--script FILE" and "--script=FILE" alike). Each option
// is one line of kOptions: its name, whether it takes a value, its help text
// and what it sets.
#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/machine.h"
#include "platform/machine_common.h"

namespace kal {

namespace {

template <typename T>
T Number(std::string_view opt, std::string_view v) {
  T out{};
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || p != v.data() + v.size() || out < 0)
    throw UsageError{std::string(opt) + ": \"" + std::string(v) + "\" ist keine Zahl"};
  return out;
}

// Paths are made absolute at start: the programs change their directory
// while they run and hand the options on to the programs they start.
std::string AbsolutePath(std::string_view opt, const std::string& p) {
  if (p.empty()) throw UsageError{std::string(opt) + " braucht einen Dateinamen"};
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) throw UsageError{std::string(opt) + ": ung\xC3\xBCltiger Pfad " + p};
  return abs.lexically_normal().string();
}

struct OptionEntry {
  const char* name;         // without the leading "--"
  const char* value;        // placeholder of its value in the help, nullptr: a flag
  const char* help;         // UTF-8; nullptr: internal, between the programs only
  void (*apply)(MachineOptions& o, std::string_view opt, const std::string& v);
};

constexpr OptionEntry kOptions[] = {
    {"headless", nullptr, "ohne Fenster, mit virtueller Uhr (Eingaben aus --script)",
     [](MachineOptions& o, std::string_view, const std::string&) { o.headless = true; }},
    {"script", "DATEI", "Tasten und Antworten aus DATEI, ein Ereignis je Zeile",
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.script = AbsolutePath(n, v); }},
    {"screens", "DATEI", "jeden Textbildschirm, auf den das Programm wartet, an DATEI anh\xC3\xA4ngen",
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.screens = AbsolutePath(n, v); }},
    {"frames", "VERZEICHNIS", "jedes gezeigte Bild als PNG in VERZEICHNIS schreiben",
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.frames = AbsolutePath(n, v); }},
    {"now", "\"JJJJ-MM-TT HH:MM:SS\"", "Datum und Uhrzeit, die die Programme lesen",
     [](MachineOptions& o, std::string_view n, const std::string& v) {
       if (!ParseNow(v))
         throw UsageError{std::string(n) + ": \"" + v + "\" ist kein Datum mit Uhrzeit JJJJ-MM-TT HH:MM:SS"};
       o.now = v;
     }},
    {"timing-log", "DATEI", "je Durchgang eine Zeile mit den Zeitmessungen an DATEI anh\xC3\xA4ngen",
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.timing_log = AbsolutePath(n, v); }},
    {"check-timing", nullptr, "etwa 30 s Zeitmessung dieses PCs mit Urteil (Bericht in ZEITTEST.TXT)",
     [](MachineOptions& o, std::string_view, const std::string&) { o.check_timing = true; }},
    {"help", nullptr, "diese Hilfe zeigen und beenden",
     [](MachineOptions& o, std::string_view, const std::string&) { o.help = true; }},
    {"version", nullptr, "die Version zeigen und beenden",
     [](MachineOptions& o, std::string_view, const std::string&) { o.version = true; }},
    // The hand-over between a parent program and the programs it starts.
    {"handoff", "DATEI", nullptr,
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.handoff = AbsolutePath(n, v); }},
    {"script-pos", "N", nullptr,
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.script_pos = Number<long>(n, v); }},
    {"clock-ns", "N", nullptr,
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.clock_ns = Number<int64_t>(n, v); }},
    {"screen-count", "N", nullptr,
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.screen_count = Number<long>(n, v); }},
    {"frame-count", "N", nullptr,
     [](MachineOptions& o, std::string_view n, const std::string& v) { o.frame_count = Number<long>(n, v); }},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
constexpr int kFirstLong = 256;  // above every short option character

// -h and -V stand for --help and --version.
int ShortFor(const OptionEntry& s) {
  const std::string_view n = s.name;
  return n == "help" ? 'h' : n == "version" ? 'V' : 0;
}

// A program's own arguments may be negative numbers (the presenters'); such
// an argument ends the options like any other that is no option.
bool LooksLikeNegativeNumber(const char* a) { return a[0] == '-' && a[1] >= '0' && a[1] <= '9'; }

}  // namespace

std::vector<std::string> ParseMachineOptions(int argc, char** argv, MachineOptions& out) {
  if (argc > 0 && argv[0] != nullptr) {
    out.program_name = std::filesystem::path(argv[0]).filename().string();
  }
  // Each option returns its own code (kFirstLong + its index): glibc
  // calls an abbreviation ambiguous only when its candidates differ in it.
  std::vector<option> longs;
  for (int i = 0; i < kOptionCount; ++i)
    longs.push_back(option{kOptions[i].name, kOptions[i].value ? required_argument : no_argument, nullptr,
                           kFirstLong + i});
  longs.push_back(option{nullptr, 0, nullptr, 0});

  // "+": the options end at the first argument that is none, as the
  // program's own arguments follow them. Messages are our own.
  opterr = 0;
  optind = 0;  // a full restart of getopt's state for every parse
  for (;;) {
    const int next = optind == 0 ? 1 : optind;
    if (next < argc && LooksLikeNegativeNumber(argv[next])) break;
    const int c = getopt_long(argc, argv, "+:hV", longs.data(), nullptr);
    if (c == -1) break;
    const char* raw = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
    // The option a message names: a short one by its letter, a long one as
    // typed (getopt leaves optopt 0 for an unknown or ambiguous one).
    auto shown = [&]() -> std::string {
      if (optopt > 0 && optopt < kFirstLong) return std::string("-") + static_cast<char>(optopt);
      if (optopt >= kFirstLong && optopt < kFirstLong + kOptionCount)
        return std::string("--") + kOptions[optopt - kFirstLong].name;
      return raw;
    };
    if (c == '?') throw UsageError{"unbekannte oder mehrdeutige Option " + shown()};
    if (c == ':') throw UsageError{shown() + " braucht einen Wert"};
    int index = c - kFirstLong;
    for (int i = 0; i < kOptionCount; ++i)
      if (ShortFor(kOptions[i]) == c) index = i;
    if (index < 0 || index >= kOptionCount) throw UsageError{std::string("unbekannte Option ") + raw};
    const OptionEntry& chosen = kOptions[index];
    chosen.apply(out, std::string("--") + chosen.name, optarg != nullptr ? std::string(optarg) : std::string());
    if (out.help || out.version) break;  // nothing after them matters
  }
  std::vector<std::string> rest;
  for (int i = optind > 0 ? optind : 1; i < argc; ++i) rest.emplace_back(argv[i]);
  return rest;
}

std::string MachineOptionsSynopsis() {
  std::string s;
  for (const OptionEntry& o : kOptions) {
    if (o.help == nullptr || ShortFor(o) != 0) continue;
    s += std::string(s.empty() ? "" : " ") + "[--" + o.name + (o.value ? std::string(" ") + o.value : "") + "]";
  }
  return s;
}

std::string MachineOptionsHelp() {
  std::string s;
  auto line = [&](std::string left, const char* help) {
    left = "  " + left;
    // Columns by characters, not bytes: the placeholders are ASCII.
    if (left.size() < 34) left.resize(34, ' ');
    else left += "\n" + std::string(34, ' ');
    s += left + help + "\n";
  };
  for (const OptionEntry& o : kOptions) {
    std::string left = ShortFor(o) ? std::string("-") + static_cast<char>(ShortFor(o)) + ", " : std::string();
    left += std::string("--") + o.name + (o.value ? std::string(" ") + o.value : "");
    line(left, o.help ? o.help : "intern: \xC3\x9C" "bergabe an ein gestartetes Programm");
  }
  return s;
}

}  // namespace kal
