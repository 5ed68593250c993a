// Archive bytes in, the mounted folder's index out: build_member_index()
// over the bytes, the index checked whole and against a plain statement of
// extraction's rules over the entries load_directory() gives; and every
// plain name's path made without the general walk checked against it.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "archive/member_index.h"
#include "fuzz/fuzz_support.h"
#include "platform/member_names.h"
#include "platform/member_path.h"

namespace {

EntryTable g_table;

// The fuzzer's bytes, read as the mount reads its archive.
struct Held {
  const std::uint8_t* data;
  std::size_t size;
};

bool read_held(void* context, std::int64_t offset, unsigned char* bytes, std::size_t length) {
  const auto* held = static_cast<const Held*>(context);
  if (offset < 0 || static_cast<std::size_t>(offset) > held->size ||
      held->size - static_cast<std::size_t>(offset) < length) {
    return false;
  }
  std::memcpy(bytes, held->data + offset, length);
  return true;
}

// The plain path of a name, where it has one, is the general walk's.
void check_plain_path(const char* name) {
  const std::size_t length = std::strlen(name);
  for (const NameRules rules : {NameRules::kLinux, NameRules::kWindows, NameRules::kAny}) {
    MemberPath fast;
    if (!plain_member_path(name, length, rules, &fast)) {
      continue;
    }
    MemberPath walked;
    member_path(name, rules, &walked);
    FUZZ_CHECK(walked.verdict == fast.verdict && walked.component_count == 1 &&
               fast.component_count == 1);
    FUZZ_CHECK(walked.local_is_text == fast.local_is_text &&
               walked.local_length == fast.local_length &&
               std::memcmp(walked.local, fast.local, fast.local_length + 1) == 0);
    FUZZ_CHECK(walked.path_length == fast.path_length &&
               std::memcmp(walked.path, fast.path, fast.path_length + 1) == 0);
    FUZZ_CHECK(walked.components[0].start == fast.components[0].start &&
               walked.components[0].length == fast.components[0].length);
  }
}

// The rules again, the simple way: the path a safe name gives, or "" for
// one that names no file. The run keeps names as bytes (the C locale), so
// the separators are '/' and each backslash that no lead byte holds.
std::string expected_path(const char* name) {
  if (member_path_verdict(name) == PathVerdict::kUnsafe) {
    return "";
  }
  std::string text(name);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\') {
      text[i] = '/';
    } else if (((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) &&
               i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      i += (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 1 : 0;
    }
  }
  std::string path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    const std::string part = text.substr(start, slash == std::string::npos ? slash : slash - start);
    const bool skipped = part.empty() || part == ".";
    if (slash == std::string::npos) {
      return skipped ? "" : (path.empty() ? part : path + "/" + part);
    }
    if (!skipped) {
      path = path.empty() ? part : path + "/" + part;
    }
    start = slash + 1;
  }
}

std::string name_of(const MemberIndex& index, EntryWindow* window, std::int32_t node) {
  IndexName name;
  FUZZ_CHECK(index_node_name(index, window, node, &name));
  // A string, as the mount passes it on.
  FUZZ_CHECK(name.text[name.length] == '\0');
  return {name.text, name.length};
}

// Unsigned byte order, a name before the longer ones it begins.
bool name_before(const std::string& a, const std::string& b) { return a < b; }

