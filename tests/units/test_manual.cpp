// The manual on F8: the one key read of the screen kit opens the page of the
// current screen, the viewer scrolls and walks the pages, ESC puts the
// screen back exactly; in a graphics mode or without a page the key is an
// ordinary key; the stock pages exist and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/cp437.h"
#include "units/headless_fixture.h"
#include "units/manual.h"
#include "units/screen.h"

namespace kal::test {
namespace {

constexpr int kF8Code = 256 + key::kF8;

// A page of numbered lines "Zeile 1" .. "Zeile n" below its title.
std::string NumberedPage(const std::string& title, int n) {
  std::string page = title + "\n";
  for (int i = 1; i <= n; ++i) page += "Zeile " + std::to_string(i) + "\n";
  return page;
}

bool SameCells(const Console::Snapshot& a, const Console::Snapshot& b) {
  for (size_t i = 0; i < a.cells.size(); ++i) {
    if (a.cells[i].ch != b.cells[i].ch || a.cells[i].attr != b.cells[i].attr) return false;
  }
  return true;
}

TEST(Manual, EscRestoresCellsWindowCursorAndAttribute) {
  HeadlessRig rig("type {PgDn}{Down}{Tab}{Esc}\n");
  rig.dir().Write("handbuch/menue.txt", NumberedPage("Menü", 60));
  Screen& s = rig.screen();
  s.ShowHeader("Titel", "Zeile zwei", "F8");
  s.OpenFrame(17, 7, 63, 12, 4, true);
  s.WriteAt(3, 2, "Ihre Eingabe :");
  Console& c = rig.console();
  c.TextColor(14);
  c.GotoXY(19, 2);
  const Console::Snapshot before = c.Save();
  const WindowState window = s.window();

  Scripted("viewer", [&] { ShowManual(s, kPageMenu); });

  const Console::Snapshot after = c.Save();
  EXPECT_TRUE(SameCells(before, after));
  EXPECT_EQ(after.cur_x, before.cur_x);
  EXPECT_EQ(after.cur_y, before.cur_y);
  EXPECT_EQ(after.attr, before.attr);
  EXPECT_EQ(after.cursor_visible, before.cursor_visible);
  EXPECT_EQ(std::make_tuple(after.win_left, after.win_top, after.win_right, after.win_bottom),
            std::make_tuple(before.win_left, before.win_top, before.win_right, before.win_bottom));
  EXPECT_EQ(std::make_tuple(s.window().left, s.window().top, s.window().right, s.window().bottom,
                            s.window().background),
            std::make_tuple(window.left, window.top, window.right, window.bottom, window.background));
}

TEST(Manual, F8InAFieldKeepsWhatWasTypedAndTheReadGoesOn) {
  HeadlessRig rig("type MUEL{F8}{Esc}LER{Enter}\n", /*with_screens=*/true);
  rig.dir().Write("handbuch/test_n.txt", "Buchstaben lesen\nWas der Test misst\n");
  Screen& s = rig.screen();
  s.SetManualPage(TestPage('N'));
  s.SetWindow(1, 5, 78, 25, 0);
  std::string name;
  Scripted("field", [&] { name = s.ReadText(32, 2, 8, false); });
  EXPECT_EQ(name, "MUELLER");

  const std::vector<LoggedScreen> screens = ParseScreenLog(rig.Screens());
  // Keys M U E L, F8 (the field with "MUEL"), ESC (the viewer), L E R, Enter.
  ASSERT_GE(screens.size(), 7u);
  EXPECT_NE(screens[4].Row(6).find("MUEL"), std::string::npos) << screens[4].Text();
  EXPECT_NE(screens[5].Row(2).find("Handbuch - Buchstaben lesen"), std::string::npos) << screens[5].Text();
  EXPECT_NE(screens[5].Text().find("Was der Test misst"), std::string::npos);
  EXPECT_EQ(screens[6].Text(), screens[4].Text());
}

TEST(Manual, F8IsAnOrdinaryKeyInGraphicsModeOrWithoutAPage) {
  {
    HeadlessRig rig("type {F8}\n");
    Screen& s = rig.screen();
    Scripted("no page", [&] { EXPECT_EQ(s.ReadKeyCode(), kF8Code); });
  }
  {
    HeadlessRig rig("type {F8}\n");
    Screen& s = rig.screen();
    s.SetManualPage(kPageMenu);
    rig.machine().SetMode(DisplayMode::kGraphics);
    Scripted("graphics", [&] { EXPECT_EQ(s.ReadKeyCode(), kF8Code); });
  }
  {
    // F7 opens the manual only where it was added (setup).
    HeadlessRig rig("type {F7}{F7}{Esc}x\n");
    Screen& s = rig.screen();
    s.SetManualPage(kPageSetup);
    Scripted("F7 not added", [&] { EXPECT_EQ(s.ReadKeyCode(), 256 + key::kF7); });
    s.AddManualKey(256 + key::kF7);
    Scripted("F7 added", [&] { EXPECT_EQ(s.ReadKeyCode(), 'x'); });
  }
}

TEST(Manual, ScrollingAndWalkingThePages) {
  HeadlessRig rig("type {PgDn}{PgDn}{PgDn}{Up}{Home}{End}{Tab}{Esc}\n", /*with_screens=*/true);
  rig.dir().Write("handbuch/menue.txt", NumberedPage("Übersicht", 40));
  Screen& s = rig.screen();
  Scripted("viewer", [&] { ShowManual(s, kPageMenu); });
  const std::vector<LoggedScreen> screens = ParseScreenLog(rig.Screens());
  ASSERT_GE(screens.size(), 8u);
  // Text rows 6..23 (18 lines); the first text line in row 6.
  auto first_line = [&](size_t i) {
    const std::string row = screens[i].Row(6);
    const size_t at = row.find("Zeile ");
    return at == std::string::npos ? std::string() : row.substr(at, row.find_last_not_of(" ║") - at + 1);
  };
  EXPECT_EQ(first_line(0), "Zeile 1");
  EXPECT_EQ(first_line(1), "Zeile 19");  // one page on
  EXPECT_EQ(first_line(2), "Zeile 23");  // no further than the last page
  EXPECT_EQ(first_line(3), "Zeile 23");
  EXPECT_EQ(first_line(4), "Zeile 22");  // up: one line
  EXPECT_EQ(first_line(5), "Zeile 1");   // Pos1
  EXPECT_EQ(first_line(6), "Zeile 23");  // Ende
  EXPECT_NE(screens[0].Row(3).find("Zeilen 1-18 von 40"), std::string::npos) << screens[0].Text();
  EXPECT_NE(screens[0].Row(25).find("ESC: zurück"), std::string::npos);
  // Tab: the next page (quick start), missing here: one line says so.
  EXPECT_NE(screens[7].Text().find("Die Handbuchseite handbuch/schnellstart.txt fehlt im Programmverzeichnis."),
            std::string::npos)
      << screens[7].Text();
}

TEST(Manual, PagesInCp437AndUtf8AndLongLinesWrapped) {
  {
    HeadlessRig rig("");
    rig.dir().Write("handbuch/test_c.txt", "Vergleich\r\nGr\x94\xE1" "e und \x84hnlich\r\n\x1A");
    const std::vector<std::string> lines = LoadManualPage(rig.screen(), TestPage('c'));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], Cp("Größe und ähnlich"));
  }
  {
    // UTF-8, and the folder and file found whatever their case.
    HeadlessRig rig("");
    rig.dir().Write("HANDBUCH/TEST_O.TXT", "Wörter\nGröße und ähnlich\n");
    const std::vector<std::string> lines = LoadManualPage(rig.screen(), TestPage('o'));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], Cp("Wörter"));
    EXPECT_EQ(lines[1], Cp("Größe und ähnlich"));
  }
  const std::string a(30, 'a'), b(30, 'b'), c(30, 'c');
  HeadlessRig viewer("type {Esc}\n", /*with_screens=*/true);
  viewer.dir().Write("handbuch/test_g.txt", "Liste\n  " + a + " " + b + " " + c + "\n<Bild↑> <Bild↓>\n");
  Scripted("viewer", [&] { ShowManual(viewer.screen(), TestPage('g')); });
  const std::vector<LoggedScreen> screens = ParseScreenLog(viewer.Screens());
  ASSERT_FALSE(screens.empty());
  // Broken at the blank before the width; the rest keeps the indentation.
  EXPECT_EQ(screens[0].Row(6).rfind(" ║   " + a + " " + b + " ", 0), 0u) << screens[0].Text();
  EXPECT_EQ(screens[0].Row(7).rfind(" ║   " + c + " ", 0), 0u) << screens[0].Text();
  // The arrows are glyphs of the code page below 32 and are shown.
  EXPECT_EQ(screens[0].Row(8).rfind(" ║ <Bild↑> <Bild↓> ", 0), 0u) << screens[0].Text();
}

TEST(Manual, EveryStockPageExistsWithATitleAndText) {
  HeadlessRig rig("");
  fs::copy(fs::path(KAL_STOCK_DATA) / kManualFolder, rig.dir().path() / kManualFolder,
           fs::copy_options::recursive);
  for (const std::string& page : ManualPages()) {
    const std::vector<std::string> lines = LoadManualPage(rig.screen(), page);
    ASSERT_GT(lines.size(), 10u) << page;
    EXPECT_EQ(lines[1].find("fehlt im Programmverzeichnis"), std::string::npos) << page;
    // Every character of the stock pages is one of code page 437.
    const std::string raw = ReadFile(fs::path(KAL_STOCK_DATA) / kManualFolder / (page + ".txt"));
    for (const std::string& line : Lines(raw)) EXPECT_EQ(Cp437ToUtf8(Utf8ToCp437(line)), line) << page;
  }
  // One page per test letter.
  for (char letter : {'n', 'c', 'o', 'g', 'p', 'q', 'r', 'j', 't'}) {
    EXPECT_NE(std::find(ManualPages().begin(), ManualPages().end(), TestPage(letter)), ManualPages().end());
  }
}

}  // namespace
}  // namespace kal::test
