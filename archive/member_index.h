// The folder an archive shows when mounted: the entries that extraction
// would write, under the paths it would give them, as a tree of directories
// and files to look names up in.
#ifndef ZORARC_ARCHIVE_MEMBER_INDEX_H_
#define ZORARC_ARCHIVE_MEMBER_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "archive/directory.h"
#include "archive/results.h"

// The root directory's node number, and the number that names no node.
constexpr std::int32_t kIndexRoot = 0;
constexpr std::int32_t kIndexNone = -1;

// One directory or file of the folder. A node's children are
// MemberIndex::children[first_child] to [first_child + child_count - 1],
// in ascending byte order of their names.
struct IndexNode {
  std::int32_t parent;          // kIndexNone for the root
  std::int32_t entry;           // a file's entry number; kIndexNone for a directory
  std::uint32_t name;           // where its name starts in MemberIndex::names
  std::uint32_t name_length;    // 1 to kMaxLocalNameBytes - 1 bytes; 0 for the root
  std::int32_t first_child;     // a directory's children; 0 for a file
  std::int32_t child_count;     // 0 for a file
  std::int32_t subdirectories;  // how many of the children are directories
};

struct MemberIndex {
  IndexNode* nodes;  // node_count of them, the root first
  std::int32_t node_count;
  std::int32_t* children;  // node numbers, each directory's together
  char* names;             // the nodes' names but the root's, each followed by a NUL
};

// Results of build_member_index().
constexpr int kIndexBuilt = 0;

// Builds the folder of entries 0 to count - 1 of `table`, by extraction's
// rules, with each entry at its path (member_path() by the system's rules):
// - an entry whose path is unsafe, or that names no file, is left out;
// - the other paths are their kept components, as the system resolves the
//   path extraction opens;
// - every component but the last is a directory, made once for all the
//   names that pass through it;
// - of entries whose paths are the same, the one with the highest entry
//   number is the file, as it is the last that extraction writes;
// - a path that is a directory of another name is that directory, and the
//   files of that path are left out.
// Returns kIndexBuilt, or kArchiveNoMemory (archive/results.h) with `index` left
// empty.
// REQUIRES: 0 <= count <= kMaxEntries, slots 0 to count - 1 loaded.
int build_member_index(const EntryTable* table, int count, MemberIndex* index);

// Frees what build_member_index() allocated and leaves `index` empty.
void release_member_index(MemberIndex* index);

// The child of `directory` named by the `length` bytes at `name`, or
// kIndexNone when it has none of that name (or `directory` is a file).
// REQUIRES: 0 <= directory < index.node_count.
std::int32_t find_index_child(const MemberIndex& index, std::int32_t directory, const char* name,
                              std::size_t length);

// entry_bytes_held(), what the mount serves of a file, is archive/rules.h's.

#endif  // ZORARC_ARCHIVE_MEMBER_INDEX_H_
