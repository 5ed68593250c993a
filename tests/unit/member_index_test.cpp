// The mounted folder's index: what it shows of an archive's entries, and
// looking names up in it.
#include "archive/member_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_data.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using namespace std::string_literals;

// Reads an archive held in a string, as the mount reads its file.
bool read_held(void* context, std::int64_t offset, unsigned char* bytes, std::size_t length) {
  // The context is the address of the string object, not of its bytes, so a later change of its
  // length is seen by the next read.
  const auto& held = *static_cast<const std::string*>(context);
  // The order of the checks matters: a negative offset is refused before the cast, and one past
  // the end before the subtraction, which would otherwise wrap around. With 10 bytes held, 4 at
  // offset 8 fail because 2 are left, and nothing is copied. Reading no bytes at offset 10
  // succeeds.
  if (offset < 0 || static_cast<std::size_t>(offset) > held.size() ||
      held.size() - static_cast<std::size_t>(offset) < length) {
    return false;
  }
  std::memcpy(bytes, held.data() + offset, length);
  return true;
}

// The archive's directory read as a mount reads it, and its index.
class Indexed {
 public:
  explicit Indexed(const std::vector<arc_writer::Field>& fields, std::size_t cut = 0)
      : archive_(arc_writer::archive_of(fields, "")) {
    // The entry count is that of the fields, whatever is cut off afterwards, so a shortened
    // archive still claims all its entries. The pointer to archive_ stays good through the resize,
    // as it points to the member itself.
    source_ = {read_held, &archive_, static_cast<int>(fields.size())};
    archive_.resize(archive_.size() - cut);
    built_ = build_member_index(source_, &index_);
  }
  // Runs after a failed build too, where index_ has no nodes.
  ~Indexed() { release_member_index(&index_); }
  // A copy would hold a source_ that points into the first object's archive_, and both destructors
  // would release the same index.
  Indexed(const Indexed&) = delete;
  Indexed& operator=(const Indexed&) = delete;

  int built() const { return built_; }
  const MemberIndex& index() const { return index_; }
  // Made anew at each call, so no entries read for one name are carried over to the next caller,
  // and the methods using it can be const.
  EntryWindow window() const { return entry_window(&source_, kEntryWindowEntries); }

  std::string name(std::int32_t node) const {
    EntryWindow names = window();
    IndexName name;
    // An EXPECT, because the ASSERT macros return without a value and cannot stand in a function
    // that returns a string.
    EXPECT_TRUE(index_node_name(index_, &names, node, &name));
    EXPECT_EQ(std::strlen(name.text), name.length) << "a string, as the mount lists it";
    return {name.text, name.length};
  }

  std::int32_t find(std::int32_t directory, const std::string& name) const {
    // Lookups go through a window of their own kind, unlike name(). The name is passed with its
    // length, so it needs no NUL.
    EntryWindow names = lookup_window(&source_);
    return find_index_child(index_, &names, directory, name.data(), name.size());
  }

 private:
  std::string archive_;
  IndexSource source_{};
  int built_ = kArchiveNoMemory;
  MemberIndex index_{};
};

std::vector<arc_writer::Field> entries_named(const std::vector<std::string>& names) {
  std::vector<arc_writer::Field> fields;
  fields.reserve(names.size());
  for (const std::string& name : names) {
    // All entries have size 0 and the same offset, the start of the data after the directory.
    // Names are std::string, so bytes after a NUL reach the archive as well.
    fields.push_back({name, 0, arc_writer::data_start(static_cast<std::int64_t>(names.size()))});
  }
  return fields;
}

// The folder as lines, depth first in the index's own order: "dir/" for a
// directory, "path=N" for a file of entry N.
void render(const Indexed& indexed, std::int32_t node, const std::string& prefix,
            std::vector<std::string>* lines) {
  // A directory's own line comes before those of its children, and the root gets none. The
  // recursion is shallow, since a twelve-byte name has room for six parts at most.
  const MemberIndex& index = indexed.index();
  const IndexDirectory& directory = *index_directory(index, node);
  for (std::int32_t i = 0; i < directory.child_count; ++i) {
    const std::int32_t child = index_child(index, directory, i);
    const std::string path = prefix + indexed.name(child);
    // A null directory is how the index tells a file from a directory; index_entry has a number to
    // give for files.
    if (index_directory(index, child) != nullptr) {
      lines->push_back(path + "/");
      render(indexed, child, path + "/", lines);
    } else {
      lines->push_back(path + "=" + std::to_string(index_entry(index, child)));
    }
  }
}

