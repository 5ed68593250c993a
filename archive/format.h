// The archive format, in one place for the reader and the writer: the field
// layout, its limits, and the encoding of its 32-bit fields.
//
// Layout, all integers 32-bit little-endian and signed:
//   offset 0           entry count
//   offset 4           count directory entries of 20 bytes, entry 0 first:
//                        0  12 bytes  name, NUL-padded; may fill all 12 bytes
//                       12   4 bytes  size of the member's data
//                       16   4 bytes  absolute offset of the member's data
//   after that         the members' bytes, stored raw, wherever the offsets
//                      point (in any order, possibly overlapping)
// There is no signature, version, checksum or compression.
#ifndef ZORARC_ARCHIVE_FORMAT_H_
#define ZORARC_ARCHIVE_FORMAT_H_

#include <cstdint>
#include <cstring>

constexpr int kMaxEntries = 65535;
constexpr int kCountBytes = 4;
constexpr int kEntryBytes = 20;
constexpr int kEntryNameBytes = 12;
constexpr int kEntrySizeField = 12;    // where `size` starts within an entry
constexpr int kEntryOffsetField = 16;  // where `offset` starts within an entry

// Sizes and offsets are signed 32-bit, so an archive the format can describe
// whole is at most this long, and so is any member.
constexpr std::int64_t kMaxArchiveBytes = INT32_MAX;

// Where the data of an archive of `count` entries begins.
constexpr std::int64_t directory_end(std::int64_t count) {
  return kCountBytes + kEntryBytes * count;
}

// Decodes a 32-bit little-endian signed integer.
inline std::int32_t decode_int32(const unsigned char* bytes) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
      (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(value);
}

// Encodes `value` as a 32-bit little-endian integer into four bytes.
inline void encode_int32(std::int32_t value, unsigned char* bytes) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFU);
  }
}

// Encodes one directory entry into kEntryBytes bytes: `name` (at most
// kEntryNameBytes bytes, not terminated there) NUL-padded, then the size and
// the offset.
// REQUIRES: name_length <= kEntryNameBytes.
inline void encode_entry(const char* name, int name_length, std::int32_t size, std::int32_t offset,
                         unsigned char* bytes) {
  std::memset(bytes, 0, kEntryNameBytes);
  std::memcpy(bytes, name, static_cast<std::size_t>(name_length));
  encode_int32(size, bytes + kEntrySizeField);
  encode_int32(offset, bytes + kEntryOffsetField);
}

#endif  // ZORARC_ARCHIVE_FORMAT_H_
