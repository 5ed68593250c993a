// The platform layer on Windows (Win32 and the C runtime's stdio): the
// console written in UTF-16, the ANSI code page's lead bytes, file identity
// by volume serial and file index, and the reserved names of the system.

// Only the Win32 core, and no min and max macros.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

const char kTextLineEnd[] = "\r\n";

// ---- Process and console -----------------------------------------------------

namespace {

// The code page of the program's own texts.
constexpr UINT kShiftJisCodePage = 932;

// The console's handle when standard output is a console, else null.
HANDLE g_console = nullptr;

bool is_lead_byte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

std::size_t ansi_char_length(const char* text) {
  return (is_lead_byte(static_cast<unsigned char>(text[0])) && text[1] != '\0') ? 2 : 1;
}

// A descriptor of 0, 1 or 2 without a handle gets the null device, so that
// no file the run opens takes its place. Returns whether it had none.
bool give_null_device_if_closed(int fd) {
  if (_get_osfhandle(fd) >= 0) {
    return false;
  }
  const int null_fd = _open("NUL", _O_RDWR | _O_BINARY);
  if (null_fd >= 0 && null_fd != fd) {
    _dup2(null_fd, fd);
    _close(null_fd);
  }
  return true;
}

// Messages on the way to the console, in UTF-16: one write per message, or
// per block of progress figures.
struct WideMessage {
  std::size_t used;
  wchar_t text[16384];
};

WideMessage g_wide;

// Consoles before Windows 8 refuse a write whose data outgrows their 64 KiB
// heap: a longer message goes out in several calls, none of which splits a
// surrogate pair.
constexpr std::size_t kMaxConsoleCall = 8192;

bool write_wide(WideMessage* message) {
  const wchar_t* p = message->text;
  std::size_t left = message->used;
  message->used = 0;
  while (left > 0) {
    std::size_t want = std::min(left, kMaxConsoleCall);
    if (want < left && IS_HIGH_SURROGATE(p[want - 1])) {
      --want;
    }
    DWORD written = 0;
    if (WriteConsoleW(g_console, p, static_cast<DWORD>(want), &written, nullptr) == FALSE ||
        written == 0) {
      return false;
    }
    p += written;
    left -= written;
  }
  return true;
}

// The longest stretch of `bytes` (at most `most` of them) that ends on a
// character boundary of `code_page`.
std::size_t whole_characters(const char* bytes, std::size_t length, std::size_t most,
                             UINT code_page) {
  if (length <= most) {
    return length;
  }
  std::size_t n = 0;
  while (n < most) {
    const bool pair =
        IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[n])) != FALSE && n + 1 < length;
    const std::size_t step = pair ? 2 : 1;
    if (n + step > most) {
      break;
    }
    n += step;
  }
  return n > 0 ? n : 1;
}

// Converts `bytes` of `code_page` and appends them, each LF as CR LF; a byte
// that is no character of the page becomes the conversion's replacement.
bool add_wide(WideMessage* message, const char* bytes, std::size_t length, UINT code_page) {
  constexpr std::size_t kSlice = 1024;
  while (length > 0) {
    const std::size_t slice = whole_characters(bytes, length, kSlice, code_page);
    // Room for every byte as a character and a CR before each LF.
    if (sizeof message->text / sizeof message->text[0] - message->used < 2 * slice &&
        !write_wide(message)) {
      return false;
    }
    wchar_t converted[kSlice];
    const int n = MultiByteToWideChar(code_page, 0, bytes, static_cast<int>(slice), converted,
                                      static_cast<int>(kSlice));
    for (int i = 0; i < n; ++i) {
      if (converted[i] == L'\n') {
        message->text[message->used++] = L'\r';
      }
      message->text[message->used++] = converted[i];
    }
    bytes += slice;
    length -= slice;
  }
  return true;
}

