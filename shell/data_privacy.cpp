/*
 * Masks permission bits off the data directory and words the outcome as a note. The note is empty
 * when nothing had to change or the path is not a directory; a symbolic link counts as none, since
 * lstat does not follow it.
 */
#include "shell/data_privacy.h"

#include <sys/stat.h>

#include <cstdio>

namespace kal {

namespace {

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%03o", mode & 0777u);
  return text;
}

}  // namespace

std::string NarrowDataDirectory(const std::filesystem::path& data) {
  struct stat st {};
  if (::lstat(data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const unsigned mode = st.st_mode & 07777u;
  // All three group bits must be set: 0775 becomes 0770, while 0755 becomes 0700.
  const bool group_shared = (mode & 0070u) == 0070u;
  const unsigned narrowed = group_shared ? (mode & ~0007u) : (mode & ~0077u);
  if (narrowed == mode) return {};
  const std::string name = data.filename().string();
  if (::chmod(data.c_str(), narrowed) != 0) {
    // Another examiner's directory: only its owner can close it.
    return name + " ist f\x81r andere zug\x84nglich (" + Octal(mode) + "): bitte chmod " +
           (group_shared ? "o-rwx " : "go-rwx ") + name;
  }
  return name + " war f\x81r andere zug\x84nglich (" + Octal(mode) + "), jetzt " + Octal(narrowed);
}

}  // namespace kal
