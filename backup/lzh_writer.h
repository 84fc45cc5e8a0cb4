// An LZH archive writer: header level 1 (what DOS LHA 2.x writes and
// reads), members packed with -lh5- (an 8 KB sliding window, Huffman-coded
// blocks) or stored as -lh0- where packing does not make them smaller, each
// with the CRC-16 of its bytes. The archive is built in memory; backups
// are small (a floppy holds at most 1.72 MB).
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

struct LzhMember {
  std::string name;   // stored as given (CP437 bytes), no path
  std::string data;
  std::time_t mtime = 0;  // written as a DOS time stamp in local time
};

// The CRC-16 of LZH archives (polynomial 0x8005, reflected, start 0).
uint16_t LzhCrc16(std::string_view data, uint16_t crc = 0);

// The -lh5- packed form of data (without header).
std::string LzhPackLh5(std::string_view data);

// One member with its level-1 header: -lh5- when that is smaller than
// the bytes themselves, otherwise -lh0-. A name longer than the header
// can hold (more than 230 bytes) is cut.
std::string LzhMemberBytes(const LzhMember& member);

// A whole archive: every member, then the end mark (a zero byte).
std::string WriteLzhArchive(const std::vector<LzhMember>& members);

}  // namespace kal
