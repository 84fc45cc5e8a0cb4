// The word-picture test: does a word belong to a picture, or can the
// patient name the picture? The main program owns the settings, the result
// file, the start of the presenter kalwb2 and the evaluation with its sheet.
#pragma once
#include <string>

#include "battery/word_picture/picture_test.h"
#include "framework/program_state.h"

namespace kal {

// Where its result files keep the settings and each trial (word_picture_layout.cpp).
extern const ResultLayout kWordPictureLayout;

const PictureTestKind& WordPictureKind();

// Menu key "9": one run, ending with its evaluation.
void RunWordPictureTest(ProgramState& state);
// Menu key "0" (empty name: the examiner picks a stored run), or after a run.
void EvaluateWordPicture(ProgramState& state, const std::string& file_name);

// The rows shown on the sheet: 3 when the "Präsentation" line is longer
// than 23 characters, else 1 (the picture alone, all trials of one kind).
int WordPictureRows(const std::string& presentation_line);

class ResultsSheet;
// The sheet of a word-picture result (the header values already read).
void DrawWordPictureSheet(ResultsSheet& sheet, const TestHeader& header, const PictureResult& result);

}  // namespace kal
