/*
 * Copies, renames, lists and removes files on two drives, A and B, each of which stands for a
 * directory or for a target handled by the mtools programs. The settings come from a text file or
 * from defaults, and one of them goes into a FloppyDrive, whose operations call Ready before they
 * branch on the kind of drive. Directories are handled through the filesystem, the other kind
 * through RunMtools, with MtoolsOutcome reading the tool's answer. CopyTo writes under a temporary
 * name first, so the final name appears once the copy is complete. Errors travel as a status with
 * a detail text, which FloppyMessage turns into a line for the user.
 */
#include "framework/floppy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/fatal.h"

namespace kal {

namespace {

// The name a file has on the disk while it is being written.
constexpr char kTempName[] = "KAL$COPY.TMP";

// A carriage return is cut at the end only, where a DOS line end leaves it. Text of nothing but
// blanks gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

FloppyResult Fail(FloppyStatus status, std::string detail) { return FloppyResult{status, std::move(detail)}; }

// The error number is passed in as a value because later calls may change errno. An exhausted
// quota counts as a full disk, just as ENOSPC does.
FloppyResult FailErrno(int err, const std::string& what) {
  FloppyStatus status = (err == ENOSPC || err == EDQUOT) ? FloppyStatus::kFull : FloppyStatus::kFailed;
  return Fail(status, what + ": " + SystemErrorTextUtf8(err));
}

// Copies a file byte for byte and flushes it to the disk.
FloppyResult CopyFileSynced(const fs::path& from, const fs::path& to) {
  // The source is opened first, so a missing one is reported before the target is touched.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    const int err = errno;
    return Fail(err == ENOENT ? FloppyStatus::kNotFound : FloppyStatus::kFailed,
                from.string() + ": " + SystemErrorTextUtf8(err));
  }
  // The copy holds patient data: for the owner only.
  const int out = OpenPrivateFile(to, PrivateOpen::kTruncate);
  if (out < 0) {
    // Saved here because close may overwrite errno.
    const int err = errno;
    ::close(in);
    return FailErrno(err, to.string());
  }
  char buf[1 << 15];
  // Starts out as success and keeps the first error; the steps below look at it before they
  // replace it.
  FloppyResult result;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = FailErrno(errno, from.string());
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    // A write may take fewer bytes than asked. If 20000 of 32768 go out, the next round starts at
    // buf + 20000 with the remaining 12768.
    while (done < n) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        result = FailErrno(errno, to.string());
        break;
      }
      done += w;
    }
    // The break after a failed write leaves the inner loop only; this one ends the reading.
    if (!result.ok()) break;
  }
  // Write errors can show up as late as the flush or the close, so both are checked. The close
  // runs even after an error, to release the descriptor.
  if (result.ok() && ::fsync(out) != 0) result = FailErrno(errno, to.string());
  if (::close(out) != 0 && result.ok()) result = FailErrno(errno, to.string());
  ::close(in);
  // A partial copy must not stay behind. The removal has its own error code, so the result still
  // names the first cause.
  if (!result.ok()) {
    std::error_code ec;
    fs::remove(to, ec);
  }
  return result;
}

