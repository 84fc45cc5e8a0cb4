// What the files of the data directory are to the backup: result files
// (NAME.<letter><digit><digit>), the companions that belong to a result
// file (its trial journal and its timing record) and everything else,
// which no backup takes and no deletion touches.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kal {

// A result file's name: a safe DOS name, a point and an extension of
// three characters whose second and third are digits (the
// ten all-data patterns "*.?<digit>?" take the same files). Any case.
// Wider than the export's test of a result file (which knows the test
// letters): a backup also keeps the file of a letter it does not know.
bool IsSavedResultName(const std::string& name);

// The result file a companion name belongs to ("MUELLER.N01" for
// "MUELLER.N01.kal-journal" or "MUELLER.N01.kal-timing", any case of the
// result part), or nothing.
std::optional<std::string> CompanionOwner(const std::string& name);

// The companion names of a result file, journal first.
std::vector<std::string> CompanionNames(const std::string& result_name);

// A name as it is stored in the data directory: the result part upper
// case, a companion's suffix as the program writes it.
std::string CanonicalName(const std::string& name);

// The patient a result or companion name belongs to (the name before the
// first point, upper case).
std::string PatientOf(const std::string& name);

struct DataDirScan {
  std::vector<std::string> results;     // regular files with result names
  std::vector<std::string> companions;  // regular companion files (their result may be missing)
  std::vector<std::string> strays;      // every other visible name (links and folders too)
};

// The names in dir, sorted; names beginning with a point are the
// program's own and are left out.
DataDirScan ScanDataDir(const fs::path& dir);

// The patients of the result files, in order, each once: what the patient
// lists show.
std::vector<std::string> PatientNames(const DataDirScan& scan);

// Reads a regular file without following a link. False (with the
// system's message in error) for a link, a folder, or a failed read.
bool ReadRegularFile(const fs::path& file, std::string& bytes, std::string& error);

}  // namespace kal
