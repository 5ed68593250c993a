// The platform layer on POSIX systems with glibc: locale codeset, iconv and
// stdio.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Large enough that a system call's cost vanishes against the bytes it moves,
// small enough that progress shows while a large member is copied.
constexpr std::int64_t kCopyBlock = 1 << 20;

bool same_identity(const struct stat& status, const FileIdentity& identity) {
  return static_cast<std::uint64_t>(status.st_dev) == identity.volume &&
         static_cast<std::uint64_t>(status.st_ino) == identity.index;
}

// The portable copy: pread into one fixed buffer, write it out.
std::int64_t copy_through_buffer(int in, std::int64_t offset, std::int64_t length, int out) {
  static char buffer[1 << 17];
  std::int64_t copied = 0;
  while (copied < length) {
    const std::int64_t want = std::min<std::int64_t>(length - copied, sizeof buffer);
    const ssize_t got = pread(in, buffer, static_cast<std::size_t>(want), offset + copied);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    for (ssize_t written = 0; written < got;) {
      const ssize_t n = write(out, buffer + written, static_cast<std::size_t>(got - written));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return -1;
      }
      written += n;
    }
    copied += got;
  }
  return copied;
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
    // Open without truncating, so that the archive is never cut short before
    // it is recognised. Without O_NONBLOCK, opening a pipe that nobody reads
    // would wait forever before the check below could refuse it; on the
    // regular files that pass that check the flag changes nothing.
    fd = open(name, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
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

std::int64_t copy_archive_bytes(std::FILE* archive, std::int64_t offset, std::int64_t length,
                                MemberFile* file) {
  const int in = fileno(archive);
  const int out = static_cast<int>(file->handle);
  std::int64_t copied = 0;
  while (copied < length) {
    loff_t in_offset = offset + copied;
    const std::int64_t want = std::min(length - copied, kCopyBlock);
    const ssize_t n =
        copy_file_range(in, &in_offset, out, nullptr, static_cast<std::size_t>(want), 0);
    if (n > 0) {
      copied += n;
      continue;
    }
    if (n == 0) {
      break;  // the archive ends here
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EBADF || errno == ETXTBSY) {
      // The kernel cannot copy between these two files; do it ourselves.
      const std::int64_t rest = copy_through_buffer(in, offset + copied, length - copied, out);
      return rest < 0 ? -1 : copied + rest;
    }
    return -1;  // ENOSPC, EFBIG, EIO: the output cannot take the bytes
  }
  return copied;
}

bool close_member_file(MemberFile* file) { return close(static_cast<int>(file->handle)) == 0; }
