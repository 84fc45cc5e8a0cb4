#include "platform/fatal.h"

#include <cstring>

namespace kal {

void FailRunTime(int dos_code, const std::string& what, int errno_value) {
  RunTimeError e;
  e.code = dos_code;
  e.what = what;
  if (errno_value != 0) e.detail = std::strerror(errno_value);
  throw e;
}

std::string DescribeRunTimeError(const RunTimeError& e) {
  const char* text;
  switch (e.code) {
    case kDosFileNotFound: text = "Datei nicht gefunden"; break;
    case kDosPathNotFound: text = "Pfad nicht gefunden"; break;
    case kDosAccessDenied: text = "Zugriff verweigert"; break;
    case kDosWriteFault: text = "Schreibfehler"; break;
    case kDosReadFault: text = "Lesefehler"; break;
    case 103: text = "Datei nicht ge\x94" "ffnet"; break;
    default: text = "Fehler"; break;
  }
  std::string s = "Laufzeitfehler " + std::to_string(e.code) + ": " + text;
  if (!e.what.empty()) s += ": " + e.what;
  if (!e.detail.empty()) s += " (" + e.detail + ")";
  return s;
}

}  // namespace kal