std::vector<std::string> folder_of(const Indexed& indexed) {
  std::vector<std::string> lines;
  render(indexed, kIndexRoot, "", &lines);
  return lines;
}

// What every index must be: each node the child of one directory, found
// under its name, children in byte order of their names and counted right.
void expect_consistent(const Indexed& indexed) {
  // Works on a built index only, so callers assert kIndexBuilt first. An ASSERT in here ends this
  // function but not the test that called it.
  const MemberIndex& index = indexed.index();
  ASSERT_GE(index.node_count, 1);
  ASSERT_NE(index_directory(index, kIndexRoot), nullptr);
  EXPECT_EQ(index_directory(index, kIndexRoot)->parent, kIndexNone);
  EXPECT_EQ(index_entry(index, kIndexRoot), kIndexNone);
  // Counts how often a node is listed as a child. A node left out shows as 0 at the end, and one
  // listed in two directories as 2.
  std::vector<int> parents(static_cast<std::size_t>(index.node_count), 0);
  std::int32_t directories_seen = 0;
  for (std::int32_t n = 0; n < index.node_count; ++n) {
    const IndexDirectory* directory = index_directory(index, n);
    if (directory == nullptr) {
      EXPECT_GE(index_entry(index, n), 0);
      continue;
    }
    ++directories_seen;
    EXPECT_EQ(directory->node, n);
    std::int32_t subdirectories = 0;
    std::string before;
    for (std::int32_t i = 0; i < directory->child_count; ++i) {
      const std::int32_t child = index_child(index, *directory, i);
      // These two have to come before the count below, because child is its subscript. The root is
      // node 0 and nobody's child, hence greater than 0.
      ASSERT_GT(child, 0);
      ASSERT_LT(child, index.node_count);
      ++parents[static_cast<std::size_t>(child)];
      const std::string name = indexed.name(child);
      // Goes the other way round: the name just read from the node must lead back to that same
      // node.
      EXPECT_EQ(indexed.find(n, name), child);
      if (const IndexDirectory* sub = index_directory(index, child)) {
        EXPECT_EQ(sub->parent, n);
        ++subdirectories;
      }
      if (i > 0) {
        // std::string compares chars as unsigned bytes, so 0xFF comes after the letters even where
        // char is signed. The strict comparison also rules out two children of one name.
        EXPECT_LT(before, name) << "unsigned byte order, a name before those it begins";
      }
      before = name;
    }
    EXPECT_EQ(directory->subdirectories, subdirectories);
  }
  EXPECT_EQ(directories_seen, index.directory_count);
  // Starts at 1 because the root has no parent.
  for (std::int32_t n = 1; n < index.node_count; ++n) {
    EXPECT_EQ(parents[static_cast<std::size_t>(n)], 1) << "node " << n;
  }
}

struct FolderCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> shown;
};

TEST(MemberIndex, ShowsWhatExtractionWouldWrite) {
  // Numbers after '=' are positions in the archive. Among files of one path the last wins, and a
  // directory wins over a file of its name in either order: for x/y, x/y/z, x/y, x/w the files 0
  // and 2 give way, leaving x/w=3 and x/y/z=1. Sorting is by name within a directory, not by whole
  // path: "a/x" is shown before "a.b" because the name "a" precedes "a.b", though '.' is the byte
  // below '/'.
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
      // Plain names in order are taken as a run; what ends the run goes on
      // through the paths.
      {"a run of plain names up to a directory of the last one's name",
       {"A", "B", "B", "B/C", "D"},
       {"A=0", "B/", "B/C=3", "D=4"}},
      {"a run of plain names, then one out of order", {"A", "C", "B"}, {"A=0", "B=2", "C=1"}},
      {"a run of plain names, then a name to collapse", {"A", "B", "./C"}, {"A=0", "B=1", "C=2"}},
      {"bytes after a name's NUL are no part of it",
       {"AB\0x"s, "AB\0y"s, "ABCDEFGH\0x"s, "ABCDEFGH\0y"s, "ABCDEFGHI\0xy"s, "ABCDEFGHI\0zz"s},
       {"AB=1", "ABCDEFGH=3", "ABCDEFGHI=5"}},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Indexed indexed(entries_named(c.names));
    // Stops before the two checks below, which would read through an index that was not built.
    ASSERT_EQ(indexed.built(), kIndexBuilt);
    expect_consistent(indexed);
    EXPECT_EQ(folder_of(indexed), c.shown);
  }
}

