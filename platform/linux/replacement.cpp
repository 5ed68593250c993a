// Files replaced whole on Linux: an unnamed file (O_TMPFILE) in the
// directory of the file to replace, linked beside it and renamed over it
// once complete; where the file system cannot, a named one from mkostemp,
// which the signal handler removes should a signal end the run first.
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input_files.h"
#include "platform/linux/files.h"
#include "platform/platform_internal.h"
#include "platform/replacement.h"

namespace {

constexpr char kTempPattern[] = ".zorarc-XXXXXX";
constexpr std::size_t kRandomLetters = 6;

// ---- The signals that end the run ---------------------------------------------

// Every signal whose default action ends the process, SIGKILL and SIGSTOP
// aside (which cannot be caught or held): the fixed ones, and the real-time
// range, which ends it too.
void ending_signals(sigset_t* set) {
  sigemptyset(set);
  constexpr int kFixed[] = {
      SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
      SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGIO
      SIGIO,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
  };
  for (const int signal_number : kFixed) {
    sigaddset(set, signal_number);
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(set, signal_number);
  }
#endif
}

// Holds the ending signals back until release_ending_signals(), so that
// none comes between two steps that must not be parted.
void hold_ending_signals(sigset_t* previous) {
  sigset_t ending;
  ending_signals(&ending);
  sigprocmask(SIG_BLOCK, &ending, previous);
}

void release_ending_signals(const sigset_t* previous) {
  sigprocmask(SIG_SETMASK, previous, nullptr);
}

// ---- A named temporary file, where no unnamed one can be had -----------------------

// The temporary file of the replacement under way (one at a time), for a
// signal that ends the run before it is committed or abandoned: packing
// into a pipe that `head` has left would otherwise leave it behind. Global,
// as the handler reads it.
char g_pending_temp[sizeof ReplacementFile::temp_path];
volatile sig_atomic_t g_temp_pending = 0;

// The default action of the signal, once the temporary file is gone; the
// handler is reset on entry (SA_RESETHAND) and the signal not held back
// (SA_NODEFER), so the raise ends the run at once.
void remove_temp_and_end(int signal_number) {
  if (g_temp_pending != 0) {
    unlink(g_pending_temp);
  }
  raise(signal_number);
}

// For the ending signals at their default action; one that the caller
// ignores or handles keeps its disposition (SIGXFSZ, which the run
// ignores, among them).
void remove_temp_on_ending_signals() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  sigset_t ending;
  ending_signals(&ending);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current {};
    if (sigismember(&ending, signal_number) != 1 ||
        sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigaction(signal_number, &action, nullptr);
  }
}

// Creates the named temporary file and marks it pending with the ending
// signals held, so that none comes between the two.
int create_pending_temp(char* temp_path) {
  remove_temp_on_ending_signals();
  sigset_t previous;
  hold_ending_signals(&previous);
  const int fd = mkostemp(temp_path, O_CLOEXEC);
  if (fd >= 0) {
    std::memcpy(g_pending_temp, temp_path, sizeof g_pending_temp);
    g_temp_pending = 1;
  }
  release_ending_signals(&previous);
  return fd;
}

// The temporary file is renamed or removed: no signal is to remove it now.
void unlink_temp(const char* temp_path) {
  unlink(temp_path);
  g_temp_pending = 0;
}

// ---- Names and directories -------------------------------------------------------

// The temporary file's name: the directory part of `path` and the pattern.
bool make_temp_pattern(const char* path, char* out, std::size_t out_size) {
  const auto dir_length = static_cast<std::size_t>(last_component(path) - path);
  if (dir_length + sizeof kTempPattern > out_size) {
    return false;
  }
  std::memcpy(out, path, dir_length);
  std::memcpy(out + dir_length, kTempPattern, sizeof kTempPattern);
  return true;
}

// Opens the directory that holds `path` ("." when it names none) with
// `flags` (and `mode`, for a file created in it). Returns the descriptor,
// or -1.
int open_directory_of(const char* path, int flags, mode_t mode = 0) {
  char dir[sizeof ReplacementFile::temp_path] = ".";
  const auto length = static_cast<std::size_t>(last_component(path) - path);
  if (length >= sizeof dir) {
    return -1;
  }
  if (length > 0) {
    std::memcpy(dir, path, length);
    dir[length] = '\0';
  }
  return open(dir, flags | O_DIRECTORY | O_CLOEXEC, mode);
}

