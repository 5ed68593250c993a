// The rule of which member names may be written, the name a member has on
// this system, the one walk over a name's components that the rule and the
// systems' member files share, where a path's last component starts, and
// names with their empty and "." components dropped.
#include <cstring>

#include "platform/member_names.h"
#include "platform/platform_internal.h"

bool next_component(ComponentWalk* walk, NameComponent* component) {
  const char* start = walk->rest;
  if (start == nullptr) {
    return false;
  }
  const char* p = start;
  while (*p != '\0' && !system_name_separator(static_cast<unsigned char>(*p))) {
    ++p;
  }
  component->text = start;
  component->length = static_cast<std::size_t>(p - start);
  component->last = *p == '\0';
  walk->rest = component->last ? nullptr : p + 1;
  return true;
}

const char* last_component(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (system_name_separator(static_cast<unsigned char>(*p))) {
      last = p + 1;
    }
  }
  return last;
}

bool names_no_file(const char* name) {
  const char* leaf = last_component(name);
  return is_current_directory(leaf, std::strlen(leaf));
}

namespace {

bool is_parent_step(const NameComponent& component) {
  return component.length == 2 && component.text[0] == '.' && component.text[1] == '.';
}

bool is_unsafe_local_name(const char* name) {
  // A leading separator is the root (on Windows, two make a UNC or device
  // path such as \\server\share or \\.\device).
  if (system_name_separator(static_cast<unsigned char>(name[0]))) {
    return true;
  }
  ComponentWalk walk = walk_components(name);
  NameComponent component{};
  while (next_component(&walk, &component)) {
    if (is_parent_step(component) || system_reserved_component(component.text, component.length)) {
      return true;
    }
  }
  return false;
}

// Steps `walk` to its next component that is not empty or ".". Returns
// false when there is none.
bool next_kept_component(ComponentWalk* walk, NameComponent* component) {
  while (next_component(walk, component)) {
    if (!is_current_directory(component->text, component->length)) {
      return true;
    }
  }
  return false;
}

}  // namespace

const char* local_name_of(const char* name, char* local) {
  if (std::strlen(name) > kMaxStoredNameBytes) {
    return name;
  }
  member_local_name(name, local);
  return local;
}

bool is_current_directory(const char* component, std::size_t length) {
  return length == 0 || (length == 1 && component[0] == '.');
}

bool is_unsafe_member_name(const char* name) {
  char local[kMaxLocalNameBytes];
  return is_unsafe_local_name(local_name_of(name, local));
}

std::size_t collapsed_name(const char* name, char* out) {
  ComponentWalk walk = walk_components(name);
  NameComponent component{};
  std::size_t length = 0;
  while (next_kept_component(&walk, &component)) {
    if (length > 0) {
      out[length++] = '/';
    }
    std::memcpy(out + length, component.text, component.length);
    length += component.length;
  }
  out[length] = '\0';
  return length;
}
