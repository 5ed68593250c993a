// Member files on Windows: the file created for a member at its path
// through the W functions, its missing directories made and none of them a
// symbolic link or junction.
#include <cstring>
#include <cwchar>

#include "platform/files.h"
#include "platform/member_files.h"
#include "platform/member_path.h"
#include "platform/windows/files.h"

// ---- Member files ------------------------------------------------------------

namespace {

// The most bytes of a member's path joined to its root's.
constexpr std::size_t kMaxJoinedBytes = kMaxRootPathBytes + kMaxLocalNameBytes + 1;

// The first `length` bytes of a member's path, as the W functions take it:
// beneath the root's path, or relative to the current directory.
bool widen_member_path(const MemberRoot* root, const char* path, std::size_t length,
                       WidePath* wide) {
  char joined[kMaxJoinedBytes];
  std::size_t used = 0;
  if (root != nullptr) {
    used = std::strlen(root->path);
    std::memcpy(joined, root->path, used);
    joined[used++] = '\\';
  }
  std::memcpy(joined + used, path, length);
  joined[used + length] = '\0';
  return widen_path(joined, wide);
}

// What the directories of a member's path are.
enum class DirectoryOutcome {
  kReal,         // each a real directory, made if it was missing, or the path has none
  kThroughLink,  // one is a symbolic link or a junction, which could lead anywhere
  kCannotMake,   // one is no directory or cannot be made
};

// Makes the directory `path`. The one call that makes a member's
// directories. Returns false when there is none of that name afterwards.
bool make_directory(const wchar_t* path) {
  return CreateDirectoryW(path, nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Checks each directory of the member's path, the path up to each of its
// components but the last, and makes those that are missing, each inside
// the one before it; what the name holds afterwards is checked again, so
// that a link put there meanwhile is still refused.
DirectoryOutcome make_member_directories(const MemberPath& path, const MemberRoot* root) {
  for (std::size_t i = 0; i + 1 < path.component_count; ++i) {
    const std::size_t prefix_length = path.components[i].start + path.components[i].length;
    WidePath wide{};
    if (!widen_member_path(root, path.path, prefix_length, &wide)) {
      return DirectoryOutcome::kCannotMake;
    }
    DWORD attributes = GetFileAttributesW(wide.text);
    if (attributes == kNoAttributes && make_directory(wide.text)) {
      attributes = GetFileAttributesW(wide.text);
    }
    if (is_reparse_point(attributes)) {
      return DirectoryOutcome::kThroughLink;
    }
    if (attributes == kNoAttributes || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return DirectoryOutcome::kCannotMake;
    }
  }
  return DirectoryOutcome::kReal;
}

// Not a result of create_member_file(): what stood at the name changed
// between two calls (it went, or a new one took it), so look again.
constexpr int kNameChanged = 1;

// Creates the file `name`, which must not exist. Returns kMemberCreated,
// kNameChanged when something has the name, or kMemberCannotCreate.
int create_new(const wchar_t* name, HANDLE* handle) {
  *handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*handle != INVALID_HANDLE_VALUE) {
    return kMemberCreated;
  }
  return GetLastError() == ERROR_FILE_EXISTS ? kNameChanged : kMemberCannotCreate;
}

// Removes the name (a file, or the link of a directory) and creates the
// member's file anew there, so that it is not written through what the name
// was. Returns what create_new() does.
int create_anew(const wchar_t* name, HANDLE* handle) {
  if (DeleteFileW(name) == FALSE && RemoveDirectoryW(name) == FALSE) {
    return kMemberCannotCreate;
  }
  return create_new(name, handle);
}

// A link of the member's name is replaced, not followed, unless it leads to
// the archive.
int replace_link(const wchar_t* name, const FileIdentity* archive, HANDLE* handle) {
  FileIdentity target{};
  if (archive != nullptr &&
      identity_then_close(CreateFileW(name, kIdentityAccess, kShareAll, nullptr, OPEN_EXISTING,
                                      kIdentityFlags, nullptr),
                          &target) &&
      same_file(target, *archive)) {
    return kMemberIsArchive;
  }
  return create_anew(name, handle);
}

// What becomes of an existing file of the member's name, opened as `existing`.
enum class ExistingFile {
  kTruncate,   // a file of this one name: truncated in place
  kReplace,    // a file of more names (hard links): the member takes this one alone
  kIsArchive,  // the archive being read
  kRefuse,     // a device or a pipe, which is not ours to write into
};

ExistingFile judge_existing(HANDLE existing, const FileIdentity* archive) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(existing, &info) == FALSE) {
    return ExistingFile::kRefuse;
  }
  if (archive != nullptr && same_file(identity_of(info), *archive)) {
    return ExistingFile::kIsArchive;
  }
  if (GetFileType(existing) != FILE_TYPE_DISK) {
    return ExistingFile::kRefuse;
  }
  // Writing into a file of several names would change what the others hold.
  return info.nNumberOfLinks > 1 ? ExistingFile::kReplace : ExistingFile::kTruncate;
}