UINT code_page_of(PieceKind kind) {
  // The program's texts are Shift_JIS; names and paths come in the ANSI code
  // page, the one the file functions read them in.
  return kind == PieceKind::kProgramText ? kShiftJisCodePage : CP_ACP;
}

bool emit_to_console(const ConsolePiece* pieces, int count) {
  for (int i = 0; i < count; ++i) {
    if (!add_wide(&g_wide, pieces[i].bytes, pieces[i].length, code_page_of(pieces[i].kind))) {
      return false;
    }
  }
  return write_wide(&g_wide);
}

// Files and pipes: the bytes through the text-mode stream, which makes each
// LF a CR LF and leaves the progress figures' lone CR as it is.
bool emit_to_stream(const ConsolePiece* pieces, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    ok = std::fwrite(pieces[i].bytes, 1, pieces[i].length, stdout) == pieces[i].length && ok;
  }
  return ok;
}

}  // namespace

ConsoleSetup system_console_open(const char* const* /*texts*/, std::size_t /*text_count*/) {
  ConsoleSetup setup{};
  give_null_device_if_closed(0);
  setup.stdout_was_closed = give_null_device_if_closed(1);
  give_null_device_if_closed(2);
  if (setup.stdout_was_closed && _fileno(stdout) < 0) {
    std::freopen("NUL", "w", stdout);
  }
  const std::intptr_t handle = _get_osfhandle(_fileno(stdout));
  const auto out = reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
  DWORD mode = 0;
  if (handle >= 0 && GetConsoleMode(out, &mode) != FALSE) {
    g_console = out;
  }
  setup.flush_each_message = g_console != nullptr || _isatty(_fileno(stdout)) != 0;
  return setup;
}

const char* system_console_text(const char* format) { return format; }

bool system_console_emit(const ConsolePiece* pieces, int count) {
  return g_console != nullptr ? emit_to_console(pieces, count) : emit_to_stream(pieces, count);
}

// Paths are in the ANSI code page whatever the console shows.
CharLength system_char_length() { return ansi_char_length; }

// ---- Member names --------------------------------------------------------------