// An MTOOLSRC file for one drive, removed again when the object dies.
class MtoolsConfig {
 public:
  // mkstemp fills in the X characters in place, so it needs a writable copy with a closing zero.
  // If no file can be made, the path stays empty and ok() is false.
  MtoolsConfig(const std::string& drive_letter, const fs::path& target) {
    std::string tmpl = (fs::temp_directory_path() / "kal-mtoolsrc-XXXXXX").string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    // Set before the write, so that the destructor also removes a file whose text was not written
    // in full.
    path_ = name.data();
    const std::string text = "drive " + drive_letter + ": file=\"" + target.string() +
                             "\"\nmtools_skip_check=1\n";
    ok_ = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
  }
  ~MtoolsConfig() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace

// Letters other than B and b mean drive A, the same rule the FloppyDrive constructor uses. The
// reference points into this object and lives no longer than it does.
const DriveSetting& FloppySettings::For(char letter) const {
  return (letter == 'B' || letter == 'b') ? b : a;
}

// Both default directories may be created by Ready on first use, so a program directory without a
// settings file works at once.
FloppySettings DefaultFloppySettings(const fs::path& program_dir) {
  FloppySettings s;
  s.a = DriveSetting{DriveKind::kDirectory, program_dir / "diskette_a", true};
  s.b = DriveSetting{DriveKind::kDirectory, program_dir / "diskette_b", true};
  return s;
}

// Starts from the defaults, so a drive without a usable line keeps its own, and the last usable
// line for a drive wins. "A = dir: disks/a" gives key "a", kind "dir" and the target disks/a below
// program_dir.
FloppySettings ParseFloppySettings(const std::vector<std::string>& lines, const fs::path& program_dir) {
  FloppySettings s = DefaultFloppySettings(program_dir);
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    if (key != "a" && key != "b") continue;
    // Only the first colon separates kind and target, so the target may hold further colons.
    const size_t colon = value.find(':');
    if (colon == std::string::npos) continue;
    const std::string kind = Lower(Trim(value.substr(0, colon)));
    const std::string target = Trim(value.substr(colon + 1));
    // A quote would break the MTOOLSRC line; such a path is not taken.
    if (target.empty() || target.find('"') != std::string::npos) continue;
    DriveSetting d;
    if (kind == "dir") {
      d.kind = DriveKind::kDirectory;
    } else if (kind == "mtools") {
      d.kind = DriveKind::kMtools;
    } else {
      continue;
    }
    fs::path p(target);
    d.target = p.is_absolute() ? p : program_dir / p;
    // A configured directory has to exist already: Ready reports a mistyped path instead of
    // creating it.
    d.create_on_demand = false;
    (key == "a" ? s.a : s.b) = d;
  }
  return s;
}

// A settings file that is missing or cannot be read gives the defaults for both drives.
FloppySettings ReadFloppySettings(const fs::path& program_dir) {
  std::optional<fs::path> file = FindFileNoCase(program_dir, kFloppySettingsFile);
  if (!file) return DefaultFloppySettings(program_dir);
  std::optional<std::vector<std::string>> lines = ReadTextLines(*file);
  if (!lines) return DefaultFloppySettings(program_dir);
  return ParseFloppySettings(*lines, program_dir);
}

FloppyDrive::FloppyDrive(char letter, DriveSetting setting)
    : letter_((letter == 'b' || letter == 'B') ? 'B' : 'A'), setting_(std::move(setting)) {}

FloppyDrive OpenFloppyDrive(const fs::path& program_dir, char letter) {
  // For returns a reference into a temporary; the constructor takes the setting by value and so
  // has its own copy before the temporary is gone.
  return FloppyDrive(letter, ReadFloppySettings(program_dir).For(letter));
}

// Lower case, to match the drive name RunMtools writes into the configuration.
std::string FloppyDrive::MtoolsDrive() const { return std::string(1, letter_ == 'B' ? 'b' : 'a') + ":"; }

// For an mtools drive this checks only that the target exists. Whether it holds a readable disk
// shows when a tool runs, and MtoolsOutcome then reports "Cannot initialize" as not ready.
FloppyResult FloppyDrive::Ready() {
  std::error_code ec;
  if (setting_.kind == DriveKind::kDirectory) {
    if (fs::is_directory(setting_.target, ec)) return {};
    if (setting_.create_on_demand) {
      fs::create_directories(setting_.target, ec);
      if (!ec) return {};
      return Fail(FloppyStatus::kNotReady, setting_.target.string() + ": " + SystemErrorTextUtf8(ec.value()));
    }
    return Fail(FloppyStatus::kNotReady, setting_.target.string() + ": " + SystemErrorTextUtf8(ENOENT));
  }
  if (!fs::exists(setting_.target, ec)) {
    return Fail(FloppyStatus::kNotReady, setting_.target.string() + ": " + SystemErrorTextUtf8(ENOENT));
  }
  return {};
}

ProgramResult FloppyDrive::RunMtools(const std::string& tool, const std::vector<std::string>& args) const {
  // Each call writes its own configuration file. The object must stay alive until RunProgram
  // returns, since its destructor deletes the file the tool reads.
  MtoolsConfig config(std::string(1, letter_ == 'B' ? 'b' : 'a'), setting_.target);
  if (!config.ok()) {
    ProgramResult r;
    r.err = "MTOOLSRC";
    return r;
  }
  RunOptions options;
  options.capture = true;
  options.extra_env = {"MTOOLSRC=" + config.path(), "MTOOLS_SKIP_CHECK=1"};
  return RunProgram(tool, args, options);
}

