// Reading the members' bytes once for the test (-t): which entries hold a
// byte that could not be read, among overlapping ones, ones that lie past
// the file's end and ones outside the archive.
#include "archive/entry_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/entry_table.h"
#include "tests/support/test_support.h"

namespace {

using test_support::OwnedTable;
using test_support::TempDir;
using test_support::write_file;

struct Range {
  std::int32_t offset;
  std::int32_t size;
  bool unreadable;
};

// A file of 1000 bytes, judged as an archive of `claimed` bytes: a file
// that shrank after its size was read, where the bytes past its end can no
// longer be read.
TEST(ReadMemberData, EntriesWithABytePastTheFilesEndAreUnreadable) {
  const Range ranges[] = {
      {0, 1000, false},   // the whole file
      {10, 20, false},    // inside the one before
      {990, 20, true},    // across the end
      {1500, 10, true},   // past it
      {3000, 10, false},  // outside the claimed archive: none of it is read
      {500, 0, false},    // empty
      {-5, 10, false},    // outside
      {1999, 1, true},    // the claimed archive's last byte
  };
  TempDir dir;
  write_file(dir.file("A.ARC"), std::string(1000, 'x'));
  std::FILE* archive = std::fopen(dir.file("A.ARC").c_str(), "rb");
  ASSERT_NE(nullptr, archive);
  OwnedTable table;
  const int count = static_cast<int>(sizeof ranges / sizeof ranges[0]);
  for (int i = 0; i < count; ++i) {
    table->slots[i] = new ArchiveEntry{};
    table->slots[i]->offset = ranges[i].offset;
    table->slots[i]->size = ranges[i].size;
  }
  bool unreadable[sizeof ranges / sizeof ranges[0]] = {};
  EXPECT_EQ(3, read_member_data(archive, table.get(), count, 2000, unreadable));
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ranges[i].unreadable, unreadable[i]);
  }
  std::fclose(archive);
}

}  // namespace
