// Packing.
#include "archive/pack.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/io_buffer.h"
#include "platform/files.h"
#include "platform/input_files.h"
#include "platform/member_names.h"
#include "platform/member_path.h"
#include "platform/replacement.h"

// A stored name is an entry's name, and a local name has room for it.
static_assert(kMaxStoredNameBytes == kEntryNameBytes, "stored names fill an entry's name field");

namespace {

// The archive is written through one buffer: a run of small members costs
// one write for all of them, and a large member one write per buffer.
struct OutputBuffer {
  ReplacementFile* file;
  IoBuffer buffer;
  std::int64_t used;  // bytes of the buffer not written out yet
};

bool flush_output(OutputBuffer* out) {
  replacement_write(out->file, out->buffer.bytes, static_cast<std::size_t>(out->used));
  out->used = 0;
  return !out->file->write_failed;
}

bool put_bytes(OutputBuffer* out, const unsigned char* bytes, std::int64_t length) {
  if (out->buffer.capacity - out->used < length && !flush_output(out)) {
    return false;
  }
  std::memcpy(out->buffer.bytes + out->used, bytes, static_cast<std::size_t>(length));
  out->used += length;
  return true;
}

// What the first pass learns of a member. An input the run may keep open
// is opened and stays open for the second pass, which then reads what was
// checked; any other is only looked up (an open and a close more would
// double the cost of a tiny member), and the second pass opens it and holds
// it to the identity the first pass saw. Either way its size and times are
// compared again after its last byte. 40 bytes, for each of up to 65,535
// members: the identity of a held input is its descriptor's.
struct CheckedInput {
  InputTimes times;
  std::int32_t size;
  bool held;
  union {
    InputFile file;         // when held
    FileIdentity identity;  // when not
  };
};

// Whether `now` is the input as the first pass found it, by its size and
// times; the identity is the caller's to compare where it can differ.
bool as_checked(const CheckedInput& checked, const InputState& now) {
  return now.size == checked.size && same_times(now.times, checked.times);
}

// Closes the last held inputs before `end`, up to `most` of them, which the
// second pass then opens again and holds to the identity they had.
void give_back_held(CheckedInput* checked, int end, int most) {
  for (int i = end - 1; i >= 0 && most > 0; --i) {
    if (!checked[i].held) {
      continue;
    }
    InputFile file = checked[i].file;
    InputState state{};
    if (!read_input_state(&file, &state)) {
      continue;  // kept: the second pass reads what it holds
    }
    close_input_file(&file);
    checked[i].held = false;
    checked[i].identity = state.identity;  // the size and times stay as checked
    --most;
  }
}

// Opens the input to hold it, or only looks it up; `hold` is cleared when
// the run can hold no more files open than it does.
int open_or_inspect(const char* path, bool* hold, InputFile* in, InputState* state) {
  if (*hold) {
    const int opened = open_input_file(path, in, state);
    if (opened != kInputNoDescriptor) {
      return opened;
    }
    *hold = false;
  }
  return inspect_input_file(path, state);
}

// Checks one member, holding it open when `*hold` is set (and stays set).
// Returns false after reporting why it cannot be packed.
bool check_member(const PackMember& member, const FileIdentity* archive, bool* hold,
                  std::int64_t* total, CheckedInput* checked, const PackReport& report) {
  InputFile in{};
  InputState state{};
  const int opened = open_or_inspect(member.path, hold, &in, &state);
  if (opened != kInputOpened) {
    report.refused(report.context,
                   opened == kInputNotRegular ? PackProblem::kNotRegular : PackProblem::kCannotOpen,
                   member.path);
    return false;
  }
  PackProblem problem = PackProblem::kTooLarge;
  bool ok = true;
  if (archive != nullptr && same_file(state.identity, *archive)) {
    problem = PackProblem::kIsArchive;
    ok = false;
  } else if (state.size > kMaxArchiveBytes - *total) {
    ok = false;  // offsets are signed 32-bit: the archive must stay below 2 GiB
  }
  if (!ok && *hold) {
    close_input_file(&in);
  }
  if (!ok) {
    report.refused(report.context, problem, member.path);
    return false;
  }
  *total += state.size;
  checked->times = state.times;
  checked->size = static_cast<std::int32_t>(state.size);
  checked->held = *hold;
  if (*hold) {
    checked->file = in;
  } else {
    checked->identity = state.identity;
  }
  return true;
}

// Closes the inputs of `checked` that are still held open.
void close_held_inputs(CheckedInput* checked, int count) {
  for (int i = 0; i < count; ++i) {
    if (checked[i].held) {
      close_input_file(&checked[i].file);
      checked[i].held = false;
    }
  }
}

bool put_directory(OutputBuffer* out, const PackMember* members, const CheckedInput* checked,
                   int count) {
  unsigned char bytes[kEntryBytes];
  encode_int32(count, bytes);
  if (!put_bytes(out, bytes, kCountBytes)) {
    return false;
  }
  std::int64_t offset = directory_end(count);
  for (int i = 0; i < count; ++i) {
    encode_entry(members[i].name, static_cast<int>(std::strlen(members[i].name)), checked[i].size,
                 static_cast<std::int32_t>(offset), bytes);
    if (!put_bytes(out, bytes, kEntryBytes)) {
      return false;
    }
    offset += checked[i].size;
  }
  return true;
}

enum class CopyResult {
  kStored,       // the member's bytes are all in the buffer or the archive
  kChanged,      // the input read short or long, or its state moved: not what was checked
  kUnreadable,   // a read of the input failed
  kWriteFailed,  // a flush of the buffer into the archive failed
};

// Reads the member's `size` bytes into the archive, telling its progress.
// The last read asks for one byte more than is left, so that a file that
// grew is caught without a read of its own; a regular file that reads short
// is at its end. Each read goes into the buffer, which tells a failed read
// from a failed write: an in-kernel copy (copy_file_range, sendfile) would
// not, and measured slower into the archive's unaligned offsets
// (bench/README.md).
CopyResult copy_member(InputFile* in, std::int64_t size, OutputBuffer* out,
                       const PackReport& report) {
  report.progress(report.context, 0, size);
  std::int64_t copied = 0;
  bool at_end = false;
  while (!at_end) {
    // Room for the rest and the probe byte, where a flush can make it; a
    // member larger than the buffer fills what room there is first.
    const std::int64_t rest = size - copied + 1;
    const std::int64_t room = out->buffer.capacity - out->used;
    if (room < rest && out->used > 0 && (rest <= out->buffer.capacity || room == 0)) {
      if (!flush_output(out)) {
        return CopyResult::kWriteFailed;
      }
    }
    const std::int64_t want = std::min(rest, out->buffer.capacity - out->used);
    const std::int64_t got = read_input_bytes(in, out->buffer.bytes + out->used, want);
    if (got < 0) {
      return CopyResult::kUnreadable;
    }
    if ((got == 0 && copied < size) || copied + got > size) {
      return CopyResult::kChanged;
    }
    out->used += got;
    copied += got;
    at_end = copied == size && (got < want || got == 0);
    report.progress(report.context, copied, size);
  }
  return CopyResult::kStored;
}

// After the member's last byte: whether the input is still as it was
// checked. Its times are read again, since a file rewritten in place at its
// size reads as long as it was; `identity` is the file's as checked where
// the input was opened again for its copy, which may have found another.
CopyResult confirm_unchanged(InputFile* in, const CheckedInput& checked,
                             const FileIdentity* identity, CopyResult copied) {
  InputState now{};
  if (!read_input_state(in, &now)) {
    return CopyResult::kUnreadable;
  }
  const bool same =
      as_checked(checked, now) && (identity == nullptr || same_file(now.identity, *identity));
  if (!same && copied != CopyResult::kWriteFailed) {
    return CopyResult::kChanged;  // a read that failed on another file is that change
  }
  return copied;
}

// Opens a member that the first pass only looked up. Returns false after
// reporting when it cannot be opened; whether it is still the file that was
// checked, as it was, confirm_unchanged() tells after its copy.
bool open_checked(const PackMember& member, InputFile* in, const PackReport& report) {
  if (reopen_input_file(member.path, in) != kInputOpened) {
    report.refused(report.context, PackProblem::kCannotOpen, member.path);
    return false;
  }
  return true;
}

// What the second pass writes to, and the inputs it has read, which it
// closes together: a close of its own would be one of a tiny member's five
// calls (open, fstat, read, fstat, close). Those the first pass held are
// open already; the rest are opened one by one and kept open as long as no
// more are open than the first pass held, so that the run never needs more
// descriptors than the first pass had.
struct SecondPass {
  OutputBuffer* out;
  const char* archive_path;
  const PackReport* report;
  InputRun read;
  int read_count;  // at most how many files `read` holds
  int most_open;   // how many inputs the first pass held open
};

// Copies one member, held to what the first pass saw. Returns false after
// reporting why it cannot be stored.
bool put_member(const PackMember& member, CheckedInput* checked, int number, int count,
                SecondPass* pass) {
  InputFile in{};
  const bool held = checked->held;
  FileIdentity identity{};
  if (held) {
    in = checked->file;
    checked->held = false;
  } else {
    if (pass->read_count >= pass->most_open) {
      close_input_run(&pass->read);
      pass->read_count = 0;
    }
    identity = checked->identity;
    if (!open_checked(member, &in, *pass->report)) {
      return false;
    }
  }
  pass->report->started(pass->report->context, member, number, count);
  CopyResult result = copy_member(&in, checked->size, pass->out, *pass->report);
  if (result != CopyResult::kWriteFailed) {
    result = confirm_unchanged(&in, *checked, held ? nullptr : &identity, result);
  }
  close_input_later(&pass->read, &in);
  ++pass->read_count;
  switch (result) {
    case CopyResult::kStored:
      break;
    case CopyResult::kChanged:
      pass->report->refused(pass->report->context, PackProblem::kChanged, member.path);
      return false;
    case CopyResult::kUnreadable:
      pass->report->refused(pass->report->context, PackProblem::kUnreadable, member.path);
      return false;
    case CopyResult::kWriteFailed:
      pass->report->refused(pass->report->context, PackProblem::kCannotWrite, pass->archive_path);
      return false;
  }
  pass->report->stored(pass->report->context, member);
  return true;
}

// The second pass: the members' bytes, each held to what the first pass saw.
bool put_members(const PackMember* members, CheckedInput* checked, int count, OutputBuffer* out,
                 const char* archive_path, const PackReport& report) {
  int most_open = 0;
  for (int i = 0; i < count; ++i) {
    most_open += checked[i].held ? 1 : 0;
  }
  SecondPass pass{out, archive_path, &report, kNoInputRun, 0, most_open};
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    ok = put_member(members[i], &checked[i], i, count, &pass);
  }
  close_input_run(&pass.read);
  return ok;
}

