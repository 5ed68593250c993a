// The members' bytes read without writing them.
#include "archive/entry_check.h"

#include <algorithm>
#include <memory>
#include <new>

#include "archive/io_buffer.h"
#include "archive/rules.h"
#include "platform/files.h"

namespace {

// A stretch of the archive, [start, end).
struct Span {
  std::int64_t start;
  std::int64_t end;
};

// The part of `entry`'s data inside the archive, what extraction reads of
// it; empty (start == end) when it holds no byte there.
Span data_span(const ArchiveEntry& entry, std::int64_t archive_size) {
  const std::int64_t held = entry_bytes_held(entry, archive_size);
  return held > 0 ? Span{entry.offset, entry.offset + held} : Span{0, 0};
}

// Reads [span.start, span.end) through `buffer`. Returns where the first
// byte that could not be read is, or span.end when all could.
std::int64_t read_span(std::FILE* archive, Span span, IoBuffer* buffer) {
  std::int64_t at = span.start;
  while (at < span.end) {
    const std::int64_t want = std::min(span.end - at, buffer->capacity);
    const std::int64_t got = read_archive_bytes(archive, at, buffer->bytes, want);
    at += got;
    if (got < want) {
      break;
    }
  }
  return at;
}

// Reads the spans, sorted by their start, merging those that touch or
// overlap; writes the stretches that could not be read into `failed` and
// returns how many.
int read_spans(std::FILE* archive, const Span* spans, int count, Span* failed) {
  IoBuffer buffer;
  acquire_io_buffer(&buffer);
  int failures = 0;
  int i = 0;
  while (i < count) {
    Span merged = spans[i++];
    while (i < count && spans[i].start <= merged.end) {
      merged.end = std::max(merged.end, spans[i++].end);
    }
    const std::int64_t stopped = read_span(archive, merged, &buffer);
    if (stopped < merged.end) {
      failed[failures++] = {stopped, merged.end};
    }
  }
  release_io_buffer(&buffer);
  return failures;
}

bool overlaps_any(Span span, const Span* failed, int failures) {
  for (int i = 0; i < failures; ++i) {
    if (span.start < failed[i].end && failed[i].start < span.end) {
      return true;
    }
  }
  return false;
}

}  // namespace

int read_member_data(std::FILE* archive, const EntryTable* table, int count,
                     std::int64_t archive_size, bool* unreadable) {
  const std::size_t room = count > 0 ? static_cast<std::size_t>(count) : 1;
  const std::unique_ptr<Span[]> span_store(new (std::nothrow) Span[room]);
  const std::unique_ptr<Span[]> failed(new (std::nothrow) Span[room]);
  if (span_store == nullptr || failed == nullptr) {
    return kArchiveNoMemory;
  }
  Span* spans = span_store.get();
  int span_count = 0;
  for (int i = 0; i < count; ++i) {
    const Span span = data_span(*table->slots[i], archive_size);
    if (span.start < span.end) {
      spans[span_count++] = span;
    }
  }
  std::sort(spans, spans + span_count,
            [](const Span& a, const Span& b) { return a.start < b.start; });
  const int failures = read_spans(archive, spans, span_count, failed.get());
  int unread = 0;
  for (int i = 0; i < count; ++i) {
    const Span span = data_span(*table->slots[i], archive_size);
    unreadable[i] = span.start < span.end && overlaps_any(span, failed.get(), failures);
    unread += unreadable[i] ? 1 : 0;
  }
  return unread;
}
