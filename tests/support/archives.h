// Well-formed archives for the tests, made in memory with the format's own
// encoding (archive/format.h), as zorarc-pack lays them out: the count, the
// directory, then the members back to back in entry order.
#ifndef ZORARC_TESTS_SUPPORT_ARCHIVES_H_
#define ZORARC_TESTS_SUPPORT_ARCHIVES_H_

#include <string>
#include <vector>

#include "archive/format.h"

namespace test_support {

struct Member {
  std::string name;  // at most kEntryNameBytes bytes are stored
  std::string data;
};

inline std::string build_archive(const std::vector<Member>& members) {
  const auto count = static_cast<std::int32_t>(members.size());
  std::string out(static_cast<std::size_t>(directory_end(count)), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
  encode_int32(count, bytes);
  std::int64_t offset = directory_end(count);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    const int name_length =
        static_cast<int>(std::min<std::size_t>(member.name.size(), kEntryNameBytes));
    encode_entry(member.name.data(), name_length, static_cast<std::int32_t>(member.data.size()),
                 static_cast<std::int32_t>(offset), bytes + kCountBytes + kEntryBytes * i);
    offset += static_cast<std::int64_t>(member.data.size());
  }
  for (const Member& member : members) {
    out += member.data;
  }
  return out;
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_ARCHIVES_H_
