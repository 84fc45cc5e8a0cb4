// Export of every recorded trial of every result file in erg_inf to one CSV
// file (RFC 4180, UTF-8, a header row), for analysis outside the program:
//
//     kalvorin --export-csv FILE     (FILE "-": standard output)
//
// The columns are kCsvColumns: the result file's name as on disk, its test
// letter, the header's patient and examiner, the run's date (YYYY-MM-DD) and
// time (HH:MM), the trial's number among the recorded trials (from 1), the
// stimulus as the file holds it, "right", "wrong" or "omitted", the reaction
// time in milliseconds (empty for an omission), then the columns some tests
// add: group (the trial's kind, group or answer), words, position, list,
// picture.
//
// Each test's trial lines are read by one entry of a table (test letter ->
// row reader, result_export.cpp); a new layout is one more entry there.
#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kal {

inline constexpr const char* kCsvColumns[] = {
    "file", "test",  "patient", "examiner", "date",     "time",     "trial", "stimulus",
    "outcome", "rt_ms", "group", "words",    "position", "list", "picture"};

// One recorded trial (texts UTF-8).
struct ExportTrial {
  std::string stimulus;
  char outcome = '2';           // '1' right, '0' wrong, '2' omitted
  std::optional<long> rt_ms;    // none for an omission
  std::string group, words, position, list, picture;
};

// One result file read for the export (texts UTF-8).
struct ExportedRun {
  std::string file;  // name as on disk
  char test = 0;     // lower-case test letter
  std::string patient, examiner, date, time;
  std::vector<ExportTrial> trials;
};

// True for NAME.<test letter><two digits> (either case) of the nine tests.
bool IsResultFileName(const std::string& name);

// Reads a result file given as its lines (CP437, as ReadTextLines gives
// them). On failure returns nothing and says why in `error`.
std::optional<ExportedRun> ParseResultForExport(const std::string& file_name,
                                                const std::vector<std::string>& lines,
                                                std::string& error);

// One CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& utf8);
// The rows of a run, each ended by CRLF.
std::string CsvRows(const ExportedRun& run);
std::string CsvHeaderRow();

// The export of the program directory's erg_inf onto out; every file that
// cannot be read is named on err. Returns 0 when all were read, 1 when some
// were skipped.
int ExportResultFiles(const fs::path& program_dir, std::ostream& out, std::ostream& err);

// The command: --export-csv FILE in the current directory. Never writes
// into erg_inf. Exit codes: 0, 1 (files skipped), 2 (no erg_inf, or the
// CSV cannot be written), 64 (a wrong command line).
int RunExportCommand(const std::vector<std::string>& args);

}  // namespace kal
