/*
 * Moves result files between a data directory and floppy drives as LZH archives, and also formats
 * drives, deletes saved files and manages staging directories. A backup gathers files into groups,
 * merges them with the archive on the disk if that one is to be extended, builds the new archive
 * in memory, stages it in the work directory, copies it to the drive, then fetches and decodes it
 * again before it reports files as saved. A restore runs the other way: it decodes all archives
 * into memory, settles conflicts, stages the files, then renames them into place with a way back.
 * Names are compared in CP437 upper case and turned into UTF-8 for messages. The saved list of a
 * backup can be handed to the deletion step, which compares the bytes once more. Both directions
 * need a work directory that lives until the call returns.
 */
#include "backup/archive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "backup/lzh_writer.h"
#include "backup/patient_files.h"
#include "framework/run_lock.h"
#include "platform/fatal.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace kal {

namespace {

// Shared by WorkDir, which creates directories with this prefix, and RemoveStaleWorkDirs, which
// removes unlocked ones that carry it. Change it for both together, and choose nothing that other
// directories in the same place could begin with.
constexpr char kWorkPrefix[] = ".kal-backup-";

bool SameName(const std::string& a, const std::string& b) { return Cp437Upper(a) == Cp437Upper(b); }

std::string U8(const std::string& cp437) { return Cp437ToUtf8(cp437); }

std::string DriveName(const FloppyDrive& drive) { return std::string(1, drive.letter()) + ":"; }

// The system's or the tool's own words of a failure, without the path
// they name (the message names the file and the drive itself).
std::string Cause(const FloppyResult& r) {
  // Cuts at the last ": ", so "a: b: c" gives "c"; a text without that separator is returned
  // whole.
  const size_t colon = r.detail.rfind(": ");
  return colon == std::string::npos ? r.detail : r.detail.substr(colon + 2);
}

BackupResult BackupFail(BackupStatus s, std::string detail) {
  BackupResult r;
  r.status = s;
  r.detail = std::move(detail);
  return r;
}

// Statuses not listed here, kNotFound among them, become kFailed.
BackupStatus FromFloppy(FloppyStatus s) {
  switch (s) {
    case FloppyStatus::kOk: return BackupStatus::kOk;
    case FloppyStatus::kFull: return BackupStatus::kFull;
    case FloppyStatus::kNotReady: return BackupStatus::kNotReady;
    default: return BackupStatus::kFailed;
  }
}

RestoreResult RestoreFail(RestoreStatus s, std::string detail) {
  RestoreResult r;
  r.status = s;
  r.detail = std::move(detail);
  return r;
}

RestoreStatus FromCheck(LzhReadStatus s) {
  switch (s) {
    case LzhReadStatus::kOk: return RestoreStatus::kOk;
    case LzhReadStatus::kNotArchive: return RestoreStatus::kNotArchive;
    case LzhReadStatus::kDamaged: return RestoreStatus::kDamaged;
    case LzhReadStatus::kUnknownMethod: return RestoreStatus::kUnknownMethod;
    case LzhReadStatus::kUnsafeName: return RestoreStatus::kUnsafeNames;
  }
  return RestoreStatus::kFailed;
}

// The drive's file of this name (any case), or nothing; a listing failure
// goes to `listing`.
std::optional<std::string> OnDrive(FloppyDrive& drive, const std::string& name, FloppyResult& listing) {
  std::vector<std::string> names;
  listing = drive.List(names);
  for (const std::string& n : names) {
    if (SameName(n, name)) return n;
  }
  return std::nullopt;
}

// Fetches a file of the drive into memory (through a copy in work_dir,
// removed again).
FloppyResult Fetch(FloppyDrive& drive, const std::string& name, const fs::path& work_dir, std::string& bytes) {
  // The local name is fixed, so two fetches must not run at the same time in one work_dir. An old
  // copy is removed first so that its bytes cannot be taken for those of this fetch.
  const fs::path local = work_dir / "FETCH.TMP";
  std::error_code ec;
  fs::remove(local, ec);
  FloppyResult r = drive.CopyFrom(name, local);
  if (r.ok()) {
    std::string error;
    if (!ReadRegularFile(local, bytes, error)) r = FloppyResult{FloppyStatus::kFailed, local.string() + ": " + error};
  }
  fs::remove(local, ec);
  return r;
}

// Returns true once the bytes are written and flushed and the file is closed. On failure a partial
// file can remain; RestoreFromDrive removes it itself, and a staged backup goes with its work
// directory.
bool WriteWhole(const fs::path& file, const std::string& bytes, std::string& error) {
  const int fd = OpenPrivateFile(file, PrivateOpen::kTruncate);
  if (fd < 0) {
    error = file.filename().string() + ": " + SystemErrorTextUtf8(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from `done`; an interrupted
    // call is simply repeated.
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = file.filename().string() + ": " + SystemErrorTextUtf8(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  // The fsync result is stored first so that the descriptor is closed in either case. Flushing
  // here matters for a restore, which renames the file into the data directory afterwards.
  const bool synced = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !synced) {
    error = file.filename().string() + ": " + SystemErrorTextUtf8(errno);
    return false;
  }
  return true;
}

// A file that cannot be examined gets time 0; the backup goes on, since the time is only recorded
// with the archive member.
std::time_t ModifiedAt(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// An empty list matches nothing. Callers that mean "everything" decide that themselves: a backup
// through choice.all, a restore by testing for an empty list.
bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return DosWildcardMatch(p, name); });
}

// The result name of a result or companion name (upper case).
std::string GroupOf(const std::string& name) {
  if (std::optional<std::string> owner = CompanionOwner(name)) return Cp437Upper(*owner);
  return Cp437Upper(name);
}

// Renames a result name to run number `run` ("MUELLER.N01", 99 ->
// "MUELLER.N99"); a companion follows its result.
std::string WithRun(const std::string& name, int run) {
  const std::string group = GroupOf(name);
  std::string renamed = group;
  const size_t dot = renamed.find('.');
  renamed[dot + 2] = static_cast<char>('0' + run / 10);
  renamed[dot + 3] = static_cast<char>('0' + run % 10);
  // Whatever the canonical name has beyond the length of the result name is put back, which is how
  // a companion keeps its own ending.
  return CanonicalName(renamed + CanonicalName(name).substr(group.size()));
}

// A member name that names no place: no separator, drive or control
// character, and no name of the program's own (a leading point).
bool IsPlainMemberName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char ch : name) {
    // Without the cast, CP437 letters above 127 would be negative where char is signed and would
    // be refused as control characters.
    const auto c = static_cast<uint8_t>(ch);
    if (c < 32 || c == 0x7F || ch == '/' || ch == '\\' || ch == ':') return false;
  }
  return true;
}

