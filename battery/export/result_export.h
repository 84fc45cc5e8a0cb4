// Export of every recorded trial of every result file in erg_inf to one CSV
// file (RFC 4180, UTF-8, a header row), for analysis outside the program:
//
//     kalvorin --export-csv FILE     (FILE "-": standard output)
//
// The columns are kCsvColumns: the result file's name as on disk, its test
// letter, the header's patient and examiner, the run's date (YYYY-MM-DD) and
// time (HH:MM), the trial's number among the recorded trials (from 1), the
// stimulus as the file holds it, "right", "wrong" or "omitted", the reaction
// time in milliseconds (empty for an omission), the columns some tests add
// (group: the trial's kind, group or answer; words, position, list,
// picture), the run's number and settings from its parameter lines, the
// program's version, and per trial the monotonic-clock times of the run's
// timing record (empty for a run without one).
//
// The files are read by the tests' own readers (battery/result_reader.h);
// this module gathers them and writes the CSV. The file is written as a
// file of patient data (owner-only), and no text cell can start a
// spreadsheet formula.
#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "battery/result_reader.h"
#include "framework/timing_record.h"
#include "platform/files.h"

namespace kal {

inline constexpr const char* kCsvColumns[] = {
    "file",      "test",       "patient",    "examiner",   "date",     "time",          "trial",
    "stimulus",  "outcome",    "rt_ms",      "group",      "words",    "position",      "list",
    "picture",   "run",        "presentation_ms", "limit_ms", "masking", "mode",        "stimulus_file",
    "order",     "version",    "onset_us",   "response_us", "max_gap_us", "timing_flag"};

// The program's version, as the export's `version` column names it.
const char* ProgramVersion();

// One CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& utf8);
// A text cell that a spreadsheet would take for a formula (it starts with
// "=", "+", "-", "@", a tab or a carriage return) gets a leading apostrophe,
// which spreadsheets show as a text marker; other texts stay as they are.
std::string NeutralisedText(const std::string& utf8);
// The rows of a run, each ended by CRLF; `timing` is the run's timing
// record (nullptr: none, the timing cells stay empty).
std::string CsvRows(const RecordedRun& run, const TimingRecord* timing);
std::string CsvHeaderRow();

// The timing record beside a result file in `data`: nothing when there is
// none; a note on `err` and nothing when it cannot be read, is malformed or
// names another result file.
std::optional<TimingRecord> ReadRunTiming(const fs::path& data, const std::string& result_name, std::ostream& err);

// The export of the program directory's erg_inf onto out; every file that
// cannot be read is named on err. Returns 0 when all were read, 1 when some
// were skipped.
int ExportResultFiles(const fs::path& program_dir, std::ostream& out, std::ostream& err);

// The command: --export-csv FILE in the current directory. Never writes
// into erg_inf. Exit codes: 0, 1 (files skipped), 2 (no erg_inf, or the
// CSV cannot be written), 64 (a wrong command line).
int RunExportCommand(const std::vector<std::string>& args);

}  // namespace kal
