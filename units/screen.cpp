// The text-mode screen kit: header box, status line, framed windows, input
// fields, the file-name list and the stimulus file picker.
#include "units/screen.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/fatal.h"
#include "units/manual.h"

namespace kal {

namespace {

// Box-drawing characters of code page 437.
constexpr char kDblTopLeft = '\xC9';
constexpr char kDblTopRight = '\xBB';
constexpr char kDblBottomLeft = '\xC8';
constexpr char kDblBottomRight = '\xBC';
constexpr char kDblHorizontal = '\xCD';
constexpr char kDblVertical = '\xBA';
constexpr char kArrowUp = '\x18';
constexpr char kArrowDown = '\x19';

constexpr int kStatusRow = 25;
constexpr int kStatusBackground = 13;
constexpr int kStatusText = 15;
constexpr int kStatusBlink = 143;
constexpr int kListBackground = 7;
constexpr size_t kMaxNames = 1000;
constexpr size_t kMaxBaseName = 8;
// Eight characters of a base name and two blanks to the next column.
constexpr int kNameColumnWidth = 10;
constexpr int kNameFirstColumn = 4;

const char kNoSuchFile[] = "Datei existiert nicht !!! Bitte neu eingeben !!!";
const char kHelpBefore[] = "                 Handbuch wird mit der Taste <";
const char kHelpAfter[] = "> aufgerufen !                 ";

// Callers get n by subtraction, so it can be negative; that gives an empty text instead of a huge
// size.
std::string Blanks(int n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '); }

// A signed decimal number as a 16-bit value; leading blanks are allowed,
// anything else that is not a digit (after an optional sign) is an error.
bool ParseInt16(const std::string& s, int& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Blanks alone or a sign without digits are no number.
  if (i >= s.size()) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so v cannot overflow however long the text is. 32768 must pass
    // here because "-32768" is valid; "32768" without the minus is refused by the range test
    // below.
    if (v > 32768) return false;
  }
  if (negative) v = -v;
  if (v < -32768 || v > 32767) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// The cut comes first, otherwise width - text.size() would wrap around for a longer text.
std::string PadText(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

// The width counts each edge as one character and must be at least 2. Longer edges make the line
// longer than width.
std::string BoxLine(const std::string& left_edge, char fill, const std::string& right_edge, size_t width) {
  return left_edge + std::string(width - 2, fill) + right_edge;
}

// Overwrites, does not insert. The row must have at least column - 1 characters, or replace
// throws; a text running past the end lengthens the row, so "abc" at column 4 of a 5-character row
// gives 6 characters.
std::string PlaceText(std::string row, int column, const std::string& text) {
  row.replace(static_cast<size_t>(column - 1), text.size(), text);
  return row;
}

bool IsLineEditorCharacter(int code) {
  // The printable codes up to the umlauts and accented letters (32..154),
  // the CP437 letters á í ó ú ñ Ñ (160..165) and ß (225), which German and
  // other names need.
  return (code >= 32 && code <= 154) || (code >= 160 && code <= 165) || code == 225;
}

Screen::Screen(Machine& machine, Timer& timer, ProgramDirs dirs)
    : m_(machine), t_(timer), dirs_(std::move(dirs)) {}

// win_ remembers the window so that ShowStatus and ReadText can return to it. Code that calls
// Console::Window directly leaves this record alone, as ShowStatus does on purpose.
void Screen::SetWindow(int left, int top, int right, int bottom, int background) {
  win_ = WindowState{left, top, right, bottom, background};
  Console& c = console();
  c.Window(left, top, right, bottom);
  c.TextBackground(background);
}

void Screen::OpenFrame(int left, int top, int right, int bottom, int background, bool framed) {
  SetWindow(left, top, right, bottom, background);
  Console& c = console();
  c.ClrScr();
  if (!framed) return;
  // The frame leaves one column free on each side. For columns 64 to 77 the window is 14 wide and
  // w is 10: a blank, two edges and 10 between make 13 characters.
  int w = std::max(0, right - left - 3);
  std::string horizontal(static_cast<size_t>(w), kDblHorizontal);
  c.WriteLn(std::string(" ") + kDblTopLeft + horizontal + kDblTopRight);
  std::string middle = std::string(" ") + kDblVertical + Blanks(w) + kDblVertical;
  for (int i = 0; i < bottom - top - 1; ++i) c.WriteLn(middle);
  // Write instead of WriteLn: this is the window's last row, and a line end would ask for a row
  // below it.
  c.Write(std::string(" ") + kDblBottomLeft + horizontal + kDblBottomRight);
}

void Screen::ClearWholeScreen() { OpenFrame(1, 1, 80, 25, 0, false); }

void Screen::ShowHeader(const std::string& title, const std::string& credit, const std::string& help_key) {
  OpenFrame(1, 1, 80, 25, 0, false);
  Console& c = console();
  c.TextColor(15);
  SetWindow(1, 1, 80, 4, 1);
  // The box is 62 characters wide inside; callers pad, a longer text is cut
  // so the box keeps its shape.
  auto fit = [](std::string s) {
    s.resize(62, ' ');
    return s;
  };
  // The 62 characters of fit plus two blanks on each side.
  std::string horizontal(66, kDblHorizontal);
  c.WriteLn(std::string("   ") + kDblTopLeft + horizontal + kDblTopRight + "    ");
  c.WriteLn(std::string("   ") + kDblVertical + "  " + fit(title) + "  " + kDblVertical + "    ");
  c.WriteLn(std::string("   ") + kDblVertical + "  " + fit(credit) + "  " + kDblVertical + "    ");
  c.Write(std::string("   ") + kDblBottomLeft + horizontal + kDblBottomRight + "    ");
  ShowStatus(help_key);
  SetWindow(1, 5, 78, 25, 0);
  c.GotoXY(1, 1);
}

// The length of the text decides what is shown: fewer than 5 characters are taken as a key label
// and set into the manual hint, anything longer is a message with a tone. The window is restored
// from win_, but the cursor is not put back, so callers place it again before they write.
void Screen::ShowStatus(const std::string& text) {
  Console& c = console();
  c.Window(1, kStatusRow, 80, kStatusRow);
  c.TextBackground(kStatusBackground);
  c.ClrScr();
  if (text.size() < 5) {
    c.TextColor(kStatusText);
    c.Write(kHelpBefore + text + kHelpAfter);
  } else {
    t_.Beep(0, kMessageHz);
    c.GotoXY(1, 1);
    // Centres the message: the 41 characters of kWrongInput get (80 - 41) / 2 = 19 blanks.
    c.Write(Blanks((80 - static_cast<int>(text.size())) / 2));
    c.TextColor(kStatusBlink);
    c.Write(text);
    c.TextColor(kStatusText);
  }
  SetWindow(win_.left, win_.top, win_.right, win_.bottom, win_.background);
}

void Screen::WriteAt(int column, int row, const std::string& text) {
  Console& c = console();
  c.GotoXY(column, row);
  // The six blanks wipe what is left of a longer earlier value, and also anything else in the six
  // columns after the text.
  c.Write(text + "      ");
}

void Screen::WriteIntAt(int column, int row, long value) { WriteAt(column, row, std::to_string(value)); }

void Screen::FlushKeys() { m_.FlushKeys(); }

int Screen::ReadKeyCodeRaw() {
  int k = m_.ReadKey();
  // An extended key arrives as 0 followed by its scan code, so both must be read here or the scan
  // code would later pass for a character. Adding 256 keeps it apart from the character codes.
  if (k == 0) return 256 + m_.ReadKey();
  return k;
}

int Screen::ReadKeyCode() {
  for (;;) {
    const int k = ReadKeyCodeRaw();
    const bool manual_key = std::find(manual_keys_.begin(), manual_keys_.end(), k) != manual_keys_.end();
    // If the manual cannot open, its key goes back to the caller: ReadText ignores it, ReadChoice
    // refuses it as a wrong entry.
    if (!manual_key || manual_page_.empty() || m_.mode() != DisplayMode::kText) return k;
    ShowManual(*this, manual_page_);
  }
}

// The field is not redrawn before the first key that changes it, so a default written there by
// ReadInt or PickStimulusFile stays visible until the user types. On leaving, the field is redrawn
// with the result; an empty one blanks it, and the caller writes the value it takes instead.
std::string Screen::ReadText(int column, int row, int max_length, bool list_paging) {
  max_length = std::clamp(max_length, 1, 80);
  const WindowState saved = win_;
  Console& c = console();
  std::string text;
  // p is the cursor place, from 1 to max_length. While full is false, text holds p - 1 characters;
  // once full, it holds max_length and p stays on the last place.
  int p = 1;
  bool full = false;
  auto show = [&] {
    c.GotoXY(column, row);
    c.Write(text + Blanks(max_length - static_cast<int>(text.size())));
  };
  int k = 0;
  for (;;) {
    c.GotoXY(column + p - 1, row);
    k = ReadKeyCode();
    if (k == key::kEnter || k == key::kEsc) break;
    if (IsLineEditorCharacter(k)) {
      if (!full) {
        text.push_back(static_cast<char>(k));
      } else {
        // In a full field each further character replaces the last one.
        text.back() = static_cast<char>(k);
      }
      if (p < max_length) {
        ++p;
      } else {
        full = true;
      }
      show();
    } else if (k == key::kBackspace) {
      // Leaving a full field the cursor already stands on the character to be removed, so p must
      // not move.
      if (p > 1 && !full) --p;
      if (!text.empty()) text.pop_back();
      full = false;
      show();
    } else if (k == 256 + key::kUp || k == 256 + key::kPgUp || k == 256 + key::kDown ||
               k == 256 + key::kPgDn) {
      if (!list_paging) continue;
      bool back = k == 256 + key::kUp || k == 256 + key::kPgUp;
      // Pages by whole windows. With 20 names and a step of 16, Down goes from 1 to 17; the next
      // Down gives 33, which is past the end and falls back to 17. Up from 17 gives 1, and a
      // further Up is held at 1.
      names_.first_shown += back ? -names_.page_step : names_.page_step;
      if (names_.first_shown < 1) names_.first_shown = 1;
      if (names_.first_shown > static_cast<int>(names_.names.size())) names_.first_shown -= names_.page_step;
      if (names_.first_shown < 1) names_.first_shown = 1;
      ShowNameList(names_.left, names_.top, names_.right, names_.bottom, false);
      // ShowNameList leaves the list window current; without this the input would continue inside
      // the list.
      SetWindow(saved.left, saved.top, saved.right, saved.bottom, saved.background);
    }
    // Every other key is ignored.
  }
  text_escaped_ = k == key::kEsc;
  if (text_escaped_) text.clear();
  show();
  SetWindow(saved.left, saved.top, saved.right, saved.bottom, saved.background);
  return text;
}

// An empty entry, by Return or ESC, takes default_value without a range check. With 1 to 10 and
// default 5, "12" is refused and asked again, and an empty text then returns 5.
int Screen::ReadInt(int column, int row, int min, int max, int default_value) {
  Console& c = console();
  bool error_shown = false;
  for (;;) {
    c.GotoXY(column, row);
    c.Write(std::to_string(default_value) + "   ");
    std::string s = ReadText(column, row, 5, false);
    // The message stays up while the user types the next entry and is cleared once that entry is
    // finished, right or wrong.
    if (error_shown) {
      ShowStatus(kHelpKey);
      error_shown = false;
    }
    int value = default_value;
    bool ok = s.empty() || (ParseInt16(s, value) && value >= min && value <= max);
    if (!ok) {
      ShowStatus(kWrongInput);
      error_shown = true;
      continue;
    }
    c.GotoXY(column, row);
    c.Write(std::to_string(value) + "   ");
    return value;
  }
}

char Screen::ReadChoice(int column, int row, char key1, char key2, char key3, char default_key) {
  Console& c = console();
  // Keys typed ahead must not answer a question that was not yet on the screen.
  FlushKeys();
  for (;;) {
    c.GotoXY(column, row);
    c.Write(std::string(1, default_key));
    c.GotoXY(column, row);
    int k = ReadKeyCode();
    bool is_char = k < 256;
    // The typed key is upper-cased before the comparison, so key1 to key3 must be given in upper
    // case. Return takes default_key as it is, without comparing it to them.
    char answer = is_char ? static_cast<char>(Cp437Upper(static_cast<uint8_t>(k))) : 0;
    if (k == key::kEnter) {
      answer = default_key;
    } else if (!is_char || (answer != key1 && answer != key2 && answer != key3)) {
      ShowStatus(kWrongInput);
      continue;
    }
    ShowStatus(kHelpKey);
    c.GotoXY(column, row);
    c.Write(std::string(1, answer));
    return answer;
  }
}

// Replaces the CP437 umlauts by two letters each, in the caller's text. A negative max_length
// means no limit; otherwise the cut happens only after a replacement, so "Köln" with 4 becomes
// "Koeln" and then "Koel", while a long text without umlauts keeps its length.
void Screen::ToFileName(int column, int row, std::string& text, int max_length) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char* with = nullptr;
    switch (static_cast<uint8_t>(text[i])) {
      case 0x84: with = "ae"; break;
      case 0x94: with = "oe"; break;
      case 0x81: with = "ue"; break;
      case 0x8E: with = "Ae"; break;
      case 0x99: with = "Oe"; break;
      case 0x9A: with = "Ue"; break;
      default: break;
    }
    if (with == nullptr) continue;
    text.replace(i, 1, with);
    if (max_length >= 0 && text.size() > static_cast<size_t>(max_length)) text.resize(max_length);
  }
  Console& c = console();
  c.GotoXY(column, row);
  c.WriteLn(text);
}

void Screen::CollectNames(const fs::path& dir, const std::string& pattern) {
  CollectNamesFrom(ListMatching(dir, pattern), pattern);
}

// Entries may come from a source that did not filter them, so the pattern is tested here for each
// one. The list starts again at its first name.
void Screen::CollectNamesFrom(const std::vector<std::string>& entries, const std::string& pattern) {
  names_.names.clear();
  names_.first_shown = 1;
  for (const std::string& entry : entries) {
    if (!entry.empty() && entry[0] == '.') continue;
    if (!DosWildcardMatch(pattern, entry)) continue;
    // Takes off the last four characters, a dot and a three-letter extension: "WORTE.TXT" gives
    // "WORTE".
    std::string base = entry.size() > 4 ? entry.substr(0, entry.size() - 4) : std::string();
    if (base.size() > kMaxBaseName) base.resize(kMaxBaseName);
    // Compared after the cut to 8 characters, so two files that share their first eight letters
    // appear once.
    if (std::find(names_.names.begin(), names_.names.end(), base) != names_.names.end()) continue;
    if (names_.names.size() >= kMaxNames) break;
    names_.names.push_back(base);
  }
}

// The rectangle is stored because ReadText draws the list again from it when paging.
void Screen::ShowNameList(int left, int top, int right, int bottom, bool restart) {
  names_.left = left;
  names_.top = top;
  names_.right = right;
  names_.bottom = bottom;
  const int width = right - left;
  const int height = bottom - top + 1;
  // Columns times rows inside the frame. For the window 64, 6, 77, 23 this is 13 / 10 = 1 column
  // of 18 - 2 = 16 rows, so 16 names a page; it must agree with the loops below or paging would
  // skip or repeat names.
  names_.page_step = (width / kNameColumnWidth) * (height - 2);
  OpenFrame(left, top, right, bottom, kListBackground, true);
  Console& c = console();
  c.GotoXY(4, height - 1);
  c.Write(std::string(1, kArrowUp));
  c.GotoXY(6, height - 1);
  c.Write(std::string(1, kArrowDown));
  if (restart) names_.first_shown = 1;
  const int count = static_cast<int>(names_.names.size());
  int index = std::max(1, names_.first_shown);
  // Columns begin every 10 places; a column whose offset would pass
  // width - 10 does not fit any more.
  for (int offset = 0; index <= count && offset <= width - kNameColumnWidth; offset += kNameColumnWidth) {
    for (int r = 2; r <= height - 1 && index <= count; ++r, ++index) {
      c.GotoXY(kNameFirstColumn + offset, r);
      c.Write(names_.names[static_cast<size_t>(index - 1)]);
    }
  }
}

namespace {

fs::path StimulusDir(const ProgramDirs& dirs, const std::string& subdirectory) {
  fs::path dir = dirs.program;
  if (!subdirectory.empty()) {
    if (!IsSafeDosName(subdirectory)) FailRunTime(kDosPathNotFound, "Verzeichnis " + subdirectory);
    // Looked up without regard to case. If nothing is found, the name is joined as given, so that
    // the error below can state the full path.
    if (auto found = FindFileNoCase(dir, subdirectory)) {
      dir = *found;
    } else {
      dir /= subdirectory;
    }
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) FailRunTime(kDosPathNotFound, "Verzeichnis " + dir.string(), ENOENT);
  return dir;
}

void OpenInto(StimulusFile& stimulus, const fs::path& file, int skip) {
  std::optional<std::vector<std::string>> lines = ReadTextLines(file);
  if (!lines) FailRunTime(kDosAccessDenied, "Stimulusdatei " + file.string(), errno);
  // Skip stops at the end of the file: if skip exceeds the number of lines, the file is open but
  // at Eof.
  stimulus.Open(std::move(*lines));
  stimulus.Skip(skip);
}

}  // namespace

std::string Screen::PickStimulusFile(int column, int row, int skip, const std::string& subdirectory,
                                     const std::string& default_name, const std::string& extension) {
  // Closed first, so that returning an empty name leaves no earlier file open.
  stimulus_.Close();
  const fs::path dir = StimulusDir(dirs_, subdirectory);
  CollectNames(dir, "*." + extension);
  ShowNameList(64, 6, 77, 23, true);
  // ReadText returns to the window that is current when it starts, so this must follow the drawing
  // of the list.
  SetWindow(1, 5, 80, 24, 0);
  Console& c = console();
  // Only what the field shows. It is cleared after a wrong name, but an empty entry still takes
  // default_name.
  std::string proposal = default_name;
  for (;;) {
    c.GotoXY(column, row);
    c.Write(proposal + Blanks(8 - static_cast<int>(proposal.size())));
    std::string name = ReadText(column, row, 8, true);
    // ESC also ends here, since ReadText gives an empty text for it; callers tell the two apart
    // with text_escaped.
    const bool default_taken = name.empty();
    if (default_taken) {
      name = default_name;
      c.GotoXY(column, row);
      c.Write(name);
    }
    const std::string file_name = Cp437Upper(name + "." + extension);
    std::optional<fs::path> found;
    if (!name.empty() && IsSafeDosName(name)) found = FindFileNoCase(dir, file_name);
    if (found) {
      std::error_code ec;
      // A directory of that name counts as not found.
      if (fs::is_directory(*found, ec)) found.reset();
    }
    // Only a typed name is asked for again. A default that does not exist ends the dialogue with
    // an empty name, as asking again would offer the same default.
    if (!found && !default_taken) {
      ShowStatus(kNoSuchFile);
      proposal.clear();
      continue;
    }
    ShowStatus(kHelpKey);
    if (!found) return std::string();
    OpenInto(stimulus_, *found, skip);
    return file_name;
  }
}

// The way without a dialogue: name includes the extension, and a named file that is missing ends
// in FailRunTime. The directory is checked even when name is empty.
void Screen::OpenStimulusFile(int skip, const std::string& name, const std::string& subdirectory) {
  stimulus_.Close();
  const fs::path dir = StimulusDir(dirs_, subdirectory);
  // No name: the test uses its built-in stimuli.
  if (name.empty()) return;
  std::optional<fs::path> found;
  if (IsSafeDosName(name)) found = FindFileNoCase(dir, name);
  if (!found) FailRunTime(kDosFileNotFound, "Stimulusdatei " + name, ENOENT);
  OpenInto(stimulus_, *found, skip);
}

}  // namespace kal
