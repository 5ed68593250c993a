// The platform layer on POSIX systems with glibc: locale codeset, iconv and
// stdio.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstring>

#include "platform/platform.h"

namespace {

ConsoleEncoding g_encoding = ConsoleEncoding::kShiftJis;
bool g_console_is_terminal = false;

// Full buffering for pipes and files: a run that extracts many small members
// would otherwise make a write per progress line.
char g_stdout_buffer[1 << 16];

// The program has fewer than twenty texts; each is transcoded once and kept.
constexpr int kMaxTexts = 32;
constexpr std::size_t kMaxTextBytes = 256;

struct TranslatedText {
  const char* original;
  char utf8[kMaxTextBytes];
};

TranslatedText g_texts[kMaxTexts];
int g_text_count = 0;

// Returns false when the text cannot be transcoded whole; the caller then
// prints the original bytes.
bool shift_jis_to_utf8(const char* text, char* out, std::size_t out_size) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd ==
      reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's error value
    return false;
  }
  char* in_ptr = const_cast<char*>(text);
  std::size_t in_left = std::strlen(text);
  char* out_ptr = out;
  std::size_t out_left = out_size - 1;
  std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1) || in_left != 0) {
    return false;
  }
  *out_ptr = '\0';
  return true;
}

const char* console_text(const char* format) {
  if (g_encoding != ConsoleEncoding::kUtf8) {
    return format;
  }
  for (int i = 0; i < g_text_count; ++i) {
    if (g_texts[i].original == format) {
      return g_texts[i].utf8;
    }
  }
  if (g_text_count == kMaxTexts) {
    return format;
  }
  TranslatedText& slot = g_texts[g_text_count];
  if (!shift_jis_to_utf8(format, slot.utf8, sizeof slot.utf8)) {
    return format;
  }
  slot.original = format;
  ++g_text_count;
  return slot.utf8;
}

void flush_on_terminal() {
  if (g_console_is_terminal) {
    std::fflush(stdout);
  }
}

}  // namespace

void console_open() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  g_encoding = (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0)
                   ? ConsoleEncoding::kUtf8
                   : ConsoleEncoding::kShiftJis;
  g_console_is_terminal = isatty(STDOUT_FILENO) != 0;
  if (!g_console_is_terminal) {
    std::setvbuf(stdout, g_stdout_buffer, _IOFBF, sizeof g_stdout_buffer);
  }
}

ConsoleEncoding console_encoding() { return g_encoding; }

// printf-style on purpose: the texts are printf formats, checked by the
// compiler through the format attribute.
void console_printf(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  std::va_list args;
  va_start(args, format);
  std::vprintf(console_text(format), args);
  va_end(args);
  flush_on_terminal();
}

void console_write(const char* bytes, std::size_t length) {
  std::fwrite(bytes, 1, length, stdout);
  flush_on_terminal();
}

LeadByteTest system_lead_byte_test() {
  return g_encoding == ConsoleEncoding::kUtf8 ? no_lead_byte : cp932_lead_byte;
}

// ---- Member files ------------------------------------------------------------

namespace {

bool same_identity(const struct stat& status, const FileIdentity& identity) {
  return static_cast<std::uint64_t>(status.st_dev) == identity.volume &&
         static_cast<std::uint64_t>(status.st_ino) == identity.index;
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

// A symbolic link of a member's name may point anywhere: the member replaces
// the link instead of following it, unless the link leads to the archive.
int replace_link(const char* name, const FileIdentity* archive, MemberFile* file) {
  struct stat target {};
  if (archive != nullptr && stat(name, &target) == 0 && same_identity(target, *archive)) {
    return kMemberIsArchive;
  }
  if (unlink(name) != 0) {
    return kMemberCannotCreate;
  }
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return kMemberCannotCreate;
  }
  file->handle = fd;
  return kMemberCreated;
}

}  // namespace

bool file_identity(std::FILE* file, FileIdentity* identity) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) {
    return false;
  }
  identity->volume = static_cast<std::uint64_t>(status.st_dev);
  identity->index = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

bool is_unsafe_member_name(const char* name) {
  if (name[0] == '/') {
    return true;
  }
  for (const char* component = name; *component != '\0';) {
    const char* end = std::strchr(component, '/');
    const std::size_t length =
        (end != nullptr) ? static_cast<std::size_t>(end - component) : std::strlen(component);
    if (length == 2 && component[0] == '.' && component[1] == '.') {
      return true;
    }
    if (end == nullptr) {
      break;
    }
    component = end + 1;
  }
  return false;
}

int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file) {
  // The common case, a name that does not exist yet, needs no identity check.
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    struct stat link_status {};
    if (lstat(name, &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
      return replace_link(name, archive, file);
    }
    // Open without truncating, so that the archive is never cut short before
    // it is recognised. Without O_NONBLOCK, opening a pipe that nobody reads
    // would wait forever before the check below could refuse it; on the
    // regular files that pass that check the flag changes nothing.
    fd = open(name, O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      return kMemberCannotCreate;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
      close(fd);
      return kMemberCannotCreate;
    }
    if (archive != nullptr && same_identity(status, *archive)) {
      close(fd);
      return kMemberIsArchive;
    }
    if (!S_ISREG(status.st_mode) || (status.st_size != 0 && ftruncate(fd, 0) != 0)) {
      // Devices and pipes are not ours to write into.
      close(fd);
      return kMemberCannotCreate;
    }
  }
  if (fd < 0) {
    return kMemberCannotCreate;
  }
  file->handle = fd;
  return kMemberCreated;
}

std::int64_t read_archive_bytes(std::FILE* archive, std::int64_t offset, char* buffer,
                                std::int64_t length) {
  return read_at(fileno(archive), offset, buffer, length);
}

std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length) {
  return write_all(static_cast<int>(file->handle), bytes, length);
}

bool close_member_file(MemberFile* file) { return close(static_cast<int>(file->handle)) == 0; }
