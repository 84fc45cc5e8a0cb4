#include "backup/lzh_reader.h"

#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "backup/lzh_writer.h"

namespace kal {

namespace {

// The largest member a backup archive holds: result files are a few KB and
// a floppy holds 1.7 MB, so 64 MB leaves room for any real archive.
constexpr size_t kMaxMemberBytes = size_t{64} << 20;

struct MemoryStream {
  std::string_view bytes;
  size_t pos = 0;
};

int StreamRead(void* handle, void* buf, size_t len) {
  auto* s = static_cast<MemoryStream*>(handle);
  const size_t n = std::min(len, s->bytes.size() - s->pos);
  std::memcpy(buf, s->bytes.data() + s->pos, n);
  s->pos += n;
  return static_cast<int>(n);
}

int StreamSkip(void* handle, size_t bytes) {
  auto* s = static_cast<MemoryStream*>(handle);
  if (bytes > s->bytes.size() - s->pos) return 0;
  s->pos += bytes;
  return 1;
}

void StreamClose(void*) {}

const LHAInputStreamType kMemoryStream = {StreamRead, StreamSkip, StreamClose};

uint32_t Le(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The number of members the framing holds, or -1 when a header or a
// member's packed bytes run past the end.
int FramedMembers(std::string_view b) {
  size_t pos = 0;
  int members = 0;
  while (pos < b.size()) {
    if (b[pos] == '\0') return members;  // the end mark
    if (b.size() - pos < 22) return -1;
    const int level = static_cast<uint8_t>(b[pos + 20]);
    uint64_t header = 0;
    if (level == 0 || level == 1) {
      header = static_cast<uint8_t>(b[pos]) + 2u;
    } else if (level == 2) {
      header = Le(b, pos, 2);
    } else {
      return -1;
    }
    const uint64_t packed = Le(b, pos + 7, 4);  // level 1: with its extended headers
    const uint64_t next = pos + header + packed;
    if (header < 22 || next > b.size()) return -1;
    pos = static_cast<size_t>(next);
    ++members;
  }
  return members;  // no end mark: taken as the end (some archivers leave it out)
}

bool LooksLikeLzh(std::string_view b) {
  return b.size() >= 7 && b[2] == '-' && b[3] == 'l' && (b[4] == 'h' || b[4] == 'z') && b[6] == '-';
}

}  // namespace

LzhReadResult ReadLzhArchive(std::string_view bytes) {
  LzhReadResult result;
  if (!LooksLikeLzh(bytes)) {
    result.status = LzhReadStatus::kNotArchive;
    return result;
  }
  const int framed = FramedMembers(bytes);
  MemoryStream stream{bytes, 0};
  std::unique_ptr<LHAInputStream, void (*)(LHAInputStream*)> input(
      lha_input_stream_new(&kMemoryStream, &stream), lha_input_stream_free);
  if (!input) {
    result.status = LzhReadStatus::kDamaged;
    return result;
  }
  std::unique_ptr<LHAReader, void (*)(LHAReader*)> reader(lha_reader_new(input.get()), lha_reader_free);
  if (!reader) {
    result.status = LzhReadStatus::kDamaged;
    return result;
  }
  lha_reader_set_dir_policy(reader.get(), LHA_READER_DIR_PLAIN);
  auto fail = [&](LzhReadStatus s, std::string member) {
    result.status = s;
    result.member = std::move(member);
    result.entries.clear();
    return result;
  };
  for (;;) {
    LHAFileHeader* h = lha_reader_next_file(reader.get());
    if (h == nullptr) break;
    const std::string name = h->filename != nullptr ? h->filename : "";
    if (h->filename == nullptr || h->path != nullptr || h->symlink_target != nullptr ||
        std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) {
      return fail(LzhReadStatus::kUnsafeName, (h->path != nullptr ? std::string(h->path) : "") + name);
    }
    if (lha_decoder_for_name(h->compress_method) == nullptr) return fail(LzhReadStatus::kUnknownMethod, name);
    LzhEntry e;
    e.name = name;
    e.method = h->compress_method;
    e.crc = h->crc;
    e.timestamp = h->timestamp;
    // A header may claim any length: more than a backup can hold is a
    // damaged member, and room grows with what really decodes.
    if (h->length > kMaxMemberBytes) return fail(LzhReadStatus::kDamaged, name);
    e.data.reserve(std::min<size_t>(h->length, size_t{1} << 20));
    char buf[1 << 14];
    for (;;) {
      const size_t n = lha_reader_read(reader.get(), buf, sizeof buf);
      if (n == 0) break;
      e.data.append(buf, n);
      if (e.data.size() > h->length) break;
    }
    if (e.data.size() != h->length || LzhCrc16(e.data) != h->crc) return fail(LzhReadStatus::kDamaged, name);
    result.entries.push_back(std::move(e));
  }
  if (framed < 0 || static_cast<size_t>(framed) != result.entries.size()) return fail(LzhReadStatus::kDamaged, "");
  return result;
}

}  // namespace kal
