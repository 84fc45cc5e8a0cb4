// The printer port: its setting file, device files and CUPS queues.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/printer_port.h"
#include "support/test_support.h"
#include "tests/framework/cups_fixture.h"

namespace kal {
namespace {

using test::ScratchDir;
using Kind = PrinterConfig::Kind;

// One row gives the text of printer.conf and what ReadPrinterConfig must make of it. Rows with
// problem set are checked only for the presence of a message; their kind, queue and device are not
// compared.
struct ConfigCase {
  const char* file;  // nullptr: no printer.conf
  Kind kind;
  const char* queue;
  const char* device;
  bool problem;
};

TEST(PrinterConfigTest, ReadsTheSettingFile) {
  const ConfigCase cases[] = {
      {nullptr, Kind::kDefaultQueue, "", "", false},
      {"# nothing set\n\n", Kind::kDefaultQueue, "", "", false},
      {"queue=Buero_Laser\n", Kind::kQueue, "Buero_Laser", "", false},
      {"  Queue = KALTEST  \r\n", Kind::kQueue, "KALTEST", "", false},
      {"device=/dev/usb/lp0\n", Kind::kDevice, "", "/dev/usb/lp0", false},
      {"queue=A\ndevice=/dev/usb/../usb/lp1\n", Kind::kDevice, "", "/dev/usb/lp1", false},
      {"device=lp0\n", Kind::kDefaultQueue, "", "", true},        // not absolute
      {"queue=-oraw\n", Kind::kDefaultQueue, "", "", true},       // would read as an option
      {"queue=two words\n", Kind::kDefaultQueue, "", "", true},
      {"printer KALTEST\n", Kind::kDefaultQueue, "", "", true},
  };
  for (const ConfigCase& c : cases) {
    ScratchDir dir;
    // A null file leaves the directory empty, which is a different case from a file that sets
    // nothing. Both must give the default queue without a problem.
    if (c.file) dir.Write("printer.conf", c.file);
    PrinterConfig cfg = ReadPrinterConfig(dir.path());
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    EXPECT_EQ(cfg.problem.empty(), !c.problem) << cfg.problem;
    if (c.problem) continue;
    EXPECT_EQ(cfg.kind, c.kind);
    EXPECT_EQ(cfg.queue, c.queue);
    // The path is compared in its normalised form: /dev/usb/../usb/lp1 must come back as
    // /dev/usb/lp1. In the same row the device line displaces the queue=A before it, so the queue
    // is expected empty.
    EXPECT_EQ(cfg.device.string(), c.device);
  }
}

// On a case-sensitive file system this passes only if the lookup compares directory entries
// without regard to case.
TEST(PrinterConfigTest, FoundWhateverItsCase) {
  ScratchDir dir;
  dir.Write("PRINTER.CONF", "queue=Q1\n");
  EXPECT_EQ(ReadPrinterConfig(dir.path()).queue, "Q1");
}

TEST(PrinterPortTest, BadSettingFileIsReportedWhenPrinting) {
  ScratchDir dir;
  dir.Write("printer.conf", "drucker=lp0\n");
  // Building the port from a bad file does not fail. The error surfaces at the first job, as a
  // failed outcome that names the file and the line number.
  PrintOutcome r = SystemPrinterPort::ForProgramDir(dir.path()).SendJob("x");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("printer.conf Zeile 1"), std::string::npos) << r.message;
}

TEST(PrinterPortTest, CharacterDeviceTakesTheBytes) {
  PrinterConfig cfg;
  cfg.kind = Kind::kDevice;
  cfg.device = "/dev/null";
  // /dev/null is a character device that discards what it gets, so only the outcome can be
  // checked. The 100000 bytes make sure that a large job is accepted too.
  PrintOutcome r = SystemPrinterPort(cfg).SendJob(std::string(100000, 'x'));
  EXPECT_TRUE(r.ok) << r.message;
}

// A device that refuses the bytes is named with the system's German text.
TEST(PrinterPortTest, AFullDeviceSaysSoInGerman) {
  PrinterConfig cfg;
  cfg.kind = Kind::kDevice;
  // /dev/full can be opened but refuses each write with "no space left", so the failure comes from
  // writing and not from opening.
  cfg.device = "/dev/full";
  PrintOutcome r = SystemPrinterPort(cfg).SendJob("x");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, StatusText("Drucker /dev/full: ", "Auf dem Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBCgbar"));
  // Neither the prefix nor the German text contains a question mark. One in the message would
  // stand for a letter lost in conversion.
  EXPECT_EQ(r.message.find('?'), std::string::npos) << r.message;
}