// A member that becomes a file of erg_inf: a safe DOS name or a companion.
// Others (two points, names DOS forbids) stay in the archive.
bool IsRestorableName(const std::string& name) { return IsSafeDosName(name) || CompanionOwner(name).has_value(); }

// The unit a backup works on: its files are saved together, left out together while the run is
// live, and compared as a whole with what the archive holds.
struct Group {
  std::string result;              // upper case
  std::vector<SavedFile> files;    // the result file first
};

}  // namespace

// The name is cut at its first point, so "tag-dasi.lzh" becomes "TAG-DASI.$$$".
// RecoverInterruptedCopies relies on this form to derive the final name again.
std::string ArchiveTempName(const std::string& archive_name) {
  const std::string upper = Cp437Upper(archive_name);
  return upper.substr(0, upper.find('.')) + ".$$$";
}

// Entries are handed over only when all checks pass, so a failed check has a status and a cause
// but no entries. Names that DOS forbids can still pass here; RestoreFromDrive is the one that
// skips them.
ArchiveCheck CheckArchiveBytes(const std::string& bytes, const std::string& archive_name) {
  ArchiveCheck c;
  LzhReadResult r = ReadLzhArchive(bytes);
  c.status = r.status;
  const std::string archive = U8(archive_name);
  const std::string member = U8(CanonicalName(r.member));
  switch (r.status) {
    case LzhReadStatus::kOk:
      break;
    case LzhReadStatus::kNotArchive:
      c.detail = archive + " ist kein LZH-Archiv";
      return c;
    case LzhReadStatus::kDamaged:
      c.detail = archive + " ist beschädigt" + (member.empty() ? "" : " (" + member + ")");
      return c;
    case LzhReadStatus::kUnknownMethod:
      c.detail = member + " in " + archive + ": unbekannte Methode";
      return c;
    case LzhReadStatus::kUnsafeName:
      c.detail = archive + " enthält unzulässige Namen (" + member + ")";
      return c;
  }
  // The reader's own verdict is not enough: a decoded archive is still refused if one of its names
  // contains a separator, a drive colon or a control character, or begins with a point.
  for (const LzhEntry& e : r.entries) {
    if (!IsPlainMemberName(e.name)) {
      c.status = LzhReadStatus::kUnsafeName;
      c.detail = archive + " enthält unzulässige Namen (" + U8(e.name) + ")";
      return c;
    }
  }
  // An archive without members counts as no archive, so callers that get ok() can rely on at least
  // one entry.
  if (r.entries.empty()) {
    c.status = LzhReadStatus::kNotArchive;
    c.detail = archive + " ist leer";
    return c;
  }
  c.entries = std::move(r.entries);
  return c;
}

