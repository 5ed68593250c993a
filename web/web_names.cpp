// The page's names, and what the library's name rules ask of the system
// they run on, answered for the page's build: the page's text is UTF-8, so
// names are converted to and from it by code page 932's generated table
// (platform/cp932.h), as they are on Linux in a UTF-8 locale.
#include "web/web_names.h"

#include <cstdint>
#include <cstring>

#include "platform/cp932.h"
#include "platform/member_names.h"
#include "platform/platform_internal.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Appends the UTF-8 form of `character` (below U+10000, as every character
// of code page 932 is) at `out`; returns its length.
std::size_t put_utf8(std::uint32_t character, char* out) {
  if (character < 0x80) {
    out[0] = static_cast<char>(character);
    return 1;
  }
  if (character < 0x800) {
    out[0] = static_cast<char>(0xC0 | (character >> 6));
    out[1] = static_cast<char>(0x80 | (character & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (character >> 12));
  out[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (character & 0x3F));
  return 3;
}

}  // namespace

bool system_local_name(const char* name, std::size_t length, char* local,
                       std::size_t* local_length) {
  if (cp932_to_utf8(name, length, local, local_length)) {
    local[*local_length] = '\0';
    return true;
  }
  std::memcpy(local, name, length);
  local[length] = '\0';
  *local_length = length;
  return false;
}

int stored_member_name(const char* input, char* stored, std::size_t capacity, std::size_t* length) {
  const std::size_t input_length = std::strlen(input);
  char made[2 * kMaxStoredNameBytes + 2];
  if (input_length >= sizeof made) {
    return kStoredNameTooLong;
  }
  std::size_t made_length = 0;
  if (!utf8_to_cp932(input, input_length, made, &made_length)) {
    return kStoredNameNotShiftJis;
  }
  if (made_length + 1 > capacity) {
    return kStoredNameTooLong;
  }
  std::memcpy(stored, made, made_length);
  stored[made_length] = '\0';
  *length = made_length;
  return kStoredNameMade;
}

// Two names are one file where the page's files may land on Windows, so
// letters of either case are one: the path with its ASCII letters in upper
// case.
std::size_t member_name_key(const MemberPath& path, char* key) {
  for (std::size_t i = 0; i < path.path_length; ++i) {
    const char c = path.path[i];
    key[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return path.path_length;
}

int compare_name_keys(const char* a, std::size_t a_length, const char* b, std::size_t b_length) {
  return compare_byte_strings(a, a_length, b, b_length);
}

void web_member_path(const char* name, MemberPath* path) {
  member_path(name, NameRules::kAny, path);
}

std::size_t web_decode_text(const char* bytes, std::size_t length, char* text,
                            std::size_t capacity) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < length && written + 4 <= capacity) {
    std::size_t consumed = 1;
    const std::uint32_t character = cp932_decode(in + at, length - at, &consumed);
    if (character == kNoCp932Character) {
      std::memcpy(text + written, kReplacement, 3);
      written += 3;
    } else {
      written += put_utf8(character, text + written);
    }
    at += consumed;
  }
  text[written] = '\0';
  return written;
}

std::size_t web_name_text(const char* name, char* text) {
  return web_decode_text(name, std::strlen(name), text, kWebTextBytes);
}
