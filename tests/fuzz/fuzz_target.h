// The libFuzzer targets of the readers of outside bytes. Every target is one
// block:
//
//     KAL_FUZZ_TARGET(letter_file) {
//       ... feed `data`, `size` to the reader ...
//     }
//
// in any .cpp file of tests/fuzz/ (all of them build one program, kal_fuzz);
// the target is chosen at run time with KAL_FUZZ_TARGET=name, and
// KAL_FUZZ_TARGET=list prints the names. scripts/fuzz runs them all.
//
// A target may end by the system's own ways of refusing input (a run-time
// error, a script that has no key for a dialogue): the driver takes them as
// a normal end. Anything else that escapes, a sanitizer report or
// FuzzCheck failing is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/program_state.h"

namespace kal::fuzz {

using TargetFunction = void (*)(const uint8_t* data, size_t size);
using SeedFunction = std::vector<std::string> (*)();

struct Registration {
  Registration(const char* name, TargetFunction f);
  // Seeds of a target that the fuzzer could not find by itself (written
  // with KAL_FUZZ_WRITE_SEEDS=DIR, see scripts/fuzz).
  Registration(const char* name, SeedFunction f);
};

// A property every input must keep; its failure is a finding.
#define FuzzCheck(cond)                                                             \
  do {                                                                              \
    if (!(cond)) ::kal::fuzz::CheckFailed(#cond, __FILE__, __LINE__);               \
  } while (0)
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

// A headless program with a scratch program directory (and erg_inf) in
// memory-backed storage, made once per process; Reset() puts the program
// state back before each input.
class World {
 public:
  static World& Get();
  ProgramState& Reset();
  ProgramState& state() { return *state_; }
  // Writes the input as a file relative to the program directory.
  fs::path Put(const std::string& relative, const uint8_t* data, size_t size) const;
  fs::path Put(const std::string& relative, const std::string& bytes) const;
  const fs::path& dir() const { return dir_; }

 private:
  World();
  fs::path dir_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<ProgramState> state_;
};

// The input as CP437 text lines, the way every text reader gets them.
std::vector<std::string> InputLines(const uint8_t* data, size_t size);
// A text of the sheet or a summary line: no "nan", no "inf", no number of
// more than `widest` digits in a row.
bool PrintableNumbers(const std::string& text, size_t widest);

}  // namespace kal::fuzz

// Seeds for a target: returns the inputs to start from.
#define KAL_FUZZ_SEEDS(name)                                                                      \
  static std::vector<std::string> KalFuzzSeeds_##name();                                         \
  static const ::kal::fuzz::Registration kal_fuzz_seeds_##name(#name, KalFuzzSeeds_##name);      \
  static std::vector<std::string> KalFuzzSeeds_##name()

#define KAL_FUZZ_TARGET(name)                                                                     \
  static void KalFuzzTarget_##name(const uint8_t* data, size_t size);                            \
  static const ::kal::fuzz::Registration kal_fuzz_registration_##name(#name, KalFuzzTarget_##name); \
  static void KalFuzzTarget_##name([[maybe_unused]] const uint8_t* data, [[maybe_unused]] size_t size)
