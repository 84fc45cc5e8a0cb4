// The evaluation and results sheet shared by the decision tests (lexical
// decision, verbal comparison judgement): every trial line carries its
// outcome, its category (1 or 2) and its time in the columns of the test's
// layout; the sheet is one table of right, wrong, omitted and all
// trials with their shares and mean times for category 1, category 2 and
// both.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/result_reader.h"
#include "battery/sheet_common.h"
#include "framework/program_state.h"
#include "framework/sheets.h"

namespace kal {

// Index 0 category 1, 1 category 2, 2 both.
struct DecisionCounts {
  std::array<OutcomeCounts, 3> category{};
  bool omission_column = false;
};

// Counts the trial lines in the columns of the test's layout; the
// reaction-time line decides the omission column (the digit in the
// layout's limit column is not "0"). Lines whose category is neither 1 nor
// 2, or whose outcome is no 0, 1 or 2, count nothing. The times of answered
// trials go into `samples` in order. The means are final.
DecisionCounts CountDecisionLines(const ResultLayout& layout, const std::string& reaction_time_line,
                                  const std::vector<std::string>& trial_lines, std::vector<double>* samples);

// What the evaluation reads from an opened result file.
struct DecisionRun {
  ParameterBlock parameters;           // the lines after the header
  DecisionCounts counts;
  std::string summary;                  // SummaryLine of all answered trials
  std::string trials_line;              // "Trials      : " and the total
};

// Reads the parameter lines after the header up to the results head (empty
// line, "Testergebnisse", rule), counts the trial lines after it with the
// limit line of the test's layout and reads the end comment (the file is
// closed). header.trials_line becomes the trials line.
DecisionRun ReadDecisionRun(ProgramState& state, const ResultLayout& layout);

// How the two tests' sheet heads differ.
struct DecisionHead {
  std::string title;               // SheetTitle
  std::vector<SheetText> own;      // the test's further texts at size 11
  uint16_t long_order_size = 10;   // the order line when longer than 20 characters
};

// The head of the sheet: the title, at size 11 the file line (20, 30), the
// patient (20, 47), the trials line (20, 64), presentation time (20, 81),
// limit (20, 98), SummaryLine (20, 115) and examiner (390, 47), the test's
// own texts, the order line at (390, 98), the joined end comment at (20,
// 149) (size 8 when longer than 70 characters), and the credit line.
void DrawDecisionHead(ResultsSheet& sheet, const TestHeader& header, const DecisionRun& run,
                      const DecisionHead& head);

// How the two tests' tables differ.
struct DecisionTable {
  int time_scheme = 1;                    // shading of the time cells
  std::array<std::string, 3> labels;      // row labels of category 1, 2, both
  uint16_t label_size = 12;
  // The horizontal rules from x 40 to 600 after the frame, in drawing
  // order: line width and y.
  std::vector<std::pair<float, int>> rules;
  bool heads_before_verticals = true;     // column heads drawn before the thin verticals
};

// Step by step as the sheet is drawn (later drawings cover earlier ones):
// the cells of the three rows.
void DrawDecisionCells(ResultsSheet& sheet, const DecisionCounts& counts, int time_scheme);
// The omissions column (crossed out, or its head and crossed-out time
// cells), the frame, the row labels, the verticals and the column heads.
void DrawDecisionTable(ResultsSheet& sheet, const DecisionCounts& counts, const DecisionTable& table);

}  // namespace kal

namespace kal {

// The sheet of one test: its head and its table.
struct DecisionSheetLayout {
  DecisionHead head;
  DecisionTable table;
};

// The whole evaluation: shows the header, opens the named result file (or
// lets the examiner choose one of the test letter), reads it
// (ReadDecisionRun), draws the sheet in the layout the test makes from the
// header and the run, prints it, and shows the header again. Returns the
// name of the evaluated file, or empty when none was chosen.
std::string EvaluateDecisionFile(
    ProgramState& state, const std::string& header_title, char letter, const std::string& file_name,
    const std::function<DecisionSheetLayout(const TestHeader&, const DecisionRun&)>& layout);

}  // namespace kal
