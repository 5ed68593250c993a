// The platform layer on Linux with glibc: locale and iconv for the console,
// openat2 and the *at calls for member files, stdio and POSIX files for the
// rest.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/platform_internal.h"

const char kTextLineEnd[] = "\n";

// ---- Process and console -----------------------------------------------------

namespace {

// A descriptor of 0, 1 or 2 that is closed gets the null device, so that the
// archive or a member never takes its place and receives the messages.
// Returns whether `fd` was closed.
bool give_null_device_if_closed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
    return false;
  }
  const int null_fd = open("/dev/null", O_RDWR | O_NOCTTY);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
  return true;
}

// The texts as the console gets them, transcoded once at the start.
constexpr std::size_t kMaxTexts = 64;
constexpr std::size_t kTranslationBytes = 16384;

struct Translations {
  bool active;
  std::size_t count;
  const char* originals[kMaxTexts];
  const char* translated[kMaxTexts];
  std::size_t used;
  char bytes[kTranslationBytes];
};

Translations g_translations;
CharLength g_char_length = single_byte_length;

// Upper case, without '-' and '_': "utf8", "UTF-8" and "Utf_8" compare equal.
void normalize_codeset(const char* codeset, char* out, std::size_t out_size) {
  std::size_t n = 0;
  for (const char* p = codeset; *p != '\0' && n + 1 < out_size; ++p) {
    char c = *p;
    if (c == '-' || c == '_') {
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    out[n++] = c;
  }
  out[n] = '\0';
}

// Codesets whose terminals take the texts' own bytes: Shift_JIS under its
// names, and ASCII (the C and POSIX locales), which cannot show the texts at
// all and so passes them on unchanged.
bool takes_texts_unchanged(const char* normalized) {
  static const char* const kNames[] = {
      "",        "SHIFTJIS", "SJIS",    "CP932",        "WINDOWS31J",
      "MSKANJI", "ASCII",    "USASCII", "ANSIX3.41968", "646"};
  for (const char* name : kNames) {
    if (std::strcmp(normalized, name) == 0) {
      return true;
    }
  }
  return false;
}

// Transcodes one text into the arena. Returns false when it cannot be had
// whole, without loss.
bool translate_text(iconv_t converter, const char* text, Translations* out) {
  char* in_ptr = const_cast<char*>(text);
  std::size_t in_left = std::strlen(text);
  char* out_ptr = out->bytes + out->used;
  std::size_t out_left = sizeof out->bytes - out->used - 1;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  const std::size_t irreversible = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  if (irreversible != 0 || in_left != 0) {
    return false;  // a byte it cannot convert, or converted with a substitute
  }
  if (iconv(converter, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    return false;
  }
  *out_ptr = '\0';
  out->originals[out->count] = text;
  out->translated[out->count] = out->bytes + out->used;
  ++out->count;
  out->used = static_cast<std::size_t>(out_ptr + 1 - out->bytes);
  return true;
}

// Names, numbers and progress figures are written as their bytes amid the
// texts, so a codeset must keep ASCII as it is to take the texts: not one
// that widens it (UTF-16, UTF-32, whose NUL bytes would also cut a text
// short) or moves it (EBCDIC).
bool keeps_ascii(iconv_t converter) {
  char ascii[128];
  std::size_t n = 0;
  ascii[n++] = '\t';
  ascii[n++] = '\n';
  ascii[n++] = '\r';
  for (char c = ' '; c <= '~'; ++c) {
    ascii[n++] = c;
  }
  char converted[sizeof ascii * 4];
  char* in_ptr = ascii;
  std::size_t in_left = n;
  char* out_ptr = converted;
  std::size_t out_left = sizeof converted;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  const std::size_t irreversible = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  const auto length = static_cast<std::size_t>(out_ptr - converted);
  return irreversible == 0 && in_left == 0 && length == n && std::memcmp(converted, ascii, n) == 0;
}

// Transcodes every text to `codeset`; any text that does not convert whole
// leaves them all untranslated, so that no run mixes two encodings.
void translate_texts(const char* codeset, const char* const* texts, std::size_t text_count) {
  g_translations.active = false;
  g_translations.count = 0;
  g_translations.used = 0;
  if (text_count > kMaxTexts) {
    return;
  }
  iconv_t converter = iconv_open(codeset, "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return;
  }
  bool all = keeps_ascii(converter);
  for (std::size_t i = 0; i < text_count && all; ++i) {
    all = translate_text(converter, texts[i], &g_translations);
  }
  iconv_close(converter);
  g_translations.active = all;
}

// The codeset a locale name asks for: the part after the dot, before any '@'.
void codeset_of_locale_name(const char* name, char* out, std::size_t out_size) {
  out[0] = '\0';
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) {
    return;
  }
  std::size_t n = 0;
  for (const char* p = dot + 1; *p != '\0' && *p != '@' && n + 1 < out_size; ++p) {
    out[n++] = *p;
  }
  out[n] = '\0';
}

// Where the user's locale is named but not installed, setlocale() fails and
// the locale stays "C"; the messages still follow the codeset the name asks
// for, the first non-empty of LC_ALL, LC_CTYPE and LANG as setlocale would
// have read it.
void codeset_from_environment(char* out, std::size_t out_size) {
  out[0] = '\0';
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
    if (value != nullptr && value[0] != '\0') {
      codeset_of_locale_name(value, out, out_size);
      return;
    }
  }
}

