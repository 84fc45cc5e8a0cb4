#include "backup/archive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/cp437.h"
#include "platform/numbers.h"
#include "platform/process.h"

namespace kal {

namespace {

// What the archive tools get: no terminal to ask questions on, output kept.
RunOptions ToolOptions(const fs::path& working_dir) {
  RunOptions o;
  o.capture = true;
  o.input = std::string();
  o.working_dir = working_dir.string();
  return o;
}

std::string ToolText(const ProgramResult& r) {
  std::string text = r.err.empty() ? r.out : r.err;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

bool SameName(const std::string& a, const std::string& b) { return Cp437Upper(a) == Cp437Upper(b); }

}  // namespace

std::vector<ArchiveEntry> ParseListing(const std::string& out, bool& unsafe) {
  std::vector<ArchiveEntry> entries;
  std::istringstream in(out);
  std::string line;
  int rules = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("----------", 0) == 0) {
      ++rules;
      continue;
    }
    if (rules != 1) continue;
    std::vector<std::string> tokens;
    std::istringstream words(line);
    for (std::string w; words >> w;) tokens.push_back(w);
    if (tokens.size() < 7) {
      unsafe = true;  // a line that is no plain member
      continue;
    }
    // A link is listed as "NAME -> TARGET": never a plain file.
    if (std::find(tokens.begin(), tokens.end(), "->") != tokens.end()) {
      unsafe = true;
      continue;
    }
    ArchiveEntry e;
    e.name = tokens.back();
    const std::string& size = tokens[tokens.size() - 6];
    // Digits only: strtoull took a sign ("-1" became the largest size).
    const std::optional<int64_t> bytes = size.empty() || size[0] == '+' || size[0] == '-'
                                             ? std::nullopt
                                             : PlainWhole(size, 0, std::numeric_limits<int64_t>::max());
    if (!bytes) {
      unsafe = true;
      continue;
    }
    e.size = static_cast<uintmax_t>(*bytes);
    if (!IsSafeDosName(e.name)) unsafe = true;
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {

// An LZH member header carries "-lh" or "-lz" and the method letter at
// bytes 2 to 6; a file without it is no archive (lhasa lists such a file
// as an empty archive).
bool LooksLikeLzh(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[7] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 7) return false;
  return head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
}

BackupResult BackupFail(BackupStatus s, std::string detail) { return BackupResult{s, std::move(detail)}; }

BackupStatus FromFloppy(FloppyStatus s) {
  switch (s) {
    case FloppyStatus::kOk: return BackupStatus::kOk;
    case FloppyStatus::kFull: return BackupStatus::kFull;
    case FloppyStatus::kNotReady: return BackupStatus::kNotReady;
    default: return BackupStatus::kFailed;
  }
}

bool OnDrive(FloppyDrive& drive, const std::string& name, FloppyResult& listing) {
  std::vector<std::string> names;
  listing = drive.List(names);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name); });
}

RestoreResult RestoreFail(RestoreStatus s, std::string detail) { return RestoreResult{s, std::move(detail), {}}; }

RestoreStatus FromArchive(ArchiveStatus s) {
  switch (s) {
    case ArchiveStatus::kOk: return RestoreStatus::kOk;
    case ArchiveStatus::kNotArchive: return RestoreStatus::kNotArchive;
    case ArchiveStatus::kDamaged: return RestoreStatus::kDamaged;
    case ArchiveStatus::kUnsafeNames: return RestoreStatus::kUnsafeNames;
    default: return RestoreStatus::kFailed;
  }
}

}  // namespace

ArchiveCheck CheckArchive(const fs::path& archive) {
  ArchiveCheck c;
  if (!LooksLikeLzh(archive)) {
    c.status = ArchiveStatus::kNotArchive;
    c.detail = archive.filename().string() + ": no LZH archive";
    return c;
  }
  const fs::path dir = archive.parent_path();
  const ProgramResult test = RunProgram("lhasa", {"tq", archive.string()}, ToolOptions(dir));
  if (!test.started) {
    c.status = ArchiveStatus::kFailed;
    c.detail = "lhasa cannot be started";
    return c;
  }
  if (test.exit_code != 0) {
    c.status = ArchiveStatus::kDamaged;
    c.detail = ToolText(test);
    return c;
  }
  const ProgramResult list = RunProgram("lhasa", {"l", archive.string()}, ToolOptions(dir));
  if (list.exit_code != 0) {
    c.status = ArchiveStatus::kDamaged;
    c.detail = ToolText(list);
    return c;
  }
  bool unsafe = false;
  c.entries = ParseListing(list.out, unsafe);
  if (unsafe) {
    c.status = ArchiveStatus::kUnsafeNames;
    c.detail = "member names with paths or links";
  } else if (c.entries.empty()) {
    c.status = ArchiveStatus::kNotArchive;
    c.detail = "no members";
  }
  return c;
}

