// The setup program: asks the backup defaults and the printer, offers a
// test page printed through Ghostscript, and writes the printer settings
// file "Drucker.dat" into the program directory.
#pragma once
#include <string>
#include <vector>

#include "framework/program_state.h"

namespace kal {

inline constexpr const char* kPrinterSettingsFile = "Drucker.dat";

// One printer of the printer screen: its label and the device name stored
// in "Drucker.dat" (a Ghostscript device, "prn" for a PostScript printer,
// "pdfwrite" for PDF files).
struct PrinterChoice {
  const char* label;   // CP437
  const char* device;
};

// The sixteen printers in the order of their numbers (1 to 16).
const std::vector<PrinterChoice>& PrinterChoices();
// The number of the last choice (the PDF files).
int PrinterChoiceCount();

// The ten lines of "Drucker.dat" for these settings (CP437, without line ends).
std::vector<std::string> PrinterSettingsLines(const PrinterSettings& settings);
// Creates or overwrites dir/"Drucker.dat" (CP437, CRLF); a file that cannot
// be written is a run-time error.
void WritePrinterSettings(const fs::path& dir, const PrinterSettings& settings);

// The header lines of the setup screens (62 characters, CP437).
std::string SetupTitle();

// Draws the test page into "gstemp.ps" in the program directory, shows it
// and waits for a key, then prints it on the chosen printer (a PDF file in
// the data directory with the PDF choice). Failures are told in the status
// line.
void PrintTestPage(ProgramState& state, char colour, const std::string& device);

// The whole setup dialogue; writes "Drucker.dat" when the examiner saves.
// Returns the exit code (0).
int RunSetupProgram(ProgramState& state);

}  // namespace kal
