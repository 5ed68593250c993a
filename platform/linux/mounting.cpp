// The system around a FUSE mount: the archive's state, the running user, the
// mount point and the mount table (/proc/self/mountinfo).
#include "platform/mounting.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool is_dot_or_dot_dot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// ENOTEMPTY when the directory `path` holds anything but "." and "..".
int emptiness_problem(const char* path) {
  DIR* directory = opendir(path);
  if (directory == nullptr) {
    return errno;
  }
  int problem = 0;
  errno = 0;
  while (const dirent* entry = readdir(directory)) {
    if (!is_dot_or_dot_dot(entry->d_name)) {
      problem = ENOTEMPTY;
      break;
    }
  }
  if (problem == 0 && errno != 0) {
    problem = errno;
  }
  closedir(directory);
  return problem;
}

// One line of the mount table: "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS
// [TAGS...] - TYPE SOURCE SUPER-OPTIONS", the point with its space, tab,
// line feed and backslash written as octal escapes.
struct MountLine {
  std::int64_t id;
  const char* point;  // escaped, up to the space after it
  const char* type;   // up to the space after it
};

bool parse_mount_line(const char* line, MountLine* parsed) {
  char* end = nullptr;
  parsed->id = std::strtoll(line, &end, 10);
  if (end == line) {
    return false;
  }
  const char* field = line;
  for (int skipped = 0; skipped < 4; ++skipped) {
    field = std::strchr(field, ' ');
    if (field == nullptr) {
      return false;
    }
    ++field;
  }
  parsed->point = field;
  const char* separator = std::strstr(field, " - ");
  if (separator == nullptr) {
    return false;
  }
  parsed->type = separator + 3;
  return true;
}

// Whether the escaped field at `field` (up to a space or the line's end) is
// `text`.
bool field_is(const char* field, const char* text) {
  for (;; ++text) {
    char byte = *field;
    if (byte == ' ' || byte == '\n' || byte == '\0') {
      return *text == '\0';
    }
    if (byte == '\\' && field[1] >= '0' && field[1] <= '3' && field[2] >= '0' && field[2] <= '7' &&
        field[3] >= '0' && field[3] <= '7') {
      byte = static_cast<char>((field[1] - '0') * 64 + (field[2] - '0') * 8 + (field[3] - '0'));
      field += 4;
    } else {
      ++field;
    }
    if (*text != byte) {
      return false;
    }
  }
}

// Calls `visit(line)` for each parsed line of the mount table. Returns false
// when the table cannot be read.
template <typename Visit>
bool visit_mount_table(Visit visit) {
  std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
  if (table == nullptr) {
    return false;
  }
  char* line = nullptr;
  std::size_t capacity = 0;
  while (getline(&line, &capacity, table) > 0) {
    MountLine parsed{};
    if (parse_mount_line(line, &parsed)) {
      visit(parsed);
    }
  }
  std::free(line);
  std::fclose(table);
  return true;
}

}  // namespace

bool read_archive_stamp(std::FILE* archive, ArchiveStamp* stamp) {
  struct stat status {};
  if (fstat(fileno(archive), &status) != 0) {
    return false;
  }
  *stamp = {static_cast<std::int64_t>(status.st_size), status.st_mtim, status.st_ctim};
  return true;
}

int archive_descriptor(std::FILE* archive) { return fileno(archive); }

bool open_reply_pipe(std::size_t capacity, ReplyPipe* pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return false;
  }
  *pipe = {ends[0], ends[1], 0};
  const int asked = capacity > INT32_MAX ? INT32_MAX : static_cast<int>(capacity);
  int held = fcntl(ends[1], F_SETPIPE_SZ, asked);
  if (held < 0) {
    held = fcntl(ends[1], F_GETPIPE_SZ);
  }
  if (held < (64 << 10)) {
    close_reply_pipe(pipe);
    return false;
  }
  pipe->capacity = static_cast<std::size_t>(held);
  return true;
}

bool write_reply_pipe(const ReplyPipe& pipe, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(pipe.write_end, bytes, length);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

void close_reply_pipe(ReplyPipe* pipe) {
  close(pipe->read_end);
  close(pipe->write_end);
  *pipe = {-1, -1, 0};
}

void hold_signals(bool hold) {
  // One thread holds them at a time: the one that starts the mount's own.
  static sigset_t before;
  if (hold) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
  } else {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
}

MountOwner running_user() {
  return {static_cast<std::uint32_t>(getuid()), static_cast<std::uint32_t>(getgid())};
}

int mount_point_problem(const char* path, bool may_hold_files) {
  // libfuse would mount a file too, as a root of the file's own kind; the
  // folder needs a directory.
  struct stat point {};
  if (stat(path, &point) != 0) {
    return errno;
  }
  if (!S_ISDIR(point.st_mode)) {
    return ENOTDIR;
  }
  return may_hold_files ? 0 : emptiness_problem(path);
}

int fuse_device_problem() {
  const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device < 0) {
    return errno;
  }
  close(device);
  return 0;
}

char* absolute_path(const char* path) { return realpath(path, nullptr); }

std::int64_t find_mount(const char* point, const char* type) {
  std::int64_t found = -1;
  visit_mount_table([&](const MountLine& line) {
    if (field_is(line.point, point) && field_is(line.type, type)) {
      found = line.id;
    }
  });
  return found;
}

bool mount_present(std::int64_t id) {
  bool present = false;
  const bool read = visit_mount_table([&](const MountLine& line) { present |= line.id == id; });
  return present || !read;
}

int watch_connection(int device) { return fcntl(device, F_DUPFD_CLOEXEC, 0); }

bool connection_ended(int watch) {
  pollfd connection{watch, 0, 0};
  const bool ended = poll(&connection, 1, 0) == 1 && (connection.revents & POLLERR) != 0;
  close(watch);
  return ended;
}

int detach_mount(const char* point) {
  return umount2(point, MNT_DETACH | UMOUNT_NOFOLLOW) == 0 ? 0 : errno;
}
