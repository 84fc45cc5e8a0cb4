// kalwb2 and kalSB2: the picture trial programs, built from this file with
// KAL_PRESENTER_VARIANT 1 (word and picture) or 2 (sentence and picture).
#include "framework/run_guard.h"
#include "presenter/picture_trials.h"

#ifndef KAL_PRESENTER_VARIANT
// Applies when the build sets no variant, so a plain compile gives the word and picture program.
#define KAL_PRESENTER_VARIANT 1
#endif

namespace {

constexpr kal::PresenterVariant kVariant = static_cast<kal::PresenterVariant>(KAL_PRESENTER_VARIANT);
// The cast above accepts any integer; this check makes a value other than 1 or 2 stop the build.
static_assert(kVariant == kal::PresenterVariant::kWordPicture || kVariant == kal::PresenterVariant::kSentencePicture,
              "KAL_PRESENTER_VARIANT must be 1 or 2");

// Binds the variant fixed at compile time, because RunGuarded hands its program only the machine,
// the timer and the arguments.
int Presenter(kal::Machine& machine, kal::Timer& timer, const std::vector<std::string>& args) {
  return kal::RunPresenter(kVariant, machine, timer, args);
}

}  // namespace

int main(int argc, char** argv) {
  const kal::ProgramHelp help{
      kal::PresenterUsage(kVariant),
      kVariant == kal::PresenterVariant::kWordPicture
          ? "Wort-Bild-Test von KALVORIN-DIAGNOSTIK (wird vom Hauptprogramm gestartet)."
          : "Satz-Bild-Test von KALVORIN-DIAGNOSTIK (wird vom Hauptprogramm gestartet).",
      "Die zehn Argumente gibt das Hauptprogramm aus den Einstellungen des Tests vor.\n"};
  return kal::RunGuarded(argc, argv, help, Presenter);
}