bool HoldsAll(const std::vector<ArchiveEntry>& members, const std::vector<ArchiveEntry>& expected) {
  for (const ArchiveEntry& want : expected) {
    const bool found = std::any_of(members.begin(), members.end(), [&](const ArchiveEntry& m) {
      return SameName(m.name, want.name) && m.size == want.size;
    });
    if (!found) return false;
  }
  return true;
}

std::vector<ArchiveEntry> MatchingFiles(const fs::path& dir, const std::vector<std::string>& patterns) {
  std::vector<ArchiveEntry> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code sec;
    if (!fs::is_regular_file(it->symlink_status(sec))) continue;
    const bool wanted = std::any_of(patterns.begin(), patterns.end(),
                                    [&](const std::string& p) { return DosWildcardMatch(p, name); });
    if (!wanted) continue;
    files.push_back(ArchiveEntry{name, fs::file_size(it->path(), sec)});
  }
  return files;
}

BackupResult BackupToDrive(FloppyDrive& drive, const fs::path& data_dir, const std::vector<ArchiveEntry>& files,
                           const std::string& archive_name, bool daily, const fs::path& work_dir) {
  const std::string name = Cp437Upper(archive_name);
  if (!IsSafeDosName(name)) return BackupFail(BackupStatus::kFailed, "archive name " + Cp437ToUtf8(name));
  if (files.empty()) return BackupFail(BackupStatus::kFailed, "no files");
  const fs::path staged = work_dir / name;
  std::error_code ec;
  fs::remove(staged, ec);

  // A patient archive already on the disk is updated: it is fetched first,
  // and one that cannot be read is left alone rather than overwritten.
  FloppyResult listing;
  const bool present = OnDrive(drive, name, listing);
  if (!listing.ok()) return BackupFail(FromFloppy(listing.status), listing.detail);
  if (present && !daily) {
    if (FloppyResult r = drive.CopyFrom(name, staged); !r.ok()) return BackupFail(FromFloppy(r.status), r.detail);
    const ArchiveCheck old = CheckArchive(staged);
    if (!old.ok()) return BackupFail(BackupStatus::kBadTarget, old.detail);
  }

  // jlha keeps the names it is given: it runs in the data directory with
  // bare names. "u1o5": update, header level 1, -lh5-.
  std::vector<std::string> args = {"u1o5", staged.string()};
  for (const ArchiveEntry& f : files) args.push_back(f.name);
  const ProgramResult made = RunProgram("lha", args, ToolOptions(data_dir));
  if (!made.started) return BackupFail(BackupStatus::kFailed, "lha cannot be started");
  fs::remove(fs::path(staged).replace_extension(".bak"), ec);  // jlha's copy of an updated archive
  const ArchiveCheck built = CheckArchive(staged);
  if (!built.ok() || !HoldsAll(built.entries, files)) {
    return BackupFail(BackupStatus::kFailed, built.ok() ? "archive incomplete: " + ToolText(made) : built.detail);
  }

  FloppyResult copied = drive.CopyTo(staged, name);
  if (copied.status == FloppyStatus::kFull && daily && present) {
    // No room for the old daily archive and the new one side by side.
    if (FloppyResult r = drive.Remove(name); !r.ok()) return BackupFail(FromFloppy(r.status), r.detail);
    copied = drive.CopyTo(staged, name);
  }
  if (!copied.ok()) return BackupFail(FromFloppy(copied.status), copied.detail);

  // Read back from the disk: only an archive that lists whole there counts.
  const fs::path back = work_dir / "READBACK.LZH";
  if (FloppyResult r = drive.CopyFrom(name, back); !r.ok()) return BackupFail(FromFloppy(r.status), r.detail);
  const ArchiveCheck check = CheckArchive(back);
  fs::remove(back, ec);
  if (!check.ok() || !HoldsAll(check.entries, files)) {
    return BackupFail(BackupStatus::kFailed, check.ok() ? "archive on the disk incomplete" : check.detail);
  }
  return {};
}

