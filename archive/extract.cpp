// Entry extraction.
#include "archive/extract.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/platform.h"

namespace {

// %sを取り出しています(%d/%d)...\n  (Extracting %s (%d/%d)...)
constexpr char kExtracting[] =
    "%s\x82\xF0\x8E\xE6\x82\xE8\x8Fo\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7(%d/%d)...\n";

constexpr char kCompleteLine[] = "(100%)\n";

// Progress lines of one file, gathered so that a large member costs one
// console write per block rather than one per line.
struct ProgressLines {
  std::size_t used;
  char bytes[4096];
};

void flush_progress(ProgressLines* lines) {
  console_write(lines->bytes, lines->used);
  lines->used = 0;
}

// Appends "(%2.0f%%)\r" for `written` bytes of `size`, formatted by hand:
// the value is below 100 before rounding, and rounding is to nearest with
// ties to even, as printf rounds.
void add_progress_line(ProgressLines* lines, std::int64_t written, std::int32_t size) {
  if (sizeof lines->bytes - lines->used < 8) {
    flush_progress(lines);
  }
  const double percent = static_cast<double>(written) * 100.0 / static_cast<double>(size);
  const int rounded = static_cast<int>(std::nearbyint(percent));
  char* out = lines->bytes + lines->used;
  std::size_t n = 0;
  out[n++] = '(';
  if (rounded >= 100) {
    out[n++] = '1';
  }
  out[n++] = (rounded >= 10) ? static_cast<char>('0' + (rounded / 10) % 10) : ' ';
  out[n++] = static_cast<char>('0' + rounded % 10);
  out[n++] = '%';
  out[n++] = ')';
  out[n++] = '\r';
  lines->used += n;
}

// A progress line stands for each chunk that was read whole or in part and
// did not finish the file. Lines for the chunks up to `copied` are added;
// the chunk that would finish the file is left to the caller, which alone
// knows whether it did.
void add_lines_up_to(ProgressLines* lines, std::int64_t copied, std::int32_t size,
                     std::int64_t* next_chunk) {
  while (*next_chunk < copied && *next_chunk + kProgressChunk < size) {
    add_progress_line(lines, *next_chunk, size);
    *next_chunk += kProgressChunk;
  }
}

// The archive is read through one window of this size, and the members are
// written out of it: a run of small members costs one read for all of them
// and one write each, and a large member one read and one write per window.
// Reading and writing through a buffer beats an in-kernel copy here, whose
// splice path is slow from the unaligned offsets of this format's members.
constexpr std::int64_t kWindowBytes = std::int64_t{1024} * kProgressChunk;

struct ArchiveWindow {
  std::int64_t start;   // archive offset of bytes[0]
  std::int64_t length;  // bytes held; fewer than kWindowBytes only at the archive's end
  char bytes[kWindowBytes];
};

// Emptied by each extract_selected() call, so that it never serves bytes of
// an earlier archive.
ArchiveWindow g_window;

bool window_holds(const ArchiveWindow& window, std::int64_t offset) {
  return offset >= window.start && offset - window.start < window.length;
}

// Writes up to `length` bytes of the archive from `offset` to `file`, out of
// the window, refilling it from the first byte it lacks. Returns the number
// of bytes written, fewer than `length` when the archive ends first or when
// writing fails, which sets `write_failed`.
// REQUIRES: offset >= 0, length >= 0.
std::int64_t copy_through_window(std::FILE* archive, std::int64_t offset, std::int64_t length,
                                 MemberFile* file, bool* write_failed) {
  std::int64_t copied = 0;
  while (copied < length) {
    const std::int64_t at = offset + copied;
    if (!window_holds(g_window, at)) {
      g_window.start = at;
      g_window.length = read_archive_bytes(archive, at, g_window.bytes, kWindowBytes);
      if (g_window.length == 0) {
        break;
      }
    }
    const std::int64_t skip = at - g_window.start;
    const std::int64_t n = std::min(length - copied, g_window.length - skip);
    const std::int64_t written = write_member_bytes(file, g_window.bytes + skip, n);
    copied += written;
    if (written < n) {
      *write_failed = true;
      break;
    }
  }
  return copied;
}

enum class CopyResult { kComplete, kEndsEarly, kWriteFailed };

// Copies the entry's data to `file`, printing its progress lines.
CopyResult copy_entry_data(std::FILE* archive, const ArchiveEntry& entry, MemberFile* file) {
  if (entry.size == 0) {
    console_write(kCompleteLine, sizeof kCompleteLine - 1);
    return CopyResult::kComplete;
  }
  if (entry.size < 0 || entry.offset < 0) {
    return CopyResult::kEndsEarly;
  }
  ProgressLines lines{};
  std::int64_t copied = 0;
  std::int64_t next_chunk = 0;
  // Blocks whose size is a multiple of the chunk keep the line arithmetic
  // exact; the lines of each block are printed once it is written.
  constexpr std::int64_t kBlock = kWindowBytes;
  while (copied < entry.size) {
    const std::int64_t want = std::min<std::int64_t>(entry.size - copied, kBlock);
    bool write_failed = false;
    const std::int64_t got =
        copy_through_window(archive, entry.offset + copied, want, file, &write_failed);
    copied += got;
    if (write_failed) {
      // A copy through one chunk buffer would have shown a line for each
      // chunk that reached the file whole, and none for the one that failed.
      add_lines_up_to(&lines, copied - copied % kProgressChunk, entry.size, &next_chunk);
      flush_progress(&lines);
      return CopyResult::kWriteFailed;
    }
    add_lines_up_to(&lines, copied, entry.size, &next_chunk);
    flush_progress(&lines);
    if (got < want) {
      break;
    }
  }
  if (copied == entry.size) {
    console_write(kCompleteLine, sizeof kCompleteLine - 1);
    return CopyResult::kComplete;
  }
  if (next_chunk < copied) {
    add_progress_line(&lines, next_chunk, entry.size);  // the short last chunk
    flush_progress(&lines);
  }
  return CopyResult::kEndsEarly;
}

}  // namespace