ArchiveCheck CheckArchive(const fs::path& archive) {
  std::string bytes, error;
  if (!ReadRegularFile(archive, bytes, error)) {
    ArchiveCheck c;
    c.status = LzhReadStatus::kNotArchive;
    c.detail = archive.filename().string() + ": " + error;
    return c;
  }
  return CheckArchiveBytes(bytes, archive.filename().string());
}

// Looks at each name ending in ".$$$" with at least one character before it. "TAG-DASI.$$$" that
// decodes whole is renamed to "TAG-DASI.LZH". If a whole file cannot be renamed it stays under its
// temporary name, as the second branch applies only to files that are not whole. A drive that
// cannot be listed yields an empty result.
std::vector<std::string> RecoverInterruptedCopies(FloppyDrive& drive, const fs::path& work_dir) {
  std::vector<std::string> completed;
  std::vector<std::string> names;
  if (!drive.List(names).ok()) return completed;
  for (const std::string& n : names) {
    const std::string upper = Cp437Upper(n);
    if (upper.size() < 5 || upper.substr(upper.size() - 4) != ".$$$") continue;
    const std::string target = upper.substr(0, upper.size() - 4) + ".LZH";
    std::string bytes;
    const bool whole = Fetch(drive, n, work_dir, bytes).ok() && CheckArchiveBytes(bytes, n).ok();
    if (whole && drive.Rename(n, target).ok()) {
      completed.push_back(target);
    } else if (!whole) {
      drive.Remove(n);
    }
  }
  return completed;
}

