// The word list file and the lines the run writes into the result file.
#include <cmath>
#include <cstdio>
#include <string>

#include "battery/evaluation.h"
#include "battery/trial.h"
#include "battery/word_list/word_list.h"

namespace kal {

namespace {

constexpr size_t kLineMax = 80;
constexpr size_t kWordMax = 60;
constexpr size_t kListNameColumnE = 7, kListNameColumnH = 3, kListNameLength = 50;
constexpr size_t kWordEnd = 66;  // the word is padded up to this column

// A line of blanks ends a block like an empty one: a word that cannot be
// seen is no word.
bool IsBlank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

std::string Trimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

class ListReader {
 public:
  ListReader(StimulusFile& file, int first_line_number, WordListContents& contents)
      : file_(file), number_(first_line_number - 1), c_(contents) {}

  std::string Next() {
    ++number_;
    std::string line = file_.ReadLine();
    if (line.size() > kLineMax) line.resize(kLineMax);
    return line;
  }
  bool Eof() const { return file_.Eof(); }
  void Problem(int line_number, const std::string& text) {
    c_.problems.push_back("W\x94rterdatei Zeile " + std::to_string(line_number) + ": " + text);
  }
  int number() const { return number_; }

  // Words up to the empty line that ends the block; false when the file
  // ended first.
  bool ReadWords(WordBlock& b) {
    while (!Eof()) {
      const std::string line = Next();
      if (IsBlank(line)) return true;
      std::string word = Trimmed(line);
      if (word.size() > kWordMax) word.resize(kWordMax);
      b.words.push_back(std::move(word));
    }
    return false;
  }

 private:
  StimulusFile& file_;
  int number_;
  WordListContents& c_;
};

}  // namespace

WordListContents ParseWordList(StimulusFile& file, int first_line_number) {
  WordListContents c;
  ListReader in(file, first_line_number, c);
  int list = 0;
  int block = 0;
  std::string line = in.Next();
  bool section_ended = false;
  while (!IsBlank(line)) {
    const int header_line = in.number();
    const char kind = line[0];
    if (kind != 'E' && kind != 'H' && kind != 'U') {
      in.Problem(header_line, "keine Kopfzeile (E, H, U) - die Listen enden hier");
      c.label_heading = line;
      section_ended = true;
      break;
    }
    WordBlock b;
    b.kind = kind;
    b.header = line;
    // Whether the block's empty line has been read already (a header that
    // is followed by an empty line holds no word).
    bool closed = false;
    if (kind != 'U') {
      ++list;
      c.list_names.push_back(Columns(line, kind == 'E' ? kListNameColumnE : kListNameColumnH, kListNameLength));
      closed = IsBlank(in.Next());
      if (!closed && kind == 'H') {
        b.sub_header = in.Next();
        closed = IsBlank(b.sub_header);
        if (!closed && b.sub_header[0] != 'U') in.Problem(in.number(), "Kopfzeile der ersten Unterliste erwartet");
      }
    } else if (list == 0) {
      in.Problem(header_line, "Unterliste ohne Liste");
    }
    b.list = list;
    b.number = ++block;
    const bool ended = closed || in.ReadWords(b);
    if (b.words.empty()) in.Problem(header_line, "Block ohne W\x94rter");
    c.blocks.push_back(std::move(b));
    if (!ended) {
      in.Problem(in.number(), "Datei endet in einer Liste");
      return c;
    }
    if (in.Eof()) return c;
    line = in.Next();
  }
  if (!section_ended) {
    if (in.Eof()) return c;
    c.label_heading = in.Next();
  }
  while (!in.Eof()) {
    std::string label = in.Next();
    if (label.empty()) break;
    c.label_lines.push_back(std::move(label));
  }
  return c;
}

std::string WordListTrialLine(int response, const std::string& word, int32_t rt_ms) {
  std::string line;
  line += JudgedOutcome(response);
  line += ' ';
  line += word;
  if (line.size() < kWordEnd) line.resize(kWordEnd, ' ');
  if (response == kRespNoAnswer) return line + std::string(7, ' ');
  char time[32];
  std::snprintf(time, sizeof time, "%7.3f", static_cast<double>(rt_ms) / 1000.0);
  return line + time;
}

std::string AbortLine(int not_judged) {
  char text[32];
  std::snprintf(text, sizeof text, "Abbruch%3d", not_judged);
  return text;
}

std::string EndTimeLine(const DateTime& now) {
  char text[48];
  std::snprintf(text, sizeof text, "Uhrzeit bei Testende : %d:%02d", now.hour, now.minute);
  return text;
}

std::string ProgressText(int right, int answered) {
  if (answered <= 0) return std::string();
  // Written with no decimals: rounded, halves away from zero.
  const long p = std::lround(static_cast<double>(right) * 100.0 / answered);
  char text[32];
  std::snprintf(text, sizeof text, "%4ld %%", p);
  return text;
}

}  // namespace kal
