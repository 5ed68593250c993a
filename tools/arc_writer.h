// Building archives in memory, field by field: for the sample generator, the
// tests, the fuzzing seeds and the benchmark workloads.
#ifndef ZORARC_TOOLS_ARC_WRITER_H_
#define ZORARC_TOOLS_ARC_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace arc_writer {

// Appends a 32-bit little-endian integer.
inline void put_int32(std::string* out, std::int64_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) {
    out->push_back(static_cast<char>((bits >> shift) & 0xFFU));
  }
}

// Appends one 20-byte directory entry: `name` cut or NUL-padded to 12 bytes.
inline void put_entry(std::string* out, const std::string& name, std::int64_t size,
                      std::int64_t offset) {
  std::string field = name.substr(0, 12);
  field.resize(12, '\0');
  out->append(field);
  put_int32(out, size);
  put_int32(out, offset);
}

struct Member {
  std::string name;  // at most 12 bytes are stored
  std::string data;
};

// A well-formed archive: the count, the directory, then the members' bytes
// back to back in directory order.
inline std::string build_archive(const std::vector<Member>& members) {
  std::string out;
  put_int32(&out, static_cast<std::int64_t>(members.size()));
  std::int64_t offset = 4 + 20 * static_cast<std::int64_t>(members.size());
  for (const Member& member : members) {
    put_entry(&out, member.name, static_cast<std::int64_t>(member.data.size()), offset);
    offset += static_cast<std::int64_t>(member.data.size());
  }
  for (const Member& member : members) {
    out.append(member.data);
  }
  return out;
}

}  // namespace arc_writer

#endif  // ZORARC_TOOLS_ARC_WRITER_H_