// Exit code 0 is success whatever the tool printed. Otherwise the cause is found by searching the
// tool's English messages, and wording that matches none of them ends as kFailed with the text as
// detail.
FloppyResult FloppyDrive::MtoolsOutcome(const ProgramResult& r) const {
  if (!r.started) return Fail(FloppyStatus::kFailed, "mtools: " + r.err);
  if (r.exit_code == 0) return {};
  const std::string text = Trim(r.err + r.out);
  if (text.find("Disk full") != std::string::npos) return Fail(FloppyStatus::kFull, text);
  if (text.find("Cannot initialize") != std::string::npos) return Fail(FloppyStatus::kNotReady, text);
  if (text.find("not found") != std::string::npos) return Fail(FloppyStatus::kNotFound, text);
  return Fail(FloppyStatus::kFailed, text.empty() ? "exit code " + std::to_string(r.exit_code) : text);
}

// Both names are checked in upper case before anything is written. In either branch the data goes
// to the temporary name first, so a copy that breaks off leaves an existing file of the final name
// alone.
FloppyResult FloppyDrive::CopyTo(const fs::path& source, const std::string& dos_name, const std::string& temp_name) {
  const std::string name = Cp437Upper(dos_name);
  const std::string temp_dos = temp_name.empty() ? std::string(kTempName) : Cp437Upper(temp_name);
  if (!IsSafeDosName(name)) return Fail(FloppyStatus::kFailed, "name " + Cp437ToUtf8(name));
  if (!IsSafeDosName(temp_dos)) return Fail(FloppyStatus::kFailed, "name " + Cp437ToUtf8(temp_dos));
  if (FloppyResult r = Ready(); !r.ok()) return r;
  if (setting_.kind == DriveKind::kDirectory) {
    // In the same directory as the final name, because a rename cannot cross file systems.
    const fs::path temp = setting_.target / temp_dos;
    if (FloppyResult r = CopyFileSynced(source, temp); !r.ok()) return r;
    // A copy of this name in another case would stay beside the new one.
    std::error_code ec;
    if (std::optional<fs::path> old = FindFileNoCase(setting_.target, name)) {
      // A file with exactly the new name is left for the rename, which replaces it in one step.
      if (old->filename() != fs::path(name)) fs::remove(*old, ec);
    }
    fs::rename(temp, setting_.target / name, ec);
    if (ec) {
      const int err = ec.value();  // before the clean-up overwrites it
      fs::remove(temp, ec);
      return FailErrno(err, (setting_.target / name).string());
    }
    // The rename itself reaches the disk with the directory.
    SyncDirectory(setting_.target);
    return {};
  }
  const std::string drive = MtoolsDrive();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return Fail(FloppyStatus::kNotFound, source.string());
  // mcopy onto a full disk removes its partial file and says "Disk full";
  // the old file of the name is only replaced once the copy is complete.
  FloppyResult r = MtoolsOutcome(RunMtools("mcopy", {"-o", source.string(), drive + temp_dos}));
  if (!r.ok()) {
    // Clears away what may be left of the copy. Its own outcome is ignored so that the caller sees
    // why mcopy failed.
    RunMtools("mdel", {drive + temp_dos});
    return r;
  }
  // Rename also deletes an older file of the final name, which by now is safe to lose.
  return Rename(temp_dos, name);
}

