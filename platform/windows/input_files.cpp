// Input files on Windows: the files to pack, opened with sequential reads
// and refused unless they are files on a disk.
#include "platform/platform.h"
#include "platform/windows/files.h"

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
  if (ReadFile(as_handle(file->handle), buffer, call_size(length), &got, nullptr) == FALSE) {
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