// Walks the index from `node`, whose path is `path`, checking its shape and
// collecting every directory and file by path.
void walk(const MemberIndex& index, EntryWindow* window, EntryWindow* lookups, std::int32_t node,
          const std::string& path, std::set<std::string>* directories,
          std::map<std::string, std::int32_t>* files, std::int32_t* visited) {
  ++*visited;
  FUZZ_CHECK(*visited <= index.node_count);
  const IndexDirectory* directory = index_directory(index, node);
  FUZZ_CHECK(directory != nullptr && directory->node == node);
  std::int32_t subdirectories = 0;
  std::string before;
  for (std::int32_t i = 0; i < directory->child_count; ++i) {
    const std::int32_t child = index_child(index, *directory, i);
    FUZZ_CHECK(child > node && child < node + directory->extent && child < index.node_count);
    const std::string name = name_of(index, window, child);
    FUZZ_CHECK(!name.empty() && name != "." && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos);
    if (i > 0) {
      FUZZ_CHECK(name_before(before, name));
    }
    before = name;
    FUZZ_CHECK(find_index_child(index, lookups, node, name.data(), name.size()) == child);
    const std::string child_path = path.empty() ? name : path + "/" + name;
    if (const IndexDirectory* sub = index_directory(index, child)) {
      FUZZ_CHECK(sub->parent == node);
      ++subdirectories;
      directories->insert(child_path);
      walk(index, window, lookups, child, child_path, directories, files, visited);
    } else {
      (*files)[child_path] = index_entry(index, child);
      ++*visited;
    }
  }
  FUZZ_CHECK(directory->subdirectories == subdirectories);
}

// The folder must be exactly what the rules give: each path's last entry
// as a file, unless the path is a directory of another; the directories
// those of the paths, and no others.
void check_against_rules(const MemberIndex& index, EntryWindow* window, EntryWindow* lookups,
                         int count) {
  std::map<std::string, std::int32_t> last;
  std::set<std::string> wanted_directories;
  for (int i = 0; i < count; ++i) {
    check_plain_path(g_table.slots[i]->name);
    const std::string path = expected_path(g_table.slots[i]->name);
    if (path.empty()) {
      continue;
    }
    last[path] = i;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      wanted_directories.insert(path.substr(0, slash));
    }
  }
  std::map<std::string, std::int32_t> wanted_files;
  for (const auto& item : last) {
    if (wanted_directories.count(item.first) == 0) {
      wanted_files.insert(item);
    }
  }
  std::set<std::string> directories;
  std::map<std::string, std::int32_t> files;
  std::int32_t visited = 0;
  walk(index, window, lookups, kIndexRoot, "", &directories, &files, &visited);
  FUZZ_CHECK(visited == index.node_count);
  FUZZ_CHECK(directories == wanted_directories);
  FUZZ_CHECK(files == wanted_files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;  // fmemopen wants a buffer; the loader's own target covers it
  }
  std::FILE* archive = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  FUZZ_CHECK(archive != nullptr);
  const int count = load_directory(&g_table, archive);
  std::fclose(archive);
  Held held{data, size};
  if (count < 0) {
    // A directory cut short is refused by the index as by the loader.
    const int stored = parse_entry_count(data, size);
    if (count == kLoadShortRead && stored >= 0) {
      MemberIndex refused{};
      FUZZ_CHECK(build_member_index({read_held, &held, stored}, &refused) == kIndexShortRead);
      FUZZ_CHECK(refused.nodes == nullptr);
    }
    return 0;
  }
  const IndexSource source{read_held, &held, count};
  MemberIndex index{};
  FUZZ_CHECK(build_member_index(source, &index) == kIndexBuilt);
  FUZZ_CHECK(index_directory(index, kIndexRoot)->parent == kIndexNone);
  FUZZ_CHECK(index_entry(index, kIndexRoot) == kIndexNone);
  EntryWindow window = entry_window(&source, kEntryWindowEntries);
  EntryWindow lookups = lookup_window(&source);
  check_against_rules(index, &window, &lookups, count);
  // Names that are not there, whatever the node.
  for (std::int32_t node = 0; node < index.node_count; ++node) {
    FUZZ_CHECK(find_index_child(index, &window, node, "", 0) == kIndexNone);
    FUZZ_CHECK(find_index_child(index, &window, node, "a/b", 3) == kIndexNone);
  }
  release_member_index(&index);
  FUZZ_CHECK(index.nodes == nullptr && index.children == nullptr && index.directories == nullptr);
  release_entries(&g_table, count);
  return 0;
}