// On a directory the source is found in any letter case and the new name is stored in upper case.
// CopyTo uses the mtools branch as its last step.
FloppyResult FloppyDrive::Rename(const std::string& from, const std::string& to) {
  const std::string name = Cp437Upper(to);
  if (!IsSafeDosName(from) || !IsSafeDosName(name)) return Fail(FloppyStatus::kFailed, "name " + Cp437ToUtf8(to));
  if (FloppyResult r = Ready(); !r.ok()) return r;
  if (setting_.kind == DriveKind::kDirectory) {
    std::optional<fs::path> source = FindFileNoCase(setting_.target, from);
    if (!source) return Fail(FloppyStatus::kNotFound, Cp437ToUtf8(from));
    std::error_code ec;
    // A file of the new name in another case would stay beside it.
    if (std::optional<fs::path> old = FindFileNoCase(setting_.target, name)) {
      // When only the case changes, as from "a.txt" to "A.TXT", the search can find the source
      // itself; the second comparison keeps it from being deleted before the rename.
      if (old->filename() != fs::path(name) && old->filename() != source->filename()) fs::remove(*old, ec);
    }
    fs::rename(*source, setting_.target / name, ec);
    if (ec) return FailErrno(ec.value(), (setting_.target / name).string());
    // The rename itself reaches the disk with the directory.
    SyncDirectory(setting_.target);
    return {};
  }
  const std::string drive = MtoolsDrive();
  // mren does not replace: the old file goes first (the new one is
  // complete under its own name by now).
  std::vector<std::string> names;
  // The listing shows whether there is an old file at all, as mdel reports an error for a name it
  // cannot find. If the listing fails, nothing has been deleted yet.
  if (FloppyResult l = List(names); !l.ok()) return l;
  for (const std::string& n : names) {
    if (Cp437Upper(n) == name) {
      if (FloppyResult d = MtoolsOutcome(RunMtools("mdel", {drive + name})); !d.ok()) return d;
    }
  }
  return MtoolsOutcome(RunMtools("mren", {drive + Cp437Upper(from), name}));
}

// Both outputs are set before the first check, so after a failure the caller finds 0 bytes free
// and a cluster of 512.
FloppyResult FloppyDrive::FreeSpace(uintmax_t& free_bytes, uintmax_t& cluster_bytes) {
  free_bytes = 0;
  cluster_bytes = 512;
  if (FloppyResult r = Ready(); !r.ok()) return r;
  if (setting_.kind == DriveKind::kDirectory) {
    std::error_code ec;
    const fs::space_info info = fs::space(setting_.target, ec);
    if (ec) return FailErrno(ec.value(), setting_.target.string());
    // The space open to ordinary users, which can be less than all free blocks.
    free_bytes = info.available;
    cluster_bytes = 4096;
    return {};
  }
  ProgramResult dir = RunMtools("mdir", {MtoolsDrive()});
  if (FloppyResult r = MtoolsOutcome(dir); !r.ok()) return r;
  const size_t at = dir.out.find("bytes free");
  if (at == std::string::npos) return Fail(FloppyStatus::kFailed, "mdir: " + Trim(dir.out));
  // Only the line with "bytes free" counts, from its start up to those words. Gathering just the
  // digits skips the grouping, so "1 457 664 bytes free" gives 1457664.
  const size_t line = dir.out.rfind('\n', at);
  for (size_t i = line == std::string::npos ? 0 : line + 1; i < at; ++i) {
    if (dir.out[i] >= '0' && dir.out[i] <= '9') free_bytes = free_bytes * 10 + static_cast<uintmax_t>(dir.out[i] - '0');
  }
  ProgramResult info = RunMtools("minfo", {MtoolsDrive()});
  // A failure of minfo is no error for the caller: the free space is known and the cluster size
  // stays at 512.
  if (info.exit_code == 0) {
    // Joins the digits between the key and the end of its line; 0 means that the key or a number
    // is absent.
    auto number_after = [&](const std::string& key) -> uintmax_t {
      const size_t k = info.out.find(key);
      if (k == std::string::npos) return 0;
      uintmax_t v = 0;
      for (size_t i = k + key.size(); i < info.out.size() && info.out[i] != '\n'; ++i) {
        if (info.out[i] >= '0' && info.out[i] <= '9') v = v * 10 + static_cast<uintmax_t>(info.out[i] - '0');
      }
      return v;
    };
    const uintmax_t sector = number_after("sector size:");
    const uintmax_t sectors = number_after("cluster size:");
    // A sector size of 512 and 2 sectors per cluster give 1024. Both must be known, or the product
    // would be 0.
    if (sector > 0 && sectors > 0) cluster_bytes = sector * sectors;
  }
  return {};
}

// A name that fails the check is reported as not found, without touching the drive. The data goes
// straight to dest, with no temporary name as in CopyTo.
FloppyResult FloppyDrive::CopyFrom(const std::string& dos_name, const fs::path& dest) {
  if (!IsSafeDosName(dos_name)) return Fail(FloppyStatus::kNotFound, Cp437ToUtf8(dos_name));
  if (FloppyResult r = Ready(); !r.ok()) return r;
  if (setting_.kind == DriveKind::kDirectory) {
    std::optional<fs::path> found = FindFileNoCase(setting_.target, dos_name);
    if (!found) return Fail(FloppyStatus::kNotFound, Cp437ToUtf8(dos_name));
    return CopyFileSynced(*found, dest);
  }
  // The two options let mcopy overwrite an existing file without asking; nobody is there to answer
  // a prompt.
  return MtoolsOutcome(RunMtools("mcopy", {"-n", "-o", MtoolsDrive() + Cp437Upper(dos_name), dest.string()}));
}

