// The name rules of the page's build: what the library's shared name walk
// (platform/member_name.cpp) asks of a system, answered for a page whose
// files may land on either system, with code page 932 through the C
// library's converter.
#include "web/web_names.h"

#include <iconv.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr const char* kShiftJis = "SHIFT_JIS";

// Converts `length` bytes at `in` from `from` to `to` into `out`, which holds
// `capacity` bytes; a byte that starts no character becomes `replacement`
// when one is given, else the conversion fails. Returns the length, or -1.
long convert(const char* from, const char* to, const char* in, std::size_t length, char* out,
             std::size_t capacity, const char* replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return -1;
  }
  char* source = const_cast<char*>(in);
  std::size_t left = length;
  char* target = out;
  std::size_t room = capacity - 1;
  long result = 0;
  while (left > 0) {
    if (iconv(cd, &source, &left, &target, &room) != static_cast<std::size_t>(-1)) {
      continue;
    }
    const std::size_t r = replacement != nullptr ? std::strlen(replacement) : 0;
    if (replacement == nullptr || room < r) {
      result = -1;
      break;
    }
    std::memcpy(target, replacement, r);
    target += r;
    room -= r;
    ++source;
    --left;
  }
  iconv_close(cd);
  if (result < 0) {
    return -1;
  }
  *target = '\0';
  return static_cast<long>(target - out);
}

}  // namespace

bool system_name_separator(unsigned char byte) { return byte == '/' || byte == '\\'; }

bool system_reserved_component(const char* component, std::size_t length) {
  return std::memchr(component, ':', length) != nullptr;
}

std::size_t member_local_name(const char* name, char* local) {
  const long length = convert(kShiftJis, "UTF-8", name, std::strlen(name), local,
                              kMaxLocalNameBytes, "\xEF\xBF\xBD");
  if (length < 0) {
    std::strcpy(local, name);
    return std::strlen(local);
  }
  return static_cast<std::size_t>(length);
}

int stored_member_name(const char* input, char* stored, std::size_t capacity, std::size_t* length) {
  char back[4 * kMaxStoredNameBytes + 8];
  const long made =
      convert("UTF-8", kShiftJis, input, std::strlen(input), stored, capacity, nullptr);
  if (made < 0) {
    return std::strlen(input) * 2 + 1 > capacity ? kStoredNameTooLong : kStoredNameNotShiftJis;
  }
  const long again = convert(kShiftJis, "UTF-8", stored, static_cast<std::size_t>(made), back,
                             sizeof back, nullptr);
  if (again < 0 || std::strcmp(back, input) != 0) {
    return kStoredNameNotShiftJis;
  }
  *length = static_cast<std::size_t>(made);
  return kStoredNameMade;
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

std::size_t web_decode_text(const char* bytes, std::size_t length, char* text,
                            std::size_t capacity) {
  const long made = convert(kShiftJis, "UTF-8", bytes, length, text, capacity, "\xEF\xBF\xBD");
  return made < 0 ? 0 : static_cast<std::size_t>(made);
}
