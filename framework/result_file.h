// The result file of a test run and its header: the test letters, the entry
// of the header values, creating the file with its 13 header lines, finding
// a stored run again and reading its header back, and the small dialogues
// around a run (abort question, deleting a broken-off run, end comment,
// floppy copy).
//
// A result file lives in the data directory and is named by the patient name
// (at most 8 characters), a point, the test letter and a run number 01..99,
// e.g. Mueller.n01, stored on disk in upper case (MUELLER.N01). The values
// live in state.header, the open file in state.result_file.
#pragma once
#include <string>
#include <vector>

#include "framework/program_state.h"

namespace kal {

// RunStatus values.
constexpr int kRunNormal = 0;
constexpr int kRunBrokenOff = 1;  // broken off after the abort question
constexpr int kRunRefused = 5;    // ESC on the instruction screen

// One test of the battery.
struct TestInfo {
  char letter;             // letter of its result files (lower case)
  const char* title;       // title in header line 1 (CP437)
  int default_trials;      // proposed number of trials; 0: not asked
  char menu_key;           // main-menu key of its run
  const char* quick_line;  // line 10 of a quick-start file (CP437)
};

// The nine tests in menu order.
const std::vector<TestInfo>& TestTable();
// The test of a result-file letter (either case) or of a run's menu key
// (either case), or nullptr.
const TestInfo* FindTestByLetter(char letter);
const TestInfo* FindTestByKey(char key);

// The two credit lines of header lines 3 and 4 (they name the program).
extern const char kHeaderCredit1[];
extern const char kHeaderCredit2[];

// --- names and files ------------------------------------------------------

// name + "." + letter + two-digit run number, e.g. ("Mueller", 'n', 1) -> "Mueller.n01".
std::string RunFileName(const std::string& name, char letter, int run);
// Where a result file of this name is or would be: an existing file found
// regardless of case, else the data directory and the name in upper case.
fs::path ResultFilePath(const ProgramState& state, const std::string& name);
bool ResultFileExists(const ProgramState& state, const std::string& name);
// The smallest run number 1..99 whose file does not exist (and has no trial
// journal left, see framework/trial_journal.h), or 0 when all are used.
int NextFreeRunNumber(const ProgramState& state, const std::string& name, char letter);

// --- before and after a run -----------------------------------------------

// The values of a loaded quick-start file become the header values (name,
// trials, examiner, patient, comment); a quick start whose trial count was
// no number gives 0 here (EnterTestHeader then takes the test's default).
void ApplyQuickStartValues(ProgramState& state);

// The seven form lines of a test screen, written at the cursor.
void ShowTestForm(ProgramState& state, bool with_trials);
// Asks the patient name (or takes the quick-start values) and finds the next
// free run number; then asks trials (when default_trials > 0), examiner,
// patient and comment. header.file_name is empty when no name was given.
void EnterTestHeader(ProgramState& state, char letter, int default_trials);
// The 13 header lines for these values, date and time and title.
std::vector<std::string> TestHeaderLines(const TestHeader& header, const DateTime& now,
                                         const std::string& title);
// Creates the result file (header.result_file_name := header.file_name) and
// writes the 13 header lines, made durable; the file stays open for the
// test's lines. The file is created exclusively: when another program took
// the run number meanwhile (two examiners sharing a program directory), the
// next free number is taken and header.file_name follows it.
void WriteTestHeader(ProgramState& state, const std::string& title);
// One more line into the open result file (opened for appending when it was
// closed, e.g. before a presenter ran).
void WriteResultLine(ProgramState& state, const std::string& line);
// Removes the result file of the run (ESC at the instructions) and its
// journal, and lets go of their locks. Only the run's own file goes: one
// that another program put under its name meanwhile, or a link, stays.
void DeleteResultFile(ProgramState& state);
// The same for a run's new file at `path` that is of no use (no head, no
// trial), whatever failed: a write error on closing is not reported.
void DiscardResultFile(ProgramState& state, const fs::path& path);
// Before the run's file is closed: when its name no longer leads to it
// (another program replaced or removed it), the run's lines go into a new
// file of the next free number, header.result_file_name follows it and the
// examiner is told where they are. False when they could not be put
// anywhere (the data directory is gone): the journal then stays.
bool KeepRunFile(ProgramState& state);

// The name list of stored runs and the question for a file; returns the
// chosen file name (e.g. "Mueller.n02") or empty. With read_header the header
// is read (ReadTestHeader) and the file stays open at its line 14.
std::string SelectResultFile(ProgramState& state, char letter, bool read_header);
// Opens header.file_name and reads the 13 header lines into the header
// values; 0, or a DOS error code (the file name is then emptied).
int ReadTestHeader(ProgramState& state);
// The number in columns 32 to 34 of header line 1, or 1.0.
double ParseFileVersion(const std::string& line1);
// The two lines after "Kommentar nach Testende : ", joined into
// header.end_comment; closes the file.
void ReadEndComment(ProgramState& state);

// The abort question on the graphics screen. On "J": RunStatus := 1,
// trial := trials + practice (so the trial loop ends), returns true.
bool AskAbort(ProgramState& state, int practice, int& trial);
// After a broken-off run offers to delete the file; otherwise (and on "N")
// CloseResultFile. Returns whether the file was deleted.
bool AskDeleteResult(ProgramState& state);
// AskEndComment, KeepRunFile, close the file (flushed to disk), its trial
// journal removed, OfferFloppyCopy, the run's locks let go.
void CloseResultFile(ProgramState& state);
// Asks two comment lines and appends them with the line before them.
void AskEndComment(ProgramState& state);
// The lines AskEndComment appends: an empty line, "Kommentar nach Testende : "
// with the first comment line, the second comment line.
std::vector<std::string> EndCommentLines(const std::string& line1, const std::string& line2);
// Asks for drive A, B or none and copies the result file there; a failed
// copy is reported in the status line.
void OfferFloppyCopy(ProgramState& state);

}  // namespace kal
