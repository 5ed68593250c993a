// The generated tables of code page 932 (platform/cp932_table.cpp), which
// only platform/cp932.cpp reads.
#ifndef ZORARC_PLATFORM_CP932_TABLE_H_
#define ZORARC_PLATFORM_CP932_TABLE_H_

#include <cstddef>
#include <cstdint>

namespace cp932_table {

// A table cell that holds no character (U+FFFF is none).
constexpr std::uint16_t kNoCharacter = 0xFFFF;

// The lead bytes, 0x81-0x9F and 0xE0-0xFC, and the trail bytes after them.
constexpr unsigned kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFC;
constexpr unsigned kTrailCount = kLastTrail - kFirstTrail + 1;

extern const std::uint16_t kSingle[256];
extern const std::uint16_t kPairs[kLeadCount * kTrailCount];
// kEncodingCount pairs of a character and its code, by character.
extern const std::uint16_t kEncoding[];
extern const std::size_t kEncodingCount;

}  // namespace cp932_table

#endif  // ZORARC_PLATFORM_CP932_TABLE_H_
