// The mounted folder's index, built in one walk over the entries' paths in
// sorted order.
//
// A path is walked as its components joined by NULs: a name holds no NUL,
// so plain byte comparison sorts a separator below every other byte.
// Sorted so, the paths come in the order of a walk of the tree that visits
// each directory before what it holds, and each directory's children in
// the byte order of their names. One pass over them then makes every node,
// with no lookup of what has been made: the paths that pass through a
// directory follow each other, duplicates sit side by side, and a path that
// is also a directory is followed at once by the first path beneath it.
//
// Archives are often packed from sorted lists: then the walk reads the
// entries in their own order, each path made as it is needed, and keeps
// no path but the last two. Only when an entry comes out of order are the
// paths gathered and sorted, for the walk to go over them again; a sort
// also costs the same for any names, where a hash table of names could be
// made slow by names chosen for it.
#include "archive/member_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/member_names.h"

namespace {

// One entry's path as the walk sees it: its kept components joined by
// single NULs.
struct WalkPath {
  std::uint16_t entry;
  std::uint8_t length;
  std::uint8_t component_count;
  char bytes[kMaxLocalNameBytes];
  PathComponent components[kMaxPathComponents];
};

// member_path() by the system's rules, by its plain path where it can.
void judge_entry_name(const ArchiveEntry& entry, MemberPath* path) {
  const std::size_t length = std::strlen(entry.name);
  if (!plain_member_path(entry.name, length, kSystemNameRules, path)) {
    member_path(entry.name, kSystemNameRules, path);
  }
}

// The walk's form of a path that lands.
void make_walk_path(const MemberPath& path, std::uint16_t entry, WalkPath* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < path.component_count; ++i) {
    if (i > 0) {
      out->bytes[written++] = '\0';
    }
    const PathComponent& part = path.components[i];
    out->components[i] = {static_cast<std::uint8_t>(written), part.length};
    std::memcpy(out->bytes + written, path.path + part.start, part.length);
    written += part.length;
  }
  out->bytes[written] = '\0';
  out->entry = entry;
  out->length = static_cast<std::uint8_t>(written);
  out->component_count = static_cast<std::uint8_t>(path.component_count);
}

int compare_paths(const WalkPath& a, const WalkPath& b) {
  return compare_byte_strings(a.bytes, a.length, b.bytes, b.length);
}

// Whether `path` lies beneath the directory `directory`.
bool is_beneath(const WalkPath& path, const WalkPath& directory) {
  return path.length > directory.length &&
         std::memcmp(path.bytes, directory.bytes, directory.length) == 0 &&
         path.bytes[directory.length] == '\0';
}

bool same_component(const WalkPath& a, const WalkPath& b, std::size_t i) {
  return a.components[i].length == b.components[i].length &&
         std::memcmp(a.bytes + a.components[i].start, b.bytes + b.components[i].start,
                     a.components[i].length) == 0;
}

// ---- The paths in sorted order ---------------------------------------------

// A path gathered for the sort: at `offset` in the gathered bytes, its
// components joined by NULs. 16 bytes, as 65,535 of them are written and
// read again while the folder is being mounted.
struct SortedPath {
  std::uint64_t head;  // the first 8 bytes, big-endian, 0 past the end: see path_before()
  std::uint32_t offset;
  std::uint16_t entry;
  std::uint8_t length;
};

// The first 8 bytes of a path as one number that orders as they do.
std::uint64_t path_head(const char* path, std::uint32_t length) {
  std::uint64_t head = 0;
  const std::uint32_t bytes = std::min<std::uint32_t>(length, 8);
  for (std::uint32_t i = 0; i < bytes; ++i) {
    head |= std::uint64_t{static_cast<unsigned char>(path[i])} << (56U - 8U * i);
  }
  return head;
}

// Orders paths as compare_byte_strings() does, later entries after earlier ones.
// Most pairs differ in their heads, which decide as compare_byte_strings() would:
// where a padding 0 meets a byte above it, the shorter path is a beginning
// of the longer; where it meets a separator, the heads tie and the bytes
// decide.
bool path_before(const char* bytes, const SortedPath& a, const SortedPath& b) {
  if (a.head != b.head) {
    return a.head < b.head;
  }
  const int order = compare_byte_strings(bytes + a.offset, a.length, bytes + b.offset, b.length);
  return order != 0 ? order < 0 : a.entry < b.entry;
}

