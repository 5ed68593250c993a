// The mounted folder's index, built by sorting the entries' paths.
//
// The paths are kept with a NUL for each separator and one after each path:
// a name holds no NUL, so plain byte comparison sorts a separator below
// every other byte, and every component is a string of its own. Sorted so,
// the paths come in the order of a walk of the tree that visits each
// directory before what it holds, and each directory's children in the byte
// order of their names. One pass over them then makes every node, with no
// lookup of what has been made: the paths that pass through a directory
// follow each other, duplicates sit side by side, and a path that is also a
// directory is followed at once by the first path beneath it. A sort also
// costs the same for any names, where a hash table of names could be made
// slow by names chosen for it.
#include "archive/member_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/member_names.h"
#include "platform/member_path.h"

namespace {

// One entry's path as the folder shows it: the components joined by single
// NULs, at `offset` in the index's names. 16 bytes, as 65,535 of them are
// written and read again while the folder is being mounted.
struct EntryPath {
  std::uint64_t head;  // the first 8 bytes, big-endian, 0 past the end: see path_before()
  std::uint32_t offset;
  std::uint16_t entry;
  std::uint8_t length;
};
static_assert(kMaxEntries - 1 <= UINT16_MAX, "an entry number fits EntryPath::entry");
static_assert(kMaxLocalNameBytes - 1 <= UINT8_MAX, "a path's length fits EntryPath::length");

// A component of a path, within the index's names.
struct Component {
  std::uint32_t offset;
  std::uint32_t length;
};

// Writes the kept components of `path` to `out`, joined by NULs, and adds
// their number to `*components`. Returns its length.
std::uint32_t write_path(const MemberPath& path, char* out, std::size_t* components) {
  std::uint32_t written = 0;
  for (std::size_t i = 0; i < path.component_count; ++i) {
    if (i > 0) {
      out[written++] = '\0';
    }
    std::memcpy(out + written, path.path + path.components[i].start, path.components[i].length);
    written += path.components[i].length;
  }
  *components += path.component_count;
  return written;
}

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
bool path_before(const char* names, const EntryPath& a, const EntryPath& b) {
  if (a.head != b.head) {
    return a.head < b.head;
  }
  const int order = compare_byte_strings(names + a.offset, a.length, names + b.offset, b.length);
  return order != 0 ? order < 0 : a.entry < b.entry;
}

bool same_path(const char* names, const EntryPath& a, const EntryPath& b) {
  return a.head == b.head && a.length == b.length &&
         std::memcmp(names + a.offset, names + b.offset, a.length) == 0;
}

// Whether `path` lies beneath the directory `directory`.
bool is_beneath(const char* names, const EntryPath& path, const EntryPath& directory) {
  return path.length > directory.length &&
         std::memcmp(names + path.offset, names + directory.offset, directory.length) == 0 &&
         names[path.offset + directory.length] == '\0';
}

// Each component is a string of its own, none of them empty.
std::size_t split_components(const char* names, const EntryPath& path, Component* components) {
  std::size_t count = 0;
  for (std::uint32_t start = 0; start < path.length;) {
    const auto part = static_cast<std::uint32_t>(std::strlen(names + path.offset + start));
    components[count++] = {path.offset + start, part};
    start += part + 1;
  }
  return count;
}

// What the build holds until the index is complete.
struct Build {
  MemberIndex* index;
  EntryPath* paths;  // the entries that have a path, in entry order, then sorted
  std::int32_t path_count;
  std::size_t components;  // of all the paths together: no more nodes than these and the root
  bool sorted;             // whether the paths came in the order sort_paths() gives them
};

// Gives every entry with a safe name that names a file its path, in
// `build->paths` and the index's names, each path followed by a NUL. Returns
// false when memory is short.
bool gather_paths(const EntryTable* table, int count, Build* build) {
  const auto most = static_cast<std::size_t>(count > 0 ? count : 1);
  build->paths = static_cast<EntryPath*>(std::malloc(most * sizeof(EntryPath)));
  // A path is at most its local name's length, and its NUL takes the place
  // of the local name's.
  build->index->names = static_cast<char*>(std::malloc(most * kMaxLocalNameBytes));
  if (build->paths == nullptr || build->index->names == nullptr) {
    return false;
  }
  char* names = build->index->names;
  std::uint32_t used = 0;
  build->sorted = true;
  for (int i = 0; i < count; ++i) {
    const char* name = table->slots[i]->name;
    MemberPath member;
    member_path(name, kSystemNameRules, &member);
    if (member.verdict != PathVerdict::kLands) {
      continue;
    }
    const std::uint32_t path_length = write_path(member, names + used, &build->components);
    names[used + path_length] = '\0';
    const EntryPath path{path_head(names + used, path_length), used, static_cast<std::uint16_t>(i),
                         static_cast<std::uint8_t>(path_length)};
    if (build->path_count > 0 && build->sorted) {
      build->sorted = path_before(names, build->paths[build->path_count - 1], path);
    }
    build->paths[build->path_count++] = path;
    used += path_length + 1;
  }
  // Gives back what the worst case reserved; a failure keeps the larger block.
  if (char* fitted = static_cast<char*>(std::realloc(names, used > 0 ? used : 1))) {
    build->index->names = fitted;
  }
  return true;
}

// Archives are often packed from sorted lists: their paths need no sort.
void sort_paths(Build* build) {
  if (build->sorted) {
    return;
  }
  const char* names = build->index->names;
  std::sort(build->paths, build->paths + build->path_count,
            [names](const EntryPath& a, const EntryPath& b) { return path_before(names, a, b); });
}

std::int32_t add_node(MemberIndex* index, std::int32_t parent, const Component& name,
                      std::int32_t entry) {
  const std::int32_t number = index->node_count++;
  index->nodes[number] = {parent, entry, name.offset, name.length, 0, 0, 0};
  ++index->nodes[parent].child_count;
  if (entry == kIndexNone) {
    ++index->nodes[parent].subdirectories;
  }
  return number;
}

bool component_is_node(const MemberIndex& index, const Component& component, std::int32_t node) {
  const IndexNode& named = index.nodes[node];
  return named.name_length == component.length &&
         std::memcmp(index.names + named.name, index.names + component.offset, component.length) ==
             0;
}

// Makes the nodes, walking the sorted paths with the chain of directories
// that the last path passed through.
bool make_nodes(Build* build) {
  MemberIndex* index = build->index;
  index->nodes = static_cast<IndexNode*>(std::malloc((build->components + 1) * sizeof(IndexNode)));
  if (index->nodes == nullptr) {
    return false;
  }
  index->nodes[kIndexRoot] = {kIndexNone, kIndexNone, 0, 0, 0, 0, 0};
  index->node_count = 1;
  std::int32_t chain[kMaxPathComponents];  // chain[d]: the directory at depth d + 1
  std::size_t depth = 0;
  const char* names = index->names;
  for (std::int32_t run = 0; run < build->path_count;) {
    std::int32_t next = run + 1;
    while (next < build->path_count && same_path(names, build->paths[next], build->paths[run])) {
      ++next;
    }
    const EntryPath& path = build->paths[next - 1];
    Component components[kMaxPathComponents];
    const std::size_t count = split_components(names, path, components);
    std::size_t kept = 0;
    while (kept < depth && kept + 1 < count &&
           component_is_node(*index, components[kept], chain[kept])) {
      ++kept;
    }
    for (depth = kept; depth + 1 < count; ++depth) {
      const std::int32_t parent = depth == 0 ? kIndexRoot : chain[depth - 1];
      chain[depth] = add_node(index, parent, components[depth], kIndexNone);
    }
    const bool is_directory =
        next < build->path_count && is_beneath(names, build->paths[next], path);
    if (!is_directory) {
      add_node(index, depth == 0 ? kIndexRoot : chain[depth - 1], components[count - 1],
               path.entry);
    }
    run = next;
  }
  if (auto* fitted = static_cast<IndexNode*>(std::realloc(
          index->nodes, static_cast<std::size_t>(index->node_count) * sizeof(IndexNode)))) {
    index->nodes = fitted;
  }
  return true;
}

// Lays each directory's children side by side, in the order they were made,
// which is the byte order of their names.
bool group_children(MemberIndex* index) {
  const auto count = static_cast<std::size_t>(index->node_count);
  index->children = static_cast<std::int32_t*>(std::malloc(count * sizeof(std::int32_t)));
  auto* placed = static_cast<std::int32_t*>(std::calloc(count, sizeof(std::int32_t)));
  if (index->children == nullptr || placed == nullptr) {
    std::free(placed);
    return false;
  }
  std::int32_t next = 0;
  for (std::int32_t i = 0; i < index->node_count; ++i) {
    index->nodes[i].first_child = next;
    next += index->nodes[i].child_count;
  }
  for (std::int32_t i = 1; i < index->node_count; ++i) {
    IndexNode& parent = index->nodes[index->nodes[i].parent];
    index->children[parent.first_child + placed[index->nodes[i].parent]++] = i;
  }
  std::free(placed);
  return true;
}

}  // namespace

