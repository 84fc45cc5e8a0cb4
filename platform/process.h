// Starting outside programs: always with an argument vector, never through
// a shell. The caller waits for the program to end.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kal {

struct ProgramResult {
  bool started = false;
  int exit_code = -1;      // -1 when killed by a signal
  std::string out;         // captured stdout (when asked for)
  std::string err;         // captured stderr (when asked for)
};

struct RunOptions {
  bool capture = false;                 // collect stdout and stderr
  std::optional<std::string> input;     // bytes fed to stdin
  std::string working_dir;              // empty: the current directory
  std::vector<std::string> extra_env;   // "NAME=value" added to the environment
};

// Runs `program` (a path, or a name looked up on PATH) with args.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options = {});

// Full path of a program on PATH, or nothing.
std::optional<std::string> FindOnPath(const std::string& name);

// Directory of the running executable (where setup and the presenters stand).
std::string ExecutableDir();

}  // namespace kal