int extract_selected(EntryTable* table, int count, std::FILE* archive,
                     ExtractProblemReporter report, ExtractOutcome* outcome) {
  outcome->completed = 0;
  outcome->problems = 0;
  std::int32_t stored_count = 0;
  if (std::fseek(archive, 0, SEEK_SET) != 0 || !read_entry_count(archive, &stored_count) ||
      stored_count != count) {
    return kExtractFailed;
  }
  g_window.start = 0;
  g_window.length = 0;
  FileIdentity archive_identity{};
  const bool known_identity = file_identity(archive, &archive_identity);
  for (int i = 0; i < count; ++i) {
    const ArchiveEntry& entry = *table->slots[i];
    if (entry.selected == 0) {
      continue;
    }
    if (is_unsafe_member_name(entry.name)) {
      report(ExtractProblem::kUnsafeName, entry);
      ++outcome->problems;
      continue;
    }
    MemberFile file{};
    const int created =
        create_member_file(entry.name, known_identity ? &archive_identity : nullptr, &file);
    if (created == kMemberIsArchive) {
      report(ExtractProblem::kArchiveItself, entry);
      ++outcome->problems;
      continue;
    }
    if (created != kMemberCreated) {
      report(ExtractProblem::kCannotCreate, entry);
      ++outcome->problems;
      release_entries(table, count);
      return kExtractFailed;
    }
    console_printf(kExtracting, entry.name, i, count);
    const CopyResult copied = copy_entry_data(archive, entry, &file);
    const bool closed = close_member_file(&file);
    if (copied == CopyResult::kWriteFailed || !closed) {
      report(ExtractProblem::kCannotWrite, entry);
      ++outcome->problems;
      release_entries(table, count);
      return kExtractFailed;
    }
    if (copied == CopyResult::kEndsEarly) {
      report(ExtractProblem::kDataEndsEarly, entry);
      ++outcome->problems;
      continue;
    }
    ++outcome->completed;
  }
  return outcome->completed;
}
