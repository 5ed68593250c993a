// Packing: the write passes, after the names and the inputs are checked.
#include "archive/pack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "archive/held_inputs.h"
#include "archive/io_buffer.h"
#include "archive/pack_inputs.h"
#include "archive/pack_names.h"
#include "archive/pack_writer.h"
#include "archive/rules.h"
#include "platform/files.h"
#include "platform/input_files.h"
#include "platform/member_names.h"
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

// Entry `i` of the archive written: `entries[i]`, or, with no `entries` (a
// packing, whose entry i is member i), the one that member i makes, so that
// a packing of 65,535 members keeps no second record of each.
WrittenEntry entry_at(const WrittenEntry* entries, const PackMember* members,
                      const CheckedInput* checked, int i) {
  return entries != nullptr ? entries[i] : WrittenEntry{members[i].name, checked[i].size, i, 0};
}

bool put_directory(OutputBuffer* out, const WrittenEntry* entries, int count,
                   const PackMember* members, const CheckedInput* checked) {
  unsigned char bytes[kEntryBytes];
  encode_int32(count, bytes);
  if (!put_bytes(out, bytes, kCountBytes)) {
    return false;
  }
  // The plan the first pass made, made again: every entry has its place.
  ArchivePlan plan = begin_archive_plan(count);
  for (int i = 0; i < count; ++i) {
    const WrittenEntry entry = entry_at(entries, members, checked, i);
    std::int32_t offset = 0;
    static_cast<void>(place_member(&plan, entry.size, &offset));
    encode_entry(entry.name, static_cast<int>(std::strlen(entry.name)), entry.size, offset, bytes);
    if (!put_bytes(out, bytes, kEntryBytes)) {
      return false;
    }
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
  const int opened = reopen_input_file(member.path, in);
  if (opened != kInputOpened) {
    report.refused(
        report.context,
        opened == kInputNoDescriptor ? PackProblem::kNoDescriptor : PackProblem::kCannotOpen,
        member.path);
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

// A stretch this long of the old archive is appended without passing
// through the buffer, where the system can (replacement_copy_from()),
// which measured faster for an update than reads through the buffer
// (bench/README.md); a shorter one costs less as one more copy into the
// buffer than as a flush of it.
constexpr std::int64_t kDirectCopyBytes = std::int64_t{1} << 20;

// Reads `length` bytes of the old archive from its byte `from` into the
// archive, through the buffer. A read that ends early is the archive
// changed when its state tells so, else a failed read.
CopyResult copy_stretch(HeldArchive* old, std::int64_t from, std::int64_t length,
                        OutputBuffer* out) {
  std::int64_t copied = 0;
  if (length >= kDirectCopyBytes) {
    if (out->used > 0 && !flush_output(out)) {
      return CopyResult::kWriteFailed;
    }
    copied = replacement_copy_from(out->file, &old->file, from, length);
    if (out->file->write_failed) {
      return CopyResult::kWriteFailed;
    }
  }
  while (copied < length) {
    if (out->used == out->buffer.capacity && !flush_output(out)) {
      return CopyResult::kWriteFailed;
    }
    const std::int64_t want = std::min(length - copied, out->buffer.capacity - out->used);
    const std::int64_t got =
        read_input_at(&old->file, from + copied, out->buffer.bytes + out->used, want);
    out->used += got;
    copied += got;
    if (got < want) {
      InputState now{};
      return read_input_state(&old->file, &now) && now.size == old->state.size
                 ? CopyResult::kUnreadable
                 : CopyResult::kChanged;
    }
  }
  return CopyResult::kStored;
}

// Copies the old entries from `*next` on whose bytes follow each other in
// the old archive as they do in the new one, as one stretch, and moves
// `*next` past them. Returns false after reporting why they cannot be
// copied.
bool put_old_entries(const WrittenEntry* entries, int count, int* next, HeldArchive* old,
                     SecondPass* pass) {
  const std::int64_t from = entries[*next].from;
  std::int64_t length = 0;
  int end = *next;
  while (end < count && entries[end].input < 0 && entries[end].from == from + length) {
    length += entries[end].size;
    ++end;
  }
  *next = end;
  PackProblem problem = PackProblem::kCannotWrite;
  switch (copy_stretch(old, from, length, pass->out)) {
    case CopyResult::kStored:
      return true;
    case CopyResult::kChanged:
      problem = PackProblem::kChanged;
      break;
    case CopyResult::kUnreadable:
      problem = PackProblem::kUnreadable;
      break;
    case CopyResult::kWriteFailed:
      break;
  }
  pass->report->refused(pass->report->context, problem, pass->archive_path);
  return false;
}

// The second pass: every entry's bytes, each input held to what the first
// pass saw.
bool put_entries(const WrittenEntry* entries, int count, const PackMember* members,
                 CheckedInput* checked, HeldArchive* old, OutputBuffer* out,
                 const char* archive_path, const PackReport& report) {
  int most_open = 0;
  for (int i = 0; i < count; ++i) {
    const int input = entry_at(entries, members, checked, i).input;
    most_open += input >= 0 && checked[input].held ? 1 : 0;
  }
  SecondPass pass{out, archive_path, &report, kNoInputRun, 0, most_open};
  bool ok = true;
  int next = 0;
  while (next < count && ok) {
    const int input = entry_at(entries, members, checked, next).input;
    if (input < 0) {
      ok = put_old_entries(entries, count, &next, old, &pass);
    } else {
      ok = put_member(members[input], &checked[input], next, count, &pass);
      ++next;
    }
  }
  close_input_run(&pass.read);
  return ok;
}

// After the old archive's last byte: whether it is still the file opened,
// as it was then, and the file at its name. It is closed either way, as
// the rename needs on Windows.
bool old_archive_unchanged(HeldArchive* old, const char* archive_path) {
  InputState now{};
  const bool read = read_input_state(&old->file, &now);
  close_input_file(&old->file);
  old->open = false;
  const auto same = [old](const InputState& state) {
    return state.size == old->state.size && same_times(state.times, old->state.times) &&
           same_file(state.identity, old->state.identity);
  };
  InputState here{};
  return read && same(now) && inspect_input_here(archive_path, &here) == kInputOpened && same(here);
}

// The entries of a packing: every member from its input, in order.
bool pack_checked(const PackInputs& inputs, CheckedInput* checked, const char* archive_path,
                  const PackReport& report) {
  return write_archive(nullptr, inputs.count, inputs.members, checked, nullptr, archive_path,
                       report);
}

}  // namespace

HeldArchive::~HeldArchive() {
  if (open) {
    close_input_file(&file);
  }
}

bool write_archive(const WrittenEntry* entries, int count, const PackMember* members,
                   CheckedInput* checked, HeldArchive* old, const char* archive_path,
                   const PackReport& report) {
  ReplacementFile file{};
  if (replacement_open(archive_path, Durability::kWhenReplacing, &file) != kReplaceOk) {
    report.refused(
        report.context,
        open_lacked_descriptor() ? PackProblem::kNoDescriptor : PackProblem::kCannotCreate,
        archive_path);
    return false;
  }
  OutputBuffer out;
  out.file = &file;
  acquire_io_buffer(&out.buffer);
  out.used = 0;
  bool ok = true;
  if (!put_directory(&out, entries, count, members, checked)) {
    report.refused(report.context, PackProblem::kCannotWrite, archive_path);
    ok = false;
  }
  ok = ok && put_entries(entries, count, members, checked, old, &out, archive_path, report);
  if (ok && old != nullptr && old->open && !old_archive_unchanged(old, archive_path)) {
    report.refused(report.context, PackProblem::kChanged, archive_path);
    ok = false;
  }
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

bool may_pack(const PackInputs& inputs, const char* archive_path, const PackReport& report) {
  const int count = inputs.count;
  if (count > kMaxEntries) {
    report.refused(report.context, PackProblem::kTooMany, nullptr);
    return false;
  }
  if (!inputs.names_stored) {
    report.refused(report.context, PackProblem::kBadName, "");
    return false;
  }
  const SameNames& same = inputs.same_names;
  switch (same.found) {
    case kNamesDistinct:
      break;
    case kNamesSame:
      report.same_name(report.context, inputs.members[same.earlier], inputs.members[same.later]);
      return false;
    default:
      report.refused(report.context, PackProblem::kNoMemory, archive_path);
      return false;
  }
  // A pipe, socket or device at the archive's name is refused before any
  // input is opened: the rename would drop it.
  if (!may_replace_node(archive_path)) {
    report.refused(report.context, PackProblem::kCannotCreate, archive_path);
    return false;
  }
  return true;
}

int pack_members(const PackInputs& inputs, const char* archive_path, const PackReport& report) {
  CheckedInputs checked;
  if (!may_pack(inputs, archive_path, report) ||
      !check_inputs(inputs.members, inputs.count, archive_path, &checked, report) ||
      !pack_checked(inputs, checked.inputs, archive_path, report)) {
    return kPackRefused;
  }
  return inputs.count;
}