// An existing file of the member's name: opened without truncating, so that
// the archive is never cut short before it is recognised, whatever spelling
// or letter case reached it. The archive is open for reading, so reading
// must be shared.
int reuse_existing(const wchar_t* name, const FileIdentity* archive, HANDLE* handle) {
  if (is_reparse_point(GetFileAttributesW(name))) {
    return replace_link(name, archive, handle);
  }
  const HANDLE existing = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? kNameChanged : kMemberCannotCreate;
  }
  const ExistingFile verdict = judge_existing(existing, archive);
  if (verdict == ExistingFile::kTruncate && SetEndOfFile(existing) != FALSE) {
    *handle = existing;
    return kMemberCreated;
  }
  CloseHandle(existing);
  switch (verdict) {
    case ExistingFile::kReplace:
      return create_anew(name, handle);
    case ExistingFile::kIsArchive:
      return kMemberIsArchive;
    default:
      return kMemberCannotCreate;
  }
}

// The common case, a name that does not exist yet, needs no identity check.
// What stands at the name may change hands between the calls (another
// process at work in the folder): it is looked at once more, and then the
// member is given up.
int create_or_reuse(const wchar_t* name, const FileIdentity* archive, HANDLE* handle) {
  int result = kNameChanged;
  for (int attempt = 0; attempt < 2 && result == kNameChanged; ++attempt) {
    result = create_new(name, handle);
    if (result == kNameChanged) {
      result = reuse_existing(name, archive, handle);
    }
  }
  return result == kNameChanged ? kMemberCannotCreate : result;
}

// Creates the file `name` where nothing has that name. Returns
// kMemberCreated, kMemberExists or kMemberCannotCreate. A directory of the
// name makes CreateFileW say only that access is denied.
int create_only_new(const wchar_t* name, HANDLE* handle) {
  const int result = create_new(name, handle);
  if (result == kNameChanged ||
      (result == kMemberCannotCreate && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES)) {
    return kMemberExists;
  }
  return result;
}

// What create_member_file() does with what has the name already.
enum class AtTheName { kReplace, kKeep };

int create_member(const MemberPath& path, const FileIdentity* archive, AtTheName at_the_name,
                  const MemberRoot* root, MemberFile* file) {
  if (path.verdict != PathVerdict::kLands || path.component_count == 0) {
    return kMemberCannotCreate;  // no path: a name longer than an entry holds
  }
  WidePath wide{};
  if (!widen_member_path(root, path.path, path.path_length, &wide)) {
    return kMemberCannotCreate;
  }
  switch (make_member_directories(path, root)) {
    case DirectoryOutcome::kReal:
      break;
    case DirectoryOutcome::kThroughLink:
      return kMemberThroughLink;
    case DirectoryOutcome::kCannotMake:
      return kMemberCannotCreate;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  const int result = at_the_name == AtTheName::kKeep ? create_only_new(wide.text, &handle)
                                                     : create_or_reuse(wide.text, archive, &handle);
  if (result != kMemberCreated) {
    return result;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);  // a device name such as NUL or CON
    return kMemberCannotCreate;
  }
  file->handle = as_integer(handle);
  return kMemberCreated;
}

}  // namespace

namespace {

// The path of the folder `handle` is open on, without the "\\?\" that
// the system puts before it, so that members' names beneath it are read
// as any other path (their closing dots and spaces dropped). Writes it in
// UTF-8 into `out`, which holds `capacity` bytes.
bool folder_path(HANDLE handle, char* out, std::size_t capacity) {
  WidePath final_path{};
  const DWORD units = GetFinalPathNameByHandleW(handle, final_path.text, kMaxWidePath,
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (units == 0 || units >= static_cast<DWORD>(kMaxWidePath)) {
    return false;
  }
  const wchar_t* text = final_path.text;
  if (std::wcsncmp(text, L"\\\\?\\UNC\\", 8) == 0) {
    text += 6;  // \\?\UNC\server\share is \\server\share
    final_path.text[6] = L'\\';
  } else if (std::wcsncmp(text, L"\\\\?\\", 4) == 0) {
    text += 4;
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, out, static_cast<int>(capacity), nullptr, nullptr);
  return bytes > 0;
}

}  // namespace

int open_member_root(const char* path, MemberRoot* root) {
  root->path[0] = '\0';
  WidePath wide{};
  if (!widen_path(path, &wide)) {
    return kRootCannotOpen;
  }
  // Reading its entries takes part in sharing, which an open for its
  // attributes alone would not; deletion is not shared.
  const HANDLE handle =
      CreateFileW(wide.text, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? kRootNoDescriptor : kRootCannotOpen;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == FALSE ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      !folder_path(handle, root->path, sizeof root->path)) {
    CloseHandle(handle);
    return kRootCannotOpen;
  }
  root->handle = as_integer(handle);
  return kRootOpened;
}

void close_member_root(MemberRoot* root) { CloseHandle(as_handle(root->handle)); }

int create_member_file(const MemberPath& path, const FileIdentity* archive, MemberFile* file,
                       const MemberRoot* root) {
  return create_member(path, archive, AtTheName::kReplace, root, file);
}

int create_new_member_file(const MemberPath& path, MemberFile* file, const MemberRoot* root) {
  return create_member(path, nullptr, AtTheName::kKeep, root, file);
}

std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length) {
  return write_all(as_handle(file->handle), bytes, length);
}

bool close_member_file(MemberFile* file) { return CloseHandle(as_handle(file->handle)) != FALSE; }
