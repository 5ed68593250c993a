// Well-formed archives for the tests and seeds, in the layout zorarc-pack
// writes: the count, the directory, then the members back to back in entry
// order, the first right after the directory. Built field by field
// (tools/arc_writer.h) rather than with the format's own encoding, so that
// a fault in that encoding cannot hide in both the product and the
// expectation.
#ifndef ZORARC_TESTS_SUPPORT_LAYOUT_H_
#define ZORARC_TESTS_SUPPORT_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/arc_writer.h"

namespace test_support {

// One member: the name it is stored under (at most 12 bytes are kept) and
// its bytes.
struct Member {
  std::string name;
  std::string data;
};

// Members named `names`, in that order, each holding `data`.
inline std::vector<Member> members_named(const std::vector<std::string>& names,
                                         const std::string& data = "") {
  std::vector<Member> members;
  members.reserve(names.size());
  for (const std::string& name : names) {
    members.push_back({name, data});
  }
  return members;
}

// The archive of `members`, each entry's offset where its data lies.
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