// The kEntryBytes bytes of entry `entry` (0 <= entry < count), read into
// the window when it does not hold them; null when the archive cannot give
// them.
const unsigned char* window_bytes(EntryWindow* window, int entry) {
  if (entry < window->first || entry >= window->first + window->held) {
    const int count = window->source->count;
    const int first = std::max(0, std::min(entry - window->behind, count - window->window));
    const int wanted = std::min(window->window, count - first);
    window->held = 0;
    if (entry < 0 || entry >= count ||
        !window->source->read(window->source->context, directory_end(first), window->bytes,
                              static_cast<std::size_t>(wanted) * kEntryBytes)) {
      return nullptr;
    }
    window->first = first;
    window->held = wanted;
  }
  return window->bytes + static_cast<std::size_t>(entry - window->first) * kEntryBytes;
}

// The length of the name in an entry's kEntryNameBytes bytes.
std::size_t stored_name_length(const char* name) {
  std::size_t length = 0;
  while (length < kEntryNameBytes && name[length] != '\0') {
    ++length;
  }
  return length;
}

// Where the walk takes its paths from: the entries in their own order, or
// the gathered paths once sorted.
struct PathSequence {
  EntryWindow window;
  int next_entry;  // in entry order: the next entry to judge
  bool short_read;
  bool out_of_order;         // found by the walk, which stops there
  const SortedPath* sorted;  // null for entry order
  std::int32_t sorted_count;
  std::int32_t next_sorted;
  const char* sorted_bytes;
};

// The next path of the sequence that lands, in entry order. Returns false
// at the end, or when the archive cannot be read or a path comes out of
// order (which the sequence says).
bool next_in_entry_order(PathSequence* sequence, WalkPath* out) {
  while (sequence->next_entry < sequence->window.source->count) {
    const int entry = sequence->next_entry++;
    const unsigned char* bytes = window_bytes(&sequence->window, entry);
    if (bytes == nullptr) {
      sequence->short_read = true;
      return false;
    }
    const char* name = reinterpret_cast<const char*>(bytes);
    const std::size_t length = stored_name_length(name);
    if (is_plain_member_name(name, length, kSystemNameRules)) {
      // Its own path, of one component.
      std::memcpy(out->bytes, name, kEntryNameBytes);
      out->bytes[length] = '\0';
      out->entry = static_cast<std::uint16_t>(entry);
      out->length = static_cast<std::uint8_t>(length);
      out->component_count = 1;
      out->components[0] = {0, static_cast<std::uint8_t>(length)};
      return true;
    }
    ArchiveEntry read{};
    decode_entry(bytes, &read);
    MemberPath path;
    member_path(read.name, kSystemNameRules, &path);
    if (path.verdict == PathVerdict::kLands) {
      make_walk_path(path, static_cast<std::uint16_t>(entry), out);
      return true;
    }
  }
  return false;
}

bool next_sorted(PathSequence* sequence, WalkPath* out) {
  if (sequence->next_sorted == sequence->sorted_count) {
    return false;
  }
  const SortedPath& path = sequence->sorted[sequence->next_sorted++];
  const char* bytes = sequence->sorted_bytes + path.offset;
  std::memcpy(out->bytes, bytes, path.length);
  out->bytes[path.length] = '\0';
  out->entry = path.entry;
  out->length = path.length;
  out->component_count = 0;
  for (std::uint32_t start = 0; start <= path.length;) {
    const auto part = static_cast<std::uint32_t>(std::strlen(out->bytes + start));
    out->components[out->component_count++] = {static_cast<std::uint8_t>(start),
                                               static_cast<std::uint8_t>(part)};
    start += part + 1;
  }
  return true;
}

bool next_path(PathSequence* sequence, WalkPath* out) {
  return sequence->sorted == nullptr ? next_in_entry_order(sequence, out)
                                     : next_sorted(sequence, out);
}

// ---- The nodes ---------------------------------------------------------------

// What the walk holds until the index is complete.
struct Build {
  MemberIndex* index;
  std::int32_t node_room;
  std::int32_t directory_room;
  bool short_of_memory;
};

// Grows `*block` of `*room` items of `size` bytes to hold `needed`.
bool make_room(void** block, std::int32_t* room, std::int32_t needed, std::size_t size) {
  if (needed <= *room) {
    return true;
  }
  const std::int32_t grown = std::max(needed, *room * 2);
  void* larger = std::realloc(*block, static_cast<std::size_t>(grown) * size);
  if (larger == nullptr) {
    return false;
  }
  *block = larger;
  *room = grown;
  return true;
}

