// The platform layer on Windows (Win32 and the C runtime's stdio): console
// output as UTF-16, the ANSI code page's lead bytes, and file identity by
// volume serial and file index.

// Only the Win32 core, and no min and max macros.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

// ---- Console ---------------------------------------------------------------

// The code page of the program's own texts.
constexpr UINT kShiftJisCodePage = 932;

// What a piece of a message holds, which tells the code page of its bytes.
enum class PieceKind {
  kProgramText,  // the program's own texts: code page 932
  kName,         // names and paths, from the archive or the command line: the ANSI code page
  kAscii,        // figures and progress lines
};

struct ConsolePiece {
  const char* bytes;
  std::size_t length;
  PieceKind kind;
};

// The message being written, in UTF-16; it grows to the longest message.
// No byte of any code page makes more than one UTF-16 unit.
std::vector<wchar_t> g_wide;

// Consoles before Windows 8 refuse a write whose data outgrows their 64 KiB
// heap; a message longer than this goes out in several calls.
constexpr std::size_t kMaxConsoleCall = 8192;

// Converts `piece` into `out`, which has room for `piece.length` units.
// Returns the number of units, or -1 when the conversion fails. Bytes that
// are no character of their code page become the conversion's replacement
// character, so that the rest of the message stays readable.
int widen_piece(const ConsolePiece& piece, wchar_t* out) {
  if (piece.kind == PieceKind::kAscii) {
    for (std::size_t i = 0; i < piece.length; ++i) {
      out[i] = static_cast<unsigned char>(piece.bytes[i]);
    }
    return static_cast<int>(piece.length);
  }
  const UINT code_page = (piece.kind == PieceKind::kProgramText) ? kShiftJisCodePage : CP_ACP;
  const int length = static_cast<int>(piece.length);
  const int wide_length = MultiByteToWideChar(code_page, 0, piece.bytes, length, out, length);
  return wide_length > 0 ? wide_length : -1;
}

// Writes `length` units to the console, in as few calls as it takes; a
// surrogate pair is never split between two calls.
bool write_wide(HANDLE console, const wchar_t* text, std::size_t length) {
  while (length > 0) {
    std::size_t want = std::min(length, kMaxConsoleCall);
    if (want < length && IS_HIGH_SURROGATE(text[want - 1])) {
      --want;
    }
    DWORD written = 0;
    if (WriteConsoleW(console, text, static_cast<DWORD>(want), &written, nullptr) == FALSE ||
        written == 0) {
      return false;
    }
    text += written;
    length -= written;
  }
  return true;
}

// Writes one message, given as its pieces, to `console` with one
// WriteConsoleW call (more only past kMaxConsoleCall units): the console
// shows the same characters whatever its code page. Returns false when a
// conversion or the write fails.
bool write_console_pieces(HANDLE console, const ConsolePiece* pieces, int count) {
  std::size_t capacity = 0;
  for (int i = 0; i < count; ++i) {
    capacity += pieces[i].length;
  }
  if (g_wide.size() < capacity) {
    g_wide.resize(capacity);
  }
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (pieces[i].length == 0) {
      continue;  // MultiByteToWideChar refuses an empty input
    }
    const int wide_length = widen_piece(pieces[i], g_wide.data() + used);
    if (wide_length < 0) {
      return false;
    }
    used += static_cast<std::size_t>(wide_length);
  }
  return write_wide(console, g_wide.data(), used);
}

// ---- Standard output: a console, or a file or pipe --------------------------

// Standard output when it is a console, which gets every message as UTF-16;
// null when it is a file or a pipe, which gets the texts' Shift_JIS bytes.
HANDLE g_console = nullptr;

// Full buffering for pipes and files: a run that extracts many small members
// would otherwise make a write per progress line.
char g_stdout_buffer[1 << 16];

// A message cut at its conversions: the texts between them, each %s argument
// and each figure. The program's texts have at most three conversions.
constexpr int kMaxPieces = 16;
constexpr std::size_t kMaxFigureBytes = 32;

struct MessagePieces {
  ConsolePiece pieces[kMaxPieces];
  char figures[kMaxPieces][kMaxFigureBytes];
  int count;
};

