#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/cp437.h"
#include "platform/process.h"

namespace kal::test {

ScratchDir::ScratchDir(bool with_stock_data) {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("kal-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_ / "erg_inf");
  if (with_stock_data) {
    fs::copy(KAL_STOCK_DATA, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
}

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

}  // namespace kal::test
