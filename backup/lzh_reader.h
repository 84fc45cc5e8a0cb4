// Reading LZH archives through liblhasa: every member is decoded whole and
// checked against the size and CRC-16 of its header, so a member counts
// as held only when its bytes are there. The archive's framing (header
// sizes and packed sizes) is walked as well, so a cut or broken archive
// is told from a shorter one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

struct LzhEntry {
  std::string name;    // as the header gives it (liblhasa lowers all-caps DOS names)
  std::string method;  // "-lh5-", "-lh0-", ...
  uint16_t crc = 0;
  uint32_t timestamp = 0;  // Unix time
  std::string data;    // the decoded bytes
};

enum class LzhReadStatus {
  kOk,
  kNotArchive,     // no LZH header at the start
  kDamaged,        // cut short, a broken header, a CRC or size mismatch
  kUnknownMethod,  // a member packed by a method liblhasa cannot decode
  kUnsafeName,     // a member with a path, a directory or a link
};

struct LzhReadResult {
  LzhReadStatus status = LzhReadStatus::kOk;
  std::string member;  // the member concerned, when there is one
  std::vector<LzhEntry> entries;
  bool ok() const { return status == LzhReadStatus::kOk; }
};

LzhReadResult ReadLzhArchive(std::string_view bytes);

}  // namespace kal
