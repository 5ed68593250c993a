// The page's reading of member names, by the library's *any* rules
// (member_path(), NameRules::kAny): the page cannot know on which system its
// files will land, so a name unsafe or naming no file on either is so here.
#ifndef ZORARC_WEB_WEB_NAMES_H_
#define ZORARC_WEB_WEB_NAMES_H_

#include <cstddef>

#include "platform/member_path.h"

// Room for a name's text in UTF-8, its NUL included: every stored byte may
// become three (U+FFFD for a byte that starts no character).
constexpr std::size_t kWebTextBytes = 3 * kMaxStoredNameBytes + 4;

// Where the member stored as `name` lands, by the *any* rules.
void web_member_path(const char* name, MemberPath* path);

// The stored name `name` as text, UTF-8: its code page 932 characters, and
// U+FFFD for each byte that starts none. Returns its length.
std::size_t web_name_text(const char* name, char* text);

// Decodes `length` bytes of code page 932 text into UTF-8 at `text`, which
// holds `capacity` bytes, NUL included: U+FFFD for each byte that starts no
// character, line ends as they are; as much as fits. Returns the length
// written.
std::size_t web_decode_text(const char* bytes, std::size_t length, char* text,
                            std::size_t capacity);

#endif  // ZORARC_WEB_WEB_NAMES_H_