// The locale's own rule: a byte that starts a valid character of two or more
// bytes takes the rest of it along.
std::size_t locale_char_length(const char* text) {
  std::mbstate_t state{};
  const std::size_t length = std::mbrlen(text, MB_CUR_MAX, &state);
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
      length == 0) {
    return 1;
  }
  return length;
}

void choose_encoding(const char* const* texts, std::size_t text_count) {
  char codeset[64];
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    std::snprintf(codeset, sizeof codeset, "%s", name != nullptr ? name : "");
    g_char_length = MB_CUR_MAX > 1 ? locale_char_length : single_byte_length;
  } else {
    codeset_from_environment(codeset, sizeof codeset);
    g_char_length = single_byte_length;
  }
  char normalized[64];
  normalize_codeset(codeset, normalized, sizeof normalized);
  if (std::strcmp(normalized, "UTF8") == 0) {
    translate_texts("UTF-8", texts, text_count);
  } else if (!takes_texts_unchanged(normalized)) {
    translate_texts(codeset, texts, text_count);
  } else {
    g_translations.active = false;
  }
}

bool write_bytes(const char* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, stdout) == length;
}

}  // namespace

ConsoleSetup system_console_open(const char* const* texts, std::size_t text_count) {
  ConsoleSetup setup{};
  give_null_device_if_closed(STDIN_FILENO);
  setup.stdout_was_closed = give_null_device_if_closed(STDOUT_FILENO);
  give_null_device_if_closed(STDERR_FILENO);
  // A file size limit then fails the write that crosses it, which the run
  // reports, instead of killing the run with every buffered message lost.
  signal(SIGXFSZ, SIG_IGN);
  choose_encoding(texts, text_count);
  setup.flush_each_message = isatty(STDOUT_FILENO) != 0;
  return setup;
}

const char* system_console_text(const char* format) {
  if (!g_translations.active) {
    return format;
  }
  for (std::size_t i = 0; i < g_translations.count; ++i) {
    if (g_translations.originals[i] == format) {
      return g_translations.translated[i];
    }
  }
  return format;
}

bool system_console_emit(const ConsolePiece* pieces, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    ok = write_bytes(pieces[i].bytes, pieces[i].length) && ok;
  }
  return ok;
}

CharLength system_char_length() { return g_char_length; }

// ---- Member names --------------------------------------------------------------

bool system_name_separator(unsigned char byte) { return byte == '/'; }

// No multibyte encoding a POSIX system uses hides a '/' in a character.
std::size_t system_name_char_length(const char* /*text*/) { return 1; }

bool system_reserved_component(const char* /*component*/, std::size_t /*length*/) { return false; }

// ---- Files -------------------------------------------------------------------

namespace {

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Reads until `length` bytes are in or the file ends; a read error ends it too.
std::int64_t read_at(int in, std::int64_t offset, char* buffer, std::int64_t length) {
  std::int64_t done = 0;
  while (done < length) {
    const ssize_t got =
        pread(in, buffer + done, static_cast<std::size_t>(length - done), offset + done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    done += got;
  }
  return done;
}

std::int64_t write_all(int out, const char* bytes, std::int64_t length) {
  std::int64_t written = 0;
  while (written < length) {
    const ssize_t n = write(out, bytes + written, static_cast<std::size_t>(length - written));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    written += n;
  }
  return written;
}

}  // namespace

bool file_identity(std::FILE* file, FileIdentity* identity) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) {
    return false;
  }
  *identity = identity_of(status);
  return true;
}

