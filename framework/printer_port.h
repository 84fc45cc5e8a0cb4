// The printer port: where printed bytes go. The PC wrote them to LPT1 in
// raw mode; here they go, unchanged, either to a CUPS queue (through
// `lp -s -o raw`, fed on stdin) or to a printer device file.
//
// Which one is set in the file "printer.conf" in the program directory:
//
//     # a CUPS queue by name (without this line: the default queue)
//     queue=NAME
//     # or a printer device file, e.g. a USB printer
//     device=/dev/usb/lp0
//
// Blank lines and lines starting with '#' are ignored. Without the file the
// bytes go to the system's default CUPS queue.
#pragma once
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kal {

// The printer port as the PostScript kit and the text printout see it: a
// byte stream to the printer.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends bytes unchanged to the printer. False when the printer did not
  // take them (not ready, no queue).
  virtual bool Send(std::string_view bytes) = 0;
};

inline constexpr const char* kPrinterConfigName = "printer.conf";

struct PrinterConfig {
  enum class Kind { kDefaultQueue, kQueue, kDevice };
  Kind kind = Kind::kDefaultQueue;
  std::string queue;    // kQueue: the CUPS queue name
  fs::path device;      // kDevice: absolute path of a character device
  std::string problem;  // set when printer.conf could not be used; sending then fails with it
};

// Reads printer.conf from the program directory. A missing file gives the
// default queue; a file with a bad line gives a config whose `problem` says
// what is wrong (so the fault is reported when printing, not hidden).
PrinterConfig ReadPrinterConfig(const fs::path& program_dir);

// True for a name CUPS accepts as a queue: printable ASCII without blank,
// '/', '\\', '#', quotes, not starting with '-', at most 127 characters.
bool IsValidQueueName(const std::string& name);

// The outcome of handing bytes to the printer. `message` is a CP437 text for
// the status line when it failed (at most 78 characters).
struct PrintOutcome {
  bool ok = false;
  std::string message;
};

// The printer of this computer: a CUPS queue or a device file. Every Send
// is one print job. Nothing is ever started through a shell.
class SystemPrinterPort : public PrinterPort {
 public:
  explicit SystemPrinterPort(PrinterConfig config) : config_(std::move(config)) {}
  // The port as set up in the program directory's printer.conf.
  static SystemPrinterPort ForProgramDir(const fs::path& program_dir) {
    return SystemPrinterPort(ReadPrinterConfig(program_dir));
  }

  // Hands one print job of raw bytes to the printer; `title` names the job
  // in the queue (may be empty).
  PrintOutcome SendJob(std::string_view bytes, const std::string& title = {}) const;
  // SendJob under the title set with set_job_title; the outcome's message
  // stays in last_message() (empty after success).
  bool Send(std::string_view bytes) override;
  const std::string& last_message() const { return last_message_; }
  void set_job_title(std::string title) { job_title_ = std::move(title); }

  const PrinterConfig& config() const { return config_; }
  // "Warteschlange NAME", "Standard-Warteschlange" or "Gerät PATH" (as CP437).
  std::string Describe() const;

 private:
  PrintOutcome SendToQueue(std::string_view bytes, const std::string& title) const;
  PrintOutcome SendToDevice(std::string_view bytes) const;

  PrinterConfig config_;
  std::string job_title_;
  std::string last_message_;
};

// A message for the status line: the prefix and the first line of an
// outside tool's output (UTF-8, converted to CP437), cut to `max` bytes.
std::string StatusText(const std::string& prefix_cp437, const std::string& tool_output, size_t max = 78);

}  // namespace kal
