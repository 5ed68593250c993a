// The platform layer on Windows (Win32 and the C runtime's stdio): console
// code page, the ANSI code page's lead bytes, and file identity by volume
// serial and file index.

// Only the Win32 core, and no min and max macros.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/platform.h"

namespace {

// The code page of the program's own texts.
constexpr UINT kShiftJisCodePage = 932;

ConsoleEncoding g_encoding = ConsoleEncoding::kShiftJis;
bool g_console_is_terminal = false;

// Full buffering for pipes and files: a run that extracts many small members
// would otherwise make a write per progress line.
char g_stdout_buffer[1 << 16];

// One formatted message; paths are at most a few hundred bytes.
constexpr int kMaxMessageBytes = 4096;

// Transcodes Shift_JIS `text` of `length` bytes to UTF-8 in `out`. Returns
// the UTF-8 length, or -1 when the text holds bytes that are not Shift_JIS
// or does not fit.
int shift_jis_to_utf8(const char* text, int length, char* out, int out_size) {
  static wchar_t wide[kMaxMessageBytes];
  const int wide_length = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, text, length,
                                              wide, kMaxMessageBytes);
  if (wide_length <= 0) {
    return -1;
  }
  const int utf8_length =
      WideCharToMultiByte(CP_UTF8, 0, wide, wide_length, out, out_size, nullptr, nullptr);
  return utf8_length > 0 ? utf8_length : -1;
}

void flush_on_terminal() {
  if (g_console_is_terminal) {
    std::fflush(stdout);
  }
}

bool windows_lead_byte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

}  // namespace

void console_open() {
  // A console whose output code page is UTF-8 (chcp 65001) gets UTF-8; every
  // other console, pipe or file gets the texts' own Shift_JIS bytes.
  g_encoding =
      (GetConsoleOutputCP() == CP_UTF8) ? ConsoleEncoding::kUtf8 : ConsoleEncoding::kShiftJis;
  g_console_is_terminal = _isatty(_fileno(stdout)) != 0;
  // Standard output stays a text stream, so each "\n" reaches the console as
  // CR LF while the progress lines' lone "\r" goes out unchanged.
  if (!g_console_is_terminal) {
    std::setvbuf(stdout, g_stdout_buffer, _IOFBF, sizeof g_stdout_buffer);
  }
}

ConsoleEncoding console_encoding() { return g_encoding; }

// The program's texts are printf formats, hence the C variadic.
void console_printf(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  std::va_list args;
  va_start(args, format);
  if (g_encoding != ConsoleEncoding::kUtf8) {
    std::vprintf(format, args);
    va_end(args);
    flush_on_terminal();
    return;
  }
  // On a UTF-8 console the whole message is transcoded, arguments included:
  // paths come in the ANSI code page and entry names are Shift_JIS, which on
  // the Japanese systems this tool serves are the texts' own code page.
  static char message[kMaxMessageBytes];
  static char utf8[kMaxMessageBytes * 3];
  std::va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(message, sizeof message, format, copy);
  va_end(copy);
  const int utf8_length =
      (length >= 0 && length < kMaxMessageBytes)
          ? shift_jis_to_utf8(message, length, utf8, static_cast<int>(sizeof utf8))
          : -1;
  if (utf8_length > 0) {
    std::fwrite(utf8, 1, static_cast<std::size_t>(utf8_length), stdout);
  } else {
    std::vprintf(format, args);  // too long or not Shift_JIS: the bytes as they are
  }
  va_end(args);
  flush_on_terminal();
}

void console_write(const char* bytes, std::size_t length) {
  std::fwrite(bytes, 1, length, stdout);
  flush_on_terminal();
}

// Paths are in the ANSI code page whatever the console shows.
LeadByteTest system_lead_byte_test() { return windows_lead_byte; }

// ---- Member files ------------------------------------------------------------

