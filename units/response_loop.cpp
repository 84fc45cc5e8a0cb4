// The response loop of one trial and the timing log of a run.
#include "units/response_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/write_all.h"

namespace kal {

// Everything slow (release wait, preparation, tone, drawing) is done before the loop, which then
// only polls, reads the clock and hands over a frame that is already drawn. The clock reading of
// the last pass serves both rt_ms and response_ns, so nothing after the loop may stop the clock
// again.
TrialResult RunResponseLoop(Timer& timer, TrialDisplay& display, const TrialTiming& timing) {
  Machine& m = timer.machine();
  TrialResult res;

  timer.WaitRelease();
  display.Prepare();
  if (timing.warning_beep) timer.Beep(kWarnPauseMs, kWarnHz);

  // The frame that takes the stimulus away is drawn and taken now, so that
  // inside the loop it is only handed to the screen.
  const bool erasing = timing.presentation_ms > 0;
  auto prepare_erase = [&] {
    if (!erasing) return;
    m.BeginPreparedFrame();
    display.Erase();
    m.EndPreparedFrame();
  };
  if (timing.clock_before_draw) {
    // Here the drawing time counts into the reaction time. Present only supplies the onset for the
    // log, and the timing check at the end must then measure from the clock start.
    timer.StartClock();
    display.DrawStimulus();
    prepare_erase();
    res.onset_ns = m.Present();
  } else {
    display.DrawStimulus();
    prepare_erase();
    timer.StartClock();  // presents the stimulus, then reads the clock
    res.onset_ns = timer.clock_present_ns();
  }
  m.BeginResponse(timer.clock_start_ns(), timing.limit_ms);

  // The timed part: poll, stop the clock, nothing else that takes time.
  const SoundHold quiet(m);  // until the trial's result is taken, a moment after the loop
  const int presentation_ms = timing.presentation_ms;
  const int limit_ms = timing.limit_ms;
  bool shown = true;
  bool erased = false;
  bool from_devices = false;
  int64_t erase_request_ns = 0;
  int64_t last_poll_ns = 0;
  int64_t polls = 0, max_gap_ns = 0;
  int r = kRespNothing;
  for (;;) {
    // The poll comes before the clock reading, so an answer carries a time taken just after it was
    // seen and not one from before.
    r = timer.PollResponse();
    timer.StopClock();
    const int64_t poll_ns = timer.clock_stop_ns();
    // The first pass has no earlier poll; without the test on polls its gap would be the whole
    // clock value.
    if (polls > 0 && poll_ns - last_poll_ns > max_gap_ns) max_gap_ns = poll_ns - last_poll_ns;
    last_poll_ns = poll_ns;
    ++polls;
    // Noted before the limit and the quit request can overwrite r, because only an answer from the
    // devices gets a response_ns.
    from_devices = r != kRespNothing;

    const int32_t ms = timer.ClockMs();
    if (presentation_ms > 0 && shown && ms >= presentation_ms) {
      erase_request_ns = m.PresentPrepared();
      shown = false;
      erased = true;
    }
    // The limit itself still counts: with 3000 an answer at 3000 ms stands, while one polled at
    // 3001 ms becomes "no answer".
    if (limit_ms > 0 && ms > limit_ms) {
      r = kRespNoAnswer;
      from_devices = false;
    }
    if (r == kRespNothing && m.QuitRequested()) r = kRespAbort;  // window closed or signal
    if (r != kRespNothing) break;
    m.RestPoller(poll_ns);
  }

  // Depends on erasing, not on erased: the prepared frame must also be settled when the answer
  // came before the presentation time and it was not shown.
  if (erasing) m.SettlePreparedFrame();
  res.response = r;
  res.polls = polls;
  res.max_gap_ns = max_gap_ns;
  if (from_devices) res.response_ns = last_poll_ns;
  if (r == kRespLeft || r == kRespRight) res.rt_ms = timer.ClockMs();
  if (erased) {
    int64_t shown_ns = m.LastPresentNs();
    res.offset_ns = shown_ns > 0 ? shown_ns : erase_request_ns;
  }
  res.timing_flags = TimingFlagsOf(res, timing.clock_before_draw ? timer.clock_start_ns() : res.onset_ns);
  return res;
}

// Both limits are exclusive. With rt_ms 500 and a clock difference of 501300000 ns the two are
// 1300000 ns apart, which sets kClockFlag; a gap of exactly 1000000 ns sets nothing.
int TimingFlagsOf(const TrialResult& r, int64_t reference_ns) {
  int flags = r.max_gap_ns > kFlaggedGapNs ? kGapFlag : 0;
  if ((r.response == kRespLeft || r.response == kRespRight) && r.response_ns > 0) {
    const int64_t clock_ns = r.response_ns - reference_ns;
    const int64_t rt_ns = static_cast<int64_t>(r.rt_ms) * 1000000;
    if (clock_ns - rt_ns > kFlaggedClockNs || rt_ns - clock_ns > kFlaggedClockNs) flags |= kClockFlag;
  }
  return flags;
}

std::string TimingFlagText(int flags) {
  std::string s;
  if (flags & kGapFlag) s = "gap>1ms";
  if (flags & kClockFlag) s += s.empty() ? "rt!=clock" : ",rt!=clock";
  return s;
}

// The mode is copied into the row now, whereas the result file is one name for the whole table,
// read in WriteTo. SetJournalNs fills the last row, so it has to follow the Add of its trial.
void TimingLog::Add(int trial, const TrialResult& r) { rows_.push_back(Row{trial, r, mode_, 0}); }

void TimingLog::WriteTo(const std::string& path, const std::string& program) const {
  std::error_code ec;
  // An existing but empty file also counts as new and gets the header line.
  bool is_new = !fs::exists(path, ec) || fs::file_size(path, ec) == 0;
  // The rows name result files, which carry patient names: the log is for
  // the owner only.
  const int fd = OpenPrivateFile(path, PrivateOpen::kAppend);
  if (fd < 0) FailRunTime(kDosAccessDenied, "Zeitprotokoll " + path, errno);
  auto us = [](int64_t ns) { return std::to_string(ns / 1000); };
  std::string out;
  if (is_new) out += "program\ttrial\tonset_us\toffset_us\tresponse_us\trt_ms\tpolls\tmax_gap_us\tflag\tmode\tjournal_us\tresult_file\n";
  for (const Row& row : rows_) {
    const TrialResult& r = row.r;
    bool has_rt = r.response == kRespLeft || r.response == kRespRight;
    out += program;
    out += '\t' + std::to_string(row.trial);
    out += '\t' + us(r.onset_ns);
    // A time of 0 means the event did not happen, so the column stays empty instead of showing a
    // 0.
    out += '\t' + (r.offset_ns > 0 ? us(r.offset_ns) : std::string());
    out += '\t' + (r.response_ns > 0 ? us(r.response_ns) : std::string());
    out += '\t' + (has_rt ? std::to_string(r.rt_ms) : std::string());
    out += '\t' + std::to_string(r.polls);
    out += '\t' + us(r.max_gap_ns);
    out += '\t' + TimingFlagText(r.timing_flags);
    out += '\t' + row.mode;
    out += '\t' + (row.journal_ns > 0 ? us(row.journal_ns) : std::string());
    out += '\t' + result_file_;
    out += '\n';
  }
  // errno is taken before close can change it, and the first error is the one reported. The file
  // is closed in either case, and a failing close alone also counts as a write fault.
  int err = WriteAll(fd, out) ? 0 : errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) FailRunTime(kDosWriteFault, "Zeitprotokoll " + path, err);
}

}  // namespace kal
