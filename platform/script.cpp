/*
 * Turns the text of an input script into a list of events and then hands those events out against
 * a clock the caller supplies. Script::Load reads the file and passes it to Script::Parse, which
 * feeds a Parser one line at a time; the first malformed line throws a ScriptError, so a partly
 * parsed script is not returned. ScriptPlayer walks the finished list with two pieces of state,
 * the position and the deadline of the wait at that position, and the deadline is cleared whenever
 * the position moves past a wait. Callers look at an event with Upcoming or SkipWaits and then
 * call Consume to step over it.
 */
#include "platform/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"

namespace kal {

namespace {

constexpr int64_t kNsPerMs = 1000000;

struct NamedKey {
  const char* name;
  int code;
  bool extended;
};

// Names are in lower case because Type lowers what it finds between the braces before comparing.
// With extended true the code is a scan code, which the program reads after a 0.
constexpr NamedKey kNamedKeys[] = {
    {"enter", key::kEnter, false},   {"esc", key::kEsc, false},
    {"space", key::kSpace, false},   {"backspace", key::kBackspace, false},
    {"tab", key::kTab, false},       {"up", key::kUp, true},
    {"down", key::kDown, true},      {"left", key::kLeft, true},
    {"right", key::kRight, true},    {"pgup", key::kPgUp, true},
    {"pgdn", key::kPgDn, true},      {"home", key::kHome, true},
    {"end", key::kEnd, true},        {"ins", key::kIns, true},
    {"del", key::kDel, true},        {"f1", key::kF1, true},
    {"f2", key::kF1 + 1, true},      {"f3", key::kF1 + 2, true},
    {"f4", key::kF1 + 3, true},      {"f5", key::kF1 + 4, true},
    {"f6", key::kF1 + 5, true},      {"f7", key::kF1 + 6, true},
    {"f8", key::kF8, true},          {"f9", key::kF1 + 8, true},
    {"f10", key::kF10, true},        {"f11", key::kF11, true},
    {"f12", key::kF12, true},
};

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes from 0x80 up would be where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A carriage return is dropped at the end only, so files with CR LF line ends parse like those
// with LF alone.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits at blanks.
std::vector<std::string_view> Words(std::string_view s) {
  // The words are views into s, so they hold only as long as the text behind it does.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    // After trailing blanks j equals i, and no empty word is added.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Decodes one UTF-8 character at s[i]; false on a malformed sequence.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& out) {
  // The caller must ensure i < s.size(). On success i stands behind the character: the bytes C3 A9
  // give 3, then 3 << 6 | 0x29 = 0xE9, and i has moved by 2.
  uint8_t c = static_cast<uint8_t>(s[i]);
  int extra;
  if (c < 0x80) { out = c; extra = 0; }
  else if ((c & 0xE0) == 0xC0) { out = c & 0x1F; extra = 1; }
  else if ((c & 0xF0) == 0xE0) { out = c & 0x0F; extra = 2; }
  else if ((c & 0xF8) == 0xF0) { out = c & 0x07; extra = 3; }
  else return false;
  ++i;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return false;
    out = (out << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
  }
  if (extra > 0 && out < 0x80) return false;  // overlong
  return true;
}

class Parser {
 public:
  // Both arguments are kept as references, so the name and the event list must outlive the parser.
  Parser(const std::string& name, std::vector<ScriptEvent>& out) : name_(name), out_(out) {}

