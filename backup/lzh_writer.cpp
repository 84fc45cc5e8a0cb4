#include "backup/lzh_writer.h"

#include <algorithm>
#include <array>
#include <queue>

namespace kal {

namespace {

// The -lh5- parameters: an 8 KB window, matches of 3 to 256 bytes.
constexpr size_t kWindow = 8192;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 256;
constexpr int kCodeSymbols = 510;   // 256 bytes and 254 match lengths
constexpr int kPosSymbols = 14;     // bit lengths 0 to 13 of a distance
constexpr int kLenSymbols = 19;     // the code of the code lengths
constexpr int kMaxCodeBits = 16;
constexpr size_t kBlockTokens = 16384;
constexpr int kChainLimit = 96;

// Bits, the first one the highest of the first byte.
class BitWriter {
 public:
  void Put(int bits, uint32_t value) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1u));
      if (++count_ == 8) {
        out_.push_back(static_cast<char>(acc_));
        acc_ = 0;
        count_ = 0;
      }
    }
  }
  std::string Finish() {
    if (count_ > 0) Put(8 - count_, 0);
    return std::move(out_);
  }

 private:
  std::string out_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

// A literal (code below 256) or a match: code 253 + length, with the
// distance less one.
struct Token {
  uint16_t code;
  uint16_t pos;
};

int BitLength(uint32_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Code lengths of a Huffman code for the frequencies, none above max_bits
// (frequencies are halved until the tree is flat enough). Symbols with
// frequency 0 get length 0. Needs at least two used symbols.
std::vector<uint8_t> HuffmanLengths(std::vector<uint32_t> freq, int max_bits) {
  const size_t n = freq.size();
  std::vector<uint8_t> lengths(n, 0);
  for (;;) {
    struct Node {
      uint64_t weight;
      int index;
    };
    auto heavier = [](const Node& a, const Node& b) {
      return a.weight != b.weight ? a.weight > b.weight : a.index > b.index;
    };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
    std::vector<int> parent(2 * n, -1);
    for (size_t i = 0; i < n; ++i) {
      if (freq[i] > 0) queue.push({freq[i], static_cast<int>(i)});
    }
    int next = static_cast<int>(n);
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[a.index] = next;
      parent[b.index] = next;
      queue.push({a.weight + b.weight, next});
      ++next;
    }
    int deepest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (freq[i] == 0) {
        lengths[i] = 0;
        continue;
      }
      int depth = 0;
      for (int p = parent[i]; p >= 0; p = parent[p]) ++depth;
      lengths[i] = static_cast<uint8_t>(std::min(depth, 255));
      deepest = std::max(deepest, depth);
    }
    if (deepest <= max_bits) return lengths;
    for (uint32_t& f : freq) {
      if (f > 0) f = (f + 1) / 2;
    }
  }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxCodeBits + 2> count{}, start{};
  for (uint8_t l : lengths) {
    if (l > 0) ++count[l];
  }
  for (int l = 1; l <= kMaxCodeBits; ++l) start[l + 1] = (start[l] + count[l]) << 1;
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] > 0) codes[i] = static_cast<uint16_t>(start[lengths[i]]++);
  }
  return codes;
}

struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
  int single = -1;  // the only symbol, when fewer than two are used

  void Put(BitWriter& w, int symbol) const {
    if (single < 0) w.Put(lengths[symbol], codes[symbol]);
  }
};

Code MakeCode(const std::vector<uint32_t>& freq) {
  Code c;
  const int used = static_cast<int>(std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f > 0; }));
  if (used < 2) {
    const auto it = std::find_if(freq.begin(), freq.end(), [](uint32_t f) { return f > 0; });
    c.single = it == freq.end() ? 0 : static_cast<int>(it - freq.begin());
    c.lengths.assign(freq.size(), 0);
    return c;
  }
  c.lengths = HuffmanLengths(freq, kMaxCodeBits);
  c.codes = CanonicalCodes(c.lengths);
  return c;
}

