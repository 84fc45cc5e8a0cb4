// Script files: parsing of the three events, key names, umlauts, errors with
// their line numbers, and the player's handling of waits.
#include <gtest/gtest.h>

#include "platform/script.h"

namespace kal {
namespace {

using Kind = ScriptEvent::Kind;

// Checks the script parser and the player that steps through its events. Tables of script texts go
// through Script::Parse and are compared event by event with rows built by the helpers below, and
// a second table of bad texts must throw a ScriptError whose message begins with file and line.
// The player tests then hand made-up clock times in nanoseconds to ScriptPlayer, so no real time
// passes. Their calls build on each other: a look at the player can start or finish a wait, and
// Consume moves past the event just taken.
struct Expected {
  Kind kind;
  int code = 0;
  bool extended = false;
  ScriptResponse response = ScriptResponse::kNone;
  int64_t ms = 0;
  int line = 0;
  int64_t stall_ms = 0;
  int64_t late_ms = 0;
};

Expected Key(int code, int line) { return {Kind::kKey, code, false, ScriptResponse::kNone, 0, line}; }
Expected Ext(int code, int line) { return {Kind::kKey, code, true, ScriptResponse::kNone, 0, line}; }
Expected Resp(ScriptResponse r, int64_t ms, int line) { return {Kind::kRespond, 0, false, r, ms, line}; }
// The braces fill Expected in the order of its fields, so a new field in the middle would shift
// the values in these helpers. late_ms is left out here and keeps its default 0.
Expected Stalled(ScriptResponse r, int64_t ms, int line, int64_t stall) {
  return {Kind::kRespond, 0, false, r, ms, line, stall};
}
Expected Late(ScriptResponse r, int64_t ms, int line, int64_t stall, int64_t late) {
  return {Kind::kRespond, 0, false, r, ms, line, stall, late};
}
Expected Wait(int64_t ms, int line) { return {Kind::kWait, 0, false, ScriptResponse::kNone, ms, line}; }

struct ParseCase {
  const char* text;
  std::vector<Expected> events;
};

class ScriptParse : public ::testing::TestWithParam<ParseCase> {};

// The sizes are asserted first because the loop indexes both lists. Which fields are compared
// depends on the kind: code and extended for a key, ms for a wait or a response, and the response,
// stall and late times for a response only.
TEST_P(ScriptParse, GivesTheEvents) {
  const ParseCase& c = GetParam();
  Script s = Script::Parse(c.text, "t.kal");
  ASSERT_EQ(s.events().size(), c.events.size()) << c.text;
  for (size_t i = 0; i < c.events.size(); ++i) {
    const ScriptEvent& e = s.events()[i];
    const Expected& x = c.events[i];
    EXPECT_EQ(e.kind, x.kind) << c.text << " #" << i;
    EXPECT_EQ(e.line, x.line) << c.text << " #" << i;
    if (x.kind == Kind::kKey) {
      EXPECT_EQ(e.code, x.code) << c.text << " #" << i;
      EXPECT_EQ(e.extended, x.extended) << c.text << " #" << i;
    } else {
      EXPECT_EQ(e.ms, x.ms) << c.text << " #" << i;
      if (x.kind == Kind::kRespond) {
        EXPECT_EQ(e.response, x.response) << c.text << " #" << i;
        EXPECT_EQ(e.stall_ms, x.stall_ms) << c.text << " #" << i;
        EXPECT_EQ(e.late_ms, x.late_ms) << c.text << " #" << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptParse,
    ::testing::Values(
        ParseCase{"type ab", {Key('a', 1), Key('b', 1)}},
        ParseCase{"# comment\n\n  type x\n", {Key('x', 3)}},
        ParseCase{"type 1{Enter}{Esc}{Space}{Backspace}{Tab}",
                  {Key('1', 1), Key(13, 1), Key(27, 1), Key(' ', 1), Key(8, 1), Key(9, 1)}},
        ParseCase{"type {Up}{Down}{Left}{Right}{PgUp}{PgDn}{Home}{End}{Ins}{Del}",
                  {Ext(72, 1), Ext(80, 1), Ext(75, 1), Ext(77, 1), Ext(73, 1), Ext(81, 1), Ext(71, 1),
                   Ext(79, 1), Ext(82, 1), Ext(83, 1)}},
        ParseCase{"type {F1}{F8}{F10}{F11}{F12}{f2}", {Ext(59, 1), Ext(66, 1), Ext(68, 1), Ext(133, 1),
                                                    Ext(134, 1), Ext(60, 1)}},
        // Umlauts and ß become their code page 437 codes.
        ParseCase{"type äöüÄÖÜß", {Key(0x84, 1), Key(0x94, 1), Key(0x81, 1), Key(0x8E, 1), Key(0x99, 1),
                                   Key(0x9A, 1), Key(0xE1, 1)}},
        ParseCase{"type é½", {Key(0x82, 1), Key(0xAB, 1)}},
        // {{} is a brace; a lone } types itself; a blank inside the text counts.
        ParseCase{"type {{}x} y", {Key('{', 1), Key('x', 1), Key('}', 1), Key(' ', 1), Key('y', 1)}},
        // "#" inside the text is typed; trailing blanks and CR are cut.
        ParseCase{"type a#b  \r\n", {Key('a', 1), Key('#', 1), Key('b', 1)}},
        ParseCase{"respond left 523\nrespond right 0\nrespond both 12 # late\nrespond ctrl 7\nrespond none",
                  {Resp(ScriptResponse::kLeft, 523, 1), Resp(ScriptResponse::kRight, 0, 2),
                   Resp(ScriptResponse::kBoth, 12, 3), Resp(ScriptResponse::kCtrl, 7, 4),
                   Resp(ScriptResponse::kNone, 0, 5)}},
        // A stall of the loop's polls after the response.
        ParseCase{"respond left 523 stall 5\nrespond none STALL 12 # held up\nrespond right 9",
                  {Stalled(ScriptResponse::kLeft, 523, 1, 5), Stalled(ScriptResponse::kNone, 0, 2, 12),
                   Stalled(ScriptResponse::kRight, 9, 3, 0)}},
        // A clock start held up after its present, alone or with a stall.
        ParseCase{"respond left 523 late 30\nrespond right 9 stall 2 LATE 4\nrespond none late 5 stall 1",
                  {Late(ScriptResponse::kLeft, 523, 1, 0, 30), Late(ScriptResponse::kRight, 9, 2, 2, 4),
                   Late(ScriptResponse::kNone, 0, 3, 1, 5)}},
        ParseCase{"wait 1500\nTYPE z", {Wait(1500, 1), Key('z', 2)}},
        ParseCase{"\xEF\xBB\xBFtype q", {Key('q', 1)}}));

struct ErrorCase {
  const char* text;
  const char* message;  // expected part of the message
};

class ScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

// FAIL is reached only when Parse returns normally. An exception of another type is not caught
// here and fails the test as well.
TEST_P(ScriptErrors, NameFileAndLine) {
  const ErrorCase& c = GetParam();
  try {
    Script::Parse(c.text, "run.kal");
    FAIL() << "no error for " << c.text;
  } catch (const ScriptError& e) {
    // Only a part of the message is searched for, so its remaining wording may change without
    // touching the table.
    EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(ErrorCase{"type a\npress b", "run.kal:2: unknown event"},
                      ErrorCase{"type {Foo}", "run.kal:1: unknown key {Foo}"},
                      ErrorCase{"\n\ntype {Enter", "run.kal:3: missing }"},
                      ErrorCase{"type", "run.kal:1: type needs"},
                      ErrorCase{"type \xE2\x82\xAC", "run.kal:1:"},  // the euro sign has no CP437 code
                      ErrorCase{"type \xC3", "run.kal:1: the text is not valid UTF-8"},
                      ErrorCase{"respond up 100", "run.kal:1: unknown response"},
                      ErrorCase{"respond left", "run.kal:1: respond left needs"},
                      ErrorCase{"respond left -5", "run.kal:1: \"-5\" is not a number"},
                      ErrorCase{"respond left 5x", "run.kal:1: \"5x\" is not a number"},
                      ErrorCase{"respond none 100", "run.kal:1: respond none takes no time"},
                      ErrorCase{"respond left 5 stall x", "run.kal:1: \"x\" is not a number"},
                      ErrorCase{"respond left 5 late -3", "run.kal:1: \"-3\" is not a number"},
                      ErrorCase{"respond left stall 5", "run.kal:1: respond left needs"},
                      ErrorCase{"respond none stall", "run.kal:1: respond none takes no time"},
                      ErrorCase{"# x\nwait", "run.kal:2: wait needs"},
                      ErrorCase{"wait 1 2", "run.kal:1: wait needs"}));

// A file that cannot be opened raises the same type as a syntax error, so one handler covers both.
TEST(ScriptLoad, MissingFileIsAScriptError) {
  EXPECT_THROW(Script::Load("/nonexistent/dir/none.kal"), ScriptError);
}

// The first look at 100 ms starts the wait of 10 ms, which makes 110 the ready time. The look at
// 112 comes late, yet the second wait ends at 110 + 5 = 115, so late polling adds no drift.
TEST(ScriptPlayer, WaitsRunFromWhenTheyAreFirstSeenAndChain) {
  ScriptPlayer p(Script::Parse("wait 10\nwait 5\ntype a\nrespond none", "w.kal"), 0);
  constexpr int64_t kMs = 1000000;
  int64_t ready = 0;
  EXPECT_EQ(p.Upcoming(100 * kMs, &ready), nullptr);
  EXPECT_EQ(ready, 110 * kMs);
  EXPECT_EQ(p.Upcoming(109 * kMs, &ready), nullptr);
  // The first wait is over at 110; the second runs from there, not from the look.
  EXPECT_EQ(p.Upcoming(112 * kMs, &ready), nullptr);
  EXPECT_EQ(ready, 115 * kMs);
  const ScriptEvent* e = p.Upcoming(115 * kMs, &ready);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, Kind::kKey);
  // Both finished waits have been passed without a call of Consume; the key itself still stands at
  // position 2.
  EXPECT_EQ(p.position(), 2);
  p.Consume();
  e = p.SkipWaits(200 * kMs, &ready);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, Kind::kRespond);
  p.Consume();
  // At the end of the script the result is null as during a wait; the ready time of -1 tells the
  // two apart.
  EXPECT_EQ(p.Upcoming(300 * kMs, &ready), nullptr);
  EXPECT_EQ(ready, -1);
  EXPECT_EQ(p.position(), 4);
}

// SkipWaits returns the key before it is due and gives its due time in ready. The first wait keeps
// its start at 0, so the sum is 10 + 20 = 30 ms; counting from the call at 4 ms would give 34.
TEST(ScriptPlayer, SkipWaitsAddsUpAndKeepsAStartedWait) {
  constexpr int64_t kMs = 1000000;
  ScriptPlayer p(Script::Parse("wait 10\nwait 20\ntype a", "w.kal"), 0);
  int64_t ready = 0;
  EXPECT_EQ(p.Upcoming(0, &ready), nullptr);  // the first wait began at 0
  const ScriptEvent* e = p.SkipWaits(4 * kMs, &ready);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ready, 30 * kMs);
}

TEST(ScriptPlayer, StartsAtAHandedOverPosition) {
  ScriptPlayer p(Script::Parse("type ab\ntype c", "w.kal"), 2);
  int64_t ready;
  const ScriptEvent* e = p.Upcoming(0, &ready);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, 'c');
  EXPECT_EQ(e->line, 2);
}

}  // namespace
}  // namespace kal