  void Line(std::string_view raw, int line) {
    line_ = line;
    std::string_view s = Trim(raw);
    if (s.empty() || s.front() == '#') return;
    size_t sp = s.find_first_of(" \t");
    std::string cmd = Lower(s.substr(0, sp));
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : s.substr(sp + 1);
    if (cmd == "type") {
      // The text keeps its '#', which can therefore be typed; the other two events cut a comment
      // off. Blanks at either end are trimmed, so a space there has to be written as {space}.
      Type(Trim(rest));
    } else if (cmd == "respond") {
      Respond(Words(WithoutComment(rest)));
    } else if (cmd == "wait") {
      std::vector<std::string_view> w = Words(WithoutComment(rest));
      if (w.size() != 1) Fail("wait needs one number of milliseconds");
      ScriptEvent e = Event(ScriptEvent::Kind::kWait);
      e.ms = Millis(w[0]);
      out_.push_back(e);
    } else {
      Fail("unknown event \"" + std::string(s.substr(0, sp)) + "\" (type, respond or wait)");
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw ScriptError{name_ + ":" + std::to_string(line_) + ": " + what};
  }

  static std::string_view WithoutComment(std::string_view s) {
    size_t h = s.find('#');
    return h == std::string_view::npos ? s : s.substr(0, h);
  }

  ScriptEvent Event(ScriptEvent::Kind k) const {
    ScriptEvent e;
    e.kind = k;
    e.line = line_;
    return e;
  }

  int64_t Millis(std::string_view w) const {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The pointer check refuses trailing characters, as in "12ms". The upper limit also keeps the
    // later conversion to nanoseconds in range: 100000000 ms is 10^14 ns, far below the int64_t
    // maximum.
    if (ec != std::errc() || p != w.data() + w.size() || v < 0 || v > 100000000)
      Fail("\"" + std::string(w) + "\" is not a number of milliseconds");
    return v;
  }

  void Key(int code, bool extended) {
    ScriptEvent e = Event(ScriptEvent::Kind::kKey);
    e.code = code;
    e.extended = extended;
    out_.push_back(e);
  }

  void Type(std::string_view text) {
    if (text.empty()) Fail("type needs the keys to type");
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '{') {
        // This must come before the search for the closing brace, which would otherwise read "{{}"
        // as a key named "{" and refuse it.
        if (text.substr(i, 3) == "{{}") {
          Key('{', false);
          i += 3;
          continue;
        }
        size_t close = text.find('}', i);
        if (close == std::string_view::npos) Fail("missing } after {");
        std::string name = Lower(text.substr(i + 1, close - i - 1));
        auto it = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                               [&](const NamedKey& k) { return name == k.name; });
        if (it == std::end(kNamedKeys))
          Fail("unknown key {" + std::string(text.substr(i + 1, close - i - 1)) + "}");
        Key(it->code, it->extended);
        i = close + 1;
        continue;
      }
      char32_t u;
      // DecodeUtf8 moves i on, so the start is kept for quoting the character in the error
      // message.
      size_t at = i;
      if (!DecodeUtf8(text, i, u)) Fail("the text is not valid UTF-8");
      if (u == '\t') {
        Key(key::kTab, false);
      } else if (u >= 0x20 && u < 0x7F) {
        Key(static_cast<int>(u), false);
      } else {
        std::optional<uint8_t> c = u < 0x20 || u == 0x7F ? std::nullopt : UnicodeToCp437(u);
        // A code below 0x20 would reach the program as a control key rather than as the character
        // written, so it is refused.
        if (!c || *c < 0x20)
          Fail("\"" + std::string(text.substr(at, i - at)) + "\" cannot be typed (no code page 437 character)");
        Key(*c, false);
      }
    }
  }

  void Respond(std::vector<std::string_view> w) {
    if (w.empty()) Fail("respond needs left, right, both, ctrl or none");
    std::string what = Lower(w[0]);
    ScriptEvent e = Event(ScriptEvent::Kind::kRespond);
    // A trailing "stall S" holds the loop's polls up once, "late S" its
    // clock start; either may come first.
    while (w.size() >= 2) {
      // Pairs are taken off the end: "left 300 stall 50 late 20" first gives late_ms 20, then
      // stall_ms 50, and leaves "left 300". If a modifier is repeated, the leftmost one is taken
      // last and wins.
      const std::string mod = Lower(w[w.size() - 2]);
      if (mod == "stall") e.stall_ms = Millis(w.back());
      else if (mod == "late") e.late_ms = Millis(w.back());
      else break;
      w.resize(w.size() - 2);
    }
    if (what == "none") {
      if (w.size() != 1) Fail("respond none takes no time");
      e.response = ScriptResponse::kNone;
      out_.push_back(e);
      return;
    }
    if (what == "left") e.response = ScriptResponse::kLeft;
    else if (what == "right") e.response = ScriptResponse::kRight;
    else if (what == "both") e.response = ScriptResponse::kBoth;
    else if (what == "ctrl") e.response = ScriptResponse::kCtrl;
    else Fail("unknown response \"" + std::string(w[0]) + "\" (left, right, both, ctrl or none)");
    if (w.size() != 2) Fail("respond " + what + " needs one number of milliseconds");
    e.ms = Millis(w[1]);
    out_.push_back(e);
  }

  const std::string& name_;
  std::vector<ScriptEvent>& out_;
  int line_ = 0;
};

}  // namespace

HeldState HeldOfResponse(ScriptResponse r) {
  HeldState h;
  switch (r) {
    case ScriptResponse::kLeft: h.left_shift = true; break;
    case ScriptResponse::kRight: h.right_shift = true; break;
    // Both means the two mouse buttons, whereas left and right alone are the shift keys.
    case ScriptResponse::kBoth: h.mouse_left = h.mouse_right = true; break;
    case ScriptResponse::kCtrl: h.ctrl = true; break;
    case ScriptResponse::kNone: break;
  }
  return h;
}

const char* ScriptKindName(ScriptEvent::Kind k) {
  switch (k) {
    case ScriptEvent::Kind::kKey: return "type";
    case ScriptEvent::Kind::kRespond: return "respond";
    case ScriptEvent::Kind::kWait: return "wait";
  }
  return "?";
}

