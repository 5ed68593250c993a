// zorarc-mount's FUSE side: an archive's folder served read-only through
// libfuse 3, for as long as it is mounted. Linked into zorarc-mount alone, so
// that no other program needs libfuse.
#ifndef ZORARC_CLI_MOUNT_FUSE_H_
#define ZORARC_CLI_MOUNT_FUSE_H_

#include <cstdint>
#include <cstdio>

#include "archive/directory.h"
#include "archive/member_index.h"

// What the mount serves: all it keeps of the archive is the directory and
// the index; every member's bytes are read from `archive` when asked for.
struct MountedArchive {
  const char* archive_path;  // as the user gave it: the mount's source in the mount table
  std::FILE* archive;        // open for reading, never closed while mounted
  const EntryTable* table;
  const MemberIndex* index;
  std::int64_t archive_size;  // when mounted: what the files' sizes are held against
};

// Results of serve_archive().
constexpr int kServeDone = 0;          // mounted, served, and unmounted
constexpr int kServeCannotMount = -1;  // nothing was mounted; libfuse has said why
constexpr int kServeFailed = -2;       // the mount was made, but serving it failed

// Mounts the folder of `mounted` read-only at `mountpoint` and serves it
// until it is unmounted (fusermount3 -u, umount) or the process is
// interrupted or terminated, then returns. Unless `foreground`, the process
// goes to the background once the mount is made: the parent ends there with
// status 0, and the daemon carries on with standard descriptors on the null
// device. Files are mode 0444 and directories 0555, owned by the user who
// mounts; every time is the archive's modification time. A read that the
// archive cannot give whole, because it is shorter now than when mounted,
// fails with EIO.
int serve_archive(const MountedArchive& mounted, const char* mountpoint, bool foreground);

#endif  // ZORARC_CLI_MOUNT_FUSE_H_