RestoreResult RestoreFromDrive(FloppyDrive& drive, const std::vector<std::string>& archives,
                               const std::vector<std::string>& patterns, const fs::path& data_dir,
                               const fs::path& work_dir) {
  RestoreResult result;
  bool any_member = false;
  for (const std::string& archive : archives) {
    if (!IsSafeDosName(archive)) return RestoreFail(RestoreStatus::kNotFound, Cp437ToUtf8(archive));
    const fs::path staged = work_dir / "RESTORE.LZH";
    const fs::path out = work_dir / "x";
    std::error_code ec;
    fs::remove(staged, ec);
    fs::remove_all(out, ec);
    if (FloppyResult r = drive.CopyFrom(archive, staged); !r.ok()) {
      const RestoreStatus s = r.status == FloppyStatus::kNotReady   ? RestoreStatus::kNotReady
                              : r.status == FloppyStatus::kNotFound ? RestoreStatus::kNotFound
                                                                    : RestoreStatus::kFailed;
      return RestoreFail(s, r.detail);
    }
    // Every member is tested and every name checked before anything is
    // written.
    const ArchiveCheck check = CheckArchive(staged);
    if (!check.ok()) return RestoreFail(FromArchive(check.status), check.detail);
    std::vector<ArchiveEntry> chosen;
    for (const ArchiveEntry& e : check.entries) {
      const bool wanted = patterns.empty() || std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                            return DosWildcardMatch(p, e.name);
                          });
      if (wanted) chosen.push_back(e);
    }
    if (chosen.empty()) continue;
    any_member = true;
    fs::create_directory(out, ec);
    if (ec) return RestoreFail(RestoreStatus::kFailed, out.string() + ": " + ec.message());
    const ProgramResult x = RunProgram("lhasa", {"xqf", staged.string()}, ToolOptions(out));
    if (!x.started) return RestoreFail(RestoreStatus::kFailed, "lhasa cannot be started");
    if (x.exit_code != 0) return RestoreFail(RestoreStatus::kDamaged, ToolText(x));
    // Everything chosen must be there, whole, before the first file moves.
    std::vector<std::pair<fs::path, std::string>> moves;
    for (const ArchiveEntry& e : chosen) {
      std::optional<fs::path> got = FindFileNoCase(out, e.name);
      std::error_code sec;
      if (!got || !fs::is_regular_file(fs::symlink_status(*got, sec)) || fs::file_size(*got, sec) != e.size) {
        return RestoreFail(RestoreStatus::kFailed, e.name + ": not extracted whole");
      }
      moves.emplace_back(*got, Cp437Upper(e.name));
    }
    for (const auto& [from, name] : moves) {
      // A restored result file is patient data: for the owner only (or the
      // group of a directory shared on purpose), whatever the archive held.
      fs::permissions(from, static_cast<fs::perms>(PrivateFileMode(data_dir)), ec);
      const fs::path to = data_dir / name;
      // A file of this name in another case would stay beside the new one.
      std::optional<fs::path> old = FindFileNoCase(data_dir, name);
      fs::rename(from, to, ec);
      if (ec) return RestoreFail(RestoreStatus::kFailed, to.string() + ": " + ec.message());
      if (old && old->filename() != to.filename()) fs::remove(*old, ec);
      result.restored.push_back(name);
    }
    SyncDirectory(data_dir);
  }
  if (!any_member) return RestoreFail(RestoreStatus::kNotFound, "no member matches");
  return result;
}

FloppyFormat FloppyFormatOf(char format) {
  switch (format) {
    case '2': return {82, 2, 10};
    case '3': return {82, 2, 18};
    case '4': return {41, 2, 10};
    default: return {82, 2, 21};
  }
}

FormatResult FormatDrive(FloppyDrive& drive, char format) {
  const DriveSetting& setting = drive.setting();
  if (setting.kind == DriveKind::kDirectory) return FormatResult{FormatStatus::kDirectory, setting.target.string()};
  const FloppyFormat f = FloppyFormatOf(format);
  std::error_code ec;
  const fs::file_status st = fs::status(setting.target, ec);
  if (fs::is_regular_file(st)) {
    // An image file takes the size of the format it is given.
    const uintmax_t size = static_cast<uintmax_t>(f.tracks) * f.heads * f.sectors * 512;
    fs::resize_file(setting.target, size, ec);
    if (ec) return FormatResult{FormatStatus::kFailed, setting.target.string() + ": " + ec.message()};
  } else if (ec || !fs::exists(st)) {
    return FormatResult{FormatStatus::kFailed, setting.target.string() + ": " + std::strerror(ENOENT)};
  }
  const ProgramResult r =
      drive.RunMtools("mformat", {"-t", std::to_string(f.tracks), "-h", std::to_string(f.heads), "-s",
                                  std::to_string(f.sectors), drive.MtoolsDrive()});
  if (!r.started) return FormatResult{FormatStatus::kFailed, "mformat cannot be started"};
  if (r.exit_code != 0) return FormatResult{FormatStatus::kFailed, ToolText(r)};
  return {};
}

std::vector<std::string> DeleteMatching(const fs::path& data_dir, const std::string& pattern,
                                        const std::vector<ArchiveEntry>& only) {
  std::vector<std::string> failed;
  if (pattern.find_first_of("/\\:") != std::string::npos) return {pattern};
  for (const ArchiveEntry& f : MatchingFiles(data_dir, {pattern})) {
    if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const ArchiveEntry& o) {
          return o.name == f.name && o.size == f.size;
        }))
      continue;
    std::error_code ec;
    fs::remove(data_dir / f.name, ec);
    if (ec) failed.push_back(f.name);
  }
  return failed;
}

WorkDir::WorkDir(const fs::path& parent) {
  std::string tmpl = (parent / ".kal-backup-XXXXXX").string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
}

WorkDir::~WorkDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace kal