namespace {

// The most one ReadFile or WriteFile call is asked to move: DWORD counts.
constexpr std::int64_t kMaxCallBytes = std::int64_t{1} << 30;

// Win32 handles travel as integers through the C runtime and MemberFile.
HANDLE stream_handle(std::FILE* file) {
  const std::intptr_t handle = _get_osfhandle(_fileno(file));
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

HANDLE member_handle(const MemberFile* file) {
  return reinterpret_cast<HANDLE>(file->handle);  // NOLINT(performance-no-int-to-ptr)
}

bool handle_identity(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == FALSE) {
    return false;
  }
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A component of dots and spaces only, with at least two dots: Windows drops
// trailing dots and spaces from names, so ". ." or "..." may end up as "..".
bool is_parent_step(const char* component, std::size_t length) {
  std::size_t dots = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (component[i] == '.') {
      ++dots;
    } else if (component[i] != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices in every
// directory, with any extension and trailing spaces.
bool is_device_name(const char* component, std::size_t length) {
  std::size_t stem = 0;
  while (stem < length && component[stem] != '.') {
    ++stem;
  }
  while (stem > 0 && component[stem - 1] == ' ') {
    --stem;
  }
  char upper[5] = {};
  if (stem < 3 || stem > 4) {
    return false;
  }
  for (std::size_t i = 0; i < stem; ++i) {
    upper[i] = ascii_upper(component[i]);
  }
  if (stem == 3) {
    return std::strcmp(upper, "CON") == 0 || std::strcmp(upper, "PRN") == 0 ||
           std::strcmp(upper, "AUX") == 0 || std::strcmp(upper, "NUL") == 0;
  }
  const bool numbered = std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0;
  return numbered && upper[3] >= '1' && upper[3] <= '9';
}

std::int64_t write_all(HANDLE out, const char* bytes, std::int64_t length) {
  std::int64_t done = 0;
  while (done < length) {
    const auto want = static_cast<DWORD>(std::min(length - done, kMaxCallBytes));
    DWORD written = 0;
    if (WriteFile(out, bytes + done, want, &written, nullptr) == FALSE || written == 0) {
      break;
    }
    done += written;
  }
  return done;
}

}  // namespace

bool file_identity(std::FILE* file, FileIdentity* identity) {
  const HANDLE handle = stream_handle(file);
  return handle != INVALID_HANDLE_VALUE && handle_identity(handle, identity);
}

bool is_unsafe_member_name(const char* name) {
  // A leading separator is the root of the drive; two make a UNC or device
  // path (\\server\share, \\.\device, \\?\C:\).
  if (is_separator(name[0])) {
    return true;
  }
  // "X:" is a drive, and a colon anywhere else names a stream of another
  // file; neither is a plain file in the current directory.
  if (std::strchr(name, ':') != nullptr) {
    return true;
  }
  const char* component = name;
  for (const char* p = name;; ++p) {
    if (*p == '\0' || is_separator(*p)) {
      const auto length = static_cast<std::size_t>(p - component);
      if (is_parent_step(component, length) || is_device_name(component, length)) {
        return true;
      }
      if (*p == '\0') {
        return false;
      }
      component = p + 1;
    } else if (windows_lead_byte(static_cast<unsigned char>(*p)) && p[1] != '\0') {
      ++p;  // the trail byte, which may be 0x5C, belongs to the character
    }
  }
}

int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file) {
  // The common case, a name that does not exist yet, needs no identity check.
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    // Open without truncating, so that the archive is never cut short before
    // it is recognised, whatever spelling or letter case reached it. The
    // archive is open for reading, so reading must be shared.
    handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return kMemberCannotCreate;
    }
    FileIdentity identity{};
    if (!handle_identity(handle, &identity)) {
      CloseHandle(handle);
      return kMemberCannotCreate;
    }
    if (archive != nullptr && identity.volume == archive->volume &&
        identity.index == archive->index) {
      CloseHandle(handle);
      return kMemberIsArchive;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK || SetEndOfFile(handle) == FALSE) {
      // Devices and pipes are not ours to write into.
      CloseHandle(handle);
      return kMemberCannotCreate;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return kMemberCannotCreate;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);  // a device name such as NUL or CON
    return kMemberCannotCreate;
  }
  file->handle = reinterpret_cast<std::intptr_t>(handle);
  return kMemberCreated;
}

std::int64_t read_archive_bytes(std::FILE* archive, std::int64_t offset, char* buffer,
                                std::int64_t length) {
  const HANDLE in = stream_handle(archive);
  std::int64_t done = 0;
  while (done < length) {
    const auto want = static_cast<DWORD>(std::min(length - done, kMaxCallBytes));
    // A read at an explicit offset; it moves the handle's file pointer, which
    // is no concern of the stream: its next use is a seek or the close.
    OVERLAPPED at{};
    const auto position = static_cast<std::uint64_t>(offset + done);
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (ReadFile(in, buffer + done, want, &got, &at) == FALSE || got == 0) {
      break;  // end of the archive (ERROR_HANDLE_EOF) or a read error
    }
    done += got;
  }
  return done;
}

std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length) {
  return write_all(member_handle(file), bytes, length);
}

bool close_member_file(MemberFile* file) { return CloseHandle(member_handle(file)) != FALSE; }
