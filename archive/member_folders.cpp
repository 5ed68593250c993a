// The entries' folders, as a sorted block of same-name keys that each
// entry's own key is looked up in: a sort and a search cost the same for
// any names, where a hash table could be made slow by names chosen for it.
#include "archive/member_folders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "archive/results.h"

namespace {

// Grows `*block` of `*capacity` elements of `size` bytes to hold at least
// `needed`, doubling. Returns false when memory is short; the block is
// then as it was.
bool reserve(void** block, std::size_t* capacity, std::size_t needed, std::size_t size) {
  if (needed <= *capacity) {
    return true;
  }
  const std::size_t grown = std::max(needed, 2 * *capacity);
  void* moved = std::realloc(*block, grown * size);
  if (moved == nullptr) {
    return false;
  }
  *block = moved;
  *capacity = grown;
  return true;
}

// The folders while they are gathered.
struct Gathering {
  MemberFolders* folders;
  std::size_t key_capacity;
  std::size_t start_capacity;
};

// Adds the key of the folder of the first `components` components of
// `path`. Returns false when memory is short.
bool add_folder(const MemberPath& path, std::size_t components, Gathering* gathering) {
  MemberFolders* folders = gathering->folders;
  MemberPath folder;
  member_path_folder(path, components, &folder);
  char key[kMaxNameKeyBytes];
  const std::size_t length = member_name_key(folder, key);
  const auto number = static_cast<std::size_t>(folders->count);
  const std::size_t used = folders->start[number];
  void* keys = folders->keys;
  void* start = folders->start;
  const bool room = reserve(&keys, &gathering->key_capacity, used + length, 1) &&
                    reserve(&start, &gathering->start_capacity, number + 2, sizeof(std::uint32_t));
  folders->keys = static_cast<char*>(keys);
  folders->start = static_cast<std::uint32_t*>(start);
  if (!room) {
    return false;
  }
  std::memcpy(folders->keys + used, key, length);
  folders->start[number + 1] = static_cast<std::uint32_t>(used + length);
  ++folders->count;
  return true;
}

int compare_key(const MemberFolders& folders, std::int32_t folder, const char* key,
                std::size_t length) {
  const std::uint32_t start = folders.start[folder];
  return compare_name_keys(folders.keys + start, folders.start[folder + 1] - start, key, length);
}

bool gather(const EntryTable* table, int count, Gathering* gathering) {
  MemberFolders* folders = gathering->folders;
  folders->start = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t)));
  if (folders->start == nullptr) {
    return false;
  }
  gathering->start_capacity = 1;
  folders->start[0] = 0;
  for (int i = 0; i < count; ++i) {
    MemberPath path;
    member_path(table->slots[i]->name, kSystemNameRules, &path);
    if (path.verdict != PathVerdict::kLands) {
      continue;
    }
    for (std::size_t components = 1; components < path.component_count; ++components) {
      if (!add_folder(path, components, gathering)) {
        return false;
      }
    }
  }
  const auto number = static_cast<std::size_t>(folders->count);
  folders->order =
      static_cast<std::int32_t*>(std::malloc((number > 0 ? number : 1) * sizeof(std::int32_t)));
  if (folders->order == nullptr) {
    return false;
  }
  for (std::int32_t i = 0; i < folders->count; ++i) {
    folders->order[i] = i;
  }
  const MemberFolders& sorted = *folders;
  std::sort(folders->order, folders->order + folders->count,
            [&sorted](std::int32_t a, std::int32_t b) {
              const std::uint32_t start = sorted.start[b];
              return compare_key(sorted, a, sorted.keys + start, sorted.start[b + 1] - start) < 0;
            });
  return true;
}

}  // namespace

int gather_member_folders(const EntryTable* table, int count, MemberFolders* folders) {
  *folders = MemberFolders{};
  Gathering gathering{folders, 0, 0};
  if (!gather(table, count, &gathering)) {
    release_member_folders(folders);
    return kArchiveNoMemory;
  }
  return 0;
}

bool is_member_folder(const MemberFolders& folders, const MemberPath& path) {
  if (folders.count == 0 || path.verdict != PathVerdict::kLands) {
    return false;
  }
  char key[kMaxNameKeyBytes];
  const std::size_t length = member_name_key(path, key);
  const std::int32_t* first = folders.order;
  const std::int32_t* last = folders.order + folders.count;
  const std::int32_t* found =
      std::lower_bound(first, last, 0, [&](std::int32_t folder, int /*unused*/) {
        return compare_key(folders, folder, key, length) < 0;
      });
  return found != last && compare_key(folders, *found, key, length) == 0;
}

void release_member_folders(MemberFolders* folders) {
  std::free(folders->keys);
  std::free(folders->start);
  std::free(folders->order);
  *folders = MemberFolders{};
}
