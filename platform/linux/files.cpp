// Files on Linux: the user's files opened as they are named, identity by
// device and inode, standard input, the archive read at offsets, and the
// whole reads and writes the other Linux sources use.
#include "platform/linux/files.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/platform_internal.h"

const char kTextLineEnd[] = "\n";

std::int64_t read_at(int in, std::int64_t offset, char* buffer, std::int64_t length) {
  return move_all(length, [&](std::int64_t done) -> std::int64_t {
    return without_interruption([&] {
      return pread(in, buffer + done, static_cast<std::size_t>(length - done), offset + done);
    });
  });
}

std::int64_t write_all(int out, const char* bytes, std::int64_t length) {
  return move_all(length, [&](std::int64_t done) -> std::int64_t {
    return without_interruption(
        [&] { return write(out, bytes + done, static_cast<std::size_t>(length - done)); });
  });
}

// Linux streams make no difference between text and bytes. "e" closes the
// file on exec, so that no program the run starts (zorarc-mount's
// fusermount3) holds it.
std::FILE* open_user_file(const char* path) { return std::fopen(path, "rbe"); }

bool open_lacked_descriptor() { return errno == EMFILE || errno == ENFILE; }

std::FILE* standard_input() { return stdin; }

bool file_identity(std::FILE* file, FileIdentity* identity) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) {
    return false;
  }
  *identity = identity_of(status);
  return true;
}

bool path_identity(const char* path, FileIdentity* identity) {
  struct stat status {};
  if (stat(path, &status) != 0) {
    return false;
  }
  *identity = identity_of(status);
  return true;
}

bool file_size(std::FILE* file, std::int64_t* size) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) {
    return false;
  }
  *size = static_cast<std::int64_t>(status.st_size);
  return true;
}

std::int64_t read_archive_bytes(std::FILE* archive, std::int64_t offset, char* buffer,
                                std::int64_t length) {
  return read_at(fileno(archive), offset, buffer, length);
}
