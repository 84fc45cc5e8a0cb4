/*
 * Reads the print target from printer.conf and hands each job's bytes to it. ReadPrinterConfig
 * stops at the first bad line and keeps the fault as text in `problem`; SendJob looks at that text
 * before anything else, so a bad setting shows up as a failed print. Otherwise the bytes go to lp
 * on its standard input, or through a write loop to a character device. StatusText cuts messages
 * built from outside text to the width of the status line.
 */
#include "framework/printer_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/fatal.h"

namespace kal {

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A job title for the queue listing: printable ASCII only.
std::string CleanTitle(const std::string& title) {
  std::string out;
  for (char c : title) {
    unsigned char u = static_cast<unsigned char>(c);
    out += (u >= 32 && u < 127) ? c : '_';
  }
  return out.substr(0, 60);
}

}  // namespace

bool IsValidQueueName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127) return false;
    if (c == '/' || c == '\\' || c == '#' || c == '"' || c == '\'') return false;
  }
  // A leading '-' would read as an option of lp.
  return name[0] != '-';
}

PrinterConfig ReadPrinterConfig(const fs::path& program_dir) {
  PrinterConfig config;
  auto file = FindFileNoCase(program_dir, kPrinterConfigName);
  if (!file) return config;
  auto lines = ReadTextLines(*file);
  if (!lines) {
    config.problem = "printer.conf kann nicht gelesen werden";
    return config;
  }
  int number = 0;
  for (const std::string& raw : *lines) {
    // Blank and comment lines count too, so the number in the message matches the line an editor
    // shows.
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    // A line without '=' becomes the key with an empty value, so a bare "queue" fails both tests
    // below and counts as a bad line. "QUEUE = laser" gives the key "queue" and the value "laser";
    // the value keeps its case.
    std::string key = eq == std::string::npos ? line : Lower(Trim(line.substr(0, eq)));
    std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    if (key == "queue" && IsValidQueueName(value)) {
      config.kind = PrinterConfig::Kind::kQueue;
      config.queue = value;
      // The last valid line wins, so the other target's field is emptied.
      config.device.clear();
    } else if (key == "device" && !value.empty() && value[0] == '/') {
      config.kind = PrinterConfig::Kind::kDevice;
      config.device = fs::path(value).lexically_normal();
      config.queue.clear();
    } else {
      // Settings from earlier lines stay in the config but are not used, since SendJob checks
      // `problem` first.
      config.problem = "printer.conf Zeile " + std::to_string(number) + " ung\x81ltig";
      return config;
    }
  }
  return config;
}

std::string StatusText(const std::string& prefix_cp437, const std::string& tool_output, size_t max) {
  std::string first = tool_output;
  // Skip empty lines at the start and take the first real one.
  size_t b = first.find_first_not_of("\r\n \t");
  first = b == std::string::npos ? std::string() : first.substr(b);
  size_t nl = first.find_first_of("\r\n");
  if (nl != std::string::npos) first = first.substr(0, nl);
  std::string text = prefix_cp437 + Utf8ToCp437(first);
  // Cut after the conversion: CP437 has one byte per character, so the cut cannot split one.
  if (text.size() > max) text.resize(max);
  return text;
}

std::string SystemPrinterPort::Describe() const {
  switch (config_.kind) {
    case PrinterConfig::Kind::kQueue: return "Warteschlange " + config_.queue;
    case PrinterConfig::Kind::kDevice: return "Ger\x84t " + Utf8ToCp437(config_.device.string());
    case PrinterConfig::Kind::kDefaultQueue: break;
  }
  return "Standard-Warteschlange";
}

PrintOutcome SystemPrinterPort::SendJob(std::string_view bytes, const std::string& title) const {
  if (!config_.problem.empty()) return {false, StatusText("Drucker: ", config_.problem)};
  if (config_.kind == PrinterConfig::Kind::kDevice) return SendToDevice(bytes);
  return SendToQueue(bytes, title);
}

bool SystemPrinterPort::Send(std::string_view bytes) {
  PrintOutcome r = SendJob(bytes, job_title_);
  last_message_ = r.message;
  return r.ok;
}

PrintOutcome SystemPrinterPort::SendToQueue(std::string_view bytes, const std::string& title) const {
  // -s keeps lp from printing the job number; -o raw sends the bytes past the CUPS filters.
  // Without -d, lp picks the default queue.
  std::vector<std::string> args = {"-s", "-o", "raw"};
  if (config_.kind == PrinterConfig::Kind::kQueue) {
    args.push_back("-d");
    args.push_back(config_.queue);
  }
  std::string job_title = CleanTitle(title);
  if (!job_title.empty()) {
    args.push_back("-t");
    args.push_back(job_title);
  }
  RunOptions options;
  options.capture = true;
  options.input = std::string(bytes);
  ProgramResult r = RunProgram("lp", args, options);
  if (!r.started) return {false, "Druckprogramm lp nicht gefunden (CUPS installieren)"};
  if (r.exit_code != 0) {
    // The tool's error text is preferred to its normal output; if the chosen text is blank, the
    // exit code is shown instead.
    std::string why = !r.err.empty() ? r.err : r.out;
    if (why.find_first_not_of("\r\n \t") == std::string::npos) {
      why = "Exit-Code " + std::to_string(r.exit_code);
    }
    return {false, StatusText("Druckauftrag abgelehnt: ", why)};
  }
  // lp has accepted the job; whether it gets printed is not known here.
  return {true, {}};
}

PrintOutcome SystemPrinterPort::SendToDevice(std::string_view bytes) const {
  const std::string path = config_.device.string();
  // Converted here because it goes into the prefix, which StatusText expects as CP437; the second
  // argument is converted there.
  const std::string shown = Utf8ToCp437(path);
  // Only a character device is a printer: writing to a missing device path
  // would otherwise create a plain file and report success.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return {false, StatusText("Druckerger\x84t fehlt: ", path)};
  }
  if (!S_ISCHR(st.st_mode)) {
    return {false, StatusText("Kein Druckerger\x84t: ", path)};
  }
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal; O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return {false, StatusText("Drucker " + shown + ": ", SystemErrorTextUtf8(errno))};
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return {false, StatusText("Drucker " + shown + ": ", SystemErrorTextUtf8(e))};
    }
    done += static_cast<size_t>(n);
  }
  // A write error may surface only at close. EINTR is let pass: on Linux the descriptor is already
  // gone by then.
  if (::close(fd) != 0 && errno != EINTR) {
    return {false, StatusText("Drucker " + shown + ": ", SystemErrorTextUtf8(errno))};
  }
  return {true, {}};
}

}  // namespace kal
