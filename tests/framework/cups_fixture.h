// A private CUPS server for the tests that print: scripts/test-cups starts
// cupsd from a configuration in a temporary directory with one raw queue
// KALTEST (also the server's default queue). The queue's device is a small
// listener in the test (socket://127.0.0.1:PORT) that keeps every job's
// bytes apart, exactly as they arrived. The fixture points CUPS_SERVER at
// the server, so `lp` started by the code under test reaches it.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/test_support.h"

namespace kal::test {

inline fs::path TestCupsScript() {
  return fs::path(KAL_STOCK_DATA).parent_path() / "scripts" / "test-cups";
}

inline bool CupsdInstalled() {
  return FindOnPath("cupsd").has_value() || fs::exists("/usr/sbin/cupsd");
}

// Accepts connections on 127.0.0.1 and keeps each one's bytes as one job.
class JobListener {
 public:
  JobListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) {
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~JobListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  std::vector<std::string> Jobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }

 private:
  bool WaitReadable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void Loop() {
    while (WaitReadable(fd_)) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string job;
      char buf[4096];
      while (WaitReadable(c)) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        job.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> jobs_;
};

class CupsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed (scripts/install-deps)";
    ASSERT_NE(listener_.port(), 0) << "no listening socket";
    RunOptions opt;
    opt.capture = true;
    std::string uri = "socket://127.0.0.1:" + std::to_string(listener_.port());
    ProgramResult r = RunProgram(TestCupsScript().string(), {"start", "--uri", uri}, opt);
    ASSERT_TRUE(r.started) << "cannot run " << TestCupsScript();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "CUPS_DIR") dir_ = value;
      if (key == "CUPS_SERVER") server_ = value;
    }
    ASSERT_FALSE(dir_.empty()) << r.out;
    ASSERT_FALSE(server_.empty()) << r.out;
    ::setenv("CUPS_SERVER", server_.c_str(), 1);
    // The queue named by the test, not a user's own default.
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
  }

  void TearDown() override {
    ::unsetenv("CUPS_SERVER");
    if (!dir_.empty()) RunProgram(TestCupsScript().string(), {"stop", dir_.string()});
  }

  // Waits until the queue holds no unfinished job; then its bytes are in
  // the output file. The bound is generous: on a loaded machine a job may
  // take seconds.
  void WaitIdle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    RunOptions opt;
    opt.capture = true;
    while (std::chrono::steady_clock::now() < until) {
      ProgramResult r = RunProgram("lpstat", {"-o", "KALTEST"}, opt);
      if (r.started && r.exit_code == 0 && r.out.find_first_not_of(" \r\n") == std::string::npos) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the KALTEST queue did not finish its jobs";
  }

  // The jobs the queue's printer received, each as its bytes, once the
  // queue is idle.
  std::vector<std::string> Jobs() {
    WaitIdle();
    return listener_.Jobs();
  }

  const std::string& server() const { return server_; }

 private:
  JobListener listener_;
  fs::path dir_;
  std::string server_;
};

}  // namespace kal::test
