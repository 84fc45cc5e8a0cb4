// The response loop of one trial, shared by every test: wait for release,
// prepare, warning tone, stimulus, clock start, then poll the response
// devices and the clock until an answer, the limit or an abort, taking the
// stimulus away (and masking it) at the presentation time.
//
// Inside the polling loop nothing allocates and nothing is written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "units/timer.h"

namespace kal {

// What a test supplies for one trial. The hooks draw on the graphics screen,
// all outside the timed part: `Erase` draws, before the stimulus is shown,
// the frame that the loop shows at the presentation time (on the display
// as the stimulus left it; the display is put back afterwards, and becomes
// the erased one once that frame was shown).
class TrialDisplay {
 public:
  virtual ~TrialDisplay() = default;
  virtual void Prepare() {}      // before the warning tone
  virtual void DrawStimulus() = 0;
  virtual void Erase() {}        // the frame of the presentation time: removed (and masked)
};

struct TrialTiming {
  int presentation_ms = 0;       // 0: shown until the answer
  int limit_ms = 0;              // 0: unlimited
  bool clock_before_draw = false;  // the test starts the clock before drawing
  bool warning_beep = true;
};

struct TrialResult {
  int response = kRespNothing;   // 1, 2, 3 (abort) or 4 (no answer in time)
  int32_t rt_ms = 0;             // ClockMs for 1 and 2
  // For the timing log.
  int64_t onset_ns = 0, offset_ns = 0, response_ns = 0;
  int64_t polls = 0, max_gap_ns = 0;
  int timing_flags = 0;          // kGapFlag, kClockFlag of the timing check
};

// The timing check of a trial. A trial whose largest gap between two polls
// exceeds kFlaggedGapNs may have seen its response that much late
// (kGapFlag); a reaction time that differs by more than kFlaggedClockNs
// from the monotonic clock's response - onset (from the clock start for a
// test that starts the clock before drawing) was measured from a clock
// start that came late after the stimulus reached the screen (kClockFlag).
constexpr int64_t kFlaggedGapNs = 1000000;
constexpr int64_t kFlaggedClockNs = 1000000;
constexpr int kGapFlag = 1, kClockFlag = 2;
inline bool GapFlagged(const TrialResult& r) { return (r.timing_flags & kGapFlag) != 0; }
inline bool TimingFlagged(const TrialResult& r) { return r.timing_flags != 0; }
// The flags as the timing log and the timing record write them: "",
// "gap>1ms", "rt!=clock" or "gap>1ms,rt!=clock".
std::string TimingFlagText(int flags);
// The flags of a finished trial: its gap, and its reaction time against
// response_ns - reference_ns.
int TimingFlagsOf(const TrialResult& r, int64_t reference_ns);

// Runs one trial up to the end of polling (steps 1 to 4 and 6). The abort
// question and clearing the viewport are left to the caller, which knows its
// test's dialogue.
TrialResult RunResponseLoop(Timer& timer, TrialDisplay& display, const TrialTiming& timing);

// Rows of --timing-log, kept in memory during a run and written after it.
// Besides the times, a row says whether the timing check flagged the trial
// (`flag`, see TimingFlagText), in which mode it ran (`mode`, see
// RealTimeStatus) and the result file of its run (`result_file`).
class TimingLog {
 public:
  void Reserve(size_t n) { rows_.reserve(n); }
  // The mode of the rows added from now on.
  void SetMode(std::string mode) { mode_ = std::move(mode); }
  // The result file named by the rows (all of them: one run, one file).
  void SetResultFile(std::string name) { result_file_ = std::move(name); }
  void Add(int trial, const TrialResult& r);
  // When the last added trial's line was durable in the trial journal
  // (column journal_us; empty for trials without a line).
  void SetJournalNs(int64_t ns) {
    if (!rows_.empty()) rows_.back().journal_ns = ns;
  }
  // Appends the table (header line first when the file is new) to path.
  void WriteTo(const std::string& path, const std::string& program) const;
  bool empty() const { return rows_.empty(); }

 private:
  struct Row { int trial; TrialResult r; std::string mode; int64_t journal_ns = 0; };
  std::vector<Row> rows_;
  std::string mode_;
  std::string result_file_;
};

}  // namespace kal
