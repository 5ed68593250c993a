// Updating an archive in place.
#include "archive/pack_update.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "archive/held_inputs.h"
#include "archive/pack_inputs.h"
#include "archive/pack_names.h"
#include "archive/pack_writer.h"
#include "platform/input_files.h"
#include "platform/replacement.h"

namespace {

// Merges a set of inputs into an existing archive and has the result written as a whole new
// archive. update_members() drives it: it opens the old archive, reads its directory through the
// held handle, and has plan_update() pair old entries with inputs. Only then are the inputs
// checked, since their sizes are needed to lay the result out before write_archive() gets it.
// Refusals take two channels: some go through `report` and return kPackRefused, the others are
// left in `refusal` for the caller and return kUpdateRefusedForArchive.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

// The deleter only calls free(), so T must be a type that needs no destructor run.
template <typename T>
using Block = std::unique_ptr<T[], FreeBlock>;

// `count` records of T from the heap, at least one; null when memory is short.
template <typename T>
Block<T> allocate(std::int64_t count) {
  // A request for no records still asks for one, because malloc(0) may return null and callers
  // read null as memory being short.
  return Block<T>(
      static_cast<T*>(std::malloc(static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(T))));
}

// The first old entry the packer would not take back as it stands.
// Returns false with `*refusal` set when there is one.
bool find_unpackable_entry(const ArchiveEntry* entries, int count, std::int64_t archive_size,
                           UpdateRefusal* refusal) {
  for (int i = 0; i < count; ++i) {
    // The packer's own reason is not passed on; whichever name rule is broken, the refusal is
    // kMemberBadName with the entry's number.
    PackProblem why = PackProblem::kBadName;
    if (!is_packable_name(entries[i].name, &why)) {
      *refusal = {UpdateProblem::kMemberBadName, -1, i, -1};
      return false;
    }
    if (entry_data_state(entries[i], archive_size) != DataState::kComplete) {
      *refusal = {UpdateProblem::kMemberNotWhole, -1, i, -1};
      return false;
    }
  }
  return true;
}

// For each input, the first two old entries that have its name (-1 for
// none), from `matched` (match_old_names()). Returns false with `*refusal`
// set for the first input that has two.
bool find_input_of_two(const int* matched, int old_count, int input_count, int* first, int* second,
                       UpdateRefusal* refusal) {
  for (int j = 0; j < input_count; ++j) {
    first[j] = -1;
    second[j] = -1;
  }
  // A third entry with the same name is not recorded, as two are enough to refuse. With `matched`
  // {2, -1, 2, 2}, input 2 gets first 0 and second 2, and entry 3 changes nothing.
  for (int i = 0; i < old_count; ++i) {
    const int input = matched[i];
    if (input < 0) {
      continue;
    }
    if (first[input] < 0) {
      first[input] = i;
    } else if (second[input] < 0) {
      second[input] = i;
    }
  }
  // Goes by input number, so the refusal names the lowest input with two entries, even if another
  // input's pair comes earlier in the archive.
  for (int j = 0; j < input_count; ++j) {
    if (second[j] >= 0) {
      *refusal = {UpdateProblem::kTwoMembers, j, first[j], second[j]};
      return false;
    }
  }
  return true;
}

// Reads the old archive's directory through its handle into `*entries`.
// Returns the entry count, or a failure of parse_directory() (the file is
// no archive), or kArchiveNoMemory.
int read_old_directory(HeldArchive* old, Block<ArchiveEntry>* entries) {
  // The count is read alone first because it decides how long the directory is. The second read
  // starts at 0 again, since parse_directory() takes the count and the entries as one block.
  unsigned char head[kCountBytes];
  const std::int64_t got_head =
      read_input_at(&old->file, 0, reinterpret_cast<char*>(head), kCountBytes);
  const int count = parse_entry_count(head, static_cast<std::size_t>(got_head));
  if (count < 0) {
    return count;
  }
  const std::int64_t length = directory_end(count);
  Block<unsigned char> bytes = allocate<unsigned char>(length);
  *entries = allocate<ArchiveEntry>(count);
  if (bytes == nullptr || *entries == nullptr) {
    return kArchiveNoMemory;
  }
  const std::int64_t got =
      read_input_at(&old->file, 0, reinterpret_cast<char*>(bytes.get()), length);
  return parse_directory(bytes.get(), static_cast<std::size_t>(got), entries->get());
}

// Copies the names of the entries `refusal` concerns into `names`.
void copy_refused_names(const ArchiveEntry* entries, const UpdateRefusal& refusal,
                        char (*names)[kEntryNameBytes + 1]) {
  // Both names are emptied first, so a refusal that concerns one entry, or none, leaves an empty
  // string in the unused place.
  names[0][0] = '\0';
  names[1][0] = '\0';
  if (refusal.entry >= 0) {
    std::memcpy(names[0], entries[refusal.entry].name, sizeof names[0]);
  }
  if (refusal.other >= 0) {
    std::memcpy(names[1], entries[refusal.other].name, sizeof names[1]);
  }
}

// Opens the old archive. Returns 1 when it is open, 0 when nothing has the
// name, or -1 after a `refused` report or with `*refusal` set.
int open_old_archive(const char* archive_path, HeldArchive* old, const PackReport& report,
                     UpdateRefusal* refusal) {
  const int opened = open_input_file_here(archive_path, &old->file, &old->state);
  switch (opened) {
    case kInputOpened:
      old->open = true;
      return 1;
    case kInputIsLink:
      // Nothing is reported here: the problem set in `refusal` is how update_members() tells this
      // -1 from those already reported.
      refusal->problem = UpdateProblem::kArchiveIsLink;
      return -1;
    case kInputNotRegular:
      report.refused(report.context, PackProblem::kCannotCreate, archive_path);
      return -1;
    case kInputNoDescriptor:
      report.refused(report.context, PackProblem::kNoDescriptor, archive_path);
      return -1;
    default:
      // Only a name that nothing has leads to a new archive. A file that exists but cannot be
      // opened is refused, so it is not taken for a missing one and replaced.
      if (!replacement_target_exists(archive_path)) {
        return 0;
      }
      report.refused(report.context, PackProblem::kCannotOpen, archive_path);
      return -1;
  }
}

// The entries to write from the plan, sized by the old entries and the
// checked inputs, and laid out. Returns false with `*refusal` set when the
// archive would reach 2 GiB, or with kNone when memory is short.
bool lay_out_entries(const UpdateSource* sources, int planned, const ArchiveEntry* entries,
                     const PackInputs& inputs, const CheckedInput* checked, WrittenEntry* written,
                     UpdateRefusal* refusal) {
  Block<std::int64_t> sizes = allocate<std::int64_t>(planned);
  Block<std::int32_t> offsets = allocate<std::int32_t>(planned);
  if (sizes == nullptr || offsets == nullptr) {
    return false;
  }
  for (int k = 0; k < planned; ++k) {
    const UpdateSource& source = sources[k];
    const ArchiveEntry* old = source.old_entry >= 0 ? &entries[source.old_entry] : nullptr;
    // An input's size wins over the old entry's, since its bytes replace the old ones. An entry
    // without an input keeps its old size.
    const std::int32_t size = source.input >= 0 ? checked[source.input].size : old->size;
    // A replaced member keeps the name the archive already has: an old ./X updated from an input X
    // stays ./X. The name is a pointer into `entries` or the inputs, which must both outlive
    // `written`.
    written[k] = {old != nullptr ? old->name : inputs.members[source.input].name, size,
                  source.input, old != nullptr ? old->offset : 0};
    sizes[static_cast<std::size_t>(k)] = size;
  }
  // Only the verdict is used here; the offsets go when this function returns, and `written`
  // carries the old archive's offsets.
  if (!update_layout(sizes.get(), planned, offsets.get())) {
    *refusal = {UpdateProblem::kTooLarge, -1, -1, -1};
    return false;
  }
  return true;
}

}  // namespace

