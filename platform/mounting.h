// What zorarc-mount needs of the system around a FUSE mount (Linux alone):
// the archive's state, to notice it being rewritten, the user the folder
// belongs to, and the mount point, checked before the mount and looked for
// in the system's mount table after it.
#ifndef ZORARC_PLATFORM_MOUNTING_H_
#define ZORARC_PLATFORM_MOUNTING_H_

#include <cstddef>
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

// The descriptor of the open archive, for libfuse to read from itself.
int archive_descriptor(std::FILE* archive);

// A pipe that holds a reply of up to `capacity` bytes in the kernel's
// memory rather than the process's, for libfuse to splice on.
struct ReplyPipe {
  int read_end;
  int write_end;
  std::size_t capacity;  // what it holds, at least what was asked or less
};

// Opens a reply pipe that holds `capacity` bytes where the system lets it
// (else as many as a pipe holds). Returns false when no pipe can be had.
bool open_reply_pipe(std::size_t capacity, ReplyPipe* pipe);

// Writes the `length` bytes at `bytes` into the pipe, which has room for
// them. Returns false when the write fails.
bool write_reply_pipe(const ReplyPipe& pipe, const char* bytes, std::size_t length);

void close_reply_pipe(ReplyPipe* pipe);

// Holds back every signal from the calling thread (`hold`), or lets them
// through again as before. A thread started while they are held keeps them
// held: libfuse's loop learns of a signal that ends it only when its own
// thread takes it, so any other thread of the mount must not.
void hold_signals(bool hold);

// The user and group the process runs as, whom the folder's files belong to.
struct MountOwner {
  std::uint32_t user;
  std::uint32_t group;
};

MountOwner running_user();

// Whether a folder can be mounted at `path`: 0, or the system's error
// number that says why not: ENOENT, ENOTDIR for anything but a directory,
// EACCES, and ENOTEMPTY for a directory that holds anything, which the
// mount would hide, unless `may_hold_files`.
int mount_point_problem(const char* path, bool may_hold_files);

// Whether the FUSE device opens for reading and writing: 0, or the
// system's error number that says why not.
int fuse_device_problem();

// `path` made absolute, with no link, "." or ".." left in it, as a string
// to give to std::free(); null, with errno set, when it cannot be.
char* absolute_path(const char* path);

// The system's number of the mount of the file system type `type` (such as
// "fuse.zorarc") at the absolute `point`, the latest of them should there be
// several; -1 when there is none, or the mount table cannot be read.
std::int64_t find_mount(const char* point, const char* type);

// Whether the mount numbered `id` is still in the system's mount table (or
// the table cannot be read, which says nothing either way). A number is
// given again once its mount is gone: it names the same mount only for as
// long as that mount's connection lives (connection_ended()).
bool mount_present(std::int64_t id);

// A watch on a mount's connection: a second descriptor of the FUSE device
// descriptor `device`, or -1 when none can be made. The kernel ends the
// connection once the mount is gone, and only then.
int watch_connection(int device);

// Whether the connection that `watch` is on has ended. Closes `watch`.
bool connection_ended(int watch);

// Detaches the mount at the absolute `point` (MNT_DETACH, as libfuse does
// for root). Returns 0, or the system's error number.
int detach_mount(const char* point);

#endif  // ZORARC_PLATFORM_MOUNTING_H_
