// Earlier files kept by a rename on Linux.
#include "platform/kept_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// A regular file or a symbolic link: what a rename may move or replace
// without losing data of another kind.
bool is_file_or_link(mode_t mode) { return S_ISREG(mode) || S_ISLNK(mode); }

}  // namespace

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
  struct stat status {};
  if (lstat(path, &status) != 0 || !is_file_or_link(status.st_mode)) {
    return kKeptNothingToKeep;
  }
  struct stat kept {};
  if (lstat(kept_path, &kept) == 0 && !is_file_or_link(kept.st_mode)) {
    return kKeptCannotKeep;
  }
  return std::rename(path, kept_path) == 0 ? kKeptOk : kKeptCannotKeep;
}
