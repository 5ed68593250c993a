// Files replaced whole on Windows: a temporary file created beside the file
// to replace, and moved over it with MoveFileExA once complete.
#include <cstdio>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/windows/files.h"

namespace {

// A name in the directory of `path` that no file has yet, created at once.
HANDLE create_temp_beside(const char* path, char* temp_path, std::size_t temp_size) {
  // The directory part ends before the last component, or after a drive
  // ("C:DATA.ARC") when the path has no separator.
  const char* leaf = last_component(path);
  const bool drive_only = leaf == path && path[0] != '\0' && path[1] == ':';
  const char* dir_end = drive_only ? path + 2 : leaf;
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
