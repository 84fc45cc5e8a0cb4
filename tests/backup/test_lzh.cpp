// The LZH writer checked by the independent lhasa program (list, test and
// extract byte for byte), and the liblhasa reader on what it writes and on
// broken archives.
#include <gtest/gtest.h>

#include <random>

#include "backup/lzh_reader.h"
#include "backup/lzh_writer.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// The seed makes the bytes the same on every run, since std::mt19937 is fixed by the standard.
// Each character keeps the low 8 bits of a 32-bit draw, so the string hardly ever repeats itself
// and the writer is expected to store it as -lh0-.
std::string Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Text like a result file's trial lines: packs well, but not trivially.
std::string TrialLines(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    // Adding 100 to a remainder below 900 keeps the fraction at three digits, 100 to 999, so the
    // times run from 0.100 to 2.999.
    s += std::to_string(rng() % 40 + 1) + " " + std::to_string(rng() % 3) + " " + std::to_string(rng() % 2) + " " +
         std::to_string(rng() % 3) + "." + std::to_string(rng() % 900 + 100) + "\r\n";
  }
  // The loop stops at or beyond n, so the surplus is cut here; the last line may end in the
  // middle, even between CR and LF.
  s.resize(n);
  return s;
}

// The working directory decides where lhasa looks for a relative archive name and where it puts
// extracted files, so the caller chooses it for each call.
ProgramResult Lhasa(const std::vector<std::string>& args, const fs::path& dir) {
  RunOptions o;
  o.capture = true;
  o.input = std::string();
  o.working_dir = dir.string();
  return RunProgram("lhasa", args, o);
}

struct WriterCase {
  const char* label;
  std::string data;
  const char* method;  // what the writer must choose
};

TEST(LzhWriterTest, LhasaListsTestsAndExtractsEveryArchiveByteForByte) {
  const std::vector<WriterCase> cases = {
      {"empty", "", "-lh0-"},
      {"one byte", "x", "-lh0-"},
      {"one window", TrialLines(8192, 1), "-lh5-"},
      {"one block of codes", std::string(16384 * 3, 'a') + TrialLines(100000, 2), "-lh5-"},
      {"1 MB", TrialLines(1 << 20, 3), "-lh5-"},
      {"incompressible", Noise(200000, 4), "-lh0-"},
      {"runs and noise", std::string(70000, 'z') + Noise(3000, 5) + std::string(300, '\0'), "-lh5-"},
      {"all byte values", [] {
         // As 7 is odd, b * 7 runs through all 256 values once a round, and r shifts the sequence
         // by one. Over 64 rounds each value occurs exactly 64 times, so single byte counts offer
         // nothing to save; -lh5- can win just through sequences that return in later rounds.
         std::string s;
         for (int r = 0; r < 64; ++r)
           for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>((b * 7 + r) & 0xFF));
         return s;
       }(), "-lh5-"},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    // The small second member shows that its header is found right behind the first member's data,
    // also when the first is empty.
    const std::string archive = WriteLzhArchive({{"MUELLER.N01", c.data, 1700000000}, {"A B.N02", "zweite\r\n", 0}});
    WriteFile(dir.path() / "T.LZH", archive);
    // The method stands in bytes 2 to 6 of the header, behind one byte of header size and one of
    // checksum.
    EXPECT_EQ(archive.substr(2, 5), c.method);
    EXPECT_EQ(archive[20], '\x01');  // header level 1

    const ProgramResult test = Lhasa({"t", "T.LZH"}, dir.path());
    EXPECT_EQ(test.exit_code, 0) << test.out << test.err;
    const ProgramResult list = Lhasa({"l", "T.LZH"}, dir.path());
    EXPECT_NE(list.out.find(std::to_string(c.data.size()) + " "), std::string::npos) << list.out;
    // lhasa shows and extracts the stored upper-case names in lower case, so the files below are
    // also looked up that way.
    EXPECT_NE(list.out.find("mueller.n01"), std::string::npos) << list.out;
    fs::create_directories(dir.path() / "x");
    // This call runs inside x, so the archive needs its full path.
    const ProgramResult x = Lhasa({"xq", (dir.path() / "T.LZH").string()}, dir.path() / "x");
    EXPECT_EQ(x.exit_code, 0) << x.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to a megabyte of data twice.
    EXPECT_TRUE(ReadFile(dir.path() / "x" / "mueller.n01") == c.data);
    EXPECT_EQ(ReadFile(dir.path() / "x" / "a b.n02"), "zweite\r\n");

    // Our own reader agrees.
    const LzhReadResult r = ReadLzhArchive(archive);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_TRUE(r.entries[0].data == c.data);
    EXPECT_EQ(r.entries[0].method, c.method);
  }
}

