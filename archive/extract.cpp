// Entry extraction.
#include "archive/extract.h"

#include <algorithm>
#include <cstdint>

#include "archive/io_buffer.h"
#include "archive/member_folders.h"
#include "archive/results.h"
#include "archive/rules.h"
#include "platform/files.h"
#include "platform/member_files.h"
#include "platform/member_names.h"
#include "platform/member_path.h"

namespace {

// The archive is read through one window, and the members are written out
// of it: a run of small members costs one read for all of them and one write
// each, and a large member one read and one write per window. Reading and
// writing through a buffer beats an in-kernel copy here, whose splice path
// is slow from the unaligned offsets of this format's members.
struct ArchiveWindow {
  std::FILE* archive;
  IoBuffer buffer;
  std::int64_t start;   // archive offset of buffer.bytes[0]
  std::int64_t length;  // bytes held; fewer than the capacity only at the archive's end
};

bool window_holds(const ArchiveWindow& window, std::int64_t offset) {
  return offset >= window.start && offset - window.start < window.length;
}

// Writes up to `length` bytes of the archive from `offset` to `file`, out of
// the window, refilling it from the first byte it lacks. Returns the number
// of bytes written, fewer than `length` when the archive ends first or when
// writing fails, which sets `write_failed`.
// REQUIRES: offset >= 0, length >= 0.
std::int64_t copy_through_window(ArchiveWindow* window, std::int64_t offset, std::int64_t length,
                                 MemberFile* file, bool* write_failed) {
  std::int64_t copied = 0;
  while (copied < length) {
    const std::int64_t at = offset + copied;
    if (!window_holds(*window, at)) {
      window->start = at;
      window->length =
          read_archive_bytes(window->archive, at, window->buffer.bytes, window->buffer.capacity);
      if (window->length == 0) {
        break;
      }
    }
    const std::int64_t skip = at - window->start;
    const std::int64_t n = std::min(length - copied, window->length - skip);
    const std::int64_t written = write_member_bytes(file, window->buffer.bytes + skip, n);
    copied += written;
    if (written < n) {
      *write_failed = true;
      break;
    }
  }
  return copied;
}

// Copies the entry's data to `file`, telling its progress; `*written`
// receives the bytes that reached the file.
MemberOutcome copy_entry_data(ArchiveWindow* window, std::int64_t archive_size,
                              const ArchiveEntry& entry, MemberFile* file,
                              const ExtractReport& report, std::int64_t* written) {
  const std::int64_t size = entry.size > 0 ? entry.size : 0;
  *written = 0;
  report.progress(report.context, 0, size);
  // Where the data lies is the format's rule; what the archive really holds
  // of data that starts in it, its reads tell.
  if (entry_data_state(entry, archive_size) == DataState::kOutside) {
    return MemberOutcome::kDataEndsEarly;
  }
  while (*written < size) {
    // Progress is told a window's worth at a time, so that it keeps up
    // with a large member.
    const std::int64_t want = std::min<std::int64_t>(size - *written, window->buffer.capacity);
    bool write_failed = false;
    const std::int64_t got =
        copy_through_window(window, entry.offset + *written, want, file, &write_failed);
    *written += got;
    if (write_failed) {
      return MemberOutcome::kCannotWrite;
    }
    if (got < want) {
      return MemberOutcome::kDataEndsEarly;
    }
    report.progress(report.context, *written, size);
  }
  return MemberOutcome::kComplete;
}

// What an entry's file is checked against: the archive, which no member
// may overwrite (null when its identity cannot be read), and the folders
// of all entries, whose paths no file may take.
struct Surroundings {
  const FileIdentity* archive;
  const MemberFolders* folders;
  ExistingFiles existing;  // what becomes of a file already at a member's path
  const MemberRoot* root;  // where the files are created beneath; null: the current directory
};

// Creates the entry's file and writes it. Returns the outcome, with the
// bytes written in `*written`; `started` is reported once the file exists,
// and a member is complete only once its file is closed whole.
MemberOutcome extract_entry(ArchiveWindow* window, std::int64_t archive_size,
                            const Surroundings& around, const ArchiveEntry& entry, int number,
                            int count, const ExtractReport& report, std::int64_t* written) {
  *written = 0;
  MemberPath path;
  member_path(entry.name, kSystemNameRules, &path);
  switch (path.verdict) {
    case PathVerdict::kLands:
      break;
    case PathVerdict::kUnsafe:
      return MemberOutcome::kUnsafeName;
    case PathVerdict::kNamesNoFile:
      return MemberOutcome::kNamesNoFile;
  }
  if (is_member_folder(*around.folders, path)) {
    return MemberOutcome::kNamesNoFile;
  }
  MemberFile file{};
  const int created = around.existing == ExistingFiles::kKeep
                          ? create_new_member_file(path, &file, around.root)
                          : create_member_file(path, around.archive, &file, around.root);
  switch (created) {
    case kMemberCreated:
      break;
    case kMemberExists:
      return MemberOutcome::kKeptExisting;
    case kMemberIsArchive:
      return MemberOutcome::kArchiveItself;
    case kMemberThroughLink:
      return MemberOutcome::kUnsafeName;
    default:
      return MemberOutcome::kCannotCreate;
  }
  report.started(report.context, entry, number, count);
  const MemberOutcome outcome =
      copy_entry_data(window, archive_size, entry, &file, report, written);
  if (!close_member_file(&file)) {
    return MemberOutcome::kCannotWrite;
  }
  return outcome;
}

bool stops_extraction(MemberOutcome outcome) {
  return outcome == MemberOutcome::kCannotCreate || outcome == MemberOutcome::kCannotWrite;
}

}  // namespace

int extract_selected(EntryTable* table, int count, std::FILE* archive, const ExtractReport& report,
                     ExtractOutcome* outcome, ExistingFiles existing, const MemberRoot* root) {
  outcome->completed = 0;
  outcome->problems = 0;
  std::int32_t stored_count = 0;
  if (std::fseek(archive, 0, SEEK_SET) != 0 || !read_entry_count(archive, &stored_count) ||
      stored_count != count) {
    return kExtractCountChanged;
  }
  MemberFolders folders{};
  if (gather_member_folders(table, count, &folders) == kArchiveNoMemory) {
    return kArchiveNoMemory;
  }
  FileIdentity identity{};
  const Surroundings around{file_identity(archive, &identity) ? &identity : nullptr, &folders,
                            existing, root};
  std::int64_t archive_size = 0;
  if (!file_size(archive, &archive_size)) {
    archive_size = kMaxArchiveBytes;
  }
  ArchiveWindow window;
  window.archive = archive;
  acquire_io_buffer(&window.buffer);
  window.start = 0;
  window.length = 0;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const ArchiveEntry& entry = *table->slots[i];
    if (entry.selected == 0) {
      continue;
    }
    std::int64_t written = 0;
    const MemberOutcome member =
        extract_entry(&window, archive_size, around, entry, i, count, report, &written);
    report.finished(report.context, member, entry, written);
    if (member == MemberOutcome::kComplete) {
      ++outcome->completed;
      continue;
    }
    if (member == MemberOutcome::kKeptExisting) {
      continue;
    }
    ++outcome->problems;
    if (stops_extraction(member)) {
      release_entries(table, count);
      result = kExtractStopped;
      break;
    }
  }
  release_io_buffer(&window.buffer);
  release_member_folders(&folders);
  return result == kExtractStopped ? kExtractStopped : outcome->completed;
}