// Whether the member stored as `name`, at `path`, can be an entry's name
// (is_storable_name()).
bool is_storable_path(const char* name, const MemberPath& path, PackProblem* why) {
  const std::size_t length = std::strlen(name);
  if (path.verdict == PathVerdict::kUnsafe) {
    *why = PackProblem::kUnsafeName;
  } else if (length > kEntryNameBytes) {
    *why = PackProblem::kNameTooLong;
  } else if (length == 0 || path.verdict == PathVerdict::kNamesNoFile) {
    *why = PackProblem::kBadName;  // extraction would skip it
  } else {
    return true;
  }
  return false;
}

// The members' name keys (member_name_key()), back to back.
struct NameKeys {
  char* bytes;
  std::uint32_t* start;  // where each member's key starts in `bytes`, and where the last ends
  int* order;            // member numbers, sorted by their keys
};

// Orders two members by their keys (compare_name_keys()). Returns <0, 0 or >0.
int compare_keys(const NameKeys& keys, int a, int b) {
  return compare_name_keys(keys.bytes + keys.start[a], keys.start[a + 1] - keys.start[a],
                           keys.bytes + keys.start[b], keys.start[b + 1] - keys.start[b]);
}

// Adds the key of `path` as member `i`'s. The block grows as they come:
// sized for the worst case, the keys of 65,535 members would take more
// memory than all the rest of a packing. Returns false when memory is
// short, and the block is then freed.
bool add_key(const MemberPath& path, int i, NameKeys* keys, std::size_t* capacity) {
  char key[kMaxNameKeyBytes];
  const std::size_t length = member_name_key(path, key);
  const std::size_t used = keys->start[i];
  if (*capacity - used < length) {
    *capacity = std::max(*capacity * 2, used + length);
    char* grown = static_cast<char*>(std::realloc(keys->bytes, *capacity));
    if (grown == nullptr) {
      std::free(keys->bytes);
      keys->bytes = nullptr;
      return false;
    }
    keys->bytes = grown;
  }
  std::memcpy(keys->bytes + used, key, length);
  keys->start[i + 1] = static_cast<std::uint32_t>(used + length);
  return true;
}

