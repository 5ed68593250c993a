// A member's path: the one walk over a name's components, the rules that
// make a name unsafe or name no file on each system (Windows' drives,
// streams, devices and dropped dots and spaces among them), and the kept
// components where it lands.
#include "platform/member_path.h"

#include <cstring>

#include "platform/code_page.h"
#include "platform/cp932.h"
#include "platform/member_names.h"
#include "platform/platform_internal.h"

namespace {

// How the separators of a local name are found.
enum class SeparatorRule {
  kStoredBytes,  // the stored bytes: '/', and 0x5C where it is no trail byte
  kText,         // converted text, whose characters hold no 0x2F or 0x5C byte
};

// One component of a local name: `length` bytes at `text`.
struct Component {
  const char* text;
  std::size_t length;
};

bool is_separator(char byte) { return byte == '/' || byte == '\\'; }

// The end of the component that starts at `start`: the next separator, or
// `end`.
const char* component_end(const char* start, const char* end, SeparatorRule rule) {
  const char* p = start;
  while (p != end && !is_separator(*p)) {
    p += rule == SeparatorRule::kStoredBytes && *p != '/'
             ? cp932_unit(p, static_cast<std::size_t>(end - p))
             : 1;
  }
  return p;
}

bool is_parent_step(const Component& component) {
  return component.length == 2 && component.text[0] == '.' && component.text[1] == '.';
}

// Windows drops the dots and spaces that end a component of a name.
bool is_dropped_at_end(char byte) { return byte == '.' || byte == ' '; }

// A component of dots and spaces only, with at least two dots: Windows
// drops trailing dots and spaces from names, so ". ." or "..." may end up
// as "..".
bool is_dots_and_spaces(const Component& component) {
  std::size_t dots = 0;
  for (std::size_t i = 0; i < component.length; ++i) {
    if (component.text[i] == '.') {
      ++dots;
    } else if (component.text[i] != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, CONERR$, COM0 to COM9 and LPT0 to
// LPT9 name devices in every directory, with any extension and trailing
// spaces. A stem with a byte of a multibyte character is none of them.
bool is_device_name(const Component& component) {
  std::size_t stem = 0;
  while (stem < component.length && component.text[stem] != '.') {
    ++stem;
  }
  while (stem > 0 && component.text[stem - 1] == ' ') {
    --stem;
  }
  char upper[8] = {};
  if (stem < 3 || stem >= sizeof upper) {
    return false;
  }
  for (std::size_t i = 0; i < stem; ++i) {
    upper[i] = ascii_upper(component.text[i]);
  }
  static const char* const kDevices[] = {"CON",    "PRN",     "AUX",    "NUL",
                                         "CONIN$", "CONOUT$", "CONERR$"};
  for (const char* device : kDevices) {
    if (std::strcmp(upper, device) == 0) {
      return true;
    }
  }
  const bool numbered = std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0;
  return stem == 4 && numbered && upper[3] >= '0' && upper[3] <= '9';
}

// Whether a component, other than "..", names something other than a plain
// file or directory below the current one on Windows: "X:" is a drive, and
// a colon anywhere else names a stream of another file (a colon is no
// trail byte, so a byte search is exact).
bool is_reserved_on_windows(const Component& component) {
  return std::memchr(component.text, ':', component.length) != nullptr ||
         is_dots_and_spaces(component) || is_device_name(component);
}

// The component as it names a file: on Windows without the dots and spaces
// that end it.
Component as_named(Component component, bool windows) {
  while (windows && component.length > 0 &&
         is_dropped_at_end(component.text[component.length - 1])) {
    --component.length;
  }
  return component;
}

// Whether the component is empty or ".", which counts for nothing where a
// path is resolved and names no directory of its own.
bool is_skipped(const Component& component) {
  return component.length == 0 || (component.length == 1 && component.text[0] == '.');
}

// Adds a kept component to the path, when it fits (a name longer than an
// entry holds is judged, not kept).
void keep_component(const Component& component, MemberPath* path) {
  const std::size_t separator = path->component_count > 0 ? 1 : 0;
  if (path->path_length + separator + component.length >= sizeof path->path ||
      path->component_count == kMaxPathComponents) {
    return;
  }
  if (separator != 0) {
    path->path[path->path_length++] = '/';
  }
  path->components[path->component_count++] = {static_cast<std::uint8_t>(path->path_length),
                                               static_cast<std::uint8_t>(component.length)};
  std::memcpy(path->path + path->path_length, component.text, component.length);
  path->path_length += component.length;
  path->path[path->path_length] = '\0';
}

// Walks the local name `local`, `length` bytes, and fills in the verdict
// and the kept components.
void judge_local_name(const char* local, std::size_t length, SeparatorRule rule, NameRules rules,
                      MemberPath* path) {
  const bool windows = rules != NameRules::kLinux;
  const char* end = local + length;
  // A leading separator is the root (on Windows, two make a UNC or device
  // path such as \\server\share or \\.\device).
  path->verdict = length > 0 && is_separator(local[0]) ? PathVerdict::kUnsafe : PathVerdict::kLands;
  Component last{local, 0};
  for (const char* start = local; path->verdict == PathVerdict::kLands;) {
    const char* stop = component_end(start, end, rule);
    const Component component{start, static_cast<std::size_t>(stop - start)};
    if (is_parent_step(component) || (windows && is_reserved_on_windows(component))) {
      path->verdict = PathVerdict::kUnsafe;
    }
    last = as_named(component, windows);
    if (!is_skipped(last)) {
      keep_component(last, path);
    }
    if (stop == end) {
      break;
    }
    start = stop + 1;
  }
  if (path->verdict == PathVerdict::kLands && is_skipped(last)) {
    path->verdict = PathVerdict::kNamesNoFile;
  }
}

// What a byte is in a plain name: an ASCII letter, digit, '_' or '-',
// which every system's local name keeps as it is and no rule gives a
// meaning; the dot; or anything else.
enum PlainByte : unsigned char { kNotPlain, kPlainByte, kPlainDot };

struct PlainBytes {
  PlainByte of[256];
};

constexpr PlainBytes plain_bytes() {
  PlainBytes table{};
  for (int c = 0; c < 256; ++c) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    table.of[c] = plain ? kPlainByte : (c == '.' ? kPlainDot : kNotPlain);
  }
  return table;
}

constexpr PlainBytes kPlainBytes = plain_bytes();

// The local name of `name` by rules that are not the system's own: its code
// page 932 text in UTF-8, from the generated table (no iconv, which a
// browser lacks), or its bytes when it is no code page 932.
bool foreign_local_name(const char* name, std::size_t length, char* local,
                        std::size_t* local_length) {
  static_assert(3 * kMaxStoredNameBytes < kMaxLocalNameBytes, "UTF-8 of a name fits");
  if (cp932_to_utf8(name, length, local, local_length)) {
    local[*local_length] = '\0';
    return true;
  }
  std::memcpy(local, name, length + 1);
  *local_length = length;
  return false;
}

}  // namespace

std::size_t member_local_name(const char* name, char* local) {
  std::size_t length = 0;
  system_local_name(name, std::strlen(name), local, &length);
  return length;
}

void member_path(const char* name, NameRules rules, MemberPath* path) {
  path->local[0] = '\0';
  path->local_length = 0;
  path->local_is_text = false;
  path->path[0] = '\0';
  path->path_length = 0;
  path->component_count = 0;
  const std::size_t length = std::strlen(name);
  if (length > kMaxStoredNameBytes) {
    judge_local_name(name, length, SeparatorRule::kStoredBytes, rules, path);
    path->path[0] = '\0';
    path->path_length = 0;
    path->component_count = 0;
    return;
  }
  const bool text = rules == kSystemNameRules
                        ? system_local_name(name, length, path->local, &path->local_length)
                        : foreign_local_name(name, length, path->local, &path->local_length);
  path->local_is_text = text;
  judge_local_name(path->local, path->local_length,
                   text ? SeparatorRule::kText : SeparatorRule::kStoredBytes, rules, path);
}

bool is_plain_member_name(const char* name, std::size_t length, NameRules rules) {
  if (length == 0 || length > kMaxStoredNameBytes) {
    return false;
  }
  // Every byte plain, and at most one dot, neither first nor last (so no
  // "." or ".." step and no dot that Windows would drop).
  std::size_t dots = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const PlainByte kind = kPlainBytes.of[static_cast<unsigned char>(name[i])];
    if (kind == kNotPlain) {
      return false;
    }
    dots += kind == kPlainDot ? 1 : 0;
  }
  if (dots > 1 || name[0] == '.' || name[length - 1] == '.') {
    return false;
  }
  return rules == NameRules::kLinux || !is_device_name({name, length});
}

bool plain_member_path(const char* name, std::size_t length, NameRules rules, MemberPath* path) {
  if (!is_plain_member_name(name, length, rules)) {
    return false;
  }
  path->verdict = PathVerdict::kLands;
  // The local name as member_path() makes it (the name's own bytes on
  // every system), and whether it counts as converted text there.
  path->local_is_text = rules == kSystemNameRules
                            ? system_local_name(name, length, path->local, &path->local_length)
                            : foreign_local_name(name, length, path->local, &path->local_length);
  std::memcpy(path->path, name, length);
  path->path[length] = '\0';
  path->path_length = length;
  path->components[0] = {0, static_cast<std::uint8_t>(length)};
  path->component_count = 1;
  return true;
}

PathVerdict member_path_verdict(const char* name) {
  MemberPath path;
  member_path(name, kSystemNameRules, &path);
  return path.verdict;
}

void member_path_folder(const MemberPath& path, std::size_t components, MemberPath* folder) {
  const PathComponent& last = path.components[components - 1];
  folder->verdict = PathVerdict::kLands;
  folder->local[0] = '\0';
  folder->local_length = 0;
  folder->local_is_text = false;
  folder->path_length = static_cast<std::size_t>(last.start) + last.length;
  std::memcpy(folder->path, path.path, folder->path_length);
  folder->path[folder->path_length] = '\0';
  std::memcpy(folder->components, path.components, components * sizeof(PathComponent));
  folder->component_count = components;
}

bool local_name_lands_elsewhere(const char* name, char* path) {
  const std::size_t length = std::strlen(name);
  // A separator the system reads itself ('/', and on Windows '\\') needs no
  // other path; nor can a name longer than a local name be one.
  if (system_name_separator('\\') || std::strchr(name, '\\') == nullptr ||
      length >= kMaxLocalNameBytes) {
    return false;
  }
  char stored[2 * kMaxLocalNameBytes + 1];
  std::size_t stored_length = 0;
  if (stored_member_name(name, stored, sizeof stored, &stored_length) != kStoredNameMade ||
      stored_length > kMaxStoredNameBytes) {
    return false;
  }
  MemberPath landing;
  member_path(stored, kSystemNameRules, &landing);
  // Only where the name is the stored one's own local name: then its
  // separators are those that extraction split it at.
  if (landing.verdict != PathVerdict::kLands || landing.local_length != length ||
      std::memcmp(landing.local, name, length) != 0) {
    return false;
  }
  std::memcpy(path, landing.path, landing.path_length + 1);
  return true;
}

int compare_name_characters(const char* a, std::size_t a_length, const char* b,
                            std::size_t b_length) {
  // Each character as a path of its own, keyed as a name is: the one rule
  // of which names are one file decides which characters are one.
  MemberPath one{};
  char a_key[kMaxNameKeyBytes];
  char b_key[kMaxNameKeyBytes];
  const std::size_t held = sizeof one.path - 1;
  one.path_length = a_length < held ? a_length : held;
  std::memcpy(one.path, a, one.path_length);
  const std::size_t a_key_length = member_name_key(one, a_key);
  one.path_length = b_length < held ? b_length : held;
  std::memcpy(one.path, b, one.path_length);
  const std::size_t b_key_length = member_name_key(one, b_key);
  return compare_name_keys(a_key, a_key_length, b_key, b_key_length);
}
