// The format's rules on bytes in memory.
#include "archive/rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "archive/pack_names.h"

namespace {

// The arrays it owns come from std::malloc, so they must go back through std::free; unique_ptr's
// default delete[] would not match.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

// The names of `members` as PackMembers, which find_same_names() reads.
int find_planned_same_names(const PlannedMember* members, int count, int* earlier, int* later) {
  // At least one record is asked for, since std::malloc(0) may return null, which the check below
  // would take for a lack of memory.
  std::unique_ptr<PackMember[], FreeBlock> named(static_cast<PackMember*>(
      std::malloc(static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(PackMember))));
  if (named == nullptr) {
    return kArchiveNoMemory;
  }
  for (int i = 0; i < count; ++i) {
    // Only the pointer to each name is copied, so the names must stay alive until
    // find_same_names() returns.
    named[static_cast<std::size_t>(i)] = {nullptr, members[i].name};
  }
  return find_same_names(named.get(), count, earlier, later);
}

}  // namespace

int parse_entry_count(const unsigned char* bytes, std::size_t length) {
  if (length < kCountBytes) {
    return kLoadShortRead;
  }
  const std::int32_t count = decode_int32(bytes);
  // A count below 0 must be caught before it is returned: a stored -1 would otherwise come out as
  // kLoadShortRead.
  if (count < 0) {
    return kLoadNegativeCount;
  }
  return count > kMaxEntries ? kLoadTooMany : count;
}

void decode_entry(const unsigned char* bytes, ArchiveEntry* entry) {
  // A name may fill its whole field with no NUL of its own; the extra byte set next ends it in
  // every case.
  std::memcpy(entry->name, bytes, kEntryNameBytes);
  entry->name[kEntryNameBytes] = '\0';
  entry->selected = 0;
  entry->size = decode_int32(bytes + kEntrySizeField);
  entry->offset = decode_int32(bytes + kEntryOffsetField);
}

// Both length checks come before the first entry is decoded, so a failure leaves `entries`
// untouched.
int parse_directory(const unsigned char* bytes, std::size_t length, ArchiveEntry* entries) {
  const int count = parse_entry_count(bytes, length);
  if (count < 0) {
    return count;
  }
  // directory_end() of at most kMaxEntries fits any size_t.
  if (length < static_cast<std::size_t>(directory_end(count))) {
    return kLoadShortRead;
  }
  for (int i = 0; i < count; ++i) {
    // Entry i starts where a directory of i entries would end.
    decode_entry(bytes + directory_end(i), &entries[i]);
  }
  return count;
}

// In an archive of 100 bytes, offset 90 with size 20 is kShort, offset 100 with size 0 is
// kComplete, and offset 100 with size 1 is kOutside.
DataState entry_data_state(const ArchiveEntry& entry, std::int64_t archive_size) {
  // An empty member needs no byte, but its offset must still lie in the
  // archive: the end itself counts, as an empty block there.
  const bool starts_inside =
      entry.offset >= 0 &&
      (entry.offset < archive_size || (entry.offset == archive_size && entry.size == 0));
  // A negative size has to stop here, as the comparison below would find it small enough and call
  // the entry complete.
  if (entry.size < 0 || !starts_inside) {
    return DataState::kOutside;
  }
  // Both fit 32 bits, so their difference cannot overflow 64.
  return entry.size > archive_size - entry.offset ? DataState::kShort : DataState::kComplete;
}

std::int64_t entry_bytes_held(const ArchiveEntry& entry, std::int64_t archive_size) {
  switch (entry_data_state(entry, archive_size)) {
    case DataState::kComplete:
      return entry.size;
    case DataState::kShort:
      // With 100 bytes in the archive, an entry of size 20 at offset 90 gives 10.
      return archive_size - entry.offset;
    case DataState::kOutside:
      break;
  }
  return 0;
}

EntryState entry_state(const ArchiveEntry& entry, std::int64_t archive_size, NameRules rules) {
  MemberPath path;
  member_path(entry.name, rules, &path);
  switch (path.verdict) {
    case PathVerdict::kLands:
      break;
    case PathVerdict::kUnsafe:
      return EntryState::kUnsafe;
    case PathVerdict::kNamesNoFile:
      return EntryState::kNamesNoFile;
  }
  switch (entry_data_state(entry, archive_size)) {
    case DataState::kComplete:
      return EntryState::kComplete;
    case DataState::kShort:
      return EntryState::kShort;
    case DataState::kOutside:
      break;
  }
  return EntryState::kOutside;
}

ArchivePlan begin_archive_plan(int count) { return ArchivePlan{directory_end(count)}; }

bool place_member(ArchivePlan* plan, std::int64_t size, std::int32_t* offset) {
  // The size is compared with the room left, not added to the end first, so a huge size cannot
  // overflow the sum. A member that fills the room exactly is accepted.
  if (size > kMaxArchiveBytes - plan->end) {
    return false;
  }
  *offset = static_cast<std::int32_t>(plan->end);
  plan->end += size;
  return true;
}

// `directory` is written only after every check has passed, so a refusal leaves it as it was; a
// kTooLarge refusal may still have set the offsets of the members before `*failed`.
int plan_archive(PlannedMember* members, int count, unsigned char* directory, PackProblem* why,
                 int* failed, int* earlier) {
  *failed = -1;
  if (count > kMaxEntries) {
    *why = PackProblem::kTooMany;
    return kArchivePlanRefused;
  }
  for (int i = 0; i < count; ++i) {
    if (!is_packable_name(members[i].name, why)) {
      *failed = i;
      return kArchivePlanRefused;
    }
  }
  // `failed` is passed as the later of the two names, so a clash fills both indexes in this one
  // call.
  const int same = find_planned_same_names(members, count, earlier, failed);
  if (same != kNamesDistinct) {
    return same == kNamesSame ? kArchivePlanSameName : kArchiveNoMemory;
  }
  ArchivePlan plan = begin_archive_plan(count);
  for (int i = 0; i < count; ++i) {
    if (!place_member(&plan, members[i].size, &members[i].offset)) {
      *why = PackProblem::kTooLarge;
      *failed = i;
      return kArchivePlanRefused;
    }
  }
  encode_int32(count, directory);
  for (int i = 0; i < count; ++i) {
    const PlannedMember& member = members[i];
    encode_entry(member.name, static_cast<int>(std::strlen(member.name)),
                 static_cast<std::int32_t>(member.size), member.offset,
                 directory + directory_end(i));
  }
  return kArchivePlanned;
}
