// The form editor of several fields: each field is edited in place with
// cursor movement, insert and overwrite; the keys that leave a field move
// through the form.
#include <algorithm>

#include "platform/cp437.h"
#include "units/screen.h"

namespace kal {

namespace {

// Key codes of the form editor: a character, or 256 + the scan code.
constexpr int kCodeHome = 256 + key::kHome;
constexpr int kCodeUp = 256 + key::kUp;
constexpr int kCodePgUp = 256 + key::kPgUp;
constexpr int kCodeLeft = 256 + key::kLeft;
constexpr int kCodeRight = 256 + key::kRight;
constexpr int kCodeEnd = 256 + key::kEnd;
constexpr int kCodeDown = 256 + key::kDown;
constexpr int kCodePgDn = 256 + key::kPgDn;
constexpr int kCodeIns = 256 + key::kIns;
constexpr int kCodeDel = 256 + key::kDel;

// Strips blanks from both ends only; inner blanks stay, and text of nothing but blanks becomes
// empty.
void TrimBlanks(std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) {
    s.clear();
    return;
  }
  size_t e = s.find_last_not_of(' ');
  s = s.substr(b, e - b + 1);
}

}  // namespace

void InputForm::FormReset(int field_colour, int normal_colour, char fill, bool esc_ends) {
  fields_.clear();
  results_.assign(kMaxFields, std::string());
  field_colour_ = field_colour;
  normal_colour_ = normal_colour;
  fill_ = fill;
  esc_ends_ = esc_ends;
}

// Once kMaxFields fields exist the call does nothing, and the caller's text stays as it was.
void InputForm::FormAddField(int column, int row, int width, int mode, std::string& text, char kind) {
  if (fields_.size() >= static_cast<size_t>(kMaxFields)) return;
  // Mode 3 and up empties the caller's own string, not just the field's copy.
  if (mode >= 3) text.clear();
  FormField f;
  f.column = column;
  f.row = row;
  f.width = std::max(1, width);
  f.mode = mode;
  f.kind = kind;
  f.text = text;
  fields_.push_back(std::move(f));
}

// Returns the key code that ended the form, or 0 at once if it has no fields.
int InputForm::FormEdit() {
  results_.assign(kMaxFields, std::string());
  if (fields_.empty()) return 0;
  const int n = static_cast<int>(fields_.size());
  int i = 0;
  int k = 0;
  for (;;) {
    k = EditField(fields_[static_cast<size_t>(i)]);
    if ((k == key::kEsc && esc_ends_) || k == kCodePgDn || (k == key::kEnter && i == n - 1)) break;
    if (k == key::kEnter || k == kCodeDown) {
      // Wraps at both ends: with n = 3, Down on field 2 goes to 0, and Up on field 0 gives (0 + 2)
      // % 3 = 2.
      i = (i + 1) % n;
    } else if (k == kCodeUp) {
      i = (i + n - 1) % n;
    }
    // Page up stays on the field.
  }
  // Copied for each ending key, ESC included, so the caller must check the returned code to tell a
  // cancel.
  for (int j = 0; j < n; ++j) results_[static_cast<size_t>(j)] = fields_[static_cast<size_t>(j)].text;
  return k;
}

void InputForm::DrawField(const FormField& f, int attr) {
  Console& c = s_.console();
  c.SetTextAttr(static_cast<uint8_t>(attr));
  std::string shown = f.text.substr(0, static_cast<size_t>(f.width));
  shown.resize(static_cast<size_t>(f.width), fill_);
  c.GotoXY(f.column, f.row);
  c.Write(shown);
}

// p is the 1-based cursor column and may reach width + 1, behind a full field, where typed
// characters are ignored. Each entry starts at p = 1 in insert mode.
int InputForm::EditField(FormField& f) {
  Console& c = s_.console();
  const size_t width = static_cast<size_t>(f.width);
  if (f.text.size() > width) f.text.resize(width);
  bool insert = true;
  int p = 1;
  DrawField(f, field_colour_);
  int k = 0;
  for (;;) {
    c.GotoXY(f.column + p - 1, f.row);
    k = s_.ReadKeyCode();
    std::string& t = f.text;
    const int len = static_cast<int>(t.size());
    if (k == key::kEnter) break;
    if (k == key::kEsc) {
      if (esc_ends_) break;
      continue;
    }
    if (k == kCodeUp || k == kCodePgUp || k == kCodeDown || k == kCodePgDn) break;
    switch (k) {
      case key::kBackspace:
        if (p > 1) {
          // Right can move the cursor past the text; there Backspace only steps left. With "AB", p
          // = 3 erases the B, p = 5 erases nothing.
          if (p - 2 < len) t.erase(static_cast<size_t>(p - 2), 1);
          --p;
        }
        break;
      case kCodeHome: p = 1; break;
      case kCodeLeft:
        if (p > 1) --p;
        break;
      case kCodeRight:
        if (p < f.width) ++p;
        break;
      case kCodeEnd: p = len + 1; break;
      case kCodeIns: insert = !insert; break;
      case kCodeDel:
        if (p - 1 < len) t.erase(static_cast<size_t>(p - 1), 1);
        break;
      default:
        // Codes from 256 up are scan codes, so they never enter the text. A kind other than U, L
        // or N accepts no character.
        if (k >= 28 && k <= 255 && p <= f.width) {
          uint8_t ch = static_cast<uint8_t>(k);
          bool accepted = false;
          if (f.kind == 'U') {
            ch = Cp437Upper(ch);
            accepted = true;
          } else if (f.kind == 'L') {
            accepted = true;
          } else if (f.kind == 'N') {
            accepted = ch >= '0' && ch <= '9';
          }
          if (!accepted) break;
          const size_t at = static_cast<size_t>(p - 1);
          // A character typed in the first column replaces the whole text, in either mode: "100"
          // and then 7 gives "7".
          if (p == 1) {
            t.assign(1, static_cast<char>(ch));
          } else if (insert) {
            // insert() throws for a position beyond the end, so there the character is appended
            // instead.
            if (at <= t.size()) {
              t.insert(at, 1, static_cast<char>(ch));
            } else {
              t.push_back(static_cast<char>(ch));
            }
            // A field never holds more than it can show.
            if (t.size() > width) t.resize(width);
          } else {
            // Overwriting past the end makes the fill character part of the text: "AB" with fill
            // '.' and C typed at p = 5 gives "AB..C".
            if (t.size() < at + 1) t.resize(at + 1, fill_);
            t[at] = static_cast<char>(ch);
          }
          ++p;
        }
        break;
    }
    DrawField(f, field_colour_);
  }
  if (f.mode >= 2) TrimBlanks(f.text);
  DrawField(f, normal_colour_);
  return k;
}

}  // namespace kal