bool path_identity(const char* path, FileIdentity* identity) {
  struct stat status {};
  if (stat(path, &status) != 0) {
    return false;
  }
  *identity = identity_of(status);
  return true;
}

bool file_size(std::FILE* file, std::int64_t* size) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) {
    return false;
  }
  *size = static_cast<std::int64_t>(status.st_size);
  return true;
}

std::int64_t read_archive_bytes(std::FILE* archive, std::int64_t offset, char* buffer,
                                std::int64_t length) {
  return read_at(fileno(archive), offset, buffer, length);
}

// ---- Member files ------------------------------------------------------------

namespace {

constexpr int kOutputFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

// A directory link met on the way: told apart from a missing directory only
// for the message, after the open itself refused it.
int classify_refused_component(int dir_fd, const char* component) {
  struct stat status {};
  if (fstatat(dir_fd, component, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
    return kMemberThroughLink;
  }
  return kMemberCannotCreate;
}

// Opens `dir` one component at a time, none of them followed if it is a
// link: the walk where openat2 is missing or filtered out.
int open_directory_by_components(char* dir, int* dir_fd) {
  int fd = AT_FDCWD;
  char* component = dir;
  for (char* p = dir;; ++p) {
    const bool at_end = *p == '\0';
    if (!at_end && *p != '/') {
      continue;
    }
    *p = '\0';
    if (component[0] != '\0' && std::strcmp(component, ".") != 0) {
      const int next = openat(fd, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int refused = next < 0 ? classify_refused_component(fd, component) : kMemberCreated;
      if (fd != AT_FDCWD) {
        close(fd);
      }
      if (next < 0) {
        return refused;
      }
      fd = next;
    }
    if (at_end) {
      break;
    }
    component = p + 1;
  }
  *dir_fd = fd;
  return kMemberCreated;
}

// Opens the directory part of a member's name, which must lie below the
// current directory without passing through any symbolic link; the kernel
// checks that as it resolves the path, so no link swapped in meanwhile gets
// through.
int open_member_directory(char* dir, int* dir_fd) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = syscall(SYS_openat2, AT_FDCWD, dir, &how, sizeof how);
    if (fd >= 0) {
      *dir_fd = static_cast<int>(fd);
      return kMemberCreated;
    }
    switch (errno) {
      case EAGAIN:  // a rename raced the lookup: look again
      case EINTR:
        continue;
      case ELOOP:  // a symbolic link on the way
      case EXDEV:  // the path would leave the current directory
        return kMemberThroughLink;
      case ENOSYS:  // a kernel before 5.6
      case EPERM:   // a seccomp filter that refuses the call
        return open_directory_by_components(dir, dir_fd);
      default:
        return kMemberCannotCreate;
    }
  }
  return kMemberCannotCreate;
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

}  // namespace

int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file) {
  const char* slash = std::strrchr(name, '/');
  const char* leaf = (slash != nullptr) ? slash + 1 : name;
  if (leaf[0] == '\0') {
    return kMemberCannotCreate;
  }
  int dir_fd = AT_FDCWD;
  if (slash != nullptr) {
    char dir[PATH_MAX];
    const auto dir_length = static_cast<std::size_t>(slash - name);
    if (dir_length >= sizeof dir) {
      return kMemberCannotCreate;
    }
    std::memcpy(dir, name, dir_length);
    dir[dir_length] = '\0';
    const int opened = open_member_directory(dir, &dir_fd);
    if (opened != kMemberCreated) {
      return opened;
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

// ---- Files replaced whole --------------------------------------------------

namespace {

constexpr char kTempPattern[] = ".zorarc-XXXXXX";

// The temporary file's name: the directory part of `path` and the pattern.
bool make_temp_pattern(const char* path, char* out, std::size_t out_size) {
  const char* slash = std::strrchr(path, '/');
  const std::size_t dir_length =
      (slash != nullptr) ? static_cast<std::size_t>(slash + 1 - path) : 0;
  if (dir_length + sizeof kTempPattern > out_size) {
    return false;
  }
  std::memcpy(out, path, dir_length);
  std::memcpy(out + dir_length, kTempPattern, sizeof kTempPattern);
  return true;
}

// What a newly created file gets: mkstemp makes it private to the user.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The temporary file of the replacement under way (one at a time), for a
// signal that ends the run before it is committed or abandoned: packing
// into a pipe that `head` has left would otherwise leave it behind.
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

// For the signals whose default action ends the run; one that the caller
// ignores or handles keeps its disposition.
void remove_temp_on_ending_signals() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  for (const int signal_number : {SIGHUP, SIGINT, SIGPIPE, SIGTERM}) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigaction(signal_number, &action, nullptr);
  }
}

// Creates the temporary file and marks it pending with those signals held,
// so that none comes between the two.
int create_pending_temp(char* temp_path) {
  remove_temp_on_ending_signals();
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  for (const int signal_number : {SIGHUP, SIGINT, SIGPIPE, SIGTERM}) {
    sigaddset(&ending, signal_number);
  }
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const int fd = mkostemp(temp_path, O_CLOEXEC);
  if (fd >= 0) {
    std::memcpy(g_pending_temp, temp_path, sizeof g_pending_temp);
    g_temp_pending = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return fd;
}

// The temporary file is renamed or removed: no signal is to remove it now.
void unlink_temp(const char* temp_path) {
  unlink(temp_path);
  g_temp_pending = 0;
}

}  // namespace

int replacement_open(const char* path, ReplacementFile* file) {
  file->handle = -1;
  file->write_failed = false;
  struct stat status {};
  if (lstat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    return kReplaceCannotCreate;
  }
  if (!make_temp_pattern(path, file->temp_path, sizeof file->temp_path)) {
    return kReplaceCannotCreate;
  }
  const int fd = create_pending_temp(file->temp_path);
  if (fd < 0) {
    return kReplaceCannotCreate;
  }
  if (fchmod(fd, new_file_mode()) != 0) {
    close(fd);
    unlink_temp(file->temp_path);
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

int replacement_commit(ReplacementFile* file, const char* path) {
  const bool closed = close(static_cast<int>(file->handle)) == 0;
  if (file->write_failed || !closed || rename(file->temp_path, path) != 0) {
    unlink_temp(file->temp_path);
    return kReplaceCannotWrite;
  }
  g_temp_pending = 0;
  return kReplaceOk;
}

void replacement_abandon(ReplacementFile* file) {
  close(static_cast<int>(file->handle));
  unlink_temp(file->temp_path);
}

// ---- Input files -----------------------------------------------------------

int open_input_file(const char* path, InputFile* file, std::int64_t* size, FileIdentity* identity) {
  // O_NONBLOCK: a pipe with no writer must not hold the run before it is
  // refused; regular files read the same either way.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return (errno == EMFILE || errno == ENFILE) ? kInputNoDescriptor : kInputCannotOpen;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    close(fd);
    return kInputCannotOpen;
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return kInputNotRegular;
  }
  file->handle = fd;
  *size = static_cast<std::int64_t>(status.st_size);
  *identity = identity_of(status);
  return kInputOpened;
}

int inspect_input_file(const char* path, std::int64_t* size, FileIdentity* identity) {
  struct stat status {};
  if (stat(path, &status) != 0) {
    return kInputCannotOpen;
  }
  if (!S_ISREG(status.st_mode)) {
    return kInputNotRegular;
  }
  if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) {
    return kInputCannotOpen;
  }
  *size = static_cast<std::int64_t>(status.st_size);
  *identity = identity_of(status);
  return kInputOpened;
}

std::int64_t read_input_bytes(InputFile* file, char* buffer, std::int64_t length) {
  for (;;) {
    const ssize_t got =
        read(static_cast<int>(file->handle), buffer, static_cast<std::size_t>(length));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got;
  }
}

bool input_file_identity(InputFile* file, FileIdentity* identity) {
  struct stat status {};
  if (fstat(static_cast<int>(file->handle), &status) != 0) {
    return false;
  }
  *identity = identity_of(status);
  return true;
}

void close_input_file(InputFile* file) { close(static_cast<int>(file->handle)); }

int reserve_open_inputs(int wanted) {
  // Standard streams, the archive's temporary file and whatever the C
  // library opens for itself.
  constexpr rlim_t kOtherFiles = 64;
  rlimit limit{};
  if (wanted <= 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return 0;
  }
  const rlim_t needed = static_cast<rlim_t>(wanted) + kOtherFiles;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    const rlim_t raised =
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > needed) ? needed : limit.rlim_max;
    const rlimit more{raised, limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &more) == 0) {
      limit.rlim_cur = raised;
    }
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
    return wanted;
  }
  return limit.rlim_cur > kOtherFiles ? static_cast<int>(limit.rlim_cur - kOtherFiles) : 0;
}
