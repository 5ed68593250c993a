// The rule of which member names may be written: one walk over the name's
// components, with the separators and the reserved components of the system.
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

bool is_parent_step(const char* component, std::size_t length) {
  return length == 2 && component[0] == '.' && component[1] == '.';
}

}  // namespace

bool is_unsafe_member_name(const char* name) {
  // A leading separator is the root (on Windows, two make a UNC or device
  // path such as \\server\share or \\.\device).
  if (system_name_separator(static_cast<unsigned char>(name[0]))) {
    return true;
  }
  const char* component = name;
  for (const char* p = name;;) {
    if (*p == '\0' || system_name_separator(static_cast<unsigned char>(*p))) {
      const auto length = static_cast<std::size_t>(p - component);
      if (is_parent_step(component, length) || system_reserved_component(component, length)) {
        return true;
      }
      if (*p == '\0') {
        return false;
      }
      ++p;
      component = p;
    } else {
      p += system_name_char_length(p);
    }
  }
}
