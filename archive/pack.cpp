// Packing: the write passes, after the names and the inputs are checked.
#include "archive/pack.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/held_inputs.h"
#include "archive/io_buffer.h"
#include "archive/pack_inputs.h"
#include "archive/pack_names.h"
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

bool put_directory(OutputBuffer* out, const PackMember* members, const CheckedInput* checked,
                   int count) {
  unsigned char bytes[kEntryBytes];
  encode_int32(count, bytes);
  if (!put_bytes(out, bytes, kCountBytes)) {
    return false;
  }
  // The plan the first pass made, made again: every member has its place.
  ArchivePlan plan = begin_archive_plan(count);
  for (int i = 0; i < count; ++i) {
    std::int32_t offset = 0;
    static_cast<void>(place_member(&plan, checked[i].size, &offset));
    encode_entry(members[i].name, static_cast<int>(std::strlen(members[i].name)), checked[i].size,
                 offset, bytes);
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

bool write_archive(const PackMember* members, CheckedInput* checked, int count,
                   const char* archive_path, const PackReport& report) {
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

int pack_members(const PackInputs& inputs, const char* archive_path, const PackReport& report) {
  const int count = inputs.count;
  if (count > kMaxEntries) {
    report.refused(report.context, PackProblem::kTooMany, nullptr);
    return kPackRefused;
  }
  if (!inputs.names_stored) {
    report.refused(report.context, PackProblem::kBadName, "");
    return kPackRefused;
  }
  int earlier = 0;
  int later = 0;
  switch (find_same_names(inputs.members, count, &earlier, &later)) {
    case kNamesDistinct:
      break;
    case kNamesSame:
      report.same_name(report.context, inputs.members[earlier], inputs.members[later]);
      return kPackRefused;
    default:
      report.refused(report.context, PackProblem::kNoMemory, archive_path);
      return kPackRefused;
  }
  // A pipe, socket or device at the archive's name is refused before any
  // input is opened: the rename would drop it.
  if (!may_replace_node(archive_path)) {
    report.refused(report.context, PackProblem::kCannotCreate, archive_path);
    return kPackRefused;
  }
  CheckedInputs checked;
  if (!check_inputs(inputs.members, count, archive_path, &checked, report) ||
      !write_archive(inputs.members, checked.inputs, count, archive_path, report)) {
    return kPackRefused;
  }
  return count;
}