// Works in this order: select, read, merge, write, read back, compare with the data directory
// again. Files enter `saved` only in the last step, so an early return never offers one for
// deletion.
BackupResult BackupToDrive(FloppyDrive& drive, const fs::path& data_dir, const BackupChoice& choice,
                           const std::string& archive_name, bool daily, const fs::path& work_dir) {
  const std::string name = Cp437Upper(archive_name);
  const std::string d = DriveName(drive);
  if (!IsSafeDosName(name)) return BackupFail(BackupStatus::kFailed, "Archivname " + U8(name) + " unzulässig");

  // What is to be saved: the chosen result files with their companions;
  // every other name stays out and is named.
  BackupResult result;
  // Failures are returned as new results, so the lists gathered in `result` from here on reach the
  // caller only when the backup succeeds.
  const DataDirScan scan = ScanDataDir(data_dir);
  result.left_out = scan.strays;
  std::map<std::string, Group> groups;
  auto chosen = [&](const std::string& result_name) { return choice.all || Matches(choice.patterns, result_name); };
  for (const std::string& r : scan.results) {
    if (chosen(r)) groups[Cp437Upper(r)].result = Cp437Upper(r);
  }
  // A companion whose result file is gone still opens a group under its owner's name, so it is
  // saved as well.
  for (const std::string& c : scan.companions) {
    const std::string owner = GroupOf(c);
    if (chosen(owner)) groups[owner].result = owner;
  }
  if (groups.empty()) return BackupFail(BackupStatus::kFailed, "keine Ergebnisdateien ausgewählt");
  std::vector<SavedFile> files;
  std::map<std::string, std::time_t> mtimes;
  for (auto it = groups.begin(); it != groups.end();) {
    Group& g = it->second;
    std::vector<std::string> names;
    for (const std::string& r : scan.results) {
      if (SameName(r, g.result)) names.push_back(r);
    }
    for (const std::string& c : scan.companions) {
      if (GroupOf(c) == g.result) names.push_back(c);
    }
    const std::string first = names.front();
    // The lock is tested under the name found in the directory and, if that differs, under the
    // upper-case result name. They differ when the file is spelled in another case, or when the
    // group has only companions and `first` is one of them.
    if (ResultFileBusy(data_dir / first) || (first != g.result && ResultFileBusy(data_dir / g.result))) {
      result.busy.push_back(U8(first));
      it = groups.erase(it);
      continue;
    }
    for (const std::string& n : names) {
      SavedFile f{n, {}};
      std::string error;
      if (!ReadRegularFile(data_dir / n, f.data, error)) {
        return BackupFail(BackupStatus::kFailed, U8(n) + " nicht lesbar: " + error);
      }
      mtimes[n] = ModifiedAt(data_dir / n);
      // The bytes are kept twice: in the group for comparison with the old archive, and in `files`
      // for the checks after the copy.
      g.files.push_back(f);
      files.push_back(std::move(f));
    }
    ++it;
  }
  if (files.empty()) {
    return BackupFail(BackupStatus::kFailed, (result.busy.empty() ? "nichts" : result.busy.front()) + " läuft gerade");
  }

  // The archive: a fresh one for the day; a patient archive already on
  // the disk keeps every member, and another version of a chosen file
  // moves to a free run number.
  FloppyResult listing;
  // Keeps the drive's own spelling of the name, which the later fetch and removal use.
  const std::optional<std::string> present = OnDrive(drive, name, listing);
  if (!listing.ok()) return BackupFail(FromFloppy(listing.status), "Laufwerk " + d + " " + Cause(listing));
  std::vector<LzhMember> members;
  uintmax_t old_size = 0;
  if (present && !daily) {
    std::string old_bytes;
    if (FloppyResult r = Fetch(drive, *present, work_dir, old_bytes); !r.ok()) {
      return BackupFail(FromFloppy(r.status), U8(name) + " auf " + d + " " + Cause(r));
    }
    {
      // The old archive must decode completely before it is extended, as the new one is built from
      // its members and takes its place. At this point nothing on the drive has been altered.
      const ArchiveCheck old = CheckArchiveBytes(old_bytes, name);
      if (!old.ok()) return BackupFail(BackupStatus::kBadTarget, old.detail + " (Laufwerk " + d + ")");
      std::set<std::string> seen;
      for (const LzhEntry& e : old.entries) {
        const std::string canonical = CanonicalName(e.name);
        if (!seen.insert(canonical).second) {
          return BackupFail(BackupStatus::kBadTarget, U8(name) + " enthält " + U8(canonical) + " zweimal");
        }
        members.push_back(LzhMember{canonical, e.data, static_cast<std::time_t>(e.timestamp)});
      }
    }
  }
  auto member_named = [&](const std::string& n) {
    return std::find_if(members.begin(), members.end(), [&](const LzhMember& m) { return SameName(m.name, n); });
  };
  // Result names in the data directory count as taken too, so that a version moved aside does not
  // get the name of a different run that exists there.
  auto name_taken = [&](const std::string& n) {
    return member_named(n) != members.end() ||
           std::any_of(scan.results.begin(), scan.results.end(), [&](const std::string& r) { return SameName(r, n); });
  };
  for (const auto& [key, g] : groups) {
    // Members of this run in the archive, and whether they are the same.
    std::vector<size_t> old_members;
    for (size_t i = 0; i < members.size(); ++i) {
      if (GroupOf(members[i].name) == g.result) old_members.push_back(i);
    }
    // A run is unchanged only if the archive holds as many members of it as there are files and
    // each has equal bytes. A companion added or dropped since the last backup therefore makes it
    // a different version.
    bool same = old_members.size() == g.files.size();
    for (const SavedFile& f : g.files) {
      auto m = member_named(f.name);
      same = same && m != members.end() && m->data == f.data;
    }
    if (!old_members.empty() && !same) {
      // Searches downwards from 99, away from low run numbers. If MUELLER.N01 differs and N99 is
      // taken, its old members move to N98; at 0 no name is free and the backup stops before it
      // writes to the drive.
      int run = 99;
      while (run > 0 && name_taken(WithRun(g.result, run))) --run;
      if (run == 0) return BackupFail(BackupStatus::kFailed, U8(name) + ": kein freier Name für " + U8(g.result));
      // All old members of the run get the same number, so a result and its companions stay
      // together.
      for (size_t i : old_members) members[i].name = WithRun(members[i].name, run);
      result.kept_as.push_back(U8(g.result) + " -> " + U8(WithRun(g.result, run)));
    }
    // An unchanged run keeps its present members; adding it again would put each name in the
    // archive twice and fail the check after the copy.
    if (same) continue;
    for (const SavedFile& f : g.files) members.push_back(LzhMember{CanonicalName(f.name), f.data, mtimes[f.name]});
  }
  const std::string bytes = WriteLzhArchive(members);

  // Onto the disk under the temporary name, then renamed.
  const fs::path staged = work_dir / name;
  std::string error;
  if (!WriteWhole(staged, bytes, error)) return BackupFail(BackupStatus::kFailed, error);
  const std::string temp = ArchiveTempName(name);
  FloppyResult copied = drive.CopyTo(staged, name, temp);
  if (copied.status == FloppyStatus::kFull && daily && present) {
    // The old daily archive makes room only when the new one fits alone.
    uintmax_t free_bytes = 0, cluster = 512;
    if (FloppyResult r = drive.FreeSpace(free_bytes, cluster); !r.ok()) {
      return BackupFail(FromFloppy(r.status), "Laufwerk " + d + " " + Cause(r));
    }
    // The old archive's size; unknown counts as nothing gained.
    std::string old_bytes;
    if (Fetch(drive, *present, work_dir, old_bytes).ok()) old_size = old_bytes.size();
    // Files occupy whole clusters, so both sizes are rounded up before they are compared. With
    // 512-byte clusters a new archive of 1300 bytes needs 1536; 1024 free plus an old one of 500
    // bytes, rounded to 512, is exactly enough.
    auto rounded = [&](uintmax_t n) { return (n + cluster - 1) / cluster * cluster; };
    if (rounded(bytes.size()) > free_bytes + rounded(old_size)) {
      return BackupFail(BackupStatus::kFull, std::to_string((bytes.size() + 1023) / 1024) + " KB passen nicht auf " +
                                                 d + ", alte " + U8(name) + " bleibt");
    }
    // This removal is not undone if the second copy fails, so the size test above must stay ahead
    // of it.
    if (FloppyResult r = drive.Remove(*present); !r.ok()) {
      return BackupFail(FromFloppy(r.status), U8(name) + " auf " + d + " " + Cause(r));
    }
    copied = drive.CopyTo(staged, name, temp);
  }
  std::error_code ec;
  // The staged file may go only now, because the second attempt copies it again.
  fs::remove(staged, ec);
  if (copied.status == FloppyStatus::kFull) {
    return BackupFail(BackupStatus::kFull,
                      U8(name) + " mit " + std::to_string((bytes.size() + 1023) / 1024) + " KB passt nicht auf " + d);
  }
  if (!copied.ok()) return BackupFail(FromFloppy(copied.status), U8(name) + " auf " + d + " " + Cause(copied));

  // Read back from the disk: the archive's bytes as written, and every
  // file to be saved in it once, with its own bytes.
  std::string back;
  if (FloppyResult r = Fetch(drive, name, work_dir, back); !r.ok()) {
    return BackupFail(FromFloppy(r.status), U8(name) + " auf " + d + " nicht lesbar: " + Cause(r));
  }
  if (back != bytes) return BackupFail(BackupStatus::kFailed, U8(name) + " auf " + d + " weicht vom Geschriebenen ab");
  // Equal bytes show that the drive kept what was written; decoding them shows in addition that
  // the archive itself can be read and holds the right contents.
  const ArchiveCheck check = CheckArchiveBytes(back, name);
  if (!check.ok()) return BackupFail(BackupStatus::kFailed, check.detail + " (Laufwerk " + d + ")");
  for (const SavedFile& f : files) {
    int held = 0;
    bool equal = false;
    for (const LzhEntry& e : check.entries) {
      if (!SameName(e.name, f.name)) continue;
      ++held;
      // Holds the outcome of the last match only, which is enough because more than one match is
      // refused below.
      equal = e.data == f.data;
    }
    if (held == 0) return BackupFail(BackupStatus::kFailed, U8(f.name) + " fehlt im Archiv " + U8(name));
    if (held > 1 || !equal) {
      return BackupFail(BackupStatus::kFailed, "Archiv enthält eine andere Fassung von " + U8(f.name));
    }
  }
  // A file that changed while it was saved is not the one the archive
  // holds: it is named, and never deleted for this backup.
  for (SavedFile& f : files) {
    std::string now, err;
    // The name stays as spelled in the data directory, since DeleteMatching looks entries up by
    // exact name.
    if (ReadRegularFile(data_dir / f.name, now, err) && now == f.data) {
      result.saved.push_back(std::move(f));
    } else {
      result.changed.push_back(U8(f.name));
    }
  }
  return result;
}

