// The one buffer that bulk reads and writes of members go through.
#ifndef ZORARC_ARCHIVE_IO_BUFFER_H_
#define ZORARC_ARCHIVE_IO_BUFFER_H_

#include <cstdint>

// The size wanted, and the size that still works where that cannot be had.
constexpr std::int64_t kIoBufferBytes = std::int64_t{1} << 20;
constexpr std::int64_t kIoFallbackBytes = std::int64_t{1} << 14;

// `bytes` points into the heap or at `fallback`, so the record must stay
// where it was acquired: never copy it.
struct IoBuffer {
  char* bytes;            // `capacity` bytes
  std::int64_t capacity;  // kIoBufferBytes, or kIoFallbackBytes
  char fallback[kIoFallbackBytes];
};

// Gives `buffer` kIoBufferBytes from the heap, or its own fallback bytes when
// the heap has none to give.
void acquire_io_buffer(IoBuffer* buffer);

// Frees what acquire_io_buffer() took from the heap.
void release_io_buffer(IoBuffer* buffer);

#endif  // ZORARC_ARCHIVE_IO_BUFFER_H_
