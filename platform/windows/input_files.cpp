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

}  // namespace

int open_input_file(const char* path, InputFile* file, InputState* state) {
  WidePath wide{};
  if (!widen_path(path, &wide)) {
    return kInputCannotOpen;
  }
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

// Windows reads the state with the type check that keeps a device or a
// pipe from being read at all.
int reopen_input_file(const char* path, InputFile* file) {
  InputState state{};
  const int opened = open_input_file(path, file, &state);
  return opened == kInputOpened || opened == kInputNoDescriptor ? opened : kInputCannotOpen;
}

int inspect_input_file(const char* path, InputState* state) {
  InputFile file{};
  const int opened = open_input_file(path, &file, state);
  if (opened == kInputOpened) {
    close_input_file(&file);
  }
  return opened;
}

std::int64_t read_input_bytes(InputFile* file, char* buffer, std::int64_t length) {
  DWORD got = 0;
  if (ReadFile(as_handle(file->handle), buffer, call_size(length), &got, nullptr) == FALSE) {
    return -1;
  }
  return got;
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
