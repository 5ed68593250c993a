// The members' I/O buffer.
#include "archive/io_buffer.h"

#include <new>

void acquire_io_buffer(IoBuffer* buffer) {
  buffer->bytes = new (std::nothrow) char[kIoBufferBytes];
  buffer->capacity = kIoBufferBytes;
  // A run that cannot have a megabyte still works, a step at a time.
  if (buffer->bytes == nullptr) {
    buffer->bytes = buffer->fallback;
    buffer->capacity = kIoFallbackBytes;
  }
}

void release_io_buffer(IoBuffer* buffer) {
  if (buffer->bytes != buffer->fallback) {
    delete[] buffer->bytes;
  }
  buffer->bytes = nullptr;
  buffer->capacity = 0;
}