int build_member_index(const EntryTable* table, int count, MemberIndex* index) {
  *index = MemberIndex{};
  Build build{index, nullptr, 0, 0, true};
  bool built = gather_paths(table, count, &build);
  if (built) {
    sort_paths(&build);
    built = make_nodes(&build) && group_children(index);
  }
  std::free(build.paths);
  if (!built) {
    release_member_index(index);
    return kArchiveNoMemory;
  }
  return kIndexBuilt;
}

void release_member_index(MemberIndex* index) {
  std::free(index->nodes);
  std::free(index->children);
  std::free(index->names);
  *index = MemberIndex{};
}

std::int32_t find_index_child(const MemberIndex& index, std::int32_t directory, const char* name,
                              std::size_t length) {
  const IndexNode& parent = index.nodes[directory];
  const std::int32_t* first = index.children + parent.first_child;
  const std::int32_t* last = first + parent.child_count;
  const std::int32_t* found =
      std::lower_bound(first, last, 0, [&](std::int32_t child, int /*unused*/) {
        const IndexNode& node = index.nodes[child];
        return compare_byte_strings(index.names + node.name, node.name_length, name, length) < 0;
      });
  if (found == last) {
    return kIndexNone;
  }
  const IndexNode& node = index.nodes[*found];
  return compare_byte_strings(index.names + node.name, node.name_length, name, length) == 0
             ? *found
             : kIndexNone;
}