// Adds a node to the directory of record `parent`, whose ancestors are the
// records chain[0] to chain[depth - 1] below the root. Returns its number,
// or kIndexNone when memory is short.
std::int32_t add_node(Build* build, const std::int32_t* chain, std::size_t depth,
                      std::uint16_t value) {
  MemberIndex* index = build->index;
  void* nodes = index->nodes;
  if (!make_room(&nodes, &build->node_room, index->node_count + 1, sizeof(std::uint16_t))) {
    return kIndexNone;
  }
  index->nodes = static_cast<std::uint16_t*>(nodes);
  const std::int32_t number = index->node_count++;
  index->nodes[number] = value;
  IndexDirectory* directories = index->directories;
  const std::int32_t parent = depth == 0 ? 0 : chain[depth - 1];
  ++directories[parent].child_count;
  if (value == kDirectoryNode) {
    ++directories[parent].subdirectories;
  }
  ++directories[0].extent;
  for (std::size_t d = 0; d < depth; ++d) {
    ++directories[chain[d]].extent;
  }
  return number;
}

// ---- A flat archive's run of plain names ------------------------------------

// Entries read at a time by the plain run: 16 KiB, a read of the
// directory in a few dozen pieces, held on the stack.
constexpr int kPlainRunEntries = 816;

// A name's bytes, zero past its end, as two numbers that order as the
// names do (a name holds no NUL, so a shorter name that begins a longer one
// comes first, as compare_byte_strings() has it). `field` is an entry's
// kEntryNameBytes bytes, in which the name is `length` bytes (1 or more).
struct PlainKey {
  std::uint64_t head;
  std::uint32_t tail;
};

PlainKey plain_key(const unsigned char* field, std::size_t length) {
  std::uint64_t head = 0;
  for (int i = 0; i < 8; ++i) {
    head = head << 8U | field[i];
  }
  std::uint32_t tail = 0;
  for (int i = 8; i < kEntryNameBytes; ++i) {
    tail = tail << 8U | field[i];
  }
  // What follows the name's NUL in its field is no part of it.
  if (length < 8) {
    head &= ~std::uint64_t{0} << (8U * (8U - length));
  }
  tail = length <= 8 ? 0 : tail & (~std::uint32_t{0} << (8U * (kEntryNameBytes - length)));
  return {head, tail};
}

int compare_keys(const PlainKey& a, const PlainKey& b) {
  if (a.head != b.head) {
    return a.head < b.head ? -1 : 1;
  }
  return a.tail == b.tail ? 0 : (a.tail < b.tail ? -1 : 1);
}

// Makes the root's files of the run of entries, from the sequence's next
// one, whose names are plain (is_plain_member_name()) and in order: most
// archives are flat and packed from sorted lists, and such a name is its
// own path, which needs none of the walk's work. The run's last name is
// left to the walk, which alone can see whether the path after it makes
// it a directory; so is every entry from the first that is not plain or
// comes out of order. Returns false when memory is short or the archive
// cannot be read (which the sequence says).
bool make_plain_run(Build* build, PathSequence* sequence) {
  const IndexSource& source = *sequence->window.source;
  unsigned char run[kPlainRunEntries * kEntryBytes];
  int pending = -1;  // the entry of the last name taken, not yet a node
  PlainKey pending_key{};
  int entry = sequence->next_entry;
  bool plain = true;
  while (plain && entry < source.count) {
    const int wanted = std::min(kPlainRunEntries, source.count - entry);
    if (!source.read(source.context, directory_end(entry), run,
                     static_cast<std::size_t>(wanted) * kEntryBytes)) {
      sequence->short_read = true;
      return false;
    }
    for (int i = 0; i < wanted; ++i, ++entry) {
      const unsigned char* field = run + static_cast<std::size_t>(i) * kEntryBytes;
      const char* name = reinterpret_cast<const char*>(field);
      const std::size_t length = stored_name_length(name);
      if (!is_plain_member_name(name, length, kSystemNameRules)) {
        plain = false;
        break;
      }
      const PlainKey key = plain_key(field, length);
      const int order = pending >= 0 ? compare_keys(key, pending_key) : 1;
      if (order < 0) {
        plain = false;
        break;
      }
      // Of two entries of one name, the later is the file.
      if (pending >= 0 && order > 0 &&
          add_node(build, nullptr, 0, static_cast<std::uint16_t>(pending)) == kIndexNone) {
        return false;
      }
      pending = entry;
      pending_key = key;
    }
  }
  sequence->next_entry = pending >= 0 ? pending : entry;
  return true;
}

