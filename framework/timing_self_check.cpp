/*
 * Measures how evenly this PC can poll its clock and present frames, judges the figures and
 * reports them in German. RunTimingSelfCheck drives the steps in order: MeasureTiming fills a
 * TimingFigures, JudgeTiming derives verdict and reasons from it, and TimingReport turns both into
 * the lines that go to the file and the screen. The judging and reporting steps work on the
 * figures alone, without touching the machine. Times are held in nanoseconds and rounded for
 * display, and the texts are CP437 bytes.
 */
#include "framework/timing_self_check.h"

#include <pwd.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/files.h"

namespace kal {

namespace {

constexpr int64_t k200us = 200000, k1ms = 1000000, k20ms = 20000000;

int64_t RealNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: for 20 windows, the 11th smallest.
int64_t Median(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Windows of a poll loop: rest, then poll for a window and keep its largest
// gap. `poll` returns the time of one poll.
template <class Rest, class Poll>
std::vector<int64_t> PollWindows(const SelfCheckSettings& s, Rest rest, Poll poll) {
  std::vector<int64_t> gaps;
  // A negative count would turn into a huge size_t here; as 0 it gives no windows, like the loop
  // below.
  gaps.reserve(static_cast<size_t>(std::max(s.windows, 0)));
  for (int w = 0; w < s.windows; ++w) {
    // The rest comes before the first poll of the window, so it is never part of a gap.
    rest();
    int64_t prev = poll();
    const int64_t end = prev + static_cast<int64_t>(s.window_ms) * 1000000;
    int64_t gap = 0;
    // prev moves on with each poll, so a gap lies between neighbouring polls: polls at 0, 50 and
    // 300 us leave a largest gap of 250 us.
    for (int64_t t; (t = poll()) < end; prev = t) gap = std::max(gap, t - prev);
    gaps.push_back(gap);
  }
  return gaps;
}

// Rests for the pause between two windows on the machine's clock.
void RestOn(Machine& m, int rest_ms) {
  // The end is fixed once and the clock is asked again after each idle, so an early return from
  // IdleUntil does not shorten the rest.
  const int64_t until = m.NowNs() + static_cast<int64_t>(rest_ms) * 1000000;
  while (m.NowNs() < until) m.IdleUntil(until);
}

// Rounds to the nearest microsecond: 1499 ns gives 1, 1500 ns gives 2. \xE6 is the micro sign in
// CP437.
std::string Us(int64_t ns) { return std::to_string((ns + 500) / 1000) + " \xE6s"; }

std::string Percent(double p) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", p);
  std::string s = text;
  std::replace(s.begin(), s.end(), '.', ',');
  return s + " %";
}

std::string UserName() {
  const passwd* pw = getpwuid(geteuid());
  // Without a passwd entry the numeric user id stands in for the name.
  return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : std::to_string(geteuid());
}

// The programs that run trials, beside this one's executable (the
// self-check may run in setup).
std::string TrialPrograms() {
  char path[4096];
  // readlink does not end the text with a zero, so its length comes from n. If the link cannot be
  // read, dir stays empty and the bare program names are listed.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  const fs::path dir = n > 0 ? fs::path(std::string(path, static_cast<size_t>(n))).parent_path() : fs::path();
  std::string list;
  for (const char* name : {"kalvorin", "kalwb2", "kalSB2"}) {
    if (!list.empty()) list += ' ';
    list += dir.empty() ? std::string(name) : (dir / name).string();
  }
  return list;
}

}  // namespace

// Gaps above 200 us up to 1 ms fall in neither count, so the two need not add up to windows: 150,
// 500 and 1200 us give 3 windows, one in each count, and a median of 500 us. The vector is moved
// into Median last, after the loop has read it. No gaps leave all figures 0.
GapFigures SumUpGaps(std::vector<int64_t> gaps) {
  GapFigures f;
  f.windows = static_cast<int>(gaps.size());
  for (int64_t g : gaps) {
    if (g <= k200us) ++f.at_most_200us;
    if (g > k1ms) ++f.above_1ms;
    f.largest_ns = std::max(f.largest_ns, g);
  }
  f.median_ns = Median(std::move(gaps));
  return f;
}

std::string FitnessText(Fitness f) {
  switch (f) {
    case Fitness::kFit: return "geeignet";
    case Fitness::kLimited: return "eingeschr\x84nkt geeignet";
    case Fitness::kUnfit: return "nicht geeignet";
  }
  return "";
}

// The checks run independently and each adds its own reason, so a verdict can carry several. They
// only raise the two flags; the fitness is settled once at the end, where unfit outweighs limited.
TimingVerdict JudgeTiming(const TimingFigures& f) {
  TimingVerdict v;
  const GapFigures& l = f.loop;
  const GapFigures& b = f.bare;
  const int n = std::max(l.windows, 1);
  const std::string windows = std::to_string(l.above_1ms) + " von " + std::to_string(l.windows) + " Fenstern";
  bool unfit = false, limited = false;
  if (l.windows == 0) {
    unfit = true;
    v.reasons.push_back("Keine Messung der Abfrageschleife");
  }
  // Comparing products avoids rounding a percentage. Of 20 windows, 1 above 1 ms passes (20 > 20
  // is false), 2 are limited (40 > 20) and 3 are unfit (30 > 20).
  if (l.above_1ms * 10 > n) {
    unfit = true;
    // The literals are split because a hex escape takes in every hex digit that follows: \x81
    // directly before "cken" or "ber" would swallow those letters.
    v.reasons.push_back("Abfragel\x81" "cken \x81" "ber 1 ms in " + windows + " (mehr als 10 %)");
  } else if (l.above_1ms * 20 > n) {
    limited = true;
    v.reasons.push_back("Abfragel\x81" "cken \x81" "ber 1 ms in " + windows + " (mehr als 5 %)");
  }
  if (l.largest_ns > k20ms) {
    unfit = true;
    v.reasons.push_back("Gr\x94\xE1te Abfragel\x81" "cke " + Us(l.largest_ns) + " (\x81" "ber 20 ms)");
  }
  if (f.clock_resolution_ns > k1ms) {
    unfit = true;
    v.reasons.push_back("Uhraufl\x94sung " + Us(f.clock_resolution_ns) + " (gr\x94\xE1" "er als 1 ms)");
  } else if (f.clock_resolution_ns > 1000) {
    limited = true;
    v.reasons.push_back("Uhraufl\x94sung " + Us(f.clock_resolution_ns) + " (gr\x94\xE1" "er als 1 \xE6s)");
  }
  // Share200 is 0 when there are no windows; the guard keeps that from adding a second reason to
  // the one for the missing measurement.
  if (l.windows > 0 && l.Share200() < 90.0) {
    limited = true;
    v.reasons.push_back("Fenster ohne L\x81" "cke \x81" "ber 200 \xE6s: " + Percent(l.Share200()) + " (unter 90 %)");
  }
  // With 20 windows each is worth 5 points, so a single window fewer within 200 us than the bare
  // loop (95 against 100) already exceeds the 3 points, while gaps above 1 ms need 3 windows more.
  if (b.windows > 0 && (l.Share200() < b.Share200() - 3.0 || l.above_1ms > b.above_1ms + 2)) {
    limited = true;
    v.reasons.push_back("Abfrageschleife schlechter als die blanke Schleife daneben (" + Percent(l.Share200()) +
                        " gegen " + Percent(b.Share200()) + ", " + std::to_string(l.above_1ms) + " gegen " +
                        std::to_string(b.above_1ms) + " Fenster \x81" "ber 1 ms)");
  }
  v.fitness = unfit ? Fitness::kUnfit : limited ? Fitness::kLimited : Fitness::kFit;
  // A fit verdict has collected no reason so far, so it gets the figures that support it.
  if (v.fitness == Fitness::kFit)
    v.reasons.push_back("Abfragel\x81" "cken \x81" "ber 1 ms in " + windows + ", ohne L\x81" "cke \x81" "ber 200 \xE6s: " +
                        Percent(l.Share200()));
  return v;
}

TimingFigures MeasureTiming(Machine& m, Timer& timer, const SelfCheckSettings& s) {
  TimingFigures f;
  timespec res{};
  clock_getres(CLOCK_MONOTONIC, &res);
  f.clock_resolution_ns = static_cast<int64_t>(res.tv_sec) * 1000000000 + res.tv_nsec;
  {
    // The cost of a reading: batches of 1000, the median batch.
    std::vector<int64_t> batches;
    // Timed from outside with the real clock, so the cost is a real one even where NowNs is
    // virtual. 1000 readings divided by 1000 give ns per reading, and the median sets aside
    // batches that were interrupted.
    for (int b = 0; b < 101; ++b) {
      const int64_t t0 = RealNs();
      for (int i = 0; i < 1000; ++i) m.NowNs();
      batches.push_back((RealNs() - t0) / 1000);
    }
    f.clock_read_ns = Median(std::move(batches));
  }

  // The frames: a bar that changes each frame, presented one after the other.
  m.SetMode(DisplayMode::kGraphics);
  {
    std::vector<int64_t> intervals, latencies;
    // This first present gives the starting point, so the first interval also lies between two
    // presents.
    int64_t last = m.Present();
    for (int i = 0; i < s.frames; ++i) {
      m.graphics().SetFillStyle(FillStyle::kSolid, i % 2 == 0 ? 15 : 0);
      m.graphics().Bar(100, 100, 540, 380);
      // Taken after the drawing, so the latency covers Present alone, while the interval includes
      // the drawing.
      const int64_t asked = m.NowNs();
      const int64_t shown = m.Present();
      latencies.push_back(shown - asked);
      intervals.push_back(shown - last);
      last = shown;
    }
    f.frames = s.frames;
    f.frame_interval_ns = Median(std::move(intervals));
    f.present_latency_ns = Median(std::move(latencies));
  }
  m.graphics().ClearDevice();
  m.Present();

  // The program's own loop in the trials' real-time mode, and beside it a
  // bare clock loop at the same policy on another core.
  const bool beside = !m.headless();
  std::atomic<int> bare_state{0};  // 0 wait, 1 run at normal priority, 2 at real-time priority
  // Written by the bare thread and read here only after join, which is what makes the unlocked
  // access valid.
  std::vector<int64_t> bare_gaps;
  std::thread bare;
  if (beside) {
    // Started before the real-time mode, which then moves it off the
    // polling core.
    bare = std::thread([&] {
      while (bare_state.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (bare_state.load() == 2) {
        sched_param p{};
        // The same priority as the polling loop, so the two loops stay comparable. Process id 0
        // below means the calling thread on Linux.
        p.sched_priority = kPollPriority;
        sched_setscheduler(0, SCHED_FIFO, &p);
      }
      // Uses the system's clock and sleep rather than m, which the other thread is driving at the
      // same time.
      bare_gaps = PollWindows(
          s, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(s.rest_ms)); }, [] { return RealNs(); });
    });
  }
  std::vector<int64_t> loop_gaps;
  {
    // The block bounds the real-time mode and the sound hold: both end at its closing brace,
    // before the join, so the status is copied into f while it is valid.
    RealTimeMode realtime(m);
    SoundHold quiet(m);  // as in a trial's response loop
    f.realtime = realtime.status();
    // Releases the waiting thread once the outcome is known. It has to store a nonzero value in
    // either case, or the join below would never return.
    if (beside) bare_state.store(f.realtime.fifo ? 2 : 1);
    // The time is taken after PollResponse and before RestPoller, so each gap holds one full round
    // of both calls.
    loop_gaps = PollWindows(s, [&] { RestOn(m, s.rest_ms); },
                            [&] {
                              timer.PollResponse();
                              const int64_t t = m.NowNs();
                              m.RestPoller(t);
                              return t;
                            });
  }
  if (beside) {
    bare.join();
  } else {
    bare_gaps = PollWindows(s, [&] { RestOn(m, s.rest_ms); }, [&] { return m.NowNs(); });
  }
  f.loop = SumUpGaps(std::move(loop_gaps));
  f.bare = SumUpGaps(std::move(bare_gaps));

