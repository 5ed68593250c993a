// Archive bytes in, the mounted folder's index out: load_directory()
// followed by build_member_index(), the index checked whole and against a
// plain statement of extraction's rules.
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

std::string name_of(const MemberIndex& index, std::int32_t node) {
  return {index.names + index.nodes[node].name, index.nodes[node].name_length};
}

// Unsigned byte order, a name before the longer ones it begins.
bool name_before(const std::string& a, const std::string& b) { return a < b; }

// Walks the index from `node`, whose path is `path`, checking its shape and
// collecting every directory and file by path.
void walk(const MemberIndex& index, std::int32_t node, const std::string& path,
          std::set<std::string>* directories, std::map<std::string, std::int32_t>* files,
          std::int32_t* visited) {
  ++*visited;
  FUZZ_CHECK(*visited <= index.node_count);
  const IndexNode& directory = index.nodes[node];
  std::int32_t subdirectories = 0;
  for (std::int32_t i = 0; i < directory.child_count; ++i) {
    FUZZ_CHECK(directory.first_child + i < index.node_count - 1);
    const std::int32_t child = index.children[directory.first_child + i];
    FUZZ_CHECK(child > 0 && child < index.node_count);
    FUZZ_CHECK(index.nodes[child].parent == node);
    const std::string name = name_of(index, child);
    FUZZ_CHECK(!name.empty() && name != "." && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos);
    // A string, as the mount passes it on.
    FUZZ_CHECK(index.names[index.nodes[child].name + index.nodes[child].name_length] == '\0');
    if (i > 0) {
      FUZZ_CHECK(name_before(name_of(index, index.children[directory.first_child + i - 1]), name));
    }
    FUZZ_CHECK(find_index_child(index, node, name.data(), name.size()) == child);
    const std::string child_path = path.empty() ? name : path + "/" + name;
    if (index.nodes[child].entry == kIndexNone) {
      ++subdirectories;
      directories->insert(child_path);
      walk(index, child, child_path, directories, files, visited);
    } else {
      FUZZ_CHECK(index.nodes[child].child_count == 0);
      (*files)[child_path] = index.nodes[child].entry;
      ++*visited;
    }
  }
  FUZZ_CHECK(directory.subdirectories == subdirectories);
}

// The folder must be exactly what the rules give: each path's last entry
// as a file, unless the path is a directory of another; the directories
// those of the paths, and no others.
void check_against_rules(const MemberIndex& index, int count) {
  std::map<std::string, std::int32_t> last;
  std::set<std::string> wanted_directories;
  for (int i = 0; i < count; ++i) {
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
  walk(index, kIndexRoot, "", &directories, &files, &visited);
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
  if (count < 0) {
    return 0;
  }
  MemberIndex index{};
  FUZZ_CHECK(build_member_index(&g_table, count, &index) == kIndexBuilt);
  FUZZ_CHECK(index.nodes[kIndexRoot].parent == kIndexNone);
  FUZZ_CHECK(index.nodes[kIndexRoot].entry == kIndexNone);
  check_against_rules(index, count);
  // Names that are not there, whatever the node.
  for (std::int32_t node = 0; node < index.node_count; ++node) {
    FUZZ_CHECK(find_index_child(index, node, "", 0) == kIndexNone);
    FUZZ_CHECK(find_index_child(index, node, "a/b", 3) == kIndexNone);
  }
  release_member_index(&index);
  FUZZ_CHECK(index.nodes == nullptr && index.children == nullptr && index.names == nullptr);
  release_entries(&g_table, count);
  return 0;
}