// What a newly created file gets: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The name through which linkat() reaches an open file.
void descriptor_path(int fd, char* out, std::size_t out_size) {
  std::snprintf(out, out_size, "/proc/self/fd/%d", fd);  // NOLINT(cert-err33-c)
}

// ---- An unnamed temporary file -------------------------------------------------------

// Opens an unnamed file in the directory of `path`, and proves at once
// that the commit can give it a name: /proc shows the open file, which
// linkat() follows (AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH before
// Linux 6.10). Returns the descriptor, or -1 when the file system, the
// kernel or a missing /proc rules it out.
int open_unnamed(const char* path) {
  const int fd = open_directory_of(path, O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) {
    return -1;
  }
  char through_proc[64];
  descriptor_path(fd, through_proc, sizeof through_proc);
  struct stat opened {};
  struct stat shown {};
  if (fstat(fd, &opened) != 0 || stat(through_proc, &shown) != 0 || opened.st_dev != shown.st_dev ||
      opened.st_ino != shown.st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

// Fills the pattern's last letters in `temp_path` with random ones.
void randomize_name(char* temp_path) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[kRandomLetters];
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    auto seed = static_cast<unsigned long long>(now.tv_nsec) ^
                (static_cast<unsigned long long>(getpid()) << 20U);
    for (unsigned char& byte : noise) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(seed >> 56U);
    }
  }
  char* letters = temp_path + std::strlen(temp_path) - kRandomLetters;
  for (std::size_t i = 0; i < kRandomLetters; ++i) {
    letters[i] = kLetters[noise[i] % (sizeof kLetters - 1)];
  }
}

