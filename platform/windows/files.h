// What the Windows sources of the platform layer share: the Win32 headers,
// handles carried as integers, paths converted for the W functions, file
// identity, whole writes and the names of members' files. Nothing outside
// platform/windows/ includes this header.
#ifndef ZORARC_PLATFORM_WINDOWS_FILES_H_
#define ZORARC_PLATFORM_WINDOWS_FILES_H_

// Only the Win32 core, and no min and max macros (which the C++ library's
// headers may have asked for already).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

// Code page 932 (Shift_JIS): the program's own texts and members' names.
constexpr UINT kShiftJisCodePage = 932;

// Win32 handles travel as integers through the C runtime and the records.
inline HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

inline std::intptr_t as_integer(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

inline HANDLE stream_handle(std::FILE* file) { return as_handle(_get_osfhandle(_fileno(file))); }

inline bool is_reparse_point(DWORD attributes) {
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The name, in UTF-8, of the file of a member stored as the `length` bytes
// at `name` (of any length: a list's line, or a path given whole): the
// bytes decoded from code page 932 when MultiByteToWideChar(932,
// MB_ERR_INVALID_CHARS) takes them, whatever the ANSI code page; else as
// the ANSI functions read them, in the ANSI code page, so that such a
// member has the file it always had and the checks of its name split it
// where the system does. Writes it, NUL-terminated, into `out`, which
// holds `capacity` bytes, and returns its length; a name that does not fit
// gives "", which names no file. Three bytes of `capacity` for each byte of
// the name always do.
std::size_t decoded_member_name(const char* name, std::size_t length, char* out,
                                std::size_t capacity);

// The most UTF-16 units, its NUL included, of a path that the W functions
// are given here: more than any path without the "\\?\" prefix may have.
constexpr int kMaxWidePath = 4096;

// A path of the program (UTF-8) as the W functions take it.
struct WidePath {
  wchar_t text[kMaxWidePath];
};

// Converts the UTF-8 `path` into `wide`. Returns false when it is no valid
// UTF-8 or does not fit: such a path names no file.
bool widen_path(const char* path, WidePath* wide);

// The same for an input's path, named from the input root
// (set_input_root(), platform/input_folders.h): a relative path follows the
// root's final path and a backslash.
bool widen_input_path(const char* path, WidePath* wide);
// The identity in what GetFileInformationByHandle gives.
inline FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Reads the identity of the file `handle` is open on. Returns false when it
// cannot.
bool handle_identity(HANDLE handle, FileIdentity* identity);

// Reads the identity of the file that `handle` was just opened on for that
// alone (INVALID_HANDLE_VALUE when the open failed), and closes it. Returns
// false when there is none.
bool identity_then_close(HANDLE handle, FileIdentity* identity);

// What an open made only to read a file's identity asks of it and shares:
// its attributes, sharing everything, directories included.
constexpr DWORD kIdentityAccess = FILE_READ_ATTRIBUTES;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kIdentityFlags = FILE_FLAG_BACKUP_SEMANTICS;

// The most of `length` bytes that one ReadFile or WriteFile call is asked to
// move.
DWORD call_size(std::int64_t length);

// Reads up to `length` bytes of `in` from its byte `offset`, until they are
// all in or the file ends; a read error ends it too. Moves the handle's
// file pointer. Returns how many.
std::int64_t read_handle_at(HANDLE in, std::int64_t offset, char* buffer, std::int64_t length);

// Writes `length` bytes to `out`. Returns how many reached it: `length`, or
// fewer when writing failed.
std::int64_t write_all(HANDLE out, const char* bytes, std::int64_t length);

#endif  // ZORARC_PLATFORM_WINDOWS_FILES_H_
