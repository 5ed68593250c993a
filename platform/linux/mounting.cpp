// The system around a FUSE mount: the archive's state, the running user, and
// the mount point.
#include "platform/mounting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool read_archive_stamp(std::FILE* archive, ArchiveStamp* stamp) {
  struct stat status {};
  if (fstat(fileno(archive), &status) != 0) {
    return false;
  }
  *stamp = {static_cast<std::int64_t>(status.st_size), status.st_mtim, status.st_ctim};
  return true;
}

MountOwner running_user() {
  return {static_cast<std::uint32_t>(getuid()), static_cast<std::uint32_t>(getgid())};
}

int mount_point_problem(const char* path) {
  // libfuse would mount a file too, as a root of the file's own kind; the
  // folder needs a directory.
  struct stat point {};
  if (stat(path, &point) != 0) {
    return errno;
  }
  return S_ISDIR(point.st_mode) ? 0 : ENOTDIR;
}
