// Member files on Linux: the file created for a member at its path with
// openat2, or a walk of *at calls that follows no link and makes the
// missing directories, so that nothing is written outside the current
// directory, or the folder of -C, which every call resolves beneath.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/linux/files.h"
#include "platform/member_files.h"
#include "platform/member_path.h"

namespace {

constexpr int kOutputFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Not a result of create_member_file(): what stood at the name changed
// between two calls (it went, or a new one took it), so look again.
constexpr int kNameChanged = 1;

// How opening the directory part of a member's name ended.
enum class DirectoryOutcome {
  kOpened,       // a real directory below the current one, its missing parts created
  kThroughLink,  // a component is a symbolic link, or the path leaves the current directory
  kCannotOpen,   // a component is no directory, cannot be created, or the open failed
};

// A directory link met on the way: told apart from a missing directory only
// for the message, after the open itself refused it.
DirectoryOutcome classify_refused_component(int dir_fd, const char* component) {
  struct stat status {};
  if (fstatat(dir_fd, component, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
    return DirectoryOutcome::kThroughLink;
  }
  return DirectoryOutcome::kCannotOpen;
}

// Opens the directory `component` of `dir_fd`, following no link, and
// makes it first when it is missing (0777, less the umask). A link or
// directory that another process put there meanwhile makes mkdirat fail
// with EEXIST; the open after it then refuses the link, or takes the
// directory. Returns the descriptor, or -1.
int open_or_make_directory(int dir_fd, const char* component) {
  const int fd = openat(dir_fd, component, kDirectoryFlags);
  if (fd >= 0 || errno != ENOENT) {
    return fd;
  }
  if (mkdirat(dir_fd, component, 0777) != 0 && errno != EEXIST) {
    return -1;
  }
  return openat(dir_fd, component, kDirectoryFlags);
}

// Opens the first `count` components of `path` one at a time, each inside
// the one before it, none of them followed if it is a link, and makes those
// that are missing: the walk for a directory part not all there, and where
// openat2 is missing or filtered out.
DirectoryOutcome walk_member_directory(const MemberPath& path, std::size_t count, int root,
                                       int* dir_fd) {
  int fd = root;
  for (std::size_t i = 0; i < count; ++i) {
    char name[kMaxLocalNameBytes];
    std::memcpy(name, path.path + path.components[i].start, path.components[i].length);
    name[path.components[i].length] = '\0';
    const int next = open_or_make_directory(fd, name);
    const DirectoryOutcome refused =
        next < 0 ? classify_refused_component(fd, name) : DirectoryOutcome::kOpened;
    if (fd != root) {
      close(fd);
    }
    if (next < 0) {
      return refused;
    }
    fd = next;
  }
  *dir_fd = fd;
  return DirectoryOutcome::kOpened;
}

// Opens the directory part of a member's path, its first `count`
// components, which must lie below `root` (the current directory, or the
// folder of -C) without passing
// through any symbolic link; the kernel checks that as it resolves the
// path, so no link swapped in meanwhile gets through. A part that is not
// all there is walked instead, which makes what is missing.
DirectoryOutcome open_member_directory(const MemberPath& path, std::size_t count, int root,
                                       int* dir_fd) {
  // The directory part ends before the last component's separator.
  const PathComponent& last = path.components[count];
  char dir[kMaxLocalNameBytes];
  std::memcpy(dir, path.path, last.start - 1U);
  dir[last.start - 1U] = '\0';
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = syscall(SYS_openat2, root, dir, &how, sizeof how);
    if (fd >= 0) {
      *dir_fd = static_cast<int>(fd);
      return DirectoryOutcome::kOpened;
    }
    switch (errno) {
      case EAGAIN:  // a rename raced the lookup: look again
      case EINTR:
        continue;
      case ELOOP:  // a symbolic link on the way
      case EXDEV:  // the path would leave the current directory
        return DirectoryOutcome::kThroughLink;
      case ENOENT:  // a directory to make
      case ENOSYS:  // a kernel before 5.6
      case EPERM:   // a seccomp filter that refuses the call
        return walk_member_directory(path, count, root, dir_fd);
      default:
        return DirectoryOutcome::kCannotOpen;
    }
  }
  return DirectoryOutcome::kCannotOpen;
}

// Creates the file `leaf`, which must not exist. Returns kMemberCreated,
// kNameChanged when something has the name, or kMemberCannotCreate.
int create_new(int dir_fd, const char* leaf, int* fd) {
  *fd = openat(dir_fd, leaf, kOutputFlags | O_CREAT | O_EXCL, 0666);
  if (*fd >= 0) {
    return kMemberCreated;
  }
  return errno == EEXIST ? kNameChanged : kMemberCannotCreate;
}

// Removes the name and creates the member's file anew there, so that it is
// not written through what the name was. Returns what create_new() does.
int create_anew(int dir_fd, const char* leaf, int* fd) {
  if (unlinkat(dir_fd, leaf, 0) != 0 && errno != ENOENT) {
    return kMemberCannotCreate;
  }
  return create_new(dir_fd, leaf, fd);
}

// A symbolic link of a member's name may point anywhere: the member replaces
// the link instead of following it, unless the link leads to the archive.
int replace_link(int dir_fd, const char* leaf, const FileIdentity* archive, int* fd) {
  struct stat target {};
  if (archive != nullptr && fstatat(dir_fd, leaf, &target, 0) == 0 &&
      same_file(identity_of(target), *archive)) {
    return kMemberIsArchive;
  }
  return create_anew(dir_fd, leaf, fd);
}

// What becomes of an existing file of the member's name, opened as `existing`.
enum class ExistingFile {
  kTruncate,   // a regular file of this one name: truncated in place, its mode kept
  kReplace,    // a regular file of more names: the member takes this one alone
  kIsArchive,  // the archive being read
  kRefuse,     // a device or a pipe, which is not ours to write into
};

ExistingFile judge_existing(int existing, const FileIdentity* archive) {
  struct stat status {};
  if (fstat(existing, &status) != 0) {
    return ExistingFile::kRefuse;
  }
  if (archive != nullptr && same_file(identity_of(status), *archive)) {
    return ExistingFile::kIsArchive;
  }
  if (!S_ISREG(status.st_mode)) {
    return ExistingFile::kRefuse;
  }
  // Writing into a file of several names would change what the others
  // hold: a link from outside the current directory, a snapshot made
  // with `cp -al`.
  return status.st_nlink > 1 ? ExistingFile::kReplace : ExistingFile::kTruncate;
}

// An existing file of the member's name: opened without truncating, so that
// the archive is never cut short before it is recognised. Without O_NONBLOCK,
// opening a pipe that nobody reads would wait forever before the check could
// refuse it; on the regular files that pass the check the flag changes
// nothing.
int reuse_existing(int dir_fd, const char* leaf, const FileIdentity* archive, int* fd) {
  struct stat link_status {};
  if (fstatat(dir_fd, leaf, &link_status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(link_status.st_mode)) {
    return replace_link(dir_fd, leaf, archive, fd);
  }
  const int existing = openat(dir_fd, leaf, kOutputFlags | O_NONBLOCK | O_NOFOLLOW);
  if (existing < 0) {
    return errno == ENOENT ? kNameChanged : kMemberCannotCreate;
  }
  const ExistingFile verdict = judge_existing(existing, archive);
  if (verdict == ExistingFile::kTruncate && ftruncate(existing, 0) == 0) {
    *fd = existing;
    return kMemberCreated;
  }
  close(existing);
  switch (verdict) {
    case ExistingFile::kReplace:
      return create_anew(dir_fd, leaf, fd);
    case ExistingFile::kIsArchive:
      return kMemberIsArchive;
    default:
      return kMemberCannotCreate;
  }
}

int create_in_directory(int dir_fd, const char* leaf, const FileIdentity* archive, int* fd) {
  // The common case, a name that does not exist yet, needs no identity
  // check. What stands at the name may change hands between the calls
  // (another process at work in the directory): it is looked at once more,
  // and then the member is given up.
  int result = kNameChanged;
  for (int attempt = 0; attempt < 2 && result == kNameChanged; ++attempt) {
    result = create_new(dir_fd, leaf, fd);
    if (result == kNameChanged) {
      result = reuse_existing(dir_fd, leaf, archive, fd);
    }
  }
  return result == kNameChanged ? kMemberCannotCreate : result;
}

// What create_member_file() does with what has the name already.
enum class AtTheName { kReplace, kKeep };

int create_member(const MemberPath& path, const FileIdentity* archive, AtTheName at_the_name,
                  const MemberRoot* root, MemberFile* file) {
  if (path.verdict != PathVerdict::kLands || path.component_count == 0) {
    return kMemberCannotCreate;  // no path: a name longer than an entry holds
  }
  const std::size_t directories = path.component_count - 1;
  const char* leaf = path.path + path.components[directories].start;
  const int root_fd = root != nullptr ? static_cast<int>(root->handle) : AT_FDCWD;
  int dir_fd = root_fd;
  if (directories > 0) {
    const DirectoryOutcome opened = open_member_directory(path, directories, root_fd, &dir_fd);
    if (opened != DirectoryOutcome::kOpened) {
      return opened == DirectoryOutcome::kThroughLink ? kMemberThroughLink : kMemberCannotCreate;
    }
  }
  int fd = -1;
  int result = kMemberCannotCreate;
  if (at_the_name == AtTheName::kKeep) {
    result = create_new(dir_fd, leaf, &fd);
    result = result == kNameChanged ? kMemberExists : result;
  } else {
    result = create_in_directory(dir_fd, leaf, archive, &fd);
  }
  if (dir_fd != root_fd) {
    close(dir_fd);
  }
  if (result == kMemberCreated) {
    file->handle = fd;
  }
  return result;
}

}  // namespace

int open_member_root(const char* path, MemberRoot* root) {
  root->path[0] = '\0';
  // Following a link at the path itself, never one below it: the
  // members' own walk refuses those.
  const int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == EMFILE || errno == ENFILE ? kRootNoDescriptor : kRootCannotOpen;
  }
  root->handle = fd;
  return kRootOpened;
}

void close_member_root(MemberRoot* root) { close(static_cast<int>(root->handle)); }

int create_member_file(const MemberPath& path, const FileIdentity* archive, MemberFile* file,
                       const MemberRoot* root) {
  return create_member(path, archive, AtTheName::kReplace, root, file);
}

int create_new_member_file(const MemberPath& path, MemberFile* file, const MemberRoot* root) {
  return create_member(path, nullptr, AtTheName::kKeep, root, file);
}

std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length) {
  return write_all(static_cast<int>(file->handle), bytes, length);
}

bool close_member_file(MemberFile* file) { return close(static_cast<int>(file->handle)) == 0; }