// Finds the first member whose name an earlier member has, by their keys:
// sorted by key, and within a key by number, each run of one key starts
// with its earliest member and then the one after it, so no pair of the
// 65,535 names is compared but in the sort. Returns false when there is
// none; else `*earlier` and `*later`.
bool find_same_names(const NameKeys& keys, int count, int* earlier, int* later) {
  for (int i = 0; i < count; ++i) {
    keys.order[i] = i;
  }
  std::sort(keys.order, keys.order + count, [&keys](int a, int b) {
    const int order = compare_keys(keys, a, b);
    return order != 0 ? order < 0 : a < b;
  });
  *later = -1;
  int run_start = 0;
  for (int i = 1; i < count; ++i) {
    const int previous = keys.order[i - 1];
    const int member = keys.order[i];
    if (compare_keys(keys, previous, member) != 0) {
      run_start = i;
    } else if (i == run_start + 1 && (*later < 0 || member < *later)) {
      *earlier = previous;
      *later = member;
    }
  }
  return *later >= 0;
}

// Checks every member's name, from its path (member_path(), made once for
// each): that it can be stored (is_storable_name()), and that it is a file
// of its own when extracted: two names that the system reads as one (X and
// ./X; on some systems a and A) would be written to one file, which the
// way back would then store twice. Returns false after reporting the first
// name that cannot be stored, else the first pair, or when memory is short.
bool check_names(const PackMember* members, int count, const char* archive_path,
                 const PackReport& report) {
  const auto members_count = static_cast<std::size_t>(count);
  std::size_t capacity = members_count * 8;
  NameKeys keys{
      static_cast<char*>(std::malloc(capacity > 0 ? capacity : 1)),
      static_cast<std::uint32_t*>(std::malloc((members_count + 1) * sizeof(std::uint32_t))),
      static_cast<int*>(std::malloc(members_count > 0 ? members_count * sizeof(int) : 1))};
  bool held = keys.bytes != nullptr && keys.start != nullptr && keys.order != nullptr;
  if (held) {
    keys.start[0] = 0;
  }
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    MemberPath path;
    member_path(members[i].name, kSystemNameRules, &path);
    PackProblem why = PackProblem::kBadName;
    if (!is_storable_path(members[i].name, path, &why)) {
      report.refused(report.context, why, members[i].name);
      ok = false;
    } else if (held) {
      held = add_key(path, i, &keys, &capacity);
    }
  }
  if (ok && !held) {
    report.refused(report.context, PackProblem::kNoMemory, archive_path);
    ok = false;
  }
  int earlier = 0;
  int later = 0;
  if (ok && find_same_names(keys, count, &earlier, &later)) {
    report.same_name(report.context, members[earlier], members[later]);
    ok = false;
  }
  std::free(keys.bytes);
  std::free(keys.start);
  std::free(keys.order);
  return ok;
}

