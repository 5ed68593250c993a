// Member files on Windows: which components of a member name Windows
// reserves (drives, streams, dots and spaces, devices), and the file created
// for a member, with no directory of its name a symbolic link or junction.
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/windows/files.h"

// ---- Member names --------------------------------------------------------------

namespace {

// A component of dots and spaces only, with at least two dots: Windows drops
// trailing dots and spaces from names, so ". ." or "..." may end up as "..".
bool is_dots_and_spaces(const char* component, std::size_t length) {
  std::size_t dots = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (component[i] == '.') {
      ++dots;
    } else if (component[i] != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices in every
// directory, with any extension and trailing spaces.
bool is_device_name(const char* component, std::size_t length) {
  std::size_t stem = 0;
  while (stem < length && component[stem] != '.') {
    ++stem;
  }
  while (stem > 0 && component[stem - 1] == ' ') {
    --stem;
  }
  char upper[5] = {};
  if (stem < 3 || stem > 4) {
    return false;
  }
  for (std::size_t i = 0; i < stem; ++i) {
    upper[i] = ascii_upper(component[i]);
  }
  if (stem == 3) {
    return std::strcmp(upper, "CON") == 0 || std::strcmp(upper, "PRN") == 0 ||
           std::strcmp(upper, "AUX") == 0 || std::strcmp(upper, "NUL") == 0;
  }
  const bool numbered = std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0;
  return numbered && upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

bool system_name_separator(unsigned char byte) { return byte == '/' || byte == '\\'; }

std::size_t system_name_char_length(const char* text) { return ansi_char_length(text); }

bool system_reserved_component(const char* component, std::size_t length) {
  // "X:" is a drive, and a colon anywhere else names a stream of another
  // file; neither is a plain file in the current directory. A colon is
  // never a trail byte, so a byte search is exact.
  return std::memchr(component, ':', length) != nullptr || is_dots_and_spaces(component, length) ||
         is_device_name(component, length);
}

// ---- Member files ------------------------------------------------------------

namespace {

// What the directories of a member's name are.
enum class DirectoryOutcome {
  kReal,         // each a real directory, or the name has none
  kThroughLink,  // one is a symbolic link or a junction, which could lead anywhere
  kMissing,      // one is missing or no directory, or the name is too long
};

// Checks each directory of the name, the name up to each separator.
DirectoryOutcome check_member_directories(const char* name) {
  char prefix[MAX_PATH];
  if (std::strlen(name) >= sizeof prefix) {
    return DirectoryOutcome::kMissing;
  }
  ComponentWalk walk = walk_components(name);
  NameComponent component{};
  while (next_component(&walk, &component) && !component.last) {
    const auto prefix_length = static_cast<std::size_t>(component.text + component.length - name);
    std::memcpy(prefix, name, prefix_length);
    prefix[prefix_length] = '\0';
    const DWORD attributes = GetFileAttributesA(prefix);
    if (is_reparse_point(attributes)) {
      return DirectoryOutcome::kThroughLink;
    }
    if (attributes == kNoAttributes || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return DirectoryOutcome::kMissing;
    }
  }
  return DirectoryOutcome::kReal;
}

HANDLE create_new(const char* name) {
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A link of the member's name is replaced, not followed, unless it leads to
// the archive.
int replace_link(const char* name, const FileIdentity* archive, HANDLE* handle) {
  FileIdentity target{};
  if (archive != nullptr && path_identity(name, &target) && same_file(target, *archive)) {
    return kMemberIsArchive;
  }
  if (DeleteFileA(name) == FALSE && RemoveDirectoryA(name) == FALSE) {
    return kMemberCannotCreate;
  }
  *handle = create_new(name);
  return *handle != INVALID_HANDLE_VALUE ? kMemberCreated : kMemberCannotCreate;
}

// An existing file of the member's name: opened without truncating, so that
// the archive is never cut short before it is recognised, whatever spelling
// or letter case reached it. The archive is open for reading, so reading
// must be shared.
int reuse_existing(const char* name, const FileIdentity* archive, HANDLE* handle) {
  if (is_reparse_point(GetFileAttributesA(name))) {
    return replace_link(name, archive, handle);
  }
  const HANDLE existing = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    return kMemberCannotCreate;
  }
  FileIdentity identity{};
  int result = kMemberCreated;
  if (!handle_identity(existing, &identity)) {
    result = kMemberCannotCreate;
  } else if (archive != nullptr && same_file(identity, *archive)) {
    result = kMemberIsArchive;
  } else if (GetFileType(existing) != FILE_TYPE_DISK || SetEndOfFile(existing) == FALSE) {
    result = kMemberCannotCreate;  // devices and pipes are not ours to write into
  }
  if (result != kMemberCreated) {
    CloseHandle(existing);
    return result;
  }
  *handle = existing;
  return kMemberCreated;
}

}  // namespace

int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file) {
  switch (check_member_directories(name)) {
    case DirectoryOutcome::kReal:
      break;
    case DirectoryOutcome::kThroughLink:
      return kMemberThroughLink;
    case DirectoryOutcome::kMissing:
      return kMemberCannotCreate;
  }
  // The common case, a name that does not exist yet, needs no identity check.
  HANDLE handle = create_new(name);
  int result = kMemberCreated;
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_EXISTS) {
      return kMemberCannotCreate;
    }
    result = reuse_existing(name, archive, &handle);
    if (result != kMemberCreated) {
      return result;
    }
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);  // a device name such as NUL or CON
    return kMemberCannotCreate;
  }
  file->handle = as_integer(handle);
  return kMemberCreated;
}

std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length) {
  return write_all(as_handle(file->handle), bytes, length);
}

bool close_member_file(MemberFile* file) { return CloseHandle(as_handle(file->handle)) != FALSE; }
