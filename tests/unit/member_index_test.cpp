// The mounted folder's index: what it shows of an archive's entries, and
// looking names up in it.
#include "archive/member_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/entry_table.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using test_support::OwnedTable;
using test_support::Stream;

// The archive's entries loaded as a run loads them, and their index.
class Indexed {
 public:
  explicit Indexed(const std::vector<arc_writer::Field>& fields) {
    Stream stream(arc_writer::archive_of(fields, ""));
    count_ = load_directory(table_.get(), stream.file);
    built_ = count_ >= 0 ? build_member_index(table_.get(), count_, &index_) : kArchiveNoMemory;
  }
  ~Indexed() { release_member_index(&index_); }
  Indexed(const Indexed&) = delete;
  Indexed& operator=(const Indexed&) = delete;

  int built() const { return built_; }
  const MemberIndex& index() const { return index_; }

 private:
  OwnedTable table_;
  int count_ = 0;
  int built_ = kArchiveNoMemory;
  MemberIndex index_{};
};

std::vector<arc_writer::Field> entries_named(const std::vector<std::string>& names) {
  std::vector<arc_writer::Field> fields;
  fields.reserve(names.size());
  for (const std::string& name : names) {
    fields.push_back({name, 0, arc_writer::data_start(static_cast<std::int64_t>(names.size()))});
  }
  return fields;
}

std::string node_name(const MemberIndex& index, std::int32_t node) {
  return {index.names + index.nodes[node].name, index.nodes[node].name_length};
}

// The folder as lines, depth first in the index's own order: "dir/" for a
// directory, "path=N" for a file of entry N.
void render(const MemberIndex& index, std::int32_t directory, const std::string& prefix,
            std::vector<std::string>* lines) {
  const IndexNode& node = index.nodes[directory];
  for (std::int32_t i = 0; i < node.child_count; ++i) {
    const std::int32_t child = index.children[node.first_child + i];
    const std::string path = prefix + node_name(index, child);
    if (index.nodes[child].entry == kIndexNone) {
      lines->push_back(path + "/");
      render(index, child, path + "/", lines);
    } else {
      lines->push_back(path + "=" + std::to_string(index.nodes[child].entry));
    }
  }
}

std::vector<std::string> folder_of(const MemberIndex& index) {
  std::vector<std::string> lines;
  render(index, kIndexRoot, "", &lines);
  return lines;
}

// What every index must be: each node the child of its parent, found under
// its name, which a NUL ends (the mount lists the names as strings),
// children in byte order of their names and counted right.
void expect_consistent(const MemberIndex& index) {
  ASSERT_GE(index.node_count, 1);
  EXPECT_EQ(index.nodes[kIndexRoot].parent, kIndexNone);
  EXPECT_EQ(index.nodes[kIndexRoot].entry, kIndexNone);
  for (std::int32_t n = 0; n < index.node_count; ++n) {
    const IndexNode& node = index.nodes[n];
    if (n != kIndexRoot) {
      EXPECT_EQ(index.names[node.name + node.name_length], '\0');
      EXPECT_EQ(std::strlen(index.names + node.name), node.name_length);
    }
    std::int32_t directories = 0;
    for (std::int32_t i = 0; i < node.child_count; ++i) {
      const std::int32_t child = index.children[node.first_child + i];
      EXPECT_EQ(index.nodes[child].parent, n);
      EXPECT_EQ(find_index_child(index, n, index.names + index.nodes[child].name,
                                 index.nodes[child].name_length),
                child);
      directories += index.nodes[child].entry == kIndexNone ? 1 : 0;
      if (i > 0) {
        const std::string before = node_name(index, index.children[node.first_child + i - 1]);
        EXPECT_LT(before, node_name(index, child))
            << "unsigned byte order, a name before those it begins";
      }
    }
    EXPECT_EQ(node.subdirectories, directories);
    if (node.entry != kIndexNone) {
      EXPECT_EQ(node.child_count, 0);
    }
  }
}

struct FolderCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> shown;
};

TEST(MemberIndex, ShowsWhatExtractionWouldWrite) {
  const FolderCase cases[] = {
      {"plain names", {"A.TXT", "B.TXT"}, {"A.TXT=0", "B.TXT=1"}},
      {"a full 12-byte name", {"ABCDEFGHIJKL"}, {"ABCDEFGHIJKL=0"}},
      {"directory parts, made once",
       {"sub/A.TXT", "C", "sub/B.TXT"},
       {"C=1", "sub/", "sub/A.TXT=0", "sub/B.TXT=2"}},
      {"as deep as a name goes",
       {"a/b/c/d/e/f"},
       {"a/", "a/b/", "a/b/c/", "a/b/c/d/", "a/b/c/d/e/", "a/b/c/d/e/f=0"}},
      {"empty and . components collapse",
       {"a//b", "./c", "a/./d", ".//e"},
       {"a/", "a/b=0", "a/d=2", "c=1", "e=3"}},
      {"paths that collapse to one are duplicates", {"a/b", "a//b", "./a/b"}, {"a/", "a/b=2"}},
      {"the last of duplicates", {"SAME", "X", "SAME", "SAME"}, {"SAME=3", "X=1"}},
      {"unsafe names are left out", {"/abs", "../x", "a/../b", "..", "OK", "sub/.."}, {"OK=4"}},
      {"names of no file, and no directory for them", {"", ".", "a/", "a/.", "./", "b//"}, {}},
      {"a file, then a directory of that name", {"a", "a/b"}, {"a/", "a/b=1"}},
      {"a directory, then a file of its name", {"a/b", "a"}, {"a/", "a/b=0"}},
      {"the conflict deeper down, duplicates around it",
       {"x/y", "x/y/z", "x/y", "x/w"},
       {"x/", "x/w=3", "x/y/", "x/y/z=1"}},
      {"a backslash separates, a 0x5C trail byte does not",
       {"\x95\x5C.TXT", "\x83\x5C/\x95\x5C", "a\\b", "c\\\x95\x5C\\d"},
       {"a/", "a/b=2", "c/", "c/\x95\x5C/", "c/\x95\x5C/d=3", "\x83\x5C/", "\x83\x5C/\x95\x5C=1",
        "\x95\x5C.TXT=0"}},
      {"control and high bytes are names like others",
       {"\x01\x7F", "\xFF\xFE"},
       {"\x01\x7F=0", "\xFF\xFE=1"}},
      {"sorted already, with duplicates and a directory of a file's name",
       {"a", "a/b", "a/b", "c", "c"},
       {"a/", "a/b=2", "c=4"}},
      {"names that begin others, in byte order",
       {"ab", "a", "a.b", "a/x", "b"},
       {"a/", "a/x=3", "a.b=2", "ab=0", "b=4"}},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Indexed indexed(entries_named(c.names));
    ASSERT_EQ(indexed.built(), kIndexBuilt);
    expect_consistent(indexed.index());
    EXPECT_EQ(folder_of(indexed.index()), c.shown);
  }
}

