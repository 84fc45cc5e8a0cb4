/*
 * Sorts the names found in the data directory into result files, companions and strays, and reads
 * single files for the backup. Every companion test rests on CompanionSuffixes, which asks the
 * journal and timing code for its paths instead of keeping its own list. ScanDataDir tries
 * IsSavedResultName first and CompanionOwner second, and whatever fails both is a stray.
 * PatientNames then works on the finished scan, without going back to the disk.
 */
#include "backup/patient_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/timing_record.h"
#include "platform/fatal.h"
#include "framework/trial_journal.h"
#include "platform/cp437.h"

namespace kal {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The suffixes of a result file's companions, as the program writes them.
std::vector<std::string> CompanionSuffixes() {
  // The probe is cut off again by its length, so this works as long as both path functions append
  // to the name: "X.N01.kal-journal" leaves ".kal-journal".
  const std::string probe = "X.N01";
  std::vector<std::string> suffixes;
  // CompanionNames hands this order on, so the journal has to stay first.
  for (const fs::path& p : {JournalPath(probe), TimingRecordPath(probe)}) {
    suffixes.push_back(p.filename().string().substr(probe.size()));
  }
  return suffixes;
}

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
  // The strict comparison refuses a name that is nothing but the suffix, so the owner cut from a
  // match is never empty.
  return name.size() > suffix.size() &&
         Cp437Upper(name.substr(name.size() - suffix.size())) == Cp437Upper(suffix);
}

}  // namespace

bool IsSavedResultName(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  // In "MUELLER.N01" the point is at 7 and 11 - 7 - 1 = 3. Counting from the first point keeps
  // companions out, and the test must precede the digit tests, which index up to dot + 3.
  if (name.size() - dot - 1 != 3) return false;
  if (!IsDigit(name[dot + 2]) || !IsDigit(name[dot + 3])) return false;
  return IsSafeDosName(name);
}

std::optional<std::string> CompanionOwner(const std::string& name) {
  for (const std::string& suffix : CompanionSuffixes()) {
    if (!EndsWithNoCase(name, suffix)) continue;
    const std::string owner = name.substr(0, name.size() - suffix.size());
    // The suffix alone is not enough: "notes.kal-journal" would have the owner "notes", which is
    // no result name, so it has no owner.
    if (IsSavedResultName(owner)) return owner;
  }
  return std::nullopt;
}

std::vector<std::string> CompanionNames(const std::string& result_name) {
  std::vector<std::string> names;
  for (const std::string& suffix : CompanionSuffixes()) names.push_back(Cp437Upper(result_name) + suffix);
  return names;
}

std::string CanonicalName(const std::string& name) {
  for (const std::string& suffix : CompanionSuffixes()) {
    if (!EndsWithNoCase(name, suffix)) continue;
    const std::string owner = name.substr(0, name.size() - suffix.size());
    // "mueller.n01.KAL-JOURNAL" becomes "MUELLER.N01.kal-journal"; the plain upper-casing below
    // would spoil the suffix.
    if (IsSavedResultName(owner)) return Cp437Upper(owner) + suffix;
  }
  return Cp437Upper(name);
}

// A name without a point is taken whole, since substr accepts npos as its length.
std::string PatientOf(const std::string& name) { return Cp437Upper(name.substr(0, name.find('.'))); }

DataDirScan ScanDataDir(const fs::path& dir) {
  DataDirScan scan;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code sec;
    // symlink_status does not follow links, so a link to a result file ends up among the strays.
    const bool regular = fs::is_regular_file(it->symlink_status(sec));
    if (regular && IsSavedResultName(name)) {
      scan.results.push_back(name);
    } else if (regular && CompanionOwner(name)) {
      scan.companions.push_back(name);
    } else {
      scan.strays.push_back(name);
    }
  }
  // The directory iterator promises no order; PatientNames takes its own order from this sorting.
  for (auto* v : {&scan.results, &scan.companions, &scan.strays}) std::sort(v->begin(), v->end());
  return scan;
}

std::vector<std::string> PatientNames(const DataDirScan& scan) {
  std::vector<std::string> patients;
  for (const std::string& r : scan.results) {
    const std::string p = r.substr(0, r.find('.'));
    if (std::find(patients.begin(), patients.end(), p) == patients.end()) patients.push_back(p);
  }
  return patients;
}

bool ReadRegularFile(const fs::path& file, std::string& bytes, std::string& error) {
  bytes.clear();
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting on a FIFO
  // that has no writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno == ELOOP ? "eine Verknüpfung" : SystemErrorTextUtf8(errno);
    return false;
  }
  struct stat st {};
  // The test is made on the open descriptor, so it concerns the very file that is read below, even
  // if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "keine gewöhnliche Datei";
    ::close(fd);
    return false;
  }
  char buf[1 << 15];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is fetched before close, which may change errno. bytes can hold a part of the
      // file here, so callers must go by the return value.
      error = SystemErrorTextUtf8(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace kal
