// What zorarc-mount needs of the system around a FUSE mount (Linux alone):
// the archive's state, to notice it being rewritten, the user the folder
// belongs to, and the mount point, checked before the mount and looked for
// in the system's mount table after it.
#ifndef ZORARC_PLATFORM_MOUNTING_H_
#define ZORARC_PLATFORM_MOUNTING_H_

#include <cstdint>
#include <cstdio>
#include <ctime>

// What a rewrite of the archive changes: its length, and its modification
// and status change times.
struct ArchiveStamp {
  std::int64_t size;
  std::timespec modified;
  std::timespec changed;
};

// Reads the stamp of the open archive. Returns false when it cannot.
bool read_archive_stamp(std::FILE* archive, ArchiveStamp* stamp);

inline bool same_archive_stamp(const ArchiveStamp& a, const ArchiveStamp& b) {
  return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

// The user and group the process runs as, whom the folder's files belong to.
struct MountOwner {
  std::uint32_t user;
  std::uint32_t group;
};

MountOwner running_user();

// Whether a folder can be mounted at `path`: 0, or the system's error
// number that says why not (ENOENT, ENOTDIR for anything but a directory,
// EACCES, ...).
int mount_point_problem(const char* path);

#endif  // ZORARC_PLATFORM_MOUNTING_H_
