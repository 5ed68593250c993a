// zorarc-mount's FUSE side: an archive's folder served read-only through
// libfuse 3, for as long as it is mounted. Linked into zorarc-mount alone, so
// that no other program needs libfuse.
#ifndef ZORARC_CLI_MOUNT_FUSE_H_
#define ZORARC_CLI_MOUNT_FUSE_H_

#include <cstdint>
#include <cstdio>

#include "archive/member_index.h"

// What the mount serves: all it keeps of the archive is the index; every
// name, size and member's bytes are read from `archive` when asked for.
struct MountedArchive {
  const char* archive_path;   // as the user gave it: the mount's source in the mount table
  std::FILE* archive;         // open for reading, never closed while mounted
  const IndexSource* source;  // the archive's directory, for the index
  const MemberIndex* index;
  std::int64_t archive_size;  // when mounted: what the files' sizes are held against
};

// How and where to mount.
struct MountRequest {
  const char* mountpoint;  // as the user gave it
  bool foreground;
  bool may_hold_files;  // -o nonempty: a folder that holds files may be hidden
  // -o uid=, gid=: whom the files show as belonging to, in place of the
  // user and group who mount; -o umask=: the mode bits taken from every
  // file's 0444 and every directory's 0555.
  bool shows_owner;
  std::uint32_t owner;
  bool shows_group;
  std::uint32_t group;
  std::uint32_t mode_mask;
  // Further options for libfuse, each after a comma (",allow_other"), as
  // the user gave them; null or empty for none.
  const char* fuse_options;
};

// Reasons of a refused mount besides the system's error numbers (which are
// positive).
constexpr int kNoFuseDevice = -1;  // /dev/fuse cannot be opened
constexpr int kFuseRefused = -2;   // libfuse or fusermount3 refused, and said why

// Results of serve_archive().
constexpr int kServeDone = 0;            // mounted, served, and unmounted
constexpr int kServeCannotMount = -1;    // nothing was mounted: the reason says why
constexpr int kServeFailed = -2;         // the mount was made, but serving it failed
constexpr int kServeCannotUnmount = -3;  // served, but still mounted: the reason says why

// Mounts the folder of `mounted` read-only at the request's mount point,
// an empty directory unless `may_hold_files`, and serves it until it is
// unmounted (fusermount3 -u, umount) or the process is interrupted, hung up
// or terminated, then unmounts it, if that has not been done, and returns.
// Unless `foreground`, the process goes to the background once the mount is
// made: the parent ends there with status 0, and the daemon carries on with
// standard descriptors on the null device. Files are mode 0444 and
// directories 0555, owned by the user who mounts; every time is the
// archive's modification time, until a read finds the archive rewritten,
// when every file takes its new modification and status change times and
// the kernel is made to forget the pages and attributes it holds. A read
// that the archive cannot give whole, because it is shorter now than when
// mounted, fails with EIO. For kServeCannotMount and kServeCannotUnmount,
// `*reason` is the system's error number that says why.
int serve_archive(const MountedArchive& mounted, const MountRequest& request, int* reason);

#endif  // ZORARC_CLI_MOUNT_FUSE_H_
