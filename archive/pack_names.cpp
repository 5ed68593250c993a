// The names a packing stores.
#include "archive/pack_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "archive/results.h"
#include "platform/console.h"
#include "platform/member_names.h"
#include "platform/member_path.h"

namespace {

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

// Orders two members by their keys (compare_name_keys()). Returns <0, 0 or >0.
int compare_keys(const NameKeys& keys, int a, int b) {
  const std::uint32_t* start = keys.start;
  return compare_name_keys(keys.bytes + start[a], start[a + 1] - start[a], keys.bytes + start[b],
                           start[b + 1] - start[b]);
}

// Gathers the keys of `members`. Returns false when memory is short.
bool gather_keys(const PackMember* members, int count, NameKeys* keys) {
  if (!reserve_name_keys(keys, count)) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    MemberPath path;
    member_path(members[i].name, kSystemNameRules, &path);
    if (!add_name_key(keys, path)) {
      return false;
    }
  }
  return true;
}

// Sorted by key, and within a key by number, each run of one key starts
// with its earliest member and then the one after it, so no pair of the
// 65,535 names is compared but in the sort. Returns false when there is
// none; else `*earlier` and `*later`.
bool first_repeat(const NameKeys& keys, int count, int* earlier, int* later) {
  int* order = keys.order;
  for (int i = 0; i < count; ++i) {
    order[i] = i;
  }
  std::sort(order, order + count, [&keys](int a, int b) {
    const int by_key = compare_keys(keys, a, b);
    return by_key != 0 ? by_key < 0 : a < b;
  });
  *later = -1;
  int run_start = 0;
  for (int i = 1; i < count; ++i) {
    const int previous = order[i - 1];
    const int member = order[i];
    if (compare_keys(keys, previous, member) != 0) {
      run_start = i;
    } else if (i == run_start + 1 && (*later < 0 || member < *later)) {
      *earlier = previous;
      *later = member;
    }
  }
  return *later >= 0;
}

// Sorts the members' numbers by their keys, for find_key().
void sort_by_key(const NameKeys& keys, int count) {
  int* order = keys.order;
  for (int i = 0; i < count; ++i) {
    order[i] = i;
  }
  std::sort(order, order + count, [&keys](int a, int b) { return compare_keys(keys, a, b) < 0; });
}

// The member of `keys` (sorted by sort_by_key()) that has the key `key` of
// `length` bytes, or -1.
int find_key(const NameKeys& keys, int count, const char* key, std::size_t length) {
  const std::uint32_t* start = keys.start;
  const int* order = keys.order;
  const int* found = std::lower_bound(order, order + count, 0, [&](int member, int /*unused*/) {
    return compare_name_keys(keys.bytes + start[member], start[member + 1] - start[member], key,
                             length) < 0;
  });
  const bool same = found != order + count &&
                    compare_name_keys(keys.bytes + start[*found], start[*found + 1] - start[*found],
                                      key, length) == 0;
  return same ? *found : -1;
}

// The member of `keys` (sorted) that has the key of the stored name `name`,
// or -1.
int find_name(const NameKeys& keys, int count, const char* name) {
  MemberPath path;
  member_path(name, kSystemNameRules, &path);
  char key[kMaxNameKeyBytes];
  const std::size_t length = member_name_key(path, key);
  return find_key(keys, count, key, length);
}

// is_storable_name() of `name`, whose member path by the system's rules is
// `path`.
bool is_storable_path(const char* name, const MemberPath& path, PackProblem* why) {
  const std::size_t length = std::strlen(name);
  const PathVerdict verdict = path.verdict;
  if (verdict == PathVerdict::kUnsafe) {
    *why = PackProblem::kUnsafeName;
  } else if (length > kEntryNameBytes) {
    *why = PackProblem::kNameTooLong;
  } else if (length == 0 || verdict == PathVerdict::kNamesNoFile) {
    *why = PackProblem::kBadName;  // extraction would skip it
  } else {
    return true;
  }
  return false;
}

}  // namespace

bool is_listable_name(const char* name) {
  // The list reader drops the blanks around a name, and keeps those inside.
  if (name[0] == ' ') {
    return false;
  }
  const char* p = name;
  for (; *p != '\0'; ++p) {
    if (is_control_byte(static_cast<unsigned char>(*p))) {
      return false;
    }
  }
  return p == name || p[-1] != ' ';
}

bool is_storable_name(const char* name, PackProblem* why) {
  MemberPath path;
  member_path(name, kSystemNameRules, &path);
  return is_storable_path(name, path, why);
}

bool is_packable_name(const char* name, PackProblem* why) {
  MemberPath path;
  return judge_packable_name(name, &path, why);
}

