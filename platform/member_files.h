// The files that extraction creates, one per member, and the directories
// of their names.
#ifndef ZORARC_PLATFORM_MEMBER_FILES_H_
#define ZORARC_PLATFORM_MEMBER_FILES_H_

#include <cstdint>

#include "platform/files.h"
#include "platform/member_path.h"

// The most bytes of MemberRoot::path, its NUL included.
constexpr std::size_t kMaxRootPathBytes = 4096;

// The folder that members are created beneath (zorarc -C), in place of the
// current directory: opened once, so that every member lands in the folder
// that was opened, whatever is renamed or put at its path meanwhile.
struct MemberRoot {
  // Linux: a descriptor of it (O_PATH), under which every member is
  // resolved. Windows: a handle open on it that shares no deletion, so that
  // it cannot be renamed or removed while the run holds it.
  std::intptr_t handle;
  // Windows: its full path (UTF-8) that the handle's folder has, which
  // members are created under; empty on Linux.
  char path[kMaxRootPathBytes];
};

// Results of open_member_root().
constexpr int kRootOpened = 0;
constexpr int kRootCannotOpen = -1;    // no folder of that name, or it cannot be opened
constexpr int kRootNoDescriptor = -2;  // the run holds as many files open as it may

// Opens the folder `path` (as the user typed it) to create members beneath,
// following a link at `path` itself, as tar's -C does.
int open_member_root(const char* path, MemberRoot* root);

void close_member_root(MemberRoot* root);

// An output file for one member, written from the archive.
struct MemberFile {
  std::intptr_t handle;
};

constexpr int kMemberCreated = 0;  // the file is open for writing, empty
// A directory of the name is something else (a file, a pipe) or cannot be
// made, the name is a device or pipe, or the open failed.
constexpr int kMemberCannotCreate = -1;
constexpr int kMemberIsArchive = -2;    // the name is the archive being read
constexpr int kMemberThroughLink = -3;  // a directory of the name is a link
constexpr int kMemberExists = -4;       // create_new_member_file(): the name is taken

// Creates or truncates the file of a member in the current directory (or
// beneath `root`, unless it is null, as if it were the current one) for
// writing, at `path` (member_path() by the system's own rules), and makes
// the directories of that path. Every directory of the path must be a real
// directory below the current one, never a symbolic link (Windows: a
// reparse point) even one that leads back inside; those that are missing
// are made, one by one, each inside the one before it (Linux: mode 0777
// less the umask), and stay made whatever becomes of the file. A link in
// the last component is replaced, not followed, and so is a regular file
// of more than one name (hard links), whose other names keep their bytes;
// a file of one name is truncated in place and keeps its mode and owner. A
// file that is the archive itself (by identity, whatever the spelling) is
// left untouched and kMemberIsArchive returned. Devices and pipes of the
// name are refused, and so is a path that does not land
// (kMemberCannotCreate), or of a name longer than an entry holds, which
// has no kept components.
int create_member_file(const MemberPath& path, const FileIdentity* archive, MemberFile* file,
                       const MemberRoot* root = nullptr);

// As create_member_file(), but the file is made only where nothing has the
// member's name: anything there (a file, the archive itself among them, a
// directory, a link, a dangling one too, a pipe) is left as it is and
// kMemberExists returned. The check and the creation are one exclusive
// create, so that nothing made at the name in between is written over.
int create_new_member_file(const MemberPath& path, MemberFile* file,
                           const MemberRoot* root = nullptr);

// Appends `length` bytes to `file`. Returns how many reached it: `length`,
// or fewer when writing failed (a full disk, a file size limit).
std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length);

// Closes the file. Returns false when the last of its bytes could not be
// written.
bool close_member_file(MemberFile* file);

#endif  // ZORARC_PLATFORM_MEMBER_FILES_H_