namespace {

// A component of dots and spaces only, with at least two dots: Windows drops
// trailing dots and spaces from names, so ". ." or "..." may end up as "..".
bool is_dots_and_spaces(const char* component, std::size_t length) {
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

}  // namespace

bool system_name_separator(unsigned char byte) { return byte == '/' || byte == '\\'; }

std::size_t system_name_char_length(const char* text) { return ansi_char_length(text); }

bool system_reserved_component(const char* component, std::size_t length) {
  // "X:" is a drive, and a colon anywhere else names a stream of another
  // file; neither is a plain file in the current directory. A colon is
  // never a trail byte, so a byte search is exact.
  return std::memchr(component, ':', length) != nullptr || is_dots_and_spaces(component, length) ||
         is_device_name(component, length);
}

// ---- Files -------------------------------------------------------------------

namespace {

// The most one ReadFile or WriteFile call is asked to move: DWORD counts.
constexpr std::int64_t kMaxCallBytes = std::int64_t{1} << 30;

// Win32 handles travel as integers through the C runtime and the records.
HANDLE stream_handle(std::FILE* file) {
  const std::intptr_t handle = _get_osfhandle(_fileno(file));
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

std::intptr_t as_integer(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool handle_identity(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == FALSE) {
    return false;
  }
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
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

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

bool is_reparse_point(DWORD attributes) {
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Where the last directory separator of `path` is (not a trail byte), or
// null.
const char* last_separator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; p += ansi_char_length(p)) {
    if (*p == '/' || *p == '\\') {
      last = p;
    }
  }
  return last;
}

}  // namespace

bool file_identity(std::FILE* file, FileIdentity* identity) {
  const HANDLE handle = stream_handle(file);
  return handle != INVALID_HANDLE_VALUE && handle_identity(handle, identity);
}

bool path_identity(const char* path, FileIdentity* identity) {
  const HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = handle_identity(handle, identity);
  CloseHandle(handle);
  return known;
}

bool file_size(std::FILE* file, std::int64_t* size) {
  LARGE_INTEGER length{};
  if (GetFileSizeEx(stream_handle(file), &length) == FALSE) {
    return false;
  }
  *size = length.QuadPart;
  return true;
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

// ---- Member files ------------------------------------------------------------

namespace {

// Every directory of the name must be a real directory: a symbolic link or a
// junction could lead anywhere.
int check_member_directories(const char* name) {
  char prefix[MAX_PATH];
  const std::size_t length = std::strlen(name);
  if (length >= sizeof prefix) {
    return kMemberCannotCreate;
  }
  for (const char* p = name; *p != '\0'; p += ansi_char_length(p)) {
    if (*p != '/' && *p != '\\') {
      continue;
    }
    const auto prefix_length = static_cast<std::size_t>(p - name);
    std::memcpy(prefix, name, prefix_length);
    prefix[prefix_length] = '\0';
    const DWORD attributes = GetFileAttributesA(prefix);
    if (is_reparse_point(attributes)) {
      return kMemberThroughLink;
    }
    if (attributes == kNoAttributes || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return kMemberCannotCreate;
    }
  }
  return kMemberCreated;
}

HANDLE create_new(const char* name) {
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A link of the member's name is replaced, not followed, unless it leads to
// the archive.
int replace_link(const char* name, const FileIdentity* archive, HANDLE* handle) {
  FileIdentity target{};
  if (archive != nullptr && path_identity(name, &target) && same_file(target, *archive)) {
    return kMemberIsArchive;
  }
  if (DeleteFileA(name) == FALSE && RemoveDirectoryA(name) == FALSE) {
    return kMemberCannotCreate;
  }
  *handle = create_new(name);
  return *handle != INVALID_HANDLE_VALUE ? kMemberCreated : kMemberCannotCreate;
}

// An existing file of the member's name: opened without truncating, so that
// the archive is never cut short before it is recognised, whatever spelling
// or letter case reached it. The archive is open for reading, so reading
// must be shared.
int reuse_existing(const char* name, const FileIdentity* archive, HANDLE* handle) {
  if (is_reparse_point(GetFileAttributesA(name))) {
    return replace_link(name, archive, handle);
  }
  const HANDLE existing = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    return kMemberCannotCreate;
  }
  FileIdentity identity{};
  int result = kMemberCreated;
  if (!handle_identity(existing, &identity)) {
    result = kMemberCannotCreate;
  } else if (archive != nullptr && same_file(identity, *archive)) {
    result = kMemberIsArchive;
  } else if (GetFileType(existing) != FILE_TYPE_DISK || SetEndOfFile(existing) == FALSE) {
    result = kMemberCannotCreate;  // devices and pipes are not ours to write into
  }
  if (result != kMemberCreated) {
    CloseHandle(existing);
    return result;
  }
  *handle = existing;
  return kMemberCreated;
}

}  // namespace

int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file) {
  const int directories = check_member_directories(name);
  if (directories != kMemberCreated) {
    return directories;
  }
  // The common case, a name that does not exist yet, needs no identity check.
  HANDLE handle = create_new(name);
  int result = kMemberCreated;
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_EXISTS) {
      return kMemberCannotCreate;
    }
    result = reuse_existing(name, archive, &handle);
    if (result != kMemberCreated) {
      return result;
    }
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);  // a device name such as NUL or CON
    return kMemberCannotCreate;
  }
  file->handle = as_integer(handle);
  return kMemberCreated;
}

std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length) {
  return write_all(as_handle(file->handle), bytes, length);
}

bool close_member_file(MemberFile* file) { return CloseHandle(as_handle(file->handle)) != FALSE; }

// ---- Files replaced whole --------------------------------------------------