// Adds the directory named by component `component` of `path`. Returns its
// record, or kIndexNone when memory is short.
std::int32_t add_directory(Build* build, const std::int32_t* chain, std::size_t depth,
                           const WalkPath& path, std::size_t component) {
  MemberIndex* index = build->index;
  void* directories = index->directories;
  if (!make_room(&directories, &build->directory_room, index->directory_count + 1,
                 sizeof(IndexDirectory))) {
    return kIndexNone;
  }
  index->directories = static_cast<IndexDirectory*>(directories);
  const std::int32_t node = add_node(build, chain, depth, kDirectoryNode);
  if (node == kIndexNone) {
    return kIndexNone;
  }
  const std::int32_t parent = depth == 0 ? 0 : chain[depth - 1];
  const std::int32_t record = index->directory_count++;
  index->directories[record] = {node,       index->directories[parent].node,     0, 0, 0, 1,
                                path.entry, static_cast<std::uint8_t>(component)};
  return record;
}

// Makes the nodes, walking the sorted paths with the chain of directories
// that the last path passed through. Returns false when memory is short or
// the sequence ended early (which it says).
bool make_nodes(Build* build, PathSequence* sequence) {
  if (sequence->sorted == nullptr && !make_plain_run(build, sequence)) {
    return false;
  }
  std::int32_t chain[kMaxPathComponents];  // chain[d]: the directory at depth d + 1
  std::size_t depth = 0;
  WalkPath paths[3];
  WalkPath* current = &paths[0];
  WalkPath* next = &paths[1];
  WalkPath* previous = &paths[2];  // the last run's path, which the chain follows
  bool more = next_path(sequence, current);
  while (more) {
    // The next path that differs; a path before the current one is out of
    // order, which stops the walk.
    int order = 0;
    while ((more = next_path(sequence, next)) && (order = compare_paths(*current, *next)) == 0) {
      std::swap(current, next);
    }
    if (more && order > 0) {
      sequence->out_of_order = true;
      return false;
    }
    const std::size_t count = current->component_count;
    std::size_t kept = 0;
    while (kept < depth && kept + 1 < count && same_component(*current, *previous, kept)) {
      ++kept;
    }
    for (depth = kept; depth + 1 < count; ++depth) {
      chain[depth] = add_directory(build, chain, depth, *current, depth);
      if (chain[depth] == kIndexNone) {
        return false;
      }
    }
    const bool is_directory = more && is_beneath(*next, *current);
    if (!is_directory && add_node(build, chain, depth, current->entry) == kIndexNone) {
      return false;
    }
    std::swap(previous, current);
    std::swap(current, next);
  }
  return !sequence->short_read && !sequence->out_of_order;
}

// The record of the directory at `node`, or kIndexNone for a file.
std::int32_t directory_record(const MemberIndex& index, std::int32_t node) {
  if (index.nodes[node] != kDirectoryNode) {
    return kIndexNone;
  }
  const IndexDirectory* first = index.directories;
  const IndexDirectory* last = first + index.directory_count;
  const IndexDirectory* found = std::lower_bound(
      first, last, node, [](const IndexDirectory& d, std::int32_t n) { return d.node < n; });
  return static_cast<std::int32_t>(found - first);
}

// Lists the children of every directory that holds directories, which are
// not the nodes right after it: each child's tree is skipped to reach the
// next.
bool list_children(MemberIndex* index) {
  std::size_t listed = 0;
  for (std::int32_t d = 0; d < index->directory_count; ++d) {
    IndexDirectory& directory = index->directories[d];
    directory.first = directory.node + 1;
    listed += directory.subdirectories > 0 ? static_cast<std::size_t>(directory.child_count) : 0;
  }
  if (listed == 0) {
    return true;
  }
  index->children = static_cast<std::int32_t*>(std::malloc(listed * sizeof(std::int32_t)));
  if (index->children == nullptr) {
    return false;
  }
  std::int32_t used = 0;
  for (std::int32_t d = 0; d < index->directory_count; ++d) {
    IndexDirectory& directory = index->directories[d];
    if (directory.subdirectories == 0) {
      continue;
    }
    directory.first = used;
    const std::int32_t end = directory.node + directory.extent;
    for (std::int32_t child = directory.node + 1; child < end;) {
      index->children[used++] = child;
      const std::int32_t record = directory_record(*index, child);
      child += record == kIndexNone ? 1 : index->directories[record].extent;
    }
  }
  return true;
}