int UsedCount(const std::vector<uint8_t>& lengths) {
  int n = static_cast<int>(lengths.size());
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// A table of code lengths (of the length code, or of the distance code):
// the count, then each length in 3 bits, lengths from 7 as "111", one
// "1" for each step above 7 and a "0". After the third entry of the
// length code's table, two bits skip up to three zero lengths.
void PutLengthTable(BitWriter& w, const Code& code, int count_bits, int skip_after) {
  if (code.single >= 0) {
    w.Put(count_bits, 0);
    w.Put(count_bits, static_cast<uint32_t>(code.single));
    return;
  }
  const int n = UsedCount(code.lengths);
  w.Put(count_bits, static_cast<uint32_t>(n));
  int i = 0;
  while (i < n) {
    const int k = code.lengths[i++];
    if (k <= 6) {
      w.Put(3, static_cast<uint32_t>(k));
    } else {
      w.Put(k - 3, (1u << (k - 3)) - 2);
    }
    if (i == skip_after) {
      int zeros = 0;
      while (i < n && zeros < 3 && code.lengths[i] == 0) {
        ++i;
        ++zeros;
      }
      w.Put(2, static_cast<uint32_t>(zeros));
    }
  }
}

// Walks the literal/length code lengths as they are sent: a length k as
// symbol k + 2 of the length code; runs of zero lengths as symbol 0 (one
// zero), symbol 1 and 4 bits (3 to 18 zeros) or symbol 2 and 9 bits (20
// and more). `emit(symbol, extra_bits, extra_value)`.
template <typename Emit>
void WalkCodeLengths(const std::vector<uint8_t>& lengths, Emit emit) {
  const int n = UsedCount(lengths);
  int i = 0;
  while (i < n) {
    const int k = lengths[i++];
    if (k != 0) {
      emit(k + 2, 0, 0);
      continue;
    }
    int run = 1;
    while (i < n && lengths[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (int j = 0; j < run; ++j) emit(0, 0, 0);
    } else if (run <= 18) {
      emit(1, 4, run - 3);
    } else if (run == 19) {
      emit(0, 0, 0);
      emit(1, 4, 15);
    } else {
      emit(2, 9, run - 20);
    }
  }
}

void PutBlock(BitWriter& w, const std::vector<Token>& tokens) {
  std::vector<uint32_t> c_freq(kCodeSymbols, 0), p_freq(kPosSymbols, 0);
  for (const Token& t : tokens) {
    ++c_freq[t.code];
    if (t.code >= 256) ++p_freq[BitLength(t.pos)];
  }
  const Code c_code = MakeCode(c_freq);
  const Code p_code = MakeCode(p_freq);

  w.Put(16, static_cast<uint32_t>(tokens.size()));
  if (c_code.single >= 0) {
    // One symbol only: empty length-code table, then the symbol itself.
    w.Put(5, 0);
    w.Put(5, 0);
    w.Put(9, 0);
    w.Put(9, static_cast<uint32_t>(c_code.single));
  } else {
    std::vector<uint32_t> t_freq(kLenSymbols, 0);
    WalkCodeLengths(c_code.lengths, [&](int symbol, int, int) { ++t_freq[symbol]; });
    const Code t_code = MakeCode(t_freq);
    PutLengthTable(w, t_code, 5, 3);
    w.Put(9, static_cast<uint32_t>(UsedCount(c_code.lengths)));
    WalkCodeLengths(c_code.lengths, [&](int symbol, int bits, int value) {
      t_code.Put(w, symbol);
      if (bits > 0) w.Put(bits, static_cast<uint32_t>(value));
    });
  }
  PutLengthTable(w, p_code, 4, -1);

  for (const Token& t : tokens) {
    c_code.Put(w, t.code);
    if (t.code < 256) continue;
    const int bits = BitLength(t.pos);
    p_code.Put(w, bits);
    if (bits > 1) w.Put(bits - 1, t.pos & ((1u << (bits - 1)) - 1));
  }
}

// Finds the longest earlier match for `pos` within the window, following
// the hash chain.
struct Matcher {
  explicit Matcher(std::string_view d) : data(d), head(1 << 15, -1), prev(d.size(), -1) {}

  uint32_t Hash(size_t pos) const {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(data[pos + i]); };
    return ((b(0) << 10) ^ (b(1) << 5) ^ b(2)) & 0x7FFF;
  }
  void Insert(size_t pos) {
    if (pos + kMinMatch > data.size()) return;
    const uint32_t h = Hash(pos);
    prev[pos] = head[h];
    head[h] = static_cast<int32_t>(pos);
  }
  // Longest match at pos (length, distance); length 0 when none.
  std::pair<size_t, size_t> Longest(size_t pos) const {
    if (pos + kMinMatch > data.size()) return {0, 0};
    const size_t limit = std::min(kMaxMatch, data.size() - pos);
    size_t best = 0, best_dist = 0;
    int chain = kChainLimit;
    for (int32_t cand = head[Hash(pos)]; cand >= 0 && chain-- > 0; cand = prev[cand]) {
      const size_t dist = pos - static_cast<size_t>(cand);
      if (dist > kWindow) break;
      if (data[cand + best] != data[pos + best]) continue;
      size_t len = 0;
      while (len < limit && data[cand + len] == data[pos + len]) ++len;
      if (len > best) {
        best = len;
        best_dist = dist;
        if (len == limit) break;
      }
    }
    return best >= kMinMatch ? std::pair{best, best_dist} : std::pair<size_t, size_t>{0, 0};
  }

  std::string_view data;
  std::vector<int32_t> head;
  std::vector<int32_t> prev;
};

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

uint32_t DosTimeStamp(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16);
  const uint32_t year = static_cast<uint32_t>(std::min(tm.tm_year - 80, 127));
  return (year << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) | (static_cast<uint32_t>(tm.tm_mday) << 16) |
         (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
         static_cast<uint32_t>(tm.tm_sec / 2);
}

}  // namespace

