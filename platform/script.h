// Input scripts: the keys and responses a run is driven by, one event per
// line. A script stands in for the keyboard and the response devices in the
// headless machine (and, in real time, in the window).
//
//   type TEXT        keys for the program's key reads, in order; {Enter},
//                    {Esc}, {F1}.. name special keys, {{} is a brace
//   respond R MS     the next response loop: left, right, both or ctrl held
//                    from MS ms after the loop's clock start
//   respond none     the next response loop gets nothing
//   ... stall S      after either: the loop's second poll comes S ms after
//                    its first, as when the polling thread is held up (for
//                    checking the timing check)
//   ... late S       after either: the clock start before the loop comes
//                    S ms after the present of its stimulus, as when the
//                    polling thread is held up right after the frame
//                    (the reaction time then disagrees with the clock)
//   wait MS          MS ms pass before the next event is offered
//   # ...            comment
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace kal {

enum class ScriptResponse { kNone, kLeft, kRight, kBoth, kCtrl };

struct ScriptEvent {
  enum class Kind { kKey, kRespond, kWait };
  Kind kind = Kind::kKey;
  // kKey: the character code, or the scan code when `extended` (the program
  // then reads 0 first).
  int code = 0;
  bool extended = false;
  // kRespond: which device is held; kRespond and kWait: milliseconds.
  ScriptResponse response = ScriptResponse::kNone;
  int64_t ms = 0;
  int64_t stall_ms = 0;  // kRespond: a stall of the loop's polls
  int64_t late_ms = 0;   // kRespond: the clock start held up after its present
  int line = 0;  // 1-based line of the script file
};

// The held state a scripted response stands for.
HeldState HeldOfResponse(ScriptResponse r);

class Script {
 public:
  Script() = default;
  // Parses script text; `name` is what error messages call the file.
  // Throws ScriptError naming the line of a malformed event.
  static Script Parse(std::string_view text, const std::string& name);
  // Reads and parses a script file; an unreadable file is a ScriptError.
  static Script Load(const std::string& path);

  const std::vector<ScriptEvent>& events() const { return events_; }
  const std::string& name() const { return name_; }
  // "name:line" of an event, for messages.
  std::string Where(const ScriptEvent& e) const;

 private:
  std::string name_;
  std::vector<ScriptEvent> events_;
};

// Offers a script's events one at a time, in order, and keeps the position
// (the number of events consumed) that a child program continues from.
// Time is passed in by the machine, so the same player serves the virtual
// clock and the real one.
class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  ScriptPlayer(Script script, long position);

  bool active() const { return active_; }
  long position() const { return static_cast<long>(pos_); }
  void SetPosition(long pos);
  const Script& script() const { return script_; }

  // The next event that is not a wait, without consuming it. Waits before it
  // are timed from the moment they are first looked at: while one has not
  // yet elapsed at now_ns, nullptr is returned and *ready_ns says when it
  // will have. At the end of the script nullptr with *ready_ns = -1.
  const ScriptEvent* Upcoming(int64_t now_ns, int64_t* ready_ns);
  // The next event that is not a wait, with the waits before it taken as
  // passed; *ready_ns is when the last of them ends (now_ns if none is
  // pending). nullptr at the end of the script.
  const ScriptEvent* SkipWaits(int64_t now_ns, int64_t* ready_ns);
  // Consumes the event Upcoming/SkipWaits returned.
  void Consume();
  // The next event that is not a wait, waits untouched (nullptr at the end).
  const ScriptEvent* PeekPastWaits() const;

  // Errors naming the script line.
  ScriptError Error(const ScriptEvent& e, const std::string& what) const;
  ScriptError EndError(const std::string& what) const;

 private:
  Script script_;
  bool active_ = false;
  size_t pos_ = 0;
  int64_t wait_deadline_ = -1;  // deadline of the wait at pos_, once seen
};

// Name of an event kind for messages ("type", "respond", "wait").
const char* ScriptKindName(ScriptEvent::Kind k);

}  // namespace kal