  // The grant texts are filled just for a mode that was tried and not reached, the same case in
  // which TimingReport prints them. In a limits file "-" sets the soft and the hard limit
  // together.
  if (f.realtime.applied && !f.realtime.fifo) {
    const std::string user = UserName();
    f.grant_limits_file = "/etc/security/limits.d/kalvorin.conf";
    f.grant_limits = user + " - rtprio " + std::to_string(kPollPriority) + "\n" + user + " - memlock unlimited";
    f.grant_setcap = "setcap cap_sys_nice,cap_ipc_lock+ep " + TrialPrograms();
  }
  m.SetMode(DisplayMode::kText);
  return f;
}

std::vector<std::string> TimingReport(const TimingFigures& f, const TimingVerdict& v) {
  std::vector<std::string> r;
  auto gaps = [](const GapFigures& g) {
    return std::to_string(g.windows) + " Fenster: ohne L\x81" "cke >200 \xE6s " + Percent(g.Share200()) +
           ", L\x81" "cke >1 ms " + std::to_string(g.above_1ms) + ", Median " + Us(g.median_ns) + ", max " +
           Us(g.largest_ns);
  };
  r.push_back("Zeitpr\x81" "fung dieses PCs");
  r.push_back("");
  r.push_back("Uhr: Aufl\x94sung " + std::to_string(f.clock_resolution_ns) + " ns, eine Ablesung " +
              std::to_string(f.clock_read_ns) + " ns");
  r.push_back("Abfrageschleife des Programms:");
  r.push_back("  " + gaps(f.loop));
  r.push_back("Blanke Schleife daneben:");
  r.push_back("  " + gaps(f.bare));
  r.push_back("Bildwechsel: " + std::to_string(f.frames) + " Bilder, Abstand " + Us(f.frame_interval_ns) +
              ", Darstellung " + Us(f.present_latency_ns));
  if (!f.realtime.applied) {
    r.push_back("Echtzeitmodus: virtuelle Uhr (ohne Bildschirm)");
  } else if (f.realtime.fifo) {
    r.push_back("Echtzeitmodus: erreicht (" + f.realtime.Describe() + ")");
  } else {
    r.push_back("Echtzeitmodus: nicht erlaubt (" + f.realtime.Describe() + ")");
    r.push_back("  Freigabe in " + f.grant_limits_file + ":");
    size_t start = 0;
    // Prints each line that ends in a newline; the last has none and is added after the loop. Here
    // the loop takes the rtprio line and the rest is the memlock line.
    for (size_t nl; (nl = f.grant_limits.find('\n', start)) != std::string::npos; start = nl + 1)
      r.push_back("    " + f.grant_limits.substr(start, nl - start));
    r.push_back("    " + f.grant_limits.substr(start));
    r.push_back("  oder: " + f.grant_setcap);
  }
  r.push_back("");
  r.push_back("Urteil: " + FitnessText(v.fitness));
  for (const std::string& reason : v.reasons) r.push_back("  " + reason);
  return r;
}