TEST(PrinterPortTest, DeviceThatIsNoCharacterDeviceIsRefused) {
  ScratchDir dir;
  fs::path plain = dir.Write("lp0", "old");
  fs::path missing = dir.path() / "usb" / "lp9";
  // An ordinary file, a path whose parent directory does not exist, and a directory: each must be
  // refused with a message of at most 78 bytes.
  for (const fs::path& p : {plain, missing, dir.path()}) {
    PrinterConfig cfg;
    cfg.kind = Kind::kDevice;
    cfg.device = p;
    PrintOutcome r = SystemPrinterPort(cfg).SendJob("bytes");
    EXPECT_FALSE(r.ok) << p;
    EXPECT_FALSE(r.message.empty());
    EXPECT_LE(r.message.size(), 78u);
  }
  // Through the byte-stream interface the kit uses, the reason is kept.
  PrinterConfig cfg;
  cfg.kind = Kind::kDevice;
  cfg.device = plain;
  SystemPrinterPort port(cfg);
  // Send returns only a bool, so a caller that needs the reason must ask the concrete port for
  // last_message afterwards. The text there is in code page 437, where 0x84 is ä.
  PrinterPort& stream = port;
  EXPECT_FALSE(stream.Send("bytes"));
  EXPECT_EQ(port.last_message().rfind("Kein Druckerger\x84t: ", 0), 0u) << port.last_message();
  // Neither written into nor created.
  EXPECT_EQ(test::ReadFile(plain), "old");
  EXPECT_FALSE(fs::exists(missing));
}

class PrinterQueueTest : public test::CupsFixture {};

TEST_F(PrinterQueueTest, NamedQueueReceivesEveryByteUnchanged) {
  std::string all;
  // All 256 byte values, including NUL, followed by CR, LF and form feed. Cutting at the NUL,
  // converting line ends or filtering control bytes would each change the job.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "\r\n\f";
  PrinterConfig cfg;
  cfg.kind = Kind::kQueue;
  cfg.queue = "KALTEST";
  PrintOutcome r = SystemPrinterPort(cfg).SendJob(all, "MUELLER.N01");
  ASSERT_TRUE(r.ok) << r.message;
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], all);
}

TEST_F(PrinterQueueTest, DefaultQueueWithoutSettingFile) {
  ScratchDir dir;
  SystemPrinterPort port = SystemPrinterPort::ForProgramDir(dir.path());
  EXPECT_EQ(port.config().kind, Kind::kDefaultQueue);
  ASSERT_TRUE(port.SendJob("first").ok);
  ASSERT_TRUE(port.SendJob("second").ok);
  // One port object serves several jobs. They must arrive separately and in the order in which
  // they were sent.
  EXPECT_EQ(Jobs(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(PrinterQueueTest, UnknownQueueIsReported) {
  PrinterConfig cfg;
  cfg.kind = Kind::kQueue;
  cfg.queue = "NOSUCHQUEUE";
  PrintOutcome r = SystemPrinterPort(cfg).SendJob("x");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.rfind("Druckauftrag abgelehnt: ", 0), 0u) << r.message;
  // The prefix alone is not enough; some reason must follow it. The empty job list then shows that
  // the text was not diverted to another queue.
  EXPECT_GT(r.message.size(), std::string("Druckauftrag abgelehnt: ").size());
  EXPECT_TRUE(Jobs().empty());
}

}  // namespace
}  // namespace kal
