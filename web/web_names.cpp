// The name rules of the page's build: what the library's shared name walk
// (platform/member_name.cpp) asks of a system, answered for a page whose
// files may land on either system, with code page 932 from the library's
// own table (platform/cp932.h).
#include "web/web_names.h"

#include <cstdint>
#include <cstring>

#include "platform/cp932.h"
#include "platform/member_names.h"
#include "platform/platform_internal.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Appends the UTF-8 form of `character` at `out`; returns its length.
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

// Both systems' separators, so that a name lands below the folder it is
// taken out into on either.
bool system_name_separator(unsigned char byte) { return byte == '/' || byte == '\\'; }

bool system_reserved_component(const char* component, std::size_t length) {
  return std::memchr(component, ':', length) != nullptr;
}

std::size_t member_local_name(const char* name, char* local) {
  return web_decode_text(name, std::strlen(name), local, kMaxLocalNameBytes);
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

std::size_t web_name_text(const char* name, char* text) { return member_local_name(name, text); }

std::size_t web_name_path(const char* name, char* path) {
  char text[kWebTextBytes];
  web_name_text(name, text);
  return collapsed_name(text, path);
}

bool web_names_no_file(const char* name) {
  char text[kWebTextBytes];
  web_name_text(name, text);
  return names_no_file(text);
}
