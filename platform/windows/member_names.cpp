// Member names on Windows, as they are for now: a member's local name is
// its stored bytes, which the file functions read in the ANSI code page,
// an input's name is stored as its bytes, and a name's key is its bytes
// without the empty and "." components. What each is to become is said in
// platform.h.
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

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
  const std::size_t input_length = std::strlen(input);
  if (input_length >= capacity) {
    return kStoredNameTooLong;
  }
  std::memcpy(stored, input, input_length + 1);
  *length = input_length;
  return kStoredNameMade;
}

std::size_t member_name_key(const char* name, char* key) {
  char local[kMaxLocalNameBytes];
  member_local_name(name, local);
  return collapsed_name(local, key);
}
