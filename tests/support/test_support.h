// Helpers shared by the test programs: a scratch program directory and
// running the real programs headless with a script.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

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

std::string ReadFile(const fs::path& p);
void WriteFile(const fs::path& p, const std::string& bytes);
// CP437 bytes of a UTF-8 literal, for comparing with what the program writes.
std::string Cp(const std::string& utf8);

}  // namespace kal::test