// Up to the staging step this only reads the data directory, so a conflict, a live run or a
// damaged archive leaves it as it was.
RestoreResult RestoreFromDrive(FloppyDrive& drive, const std::vector<std::string>& archives,
                               const std::vector<std::string>& patterns, const fs::path& data_dir,
                               const fs::path& work_dir) {
  const std::string d = DriveName(drive);
  struct Wanted {
    std::string name;  // canonical
    std::string data;
    std::string archive;
  };
  std::map<std::string, Wanted> wanted;  // by upper-case name
  std::vector<std::string> skipped;
  for (const std::string& archive : archives) {
    if (!IsSafeDosName(archive)) return RestoreFail(RestoreStatus::kNotFound, U8(archive) + ": unzulässiger Name");
    std::string bytes;
    if (FloppyResult r = Fetch(drive, archive, work_dir, bytes); !r.ok()) {
      const RestoreStatus s = r.status == FloppyStatus::kNotReady   ? RestoreStatus::kNotReady
                              : r.status == FloppyStatus::kNotFound ? RestoreStatus::kNotFound
                                                                    : RestoreStatus::kFailed;
      return RestoreFail(s, U8(archive) + " auf " + d + " " + Cause(r));
    }
    // Every member is decoded and checked before anything is written.
    ArchiveCheck check = CheckArchiveBytes(bytes, archive);
    if (!check.ok()) return RestoreFail(FromCheck(check.status), check.detail);
    std::set<std::string> in_this;
    for (LzhEntry& e : check.entries) {
      const std::string canonical = CanonicalName(e.name);
      const std::string key = Cp437Upper(canonical);
      // A member is taken if its result's name or its own name matches, so a pattern for a result
      // also brings its companions.
      if (!patterns.empty() && !Matches(patterns, GroupOf(canonical)) && !Matches(patterns, canonical)) continue;
      if (!IsRestorableName(canonical)) {
        skipped.push_back(U8(canonical));
        continue;
      }
      // The same name twice is accepted if the bytes are equal, within one archive as well as
      // across several. Otherwise there is no telling which version is wanted, and the restore
      // ends with kConflict.
      if (!in_this.insert(key).second) {
        auto it = wanted.find(key);
        if (it != wanted.end() && it->second.data == e.data) continue;
        return RestoreFail(RestoreStatus::kConflict, U8(archive) + " enthält " + U8(canonical) + " zweimal");
      }
      auto it = wanted.find(key);
      if (it != wanted.end()) {
        if (it->second.data == e.data) continue;
        return RestoreFail(RestoreStatus::kConflict,
                           U8(canonical) + " verschieden in " + U8(it->second.archive) + " und " + U8(archive));
      }
      wanted[key] = Wanted{canonical, std::move(e.data), archive};
    }
  }
  if (wanted.empty()) {
    std::string in;
    for (const std::string& a : archives) in += (in.empty() ? " in " : ", ") + U8(Cp437Upper(a));
    return RestoreFail(RestoreStatus::kNotFound, "Keine passenden Daten" + in);
  }

  // No file of a live run is replaced, and nothing but a regular file.
  RestoreResult result;
  result.skipped = skipped;
  // Points into `wanted`, which must not be changed from here on.
  std::vector<const Wanted*> writes;
  for (const auto& [key, w] : wanted) {
    const std::string group = GroupOf(w.name);
    // One live run stops the whole restore, even if its file would have turned out to be
    // unchanged.
    if (IsSavedResultName(group) && ResultFileBusy(data_dir / group)) {
      return RestoreFail(RestoreStatus::kBusy, U8(group) + " läuft gerade");
    }
    std::optional<fs::path> old = FindFileNoCase(data_dir, w.name);
    if (old) {
      std::string now, error;
      if (!ReadRegularFile(*old, now, error)) {
        return RestoreFail(RestoreStatus::kFailed, old->filename().string() + ": " + error);
      }
      // Equal bytes under another spelling are still written, so that the file ends up with its
      // canonical name.
      if (now == w.data && old->filename() == fs::path(w.name)) {
        result.unchanged.push_back(U8(w.name));
        continue;
      }
    }
    writes.push_back(&w);
  }

  // Written beside their place first, then renamed in; what a rename
  // replaced is kept (as a link) until all are in, and put back on a
  // failure.
  std::vector<fs::path> staged;
  std::error_code ec;
  auto clean_staged = [&] {
    for (const fs::path& p : staged) fs::remove(p, ec);
  };
  for (size_t i = 0; i < writes.size(); ++i) {
    // The index links the lists: staged[i] holds the data of writes[i], and "old-i" keeps what it
    // replaced.
    const fs::path p = work_dir / ("new-" + std::to_string(i));
    std::string error;
    if (!WriteWhole(p, writes[i]->data, error)) {
      fs::remove(p, ec);
      clean_staged();
      return RestoreFail(RestoreStatus::kFailed, U8(writes[i]->name) + ": " + error);
    }
    staged.push_back(p);
  }
  struct Done {
    fs::path placed;
    std::optional<fs::path> old, kept;
  };
  std::vector<Done> done;
  // Undoes completed steps, latest first. The new file is removed before the old one returns,
  // because the old name may differ in case and the rename would then leave both.
  auto roll_back = [&] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      fs::remove(it->placed, ec);
      if (it->kept) fs::rename(*it->kept, *it->old, ec);
    }
  };
  for (size_t i = 0; i < writes.size(); ++i) {
    Done step;
    step.placed = data_dir / writes[i]->name;
    step.old = FindFileNoCase(data_dir, writes[i]->name);
    if (step.old) {
      const fs::path kept = work_dir / ("old-" + std::to_string(i));
      // A hard link keeps the old contents reachable after the rename replaces the directory
      // entry, without copying them. Both link and rename need work_dir to be on the same file
      // system as data_dir.
      if (::link(step.old->c_str(), kept.c_str()) != 0) {
        const std::string why = SystemErrorTextUtf8(errno);
        roll_back();
        clean_staged();
        return RestoreFail(RestoreStatus::kFailed, step.old->filename().string() + ": " + why);
      }
      step.kept = kept;
    }
    if (::rename(staged[i].c_str(), step.placed.c_str()) != 0) {
      const std::string why = SystemErrorTextUtf8(errno);
      // This step is not yet in `done`, so it tidies up after itself. The old file is still in its
      // place, and dropping the extra link is sufficient.
      if (step.kept) fs::remove(*step.kept, ec);
      roll_back();
      clean_staged();
      return RestoreFail(RestoreStatus::kFailed, U8(writes[i]->name) + ": " + why);
    }
    // A file of this name in another case would stay beside the new one.
    if (step.old && step.old->filename() != step.placed.filename()) fs::remove(*step.old, ec);
    done.push_back(step);
    result.restored.push_back(U8(writes[i]->name));
  }
  // The new directory entries are synced before the links to the old contents are dropped.
  SyncDirectory(data_dir);
  for (const Done& step : done) {
    if (step.kept) fs::remove(*step.kept, ec);
  }
  return result;
}

