// Files on Windows: the user's paths, UTF-8, converted for the W functions;
// identity by volume serial and file index, standard input in binary mode,
// the archive read at offsets, and the whole writes the other Windows
// sources use.
#include "platform/windows/files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/platform_internal.h"

const char kTextLineEnd[] = "\r\n";

namespace {

// The most one ReadFile or WriteFile call is asked to move: DWORD counts.
constexpr std::int64_t kMaxCallBytes = std::int64_t{1} << 30;

}  // namespace

bool widen_path(const char* path, WidePath* wide) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide->text, kMaxWidePath) > 0;
}

std::FILE* open_user_file(const char* path) {
  WidePath wide{};
  return widen_path(path, &wide) ? _wfopen(wide.text, L"rb") : nullptr;
}

bool open_lacked_descriptor() {
  return errno == EMFILE || GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
}

std::FILE* standard_input() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

bool handle_identity(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == FALSE) {
    return false;
  }
  *identity = identity_of(info);
  return true;
}

DWORD call_size(std::int64_t length) { return static_cast<DWORD>(std::min(length, kMaxCallBytes)); }

std::int64_t write_all(HANDLE out, const char* bytes, std::int64_t length) {
  return move_all(length, [&](std::int64_t done) -> std::int64_t {
    DWORD written = 0;
    const BOOL ok = WriteFile(out, bytes + done, call_size(length - done), &written, nullptr);
    return ok != FALSE ? written : 0;
  });
}

bool file_identity(std::FILE* file, FileIdentity* identity) {
  const HANDLE handle = stream_handle(file);
  return handle != INVALID_HANDLE_VALUE && handle_identity(handle, identity);
}

bool identity_then_close(HANDLE handle, FileIdentity* identity) {
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = handle_identity(handle, identity);
  CloseHandle(handle);
  return known;
}

bool path_identity(const char* path, FileIdentity* identity) {
  WidePath wide{};
  return widen_path(path, &wide) &&
         identity_then_close(CreateFileW(wide.text, kIdentityAccess, kShareAll, nullptr,
                                         OPEN_EXISTING, kIdentityFlags, nullptr),
                             identity);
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
  // The handle's file pointer is no concern of the stream: its next use is
  // a seek or the close.
  return read_handle_at(stream_handle(archive), offset, buffer, length);
}

std::int64_t read_handle_at(HANDLE in, std::int64_t offset, char* buffer, std::int64_t length) {
  // Each read at an explicit offset; they end at the end of the file
  // (ERROR_HANDLE_EOF) or at a read error.
  return move_all(length, [&](std::int64_t done) -> std::int64_t {
    OVERLAPPED at{};
    const auto position = static_cast<std::uint64_t>(offset + done);
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    const BOOL ok = ReadFile(in, buffer + done, call_size(length - done), &got, &at);
    return ok != FALSE ? got : 0;
  });
}
