// The text-mode screen kit: header box, working window, status line, framed
// windows, input fields, the file-name list and the stimulus file picker.
// Texts are CP437 bytes; positions are (column, row) from 1, relative to the
// current window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"
#include "units/timer.h"

namespace kal {

// The help-key label every status line shows, and the message that refuses
// a wrong entry.
inline constexpr char kHelpKey[] = "F8";
inline constexpr char kWrongInput[] = "Falsche Eingabe !!! Bitte wiederholen !!!";

// Text padded with blanks (or cut) to width.
std::string PadText(std::string text, size_t width);
// A line of a box `width` characters wide: the edges and `fill` between.
std::string BoxLine(const std::string& left_edge, char fill, const std::string& right_edge, size_t width);
// The row with text placed from its 1-based column on.
std::string PlaceText(std::string row, int column, const std::string& text);
// The character codes ReadText takes into a field; every other key is ignored.
bool IsLineEditorCharacter(int code);

struct WindowState {
  int left = 1, top = 1, right = 80, bottom = 25, background = 0;
};

struct NameList {
  std::vector<std::string> names;  // distinct base names, at most 8 characters
  int first_shown = 1;
  int page_step = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // list window
};

// The one stimulus file open at a time: its lines as CP437, read in order.
class StimulusFile {
 public:
  bool is_open() const { return open_; }
  void Open(std::vector<std::string> lines) { lines_ = std::move(lines); pos_ = 0; open_ = true; }
  void Close() { lines_.clear(); pos_ = 0; open_ = false; }
  bool Eof() const { return pos_ >= lines_.size(); }
  // Next line, or an empty text at the end.
  std::string ReadLine() { return pos_ < lines_.size() ? lines_[pos_++] : std::string(); }
  void Skip(int n) { while (n-- > 0 && !Eof()) ++pos_; }
  // The place of the next line, and back to a place told before.
  size_t Tell() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos < lines_.size() ? pos : lines_.size(); }

 private:
  std::vector<std::string> lines_;
  size_t pos_ = 0;
  bool open_ = false;
};

class Screen {
 public:
  Screen(Machine& machine, Timer& timer, ProgramDirs dirs);

  Machine& machine() { return m_; }
  Console& console() { return m_.console(); }
  Timer& timer() { return t_; }
  const ProgramDirs& dirs() const { return dirs_; }

  void SetWindow(int left, int top, int right, int bottom, int background);
  const WindowState& window() const { return win_; }
  void OpenFrame(int left, int top, int right, int bottom, int background, bool framed);
  void ClearWholeScreen();
  void ShowHeader(const std::string& title, const std::string& credit, const std::string& help_key);
  void ShowStatus(const std::string& text);
  void WriteAt(int column, int row, const std::string& text);
  void WriteIntAt(int column, int row, long value);
  void FlushKeys();

  // Reads a key as a code: a character, or 256 + scan code for an extended key.
  // Every key read of a text screen and every field goes through here: the
  // manual key (F8, and the keys added with AddManualKey) shows the manual
  // page of the current screen (units/manual.h) and the read goes on once
  // ESC has put the screen back. Only in text mode and with a page set; in
  // a graphics mode (the trials) the key is returned like any other.
  int ReadKeyCode();
  // The same without the manual (the manual viewer's own key reads).
  int ReadKeyCodeRaw();

  // The manual page of the screens that follow (a name of units/manual.h);
  // empty: no manual.
  void SetManualPage(std::string page) { manual_page_ = std::move(page); }
  const std::string& manual_page() const { return manual_page_; }
  // A further key code that opens the manual (setup's own F7).
  void AddManualKey(int code) { manual_keys_.push_back(code); }

  std::string ReadText(int column, int row, int max_length, bool list_paging);
  // Whether the last ReadText (or the field of PickStimulusFile) was left
  // with ESC rather than Return: both give an empty text.
  bool text_escaped() const { return text_escaped_; }
  int ReadInt(int column, int row, int min, int max, int default_value);
  char ReadChoice(int column, int row, char key1, char key2, char key3, char default_key);
  void ToFileName(int column, int row, std::string& text, int max_length);

  // Rebuilds the name list from the entries of dir matching pattern.
  void CollectNames(const fs::path& dir, const std::string& pattern);
  // The same from a list of entry names (the files of a floppy disk).
  void CollectNamesFrom(const std::vector<std::string>& entries, const std::string& pattern);
  void ShowNameList(int left, int top, int right, int bottom, bool restart);
  NameList& names() { return names_; }

  // The chosen stimulus file name (upper case, with extension) or empty;
  // the file is left open in stimulus(). Looks in the program directory.
  std::string PickStimulusFile(int column, int row, int skip, const std::string& subdirectory,
                               const std::string& default_name, const std::string& extension);
  void OpenStimulusFile(int skip, const std::string& name, const std::string& subdirectory);
  StimulusFile& stimulus() { return stimulus_; }

 private:
  Machine& m_;
  Timer& t_;
  ProgramDirs dirs_;
  WindowState win_;
  NameList names_;
  StimulusFile stimulus_;
  bool text_escaped_ = false;
  std::string manual_page_;
  std::vector<int> manual_keys_{256 + key::kF8};
};

// The form editor of several fields (used by the word list test).
struct FormField {
  int column = 1, row = 1, width = 1, mode = 1;
  char kind = 'L';  // 'U' upper-cased, 'L' as typed, 'N' digits only
  std::string text;
};

class InputForm {
 public:
  static constexpr int kMaxFields = 17;
  explicit InputForm(Screen& screen) : s_(screen) {}

  void FormReset(int field_colour = 112, int normal_colour = 7, char fill = ' ', bool esc_ends = true);
  // Appends a field (beyond 17 fields: ignored); mode 3 or more empties the caller's text.
  void FormAddField(int column, int row, int width, int mode, std::string& text, char kind);
  // Edits the fields; returns the key code that left the form.
  int FormEdit();
  const std::vector<std::string>& results() const { return results_; }

 private:
  int EditField(FormField& f);
  void DrawField(const FormField& f, int attr);

  Screen& s_;
  std::vector<FormField> fields_;
  std::vector<std::string> results_;
  int field_colour_ = 112, normal_colour_ = 7;
  char fill_ = ' ';
  bool esc_ends_ = true;
};

}  // namespace kal
