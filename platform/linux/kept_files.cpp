// Earlier files kept by a rename on Linux.
#include "platform/kept_files.h"

#include "platform/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool open_earlier_file(const char* path, EarlierFile* file) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return false;
  }
  file->handle = fd;
  return true;
}

std::int64_t read_earlier_bytes(EarlierFile* file, char* buffer, std::int64_t length) {
  for (;;) {
    const ssize_t got = read(static_cast<int>(file->handle), buffer, static_cast<size_t>(length));
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

void close_earlier_file(EarlierFile* file) { close(static_cast<int>(file->handle)); }

int keep_earlier_file(const char* path, const char* kept_path) {
  // What a rename may move, or replace, without losing data of another
  // kind: what a replacement may take the place of.
  if (!replacement_target_exists(path) || !may_replace_node(path)) {
    return kKeptNothingToKeep;
  }
  if (!may_replace_node(kept_path)) {
    return kKeptCannotKeep;
  }
  return std::rename(path, kept_path) == 0 ? kKeptOk : kKeptCannotKeep;
}
