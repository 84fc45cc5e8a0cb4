// The trial journal of a run: no trial is lost on a hard kill, a crash or a
// power cut.
//
// A result file is written whole after the run. While the trials run, every
// recorded trial's line, exactly as the result file will hold it, is also
// appended to a journal beside the result file in the data directory
// ("MUELLER.N01.kal-journal") and made durable (fdatasync) between two
// trials, never while a trial runs. Before the first trial the result file's
// lines so far (header and parameter lines) are made durable too, and the
// journal's head records their length and checksum, so the journal belongs
// to exactly that file.
//
// When the run's lines are in the result file and it is closed, the journal
// goes. A journal found when the main program starts belongs to a run that
// ended without closing its file: RecoverJournals puts the journal's trials
// into the file so that it reads exactly like a run broken off at that trial
// and kept (the trial lines, then an empty end comment), and removes the
// journal. A journal that does not fit its result file (the file is gone or
// its head differs) is kept and named, never deleted.
//
// A run owns its journal: the journal is created, locked (framework/
// run_lock.h), right before the result file, with a pending head that names
// the file only; the head is completed when the trials begin. A journal
// that is still pending belongs to a run that broke off before its first
// trial: its result file holds no trial and goes. A journal held by a live
// run is never taken ("läuft gerade"); a journal or result file that is a
// link or no regular file is named and left alone.
//
// Journal format (bytes, CRLF line ends):
//   KALVORIN-Trial-Journal 2
//   <result file name as stored in the data directory>
//   -- up to here the pending head, written before the result file --
//   <bytes of the result file before the first trial, decimal>
//   <FNV-1a 64 of those bytes, 16 hex digits>
//   then one record per trial: "T <length, 8 hex> <FNV-1a 32 of the line, 8 hex> <line>"
//   and, for a line of the buffer changed after it was journaled (a test that
//   keeps its end time in the first line or fills an open line later):
//   "R <index of the line, 8 hex> <length, 8 hex> <FNV-1a 32, 8 hex> <line>",
//   which replaces that line of the records before it.
// A record that is cut off or damaged (a write torn by a power cut) ends the
// journal: the records before it count. Journals of version 1 (the same
// layout, always with the whole head, their 64-bit checksum begun from
// 1469598103934665603) are still read.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/program_state.h"
#include "framework/run_lock.h"

namespace kal {

inline constexpr char kJournalSuffix[] = ".kal-journal";

// The journal beside a result file.
fs::path JournalPath(const fs::path& result_file);

// FNV-1a 64 (offset basis 14695981039346656037) and FNV-1a 32.
uint64_t Fnv1a64(std::string_view bytes);
uint32_t Fnv1a32(std::string_view bytes);

// What a journal holds.
struct JournalContents {
  int version = 2;
  bool pending = false;  // the head ends after the name: no trial began
  std::string result_name;
  uint64_t prefix_length = 0;
  uint64_t prefix_hash = 0;
  std::vector<std::string> lines;  // trial lines (CP437, without line ends)
};

// The whole head: the pending head and the prefix lines.
std::string JournalHead(const std::string& result_name, std::string_view result_prefix);
// The head's first two lines.
std::string JournalPendingHead(const std::string& result_name);
// The head's last two lines: the length and checksum of the result file's
// bytes before the first trial.
std::string JournalPrefixLines(std::string_view result_prefix);
std::string JournalRecord(const std::string& line);
// The record that replaces the journal's line `index` (from 0).
std::string JournalChangeRecord(size_t index, const std::string& line);
// Reads journal bytes; nothing when the head is not that of a journal.
std::optional<JournalContents> ParseJournal(std::string_view bytes);

// The journal of the running trials. Start before the first trial, Record
// after each trial; the file stays when the object goes (it is removed with
// RemoveJournal once the lines are in the closed result file).
class TrialJournal {
 public:
  TrialJournal() = default;
  ~TrialJournal();
  TrialJournal(const TrialJournal&) = delete;
  TrialJournal& operator=(const TrialJournal&) = delete;

  // Makes the result file of state.header.result_file_name durable as it
  // stands (flushing the open writer first) and creates its journal.
  void Start(ProgramState& state);
  // Appends the trial lines buffered since the last call
  // (state.run.trial_lines), and every line of the buffer changed since it
  // was journaled, and makes them durable. A failure (a full disk)
  // is a run-time error that says the trials so far are kept. True when
  // lines were written.
  // `closing` are the lines that would follow the buffer if the run ended
  // now; they are journaled after it and may grow but never shrink.
  bool Record(const ProgramState& state, const std::vector<std::string>& closing = {});
  bool started() const { return fd_ >= 0; }
  const fs::path& path() const { return path_; }

 private:
  void Fail(int err) const;

  int fd_ = -1;
  fs::path path_;
  std::string result_name_;
  // The buffer's lines as journaled; journal line base_ + i is journaled_[i]
  // (base_ is negative for lines that stood in the buffer before Start).
  std::vector<std::string> journaled_;
  long long base_ = 0;
  size_t buffer_lines_ = 0;  // of journaled_, those of the buffer (the rest: closing lines)
};

// Creates the pending journal of a result file about to be created: a new
// file (never an existing name: -1 with errno EEXIST), locked, its pending
// head durable with the directory entry. Returns the descriptor, or -1 with
// errno set.
int CreatePendingJournal(const fs::path& result_file);

// Removes the journal of state.header.result_file_name, if there is one
// (and is this run's own while the run holds one), and lets go of its lock.
void RemoveJournal(ProgramState& state);
// The journal beside the result file at `result_file`, the same way.
void RemoveJournal(ProgramState& state, const fs::path& result_file);
// True when the result file `name` in the data directory has a journal.
bool JournalExists(const fs::path& data_dir, const std::string& name);

enum class RecoveryOutcome {
  kRecovered,   // trials put into the result file, journal removed
  kComplete,    // the trials were in the file already, journal removed
  kUnmatched,   // no result file of that name, or its head differs: kept
  kUnreadable,  // not a journal: kept
  kBusy,        // a live run holds the journal or its result file: left
  kRefused,     // the journal or its result file is a link or no regular file: left
  kDiscarded,   // the run broke off before its first trial: file and journal removed
};

struct JournalRecovery {
  RecoveryOutcome outcome = RecoveryOutcome::kUnreadable;
  fs::path journal;
  std::string result_name;
  size_t trials = 0;  // trials kept (lines of the journal when not counted)
  std::string refused;  // kRefused: the entry's name
};

// Counts the trials of a result file from its lines (the caller's counting
// of trial lines); nothing when it cannot tell.
using TrialCounter =
    std::function<std::optional<size_t>(const std::string& name, const std::vector<std::string>& lines)>;

// Recovers one journal. With end_comment the file gets the empty end
// comment of a kept run after its trial lines (when it has none yet);
// without it the caller goes on with its own end of the run. `held` are the
// locks of the caller's own run (a presenter's journal, recovered by the
// program that started it): those do not make the files busy, and the
// journal then stays for the run's own close (RemoveJournal).
JournalRecovery RecoverJournal(const fs::path& journal, bool end_comment, const RunLock* held = nullptr);
// Every journal in the data directory, recovered with end_comment; `count`,
// when given, counts the trials of each recovered file.
std::vector<JournalRecovery> RecoverJournals(const fs::path& data_dir, const TrialCounter& count = {});
// The status-line text of the recoveries that are worth telling (CP437,
// at most 80 characters), or empty.
std::string RecoveryMessage(const std::vector<JournalRecovery>& recoveries);

}  // namespace kal
