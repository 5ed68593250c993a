// Input files on Windows: the files of the names a list gives, and the
// files opened with sequential reads and refused unless they are files on
// a disk.
#include <cstdint>
#include <cstring>

#include "platform/input_files.h"
#include "platform/windows/files.h"

// A list without a byte-order mark holds the archive's own bytes, as
// zorarc writes it.
bool listed_names_are_stored() { return true; }

// At code page 932 the stored bytes are the text that editors read.
bool lists_are_marked_utf8() { return GetACP() != kShiftJisCodePage; }

void listed_input_path(const char* name, char* path) {
  const std::size_t length = std::strlen(name);
  decoded_member_name(name, length, path, listed_path_capacity(length));
}

namespace {

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Size, identity and last write time in one call; Windows keeps a change
// time too, but not where this call can read it.
bool handle_state(HANDLE handle, InputState* state) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == FALSE) {
    return false;
  }
  state->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
  state->identity = identity_of(info);
  state->times = {ticks(info.ftLastWriteTime), 0};
  return true;
}

// open_input_file() of a path made wide.
int open_wide(const WidePath& wide, InputFile* file, InputState* state) {
  const DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kInputNotRegular;
  }
  const HANDLE handle = CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? kInputNoDescriptor : kInputCannotOpen;
  }
  int result = kInputOpened;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    result = kInputNotRegular;  // a device name such as NUL, or a pipe
  } else if (!handle_state(handle, state)) {
    result = kInputCannotOpen;
  }
  if (result != kInputOpened) {
    CloseHandle(handle);
    return result;
  }
  file->handle = as_integer(handle);
  return kInputOpened;
}

// Opens the file, only to read its state.
int inspect_wide(const WidePath& wide, InputState* state) {
  InputFile file{};
  const int opened = open_wide(wide, &file, state);
  if (opened == kInputOpened) {
    close_input_file(&file);
  }
  return opened;
}

// Opens `path` itself for reading, a link or junction as the link it is.
HANDLE open_here(const char* path) {
  WidePath wide{};
  if (!widen_path(path, &wide)) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(
      wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
}

// What the handle that open_here() gave is open on: kInputOpened with its
// state for a file on a disk.
int judge_here(HANDLE handle, InputState* state) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return kInputNotRegular;  // a device name such as NUL, or a pipe
  }
  if (GetFileInformationByHandle(handle, &info) == FALSE) {
    return kInputCannotOpen;
  }
  if (is_reparse_point(info.dwFileAttributes)) {
    return kInputIsLink;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kInputNotRegular;
  }
  return handle_state(handle, state) ? kInputOpened : kInputCannotOpen;
}

}  // namespace

int open_input_file(const char* path, InputFile* file, InputState* state) {
  WidePath wide{};
  return widen_input_path(path, &wide) ? open_wide(wide, file, state) : kInputCannotOpen;
}

int open_input_file_here(const char* path, InputFile* file, InputState* state) {
  const HANDLE handle = open_here(path);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? kInputNoDescriptor : kInputCannotOpen;
  }
  const int result = judge_here(handle, state);
  if (result != kInputOpened) {
    CloseHandle(handle);
    return result;
  }
  file->handle = as_integer(handle);
  return kInputOpened;
}

int inspect_input_here(const char* path, InputState* state) {
  const HANDLE handle = open_here(path);
  if (handle == INVALID_HANDLE_VALUE) {
    return kInputCannotOpen;
  }
  const int result = judge_here(handle, state);
  CloseHandle(handle);
  return result;
}

// Windows reads the state with the type check that keeps a device or a
// pipe from being read at all.
int reopen_input_file(const char* path, InputFile* file) {
  InputState state{};
  const int opened = open_input_file(path, file, &state);
  return opened == kInputOpened || opened == kInputNoDescriptor ? opened : kInputCannotOpen;
}

int inspect_input_file(const char* path, InputState* state) {
  WidePath wide{};
  return widen_input_path(path, &wide) ? inspect_wide(wide, state) : kInputCannotOpen;
}

int inspect_user_file(const char* path, InputState* state) {
  WidePath wide{};
  return widen_path(path, &wide) ? inspect_wide(wide, state) : kInputCannotOpen;
}

std::FILE* open_input_stream(const char* path) {
  WidePath wide{};
  return widen_input_path(path, &wide) ? _wfopen(wide.text, L"rb") : nullptr;
}

std::int64_t read_input_bytes(InputFile* file, char* buffer, std::int64_t length) {
  DWORD got = 0;
  if (ReadFile(as_handle(file->handle), buffer, call_size(length), &got, nullptr) == FALSE) {
    return -1;
  }
  return got;
}

std::int64_t read_input_at(InputFile* file, std::int64_t offset, char* buffer,
                           std::int64_t length) {
  return read_handle_at(as_handle(file->handle), offset, buffer, length);
}

bool read_input_state(InputFile* file, InputState* state) {
  return handle_state(as_handle(file->handle), state);
}

void close_input_file(InputFile* file) { CloseHandle(as_handle(file->handle)); }

// Handles are no numbers in a row: each is closed at once.
void close_input_later(InputRun* /*run*/, InputFile* file) { close_input_file(file); }

void close_input_run(InputRun* run) { *run = kNoInputRun; }

// A process may hold millions of handles.
int reserve_open_inputs(int wanted) { return wanted; }