// Works on names and old entries alone and opens no input. `sources` needs room for old_count +
// input_count records, because the limit is tested after they are filled in. The inputs' names
// must already be known to be distinct, as match_old_names() requires.
int plan_update(const ArchiveEntry* old_entries, int old_count, std::int64_t archive_size,
                const PackMember* inputs, int input_count, UpdateSource* sources, int* planned,
                UpdateRefusal* refusal) {
  *refusal = {UpdateProblem::kNone, -1, -1, -1};
  *planned = 0;
  if (!find_unpackable_entry(old_entries, old_count, archive_size, refusal)) {
    return kUpdateRefused;
  }
  Block<const char*> names = allocate<const char*>(old_count);
  Block<int> matched = allocate<int>(old_count);
  Block<int> first = allocate<int>(input_count);
  Block<int> second = allocate<int>(input_count);
  if (names == nullptr || matched == nullptr || first == nullptr || second == nullptr) {
    return kArchiveNoMemory;
  }
  for (int i = 0; i < old_count; ++i) {
    names[static_cast<std::size_t>(i)] = old_entries[i].name;
  }
  if (match_old_names(inputs, input_count, names.get(), old_count, matched.get()) ==
      kArchiveNoMemory) {
    return kArchiveNoMemory;
  }
  if (!find_input_of_two(matched.get(), old_count, input_count, first.get(), second.get(),
                         refusal)) {
    return kUpdateRefused;
  }
  int count = 0;
  // Old entries keep their numbers and unmatched inputs follow in input order. For old A, B, C and
  // inputs B, D, `matched` is {-1, 0, -1} and the sources are {0, -1}, {1, 0}, {2, -1}, {-1, 1}.
  for (int i = 0; i < old_count; ++i) {
    sources[count++] = {i, matched[static_cast<std::size_t>(i)]};
  }
  for (int j = 0; j < input_count; ++j) {
    if (first[static_cast<std::size_t>(j)] < 0) {
      sources[count++] = {-1, j};
    }
  }
  if (count > kMaxEntries) {
    *refusal = {UpdateProblem::kTooMany, -1, -1, -1};
    return kUpdateRefused;
  }
  *planned = count;
  return kUpdatePlanned;
}