// Gives tracks, heads and sectors per track; '1' and unknown characters take the default.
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
  // Tested before anything is touched, as a directory has neither an image to resize nor a device
  // for mformat.
  if (setting.kind == DriveKind::kDirectory) return FormatResult{FormatStatus::kDirectory, setting.target.string()};
  const FloppyFormat f = FloppyFormatOf(format);
  std::error_code ec;
  const fs::file_status st = fs::status(setting.target, ec);
  if (fs::is_regular_file(st)) {
    // An image file takes the size of the format it is given.
    const uintmax_t size = static_cast<uintmax_t>(f.tracks) * f.heads * f.sectors * 512;
    fs::resize_file(setting.target, size, ec);
    if (ec)
      return FormatResult{FormatStatus::kFailed, setting.target.string() + ": " + SystemErrorTextUtf8(ec.value())};
  } else if (ec || !fs::exists(st)) {
    return FormatResult{FormatStatus::kFailed, setting.target.string() + ": " + SystemErrorTextUtf8(ENOENT)};
  }
  const ProgramResult r =
      drive.RunMtools("mformat", {"-t", std::to_string(f.tracks), "-h", std::to_string(f.heads), "-s",
                                  std::to_string(f.sectors), drive.MtoolsDrive()});
  if (!r.started) return FormatResult{FormatStatus::kFailed, "mformat l\xC3\xA4sst sich nicht starten"};
  if (r.exit_code != 0) {
    // Prefers the tool's error output and falls back on its normal output, so that the cause is
    // not lost when it was printed there.
    std::string text = r.err.empty() ? r.out : r.err;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return FormatResult{FormatStatus::kFailed, text};
  }
  return {};
}

