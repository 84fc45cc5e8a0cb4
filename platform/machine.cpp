/*
 * Holds what the window and headless backends share: choosing the backend, pacing the polling
 * thread, swapping prepared frames, calendar arithmetic, the termination flag and the bookkeeping
 * around child programs, logs and scripted input. Dates travel as CivilSeconds: they are parsed or
 * read from the clock into one count of seconds, shifted by the program's offset there, and split
 * into fields again only for display. A child program gets its parent's position as command-line
 * options and returns its own through a small text file. A prepared frame must go through Begin,
 * End, Present and Settle in that order, because the two display copies trade places on the way.
 */
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/headless_machine.h"
#include "platform/machine_common.h"
#include "platform/process.h"
#include "platform/sdl_machine.h"
#include "platform/write_all.h"

namespace kal {

// The signal handlers go in before either backend is built, so a signal during a slow start
// already sets the flag instead of ending the process.
std::unique_ptr<Machine> CreateMachine(const MachineOptions& options) {
  InstallTerminationHandlers();
  if (!options.frames.empty()) {
    // With an error_code the call does not throw; a directory that already exists is no error
    // either.
    std::error_code ec;
    std::filesystem::create_directories(options.frames, ec);
  }
  if (options.headless) return std::make_unique<HeadlessMachine>(options);
  return std::make_unique<SdlMachine>(options);
}

// --- the polling thread's rhythm ----------------------------------------------

void Machine::RestPoller(int64_t poll_ns) {
  // Moving needs both cores. With only one set, the thread falls back to resting, and with rest_ns
  // 0 as well it does neither.
  const bool move = rhythm_.cpu_a >= 0 && rhythm_.cpu_b >= 0;
  if (!move && rhythm_.rest_ns <= 0) return;
  // The first call, or a call after a pause longer than 300 ms, restarts both counters, so a
  // thread that slept between trials gets its full free run again.
  if (poll_last_ns_ == 0 || poll_ns - poll_last_ns_ > kPollPauseNs) poll_busy_since_ns_ = poll_rested_ns_ = poll_ns;
  poll_last_ns_ = poll_ns;
  // Both spans must be over: the free run since the last long pause, and run_ns since the last
  // move or rest. After the free run has passed once, run_ns alone sets the rhythm.
  if (poll_ns - poll_busy_since_ns_ < rhythm_.free_run_ns || poll_ns - poll_rested_ns_ < rhythm_.run_ns) return;
  if (move) {
    // The other core of the two: the kernel moves the running thread at
    // once, and the core it leaves recovers its budget meanwhile.
    poll_cpu_ = poll_cpu_ == rhythm_.cpu_a ? rhythm_.cpu_b : rhythm_.cpu_a;
    // The mask names a single core, and pid 0 means the calling thread, so this must run on the
    // polling thread itself.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(poll_cpu_, &one);
    sched_setaffinity(0, sizeof one, &one);
  } else {
    // The seconds field is fixed at 0, so rest_ns has to stay below 1,000,000,000.
    const timespec rest{0, static_cast<long>(rhythm_.rest_ns)};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &rest, nullptr);
  }
  // The clock is read afresh because poll_ns dates from before the rest. Otherwise the rest itself
  // would count as polling time and the next one would come too early.
  poll_rested_ns_ = poll_last_ns_ = NowNs();
}

// --- a frame prepared ahead --------------------------------------------------

void Machine::BeginPreparedFrame() {
  // The current display is copied before the caller draws over it. The copy is allocated on first
  // use and assigned to afterwards. Text mode has no copy, so SwapAside leaves it alone.
  if (mode_ == DisplayMode::kGraphics) {
    if (!aside_graphics_) aside_graphics_ = std::make_unique<Graphics>(graphics_);
    else *aside_graphics_ = graphics_;
  } else if (mode_ == DisplayMode::kPicture) {
    if (!aside_picture_) aside_picture_ = std::make_unique<PictureScreen>(picture_);
    else *aside_picture_ = picture_;
  }
  prepared_ = prepared_shown_ = false;
}