bool judge_packable_name(const char* name, MemberPath* path, PackProblem* why) {
  member_path(name, kSystemNameRules, path);
  if (!is_storable_path(name, *path, why)) {
    return false;
  }
  if (!is_listable_name(name)) {
    *why = PackProblem::kBadName;
    return false;
  }
  return true;
}

bool make_stored_name(const char* input, char* stored, PackProblem* why) {
  MemberPath path;
  return judge_stored_name(input, stored, &path, why);
}

bool judge_stored_name(const char* input, char* stored, MemberPath* path, PackProblem* why) {
  // The stored form is judged whole, however long: room for the most it
  // can be, twice the input (platform/member_names.h), on the stack for any
  // name a list can hold.
  const std::size_t capacity = 2 * std::strlen(input) + 1;
  char on_stack[2 * 1024 + 1];
  std::unique_ptr<char[], FreeBlock> on_heap;
  if (capacity > sizeof on_stack) {
    on_heap.reset(static_cast<char*>(std::malloc(capacity)));
  }
  char* converted = capacity <= sizeof on_stack ? on_stack : on_heap.get();
  std::size_t length = 0;
  const int made = converted != nullptr ? stored_member_name(input, converted, capacity, &length)
                                        : kStoredNameTooLong;
  if (made == kStoredNameNotShiftJis) {
    *why = PackProblem::kNotShiftJis;
    return false;
  }
  if (made != kStoredNameMade) {
    *why = PackProblem::kNameTooLong;  // longer than the memory it would take
    return false;
  }
  if (!judge_packable_name(converted, path, why)) {
    return false;
  }
  std::memcpy(stored, converted, length + 1);
  return true;
}

NameKeys::~NameKeys() {
  std::free(bytes);
  std::free(start);
  std::free(order);
}

bool reserve_name_keys(NameKeys* keys, int count) {
  const auto members_count = static_cast<std::size_t>(count);
  keys->start =
      static_cast<std::uint32_t*>(std::malloc((members_count + 1) * sizeof(std::uint32_t)));
  keys->order = static_cast<int*>(std::malloc(members_count * sizeof(int)));
  keys->capacity = members_count * 8;
  keys->bytes = static_cast<char*>(std::malloc(keys->capacity));
  keys->used = 0;
  keys->count = 0;
  if (keys->start == nullptr || keys->order == nullptr || keys->bytes == nullptr) {
    return false;
  }
  keys->start[0] = 0;
  return true;
}

bool add_name_key(NameKeys* keys, const MemberPath& path) {
  char key[kMaxNameKeyBytes];
  const std::size_t length = member_name_key(path, key);
  if (keys->capacity - keys->used < length) {
    const std::size_t capacity = std::max(keys->capacity * 2, keys->used + length);
    char* grown = static_cast<char*>(std::realloc(keys->bytes, capacity));
    if (grown == nullptr) {
      return false;
    }
    keys->bytes = grown;
    keys->capacity = capacity;
  }
  std::memcpy(keys->bytes + keys->used, key, length);
  keys->used += length;
  ++keys->count;
  keys->start[static_cast<std::size_t>(keys->count)] = static_cast<std::uint32_t>(keys->used);
  return true;
}

SameNames find_same_keys(const NameKeys& keys) {
  SameNames same;
  if (keys.count >= 2 && first_repeat(keys, keys.count, &same.earlier, &same.later)) {
    same.found = kNamesSame;
  }
  return same;
}

int find_same_names(const PackMember* members, int count, int* earlier, int* later) {
  if (count < 2) {
    return kNamesDistinct;
  }
  NameKeys keys;
  if (!gather_keys(members, count, &keys)) {
    return kArchiveNoMemory;
  }
  return first_repeat(keys, count, earlier, later) ? kNamesSame : kNamesDistinct;
}

int count_lost_names(const PackMember* members, int count, const char* const* old_names,
                     int old_count, int* first_lost) {
  *first_lost = -1;
  NameKeys keys;
  if (!gather_keys(members, count, &keys)) {
    return kArchiveNoMemory;
  }
  sort_by_key(keys, count);
  int lost = 0;
  for (int i = 0; i < old_count; ++i) {
    if (find_name(keys, count, old_names[i]) < 0) {
      if (lost == 0) {
        *first_lost = i;
      }
      ++lost;
    }
  }
  return lost;
}

int match_old_names(const PackMember* members, int count, const char* const* old_names,
                    int old_count, int* matched) {
  NameKeys keys;
  if (!gather_keys(members, count, &keys)) {
    return kArchiveNoMemory;
  }
  sort_by_key(keys, count);
  for (int i = 0; i < old_count; ++i) {
    matched[i] = find_name(keys, count, old_names[i]);
  }
  return 0;
}
