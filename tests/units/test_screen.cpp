/*
 * Checks the Screen text kit on a headless console: frames and status line, reading text, numbers
 * and single keys, file names, the paged name list and the opening of stimulus files. A test feeds
 * keys through the script of its HeadlessRig, calls Screen and compares return values, cells and
 * attributes, or the screen log for messages that are gone by the end. Calls take window
 * coordinates, cell checks take screen coordinates, so with the usual window top of 5 a window row
 * y is screen row y + 4. The list tests need names() filled before ShowNameList, and that list
 * before ReadText can page it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fatal.h"
#include "units/headless_fixture.h"
#include "units/screen.h"

namespace kal::test {
namespace {

// The text has 45 characters; centred in 80 columns it gets 35 / 2 = 17 blanks in front and 18
// behind.
const std::string kHelpRow = "                 Handbuch wird mit der Taste <F8> aufgerufen !";
const std::string kWrongInput = "Falsche Eingabe !!! Bitte wiederholen !!!";
const std::string kNoSuchFile = "Datei existiert nicht !!! Bitte neu eingeben !!!";

// n must not be negative: the cast would turn it into a huge length.
std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// --- frames, header, status ------------------------------------------------

TEST(ScreenLayout, StatusLineWithTheHelpKeyIsSilentAndFixed) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  s.SetWindow(3, 6, 70, 20, 1);
  // A beep would advance the machine's clock, so the time that passes during the call shows
  // whether one sounded.
  int64_t n0 = rig.machine().NowNs();
  s.ShowStatus("F8");
  EXPECT_LT(rig.machine().NowNs() - n0, 1000000);  // no beep
  // RowCp437 keeps the trailing blanks, so this proves that the line is filled to column 80: 62
  // characters and 18 blanks.
  EXPECT_EQ(rig.console().RowCp437(25), kHelpRow + Repeat(' ', 18));
  EXPECT_EQ(rig.console().At(20, 25).attr, 0x5F);  // white on magenta
  // The remembered window is back, cursor at its corner.
  EXPECT_EQ(rig.console().win_left(), 3);
  EXPECT_EQ(rig.console().win_top(), 6);
  EXPECT_EQ(rig.console().win_right(), 70);
  EXPECT_EQ(rig.console().win_bottom(), 20);
  EXPECT_EQ(rig.console().cursor_col(), 3);
  EXPECT_EQ(rig.console().cursor_row(), 6);
}

// A text other than "F8" is treated as a message. It has 41 characters, so 39 / 2 = 19 blanks
// stand in front and it begins in column 20.
TEST(ScreenLayout, StatusMessageBeepsAndBlinksCentred) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  s.SetWindow(1, 5, 78, 25, 0);
  int64_t n0 = rig.machine().NowNs();
  s.ShowStatus(kWrongInput);
  // The beep lasts 50 ms, which is 50000000 ns on the machine's clock.
  EXPECT_GE(rig.machine().NowNs() - n0, 50000000);  // the 220 Hz beep
  EXPECT_EQ(rig.Row(25), Repeat(' ', (80 - 41) / 2) + kWrongInput);
  EXPECT_EQ(rig.console().At(20, 25).attr, 0xDF);  // blinking white on magenta
  // The mask 0x70 keeps just the background, so the blank in front of the message must be magenta
  // whatever its other attribute bits are.
  EXPECT_EQ(rig.console().At(19, 25).attr & 0x70, 0x50);
  EXPECT_EQ(rig.console().win_top(), 5);
  // F8 takes the message away again.
  s.ShowStatus("F8");
  EXPECT_EQ(rig.Row(25), kHelpRow);
}

TEST(ScreenLayout, HeaderBoxStatusAndWorkingWindow) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  std::string title = "Buchstaben lesen";
  std::string credit = "KALVORIN";
  // Padded to 62 because the frame holds 66 columns: two blanks on either side of the text.
  title.resize(62, ' ');
  credit.resize(62, ' ');
  s.ShowHeader(title, credit, "F8");
  // Code page 437 bytes for the double-lined frame: C9 and BB are the upper corners, CD the
  // horizontal line, C8 and BC the lower corners; BA is the vertical line.
  const std::string top = "   \xC9" + Repeat('\xCD', 66) + "\xBB";
  const std::string bottom = "   \xC8" + Repeat('\xCD', 66) + "\xBC";
  EXPECT_EQ(rig.Row(1), top);
  EXPECT_EQ(rig.Row(2), "   \xBA  " + title + "  \xBA");
  EXPECT_EQ(rig.Row(3), "   \xBA  " + credit + "  \xBA");
  EXPECT_EQ(rig.Row(4), bottom);
  EXPECT_EQ(rig.console().At(4, 1).attr, 0x1F);  // white on blue
  EXPECT_EQ(rig.console().At(75, 4).attr & 0x70, 0x10);
  EXPECT_EQ(rig.console().At(76, 4).attr & 0x70, 0x00);  // the box lines are 75 wide
  EXPECT_EQ(rig.Row(25), kHelpRow);
  // Row drops trailing blanks, so an empty string means a blank row.
  for (int r = 5; r <= 24; ++r) EXPECT_EQ(rig.Row(r), "") << r;
  // ShowHeader leaves this window set, and later tests rely on it instead of calling SetWindow.
  // The cursor waits in its upper left corner.
  EXPECT_EQ(s.window().left, 1);
  EXPECT_EQ(s.window().top, 5);
  EXPECT_EQ(s.window().right, 78);
  EXPECT_EQ(s.window().bottom, 25);
  EXPECT_EQ(rig.console().cursor_col(), 1);
  EXPECT_EQ(rig.console().cursor_row(), 5);
}

TEST(ScreenLayout, FrameLeavesTheOuterColumnsBlank) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  // Gives the cells around the frame a known black background for the checks outside it.
  s.ClearWholeScreen();
  s.OpenFrame(10, 5, 30, 9, 7, true);
  // The frame spans 21 columns, 10 to 30: a blank, a corner, 17 columns inside, a corner and a
  // blank. Hence 30 - 10 - 3 = 17.
  const int w = 30 - 10 - 3;
  EXPECT_EQ(rig.Cells(10, 5, 21), " \xC9" + Repeat('\xCD', w) + "\xBB ");
  for (int r = 6; r <= 8; ++r) EXPECT_EQ(rig.Cells(10, r, 21), " \xBA" + Repeat(' ', w) + "\xBA ") << r;
  EXPECT_EQ(rig.Cells(10, 9, 21), " \xC8" + Repeat('\xCD', w) + "\xBC ");
  EXPECT_EQ(rig.console().At(10, 5).attr & 0x70, 0x70);  // grey background
  EXPECT_EQ(rig.console().At(9, 5).attr & 0x70, 0x00);   // outside untouched
  EXPECT_EQ(rig.Row(10), "");
}

TEST(ScreenLayout, WriteAtAddsSixBlanks) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  s.SetWindow(1, 5, 78, 25, 0);
  s.WriteAt(3, 2, "XXXXXXXXXXXX");
  s.WriteAt(3, 2, "abc");
  // "abc" and its six blanks cover nine of the twelve X; the last three survive. Longer leftovers
  // are therefore not wiped by a short text.
  EXPECT_EQ(rig.Cells(3, 6, 12), "abc      XXX");
  s.WriteIntAt(3, 2, -42);
  // The number follows the same rule: three characters and six blanks.
  EXPECT_EQ(rig.Cells(3, 6, 12), "-42      XXX");
}

// --- ReadText --------------------------------------------------------------

TEST(ReadText, LineEditingCases) {
  struct Case {
    const char* keys;
    int max;
    // Expected bytes are in code page 437, the keys in UTF-8. Some literals are split in two
    // because a hex escape would swallow a following letter such as b.
    std::string text;
  };
  const Case cases[] = {
      {"ABCDEFGHIJ{Enter}", 8, "ABCDEFGJ"},          // full: the last place takes the newest key
      {"ABCDEFGHIJ{Backspace}X{Enter}", 8, "ABCDEFGX"},  // backspace leaves the cursor after the seventh
      {"ABCDEFGHIJ{Backspace}{Enter}", 8, "ABCDEFG"},
      {"abc{Esc}", 8, ""},
      {"{Esc}", 8, ""},
      {"{Enter}", 8, ""},
      {"a\xC3\x9F" "b{F1}{Tab}{Left}{Home}c{Enter}", 8, "a\xE1" "bc"},  // ß (225) is taken, the keys are not
      {"Wei\xC3\x9F{Enter}", 12, "Wei\xE1"},                       // "Dr. Weiß" keeps its ß
      {"\xC3\xA1\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xB1\xC3\x91{Enter}", 8, "\xA0\xA1\xA2\xA3\xA4\xA5"},  // á í ó ú ñ Ñ (160..165)
      // Still refused: £ ¥ (156, 157), ª (166), ░ (176), α (224), Γ (226).
      {"a\xC2\xA3\xC2\xA5\xC2\xAA\xE2\x96\x91\xCE\xB1\xCE\x93z{Enter}", 8, "az"},
      {"M\xC3\xBCller{Enter}", 8, "M\x81ller"},          // ü is 129: accepted
      {"\xC3\x9C" "bel{Enter}", 8, "\x9A" "bel"},           // Ü is 154, the last accepted
      {"{Backspace}{Backspace}ab{Enter}", 8, "ab"},
      {"xyz{Backspace}{Backspace}{Backspace}{Backspace}q{Enter}", 8, "q"},
      {"abc{Enter}", 1, "c"},
      {"a b{Enter}", 5, "a b"},
  };
  for (const Case& c : cases) {
    Scripted(c.keys, [&] {
      HeadlessRig rig(std::string("type ") + c.keys + "\n");
      Screen& s = rig.screen();
      s.SetWindow(1, 5, 78, 25, 0);
      EXPECT_EQ(s.ReadText(10, 3, c.max, false), c.text) << c.keys;
      // The field shows the result, blanked to its length.
      EXPECT_EQ(rig.Cells(10, 7, c.max), c.text + Repeat(' ', c.max - static_cast<int>(c.text.size()))) << c.keys;
      EXPECT_EQ(rig.console().win_top(), 5);
    });
  }
}

TEST(ReadText, EscapeBlanksWhatWasTyped) {
  HeadlessRig rig("type Hallo{Esc}\n");
  Screen& s = rig.screen();
  s.SetWindow(1, 5, 78, 25, 0);
  // Ten characters against a field of eight: X and Y stand just behind the field and show that Esc
  // blanks no further than its width.
  s.WriteAt(10, 3, "12345678XY");
  EXPECT_EQ(s.ReadText(10, 3, 8, false), "");
  EXPECT_EQ(rig.Cells(10, 7, 10), "        XY");
}

// --- ReadInt ---------------------------------------------------------------

TEST(ReadInt, RangeAndDefault) {
  struct Case {
    const char* keys;
    int value;
    bool error;
  };
  const Case cases[] = {
      {"{Enter}", 104, false},
      {"0{Enter}", 0, false},
      {"999{Enter}", 999, false},
      {"+12{Enter}", 12, false},
      {"1000{Enter}{Enter}", 104, true},
      {"abc{Enter}42{Enter}", 42, true},
      {"-5{Enter}7{Enter}", 7, true},
      {"4-2{Enter}{Enter}", 104, true},
      {"99999{Enter}5{Enter}", 5, true},
  };
  for (const Case& c : cases) {
    // The second argument turns on the screen log, which is needed because the error message has
    // been replaced by the time ReadInt returns.
    HeadlessRig rig(std::string("type ") + c.keys + "\n", true);
    Screen& s = rig.screen();
    // Sets the window to start in row 5 and puts the help line in place, so the entry in window
    // row 3 is looked for in screen row 7.
    s.ShowHeader(Repeat(' ', 62), Repeat(' ', 62), "F8");
    EXPECT_EQ(s.ReadInt(32, 3, 0, 999, 104), c.value) << c.keys;
    std::string log = rig.Screens();
    EXPECT_EQ(log.find(kWrongInput) != std::string::npos, c.error) << c.keys;
    EXPECT_EQ(rig.Row(25), kHelpRow) << c.keys;  // the next valid entry restores the hint
    // The accepted number is written again with blanks behind it, so nothing of a refused entry
    // stays: after "abc" and then 42, the field must read "42" and three blanks.
    std::string shown = std::to_string(c.value) + "   ";
    EXPECT_EQ(rig.Cells(32, 7, static_cast<int>(shown.size())), shown) << c.keys;
  }
}

// --- ReadChoice ------------------------------------------------------------

TEST(ReadChoice, OneKeyWithDefault) {
  struct Case {
    const char* keys;
    char answer;
    bool error;
  };
  const Case cases[] = {
      {"{Enter}", 'N', false},
      {"j", 'J', false},
      {"J", 'J', false},
      {"n", 'N', false},
      {"{Space}", ' ', false},
      {"x{Enter}", 'N', true},
      {"{F1}j", 'J', true},
      {"1n", 'N', true},
  };
  for (const Case& c : cases) {
    HeadlessRig rig(std::string("type ") + c.keys + "\n", true);
    Screen& s = rig.screen();
    s.ShowHeader(Repeat(' ', 62), Repeat(' ', 62), "F8");
    // The arguments are the position, the three accepted keys and then the default.
    EXPECT_EQ(s.ReadChoice(40, 10, 'J', 'N', ' ', 'N'), c.answer) << c.keys;
    EXPECT_EQ(rig.Screens().find(kWrongInput) != std::string::npos, c.error) << c.keys;
    EXPECT_EQ(rig.Row(25), kHelpRow);
    // The chosen character is shown in place: window row 10 is screen row 14.
    EXPECT_EQ(rig.console().At(40, 14).ch, static_cast<uint8_t>(c.answer)) << c.keys;
  }
}

TEST(ReadChoice, TheDefaultIsShownWhileWaiting) {
  HeadlessRig rig("type x{Enter}\n", true);
  Screen& s = rig.screen();
  s.ShowHeader(Repeat(' ', 62), Repeat(' ', 62), "F8");
  s.ReadChoice(40, 10, 'J', 'N', ' ', 'N');
  // The first logged wait shows the default in place, before any key.
  std::string log = rig.Screens();
  size_t first = log.find("== screen");
  ASSERT_NE(first, std::string::npos);
  size_t row14 = first;
  // The heading line ends at the first line feed, where row 1 begins, so the fourteenth line feed
  // leads to the start of row 14.
  for (int i = 0; i < 14; ++i) row14 = log.find('\n', row14) + 1;
  // 39 blanks and then the default in column 40.
  EXPECT_EQ(log.substr(row14, 40), Repeat(' ', 39) + "N");
}

// --- ToFileName ------------------------------------------------------------

TEST(ToFileName, UmlautsReplacedAndCut) {
  struct Case {
    std::string in;
    int max;
    std::string out;
  };
  const Case cases[] = {
      {Cp("Müller"), 40, "Mueller"},
      {Cp("Bär"), 40, "Baer"},
      {Cp("Günterle"), 8, "Guenterl"},
      {Cp("Jürgenß"), 40, Cp("Juergenß")},
      {Cp("ÄÖÜ"), 3, "AeO"},
      {Cp("öde"), 40, "oede"},
      {"Langername", 8, "Langername"},  // nothing replaced: nothing cut
      {"", 8, ""},
  };
  for (const Case& c : cases) {
    HeadlessRig rig("");
    Screen& s = rig.screen();
    s.SetWindow(1, 5, 78, 25, 0);
    std::string text = c.in;
    // Changes text in place and also writes the result at the given position.
    s.ToFileName(20, 4, text, c.max);
    EXPECT_EQ(text, c.out) << c.in;
    // One cell more than the name is compared, to see that a blank follows it; for the empty name
    // that is the only cell.
    EXPECT_EQ(rig.Cells(20, 8, static_cast<int>(c.out.size()) + 1), c.out + " ");
    EXPECT_EQ(rig.console().cursor_row(), 9);  // followed by a line end
    EXPECT_EQ(rig.console().cursor_col(), 1);
  }
}

// --- name list -------------------------------------------------------------

TEST(NameList, CollectsEachBaseNameOnce) {
  HeadlessRig rig("");
  const ScratchDir& d = rig.dir();
  for (const char* f : {"MAIER.N01", "MAIER.N02", "HUBER.W01", ".HIDDEN.N01", "LANGERNAME1.N01"}) {
    d.Write(std::string("erg_inf/") + f, "x\r\n");
  }
  Screen& s = rig.screen();
  s.CollectNames(d.data(), "*.*");
  std::vector<std::string> names = s.names().names;
  // Sorted because the order in which the names are collected is not part of what is checked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HUBER", "LANGERNA", "MAIER"}));

  // A new call replaces the list instead of adding to it: HUBER, which has only a .W01 file, must
  // be gone.
  s.CollectNames(d.data(), "*.N*");
  names = s.names().names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LANGERNA", "MAIER"}));

  s.CollectNames(d.data(), "*.X*");
  EXPECT_TRUE(s.names().names.empty());
}

// The number in a name is its place in the list counted from 1, as first_shown counts, so a cell
// shows directly which entry was drawn there.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("NAME" + std::to_string(i));
  return v;
}

// The frame takes rows 6 and 23, which leaves rows 7 to 22 for 16 names, and that is the page
// step. The width inside is 77 - 64 - 3 = 10, enough for one column.
TEST(NameList, OneColumnBesideAForm) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  s.names().names = Numbered(20);
  s.ShowNameList(64, 6, 77, 23, true);
  EXPECT_EQ(s.names().page_step, 16);
  EXPECT_EQ(s.names().first_shown, 1);
  EXPECT_EQ(rig.Cells(64, 6, 14), " \xC9" + Repeat('\xCD', 10) + "\xBB ");
  // Names are checked over eight cells: "NAME1" has three blanks behind it, "NAME10" two.
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(rig.Cells(67, 6 + i, 8), "NAME" + std::to_string(i) + Repeat(' ', i < 10 ? 3 : 2)) << i;
  EXPECT_EQ(rig.Cells(64, 23, 14), " \xC8" + Repeat('\xCD', 10) + "\xBC ");
  EXPECT_EQ(rig.console().At(64 + 2, 15).attr & 0x70, 0x70);
}

TEST(NameList, ArrowsStandInTheLastRow) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  s.names().names = Numbered(3);
  s.ShowNameList(64, 6, 77, 23, true);
  // The up and down arrows of code page 437 stand in row 22. On a full page, as in the test above,
  // the 16th name takes that row instead.
  EXPECT_EQ(rig.Cells(67, 22, 3), "\x18 \x19");
  EXPECT_EQ(rig.Cells(67, 9, 5), "NAME3");
  EXPECT_EQ(rig.Cells(67, 10, 5), "     ");
}

// Rows 12 to 22 hold 11 names and columns start every ten cells from 5 to 65, so a page has 7 * 11
// = 77 names. They run down a column first: NAME12 heads the second one.
TEST(NameList, SevenColumnsBelowAQuestion) {
  HeadlessRig rig("");
  Screen& s = rig.screen();
  // Three names more than fit on a page, so an eighth column would show if one were drawn.
  s.names().names = Numbered(80);
  s.ShowNameList(2, 11, 79, 23, true);
  EXPECT_EQ(s.names().page_step, 77);
  EXPECT_EQ(rig.Cells(5, 12, 5), "NAME1");
  EXPECT_EQ(rig.Cells(5, 22, 6), "NAME11");
  EXPECT_EQ(rig.Cells(15, 12, 6), "NAME12");
  EXPECT_EQ(rig.Cells(65, 22, 6), "NAME77");
  for (int r = 12; r <= 22; ++r) EXPECT_EQ(rig.Cells(75, r, 3), "   ") << r;  // no eighth column
}

TEST(NameList, PagingWhileTyping) {
  // One script line for each of the three ReadText calls below; the list keeps its page between
  // them.
  HeadlessRig rig("type {PgDn}{Enter}\ntype {Down}{Enter}\ntype {Up}{PgUp}{Enter}\n");
  Screen& s = rig.screen();
  s.names().names = Numbered(20);
  s.ShowNameList(64, 6, 77, 23, true);
  // Set after ShowNameList, so this is the window that ReadText has to bring back after it has
  // redrawn the list.
  s.SetWindow(1, 5, 80, 24, 0);

  s.ReadText(10, 3, 8, true);
  // One page on: 1 + 16 = 17. The four names left fill rows 7 to 10, and row 11 must have been
  // cleared of the old page.
  EXPECT_EQ(s.names().first_shown, 17);
  EXPECT_EQ(rig.Cells(67, 7, 6), "NAME17");
  EXPECT_EQ(rig.Cells(67, 10, 6), "NAME20");
  EXPECT_EQ(rig.Cells(67, 11, 6), "      ");
  EXPECT_EQ(s.window().top, 5);  // the remembered window is back
  EXPECT_EQ(s.window().right, 80);
  EXPECT_EQ(rig.console().win_bottom(), 24);

  // Down pages like PgDn. Here 17 + 16 = 33 lies beyond the 20 names, so the page does not change.
  s.ReadText(10, 3, 8, true);  // beyond the last name: stays
  EXPECT_EQ(s.names().first_shown, 17);

  // Up goes back 16 to 1, and PgUp then finds nothing in front of that.
  s.ReadText(10, 3, 8, true);  // back, not below 1
  EXPECT_EQ(s.names().first_shown, 1);
  EXPECT_EQ(rig.Cells(67, 7, 6), "NAME1 ");
}

// With ten names the next page would start at 17, beyond the end, so neither key may move or blank
// the list.
TEST(NameList, PagingForwardOnASinglePageLeavesTheList) {
  HeadlessRig rig("type {Down}{PgDn}{Enter}\n");
  Screen& s = rig.screen();
  s.names().names = Numbered(10);
  s.ShowNameList(64, 6, 77, 23, true);
  s.SetWindow(1, 5, 80, 24, 0);
  s.ReadText(10, 3, 8, true);
  EXPECT_EQ(s.names().first_shown, 1);
  EXPECT_EQ(rig.Cells(67, 7, 6), "NAME1 ");
}

// The last argument of ReadText allows paging; with false, PgDn leaves the list alone even though
// a second page exists.
TEST(NameList, NoPagingWithoutTheListOption) {
  HeadlessRig rig("type {PgDn}{Enter}\n");
  Screen& s = rig.screen();
  s.names().names = Numbered(20);
  s.ShowNameList(64, 6, 77, 23, true);
  s.SetWindow(1, 5, 80, 24, 0);
  s.ReadText(10, 3, 8, false);
  EXPECT_EQ(s.names().first_shown, 1);
  EXPECT_EQ(rig.Cells(67, 7, 6), "NAME1 ");
}

// --- stimulus files --------------------------------------------------------

std::string StimulusText() {
  std::string s;
  for (int i = 1; i <= 9; ++i) s += "Kopf " + std::to_string(i) + "\r\n";
  return s + "Haus\r\nMaus\r\n\x1A";
}

TEST(PickStimulusFile, Dialogues) {
  struct Case {
    const char* keys;
    const char* default_name;
    std::string result;
    bool error;
  };
  // Enter on an empty entry and Esc both take the default. A typed name must exist, and one with a
  // path or a wildcard is refused with the same message. A missing default gives an empty result
  // without a message.
  const Case cases[] = {
      {"{Enter}", "KURZ", "KURZ.WAT", false},
      {"{Esc}", "KURZ", "KURZ.WAT", false},
      {"kurz{Enter}", "", "KURZ.WAT", false},
      {"lang{Enter}", "KURZ", "LANG.WAT", false},  // stored in lower case
      {"nix{Enter}kurz{Enter}", "KURZ", "KURZ.WAT", true},
      {"nix{Enter}{Enter}", "KURZ", "KURZ.WAT", true},
      {"../kurz{Enter}kurz{Enter}", "", "KURZ.WAT", true},
      {"k*{Enter}kurz{Enter}", "", "KURZ.WAT", true},
      {"{Enter}", "FEHLT", "", false},  // the default taken even when missing
      {"{Enter}", "", "", false},
  };
  for (const Case& c : cases) {
    HeadlessRig rig(std::string("type ") + c.keys + "\n", true);
    rig.dir().Write("KURZ.WAT", StimulusText());
    rig.dir().Write("lang.wat", StimulusText());
    // Another extension: this file must not turn up in the list.
    rig.dir().Write("ANDERS.ZAT", StimulusText());
    rig.dir().Write("kurz", "nothing\r\n");  // a file without the extension does not count
    Screen& s = rig.screen();
    s.ShowHeader(Repeat(' ', 62), Repeat(' ', 62), "F8");
    // The extension is passed in small letters, yet the result is in capitals, also for the file
    // stored as lang.wat.
    std::string got = s.PickStimulusFile(20, 8, 9, "", c.default_name, "wat");
    EXPECT_EQ(got, c.result) << c.keys;
    EXPECT_EQ(rig.Screens().find(kNoSuchFile) != std::string::npos, c.error) << c.keys;
    EXPECT_EQ(rig.Row(25), kHelpRow) << c.keys;
    EXPECT_EQ(s.stimulus().is_open(), !c.result.empty()) << c.keys;
    if (!c.result.empty()) {
      // The first line read is the tenth of the file, so the head was skipped during opening.
      EXPECT_EQ(s.stimulus().ReadLine(), "Haus") << c.keys;
      EXPECT_EQ(s.stimulus().ReadLine(), "Maus") << c.keys;
      EXPECT_TRUE(s.stimulus().Eof()) << c.keys;
    }
    // The list beside the form shows the two stimulus files of this kind.
    std::vector<std::string> listed = {rig.Cells(67, 7, 4), rig.Cells(67, 8, 4)};
    // The order of the list is left open; sorted by character code, the capital K comes before the
    // small l.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"KURZ", "lang"})) << c.keys;
    EXPECT_EQ(s.window().top, 5);
    // ShowHeader had set the bottom to 25; after the dialogue the window ends at 24, clear of the
    // status line.
    EXPECT_EQ(s.window().bottom, 24);
  }
}

TEST(PickStimulusFile, AFileThatCannotBeReadIsARunTimeError) {
  HeadlessRig rig("type {Enter}\n");
  // A link to a target that does not exist: the directory has an entry of that name, but opening
  // it fails. That ends in an error, unlike a default with no entry at all, which gives an empty
  // result.
  fs::create_symlink(rig.dir().path() / "gone", rig.dir().path() / "BAD.WAT");
  Screen& s = rig.screen();
  s.SetWindow(1, 5, 78, 25, 0);
  EXPECT_THROW(s.PickStimulusFile(20, 8, 9, "", "BAD", "WAT"), RunTimeError);
}

TEST(OpenStimulusFile, OpensAndSkipsTheHead) {
  HeadlessRig rig("");
  rig.dir().Write("WORTE.WAT", StimulusText());
  Screen& s = rig.screen();
  // The name is found whatever its case, here small letters for a file stored in capitals.
  s.OpenStimulusFile(9, "worte.wat", "");
  ASSERT_TRUE(s.stimulus().is_open());
  EXPECT_EQ(s.stimulus().ReadLine(), "Haus");

  // An empty name also closes the file that the call above had opened.
  s.OpenStimulusFile(0, "", "");  // no file named: built-in stimuli
  EXPECT_FALSE(s.stimulus().is_open());
}

// A missing file and a missing directory carry different DOS codes, and the report names what was
// looked for. A plain directory is named with its full path, one starting with ".." as it was
// given.
TEST(OpenStimulusFile, MissingFileOrDirectoryIsARunTimeError) {
  HeadlessRig rig("");
  rig.dir().Write("WORTE.WAT", StimulusText());
  Screen& s = rig.screen();
  struct Case {
    const char* name;
    const char* subdir;
    int code;
    std::string what;  // as the report names it
  };
  for (const Case& c : {Case{"FEHLT.WAT", "", kDosFileNotFound, "Stimulusdatei FEHLT.WAT"},
                        Case{"../WORTE.WAT", "", kDosFileNotFound, "Stimulusdatei ../WORTE.WAT"},
                        Case{"WORTE.WAT", "fehlt", kDosPathNotFound, "Verzeichnis " + (rig.dir().path() / "fehlt").string()},
                        Case{"WORTE.WAT", "../x", kDosPathNotFound, "Verzeichnis ../x"}}) {
    // Caught by hand because both the code and the text of the error are compared; reaching
    // ADD_FAILURE means that nothing was thrown.
    try {
      s.OpenStimulusFile(9, c.name, c.subdir);
      ADD_FAILURE() << c.name << " opened";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, c.code) << c.name;
      EXPECT_EQ(e.what, c.what) << c.name;
    }
  }
}

}  // namespace
}  // namespace kal::test
