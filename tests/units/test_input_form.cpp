/*
 * Plays scripted keys into an InputForm on a headless machine and checks which key ends the form,
 * what text each field yields and how a field is drawn. A test builds a FormRig from its key
 * string, then calls FormReset, FormAddField for the fields in order and FormEdit, which consumes
 * the script; results() is read only after that. Field positions are relative to the window, while
 * the rig's cell checks use whole-screen rows.
 */
#include <gtest/gtest.h>

#include "units/headless_fixture.h"
#include "units/screen.h"

namespace kal::test {
namespace {

// FormEdit reports page down as 256 plus its key number, whereas Enter and Esc come back as plain
// key values.
constexpr int kPgDnCode = 256 + key::kPgDn;

// rig has to stay declared before form: members are initialised in declaration order, and form is
// built from rig.screen().
struct FormRig {
  explicit FormRig(const std::string& keys) : rig("type " + keys + "\n"), form(rig.screen()) {
    // The window starts at column 1, row 5, so a field in window row 2 appears in screen row 6, at
    // the same column.
    rig.screen().SetWindow(1, 5, 78, 25, 0);
  }
  HeadlessRig rig;
  InputForm form;
};

// A field that is entered again starts at its first place, where a typed character replaces the
// old text. That is why D replaces A after the wrap, and B replaces A after page up.
TEST(InputForm, MovingThroughTheFields) {
  struct Case {
    const char* keys;
    int last_key;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"A{Enter}B{Enter}C{Enter}", key::kEnter, {"A", "B", "C"}},  // Return in the last field leaves
      {"A{Down}B{Down}C{Down}D{Enter}{Enter}{Enter}", key::kEnter, {"D", "B", "C"}},  // down wraps to the first
      {"{Up}X{Enter}", key::kEnter, {"", "", "X"}},                 // up before the first goes to the last
      {"A{Down}B{Down}{Up}{Up}{Up}C{Enter}", key::kEnter, {"A", "B", "C"}},
      {"A{PgUp}B{PgDn}", kPgDnCode, {"B", "", ""}},                 // page up stays, page down leaves
      {"A{Enter}B{Esc}", key::kEsc, {"A", "B", ""}},
  };
  for (const Case& c : cases) {
    FormRig f(c.keys);
    f.form.FormReset();
    std::string a, b, x;
    f.form.FormAddField(10, 2, 8, 1, a, 'U');
    f.form.FormAddField(10, 3, 8, 1, b, 'U');
    f.form.FormAddField(10, 4, 8, 1, x, 'U');
    Scripted(c.keys, [&] { EXPECT_EQ(f.form.FormEdit(), c.last_key) << c.keys; });
    const std::vector<std::string>& res = f.form.results();
    // There are 17 results however few fields were added; the assertion stops the test before the
    // loops below could index past a shorter vector.
    ASSERT_EQ(res.size(), 17u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(res[i], c.texts[i]) << c.keys << " field " << i + 1;
    for (size_t i = 3; i < 17; ++i) EXPECT_EQ(res[i], "");
  }
}

// With the last FormReset argument false, Esc neither leaves the field nor moves the cursor nor
// clears the text, so B lands behind A. The first Enter then goes to the second field and the
// second one ends the form.
TEST(InputForm, EscapeIgnoredWhenItDoesNotEndTheForm) {
  FormRig f("A{Esc}B{Enter}{Enter}");
  f.form.FormReset(112, 7, ' ', false);
  std::string a, b;
  f.form.FormAddField(10, 2, 8, 1, a, 'L');
  f.form.FormAddField(10, 3, 8, 1, b, 'L');
  EXPECT_EQ(f.form.FormEdit(), key::kEnter);
  EXPECT_EQ(f.form.results()[0], "AB");
  EXPECT_EQ(f.form.results()[1], "");
}

TEST(InputForm, EditingOneField) {
  struct Case {
    const char* initial;
    // Modes 1 and 2 start from the initial text; mode 2 also strips blanks at both ends of the
    // result.
    int width, mode;
    // Kind L takes text as typed, N keeps the digits of "1a2-3", U raises letters including
    // umlauts, and X takes none of "abc".
    char kind, fill;
    const char* keys;
    std::string result;
  };
  // Insert is on at the start and Ins toggles it. In "Hallo", two steps right, Ins and XY
  // overwrite both l's, giving "HaXYo"; without Ins, X pushes the rest along, giving "HaXllo".
  const Case cases[] = {
      {"Hallo", 8, 1, 'L', ' ', "X{Enter}", "X"},  // the first place replaces the whole text
      {"Hallo", 8, 1, 'L', ' ', "{End}!{Enter}", "Hallo!"},
      {"Hallo", 8, 1, 'L', ' ', "{Right}{Right}X{Enter}", "HaXllo"},
      {"Hallo", 8, 1, 'L', ' ', "{Right}{Right}{Ins}XY{Enter}", "HaXYo"},
      {"Hallo", 8, 1, 'L', ' ', "{Right}{Ins}{Ins}X{Enter}", "HXallo"},
      {"Hallo", 8, 1, 'L', ' ', "{End}{Backspace}{Backspace}{Enter}", "Hal"},
      {"Hallo", 8, 1, 'L', ' ', "{Backspace}{Enter}", "Hallo"},
      {"Hallo", 8, 1, 'L', ' ', "{Del}{Enter}", "allo"},
      {"Hallo", 8, 1, 'L', ' ', "{Right}{Del}{Enter}", "Hllo"},
      {"Hallo", 8, 1, 'L', ' ', "{End}{Del}{Enter}", "Hallo"},
      {"Hallo", 8, 1, 'L', ' ', "{End}{Left}{Left}X{Enter}", "HalXlo"},
      {"Hallo", 8, 1, 'L', ' ', "{End}{Home}Q{Enter}", "Q"},
      {"Hallo", 8, 1, 'L', ' ', "{Tab}{F1}{Enter}", "Hallo"},
      {"Hallo", 8, 1, 'L', ' ', "{End}\xC3\x9F{Enter}", "Hallo\xE1"},
      {"", 8, 1, 'L', ' ', "{Right}{Right}{Ins}Z{Enter}", "  Z"},  // overwrite fills the gap
      {"", 8, 1, 'L', '.', "{Right}{Right}{Ins}Z{Enter}", "..Z"},
      {"", 8, 1, 'L', ' ', "{Right}{Right}Z{Enter}", "Z"},         // insert beyond the end appends
      {"", 3, 1, 'L', ' ', "{Right}{Right}{Right}{Right}{Ins}Q{Enter}", "  Q"},  // right stops at the width
      {"", 3, 1, 'L', ' ', "abcd{Enter}", "abc"},                  // nothing beyond the width
      {"abc", 3, 1, 'L', ' ', "{Right}X{Enter}", "aXb"},           // inserting keeps the width
      {"Langertext", 4, 1, 'L', ' ', "{Enter}", "Lang"},
      {"", 8, 1, 'N', ' ', "1a2-3{Enter}", "123"},
      {"", 8, 1, 'U', ' ', "m\xC3\xBCller{Enter}", "M\x9ALLER"},
      {"", 8, 1, 'X', ' ', "abc{Enter}", ""},
      {"  ab  ", 8, 1, 'L', ' ', "{Enter}", "  ab  "},
      {"  ab  ", 8, 2, 'L', ' ', "{Enter}", "ab"},
      {"", 8, 2, 'L', ' ', "{Space}{Space}{Enter}", ""},
      {"Hallo", 8, 3, 'L', ' ', "{End}x{Enter}", "x"},  // mode 3 starts empty
  };
  for (const Case& c : cases) {
    FormRig f(c.keys);
    f.form.FormReset(112, 7, c.fill, true);
    std::string text = c.initial;
    f.form.FormAddField(10, 2, c.width, c.mode, text, c.kind);
    // Adding a field of mode 3 already empties the caller's string, before any key is read; the
    // other modes leave it as it was.
    EXPECT_EQ(text, c.mode >= 3 ? std::string() : std::string(c.initial)) << c.keys;
    Scripted(c.keys, [&] { EXPECT_EQ(f.form.FormEdit(), key::kEnter) << c.keys; });
    EXPECT_EQ(f.form.results()[0], c.result) << c.initial << " " << c.keys;
    // The field is drawn in the normal colour with the fill character.
    std::string shown = c.result.substr(0, static_cast<size_t>(c.width));
    // Places behind the text show the fill character: "..Z" in a field of 8 filled with '.' is
    // drawn as "..Z.....".
    shown.resize(static_cast<size_t>(c.width), c.fill);
    EXPECT_EQ(f.rig.Cells(10, 6, c.width), shown) << c.keys;
    // Colour 112 applies only during editing; once the field is left its cells are back to 7.
    EXPECT_EQ(f.rig.console().At(10, 6).attr, 7) << c.keys;
  }
}

TEST(InputForm, ColoursOfEditedAndLeftFields) {
  FormRig f("A{Esc}");
  // The first colour is for the field being edited, the second for a field that was left, and '_'
  // fills the unused places.
  f.form.FormReset(0x4E, 0x1F, '_', true);
  std::string a, b = "xy";
  f.form.FormAddField(10, 2, 5, 1, a, 'L');
  f.form.FormAddField(10, 3, 5, 1, b, 'L');
  f.form.FormEdit();
  EXPECT_EQ(f.rig.Cells(10, 6, 5), "A____");
  EXPECT_EQ(f.rig.console().At(12, 6).attr, 0x1F);  // left: normal colour
  // The second field was never edited; it is not drawn by the editor.
  EXPECT_EQ(f.rig.Cells(10, 7, 5), "     ");
  // A field that was never entered still delivers its initial text as its result.
  EXPECT_EQ(f.form.results()[1], "xy");
}

// The 18th field is dropped without an error, so going up from the first field wraps to the 17th,
// which is index 16 of the results.
TEST(InputForm, SeventeenFieldsAtMost) {
  FormRig f("{Up}Z{Enter}");
  f.form.FormReset();
  // Sized once before the loop, so no growth can move the strings that are handed over by
  // reference.
  std::vector<std::string> texts(18);
  for (int i = 0; i < 18; ++i) f.form.FormAddField(10, 1 + i, 4, 1, texts[static_cast<size_t>(i)], 'U');
  EXPECT_EQ(f.form.FormEdit(), key::kEnter);
  EXPECT_EQ(f.form.results().size(), 17u);
  EXPECT_EQ(f.form.results()[16], "Z");  // up from the first field reached the 17th
}

}  // namespace
}  // namespace kal::test
