/*
 * Gathers the trials of the result files in erg_inf into one CSV text and, for the command line,
 * puts it in place as a private file. Each file name, in sorted order, is read into a recorded
 * run, whose trials are joined by number with the timing record beside it. An unreadable result
 * file costs only its own rows and turns the code to 1, while a missing data directory ends the
 * export with 2 before a row is written.
 */
#include "battery/export/result_export.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "framework/run_lock.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/write_all.h"

#ifndef KAL_PROGRAM_VERSION
#error "KAL_PROGRAM_VERSION is set by the build (CMakeLists.txt)"
#endif

namespace kal {

namespace {

// A timing record larger than this is no record of a run (999 trials need
// about 60 KB).
constexpr std::streamsize kMaxTimingRecordBytes = 16 << 20;

// Folds ASCII letters only, whatever the locale; other bytes, such as CP437 umlauts, must match
// exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string Optional(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : std::string(); }

// A row of cells: `text` cells are neutralised, the others are numbers the
// export wrote itself (digits, a minus sign) and stay numbers.
struct Cell {
  std::string value;
  // Text is the default, so a plain braced cell is neutralised unless it was made with Number.
  bool text = true;
};

Cell Number(std::string v) { return {std::move(v), false}; }

// Neutralising comes before quoting because it looks at the first character, which quoting would
// turn into a quote mark: =1,2 becomes "'=1,2".
void AppendRow(std::string& out, const std::vector<Cell>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(cells[i].text ? NeutralisedText(cells[i].value) : cells[i].value);
  }
  out += "\r\n";
}

// Why the CSV could not be written, with the system's text.
std::string NotWritten(int errno_value) {
  return "nicht schreibbar (" + SystemErrorTextUtf8(errno_value) + ")";
}

}  // namespace

const char* ProgramVersion() { return KAL_PROGRAM_VERSION; }

// Quotes inside a quoted field are doubled, so a"b is written as "a""b".
std::string CsvField(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The test for empty text is needed: strchr also finds the terminating '\0', so an empty cell
// would otherwise get an apostrophe.
std::string NeutralisedText(const std::string& utf8) {
  if (utf8.empty() || std::strchr("=+-@\t\r", utf8[0]) == nullptr) return utf8;
  return "'" + utf8;
}

std::string CsvHeaderRow() {
  std::string out;
  std::vector<Cell> cells;
  for (const char* c : kCsvColumns) cells.push_back({c, true});
  AppendRow(out, cells);
  return out;
}

// Trials are numbered from 1 by their place in the run, and that number finds the timing row; of
// two rows for one trial the first counts. The cells must stay in the order of kCsvColumns, as
// nothing else ties a value to its heading. In the last cell "ok" means a timing row without a
// flag, and empty means no timing row.
std::string CsvRows(const RecordedRun& run, const TimingRecord* timing) {
  std::map<int, const TimingRecordRow*> timed;
  if (timing != nullptr) {
    for (const TimingRecordRow& r : timing->rows) timed.emplace(r.trial, &r);
  }
  const RunSettings& s = run.settings;
  std::string out;
  int number = 0;
  for (const RecordedTrial& t : run.trials) {
    const char* outcome = t.outcome == '1' ? "right" : t.outcome == '0' ? "wrong" : "omitted";
    ++number;
    const auto row = timed.find(number);
    const TimingRecordRow* r = row == timed.end() ? nullptr : row->second;
    AppendRow(out, {{run.file},
                    {std::string(1, run.test)},
                    {run.patient},
                    {run.examiner},
                    {run.date},
                    {run.time},
                    Number(std::to_string(number)),
                    {t.stimulus},
                    {outcome},
                    Number(t.rt_ms ? std::to_string(*t.rt_ms) : std::string()),
                    Number(t.group),
                    Number(t.words),
                    {t.position},
                    {t.list},
                    {t.picture},
                    Number(run.run),
                    Number(s.presentation_ms),
                    Number(s.limit_ms),
                    {s.masking},
                    Number(s.mode),
                    {s.stimulus_file},
                    Number(s.order),
                    {ProgramVersion()},
                    Number(r ? std::to_string(r->onset_us) : std::string()),
                    Number(r ? Optional(r->response_us) : std::string()),
                    Number(r ? std::to_string(r->max_gap_us) : std::string()),
                    {r ? (r->flag.empty() ? std::string("ok") : r->flag) : std::string()}});
  }
  return out;
}

std::optional<TimingRecord> ReadRunTiming(const fs::path& data, const std::string& result_name, std::ostream& err) {
  const fs::path path = TimingRecordPath(data / result_name);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // The status is that of the entry itself, not of a link's target, so even a dangling link counts
  // as present and leads to a note instead of passing for a missing record.
  if (!fs::exists(status)) return std::nullopt;
  std::string why;
  std::optional<TimingRecord> record;
  std::ifstream in;
  // Only a plain file is a record (the program never writes a link there).
  if (fs::is_regular_file(status)) in.open(path, std::ios::binary);
  if (!in.is_open() || !in) {
    why = "nicht lesbar";
  } else {
    // Asks for one byte more than the limit: getting 16777217 bytes proves the file too large
    // without reading the rest.
    std::string bytes(static_cast<size_t>(kMaxTimingRecordBytes) + 1, '\0');
    in.read(bytes.data(), kMaxTimingRecordBytes + 1);
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (static_cast<std::streamsize>(bytes.size()) > kMaxTimingRecordBytes) {
      why = "zu gro\xC3\x9F f\xC3\xBCr einen Zeitnachweis";
    } else if (!(record = ParseTimingRecord(bytes))) {
      why = "kein Zeitnachweis";
    } else if (!SameNameNoCase(record->result_name, result_name)) {
      why = "nennt eine andere Ergebnisdatei (" + Cp437ToUtf8(record->result_name) + ")";
      // The record has parsed well by now, so it must be dropped here, or another run's times
      // would be returned without a note.
      record.reset();
    }
  }
  if (!record) err << "kalvorin: " << path.string() << ": " << why << "; die Zeitspalten bleiben leer\n";
  return record;
}

int ExportResultFiles(const fs::path& program_dir, std::ostream& out, std::ostream& err) {
  const std::optional<fs::path> data = FindFileNoCase(program_dir, "erg_inf");
  std::error_code ec;
  if (!data || !fs::is_directory(*data, ec)) {
    err << "kalvorin: " << (program_dir / "erg_inf").string() << ": Datenverzeichnis fehlt\n";
    return 2;
  }
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(*data, ec)) {
    const std::string name = e.path().filename().string();
    if (IsResultFileName(name)) names.push_back(name);
  }
  // Directory iteration has no fixed order; sorting gives the same files the same row order in
  // each export.
  std::sort(names.begin(), names.end());
  out << CsvHeaderRow();
  int skipped = 0;
  for (const std::string& name : names) {
    const fs::path file = *data / name;
    std::string error;
    std::optional<RecordedRun> run;
    // The checks run in this order so that a link or special file is turned away before its
    // content is read, and a run still being written does not export half its trials.
    if (!IsPlainFile(file)) {
      error = "keine gew\xC3\xB6hnliche Datei (Verkn\xC3\xBCpfungen und Sonderdateien werden nicht gelesen)";
    } else if (ResultFileBusy(file)) {
      error = "ein laufender Test schreibt noch hinein";
    } else if (std::optional<std::vector<std::string>> lines = ReadPatientTextLines(file)) {
      run = ReadRecordedRun(name, *lines, error);
    } else {
      error = "nicht lesbar";
    }
    if (!run) {
      // The literal is split after \xBC because the letters "be" are hex digits and would be taken
      // into the escape.
      err << "kalvorin: \xC3\xBC" "bersprungen: " << file.string() << ": " << error << "\n";
      ++skipped;
      continue;
    }
    const std::optional<TimingRecord> timing = ReadRunTiming(*data, name, err);
    out << CsvRows(*run, timing ? &*timing : nullptr);
  }
  out.flush();
  return skipped > 0 ? 1 : 0;
}