bool update_layout(const std::int64_t* sizes, int count, std::int32_t* offsets) {
  // The count comes first because the directory's length depends on it: one added member moves the
  // bytes of every member, kept ones included.
  ArchivePlan plan = begin_archive_plan(count);
  for (int i = 0; i < count; ++i) {
    if (!place_member(&plan, sizes[i], &offsets[i])) {
      return false;
    }
  }
  return true;
}

int update_members(const PackInputs& inputs, const char* archive_path, const PackReport& report,
                   UpdateCounts* counts, UpdateRefusal* refusal,
                   char (*names)[kEntryNameBytes + 1]) {
  *refusal = {UpdateProblem::kNone, -1, -1, -1};
  *counts = {0, 0, 0, false};
  if (!may_pack(inputs, archive_path, report)) {
    return kPackRefused;
  }
  HeldArchive old;
  const int opened = open_old_archive(archive_path, &old, report, refusal);
  if (opened == 0) {
    // Nothing to update: a new archive, as tar's -u makes one.
    const int stored = pack_members(inputs, archive_path, report);
    *counts = {stored, 0, stored, false};
    return stored;
  }
  if (opened < 0) {
    return refusal->problem != UpdateProblem::kNone ? kUpdateRefusedForArchive : kPackRefused;
  }
  Block<ArchiveEntry> entries;
  const int old_count = read_old_directory(&old, &entries);
  // Tested before the general negative case, or short memory would be told as kNotArchive.
  if (old_count == kArchiveNoMemory) {
    report.refused(report.context, PackProblem::kNoMemory, archive_path);
    return kPackRefused;
  }
  if (old_count < 0) {
    refusal->problem = UpdateProblem::kNotArchive;
    return kUpdateRefusedForArchive;
  }
  // Sized for the case where no input matches: 3 old entries and 2 inputs may need 5 records.
  Block<UpdateSource> sources =
      allocate<UpdateSource>(static_cast<std::int64_t>(old_count) + inputs.count);
  Block<WrittenEntry> written =
      allocate<WrittenEntry>(static_cast<std::int64_t>(old_count) + inputs.count);
  int planned = 0;
  const int plan = sources == nullptr || written == nullptr
                       ? kArchiveNoMemory
                       : plan_update(entries.get(), old_count, old.state.size, inputs.members,
                                     inputs.count, sources.get(), &planned, refusal);
  if (plan == kUpdateRefused) {
    // `names` is filled on this path alone; the other returns leave it untouched.
    copy_refused_names(entries.get(), *refusal, names);
    return kUpdateRefusedForArchive;
  }
  if (plan != kUpdatePlanned) {
    report.refused(report.context, PackProblem::kNoMemory, archive_path);
    return kPackRefused;
  }
  CheckedInputs checked;
  if (!check_inputs(inputs.members, inputs.count, archive_path, &checked, report)) {
    return kPackRefused;
  }
  if (!lay_out_entries(sources.get(), planned, entries.get(), inputs, checked.inputs, written.get(),
                       refusal)) {
    // lay_out_entries() returns false for two reasons, and a problem still at kNone means memory
    // was short.
    if (refusal->problem != UpdateProblem::kNone) {
      return kUpdateRefusedForArchive;
    }
    report.refused(report.context, PackProblem::kNoMemory, archive_path);
    return kPackRefused;
  }
  if (!write_archive(written.get(), planned, inputs.members, checked.inputs, &old, archive_path,
                     report)) {
    return kPackRefused;
  }
  counts->entries = planned;
  counts->updated = true;
  // A kept entry counts as neither replaced nor added. In the example of A, B, C with B, D, one is
  // replaced, one is added and `entries` is 4.
  for (int k = 0; k < planned; ++k) {
    const UpdateSource& source = sources[static_cast<std::size_t>(k)];
    counts->replaced += source.old_entry >= 0 && source.input >= 0 ? 1 : 0;
    counts->added += source.old_entry < 0 ? 1 : 0;
  }
  return planned;
}
