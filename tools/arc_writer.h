// Archives built field by field, any field any value: for the tests and the
// fuzzing seeds, damaged ones directly, and well-formed ones in the layout
// zorarc-pack writes through tests/support/layout.h.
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

// One directory entry as stored, whatever it claims.
struct Field {
  std::string name;
  std::int64_t size;
  std::int64_t offset;  // from the start of the archive
};

// The count (the number of fields), the directory of `fields`, then `data`.
inline std::string archive_of(const std::vector<Field>& fields, const std::string& data) {
  std::string out;
  put_int32(&out, static_cast<std::int64_t>(fields.size()));
  for (const Field& field : fields) {
    put_entry(&out, field.name, field.size, field.offset);
  }
  return out + data;
}

// A count alone, with no directory after it.
inline std::string count_only(std::int64_t count) {
  std::string out;
  put_int32(&out, count);
  return out;
}

// Where the data of an archive of `count` entries begins.
constexpr std::int64_t data_start(std::int64_t count) { return 4 + 20 * count; }

}  // namespace arc_writer

#endif  // ZORARC_TOOLS_ARC_WRITER_H_
