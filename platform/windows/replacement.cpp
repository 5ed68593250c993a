// Files replaced whole on Windows: a temporary file created beside the file
// to replace and marked for deletion while it is open, so that however the
// run ends (Ctrl+C, its console closed, the process killed) the system
// removes it; once complete the mark is cleared and the file renamed over
// the target through its own handle, or moved with MoveFileExW where the
// file system refuses that. Every name here is the user's path, in UTF-8,
// or one beside it, and goes to the W functions.
#include <cstdio>
#include <cstring>

#include "platform/platform_internal.h"
#include "platform/replacement.h"
#include "platform/windows/files.h"

namespace {

// The attributes a new file takes from the regular file it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Something at the name whose attributes are its own: no directory, and
// not a link or junction, which are replaced rather than followed.
bool is_plain_file(DWORD attributes) {
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         !is_reparse_point(attributes);
}

// Marks the open file to be deleted when its last handle closes, or clears
// the mark. Returns false when the file system refuses.
bool mark_for_deletion(HANDLE handle, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != FALSE;
}

// A name in the directory of `path` that no file has yet, created at once,
// open with the right to delete it and shared for deletion only.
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
    WidePath wide{};
    if (!widen_path(temp_path, &wide)) {
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = CreateFileW(wide.text, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return handle;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// The attributes of the file replaced, set before the rename (a value of 0
// would leave them as they are, hence FILE_ATTRIBUTE_NORMAL for none).
bool take_attributes(HANDLE handle, DWORD kept) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// Renames the open file over `path`, named in full: the name is read as a
// path from the current directory, not from the file's own. Returns false
// when the file system refuses.
bool rename_by_handle(HANDLE handle, const char* path) {
  constexpr DWORD kMaxName = kMaxWidePath;
  WidePath typed{};
  wchar_t full[kMaxName];
  if (!widen_path(path, &typed)) {
    return false;
  }
  const DWORD length = GetFullPathNameW(typed.text, kMaxName, full, nullptr);
  if (length == 0 || length >= kMaxName) {
    return false;
  }
  const std::size_t name_bytes = static_cast<std::size_t>(length) * sizeof(wchar_t);
  // FILE_RENAME_INFO ends in the name, which runs past its declared size.
  union {
    FILE_RENAME_INFO info;
    unsigned char bytes[sizeof(FILE_RENAME_INFO) + kMaxName * sizeof(wchar_t)];
  } rename{};
  rename.info.ReplaceIfExists = TRUE;
  rename.info.RootDirectory = nullptr;
  rename.info.FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(rename.info.FileName, full, name_bytes + sizeof(wchar_t));
  return SetFileInformationByHandle(handle, FileRenameInfo, &rename.info,
                                    static_cast<DWORD>(sizeof rename)) != FALSE;
}

// Deletes the file of the temporary name.
void delete_temp(const char* temp_path) {
  WidePath wide{};
  if (widen_path(temp_path, &wide)) {
    DeleteFileW(wide.text);
  }
}

// Closes the handle; a file still marked goes with it, and one that is not
// (where no mark could be set) is deleted by name.
void close_and_remove(ReplacementFile* file) {
  CloseHandle(as_handle(file->handle));
  if (!file->named_at_commit) {
    delete_temp(file->temp_path);
  }
}

// The attributes of what has the name `path`: kNoAttributes when nothing
// has it, or when the path names no file.
DWORD attributes_of(const char* path) {
  WidePath wide{};
  return widen_path(path, &wide) ? GetFileAttributesW(wide.text) : kNoAttributes;
}

// Moves the closed temporary file over `path`, written through to the disk
// when `flush` asks.
bool move_over(const char* temp_path, const char* path, bool flush) {
  WidePath from{};
  WidePath to{};
  return widen_path(temp_path, &from) && widen_path(path, &to) &&
         MoveFileExW(from.text, to.text,
                     MOVEFILE_REPLACE_EXISTING | (flush ? MOVEFILE_WRITE_THROUGH : 0)) != FALSE;
}

// Whether the name opens something other than a disk file: a device (NUL,
// COM1, and NUL.ARC, which the system reads as NUL) or a pipe. The open
// asks for the attributes alone and follows no link; a name that opens
// nothing is no such thing.
bool opens_no_disk_file(const char* path) {
  WidePath wide{};
  if (!widen_path(path, &wide)) {
    return false;
  }
  const HANDLE handle = CreateFileW(
      wide.text, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool other = GetFileType(handle) != FILE_TYPE_DISK;
  CloseHandle(handle);
  return other;
}

}  // namespace

bool may_replace_node(const char* path) {
  const DWORD attributes = attributes_of(path);
  if (is_reparse_point(attributes)) {
    return true;  // a link or junction, replaced rather than followed
  }
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  return !opens_no_disk_file(path);
}

bool replacement_target_exists(const char* path) { return attributes_of(path) != kNoAttributes; }

int replacement_open(const char* path, Durability durability, ReplacementFile* file) {
  file->handle = as_integer(INVALID_HANDLE_VALUE);
  file->write_failed = false;
  file->replaces_file = false;
  file->owner = -1;
  file->group = -1;
  file->attributes = nullptr;  // the DACL comes from the folder (platform.h)
  file->attributes_size = 0;
  file->has_access_acl = false;
  if (!may_replace_node(path)) {
    return kReplaceCannotCreate;
  }
  const DWORD attributes = attributes_of(path);
  if (is_plain_file(attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return kReplaceCannotCreate;
  }
  file->mode = is_plain_file(attributes) ? (attributes & kKeptAttributes) : 0;
  file->replaces_file = is_plain_file(attributes);
  file->flush = attributes != kNoAttributes && durability == Durability::kWhenReplacing;
  const HANDLE handle = create_temp_beside(path, file->temp_path, sizeof file->temp_path);
  if (handle == INVALID_HANDLE_VALUE) {
    return kReplaceCannotCreate;
  }
  file->handle = as_integer(handle);
  // Marked, the file has no lasting name until the commit: `named_at_commit`.
  file->named_at_commit = mark_for_deletion(handle, true);
  return kReplaceOk;
}

void replacement_write(ReplacementFile* file, const char* bytes, std::size_t length) {
  const auto wanted = static_cast<std::int64_t>(length);
  if (!file->write_failed && write_all(as_handle(file->handle), bytes, wanted) != wanted) {
    file->write_failed = true;
  }
}

// Nothing copies between handles without reading here: the caller reads.
std::int64_t replacement_copy_from(ReplacementFile* /*file*/, InputFile* /*in*/,
                                   std::int64_t /*offset*/, std::int64_t /*length*/) {
  return 0;
}

int replacement_commit(ReplacementFile* file, const char* path) {
  const HANDLE handle = as_handle(file->handle);
  if (file->write_failed || (file->replaces_file && !take_attributes(handle, file->mode)) ||
      (file->flush && FlushFileBuffers(handle) == FALSE) ||
      (file->named_at_commit && !mark_for_deletion(handle, false))) {
    close_and_remove(file);
    return kReplaceCannotWrite;
  }
  if (file->named_at_commit && rename_by_handle(handle, path)) {
    CloseHandle(handle);  // the file is in place, its bytes written
    return kReplaceOk;
  }
  const bool closed = CloseHandle(handle) != FALSE;
  if (!closed || !move_over(file->temp_path, path, file->flush)) {
    delete_temp(file->temp_path);
    return kReplaceCannotWrite;
  }
  return kReplaceOk;
}

void replacement_abandon(ReplacementFile* file) { close_and_remove(file); }
