// load_directory on archives crafted byte by byte.
#include "archive/directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/entry_table.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using arc_writer::count_only;
using arc_writer::put_entry;
using test_support::Stream;

using Table = test_support::OwnedTable;

// A directory of `count` entries named E<i>, each of size i at offset 100 + i.
std::string full_directory(int count) {
  std::string bytes = count_only(count);
  for (int i = 0; i < count; ++i) {
    put_entry(&bytes, "E" + std::to_string(i), i, 100 + i);
  }
  return bytes;
}

int load(const std::string& bytes, Table* table, long* position = nullptr) {
  Stream stream(bytes);
  const int result = load_directory(table->get(), stream.file);
  if (position != nullptr) {
    *position = std::ftell(stream.file);
  }
  return result;
}

TEST(LoadDirectory, ResultsByCount) {
  struct Case {
    const char* label;
    std::string bytes;
    int expected;
  };
  const Case cases[] = {
      {"empty file", "", kLoadShortRead},
      {"three bytes of count", std::string("\x01\x00\x00", 3), kLoadShortRead},
      {"count 0", count_only(0), 0},
      {"count 65,536", count_only(65536), kLoadTooMany},
      {"count 0x7FFFFFFF", count_only(0x7FFFFFFF), kLoadTooMany},
      {"count -1", count_only(-1), kLoadNegativeCount},
      {"count with only the top bit", count_only(INT32_MIN), kLoadNegativeCount},
      {"count 1 with no directory", count_only(1), kLoadShortRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Table table;
    EXPECT_EQ(c.expected, load(c.bytes, &table));
    if (c.expected < 0) {
      EXPECT_EQ(-1, table.first_record()) << "a failed load left a record";
    }
  }
}

TEST(LoadDirectory, FieldsAndPosition) {
  std::string bytes = count_only(3);
  put_entry(&bytes, "A.BIN", 7, 64);
  put_entry(&bytes, std::string("ABCDEFGHIJKL"), -2, 0x7FFFFFFF);  // all 12 bytes, no NUL
  put_entry(&bytes, std::string("SHORT\0junk!!", 12), 0, -1);      // bytes after the NUL
  bytes += "data after the directory";
  Table table;
  long position = 0;
  ASSERT_EQ(3, load(bytes, &table, &position));
  EXPECT_EQ(4 + 3 * 20, position);
  const EntryTable& t = *table;
  EXPECT_STREQ("A.BIN", t.slots[0]->name);
  EXPECT_EQ(7, t.slots[0]->size);
  EXPECT_EQ(64, t.slots[0]->offset);
  EXPECT_STREQ("ABCDEFGHIJKL", t.slots[1]->name);
  EXPECT_EQ(-2, t.slots[1]->size);
  EXPECT_EQ(0x7FFFFFFF, t.slots[1]->offset);
  EXPECT_STREQ("SHORT", t.slots[2]->name);
  EXPECT_EQ(0, t.slots[2]->size);
  EXPECT_EQ(-1, t.slots[2]->offset);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, t.slots[i]->selected);
  }
}

TEST(LoadDirectory, MaximumCountLoads) {
  Table table;
  ASSERT_EQ(kMaxEntries, load(full_directory(kMaxEntries), &table));
  EXPECT_STREQ("E65534", table->slots[kMaxEntries - 1]->name);
  EXPECT_EQ(100 + 65534, table->slots[kMaxEntries - 1]->offset);
}

TEST(LoadDirectory, EveryTruncatedPrefixFailsAndLeavesNoRecord) {
  const std::string bytes = full_directory(3);
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    Table table;
    EXPECT_EQ(kLoadShortRead, load(bytes.substr(0, length), &table));
    EXPECT_EQ(-1, table.first_record());
  }
}

TEST(LoadDirectory, OffsetsAndSizesBeyondTheFileLoad) {
  std::string bytes = count_only(1);
  put_entry(&bytes, "FAR", 1000000, 2000000);
  Table table;
  EXPECT_EQ(1, load(bytes, &table));
}

TEST(DecodeInt32, LittleEndianSigned) {
  const unsigned char bytes[][4] = {
      {0x01, 0x02, 0x03, 0x04}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x80}};
  EXPECT_EQ(0x04030201, decode_int32(bytes[0]));
  EXPECT_EQ(-1, decode_int32(bytes[1]));
  EXPECT_EQ(INT32_MIN, decode_int32(bytes[2]));
}

}  // namespace