TEST(MemberIndex, LooksUpExactNamesOnly) {
  const Indexed indexed(entries_named({"ab", "sub/x", "a"}));
  ASSERT_EQ(indexed.built(), kIndexBuilt);
  const MemberIndex& index = indexed.index();
  const std::int32_t sub = find_index_child(index, kIndexRoot, "sub", 3);
  ASSERT_NE(sub, kIndexNone);
  EXPECT_EQ(index.nodes[sub].entry, kIndexNone);
  const std::int32_t x = find_index_child(index, sub, "x", 1);
  ASSERT_NE(x, kIndexNone);
  EXPECT_EQ(index.nodes[x].entry, 1);
  EXPECT_EQ(find_index_child(index, kIndexRoot, "x", 1), kIndexNone) << "x is in sub only";
  EXPECT_EQ(find_index_child(index, kIndexRoot, "su", 2), kIndexNone);
  EXPECT_EQ(find_index_child(index, kIndexRoot, "subx", 4), kIndexNone);
  EXPECT_EQ(find_index_child(index, kIndexRoot, "", 0), kIndexNone);
  EXPECT_EQ(find_index_child(index, kIndexRoot, "sub/x", 5), kIndexNone);
  EXPECT_EQ(find_index_child(index, x, "x", 1), kIndexNone) << "a file has no children";
  const std::int32_t a = find_index_child(index, kIndexRoot, "a", 1);
  const std::int32_t ab = find_index_child(index, kIndexRoot, "ab", 2);
  ASSERT_NE(a, kIndexNone);
  ASSERT_NE(ab, kIndexNone);
  EXPECT_EQ(index.nodes[a].entry, 2);
  EXPECT_EQ(index.nodes[ab].entry, 0);
}

TEST(MemberIndex, EmptyArchiveIsTheRootAlone) {
  const Indexed indexed({});
  ASSERT_EQ(indexed.built(), kIndexBuilt);
  EXPECT_EQ(indexed.index().node_count, 1);
  EXPECT_EQ(indexed.index().nodes[kIndexRoot].child_count, 0);
  EXPECT_EQ(find_index_child(indexed.index(), kIndexRoot, "a", 1), kIndexNone);
}

TEST(MemberIndex, FullDirectories) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::int32_t nodes;
  };
  const std::vector<std::string> distinct = test_support::numbered_names("M", kMaxEntries);
  std::vector<std::string> nested;
  for (const std::string& name : test_support::numbered_names("", kMaxEntries)) {
    // 0 to 65534 in directories of the first two digits: d/d/rest.
    nested.push_back(name.size() > 2 ? name.substr(0, 1) + "/" + name.substr(1, 1) + "/" + name
                                     : name);
  }
  const Case cases[] = {
      {"65,535 names in the root", distinct, kMaxEntries + 1},
      {"65,535 entries of one name", std::vector<std::string>(kMaxEntries, "SAME"), 2},
      // The files 1 to 9 give way to the directories of those names.
      {"65,535 names in 99 directories", nested, kMaxEntries + 1 + 9 + 90 - 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Indexed indexed(entries_named(c.names));
    ASSERT_EQ(indexed.built(), kIndexBuilt);
    EXPECT_EQ(indexed.index().node_count, c.nodes);
    expect_consistent(indexed.index());
  }
  const Indexed same(entries_named(std::vector<std::string>(kMaxEntries, "SAME")));
  EXPECT_EQ(folder_of(same.index()), std::vector<std::string>{"SAME=65534"});
}

TEST(EntryBytesHeld, WhatExtractionWrites) {
  struct Case {
    const char* what;
    std::int32_t size;
    std::int32_t offset;
    std::int64_t archive_size;
    std::int64_t held;
  };
  const Case cases[] = {
      {"whole", 10, 100, 110, 10},
      {"ends early", 10, 100, 105, 5},
      {"starts at the end", 10, 100, 100, 0},
      {"starts beyond the end", 10, 200, 100, 0},
      {"empty", 0, 100, 100, 0},
      {"negative size", -5, 100, 200, 0},
      {"negative offset", 10, -1, 200, 0},
      {"the largest fields", INT32_MAX, INT32_MAX - 1, INT32_MAX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveEntry entry{};
    entry.size = c.size;
    entry.offset = c.offset;
    EXPECT_EQ(entry_bytes_held(entry, c.archive_size), c.held);
  }
}

}  // namespace
