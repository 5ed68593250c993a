// Input files on Linux: the files to pack, opened or only looked up, closed
// in runs, and the soft limit of open descriptors raised for holding many of
// them open.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/input_files.h"
#include "platform/linux/files.h"

// A list shows names as extraction creates them, and a listed name is
// opened as it is listed.
bool listed_names_are_stored() { return false; }

// The names are the locale's own text, which any editor of it reads.
bool lists_are_marked_utf8() { return false; }

void listed_input_path(const char* name, char* path) {
  std::memcpy(path, name, std::strlen(name) + 1);
}

namespace {

// Nanoseconds since the epoch, in unsigned arithmetic, which wraps where a
// time of centuries would overflow a signed count: equal counts are equal
// times over any span a file system can hold.
std::uint64_t nanoseconds(const timespec& time) {
  return static_cast<std::uint64_t>(time.tv_sec) * 1000000000U +
         static_cast<std::uint64_t>(time.tv_nsec);
}

InputState state_of(const struct stat& status) {
  return {static_cast<std::int64_t>(status.st_size),
          identity_of(status),
          {nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)}};
}

// O_NONBLOCK: a pipe with no writer must not hold the run before it is
// refused; regular files read the same either way.
int open_for_reading(const char* path) {
  return openat(input_root_descriptor(), path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// inspect_input_file() named from the folder `at`.
int inspect_at(int at, const char* path, InputState* state) {
  struct stat status {};
  if (fstatat(at, path, &status, 0) != 0) {
    return kInputCannotOpen;
  }
  if (!S_ISREG(status.st_mode)) {
    return kInputNotRegular;
  }
  if (faccessat(at, path, R_OK, AT_EACCESS) != 0) {
    return kInputCannotOpen;
  }
  *state = state_of(status);
  return kInputOpened;
}

}  // namespace

int open_input_file(const char* path, InputFile* file, InputState* state) {
  const int fd = open_for_reading(path);
  if (fd < 0) {
    return open_lacked_descriptor() ? kInputNoDescriptor : kInputCannotOpen;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    close(fd);
    return kInputCannotOpen;
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return kInputNotRegular;
  }
  file->handle = fd;
  *state = state_of(status);
  return kInputOpened;
}

int open_input_file_here(const char* path, InputFile* file, InputState* state) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) {
      struct stat status {};
      // ELOOP is also a loop of links below `path`: only a link at it is told.
      if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
        return kInputIsLink;
      }
    }
    return open_lacked_descriptor() ? kInputNoDescriptor : kInputCannotOpen;
  }
  struct stat status {};
  const int result = fstat(fd, &status) != 0    ? kInputCannotOpen
                     : !S_ISREG(status.st_mode) ? kInputNotRegular
                                                : kInputOpened;
  if (result != kInputOpened) {
    close(fd);
    return result;
  }
  file->handle = fd;
  *state = state_of(status);
  return kInputOpened;
}

int inspect_input_here(const char* path, InputState* state) {
  struct stat status {};
  if (lstat(path, &status) != 0) {
    return kInputCannotOpen;
  }
  if (S_ISLNK(status.st_mode)) {
    return kInputIsLink;
  }
  if (!S_ISREG(status.st_mode)) {
    return kInputNotRegular;
  }
  *state = state_of(status);
  return kInputOpened;
}

int reopen_input_file(const char* path, InputFile* file) {
  const int fd = open_for_reading(path);
  if (fd < 0) {
    return open_lacked_descriptor() ? kInputNoDescriptor : kInputCannotOpen;
  }
  file->handle = fd;
  return kInputOpened;
}

int inspect_input_file(const char* path, InputState* state) {
  return inspect_at(input_root_descriptor(), path, state);
}

int inspect_user_file(const char* path, InputState* state) {
  return inspect_at(AT_FDCWD, path, state);
}

std::FILE* open_input_stream(const char* path) {
  const int fd = openat(input_root_descriptor(), path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
  }
  return file;
}

std::int64_t read_input_bytes(InputFile* file, char* buffer, std::int64_t length) {
  return without_interruption([&] {
    return read(static_cast<int>(file->handle), buffer, static_cast<std::size_t>(length));
  });
}

std::int64_t read_input_at(InputFile* file, std::int64_t offset, char* buffer,
                           std::int64_t length) {
  return read_at(static_cast<int>(file->handle), offset, buffer, length);
}

bool read_input_state(InputFile* file, InputState* state) {
  struct stat status {};
  if (fstat(static_cast<int>(file->handle), &status) != 0) {
    return false;
  }
  *state = state_of(status);
  return true;
}

void close_input_file(InputFile* file) { close(static_cast<int>(file->handle)); }

void close_input_later(InputRun* run, InputFile* file) {
  if (run->last >= run->first && file->handle == run->last + 1) {
    run->last = file->handle;
    return;
  }
  close_input_run(run);
  run->first = file->handle;
  run->last = file->handle;
}

void close_input_run(InputRun* run) {
  if (run->last < run->first) {
    return;
  }
  // Every descriptor from first to last is one of the run's.
  const auto first = static_cast<unsigned>(run->first);
  const auto last = static_cast<unsigned>(run->last);
  if (close_range(first, last, 0) != 0) {
    for (unsigned fd = first; fd <= last; ++fd) {
      close(static_cast<int>(fd));
    }
  }
  *run = kNoInputRun;
}

int reserve_open_inputs(int wanted) {
  // Standard streams, the archive's temporary file and whatever the C
  // library opens for itself.
  constexpr rlim_t kOtherFiles = 64;
  rlimit limit{};
  if (wanted <= 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return 0;
  }
  const rlim_t needed = static_cast<rlim_t>(wanted) + kOtherFiles;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    const rlim_t raised =
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > needed) ? needed : limit.rlim_max;
    const rlimit more{raised, limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &more) == 0) {
      limit.rlim_cur = raised;
    }
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
    return wanted;
  }
  return limit.rlim_cur > kOtherFiles ? static_cast<int>(limit.rlim_cur - kOtherFiles) : 0;
}
