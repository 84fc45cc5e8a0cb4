/*
 * Checks that timing rows survive being written as tab-separated text and read back, and that
 * damaged text is refused. It also checks that a result file counts as busy exactly while an flock
 * is held on it through another descriptor.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "framework/run_lock.h"
#include "framework/timing_record.h"

namespace kal {
namespace {

TEST(TimingRecord, RoundTripsRowsWithEmptyFields) {
  TimingRecord rec;
  rec.result_name = "MUELLER.N01";
  // The reaction time runs from onset to response: (523000 - 1000) us = 522 ms.
  rec.rows.push_back({1, 1000, 301000, 523000, 522, 180, ""});
  rec.rows.push_back({2, 2000000, std::nullopt, std::nullopt, std::nullopt, 2400, "gap>1ms"});
  std::string bytes = FormatTimingRecord(rec);
  EXPECT_EQ(bytes.substr(0, 19), "KALVORIN-Timing 1\r\n");
  // Each absent optional still keeps its tab, so three empty fields leave four tabs in a row.
  EXPECT_NE(bytes.find("2\t2000000\t\t\t\t2400\tgap>1ms\r\n"), std::string::npos);
  auto back = ParseTimingRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->result_name, "MUELLER.N01");
  ASSERT_EQ(back->rows.size(), 2u);
  EXPECT_EQ(back->rows[0].rt_ms, 522);
  EXPECT_EQ(back->rows[0].offset_us, 301000);
  EXPECT_FALSE(back->rows[1].response_us);
  EXPECT_EQ(back->rows[1].flag, "gap>1ms");
}

TEST(TimingRecord, RefusesDamagedBytes) {
  const std::string head = "KALVORIN-Timing 1\nX.N01\ntrial\tonset_us\toffset_us\tresponse_us\trt_ms\tmax_gap_us\tflag\n";
  // In order: another version number, too few fields, trial 0, a non-number, and an onset too
  // large for 64 bits.
  for (const std::string bad : {std::string("KALVORIN-Timing 2\nX.N01\n"), head + "1\t2\t3\n",
                                head + "0\t1\t\t\t\t5\t\n", head + "1\tx\t\t\t\t5\t\n",
                                head + "1\t99999999999999999999\t\t\t\t5\t\n"})
    EXPECT_FALSE(ParseTimingRecord(bad)) << bad;
  // A negative onset is valid, and bare LF line ends are accepted.
  EXPECT_TRUE(ParseTimingRecord(head + "1\t-5\t\t\t\t5\t\n"));
}

TEST(RunLock, BusyOnlyWhileAnotherDescriptorHoldsTheLock) {
  fs::path dir = fs::temp_directory_path() / ("kal-lock-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path file = dir / "HART.N01";
  std::ofstream(file) << "x";
  EXPECT_FALSE(RunFilesBusy(file));
  // flock locks belong to the open file description, so this second open conflicts even within one
  // process.
  int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(RunFilesBusy(file));
  EXPECT_TRUE(ResultFileBusy(file));
  ::close(fd);
  EXPECT_FALSE(RunFilesBusy(file));
  fs::create_symlink(file, dir / "LINK.N01");
  EXPECT_FALSE(RunFilesBusy(dir / "LINK.N01"));
  // A missing file counts as not busy.
  EXPECT_FALSE(RunFilesBusy(dir / "NONE.N01"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kal
