// The console fonts built into the programs: the files of the build
// machine's console font package, copied at build time under their paths,
// so that the installed programs need no font package.
#pragma once
#include <cstddef>
#include <span>
#include <string>

namespace kal {

struct EmbeddedFont {
  const char* path;            // where the file stood on the build machine
  const unsigned char* bytes;  // its contents (gzip-compressed PSF)
  size_t size;
};

std::span<const EmbeddedFont> EmbeddedFonts();

// The bytes of the font file at `path` when it is built in, else nullptr.
const EmbeddedFont* FindEmbeddedFont(const std::string& path);

}  // namespace kal