void Machine::EndPreparedFrame() {
  // The backend takes the frame while the drawing is still in the live display; swapping first
  // would hand it the old picture.
  TakePreparedFrame();
  SwapAside();
  prepared_ = true;
  prepared_shown_ = false;
}

int64_t Machine::PresentPrepared() {
  // Only a frame that EndPreparedFrame completed counts as shown, so SettlePreparedFrame cannot
  // swap in a half-drawn one.
  prepared_shown_ = prepared_;
  return SubmitPreparedFrame();
}

void Machine::SettlePreparedFrame() {
  // This second swap brings the prepared drawing back into the live display, to match the screen.
  // A frame that was never presented stays aside and is overwritten by the next
  // BeginPreparedFrame.
  if (prepared_ && prepared_shown_) SwapAside();
  prepared_ = prepared_shown_ = false;
}

void Machine::SwapAside() {
  // Swapping exchanges the two objects' contents, so references handed out by graphics() stay
  // valid. The mode must not change between Begin and Settle, or a different pair would be
  // swapped.
  if (mode_ == DisplayMode::kGraphics && aside_graphics_) std::swap(graphics_, *aside_graphics_);
  if (mode_ == DisplayMode::kPicture && aside_picture_) std::swap(picture_, *aside_picture_);
}

// --- date and time ------------------------------------------------------

DateTime Machine::LocalTime() {
  int hundredths = 0;
  const CivilSeconds wall = WallClock(&hundredths);
  // The offset is in whole seconds, so the hundredths pass through unchanged.
  return DateTimeOf(wall + clock_offset_, hundredths);
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last. January and February therefore
  // belong to the year before: 1970-01-01 is computed with y = 1969.
  y -= m <= 2;
  // An era is 400 years or 146097 days. Subtracting 399 first makes the division round down for
  // negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day of the March-based year: January 1 gives (153 * 10 + 2) / 5 + 1 - 1 = 306. For 1970
  // that makes doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. Day 0 becomes 719468, that is era
// 4 and day 135080 of it.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days before dividing by 365 keeps the last day of a leap year in its own
  // year. Day 135080 gives 134991 / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month index 0 is March, so 10 and 11 are January and February, which also add one to the year
  // below. Day 306 gives mp = 10, hence January 1, 1970.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// Of the century years only those divisible by 400 have a leap day: 2000 has one, 1900 has none.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be in 1..12, since it indexes the table directly.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Plain division rounds toward zero; this rounds down. For -1 and 86400 it gives -1 rather than 0,
// so the second before 1970 falls on the previous day.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::optional<CivilSeconds> ParseNow(const std::string& t) {
  // Exactly YYYY-MM-DD HH:MM:SS.
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  // Takes digits only, so signs and blanks inside a field are refused, which a library conversion
  // would let through.
  auto num = [&](int at, int len, int& out) {
    out = 0;
    for (int i = at; i < at + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, s))
    return std::nullopt;
  if (y < 1980) return std::nullopt;
  // The field ranges are checked there: "2023-02-29 10:00:00" has the right form but still yields
  // nullopt.
  return CivilFromParts(y, mo, d, h, mi, s);
}

std::optional<CivilSeconds> CivilFromParts(int y, int mo, int d, int h, int mi, int s) {
  // The month is tested before DaysInMonth is called; the short-circuit keeps a bad month away
  // from the table.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return std::nullopt;
  // The day count is 64-bit, so the product with 86400 is too and does not overflow int.
  return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

DateTime DateTimeOf(CivilSeconds s, int hundredths) {
  DateTime dt;
  // Rounding down keeps secs within 0..86399 even for times before 1970.
  int64_t days = FloorDiv(s, 86400);
  int64_t secs = s - days * 86400;
  CivilFromDays(days, dt.year, dt.month, dt.day);
  dt.hour = static_cast<int>(secs / 3600);
  dt.minute = static_cast<int>(secs / 60 % 60);
  dt.second = static_cast<int>(secs % 60);
  dt.hundredths = hundredths;
  // The remainder may be as low as -6. Adding 11, which is 4 for Thursday plus 7, keeps the sum
  // positive: day -1 gives 10 % 7 = 3, a Wednesday.
  dt.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return dt;
}

// For years 1980 to 9999 the result is in the form ParseNow accepts and reads back to the same
// second.
std::string FormatNow(CivilSeconds s) {
  DateTime dt = DateTimeOf(s, 0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour,
                dt.minute, dt.second);
  return buf;
}

// Local fields are counted back into seconds as if they were a plain calendar date, so the time
// zone and summer time are already contained in the result. The pointer may be null when
// hundredths are not wanted.
CivilSeconds RealLocalNow(int* hundredths) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec;
  tm lt;
  localtime_r(&t, &lt);
  if (hundredths) *hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1),
                       static_cast<unsigned>(lt.tm_mday)) *
             86400 +
         lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
}

