// The archive zorarc-pack must write for a set of members, built field by
// field (tools/arc_writer.h) rather than with the format's own encoding, so
// that a fault in that encoding cannot hide in both the writer and the
// expectation: the count, the directory, then the members back to back in
// entry order, the first right after the directory.
#ifndef ZORARC_TESTS_SUPPORT_LAYOUT_H_
#define ZORARC_TESTS_SUPPORT_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tools/arc_writer.h"

namespace test_support {

inline std::string packed_layout(const std::vector<Member>& members) {
  std::vector<arc_writer::Field> fields;
  fields.reserve(members.size());
  std::string data;
  std::int64_t offset = arc_writer::data_start(static_cast<std::int64_t>(members.size()));
  for (const Member& member : members) {
    const auto size = static_cast<std::int64_t>(member.data.size());
    fields.push_back({member.name, size, offset});
    offset += size;
    data += member.data;
  }
  return arc_writer::archive_of(fields, data);
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_LAYOUT_H_
