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

// The members' name keys (member_name_key()), back to back.
struct NameKeys {
  std::unique_ptr<char[], FreeBlock> bytes;
  std::unique_ptr<std::uint32_t[], FreeBlock> start;  // where each key starts, and the last ends
  std::unique_ptr<int[], FreeBlock> order;            // member numbers, sorted by their keys
};

// Orders two members by their keys (compare_name_keys()). Returns <0, 0 or >0.
int compare_keys(const NameKeys& keys, int a, int b) {
  const std::uint32_t* start = keys.start.get();
  return compare_name_keys(keys.bytes.get() + start[a], start[a + 1] - start[a],
                           keys.bytes.get() + start[b], start[b + 1] - start[b]);
}

// Gathers the keys of `members`. The block grows as they come: sized for
// the worst case, the keys of 65,535 members would take more memory than
// all the rest of a packing. Returns false when memory is short.
bool gather_keys(const PackMember* members, int count, NameKeys* keys) {
  const auto members_count = static_cast<std::size_t>(count);
  keys->start.reset(
      static_cast<std::uint32_t*>(std::malloc((members_count + 1) * sizeof(std::uint32_t))));
  keys->order.reset(static_cast<int*>(std::malloc(members_count * sizeof(int))));
  std::size_t capacity = members_count * 8;
  keys->bytes.reset(static_cast<char*>(std::malloc(capacity)));
  if (keys->start == nullptr || keys->order == nullptr || keys->bytes == nullptr) {
    return false;
  }
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    MemberPath path;
    member_path(members[i].name, kSystemNameRules, &path);
    char key[kMaxNameKeyBytes];
    const std::size_t length = member_name_key(path, key);
    if (capacity - used < length) {
      capacity = std::max(capacity * 2, used + length);
      char* grown = static_cast<char*>(std::realloc(keys->bytes.get(), capacity));
      if (grown == nullptr) {
        return false;
      }
      static_cast<void>(keys->bytes.release());
      keys->bytes.reset(grown);
    }
    std::memcpy(keys->bytes.get() + used, key, length);
    keys->start[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(used);
    used += length;
  }
  keys->start[members_count] = static_cast<std::uint32_t>(used);
  return true;
}

// Sorted by key, and within a key by number, each run of one key starts
// with its earliest member and then the one after it, so no pair of the
// 65,535 names is compared but in the sort. Returns false when there is
// none; else `*earlier` and `*later`.
bool first_repeat(const NameKeys& keys, int count, int* earlier, int* later) {
  int* order = keys.order.get();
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
  int* order = keys.order.get();
  for (int i = 0; i < count; ++i) {
    order[i] = i;
  }
  std::sort(order, order + count, [&keys](int a, int b) { return compare_keys(keys, a, b) < 0; });
}

// The member of `keys` (sorted by sort_by_key()) that has the key `key` of
// `length` bytes, or -1.
int find_key(const NameKeys& keys, int count, const char* key, std::size_t length) {
  const std::uint32_t* start = keys.start.get();
  const int* order = keys.order.get();
  const int* found = std::lower_bound(order, order + count, 0, [&](int member, int /*unused*/) {
    return compare_name_keys(keys.bytes.get() + start[member], start[member + 1] - start[member],
                             key, length) < 0;
  });
  const bool same = found != order + count &&
                    compare_name_keys(keys.bytes.get() + start[*found],
                                      start[*found + 1] - start[*found], key, length) == 0;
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
  const std::size_t length = std::strlen(name);
  const PathVerdict verdict = member_path_verdict(name);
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

bool is_packable_name(const char* name, PackProblem* why) {
  if (!is_storable_name(name, why)) {
    return false;
  }
  if (!is_listable_name(name)) {
    *why = PackProblem::kBadName;
    return false;
  }
  return true;
}

bool make_stored_name(const char* input, char* stored, PackProblem* why) {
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
  if (!is_packable_name(converted, why)) {
    return false;
  }
  std::memcpy(stored, converted, length + 1);
  return true;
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