// A pattern with a separator or colon deletes nothing and returns empty lists. Otherwise each
// matching file is judged by itself and ends up in `deleted` or, with its reason, in `kept`; one
// that must stay does not stop the others.
DeleteResult DeleteMatching(const fs::path& data_dir, const std::string& pattern, const std::vector<SavedFile>* only) {
  DeleteResult out;
  if (pattern.find_first_of("/\\:") != std::string::npos) return out;
  const DataDirScan scan = ScanDataDir(data_dir);
  std::vector<std::string> names;
  for (const std::string& r : scan.results) {
    if (DosWildcardMatch(pattern, r)) names.push_back(r);
  }
  for (const std::string& c : scan.companions) {
    // Companions are matched by their result's name, so "NAME.*" covers them whatever their own
    // ending is.
    if (DosWildcardMatch(pattern, GroupOf(c))) names.push_back(c);
  }
  for (const std::string& n : names) {
    const std::string group = GroupOf(n);
    if (ResultFileBusy(data_dir / group)) {
      out.kept.push_back(U8(n) + " läuft gerade");
      continue;
    }
    if (only != nullptr) {
      // The bytes are compared at the moment of deletion, because a run may have written to the
      // file since the backup took it.
      const auto saved = std::find_if(only->begin(), only->end(), [&](const SavedFile& f) { return f.name == n; });
      std::string now, error;
      if (saved == only->end()) {
        out.kept.push_back(U8(n) + " nicht im Archiv");
        continue;
      }
      if (!ReadRegularFile(data_dir / n, now, error) || now != saved->data) {
        out.kept.push_back(U8(n) + " seit der Sicherung geändert");
        continue;
      }
    }
    // Never through a link: the name is checked again right before.
    struct stat st {};
    if (::lstat((data_dir / n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      out.kept.push_back(U8(n) + " keine gewöhnliche Datei");
      continue;
    }
    std::error_code ec;
    fs::remove(data_dir / n, ec);
    if (ec) {
      out.kept.push_back(U8(n) + ": " + SystemErrorTextUtf8(ec.value()));
    } else {
      out.deleted.push_back(U8(n));
    }
  }
  SyncDirectory(data_dir);
  return out;
}

// mkdtemp replaces the six X in the buffer it is given, which is why the template is copied into a
// writable array with a closing zero. If it fails, path_ stays empty and ok() returns false, so
// callers should test that first.
WorkDir::WorkDir(const fs::path& parent) {
  std::string tmpl = (parent / (std::string(kWorkPrefix) + "XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return;
  path_ = name.data();
  // The kernel drops the lock when the process ends, even if it is killed, and that is how
  // RemoveStaleWorkDirs recognises an abandoned directory. O_CLOEXEC keeps started programs from
  // inheriting the descriptor and holding the lock longer.
  lock_fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX | LOCK_NB);
}

// The contents go while the lock is still held, so another program's start-up does not clear the
// same directory meanwhile.
WorkDir::~WorkDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Candidates are collected first and removed after the loop, so the listing is not altered while
// it is being read. A directory that cannot be listed gives 0, and one that cannot be removed
// completely is not counted.
int RemoveStaleWorkDirs(const fs::path& dir) {
  int removed = 0;
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kWorkPrefix, 0) != 0) continue;
    std::error_code sec;
    // Looks at the entry itself, not at a link's target; O_NOFOLLOW below applies the same rule
    // when it is opened.
    if (!fs::is_directory(it->symlink_status(sec))) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A live program holds the lock of its directory.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(it->path());
    ::close(fd);
  }
  for (const fs::path& p : stale) {
    std::error_code rec;
    fs::remove_all(p, rec);
    if (!rec) ++removed;
  }
  return removed;
}

}  // namespace kal