void add_piece(MessagePieces* message, const char* bytes, std::size_t length, PieceKind kind) {
  if (length > 0 && message->count < kMaxPieces) {
    message->pieces[message->count] = {bytes, length, kind};
    ++message->count;
  }
}

// Formats the figure of conversion `spec` (as "%2.2f", `spec_length` bytes)
// from `args` into the message's own storage.
void add_figure(MessagePieces* message, const char* spec, std::size_t spec_length,
                std::va_list* args) {
  char format[kMaxFigureBytes] = {};
  std::memcpy(format, spec, std::min(spec_length, sizeof format - 1));
  // The slot of the piece to come holds its figure; past the last slot the
  // figure is formatted into a scratch buffer and dropped like the piece.
  char scratch[kMaxFigureBytes];
  char* figure = (message->count < kMaxPieces) ? message->figures[message->count] : scratch;
  int length = 0;
  if (spec[spec_length - 1] == 'd') {
    const int value = va_arg(*args, int);
    length = std::snprintf(figure, kMaxFigureBytes, format, value);
  } else {
    const double value = va_arg(*args, double);
    length = std::snprintf(figure, kMaxFigureBytes, format, value);
  }
  if (length > 0) {
    add_piece(message, figure, std::min(static_cast<std::size_t>(length), kMaxFigureBytes - 1),
              PieceKind::kAscii);
  }
}

// Splits the printf format `format` at its conversions, as the program's
// texts use them: %s (written whole, no width or precision), %d, %f with
// flags, width and precision, and %%.
void split_message(const char* format, std::va_list* args, MessagePieces* message) {
  message->count = 0;
  const char* text = format;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      ++p;
      continue;
    }
    add_piece(message, text, static_cast<std::size_t>(p - text), PieceKind::kProgramText);
    const char* spec = p++;
    while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) {
      ++p;
    }
    if (*p == '\0') {
      text = spec;  // a lone '%' at the end: shown as it is
      break;
    }
    const char conversion = *p++;
    if (conversion == 's') {
      const char* name = va_arg(*args, const char*);
      add_piece(message, name, std::strlen(name), PieceKind::kName);
    } else if (conversion == 'd' || conversion == 'f') {
      add_figure(message, spec, static_cast<std::size_t>(p - spec), args);
    } else if (conversion == '%') {
      add_piece(message, "%", 1, PieceKind::kAscii);
    } else {
      add_piece(message, spec, static_cast<std::size_t>(p - spec), PieceKind::kProgramText);
    }
    text = p;
  }
  add_piece(message, text, std::strlen(text), PieceKind::kProgramText);
}

bool windows_lead_byte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

}  // namespace

void console_open() {
  // A console shows UTF-16 the same at every code page (932, 65001 or
  // another); a text-mode write would reach it through the C runtime's own
  // conversion, which Wine makes in the C locale, byte by byte.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  const bool is_console =
      out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != FALSE;
  g_console = is_console ? out : nullptr;
  // Files and pipes get the texts' Shift_JIS bytes through standard output,
  // which stays a text stream, so each "\n" becomes CR LF while the progress
  // lines' lone "\r" goes out unchanged.
  if (!is_console) {
    std::setvbuf(stdout, g_stdout_buffer, _IOFBF, sizeof g_stdout_buffer);
  }
}

ConsoleEncoding console_encoding() { return ConsoleEncoding::kShiftJis; }

// The program's texts are printf formats, hence the C variadic.
void console_printf(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  std::va_list args;
  va_start(args, format);
  if (g_console == nullptr) {
    std::vprintf(format, args);
  } else {
    MessagePieces message;
    split_message(format, &args, &message);
    write_console_pieces(g_console, message.pieces, message.count);
  }
  va_end(args);
}

void console_write(const char* bytes, std::size_t length) {
  if (g_console == nullptr) {
    std::fwrite(bytes, 1, length, stdout);
    return;
  }
  const ConsolePiece piece = {bytes, length, PieceKind::kAscii};
  write_console_pieces(g_console, &piece, 1);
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
