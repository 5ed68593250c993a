// Input folders on Linux: the input root's descriptor, and the walk below a
// folder, each folder opened from its parent's descriptor.
#include "platform/input_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/files.h"

namespace {

// The folder every input is named from: the current directory until -C.
int g_input_root = AT_FDCWD;

bool lacked_descriptor() { return errno == EMFILE || errno == ENFILE; }

// Room for a relative path: a name of the longest a file system gives
// after the most bytes that are walked into.
constexpr std::size_t kRelativeBytes = 4096;
constexpr std::size_t kLongestName = 255;

struct Walk {
  FolderVisit visit;
  void* context;
  std::size_t most_bytes;
  char relative[kRelativeBytes];
};

// Writes `name` after the first `length` bytes of the relative path.
// Returns the new length.
std::size_t append_name(Walk* walk, std::size_t length, const char* name, std::size_t name_length) {
  std::size_t at = length;
  if (at > 0) {
    walk->relative[at++] = '/';
  }
  std::memcpy(walk->relative + at, name, name_length);
  walk->relative[at + name_length] = '\0';
  return at + name_length;
}

int walk_open_folder(Walk* walk, int fd, std::size_t length);

// One entry of the folder open on `parent`, its relative path `length`
// bytes of the walk's.
int walk_entry(Walk* walk, int parent, const char* name, std::size_t length) {
  const FileIdentity none{};
  if (length > walk->most_bytes) {
    return walk->visit(walk->context, walk->relative, FolderEntry::kPathTooLong, none)
               ? kWalkDone
               : kWalkStopped;
  }
  struct stat status {};
  FolderEntry entry = FolderEntry::kOtherKind;
  if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    entry = FolderEntry::kUnopened;  // gone since it was read
  } else if (S_ISDIR(status.st_mode)) {
    // O_NOFOLLOW: a folder replaced by a link since fstatat is refused.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      return walk_open_folder(walk, fd, length);
    }
    if (lacked_descriptor()) {
      return kWalkNoDescriptor;
    }
    entry = FolderEntry::kUnopened;
  } else if (S_ISREG(status.st_mode)) {
    entry = FolderEntry::kRegular;
  }
  const FileIdentity identity = entry == FolderEntry::kRegular ? identity_of(status) : none;
  return walk->visit(walk->context, walk->relative, entry, identity) ? kWalkDone : kWalkStopped;
}

// Walks the folder open on `fd`, which it closes, whose relative path is
// the first `length` bytes of the walk's.
int walk_open_folder(Walk* walk, int fd, std::size_t length) {
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return kWalkCannotOpen;
  }
  int result = kWalkDone;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(folder);
    if (found == nullptr) {
      if (errno != 0 && length > 0) {
        walk->relative[length] = '\0';
        const FileIdentity none{};
        result = walk->visit(walk->context, walk->relative, FolderEntry::kUnopened, none)
                     ? kWalkDone
                     : kWalkStopped;
      } else if (errno != 0) {
        result = kWalkCannotOpen;
      }
      break;
    }
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      continue;
    }
    const std::size_t name_length = std::strlen(name);
    const std::size_t entry_length = append_name(walk, length, name, name_length);
    result = walk_entry(walk, dirfd(folder), name, entry_length);
    if (result != kWalkDone) {
      break;
    }
  }
  closedir(folder);
  return result;
}

}  // namespace

int set_input_root(const char* path) {
  MemberRoot root{};
  const int opened = open_member_root(path, &root);
  if (opened == kRootOpened) {
    if (g_input_root != AT_FDCWD) {
      close(g_input_root);
    }
    g_input_root = static_cast<int>(root.handle);
  }
  return opened;
}

int input_root_descriptor() { return g_input_root; }

bool is_input_folder(const char* path) {
  struct stat status {};
  return fstatat(g_input_root, path, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

int walk_input_folder(const char* path, std::size_t most_bytes, FolderVisit visit, void* context) {
  const int fd = openat(g_input_root, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return lacked_descriptor() ? kWalkNoDescriptor : kWalkCannotOpen;
  }
  Walk walk{};
  walk.visit = visit;
  walk.context = context;
  // Every name appended must fit: the most bytes walked into, a separator
  // and a name.
  walk.most_bytes = most_bytes < kRelativeBytes - kLongestName - 2
                        ? most_bytes
                        : kRelativeBytes - kLongestName - 2;
  walk.relative[0] = '\0';
  return walk_open_folder(&walk, fd, 0);
}
