// The manual on F8: text pages in the folder "handbuch" of the program
// directory, shown over the current text screen and scrolled with PgUp/PgDn
// and the cursor keys; ESC puts back exactly the screen that was there.
//
// Every screen context names its page with Screen::SetManualPage before it
// reads keys; Screen::ReadKeyCode, the one key read of every text screen and
// field, opens the viewer. The pages and who sets them:
//
//   page            file                      set by
//   kPageMenu       handbuch/menue.txt        the main menu
//   TestPage('n')   handbuch/test_n.txt       a test's run (TestRun, from the
//                   ... one per test letter   letter of its TestDescription)
//                   handbuch/test_t.txt       and its evaluation
//   kPageQuickStart handbuch/schnellstart.txt the quick-start dialogues
//   kPageBackup     handbuch/backup.txt       the backup menu
//   kPageSetup      handbuch/setup.txt        the setup program
//   kPageExport     handbuch/export.txt       (reached with Tab)
//
// Test letters: n letter reading, c letter comparison, o word reading,
// g word list reading, p lexical decision, q verbal comparison, r word
// matching, j word-picture, t sentence-picture. A new screen context either
// takes one of these pages or adds a file and a constant here.
//
// The file's first line is the page's title; the rest is its text. Files may
// be CP437 (as written under DOS) or UTF-8; a clinic may edit them. A missing
// file shows one line saying so.
#pragma once
#include <string>
#include <vector>

namespace kal {

class Screen;

inline constexpr char kManualFolder[] = "handbuch";
inline constexpr char kPageMenu[] = "menue";
inline constexpr char kPageQuickStart[] = "schnellstart";
inline constexpr char kPageBackup[] = "backup";
inline constexpr char kPageSetup[] = "setup";
inline constexpr char kPageExport[] = "export";

// The page of a test by its result-file letter (either case): "test_n".
std::string TestPage(char letter);

// Every page in the order Tab walks through them.
const std::vector<std::string>& ManualPages();

// The lines of a page as CP437 (title first), or the one line that says the
// page is missing.
std::vector<std::string> LoadManualPage(const Screen& screen, const std::string& page);

// Shows `page` over the current text screen until ESC, then restores the
// screen, its window and cursor exactly.
void ShowManual(Screen& screen, const std::string& page);

}  // namespace kal
