// The program's own clock and the date and time dialogue. The system clock
// is never changed: the programs keep an offset to it in the file
// UHRZEIT.DAT of the program directory and every date and time they read
// (Machine::LocalTime) is moved by it. The dialogue changes the offset.
#pragma once
#include <optional>

#include "framework/program_state.h"

namespace kal {

inline constexpr char kClockOffsetFile[] = "UHRZEIT.DAT";

// The offset stored in the program directory (0 without the file or when
// the file holds no number).
CivilSeconds ReadClockOffset(const fs::path& program_dir);
// Stores the offset (written under a temporary name, then renamed); false
// when the file cannot be written.
bool WriteClockOffset(const fs::path& program_dir, CivilSeconds offset);
// Reads the stored offset into the machine; every program does this at start.
void LoadClockOffset(Machine& machine, const fs::path& program_dir);

// Days of a month as the dialogue counts them: February has 29 days in
// every year divisible by 4.
int DialogueDaysInMonth(int month, int year);

// Moves the program's clock so that it shows this date (the time of day
// kept) or this time of day (the date kept), and stores the offset. False
// when the calendar has no such day (the clock then keeps its date) or the
// offset cannot be stored (the clock is moved for this run all the same).
bool SetProgramDate(ProgramState& state, int year, int month, int day);
bool SetProgramTime(ProgramState& state, int hour, int minute, int second);

// The dialogue "Datum und Uhrzeit ändern": shows the program's date and
// time, takes day, month, year, hour, minute and second. False when the
// new offset could not be stored in the program directory (it then holds
// for this run only).
bool SetDateTime(ProgramState& state);

}  // namespace kal