// Gives every entry that lands its path, in `*paths` and `*bytes`, each path
// followed by a NUL, and sorts them. Returns false when memory is short or
// the archive cannot be read (`*short_read`).
bool gather_sorted(const IndexSource& source, SortedPath** paths, std::int32_t* count, char** bytes,
                   bool* short_read) {
  const auto most = static_cast<std::size_t>(source.count > 0 ? source.count : 1);
  *paths = static_cast<SortedPath*>(std::malloc(most * sizeof(SortedPath)));
  // A path is at most its local name's length, and its NUL takes the place
  // of the local name's.
  *bytes = static_cast<char*>(std::malloc(most * kMaxLocalNameBytes));
  if (*paths == nullptr || *bytes == nullptr) {
    return false;
  }
  EntryWindow window = entry_window(&source, kEntryWindowEntries);
  std::uint32_t used = 0;
  WalkPath walk;
  for (int i = 0; i < source.count; ++i) {
    ArchiveEntry entry{};
    if (!read_window_entry(&window, i, &entry)) {
      *short_read = true;
      return false;
    }
    MemberPath path;
    judge_entry_name(entry, &path);
    if (path.verdict != PathVerdict::kLands) {
      continue;
    }
    make_walk_path(path, static_cast<std::uint16_t>(i), &walk);
    std::memcpy(*bytes + used, walk.bytes, walk.length + 1U);
    (*paths)[(*count)++] = {path_head(walk.bytes, walk.length), used, walk.entry, walk.length};
    used += walk.length + 1U;
  }
  const char* gathered = *bytes;
  std::sort(*paths, *paths + *count, [gathered](const SortedPath& a, const SortedPath& b) {
    return path_before(gathered, a, b);
  });
  return true;
}

// The index's blocks, begun: the root, and room for every entry as a file.
bool begin_index(const IndexSource& source, Build* build) {
  MemberIndex* index = build->index;
  *index = MemberIndex{};
  build->node_room = source.count + 1;
  build->directory_room = 4;
  index->nodes = static_cast<std::uint16_t*>(
      std::malloc(static_cast<std::size_t>(build->node_room) * sizeof(std::uint16_t)));
  index->directories = static_cast<IndexDirectory*>(
      std::malloc(static_cast<std::size_t>(build->directory_room) * sizeof(IndexDirectory)));
  if (index->nodes == nullptr || index->directories == nullptr) {
    return false;
  }
  index->nodes[kIndexRoot] = kDirectoryNode;
  index->node_count = 1;
  index->directories[0] = {kIndexRoot, kIndexNone, 0, 0, 0, 1, 0, 0};
  index->directory_count = 1;
  return true;
}

// Builds from the paths in entry order, or from `sorted` when not null.
int walk_paths(const IndexSource& source, const SortedPath* sorted, std::int32_t sorted_count,
               const char* sorted_bytes, MemberIndex* index, bool* out_of_order) {
  Build build{index, 0, 0, false};
  if (!begin_index(source, &build)) {
    release_member_index(index);
    return kArchiveNoMemory;
  }
  PathSequence sequence{};
  sequence.window = entry_window(&source, kEntryWindowEntries);
  sequence.sorted = sorted;
  sequence.sorted_count = sorted_count;
  sequence.sorted_bytes = sorted_bytes;
  if (!make_nodes(&build, &sequence) || !list_children(index)) {
    release_member_index(index);
    *out_of_order = sequence.out_of_order;
    return sequence.short_read ? kIndexShortRead : kArchiveNoMemory;
  }
  // Gives back what the room for every entry reserved beyond the nodes.
  if (auto* fitted = static_cast<std::uint16_t*>(std::realloc(
          index->nodes, static_cast<std::size_t>(index->node_count) * sizeof(std::uint16_t)))) {
    index->nodes = fitted;
  }
  return kIndexBuilt;
}

}  // namespace