TEST(LzhWriterTest, PacksTrialLinesToAFractionAndKnowsTheArchiveCrc) {
  // CRC-16 of "123456789" with the archive polynomial (0x8005 reflected).
  EXPECT_EQ(LzhCrc16("123456789"), 0xBB3D);
  const std::string text = TrialLines(50000, 9);
  EXPECT_LT(LzhPackLh5(text).size(), text.size() / 3);
}

TEST(LzhReaderTest, BrokenArchivesAreToldApart) {
  const std::string text = TrialLines(20000, 7);
  const std::string good = WriteLzhArchive({{"MUELLER.N01", text, 0}, {"KLEIN.N01", "klein\r\n", 0}});
  std::string flipped = good;
  // The first member makes up nearly the whole archive, so a third of the way in lies its packed
  // data, and the headers stay intact.
  flipped[good.size() / 3] ^= 0x20;
  std::string method = good;
  method[5] = 'X';  // "-lhX-"
  // Changing '5' to 'X' raises the sum of the header bytes by 35, and byte 1 is raised by the same
  // amount. Without this the header itself would be wrong, and the case would no longer test the
  // method alone.
  method[1] = static_cast<char>(method[1] + 'X' - '5');  // the header's checksum follows
  // A stored member whose header claims 2 GB and holds nothing: refused
  // without reserving what the header claims.
  const unsigned char huge_bytes[] = {0x21, 0xfa, 0x2d, 0x6c, 0x68, 0x30, 0x2d, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x80, 0x00, 0x00, 0x21, 0x00, 0x20, 0x01, 0x08, 0x4c, 0x45,
                                      0xc5, 0x52, 0x2e, 0x4e, 0x30, 0x31, 0x00, 0x00, 0x4d, 0x00, 0x00, 0x00};
  // The length is passed because the bytes contain zeros; built from the pointer alone, the string
  // would end at the first one, after 7 bytes.
  const std::string huge(reinterpret_cast<const char*>(huge_bytes), sizeof huge_bytes);
  struct Case {
    const char* label;
    std::string bytes;
    LzhReadStatus status;
  };
  const std::vector<Case> cases = {
      {"a header claiming 2 GB", huge, LzhReadStatus::kDamaged},
      {"whole", good, LzhReadStatus::kOk},
      {"without end mark", good.substr(0, good.size() - 1), LzhReadStatus::kOk},
      {"cut in the data", good.substr(0, good.size() / 2), LzhReadStatus::kDamaged},
      {"cut in the second header", good.substr(0, good.size() - 12), LzhReadStatus::kDamaged},
      {"a flipped bit", flipped, LzhReadStatus::kDamaged},
      {"unknown method", method, LzhReadStatus::kUnknownMethod},
      {"no archive", Noise(500, 3), LzhReadStatus::kNotArchive},
      {"nothing", "", LzhReadStatus::kNotArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const LzhReadResult r = ReadLzhArchive(c.bytes);
    EXPECT_EQ(r.status, c.status);
    // Only the whole archive and the one without end mark get here; both must still deliver the
    // two members.
    if (r.ok()) {
      ASSERT_EQ(r.entries.size(), 2u);
      EXPECT_TRUE(r.entries[0].data == text);
    }
  }
}

}  // namespace
}  // namespace kal::test