// The list is emptied first, so names from an earlier call never mix with the new ones. On a
// directory drive, subdirectories are left out.
FloppyResult FloppyDrive::List(std::vector<std::string>& names) {
  names.clear();
  if (FloppyResult r = Ready(); !r.ok()) return r;
  if (setting_.kind == DriveKind::kDirectory) {
    std::error_code ec;
    // If the directory cannot be opened, the loop does not run and the error is picked up below
    // it.
    for (const fs::directory_entry& e : fs::directory_iterator(setting_.target, ec)) {
      if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
    }
    if (ec) return FailErrno(ec.value(), setting_.target.string());
    return {};
  }
  ProgramResult out = RunMtools("mdir", {"-b", MtoolsDrive()});
  FloppyResult r = MtoolsOutcome(out);
  if (!r.ok()) return r;
  size_t pos = 0;
  while (pos < out.out.size()) {
    size_t end = out.out.find('\n', pos);
    if (end == std::string::npos) end = out.out.size();
    std::string line = Trim(out.out.substr(pos, end - pos));
    pos = end + 1;
    // The short listing puts drive and path before the name: "a:/BRIEF.TXT" becomes "BRIEF.TXT". A
    // line that ends in a slash becomes empty and is dropped.
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos) line = line.substr(slash + 1);
    if (!line.empty()) names.push_back(line);
  }
  return {};
}

// Letter case does not matter on a directory drive: the name found there is the one removed. A
// file that does not exist is an error, not a silent success.
FloppyResult FloppyDrive::Remove(const std::string& dos_name) {
  if (!IsSafeDosName(dos_name)) return Fail(FloppyStatus::kNotFound, Cp437ToUtf8(dos_name));
  if (FloppyResult r = Ready(); !r.ok()) return r;
  if (setting_.kind == DriveKind::kDirectory) {
    std::optional<fs::path> found = FindFileNoCase(setting_.target, dos_name);
    if (!found) return Fail(FloppyStatus::kNotFound, Cp437ToUtf8(dos_name));
    std::error_code ec;
    fs::remove(*found, ec);
    if (ec) return FailErrno(ec.value(), found->string());
    return {};
  }
  return MtoolsOutcome(RunMtools("mdel", {MtoolsDrive() + Cp437Upper(dos_name)}));
}

// Success gives an empty text. The fixed messages speak of copying, so they suit the copy
// operations; kFailed leaves the switch and gets its text from the detail.
std::string FloppyMessage(const FloppyResult& result, char letter) {
  const std::string drive = std::string(1, (letter == 'b' || letter == 'B') ? 'B' : 'A') + ":";
  switch (result.status) {
    case FloppyStatus::kOk:
      return "";
    case FloppyStatus::kNotReady:
      return "Laufwerk " + drive + " ist nicht bereit !!! Datei nicht kopiert !!!";
    case FloppyStatus::kFull:
      return "Diskette in Laufwerk " + drive + " ist voll !!! Datei nicht kopiert !!!";
    case FloppyStatus::kNotFound:
      return "Datei nicht gefunden !!! Nichts kopiert !!!";
    case FloppyStatus::kFailed:
      break;
  }
  // The system's or the tool's own words, without the path they name.
  const size_t colon = result.detail.rfind(": ");
  // Cuts after the last colon and blank: "/d/BRIEF.TXT: Permission denied" leaves "Permission
  // denied". A detail without them is used whole.
  const std::string cause = colon == std::string::npos ? result.detail : result.detail.substr(colon + 2);
  if (cause.empty()) return "Kopieren auf Laufwerk " + drive + " fehlgeschlagen !!!";
  std::string text = "Kopieren auf Laufwerk " + drive + " fehlgeschlagen: " + Utf8ToCp437(cause) + " !!!";
  // Kept to one row of 80 columns. The text is CP437 by now, one byte for each character, so the
  // cut cannot split one; a long cause loses its end and the exclamation marks.
  if (text.size() > 80) text.resize(80);
  return text;
}

}  // namespace kal