namespace {

// A name in the directory of `path` that no file has yet, created at once.
HANDLE create_temp_beside(const char* path, char* temp_path, std::size_t temp_size) {
  const char* separator = last_separator(path);
  const char* colon = (path[0] != '\0' && path[1] == ':') ? path + 1 : nullptr;
  const char* dir_end =
      separator != nullptr ? separator + 1 : (colon != nullptr ? colon + 1 : path);
  const auto dir_length = static_cast<std::size_t>(dir_end - path);
  const DWORD seed = GetCurrentProcessId() ^ GetTickCount();
  for (DWORD attempt = 0; attempt < 100; ++attempt) {
    const int written =
        std::snprintf(temp_path, temp_size, "%.*s.zorarc-%08lx.tmp", static_cast<int>(dir_length),
                      path, static_cast<unsigned long>(seed + attempt * 7919U));
    if (written < 0 || static_cast<std::size_t>(written) >= temp_size) {
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = CreateFileA(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return handle;
    }
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

int replacement_open(const char* path, ReplacementFile* file) {
  file->handle = as_integer(INVALID_HANDLE_VALUE);
  file->write_failed = false;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      !is_reparse_point(attributes)) {
    return kReplaceCannotCreate;
  }
  const HANDLE handle = create_temp_beside(path, file->temp_path, sizeof file->temp_path);
  if (handle == INVALID_HANDLE_VALUE) {
    return kReplaceCannotCreate;
  }
  file->handle = as_integer(handle);
  return kReplaceOk;
}

void replacement_write(ReplacementFile* file, const char* bytes, std::size_t length) {
  const auto wanted = static_cast<std::int64_t>(length);
  if (!file->write_failed && write_all(as_handle(file->handle), bytes, wanted) != wanted) {
    file->write_failed = true;
  }
}

int replacement_commit(ReplacementFile* file, const char* path) {
  const bool closed = CloseHandle(as_handle(file->handle)) != FALSE;
  if (file->write_failed || !closed ||
      MoveFileExA(file->temp_path, path, MOVEFILE_REPLACE_EXISTING) == FALSE) {
    DeleteFileA(file->temp_path);
    return kReplaceCannotWrite;
  }
  return kReplaceOk;
}

void replacement_abandon(ReplacementFile* file) {
  CloseHandle(as_handle(file->handle));
  DeleteFileA(file->temp_path);
}

// ---- Input files -----------------------------------------------------------

int open_input_file(const char* path, InputFile* file, std::int64_t* size, FileIdentity* identity) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kInputNotRegular;
  }
  const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? kInputNoDescriptor : kInputCannotOpen;
  }
  LARGE_INTEGER length{};
  int result = kInputOpened;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    result = kInputNotRegular;  // a device name such as NUL, or a pipe
  } else if (GetFileSizeEx(handle, &length) == FALSE || !handle_identity(handle, identity)) {
    result = kInputCannotOpen;
  }
  if (result != kInputOpened) {
    CloseHandle(handle);
    return result;
  }
  file->handle = as_integer(handle);
  *size = length.QuadPart;
  return kInputOpened;
}

int inspect_input_file(const char* path, std::int64_t* size, FileIdentity* identity) {
  InputFile file{};
  const int opened = open_input_file(path, &file, size, identity);
  if (opened == kInputOpened) {
    close_input_file(&file);
  }
  return opened;
}

std::int64_t read_input_bytes(InputFile* file, char* buffer, std::int64_t length) {
  DWORD got = 0;
  const auto want = static_cast<DWORD>(std::min(length, kMaxCallBytes));
  if (ReadFile(as_handle(file->handle), buffer, want, &got, nullptr) == FALSE) {
    return -1;
  }
  return got;
}

bool input_file_identity(InputFile* file, FileIdentity* identity) {
  return handle_identity(as_handle(file->handle), identity);
}

void close_input_file(InputFile* file) { CloseHandle(as_handle(file->handle)); }

// A process may hold millions of handles.
int reserve_open_inputs(int wanted) { return wanted; }
