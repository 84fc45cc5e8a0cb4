// The data directory erg_inf holds result files whose names are patients'
// names: at every start of the main program it is narrowed to its owner
// (or kept shared with its group, when the clinic gave the group full
// access on purpose), and the examiner is told when it had been open.
#pragma once
#include <filesystem>
#include <string>

namespace kal {

// Takes away the access of others to `data`, and that of the group unless
// the group has full access (rwx). Set-group-ID and sticky bits stay;
// nothing is ever widened. Returns a note for the menu's status line (CP437,
// at most 80 characters) when access was taken away or could not be, else
// an empty text.
std::string NarrowDataDirectory(const std::filesystem::path& data);

}  // namespace kal
