// Fuzz targets of the LZH archives: what the writer makes from any bytes
// must decode (through liblhasa) to the same bytes, and the reader must
// refuse any archive from a drive cleanly.
#include "backup/lzh_reader.h"
#include "backup/lzh_writer.h"
#include "fuzz_target.h"

namespace kal::fuzz {
namespace {

// The input cut into up to four members: the first byte says how many,
// the next ones where the cuts fall.
std::vector<LzhMember> MembersOf(const uint8_t* data, size_t size) {
  std::vector<LzhMember> members;
  if (size == 0) return {{"LEER.N01", "", 0}};
  const size_t count = data[0] % 4 + 1;
  size_t pos = 1 + std::min(count - 1, size - 1);
  for (size_t i = 0; i < count; ++i) {
    size_t len = size - pos;
    if (i + 1 < count && 1 + i < size) len = std::min(len, static_cast<size_t>(data[1 + i]) * 97);
    LzhMember m;
    m.name = "F" + std::to_string(i) + ".N0" + std::to_string(i);
    m.data.assign(reinterpret_cast<const char*>(data) + pos, len);
    m.mtime = 1700000000 + static_cast<std::time_t>(i);
    pos += len;
    members.push_back(std::move(m));
  }
  return members;
}

}  // namespace

KAL_FUZZ_TARGET(lzh_write) {
  const std::vector<LzhMember> members = MembersOf(data, size);
  const std::string archive = WriteLzhArchive(members);
  const LzhReadResult r = ReadLzhArchive(archive);
  FuzzCheck(r.ok());
  FuzzCheck(r.entries.size() == members.size());
  for (size_t i = 0; i < members.size() && i < r.entries.size(); ++i) {
    FuzzCheck(r.entries[i].data == members[i].data);
    FuzzCheck(r.entries[i].crc == LzhCrc16(members[i].data));
    if (members[i].data.empty()) FuzzCheck(r.entries[i].method == "-lh0-");
  }
  // The packed form alone, as one member of its own, decodes too.
  const std::string whole(reinterpret_cast<const char*>(data), size);
  const LzhReadResult again = ReadLzhArchive(WriteLzhArchive({{"GANZ.N01", whole, 0}}));
  FuzzCheck(again.ok() && again.entries.size() == 1 && again.entries[0].data == whole);
  // Packing never makes a member larger than storing it: the archive is
  // at most the bytes, a header per member and the end mark.
  FuzzCheck(archive.size() <= size + members.size() * 40 + 1);
}

KAL_FUZZ_TARGET(lzh_read) {
  const LzhReadResult r = ReadLzhArchive(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r.ok()) {
    FuzzCheck(r.entries.empty());
    return;
  }
  for (const LzhEntry& e : r.entries) FuzzCheck(LzhCrc16(e.data) == e.crc);
}

KAL_FUZZ_SEEDS(lzh_read) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::to_string(i % 7) + " 1 0 0." + std::to_string(100 + i) + "\r\n";
  return {WriteLzhArchive({{"MUELLER.N01", text, 0}, {"KLEIN.N01", "x", 0}}), WriteLzhArchive({{"LEER.N01", "", 0}})};
}

}  // namespace kal::fuzz
