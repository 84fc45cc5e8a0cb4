// The parameter lines that both picture tests write.
#include "battery/word_picture/picture_test.h"

namespace kal {

ParameterLayout PictureParameterLayout(const PictureTestKind& kind) {
  ParameterLayout p;
  p.presentation = "Pr\x84sentationszeit 1.";  // the first stimulus's time
  p.limit = "Reaktionszeit";
  p.limit_column = 40;
  p.stimulus_file = kind.file_label;
  p.lines = {ParameterLine::kMode,  ParameterLine::kFile, ParameterLine::kOrder,
             ParameterLine::kPause, ParameterLine::kPresentation, ParameterLine::kGap,
             ParameterLine::kSecondPresentation, ParameterLine::kLimit};
  for (const std::string& name : kind.mode_names) p.modes.push_back(kPictureModeLabel + name);
  return p;
}

}  // namespace kal