bool write_archive(const PackMember* members, CheckedInput* checked, int count,
                   const char* archive_path, const PackReport& report) {
  ReplacementFile file{};
  if (replacement_open(archive_path, Durability::kWhenReplacing, &file) != kReplaceOk) {
    report.refused(report.context, PackProblem::kCannotCreate, archive_path);
    return false;
  }
  OutputBuffer out;
  out.file = &file;
  acquire_io_buffer(&out.buffer);
  out.used = 0;
  bool ok = true;
  if (!put_directory(&out, members, checked, count)) {
    report.refused(report.context, PackProblem::kCannotWrite, archive_path);
    ok = false;
  }
  ok = ok && put_members(members, checked, count, &out, archive_path, report);
  if (ok) {
    flush_output(&out);
    if (replacement_commit(&file, archive_path) != kReplaceOk) {
      report.refused(report.context, PackProblem::kCannotWrite, archive_path);
      ok = false;
    }
  } else {
    replacement_abandon(&file);
  }
  release_io_buffer(&out.buffer);
  return ok;
}

}  // namespace

bool is_storable_name(const char* name, PackProblem* why) {
  MemberPath path;
  member_path(name, kSystemNameRules, &path);
  return is_storable_path(name, path, why);
}

bool make_stored_name(const char* input, char* stored, PackProblem* why) {
  // The stored form is judged whole, however long: room for the most it
  // can be, twice the input (platform/member_names.h), on the stack for any name a list
  // can hold.
  const std::size_t capacity = 2 * std::strlen(input) + 1;
  char on_stack[2 * 1024 + 1];
  char* converted =
      capacity <= sizeof on_stack ? on_stack : static_cast<char*>(std::malloc(capacity));
  std::size_t length = 0;
  const int made = converted != nullptr ? stored_member_name(input, converted, capacity, &length)
                                        : kStoredNameTooLong;
  bool storable = false;
  if (made == kStoredNameNotShiftJis) {
    *why = PackProblem::kNotShiftJis;
  } else if (made != kStoredNameMade) {
    *why = PackProblem::kNameTooLong;  // longer than the memory it would take
  } else if (is_storable_name(converted, why)) {
    std::memcpy(stored, converted, length + 1);
    storable = true;
  }
  if (converted != on_stack) {
    std::free(converted);
  }
  return storable;
}

