// Input folders on Windows: the walk below a folder, each folder held open
// while it is read, reparse points never followed.
#include "platform/input_folders.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/windows/files.h"

namespace {

// A folder opened to be read: sharing no deletion, so that it cannot be
// renamed or removed, nor a link put in its place, while it is held.
HANDLE open_folder(const wchar_t* path, bool at_reparse_point) {
  return CreateFileW(
      path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (at_reparse_point ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

bool lacked_handle() { return GetLastError() == ERROR_TOO_MANY_OPEN_FILES; }

constexpr std::size_t kRelativeBytes = 4096;

struct Walk {
  FolderVisit visit;
  void* context;
  std::size_t most_bytes;
  WidePath path;  // the folder read now, then the entry's name
  char relative[kRelativeBytes];
};

// Writes the UTF-8 of `name` (`units` of UTF-16) after the first `length`
// bytes of the relative path. Returns the new length, or 0 when it does
// not fit.
std::size_t append_name(Walk* walk, std::size_t length, const wchar_t* name, int units) {
  std::size_t at = length;
  if (at > 0) {
    walk->relative[at++] = '/';
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, name, units, walk->relative + at,
                          static_cast<int>(kRelativeBytes - at - 1), nullptr, nullptr);
  if (bytes <= 0) {
    return 0;
  }
  walk->relative[at + static_cast<std::size_t>(bytes)] = '\0';
  return at + static_cast<std::size_t>(bytes);
}

// Writes `name` after the first `units` of the wide path, with a
// backslash. Returns false when it does not fit.
bool append_wide(Walk* walk, std::size_t units, const wchar_t* name, std::size_t name_units) {
  if (units + 1 + name_units + 1 > static_cast<std::size_t>(kMaxWidePath)) {
    return false;
  }
  walk->path.text[units] = L'\\';
  std::memcpy(walk->path.text + units + 1, name, name_units * sizeof(wchar_t));
  walk->path.text[units + 1 + name_units] = L'\0';
  return true;
}

int walk_open_folder(Walk* walk, HANDLE folder, std::size_t units, std::size_t length);

bool tell(Walk* walk, FolderEntry entry, const FileIdentity& identity) {
  return walk->visit(walk->context, walk->relative, entry, identity);
}

// One entry of the folder held as `folder` (on `volume`), whose wide path
// is the first `units` of the walk's and relative path the first `length`
// bytes.
int walk_entry(Walk* walk, const FILE_ID_BOTH_DIR_INFO& info, std::uint64_t volume,
               std::size_t units, std::size_t length) {
  const FileIdentity none{};
  const wchar_t* name = info.FileName;
  const std::size_t name_units = info.FileNameLength / sizeof(wchar_t);
  const std::size_t entry_length = append_name(walk, length, name, static_cast<int>(name_units));
  if (entry_length == 0 || entry_length > walk->most_bytes) {
    if (entry_length == 0) {
      walk->relative[length] = '\0';
    }
    return tell(walk, FolderEntry::kPathTooLong, none) ? kWalkDone : kWalkStopped;
  }
  const DWORD attributes = info.FileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return tell(walk, FolderEntry::kOtherKind, none) ? kWalkDone : kWalkStopped;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const FileIdentity identity{volume, static_cast<std::uint64_t>(info.FileId.QuadPart)};
    return tell(walk, FolderEntry::kRegular, identity) ? kWalkDone : kWalkStopped;
  }
  if (!append_wide(walk, units, name, name_units)) {
    return tell(walk, FolderEntry::kPathTooLong, none) ? kWalkDone : kWalkStopped;
  }
  // The reparse point itself, should the folder have become one since it
  // was listed: it is then refused, never entered.
  const HANDLE below = open_folder(walk->path.text, true);
  if (below == INVALID_HANDLE_VALUE) {
    if (lacked_handle()) {
      return kWalkNoDescriptor;
    }
    return tell(walk, FolderEntry::kUnopened, none) ? kWalkDone : kWalkStopped;
  }
  return walk_open_folder(walk, below, units + 1 + name_units, entry_length);
}

// Walks the folder held as `folder`, which it closes.
int walk_open_folder(Walk* walk, HANDLE folder, std::size_t units, std::size_t length) {
  const FileIdentity none{};
  BY_HANDLE_FILE_INFORMATION held{};
  if (GetFileInformationByHandle(folder, &held) == FALSE ||
      (held.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (held.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(folder);
    if (length == 0) {
      return kWalkCannotOpen;
    }
    walk->relative[length] = '\0';
    return tell(walk, FolderEntry::kUnopened, none) ? kWalkDone : kWalkStopped;
  }
  // The entries come in blocks read from the handle, never by the path;
  // each folder of the walk has its own while those below it are walked.
  constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;
  void* block = std::malloc(kBlockBytes);
  if (block == nullptr) {
    CloseHandle(folder);
    return kWalkStopped;
  }
  FILE_INFO_BY_HANDLE_CLASS read_class = FileIdBothDirectoryRestartInfo;
  int result = kWalkDone;
  while (result == kWalkDone) {
    if (GetFileInformationByHandleEx(folder, read_class, block, kBlockBytes) == FALSE) {
      if (GetLastError() != ERROR_NO_MORE_FILES && length > 0) {
        walk->relative[length] = '\0';
        result = tell(walk, FolderEntry::kUnopened, none) ? kWalkDone : kWalkStopped;
      } else if (GetLastError() != ERROR_NO_MORE_FILES) {
        result = kWalkCannotOpen;
      }
      break;
    }
    read_class = FileIdBothDirectoryInfo;
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t offset = 0; result == kWalkDone;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
      const std::size_t name_units = info->FileNameLength / sizeof(wchar_t);
      const bool dots = (name_units == 1 && info->FileName[0] == L'.') ||
                        (name_units == 2 && info->FileName[0] == L'.' && info->FileName[1] == L'.');
      if (!dots) {
        result = walk_entry(walk, *info, held.dwVolumeSerialNumber, units, length);
      }
      if (info->NextEntryOffset == 0) {
        break;
      }
      offset += info->NextEntryOffset;
    }
  }
  std::free(block);
  CloseHandle(folder);
  return result;
}

}  // namespace

namespace {

// The folder inputs are named from, its path made wide once; empty until
// -C. The root's handle is held to the end of the run.
MemberRoot g_root{};
WidePath g_root_wide{};
std::size_t g_root_units = 0;

// Whether `path` is named from no folder: it begins with a separator or a
// drive.
bool is_rooted(const char* path) {
  return path[0] == '/' || path[0] == '\\' || (path[0] != '\0' && path[1] == ':');
}

}  // namespace

bool widen_input_path(const char* path, WidePath* wide) {
  if (g_root_units == 0 || is_rooted(path)) {
    return widen_path(path, wide);
  }
  std::memcpy(wide->text, g_root_wide.text, g_root_units * sizeof(wchar_t));
  wide->text[g_root_units] = L'\\';
  const int room = kMaxWidePath - static_cast<int>(g_root_units) - 1;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide->text + g_root_units + 1,
                             room) > 0;
}

int set_input_root(const char* path) {
  MemberRoot root{};
  const int opened = open_member_root(path, &root);
  if (opened != kRootOpened) {
    return opened;
  }
  WidePath wide{};
  if (!widen_path(root.path, &wide)) {
    close_member_root(&root);
    return kRootCannotOpen;
  }
  std::size_t units = std::wcslen(wide.text);
  while (units > 0 && wide.text[units - 1] == L'\\') {
    --units;
  }
  if (g_root_units > 0) {
    close_member_root(&g_root);
  }
  g_root = root;
  g_root_wide = wide;
  g_root_units = units;
  return kRootOpened;
}

bool is_input_folder(const char* path) {
  WidePath wide{};
  if (!widen_input_path(path, &wide)) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(wide.text);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int walk_input_folder(const char* path, std::size_t most_bytes, FolderVisit visit, void* context) {
  Walk walk{};
  if (!widen_input_path(path, &walk.path)) {
    return kWalkCannotOpen;
  }
  const HANDLE folder = open_folder(walk.path.text, false);
  if (folder == INVALID_HANDLE_VALUE) {
    return lacked_handle() ? kWalkNoDescriptor : kWalkCannotOpen;
  }
  walk.visit = visit;
  walk.context = context;
  walk.most_bytes = most_bytes < kRelativeBytes / 2 ? most_bytes : kRelativeBytes / 2;
  std::size_t units = std::wcslen(walk.path.text);
  // A path that ends in a separator gets none more.
  while (units > 0 && (walk.path.text[units - 1] == L'\\' || walk.path.text[units - 1] == L'/')) {
    --units;
  }
  return walk_open_folder(&walk, folder, units, 0);
}
