#include "framework/date_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "framework/sheets.h"
#include "platform/cp437.h"
#include "platform/machine_common.h"
#include "platform/numbers.h"

namespace kal {

namespace {

std::string T(std::string_view utf8) { return Utf8ToCp437(utf8); }

constexpr char kOffsetComment[] = "# KALVORIN: offset of the program's clock to the system clock, in seconds";
// The largest offset the date form can set: from a clock at 1970 to the
// last day of the year 3000 (a little more: every year counted with 366 days).
constexpr CivilSeconds kMaxClockOffset = CivilSeconds{3001 - 1970} * 366 * 86400;

std::string RightAligned(int value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string TwoDigits(int value) {
  std::string s = std::to_string(value);
  if (s.size() < 2) s.insert(0, 1, '0');
  return s;
}

CivilSeconds SecondsOf(const DateTime& t) {
  return CivilFromParts(t.year, t.month, t.day, t.hour, t.minute, t.second).value_or(0);
}

// Moves the offset so that the program's clock shows `target` now.
// False when the offset could not be stored (it holds for this run only).
bool MoveClockTo(ProgramState& state, CivilSeconds target, const DateTime& now) {
  Machine& m = state.machine;
  const CivilSeconds offset = m.clock_offset() + (target - SecondsOf(now));
  m.SetClockOffset(offset);
  return WriteClockOffset(state.dirs.program, offset);
}

// The box with the program's date and time; returns what it showed.
DateTime DrawBox(ProgramState& state) {
  Screen& s = state.screen;
  const DateTime now = state.machine.LocalTime();
  s.SetWindow(13, 9, 68, 16, 4);
  Console& c = s.console();
  c.ClrScr();
  const std::string double_line(52 * 1, T("═")[0]);
  const std::string lines[] = {
      " " + T("╔") + double_line + T("╗"),
      T(" ║            Datum und Zeit verändern :              ║"),
      " " + T("║") + std::string(52, T("─")[0]) + T("║"),
      " " + T("║") + std::string(52, ' ') + T("║"),
      T(" ║      Tag :") + RightAligned(now.day, 3) + "     Monat :" + RightAligned(now.month, 3) +
          "     Jahr :" + RightAligned(now.year, 5) + T("       ║"),
      " " + T("║") + std::string(52, ' ') + T("║"),
      T(" ║   Stunde :") + RightAligned(now.hour, 3) + "    Minute : " + TwoDigits(now.minute) +
          "      Sek : " + TwoDigits(now.second) + T("         ║"),
      " " + T("╚") + double_line + T("╝"),
  };
  for (size_t i = 0; i < std::size(lines); ++i) {
    if (i + 1 < std::size(lines)) {
      c.WriteLn(lines[i]);
    } else {
      c.Write(lines[i]);  // no line end: the window does not scroll
    }
  }
  return now;
}

}  // namespace

CivilSeconds ReadClockOffset(const fs::path& program_dir) {
  std::optional<fs::path> file = FindFileNoCase(program_dir, kClockOffsetFile);
  if (!file) return 0;
  std::optional<std::vector<std::string>> lines = ReadTextLines(*file);
  if (!lines) return 0;
  for (const std::string& line : *lines) {
    const size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#' || line[b] == ';') continue;
    const size_t e = line.find_last_not_of(" \t");
    // A whole number of seconds, no more than the date form can set (the
    // years up to 3000 from a clock at 1970): a larger one would run the
    // clock past what a date holds; it counts as no offset.
    return PlainWhole(std::string_view(line).substr(b, e + 1 - b), -kMaxClockOffset, kMaxClockOffset).value_or(0);
  }
  return 0;
}

bool WriteClockOffset(const fs::path& program_dir, CivilSeconds offset) {
  const fs::path target = FindFileNoCase(program_dir, kClockOffsetFile).value_or(program_dir / kClockOffsetFile);
  const fs::path temp = program_dir / "UHRZEIT.$$$";
  const std::string text = std::string(kOffsetComment) + "\r\n" + std::to_string(offset) + "\r\n";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

void LoadClockOffset(Machine& machine, const fs::path& program_dir) {
  machine.SetClockOffset(ReadClockOffset(program_dir));
}

int DialogueDaysInMonth(int month, int year) {
  switch (month) {
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return year % 4 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

bool SetProgramDate(ProgramState& state, int year, int month, int day) {
  const DateTime now = state.machine.LocalTime();
  const std::optional<CivilSeconds> target = CivilFromParts(year, month, day, now.hour, now.minute, now.second);
  if (!target) return false;
  return MoveClockTo(state, *target, now);
}

bool SetProgramTime(ProgramState& state, int hour, int minute, int second) {
  const DateTime now = state.machine.LocalTime();
  const std::optional<CivilSeconds> target = CivilFromParts(now.year, now.month, now.day, hour, minute, second);
  if (!target) return false;
  return MoveClockTo(state, *target, now);
}

bool SetDateTime(ProgramState& state) {
  Screen& s = state.screen;
  std::string title = T("  Datum und Uhrzeit ändern");
  title.resize(62, ' ');
  s.ShowHeader(title, PrintHeaderCredit(), kHelpKey);
  DateTime shown = DrawBox(state);
  int day = 0, month = 0, year = 0;
  for (;;) {
    day = s.ReadInt(15, 5, 1, 31, shown.day);
    s.ShowStatus(kHelpKey);
    month = s.ReadInt(shown.month < 10 ? 31 : 30, 5, 1, 12, shown.month);
    year = s.ReadInt(44, 5, 1995, 3000, shown.year);
    if (day <= DialogueDaysInMonth(month, year)) break;
    s.ShowStatus(kWrongInput);
    shown = DrawBox(state);
  }
  // A day the calendar does not have (29 February 2100) leaves the date as
  // it is, as the operating system refused such a date; no message.
  bool stored = true;
  if (CivilFromParts(year, month, day, 0, 0, 0)) {
    stored = SetProgramDate(state, year, month, day);
  }
  const int hour = s.ReadInt(15, 7, 0, 23, shown.hour);
  const int minute = s.ReadInt(30, 7, 0, 59, shown.minute);
  if (minute < 10) {
    s.console().GotoXY(30, 7);
    s.console().Write("0" + std::to_string(minute));
  }
  const int second = s.ReadInt(44, 7, 0, 59, shown.second);
  stored = SetProgramTime(state, hour, minute, second) && stored;
  return stored;
}

}  // namespace kal