int pack_members(const PackMember* members, int count, const char* archive_path,
                 const PackReport& report) {
  if (count > kMaxEntries) {
    report.refused(report.context, PackProblem::kTooMany, nullptr);
    return kPackRefused;
  }
  // Names first: a name that cannot be stored costs no input an open.
  if (!check_names(members, count, archive_path, report)) {
    return kPackRefused;
  }
  auto* checked = static_cast<CheckedInput*>(
      std::malloc(static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(CheckedInput)));
  if (checked == nullptr) {
    report.refused(report.context, PackProblem::kNoMemory, archive_path);
    return kPackRefused;
  }
  FileIdentity identity{};
  const FileIdentity* archive = path_identity(archive_path, &identity) ? &identity : nullptr;
  // Each input held open from its check to its copy costs one open instead
  // of two, which is most of the time a run of tiny members takes.
  const int held = reserve_open_inputs(count);
  std::int64_t total = directory_end(count);
  bool ok = true;
  int checked_count = 0;
  bool hold = held > 0;
  for (; checked_count < count && ok; ++checked_count) {
    const bool holding = hold && checked_count < held;
    hold = holding;
    ok = check_member(members[checked_count], archive, &hold, &total, &checked[checked_count],
                      report);
    if (holding && !hold) {
      give_back_held(checked, checked_count, kInputsGivenBack);
    }
  }
  if (!ok) {
    --checked_count;  // the member that failed holds nothing
  }
  ok = ok && write_archive(members, checked, count, archive_path, report);
  close_held_inputs(checked, checked_count);
  std::free(checked);
  return ok ? count : kPackRefused;
}
