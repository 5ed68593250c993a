// Earlier files kept by a rename on Windows. Every name is the user's path
// in UTF-8, or one beside it, and goes to the W functions.
#include "platform/kept_files.h"

#include "platform/replacement.h"
#include "platform/windows/files.h"

bool open_earlier_file(const char* path, EarlierFile* file) {
  WidePath wide{};
  if (!widen_path(path, &wide)) {
    return false;
  }
  HANDLE handle =
      CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == FALSE ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    return false;
  }
  file->handle = as_integer(handle);
  return true;
}

std::int64_t read_earlier_bytes(EarlierFile* file, char* buffer, std::int64_t length) {
  const DWORD wanted = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
  DWORD got = 0;
  if (ReadFile(as_handle(file->handle), buffer, wanted, &got, nullptr) == FALSE) {
    return -1;
  }
  return got;
}

void close_earlier_file(EarlierFile* file) { CloseHandle(as_handle(file->handle)); }

int keep_earlier_file(const char* path, const char* kept_path) {
  // What a rename may move, or replace, without losing data of another
  // kind (a link or junction moves as itself): what a replacement may take
  // the place of.
  WidePath wide{};
  WidePath kept{};
  if (!widen_path(path, &wide) || !replacement_target_exists(path) || !may_replace_node(path)) {
    return kKeptNothingToKeep;
  }
  if (!widen_path(kept_path, &kept) || !may_replace_node(kept_path)) {
    return kKeptCannotKeep;
  }
  return MoveFileExW(wide.text, kept.text, MOVEFILE_REPLACE_EXISTING) != FALSE ? kKeptOk
                                                                               : kKeptCannotKeep;
}
