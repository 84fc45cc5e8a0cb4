// The driver of the fuzz targets: the registry, the choice by
// KAL_FUZZ_TARGET, and the shared scratch program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "fuzz_target.h"
#include "platform/fatal.h"
#include "platform/machine.h"
#include "units/screen.h"
#include "units/timer.h"

namespace kal::fuzz {

namespace {

// The map lives inside the function so that it is built on first use: the Registration objects are
// statics of several .cpp files, whose order of construction is not fixed.
std::map<std::string, TargetFunction>& Registry() {
  static std::map<std::string, TargetFunction> targets;
  return targets;
}

std::map<std::string, SeedFunction>& Seeds() {
  static std::map<std::string, SeedFunction> seeds;
  return seeds;
}

TargetFunction chosen = nullptr;

// Runs as an exit handler, where an escaping exception would end in std::terminate; the error_code
// form reports a failed removal without throwing.
void RemoveScratch() {
  std::error_code ec;
  fs::remove_all(World::Get().dir(), ec);
}

}  // namespace

// The type of the function picks the overload and so the map. A name registered twice keeps the
// later function.
Registration::Registration(const char* name, TargetFunction f) { Registry()[name] = f; }
Registration::Registration(const char* name, SeedFunction f) { Seeds()[name] = f; }

void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "FuzzCheck failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

World& World::Get() {
  // Never deleted, so the exit handler can still ask it for the directory.
  static World* world = new World();
  return *world;
}

World::World() {
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  dir_ = base / ("kal-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(dir_ / "erg_inf");
  std::ofstream(dir_ / "script.txt") << "";
  MachineOptions o;
  o.headless = true;
  o.script = (dir_ / "script.txt").string();
  o.now = "1995-11-08 09:05:00";
  o.program_name = "kal_fuzz";
  // The order matters: each object is built from references to the ones before it.
  machine_ = CreateMachine(o);
  timer_ = std::make_unique<Timer>(*machine_);
  const ProgramDirs dirs{dir_, dir_ / "erg_inf"};
  screen_ = std::make_unique<Screen>(*machine_, *timer_, dirs);
  state_ = std::make_unique<ProgramState>(*machine_, *timer_, *screen_, dirs);
  std::atexit(RemoveScratch);
}

// Cleans up before an input, not after it, because a target may leave early by a return or an
// exception with files still open. Files in the scratch directory stay; Put() truncates the ones
// it writes again.
ProgramState& World::Reset() {
  ProgramState& s = *state_;
  s.header = TestHeader{};
  s.result_file.reader.Close();
  if (s.result_file.writer.is_open()) s.result_file.writer.Close();
  s.quick.reader.Close();
  s.quick.pending = false;
  s.quick.recording = false;
  s.run.trial_lines = TrialLines{};
  s.run.item_count = 0;
  s.run.trial_order = 1;
  s.screen.stimulus().Close();
  return s;
}

fs::path World::Put(const std::string& relative, const uint8_t* data, size_t size) const {
  return Put(relative, std::string(reinterpret_cast<const char*>(data), size));
}

fs::path World::Put(const std::string& relative, const std::string& bytes) const {
  const fs::path p = dir_ / relative;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::vector<std::string> InputLines(const uint8_t* data, size_t size) {
  return TextLinesFromBytes(std::string(reinterpret_cast<const char*>(data), size));
}

bool PrintableNumbers(const std::string& text, size_t widest) {
  if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) return false;
  size_t run = 0;
  for (char c : text) {
    // Any other character, a decimal point too, starts the count again. With `widest` 3, "12.3456"
    // counts 1, 2, 0, 1, 2, 3, 4 and fails at the 6.
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run > widest) return false;
  }
  return true;
}

}  // namespace kal::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace kal::fuzz;
  const char* name = std::getenv("KAL_FUZZ_TARGET");
  if (name != nullptr && std::strcmp(name, "list") == 0) {
    for (const auto& [n, f] : Registry()) std::printf("%s\n", n.c_str());
    std::exit(0);
  }
  // A missing name takes the same path as an unknown one: the names are printed and the exit code
  // is 2.
  auto it = name != nullptr ? Registry().find(name) : Registry().end();
  if (it == Registry().end()) {
    std::fprintf(stderr, "kal_fuzz: set KAL_FUZZ_TARGET to one of:");
    for (const auto& [n, f] : Registry()) std::fprintf(stderr, " %s", n.c_str());
    std::fprintf(stderr, " (or list)\n");
    std::exit(2);
  }
  chosen = it->second;
  // The lookup above succeeded, so `name` is not null here. Files are numbered from seed-1; a
  // target without seeds writes none, and the program still exits with 0 before any fuzzing.
  if (const char* dir = std::getenv("KAL_FUZZ_WRITE_SEEDS")) {
    auto seeds = Seeds().find(name);
    int n = 0;
    if (seeds != Seeds().end()) {
      for (const std::string& bytes : seeds->second()) {
        std::ofstream out(std::string(dir) + "/seed-" + std::to_string(++n), std::ios::binary);
        out << bytes;
      }
    }
    std::exit(0);
  }
  return 0;
}

// libFuzzer calls LLVMFuzzerInitialize first, which either sets `chosen` or exits, so the pointer
// is not null here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    kal::fuzz::chosen(data, size);
  } catch (const kal::RunTimeError&) {
    // The system's own refusal of a file it cannot use.
  } catch (const kal::ScriptError&) {
    // A dialogue wanted a key: the scratch program has none to give.
  } catch (const kal::QuitRequest&) {
  }
  return 0;
}