uint16_t LzhCrc16(std::string_view data, uint16_t crc) {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
      t[i] = static_cast<uint16_t>(c);
    }
    return t;
  }();
  for (char ch : data) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF]);
  return crc;
}

std::string LzhPackLh5(std::string_view data) {
  BitWriter w;
  if (data.empty()) return w.Finish();
  Matcher m(data);
  std::vector<Token> tokens;
  tokens.reserve(kBlockTokens);
  size_t pos = 0;
  while (pos < data.size()) {
    auto [len, dist] = m.Longest(pos);
    size_t inserted = 0;  // positions from pos on that are in the chains already
    if (len > 0 && len < kMaxMatch && pos + 1 < data.size()) {
      // One step of lazy matching: a longer match one byte on wins.
      m.Insert(pos);
      inserted = 1;
      const auto next = m.Longest(pos + 1);
      if (next.first > len) {
        tokens.push_back({static_cast<uint8_t>(data[pos]), 0});
        ++pos;
        inserted = 0;
        len = next.first;
        dist = next.second;
      }
    }
    if (len == 0) {
      tokens.push_back({static_cast<uint8_t>(data[pos]), 0});
      m.Insert(pos);
      ++pos;
    } else {
      tokens.push_back({static_cast<uint16_t>(253 + len), static_cast<uint16_t>(dist - 1)});
      for (size_t i = inserted; i < len; ++i) m.Insert(pos + i);
      pos += len;
    }
    if (tokens.size() >= kBlockTokens) {
      PutBlock(w, tokens);
      tokens.clear();
    }
  }
  if (!tokens.empty()) PutBlock(w, tokens);
  return w.Finish();
}

std::string LzhMemberBytes(const LzhMember& member) {
  const std::string name = member.name.substr(0, 230);
  std::string packed = LzhPackLh5(member.data);
  const bool stored = packed.size() >= member.data.size();
  const std::string& body = stored ? member.data : packed;
  std::string h;
  h += stored ? "-lh0-" : "-lh5-";
  h += Le(static_cast<uint32_t>(body.size()), 4);
  h += Le(static_cast<uint32_t>(member.data.size()), 4);
  h += Le(DosTimeStamp(member.mtime), 4);
  h += '\x20';  // the archive attribute
  h += '\x01';  // header level 1
  h += static_cast<char>(name.size());
  h += name;
  h += Le(LzhCrc16(member.data), 2);
  h += 'M';           // made on MS-DOS, as the DOS archiver says
  h += Le(0, 2);      // no extended header
  uint8_t sum = 0;
  for (char ch : h) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
  std::string out;
  out.reserve(2 + h.size() + body.size());
  out += static_cast<char>(h.size());
  out += static_cast<char>(sum);
  out += h;
  out += body;
  return out;
}

std::string WriteLzhArchive(const std::vector<LzhMember>& members) {
  std::string out;
  for (const LzhMember& m : members) out += LzhMemberBytes(m);
  out += '\0';
  return out;
}

}  // namespace kal