int RunExportCommand(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--export-csv" || args[1].empty()) {
    std::cerr << "Aufruf: kalvorin --export-csv DATEI|-\n";
    return 64;
  }
  const fs::path program_dir = fs::current_path();
  const std::string& target = args[1];
  if (target == "-") return ExportResultFiles(program_dir, std::cout, std::cerr);

  // The data directory is only read: a CSV file inside it is refused.
  std::error_code ec;
  const fs::path out_path = fs::absolute(target, ec);
  if (const std::optional<fs::path> data = FindFileNoCase(program_dir, "erg_inf")) {
    const fs::path data_dir = fs::weakly_canonical(*data, ec);
    const fs::path out_dir = fs::weakly_canonical(out_path.parent_path(), ec);
    // Compares whole path components, not characters. With data in /k/erg_inf, a target in
    // /k/erg_inf/sub uses up the data path and is refused, while /k/erg_inf2 differs in its last
    // component and is allowed.
    auto d = data_dir.begin();
    auto o = out_dir.begin();
    for (; d != data_dir.end() && o != out_dir.end() && *d == *o; ++d, ++o) {
    }
    if (d == data_dir.end()) {
      std::cerr << "kalvorin: " << target << ": der Export wird nie in erg_inf geschrieben\n";
      return 2;
    }
  }
  // The CSV holds every trial of every patient: it is a file of patient
  // data (owner-only, or shared with the group of a group-shared
  // directory, whatever the umask). It is gathered first, then written
  // beside the target and renamed, so a failed export leaves no
  // half-written CSV behind and an existing target never keeps a wider mode.
  std::ostringstream csv;
  // Code 1 does not stop here: the CSV of the readable files is still written, and 1 is returned
  // at the end.
  const int code = ExportResultFiles(program_dir, csv, std::cerr);
  if (code == 2) return code;
  // The temporary file shares the target's directory, so the rename stays within one file system
  // and replaces the target in one step.
  const fs::path temp = out_path.parent_path() / ("." + out_path.filename().string() + ".tmp");
  // A temporary file left by an earlier export could carry a wider mode.
  fs::remove(temp, ec);
  const int fd = OpenPrivateFile(temp, PrivateOpen::kExclusive);
  if (fd < 0) {
    std::cerr << "kalvorin: " << target << ": " << NotWritten(errno) << "\n";
    return 2;
  }
  // The data is flushed before the rename, so the target's name does not move to content that is
  // not yet on disk. errno is saved next because close may overwrite it.
  const bool written = WriteAll(fd, csv.str()) && ::fsync(fd) == 0;
  const int write_errno = errno;
  // close stands first in the condition so that the descriptor is released after a failed write
  // too; its own errno is reported only when the write had succeeded.
  if (::close(fd) != 0 || !written) {
    std::cerr << "kalvorin: " << target << ": " << NotWritten(written ? errno : write_errno) << "\n";
    fs::remove(temp, ec);
    return 2;
  }
  fs::rename(temp, out_path, ec);
  if (ec) {
    std::cerr << "kalvorin: " << target << ": " << NotWritten(ec.value()) << "\n";
    fs::remove(temp, ec);
    return 2;
  }
  SyncDirectory(out_path.parent_path());
  return code;
}

}  // namespace kal
