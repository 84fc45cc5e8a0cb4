// The lock a live run holds on its files.
//
// From the moment a run creates its result file until it has closed it (and
// removed its journal), the program holds an exclusive flock on the result
// file's descriptor, and one on the journal's while the journal is open. The
// kernel releases both when the process ends, however it ends. Another
// program (a second instance's journal recovery, the backup, the restore,
// the deletion of a patient's data) asks RunFilesBusy before it touches a
// run's files and leaves them alone while the run is going ("läuft gerade").
#pragma once
#include <filesystem>

namespace kal {

namespace fs = std::filesystem;

// True when a live run of any program holds the lock of `file` (a result
// file or its journal). A missing file, a link or anything that is not a
// regular file is not busy (the caller's own checks refuse those).
bool RunFilesBusy(const fs::path& file);

// True when the result file or its journal is held by a live run.
bool ResultFileBusy(const fs::path& result_file);

}  // namespace kal
