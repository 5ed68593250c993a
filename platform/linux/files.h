// What the Linux sources of the platform layer share about files: identity
// from a stat record, and reads and writes that go on until every byte is
// moved. Nothing outside platform/linux/ includes this header.
#ifndef ZORARC_PLATFORM_LINUX_FILES_H_
#define ZORARC_PLATFORM_LINUX_FILES_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>

#include "platform/files.h"

inline FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The descriptor every input's path is named from (set_input_root(),
// platform/input_folders.h): AT_FDCWD until one is set.
int input_root_descriptor();

// Makes the call `io` (a read or a write) again for as long as a signal
// interrupts it. Returns what the call returned last.
template <typename Io>
ssize_t without_interruption(Io io) {
  for (;;) {
    const ssize_t moved = io();
    if (moved >= 0 || errno != EINTR) {
      return moved;
    }
  }
}

// Reads up to `length` bytes of `in` from its byte `offset`: until they are
// all in or the file ends; a read error ends it too. Returns how many.
std::int64_t read_at(int in, std::int64_t offset, char* buffer, std::int64_t length);

// Writes `length` bytes to `out`. Returns how many reached it: `length`, or
// fewer when writing failed.
std::int64_t write_all(int out, const char* bytes, std::int64_t length);

#endif  // ZORARC_PLATFORM_LINUX_FILES_H_