// --- termination signals -----------------------------------------------

namespace {

// The one piece of process-wide state: a signal handler can reach nothing
// else. Written only by the handler, read by the machines.
volatile sig_atomic_t g_termination_signal = 0;

// Storing a sig_atomic_t is among the few things a handler may do. The real work is left to code
// that asks TerminationSignalled.
extern "C" void OnTerminationSignal(int sig) { g_termination_signal = sig; }

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // waits for child programs go on after the flag is set
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool TerminationSignalled() { return g_termination_signal != 0; }

// --- hand-over -------------------------------------------------------------

void WriteHandoff(const std::string& path, const Handoff& h) {
  // The file holds one entry per line, so a line break in the message would cut it short or start
  // a false entry.
  std::string err = h.script_error;
  for (char& c : err)
    if (c == '\n' || c == '\r') c = ' ';
  // Written under a temporary name and renamed after the inner block has closed the stream, so a
  // reader finds either the old file or the finished one.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "script_pos " << h.script_pos << "\n"
        << "clock_ns " << h.clock_ns << "\n"
        << "screen_count " << h.screen_count << "\n"
        << "frame_count " << h.frame_count << "\n";
    if (h.flagged_trials > 0) out << "flagged_trials " << h.flagged_trials << "\n";
    if (!err.empty()) out << "script_error " << err << "\n";
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
}

std::optional<Handoff> ReadHandoff(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Handoff h;
  // Set only by script_pos. The empty file from MakeHandoffFile, left as it was by a child that
  // ended early, thus gives nullopt and not a state of defaults.
  bool any = false;
  std::string line;
  while (std::getline(in, line)) {
    // Split at the first blank only, so the text of script_error keeps its own blanks.
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string k = line.substr(0, sp), v = line.substr(sp + 1);
    try {
      if (k == "script_pos") h.script_pos = std::stol(v), any = true;
      else if (k == "clock_ns") h.clock_ns = std::stoll(v);
      else if (k == "screen_count") h.screen_count = std::stol(v);
      else if (k == "frame_count") h.frame_count = std::stol(v);
      else if (k == "script_error") h.script_error = v;
      else if (k == "flagged_trials") h.flagged_trials = std::stol(v);
    } catch (const std::exception&) {
      // One number that cannot be read rejects the whole hand-over, so the caller never goes on
      // with half a state.
      return std::nullopt;
    }
  }
  if (!any) return std::nullopt;
  return h;
}

std::vector<std::string> ChildArguments(const MachineOptions& o, const std::string& now,
                                        const std::string& handoff_file, const Handoff& state,
                                        const std::vector<std::string>& args) {
  std::vector<std::string> a;
  if (o.headless) a.push_back("--headless");
  auto add = [&](const char* opt, const std::string& v) {
    // An empty value drops the option name too; otherwise the next option would be taken as its
    // value.
    if (!v.empty()) {
      a.push_back(opt);
      a.push_back(v);
    }
  };
  add("--script", o.script);
  add("--screens", o.screens);
  add("--frames", o.frames);
  add("--now", now);
  add("--timing-log", o.timing_log);
  add("--handoff", handoff_file);
  add("--script-pos", std::to_string(state.script_pos));
  // A negative clock means there is no virtual time to continue from.
  if (state.clock_ns >= 0) add("--clock-ns", std::to_string(state.clock_ns));
  add("--screen-count", std::to_string(state.screen_count));
  add("--frame-count", std::to_string(state.frame_count));
  // The child's own arguments, behind "--" so none is taken for an option.
  a.push_back("--");
  a.insert(a.end(), args.begin(), args.end());
  return a;
}

std::string MakeHandoffFile() {
  std::string templ = (std::filesystem::temp_directory_path() / "kal-handoff-XXXXXX").string();
  // mkstemp writes the chosen name into its argument, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) return {};
  // Only the name is needed further on; the file stays behind to reserve it. An empty string
  // reports failure.
  close(fd);
  return std::string(buf.data());
}

int RunChildProgram(const std::string& path, const MachineOptions& o, const std::string& now,
                    const Handoff& state, const std::vector<std::string>& args,
                    std::optional<Handoff>& back) {
  const std::string handoff = MakeHandoffFile();
  const ProgramResult r = RunProgram(path, ChildArguments(o, now, handoff, state, args));
  back.reset();
  if (!handoff.empty()) {
    // Read before the exit code is looked at, so a child that wrote its state and then ended badly
    // still hands it back. The file is removed in either case.
    back = ReadHandoff(handoff);
    std::error_code ec;
    std::filesystem::remove(handoff, ec);
  }
  if (!r.started) return -1;
  return r.exit_code >= 0 ? r.exit_code : kChildEndedAbnormally;
}

// --- screen log --------------------------------------------------------------

void AppendScreenLog(const std::string& path, long number, DisplayMode mode, const Console& console,
                     const Graphics& graphics) {
  std::string out;
  switch (mode) {
    case DisplayMode::kText:
      out = "== screen " + std::to_string(number) + " ==\n";
      for (int r = 1; r <= Console::kRows; ++r) out += console.RowUtf8(r) + "\n";
      break;
    // Graphics screens are logged as their drawn texts with pixel positions, pictures as a heading
    // alone.
    case DisplayMode::kGraphics:
      out = "== graphics " + std::to_string(number) + " ==\n";
      for (const DrawnText& t : graphics.texts())
        out += std::to_string(t.x) + "," + std::to_string(t.y) + ": " + Cp437ToUtf8(t.text) + "\n";
      break;
    case DisplayMode::kPicture:
      out = "== picture " + std::to_string(number) + " ==\n";
      break;
  }
  // Opened for each screen so that the programs a run starts append to the
  // same file in turn.
  // The screens show patient names: the log is for the owner only.
  int fd = OpenPrivateFile(path, PrivateOpen::kAppend);
  if (fd < 0) return;
  WriteAll(fd, out);
  close(fd);
}

// --- snapshots -----------------------------------------------------------------

FrameSnapshot::FrameSnapshot() { indices.reserve(1024 * 768); }

void FrameSnapshot::Take(DisplayMode m, const Console& c, const Graphics& g, const PictureScreen& p,
                         bool with_pixels) {
  mode = m;
  // The text cells are copied in every mode. Console counts rows and columns from 1, the array
  // from 0.
  for (int r = 1; r <= Console::kRows; ++r)
    for (int col = 1; col <= Console::kCols; ++col) cells[(r - 1) * Console::kCols + col - 1] = c.At(col, r);
  cursor_col = c.cursor_col();
  cursor_row = c.cursor_row();
  cursor_visible = c.cursor_visible();
  if (m == DisplayMode::kGraphics) {
    width = Graphics::kWidth;
    height = Graphics::kHeight;
    // Without pixels the earlier indices stay as they are, while the size, palette and generation
    // are still brought up to date.
    if (with_pixels) indices.assign(g.pixels().begin(), g.pixels().end());
    for (int i = 0; i < 16; ++i) palette[i] = g.palette()[i];
    generation = g.generation();
  } else if (m == DisplayMode::kPicture) {
    width = p.width();
    height = p.height();
    if (with_pixels) indices.assign(p.pixels().begin(), p.pixels().end());
    for (int i = 0; i < 256; ++i) {
      const Rgb6& c6 = p.colours()[i];
      // Widens 6-bit colour to 8 bits by repeating the top bits below, so 63 becomes 252 | 3 = 255
      // and 32 becomes 128 | 2 = 130.
      palette[i] = Rgb{static_cast<uint8_t>((c6.r & 63) << 2 | (c6.r & 63) >> 4),
                       static_cast<uint8_t>((c6.g & 63) << 2 | (c6.g & 63) >> 4),
                       static_cast<uint8_t>((c6.b & 63) << 2 | (c6.b & 63) >> 4)};
    }
    generation = p.generation();
  }
}

bool FrameSnapshot::Same(DisplayMode m, const Console& c, const Graphics& g, const PictureScreen& p) const {
  if (m != mode) return false;
  switch (m) {
    case DisplayMode::kText:
      if (cursor_col != c.cursor_col() || cursor_row != c.cursor_row() || cursor_visible != c.cursor_visible())
        return false;
      for (int r = 1; r <= Console::kRows; ++r)
        for (int col = 1; col <= Console::kCols; ++col) {
          const Console::Cell& a = cells[(r - 1) * Console::kCols + col - 1];
          const Console::Cell& b = c.At(col, r);
          if (a.ch != b.ch || a.attr != b.attr) return false;
        }
      return true;
    case DisplayMode::kGraphics:
      // The generation number stands in for comparing the pixels; the palette is compared entry by
      // entry as well.
      if (generation != g.generation()) return false;
      for (int i = 0; i < 16; ++i)
        if (!(palette[i] == g.palette()[i])) return false;
      return true;
    case DisplayMode::kPicture:
      if (generation != p.generation() || width != p.width() || height != p.height()) return false;
      for (int i = 0; i < 256; ++i) {
        const Rgb6& c6 = p.colours()[i];
        // Shifting right by 2 undoes the widening in Take: 130 >> 2 is 32 again.
        if (palette[i].r >> 2 != (c6.r & 63) || palette[i].g >> 2 != (c6.g & 63) || palette[i].b >> 2 != (c6.b & 63))
          return false;
      }
      return true;
  }
  return false;
}

ScriptedResponse TakeScriptedResponse(ScriptPlayer& player, int64_t now_ns, int64_t start_ns, int limit_ms,
                                      int64_t lag_ns) {
  int64_t ready = now_ns;
  const ScriptEvent* e = player.SkipWaits(now_ns, &ready);
  if (e == nullptr) throw player.EndError("a response loop begins");
  if (e->kind != ScriptEvent::Kind::kRespond)
    throw player.Error(*e, std::string("a response loop begins, but the script has ") + ScriptKindName(e->kind));
  // A copy, so the event's values remain at hand after Consume moves the script on. Both checks
  // come before that step.
  ScriptEvent r = *e;
  if (r.response == ScriptResponse::kNone && limit_ms <= 0)
    throw player.Error(r, "respond none, but the response loop has no time limit and would never end");
  player.Consume();
  ScriptedResponse out;
  // The stall is passed on even for a response of none, which returns with active still unset.
  out.stall_ns = r.stall_ms * 1000000;
  if (r.response == ScriptResponse::kNone) return out;
  out.active = true;
  // The time counts from the start of the trial's clock but never falls before the script is
  // ready. With start 1 s, 350 ms and no lag the response comes at 1.35 s, or at ready if that is
  // later.
  out.at_ns = std::max(start_ns + r.ms * 1000000 + lag_ns, ready);
  out.held = HeldOfResponse(r.response);
  return out;
}

int64_t TakeScriptedLateness(const ScriptPlayer& player, long* taken_pos) {
  // The position remembered from the last lateness taken makes each event delay the thread once,
  // however often this is asked. The event is only peeked at and stays for TakeScriptedResponse.
  if (!player.active() || *taken_pos == player.position()) return 0;
  const ScriptEvent* e = player.PeekPastWaits();
  if (e == nullptr || e->kind != ScriptEvent::Kind::kRespond || e->late_ms <= 0) return 0;
  *taken_pos = player.position();
  return e->late_ms * 1000000;
}

std::string FramePath(const std::string& dir, long n) {
  char name[32];
  // Zero padding keeps names in numeric order up to 999999: frame 7 is 000007.png. Larger numbers
  // just grow longer and still fit the buffer.
  std::snprintf(name, sizeof name, "%06ld.png", n);
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace kal
