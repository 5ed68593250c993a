// Member files on POSIX: what separates a member name's components, and the
// file created for a member with openat2, or a walk of *at calls that
// follows no link, so that nothing is written outside the current directory.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/posix/files.h"

// ---- Member names --------------------------------------------------------------

bool system_name_separator(unsigned char byte) { return byte == '/'; }

// No multibyte encoding a POSIX system uses hides a '/' in a character.
std::size_t system_name_char_length(const char* /*text*/) { return 1; }

bool system_reserved_component(const char* /*component*/, std::size_t /*length*/) { return false; }

// ---- Member files ------------------------------------------------------------

namespace {

constexpr int kOutputFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

// How opening the directory part of a member's name ended.
enum class DirectoryOutcome {
  kOpened,       // a real directory below the current one
  kThroughLink,  // a component is a symbolic link, or the path leaves the current directory
  kCannotOpen,   // a component is missing or no directory, or the open failed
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

bool is_current_directory(const NameComponent& component) {
  return component.length == 0 || (component.length == 1 && component.text[0] == '.');
}

// Opens `dir` one component at a time, none of them followed if it is a
// link: the walk where openat2 is missing or filtered out.
DirectoryOutcome open_directory_by_components(const char* dir, int* dir_fd) {
  int fd = AT_FDCWD;
  ComponentWalk walk = walk_components(dir);
  NameComponent component{};
  while (next_component(&walk, &component)) {
    if (is_current_directory(component)) {
      continue;
    }
    char name[PATH_MAX];  // shorter than `dir`, which is shorter than PATH_MAX
    std::memcpy(name, component.text, component.length);
    name[component.length] = '\0';
    const int next = openat(fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const DirectoryOutcome refused =
        next < 0 ? classify_refused_component(fd, name) : DirectoryOutcome::kOpened;
    if (fd != AT_FDCWD) {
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

// Opens the directory part of a member's name, which must lie below the
// current directory without passing through any symbolic link; the kernel
// checks that as it resolves the path, so no link swapped in meanwhile gets
// through.
DirectoryOutcome open_member_directory(const char* dir, int* dir_fd) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = syscall(SYS_openat2, AT_FDCWD, dir, &how, sizeof how);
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
      case ENOSYS:  // a kernel before 5.6
      case EPERM:   // a seccomp filter that refuses the call
        return open_directory_by_components(dir, dir_fd);
      default:
        return DirectoryOutcome::kCannotOpen;
    }
  }
  return DirectoryOutcome::kCannotOpen;
}

// A symbolic link of a member's name may point anywhere: the member replaces
// the link instead of following it, unless the link leads to the archive.
int replace_link(int dir_fd, const char* leaf, const FileIdentity* archive, int* fd) {
  struct stat target {};
  if (archive != nullptr && fstatat(dir_fd, leaf, &target, 0) == 0 &&
      same_file(identity_of(target), *archive)) {
    return kMemberIsArchive;
  }
  if (unlinkat(dir_fd, leaf, 0) != 0) {
    return kMemberCannotCreate;
  }
  *fd = openat(dir_fd, leaf, kOutputFlags | O_CREAT | O_EXCL, 0666);
  return *fd >= 0 ? kMemberCreated : kMemberCannotCreate;
}

// An existing file of the member's name: opened without truncating, so that
// the archive is never cut short before it is recognised. Without O_NONBLOCK,
// opening a pipe that nobody reads would wait forever before the check below
// could refuse it; on the regular files that pass that check the flag
// changes nothing.
int reuse_existing(int dir_fd, const char* leaf, const FileIdentity* archive, int* fd) {
  struct stat link_status {};
  if (fstatat(dir_fd, leaf, &link_status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(link_status.st_mode)) {
    return replace_link(dir_fd, leaf, archive, fd);
  }
  const int existing = openat(dir_fd, leaf, kOutputFlags | O_NONBLOCK | O_NOFOLLOW);
  if (existing < 0) {
    return kMemberCannotCreate;
  }
  struct stat status {};
  const bool known = fstat(existing, &status) == 0;
  int result = kMemberCreated;
  if (known && archive != nullptr && same_file(identity_of(status), *archive)) {
    result = kMemberIsArchive;
  } else if (!known || !S_ISREG(status.st_mode) ||
             (status.st_size != 0 && ftruncate(existing, 0) != 0)) {
    result = kMemberCannotCreate;  // devices and pipes are not ours to write into
  }
  if (result != kMemberCreated) {
    close(existing);
    return result;
  }
  *fd = existing;
  return kMemberCreated;
}

int create_in_directory(int dir_fd, const char* leaf, const FileIdentity* archive, int* fd) {
  // The common case, a name that does not exist yet, needs no identity check.
  *fd = openat(dir_fd, leaf, kOutputFlags | O_CREAT | O_EXCL, 0666);
  if (*fd >= 0) {
    return kMemberCreated;
  }
  if (errno != EEXIST) {
    return kMemberCannotCreate;
  }
  return reuse_existing(dir_fd, leaf, archive, fd);
}

// Opens the directory part of `name`, its first `dir_length` bytes.
DirectoryOutcome open_directory_part(const char* name, std::size_t dir_length, int* dir_fd) {
  char dir[PATH_MAX];
  if (dir_length >= sizeof dir) {
    return DirectoryOutcome::kCannotOpen;
  }
  std::memcpy(dir, name, dir_length);
  dir[dir_length] = '\0';
  return open_member_directory(dir, dir_fd);
}

}  // namespace

int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file) {
  const char* leaf = last_component(name);
  if (leaf[0] == '\0') {
    return kMemberCannotCreate;
  }
  int dir_fd = AT_FDCWD;
  if (leaf != name) {
    // The directory part ends at the separator before the last component.
    const auto dir_length = static_cast<std::size_t>(leaf - 1 - name);
    const DirectoryOutcome opened = open_directory_part(name, dir_length, &dir_fd);
    if (opened != DirectoryOutcome::kOpened) {
      return opened == DirectoryOutcome::kThroughLink ? kMemberThroughLink : kMemberCannotCreate;
    }
  }
  int fd = -1;
  const int result = create_in_directory(dir_fd, leaf, archive, &fd);
  if (dir_fd != AT_FDCWD) {
    close(dir_fd);
  }
  if (result == kMemberCreated) {
    file->handle = fd;
  }
  return result;
}

std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length) {
  return write_all(static_cast<int>(file->handle), bytes, length);
}

bool close_member_file(MemberFile* file) { return close(static_cast<int>(file->handle)) == 0; }