int RunTimingSelfCheck(Machine& m, Timer& timer, const fs::path& program_dir, const SelfCheckSettings& s) {
  Console& c = m.console();
  m.SetMode(DisplayMode::kText);
  c.TextBackground(0);
  c.TextColor(7);
  c.ClrScr();
  c.WriteLn("Zeitpr\x81" "fung dieses PCs: bitte etwa 30 Sekunden warten...");
  m.Present();
  // Stays on for the whole measurement and goes off before the judging.
  timer.FineTimerOn();
  const TimingFigures f = MeasureTiming(m, timer, s);
  timer.FineTimerOff();
  const TimingVerdict v = JudgeTiming(f);
  const std::vector<std::string> lines = TimingReport(f, v);

  DosTextWriter out;
  // The file is written and closed before the report is shown, so it is complete while the program
  // waits for a key.
  out.Create(program_dir / kTimingReportFile);
  for (const std::string& line : lines) out.WriteLine(line);
  out.Close();

  c.ClrScr();
  // The screen gets lines cut one short of its width; the file keeps them whole.
  for (const std::string& line : lines) c.WriteLn(line.substr(0, Console::kCols - 1));
  c.WriteLn("");
  c.WriteLn(std::string("Bericht: ") + kTimingReportFile + " im Programmverzeichnis. Weiter mit einer Taste.");
  m.Present();
  // A code of 0 announces a key that delivers a second code; reading that too keeps it from being
  // taken for the next key.
  if (m.ReadKey() == 0) m.ReadKey();
  switch (v.fitness) {
    case Fitness::kFit: return 0;
    case Fitness::kLimited: return kExitTimingLimited;
    case Fitness::kUnfit: return kExitTimingUnfit;
  }
  return 0;
}

}  // namespace kal
