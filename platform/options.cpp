// The machine options every program takes before its own arguments.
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
    throw UsageError{std::string(opt) + ": \"" + std::string(v) + "\" is not a number"};
  return out;
}

// Paths are made absolute at start: the programs change their directory
// while they run and hand the options on to the programs they start.
std::string AbsolutePath(std::string_view opt, const std::string& p) {
  if (p.empty()) throw UsageError{std::string(opt) + " needs a file name"};
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) throw UsageError{std::string(opt) + ": bad path " + p};
  return abs.lexically_normal().string();
}

}  // namespace

std::vector<std::string> ParseMachineOptions(int argc, char** argv, MachineOptions& out) {
  if (argc > 0 && argv[0] != nullptr) {
    out.program_name = std::filesystem::path(argv[0]).filename().string();
  }
  std::vector<std::string> rest;
  int i = 1;
  auto value = [&](std::string_view opt) -> std::string {
    if (i + 1 >= argc) throw UsageError{std::string(opt) + " needs a value"};
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.substr(0, 2) != "--") break;  // the program's own arguments begin
    if (a == "--headless") {
      out.headless = true;
    } else if (a == "--script") {
      out.script = AbsolutePath(a, value(a));
    } else if (a == "--screens") {
      out.screens = AbsolutePath(a, value(a));
    } else if (a == "--frames") {
      out.frames = AbsolutePath(a, value(a));
    } else if (a == "--check-timing") {
      out.check_timing = true;
    } else if (a == "--timing-log") {
      out.timing_log = AbsolutePath(a, value(a));
    } else if (a == "--now") {
      std::string v = value(a);
      if (!ParseNow(v)) throw UsageError{"--now: \"" + v + "\" is not a date and time YYYY-MM-DD HH:MM:SS"};
      out.now = v;
    } else if (a == "--handoff") {
      out.handoff = AbsolutePath(a, value(a));
    } else if (a == "--script-pos") {
      out.script_pos = Number<long>(a, value(a));
    } else if (a == "--clock-ns") {
      out.clock_ns = Number<int64_t>(a, value(a));
    } else if (a == "--screen-count") {
      out.screen_count = Number<long>(a, value(a));
    } else if (a == "--frame-count") {
      out.frame_count = Number<long>(a, value(a));
    } else {
      throw UsageError{"unknown option " + std::string(a)};
    }
  }
  for (; i < argc; ++i) rest.emplace_back(argv[i]);
  return rest;
}

}  // namespace kal
