// The folder an archive shows when mounted: the entries that extraction
// would write, under the paths it would give them, as a tree of directories
// and files to look names up in.
//
// The index holds no names: 2 bytes a file, a file's entry number, and a
// record for each directory. Names, sizes and offsets are read from the
// archive's directory when a request needs them (IndexSource), so that
// the memory a mount takes hardly grows with the entries.
#ifndef ZORARC_ARCHIVE_MEMBER_INDEX_H_
#define ZORARC_ARCHIVE_MEMBER_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "archive/results.h"
#include "archive/rules.h"
#include "platform/member_path.h"

// The root directory's node number, and the number that names no node.
constexpr std::int32_t kIndexRoot = 0;
constexpr std::int32_t kIndexNone = -1;

// MemberIndex::nodes' value for a directory; a file's is its entry number.
constexpr std::uint16_t kDirectoryNode = 0xFFFF;
static_assert(kMaxEntries - 1 < kDirectoryNode, "an entry number is never kDirectoryNode");

// One directory of the folder. Its children come in ascending byte order of
// their names: the nodes node + 1 to node + child_count when it holds no
// directory (they follow it), else MemberIndex::children[first] to
// [first + child_count - 1].
struct IndexDirectory {
  std::int32_t node;
  std::int32_t parent;  // its directory's node; kIndexNone for the root
  std::int32_t first;
  std::int32_t child_count;
  std::int32_t subdirectories;  // how many of the children are directories
  std::int32_t extent;          // the nodes of its tree, its own included
  // Its name is component `name_component` of the path of entry
  // `name_entry` (none for the root).
  std::uint16_t name_entry;
  std::uint8_t name_component;
};

struct MemberIndex {
  std::uint16_t* nodes;  // node_count of them, the root first, each tree's nodes together
  std::int32_t node_count;
  IndexDirectory* directories;  // directory_count of them, by node, the root first
  std::int32_t directory_count;
  std::int32_t* children;  // of the directories that hold directories
};

// Where the index reads the archive's directory: `read` fills `length`
// bytes from `offset` of the archive and returns whether it could, with
// `context` its own. `count` is the archive's entry count.
struct IndexSource {
  bool (*read)(void* context, std::int64_t offset, unsigned char* bytes, std::size_t length);
  void* context;
  int count;
};

// The entries most recently read from a source, so that a run of them
// costs one read: what each caller keeps while it walks the entries.
constexpr int kEntryWindowEntries = 204;
struct EntryWindow {
  const IndexSource* source;
  int window;  // how many entries one read brings, 1 to kEntryWindowEntries
  int behind;  // how many of them come before the entry that was wanted
  int first;   // the entry at bytes[0]
  int held;    // how many are in bytes; 0 before the first read
  unsigned char bytes[kEntryWindowEntries * kEntryBytes];
};

// A window over `source` that reads `window` entries at a time, the wanted
// one first: a walk in entry order wants many, a request about one file
// one.
EntryWindow entry_window(const IndexSource* source, int window);

// A window for looking names up in a directory: each read brings the most
// entries, half of them before the wanted one, so that the probes of a
// directory whose children are entries in a row soon fall in one read.
EntryWindow lookup_window(const IndexSource* source);

// Decodes entry `entry` (0 <= entry < count) into `*out`. Returns false
// when the archive cannot give its bytes (cut short since).
bool read_window_entry(EntryWindow* window, int entry, ArchiveEntry* out);

// Results of build_member_index().
constexpr int kIndexBuilt = 0;
constexpr int kIndexShortRead = kLoadShortRead;  // the source ended inside the directory

// Builds the folder of the source's entries, by extraction's rules, with
// each entry at its path (member_path() by the system's rules):
// - an entry whose path is unsafe, or that names no file, is left out;
// - the other paths are their kept components, as the system resolves the
//   path extraction opens;
// - every component but the last is a directory, made once for all the
//   names that pass through it;
// - of entries whose paths are the same, the one with the highest entry
//   number is the file, as it is the last that extraction writes;
// - a path that is a directory of another name is that directory, and the
//   files of that path are left out.
// Returns kIndexBuilt; or kArchiveNoMemory (archive/results.h) or
// kIndexShortRead, with `index` left empty.
// REQUIRES: 0 <= source.count <= kMaxEntries.
int build_member_index(const IndexSource& source, MemberIndex* index);

// Frees what build_member_index() allocated and leaves `index` empty.
void release_member_index(MemberIndex* index);

// The directory record of `node`, or null for a file.
// REQUIRES: 0 <= node < index.node_count.
const IndexDirectory* index_directory(const MemberIndex& index, std::int32_t node);

// Child `i` (0 <= i < child_count) of `directory`.
std::int32_t index_child(const MemberIndex& index, const IndexDirectory& directory, std::int32_t i);

// A node's name as the folder shows it: `length` bytes at `text`, which a
// NUL ends, within `path`. `path` only holds the text: it is no whole
// member_path() result (a plain name's is not made).
struct IndexName {
  MemberPath path;
  const char* text;
  std::size_t length;
};

// The name of `node` (not the root), read through `window`. Returns false
// when the archive no longer gives it: its entry cannot be read, or its
// name no longer lands with that component (rewritten since).
bool index_node_name(const MemberIndex& index, EntryWindow* window, std::int32_t node,
                     IndexName* name);

// The entry of a file's node, or kIndexNone for a directory.
std::int32_t index_entry(const MemberIndex& index, std::int32_t node);

// The child of `directory` named by the `length` bytes at `name`, or
// kIndexNone when it has none of that name (or `directory` is a file).
// REQUIRES: 0 <= directory < index.node_count.
std::int32_t find_index_child(const MemberIndex& index, EntryWindow* window, std::int32_t directory,
                              const char* name, std::size_t length);

// entry_bytes_held(), what the mount serves of a file, is archive/rules.h's.

#endif  // ZORARC_ARCHIVE_MEMBER_INDEX_H_