Script Script::Parse(std::string_view text, const std::string& name) {
  Script s;
  s.name_ = name;
  Parser p(s.name_, s.events_);
  int line = 1;
  size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte-order mark
  // The <= lets the last line through when no newline ends it; a text that does end in one just
  // yields an extra empty line, which Line ignores. Blank and comment lines are counted too, so
  // the numbers match the file.
  while (i <= text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = text.size();
    p.Line(text.substr(i, nl - i), line);
    ++line;
    i = nl + 1;
  }
  return s;
}

Script Script::Load(const std::string& path) {
  // Binary mode passes the bytes on unchanged; Trim deals with carriage returns.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError{path + ": cannot read the script"};
  std::ostringstream ss;
  ss << in.rdbuf();
  // The temporary string lives until Parse returns, and that is enough because events hold no
  // views into the text.
  return Parse(ss.str(), path);
}

std::string Script::Where(const ScriptEvent& e) const { return name_ + ":" + std::to_string(e.line); }

// A player built from a script is active even if the script has no events, unlike a
// default-constructed one.
ScriptPlayer::ScriptPlayer(Script script, long position)
    : script_(std::move(script)), active_(true) {
  SetPosition(position);
}

void ScriptPlayer::SetPosition(long pos) {
  // A negative position becomes 0 and one past the end becomes the end, so pos_ stays a valid
  // index or equals the number of events. Clearing the deadline makes a wait at the new position
  // run in full.
  pos_ = static_cast<size_t>(std::clamp<long>(pos, 0, static_cast<long>(script_.events().size())));
  wait_deadline_ = -1;
}

const ScriptEvent* ScriptPlayer::Upcoming(int64_t now_ns, int64_t* ready_ns) {
  const auto& ev = script_.events();
  while (pos_ < ev.size() && ev[pos_].kind == ScriptEvent::Kind::kWait) {
    // The deadline is set at the first look and kept across calls, so repeated polling does not
    // push it back.
    if (wait_deadline_ < 0) wait_deadline_ = now_ns + ev[pos_].ms * kNsPerMs;
    if (now_ns < wait_deadline_) {
      *ready_ns = wait_deadline_;
      return nullptr;
    }
    // Passed: a wait right behind it runs from this one's end.
    int64_t end = wait_deadline_;
    ++pos_;
    wait_deadline_ = -1;
    // Counting from the previous end keeps late polls from stretching a chain of waits. With waits
    // of 100 and 50 ms first seen at 0, a call at 130 ms passes the first and sets the second's
    // deadline to 150, not 180.
    if (pos_ < ev.size() && ev[pos_].kind == ScriptEvent::Kind::kWait)
      wait_deadline_ = end + ev[pos_].ms * kNsPerMs;
  }
  if (pos_ >= ev.size()) {
    *ready_ns = -1;
    return nullptr;
  }
  *ready_ns = now_ns;
  return &ev[pos_];
}

const ScriptEvent* ScriptPlayer::SkipWaits(int64_t now_ns, int64_t* ready_ns) {
  const auto& ev = script_.events();
  int64_t t = now_ns;
  while (pos_ < ev.size() && ev[pos_].kind == ScriptEvent::Kind::kWait) {
    // A wait already begun keeps its deadline; the others are added in turn. Waits of 200 and 300
    // ms not yet looked at, with now at 1000 ms, give 1500.
    int64_t end = wait_deadline_ >= 0 ? wait_deadline_ : t + ev[pos_].ms * kNsPerMs;
    // A deadline that already lies in the past must not pull the time back before now_ns.
    t = std::max(t, end);
    ++pos_;
    wait_deadline_ = -1;
  }
  *ready_ns = t;
  return pos_ < ev.size() ? &ev[pos_] : nullptr;
}

const ScriptEvent* ScriptPlayer::PeekPastWaits() const {
  const auto& ev = script_.events();
  // Neither pos_ nor the deadline changes, so looking ahead does not start a wait's timing.
  for (size_t i = pos_; i < ev.size(); ++i)
    if (ev[i].kind != ScriptEvent::Kind::kWait) return &ev[i];
  return nullptr;
}

void ScriptPlayer::Consume() {
  // Steps over whatever stands at pos_, so it belongs after Upcoming or SkipWaits has returned an
  // event. After PeekPastWaits alone it could drop a pending wait instead.
  if (pos_ < script_.events().size()) ++pos_;
  wait_deadline_ = -1;
}

ScriptError ScriptPlayer::Error(const ScriptEvent& e, const std::string& what) const {
  return ScriptError{script_.Where(e) + ": " + what};
}

ScriptError ScriptPlayer::EndError(const std::string& what) const {
  // Name the last event's line: the script ran out after it.
  const auto& ev = script_.events();
  // A script without events has no line to name, so the message carries the script's name alone.
  std::string where = ev.empty() ? script_.name() : script_.Where(ev.back());
  return ScriptError{where + ": the script has ended, but " + what};
}

}  // namespace kal