// Gives the unnamed file `fd` a name no file has, in `temp_path` (whose
// last letters are made anew until one is free). Returns false when it
// cannot.
bool link_unnamed(int fd, char* temp_path) {
  char through_proc[64];
  descriptor_path(fd, through_proc, sizeof through_proc);
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomize_name(temp_path);
    if (linkat(AT_FDCWD, through_proc, AT_FDCWD, temp_path, AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

// ---- Extended attributes kept ----------------------------------------------------
//
// On a file with an ACL the mode's group bits are the ACL's mask, not the
// group's rights, so the mode alone would widen or narrow who may read the
// new file: the access ACL itself is kept, with the attributes that belong
// to the file's content (user.*). No library: libattr's copy skips the ACL,
// which its configuration marks as permissions.

constexpr char kAccessAcl[] = "system.posix_acl_access";

bool has_prefix(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Whether the new file takes the attribute `name`: the access ACL, user.*,
// and for root trusted.* and security.* (which only root may set on a file
// of any owner; a user's file gets its security label from the system).
bool is_kept_attribute(const char* name) {
  if (std::strcmp(name, kAccessAcl) == 0 || has_prefix(name, "user.")) {
    return true;
  }
  return geteuid() == 0 && (has_prefix(name, "trusted.") || has_prefix(name, "security."));
}

// Appends one attribute to `file->attributes`. Returns false when memory is
// short.
bool keep_attribute(ReplacementFile* file, const char* name, const char* value,
                    std::uint32_t size) {
  const std::size_t name_size = std::strlen(name) + 1;
  const std::size_t added = name_size + sizeof size + size;
  auto* grown = static_cast<char*>(std::realloc(file->attributes, file->attributes_size + added));
  if (grown == nullptr) {
    return false;
  }
  char* at = grown + file->attributes_size;
  std::memcpy(at, name, name_size);
  std::memcpy(at + name_size, &size, sizeof size);
  std::memcpy(at + name_size + sizeof size, value, size);
  file->attributes = grown;
  file->attributes_size += added;
  return true;
}

// Reads the value of `name` on `path` into a buffer of its own (freed by the
// caller), its size in `*size`. Returns null when it cannot, with errno.
char* read_attribute(const char* path, const char* name, std::uint32_t* size) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t wanted = lgetxattr(path, name, nullptr, 0);
    if (wanted < 0) {
      return nullptr;
    }
    auto* value =
        static_cast<char*>(std::malloc(wanted > 0 ? static_cast<std::size_t>(wanted) : 1));
    if (value == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
    const ssize_t got = lgetxattr(path, name, value, static_cast<std::size_t>(wanted));
    if (got >= 0) {
      *size = static_cast<std::uint32_t>(got);
      return value;
    }
    std::free(value);
    if (errno != ERANGE) {
      return nullptr;  // ERANGE: it grew in between, so ask again
    }
  }
  errno = ERANGE;
  return nullptr;
}

// Reads the names of `path`'s attributes into a buffer of their own (freed
// by the caller), `*size` bytes of NUL-terminated names. Returns null when
// it cannot, with errno; a file system without attributes has none.
char* list_attributes(const char* path, std::size_t* size) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t wanted = llistxattr(path, nullptr, 0);
    if (wanted < 0) {
      return nullptr;
    }
    auto* names = static_cast<char*>(std::malloc(static_cast<std::size_t>(wanted) + 1));
    if (names == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
    const ssize_t got = llistxattr(path, names, static_cast<std::size_t>(wanted));
    if (got >= 0) {
      *size = static_cast<std::size_t>(got);
      return names;
    }
    std::free(names);
    if (errno != ERANGE) {
      return nullptr;
    }
  }
  errno = ERANGE;
  return nullptr;
}

// Takes the kept attributes of the regular file `path` into `file`. A
// user.* attribute that the run may not read (it may write the file but
// not read it) is left behind; an ACL that cannot be read fails, as the
// new file would then not be bounded as the old one was. Returns false
// when the attributes cannot be known.
bool read_kept_attributes(const char* path, ReplacementFile* file) {
  std::size_t names_size = 0;
  char* names = list_attributes(path, &names_size);
  if (names == nullptr) {
    return errno == ENOTSUP;
  }
  bool ok = true;
  for (std::size_t at = 0; at < names_size && ok; at += std::strlen(names + at) + 1) {
    const char* name = names + at;
    if (!is_kept_attribute(name)) {
      continue;
    }
    std::uint32_t size = 0;
    char* value = read_attribute(path, name, &size);
    if (value == nullptr) {
      // Gone since the listing, or a user.* value the run may not read.
      ok = errno == ENODATA || (has_prefix(name, "user.") && (errno == EACCES || errno == EPERM));
      continue;
    }
    ok = keep_attribute(file, name, value, size);
    file->has_access_acl = file->has_access_acl || std::strcmp(name, kAccessAcl) == 0;
    std::free(value);
  }
  std::free(names);
  return ok;
}

void release_kept_attributes(ReplacementFile* file) {
  std::free(file->attributes);
  file->attributes = nullptr;
  file->attributes_size = 0;
}

// Sets the kept attributes on the open file `fd`. Returns false when any
// of them is refused.
bool set_kept_attributes(const ReplacementFile& file, int fd) {
  std::size_t at = 0;
  while (at < file.attributes_size) {
    const char* name = file.attributes + at;
    const std::size_t name_size = std::strlen(name) + 1;
    std::uint32_t size = 0;
    std::memcpy(&size, name + name_size, sizeof size);
    if (fsetxattr(fd, name, name + name_size + sizeof size, size, 0) != 0) {
      return false;
    }
    at += name_size + sizeof size + size;
  }
  return true;
}

// An access ACL that the new file inherited from its directory's default
// ACL, where the file it replaces had none, is removed: it would grant what
// the old file did not.
bool drop_inherited_acl(const ReplacementFile& file, int fd) {
  return !file.replaces_file || file.has_access_acl || fremovexattr(fd, kAccessAcl) == 0 ||
         errno == ENODATA || errno == ENOTSUP;
}

// ---- The commit -------------------------------------------------------------------

// The owner and group of the file replaced, as far as the run may give
// them (root: both; a user: a group the user belongs to), then its mode,
// which a change of owner could have cut, then its attributes, which the
// mode would otherwise narrow (its group bits are an ACL's mask) and a
// change of owner clear (security.capability). A refused owner is not a
// failure.
bool take_mode_and_owner(const ReplacementFile& file, int fd) {
  if (file.replaces_file) {
    const auto owner = static_cast<uid_t>(file.owner);
    const auto group = static_cast<gid_t>(file.group);
    if (fchown(fd, owner, group) != 0) {
      (void)fchown(fd, static_cast<uid_t>(-1), group);
    }
  }
  return drop_inherited_acl(file, fd) && fchmod(fd, static_cast<mode_t>(file.mode)) == 0 &&
         set_kept_attributes(file, fd);
}

// The rename is on the disk once the directory is; a failure here loses
// nothing that the rename has not already done.
void flush_directory_of(const char* path) {
  const int dir = open_directory_of(path, O_RDONLY);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
}

// Names the file (when it has no name yet), gives it its mode and owner,
// closes it and renames it over `path`, the ending signals held from the
// link to the rename so that none leaves the name behind. The mode and
// owner come after the link, which a file of another owner could be
// refused (protected hard links); the flush of the directory that follows
// the rename makes them durable with it. Returns false, with the temporary
// file gone, when any step fails.
bool name_and_rename(ReplacementFile* file, int fd, const char* path) {
  sigset_t previous;
  hold_ending_signals(&previous);
  const bool named = !file->named_at_commit || link_unnamed(fd, file->temp_path);
  bool ok = named && take_mode_and_owner(*file, fd);
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(file->temp_path, path) == 0;
  if (!ok && named) {
    unlink(file->temp_path);
  }
  g_temp_pending = 0;
  release_ending_signals(&previous);
  release_kept_attributes(file);
  return ok;
}

// A node that a rename may take the place of: a regular file, or a
// symbolic link, which is replaced rather than followed. A directory, a
// FIFO, a socket or a device is another kind of thing, which the rename
// would drop (or, for a directory, refuse).
bool is_replaceable_kind(mode_t mode) { return S_ISREG(mode) || S_ISLNK(mode); }

}  // namespace

bool may_replace_node(const char* path) {
  struct stat status {};
  return lstat(path, &status) != 0 || is_replaceable_kind(status.st_mode);
}

int replacement_open(const char* path, Durability durability, ReplacementFile* file) {
  file->handle = -1;
  file->write_failed = false;
  file->named_at_commit = false;
  file->replaces_file = false;
  file->attributes = nullptr;
  file->attributes_size = 0;
  file->has_access_acl = false;
  struct stat status {};
  const bool exists = lstat(path, &status) == 0;
  if (exists && !is_replaceable_kind(status.st_mode)) {
    return kReplaceCannotCreate;
  }
  if (exists && S_ISREG(status.st_mode) &&
      ((status.st_mode & 0222) == 0 || faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)) {
    return kReplaceCannotCreate;  // read-only: its mode says so, or the run may not write it
  }
  if (exists && S_ISREG(status.st_mode)) {
    file->replaces_file = true;
    file->mode = status.st_mode & 07777;
    file->owner = static_cast<std::int64_t>(status.st_uid);
    file->group = static_cast<std::int64_t>(status.st_gid);
    if (!read_kept_attributes(path, file)) {
      release_kept_attributes(file);
      return kReplaceCannotCreate;
    }
  } else {
    file->mode = new_file_mode();
  }
  file->flush = exists && durability == Durability::kWhenReplacing;
  int fd = -1;
  if (make_temp_pattern(path, file->temp_path, sizeof file->temp_path)) {
    fd = open_unnamed(path);
    file->named_at_commit = fd >= 0;
    if (fd < 0) {
      fd = create_pending_temp(file->temp_path);
    }
  }
  if (fd < 0) {
    release_kept_attributes(file);
    return kReplaceCannotCreate;
  }
  file->handle = fd;
  return kReplaceOk;
}

void replacement_write(ReplacementFile* file, const char* bytes, std::size_t length) {
  const auto wanted = static_cast<std::int64_t>(length);
  if (!file->write_failed && write_all(static_cast<int>(file->handle), bytes, wanted) != wanted) {
    file->write_failed = true;
  }
}

std::int64_t replacement_copy_from(ReplacementFile* file, InputFile* in, std::int64_t offset,
                                   std::int64_t length) {
  loff_t from = offset;
  std::int64_t done = 0;
  while (!file->write_failed && done < length) {
    const ssize_t moved = without_interruption([&] {
      return copy_file_range(static_cast<int>(in->handle), &from, static_cast<int>(file->handle),
                             nullptr, static_cast<std::size_t>(length - done), 0);
    });
    if (moved <= 0) {
      break;  // EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, the end, or a failure the reads tell
    }
    done += moved;
  }
  return done;
}

int replacement_commit(ReplacementFile* file, const char* path) {
  const int fd = static_cast<int>(file->handle);
  if (file->write_failed || (file->flush && fsync(fd) != 0)) {
    replacement_abandon(file);
    return kReplaceCannotWrite;
  }
  if (!name_and_rename(file, fd, path)) {
    return kReplaceCannotWrite;
  }
  if (file->flush) {
    flush_directory_of(path);
  }
  return kReplaceOk;
}

void replacement_abandon(ReplacementFile* file) {
  release_kept_attributes(file);
  close(static_cast<int>(file->handle));
  if (!file->named_at_commit) {
    unlink_temp(file->temp_path);
  }
}

bool replacement_target_exists(const char* path) {
  struct stat status {};
  return lstat(path, &status) == 0;
}
