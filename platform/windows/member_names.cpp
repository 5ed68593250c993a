// Member names on Windows, as they are for now: a member's local name is
// its stored bytes, which the file functions read in the ANSI code page, an
// input typed in UTF-8 is stored in the ANSI code page, and a name's key is
// its bytes without the empty and "." components. What each is to become is
// said in platform.h.
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/windows/files.h"

std::size_t member_local_name(const char* name, char* local) {
  std::size_t length = 0;
  while (name[length] != '\0' && length + 1 < kMaxLocalNameBytes) {
    local[length] = name[length];
    ++length;
  }
  local[length] = '\0';
  return length;
}

int stored_member_name(const char* input, char* stored, std::size_t capacity, std::size_t* length) {
  WidePath wide{};
  if (!widen_path(input, &wide)) {
    return kStoredNameNotShiftJis;
  }
  // Where the ANSI code page is UTF-8 every character has its bytes, and the
  // conversion takes neither the flag nor the question.
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL lacking = FALSE;
  const int bytes =
      WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.text, -1, stored,
                          static_cast<int>(capacity), nullptr, utf8 ? nullptr : &lacking);
  if (bytes <= 0) {
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? kStoredNameTooLong
                                                       : kStoredNameNotShiftJis;
  }
  if (lacking != FALSE) {
    return kStoredNameNotShiftJis;
  }
  *length = static_cast<std::size_t>(bytes) - 1;
  return kStoredNameMade;
}

std::size_t member_name_key(const char* name, char* key) {
  char local[kMaxLocalNameBytes];
  member_local_name(name, local);
  return collapsed_name(local, key);
}
