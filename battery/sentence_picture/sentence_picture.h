// The sentence-picture test: does a sentence fit what a picture shows? It
// is built like the word-picture test: the main program owns the settings,
// the result file, the start of the presenter kalSB2 and the evaluation
// with its sheet.
#pragma once
#include <string>

#include "battery/word_picture/picture_test.h"
#include "framework/program_state.h"

namespace kal {

// Where its result files keep the settings and each trial (sentence_picture_layout.cpp).
extern const ResultLayout kSentencePictureLayout;

const PictureTestKind& SentencePictureKind();

// Menu key "K": one run, ending with its evaluation.
void RunSentencePictureTest(ProgramState& state);
// Menu key "L" (empty name: the examiner picks a stored run), or after a run.
void EvaluateSentencePicture(ProgramState& state, const std::string& file_name);

class ResultsSheet;
// The sheet of a sentence-picture result (the header values already read):
// blocks "sinnvoll", "unpassend", "sinnlos" and "Gesamt".
void DrawSentencePictureSheet(ResultsSheet& sheet, const TestHeader& header, const PictureResult& result);

}  // namespace kal
