// Where a path's last component starts, by the system's separators.
#include "platform/platform_internal.h"

const char* last_component(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (system_name_separator(static_cast<unsigned char>(*p))) {
      last = p + 1;
    }
  }
  return last;
}
