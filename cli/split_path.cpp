// Path splitting that respects double-byte characters.
#include "cli/split_path.h"

#include <cstring>

#include "platform/console.h"

namespace {

// Copies [begin, end) into `out`, cut to `limit` bytes, and terminates it.
void copy_part(const char* begin, const char* end, std::size_t limit, char* out) {
  // A null output is skipped, which lets has_arc_extension() ask for the extension alone.
  if (out == nullptr) {
    return;
  }
  std::size_t length = static_cast<std::size_t>(end - begin);
  if (length > limit) {
    length = limit;
  }
  std::memcpy(out, begin, length);
  out[length] = '\0';
}

}  // namespace

void split_path(const char* path, CharLength char_length, char* drive, char* dir, char* base,
                char* ext) {
  const char* rest = path;
  // The first byte is tested before the second is read, so an empty path is not read past its
  // terminator. "D:A.ARC" leaves `rest` at "A.ARC", with no directory.
  if (path[0] != '\0' && path[1] == ':') {
    rest = path + 2;
  }
  copy_part(path, rest, kMaxDrivePart, drive);

  const char* last_separator = nullptr;
  const char* last_dot = nullptr;
  const char* p = rest;
  while (*p != '\0') {
    const std::size_t length = char_length(p);
    if (length == 1) {
      if (*p == '/' || *p == '\\') {
        last_separator = p;
      } else if (*p == '.') {
        last_dot = p;
      }
    }
    p += length;
  }
  const char* end = p;
  const char* file_part = (last_separator != nullptr) ? last_separator + 1 : rest;
  copy_part(rest, file_part, kMaxPathPart, dir);

  // The scan also records dots in folder names, so one before the file part does not count:
  // "a.b/c" gives base "c" and an empty extension, while "x/.arc" gives an empty base and ".arc".
  const char* base_end = (last_dot != nullptr && last_dot >= file_part) ? last_dot : end;
  copy_part(file_part, base_end, kMaxPathPart, base);
  copy_part(base_end, end, kMaxPathPart, ext);
}

bool is_extension(const char* ext, const char* wanted) {
  // A shorter `ext` stops at its own terminator, which differs from the wanted letter. A longer
  // one, such as ".arcx", passes the loop and fails the final test.
  for (; *wanted != '\0'; ++ext, ++wanted) {
    char c = *ext;
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != *wanted) {
      return false;
    }
  }
  return *ext == '\0';
}

bool has_arc_extension(const char* path) {
  char ext[kMaxPathPart + 1];
  split_path(path, system_char_length(), nullptr, nullptr, nullptr, ext);
  return is_extension(ext, ".arc");
}