EntryWindow entry_window(const IndexSource* source, int window) {
  EntryWindow made;
  made.source = source;
  made.window = std::max(1, std::min(window, kEntryWindowEntries));
  made.behind = 0;
  made.first = 0;
  made.held = 0;
  return made;
}

EntryWindow lookup_window(const IndexSource* source) {
  EntryWindow made = entry_window(source, kEntryWindowEntries);
  made.behind = kEntryWindowEntries / 2;
  return made;
}

bool read_window_entry(EntryWindow* window, int entry, ArchiveEntry* out) {
  const unsigned char* bytes = window_bytes(window, entry);
  if (bytes == nullptr) {
    return false;
  }
  decode_entry(bytes, out);
  return true;
}

int build_member_index(const IndexSource& source, MemberIndex* index) {
  bool out_of_order = false;
  const int walked = walk_paths(source, nullptr, 0, nullptr, index, &out_of_order);
  if (walked == kIndexBuilt || !out_of_order) {
    return walked;
  }
  SortedPath* paths = nullptr;
  char* bytes = nullptr;
  std::int32_t count = 0;
  bool short_read = false;
  int built = kArchiveNoMemory;
  if (gather_sorted(source, &paths, &count, &bytes, &short_read)) {
    built = walk_paths(source, paths, count, bytes, index, &out_of_order);
  } else if (short_read) {
    built = kIndexShortRead;
  }
  std::free(paths);
  std::free(bytes);
  return built;
}

void release_member_index(MemberIndex* index) {
  std::free(index->nodes);
  std::free(index->directories);
  std::free(index->children);
  *index = MemberIndex{};
}

const IndexDirectory* index_directory(const MemberIndex& index, std::int32_t node) {
  const std::int32_t record = directory_record(index, node);
  return record == kIndexNone ? nullptr : &index.directories[record];
}

std::int32_t index_child(const MemberIndex& index, const IndexDirectory& directory,
                         std::int32_t i) {
  return directory.subdirectories == 0 ? directory.first + i : index.children[directory.first + i];
}

std::int32_t index_entry(const MemberIndex& index, std::int32_t node) {
  return index.nodes[node] == kDirectoryNode ? kIndexNone : index.nodes[node];
}

bool index_node_name(const MemberIndex& index, EntryWindow* window, std::int32_t node,
                     IndexName* name) {
  const IndexDirectory* directory = index_directory(index, node);
  if (directory != nullptr && directory->parent == kIndexNone) {
    return false;
  }
  const int entry = directory != nullptr ? directory->name_entry : index.nodes[node];
  const unsigned char* bytes = window_bytes(window, entry);
  if (bytes == nullptr) {
    return false;
  }
  const auto* stored = reinterpret_cast<const char*>(bytes);
  const std::size_t stored_length = stored_name_length(stored);
  if (directory == nullptr && is_plain_member_name(stored, stored_length, kSystemNameRules)) {
    // A file of a plain name, most of a listing, is named by its bytes.
    std::memcpy(name->path.path, stored, stored_length);
    name->path.path[stored_length] = '\0';
    name->text = name->path.path;
    name->length = stored_length;
    return true;
  }
  ArchiveEntry read{};
  decode_entry(bytes, &read);
  judge_entry_name(read, &name->path);
  const std::size_t count = name->path.component_count;
  const std::size_t component = directory != nullptr ? directory->name_component : count - 1;
  if (name->path.verdict != PathVerdict::kLands || count == 0 || component >= count) {
    return false;
  }
  const PathComponent& part = name->path.components[component];
  // Each component a string of its own, as the folder lists it.
  name->path.path[part.start + part.length] = '\0';
  name->text = name->path.path + part.start;
  name->length = part.length;
  return true;
}

std::int32_t find_index_child(const MemberIndex& index, EntryWindow* window, std::int32_t directory,
                              const char* name, std::size_t length) {
  const IndexDirectory* parent = index_directory(index, directory);
  if (parent == nullptr) {
    return kIndexNone;
  }
  std::int32_t low = 0;
  std::int32_t high = parent->child_count;
  IndexName probe;
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    const std::int32_t child = index_child(index, *parent, middle);
    if (!index_node_name(index, window, child, &probe)) {
      return kIndexNone;
    }
    const int order = compare_byte_strings(probe.text, probe.length, name, length);
    if (order == 0) {
      return child;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return kIndexNone;
}