TEST(MemberIndex, LooksUpExactNamesOnly) {
  // Out of byte order on purpose, and with names that begin others, so that a node's place in the
  // index differs from its entry number.
  const Indexed indexed(entries_named({"ab", "sub/x", "a"}));
  ASSERT_EQ(indexed.built(), kIndexBuilt);
  const MemberIndex& index = indexed.index();
  const std::int32_t sub = indexed.find(kIndexRoot, "sub");
  // Needed before going on, because sub is the directory of the next lookup.
  ASSERT_NE(sub, kIndexNone);
  EXPECT_EQ(index_entry(index, sub), kIndexNone);
  const std::int32_t x = indexed.find(sub, "x");
  ASSERT_NE(x, kIndexNone);
  EXPECT_EQ(index_entry(index, x), 1);
  EXPECT_EQ(indexed.find(kIndexRoot, "x"), kIndexNone) << "x is in sub only";
  EXPECT_EQ(indexed.find(kIndexRoot, "su"), kIndexNone);
  EXPECT_EQ(indexed.find(kIndexRoot, "subx"), kIndexNone);
  EXPECT_EQ(indexed.find(kIndexRoot, ""), kIndexNone);
  EXPECT_EQ(indexed.find(kIndexRoot, "sub/x"), kIndexNone);
  // A file's node is a permitted argument: the lookup finds nothing instead of failing.
  EXPECT_EQ(indexed.find(x, "x"), kIndexNone) << "a file has no children";
  const std::int32_t a = indexed.find(kIndexRoot, "a");
  const std::int32_t ab = indexed.find(kIndexRoot, "ab");
  ASSERT_NE(a, kIndexNone);
  ASSERT_NE(ab, kIndexNone);
  // Entry numbers follow the archive's order, so "a" is 2 although it sorts before "ab", which is
  // 0.
  EXPECT_EQ(index_entry(index, a), 2);
  EXPECT_EQ(index_entry(index, ab), 0);
}

TEST(MemberIndex, EmptyArchiveIsTheRootAlone) {
  const Indexed indexed({});
  ASSERT_EQ(indexed.built(), kIndexBuilt);
  // The root is there without any entry asking for it, so even this index has one node and can be
  // searched.
  EXPECT_EQ(indexed.index().node_count, 1);
  EXPECT_EQ(index_directory(indexed.index(), kIndexRoot)->child_count, 0);
  EXPECT_EQ(indexed.find(kIndexRoot, "a"), kIndexNone);
}

// A directory that ends early is no folder, whether the walk finds the end
// in entry order or while it gathers the paths to sort them (found out of
// order in the first read's entries, before the end).
TEST(MemberIndex, ADirectoryCutShortIsRefused) {
  std::vector<std::string> sorted = test_support::numbered_names("N", 300);
  std::vector<std::string> unsorted = sorted;
  // N1 now comes before N0, so the order breaks at the second entry.
  std::swap(unsorted[0], unsorted[1]);
  for (const auto& names : {sorted, unsorted}) {
    SCOPED_TRACE(names[0]);
    const Indexed whole(entries_named(names));
    EXPECT_EQ(whole.built(), kIndexBuilt);
    // One byte less leaves the last of the 300 entries incomplete. The build reports the short
    // read and gives back no nodes, rather than a folder of the entries it could read.
    const Indexed cut(entries_named(names), 1);
    EXPECT_EQ(cut.built(), kIndexShortRead);
    EXPECT_EQ(cut.index().nodes, nullptr);
  }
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
  // The last sum is the root and 65,535 files, plus directories 1 to 9 and ten in each of them,
  // 90, less the nine files displaced: 65,626 nodes. The files 0 and 10 to 99 share no name with a
  // directory of the root and stay. Entries of one name leave two nodes, the root and one file.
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
    expect_consistent(indexed);
  }
  // Entry numbers start at 0, so the last of 65,535 duplicates is 65534.
  const Indexed same(entries_named(std::vector<std::string>(kMaxEntries, "SAME")));
  EXPECT_EQ(folder_of(same), std::vector<std::string>{"SAME=65534"});
}

TEST(EntryBytesHeld, WhatExtractionWrites) {
  struct Case {
    const char* what;
    std::int32_t size;
    std::int32_t offset;
    std::int64_t archive_size;
    std::int64_t held;
  };
  // The result is the size, limited to what the archive has from the offset on and never below 0:
  // at 105 bytes, an entry of 10 at 100 holds 5. In the last case offset plus size is
  // 4,294,967,293, more than 32 bits with a sign can hold, and the one byte left must still come
  // out.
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
    // The braces zero the other fields; size and offset are the two the cases vary.
    ArchiveEntry entry{};
    entry.size = c.size;
    entry.offset = c.offset;
    EXPECT_EQ(entry_bytes_held(entry, c.archive_size), c.held);
  }
}

}  // namespace
