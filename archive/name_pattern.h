// Whether a member's name matches a pattern that a user gave: an exact name,
// or a glob of `*` (any run of characters), `?` (any one character) and
// `[...]` (one character of a set: members, ranges `a-z`, `!` or `^` first
// for its complement, `]` first for itself). `*` and `?` and a set never
// match a separator: '/' and '\\' both separate, in a pattern as in a
// name, and match each other; '\\' is never an escape, so `[*]` is the way
// to a literal `*`. A '[' without its ']' in the same component is itself.
//
// Plain functions on bytes in memory, printing nothing and knowing no
// system: the caller says how long each character is and how two compare,
// so that one matcher serves a run's names (archive/member_select.h) and
// any other list of names.
#ifndef ZORARC_ARCHIVE_NAME_PATTERN_H_
#define ZORARC_ARCHIVE_NAME_PATTERN_H_

#include <cstddef>

// The bytes of the character that starts at `text`, of which `left` (at
// least 1) remain: at least 1 and at most `left`. cp932_unit()
// (platform/code_page.h) is one.
using CharacterBytes = std::size_t (*)(const char* text, std::size_t left);

// Orders two characters, `a_length` and `b_length` bytes: <0, 0 (the same
// character) or >0. The ranges of a set are read by it. Letter case is
// whatever it makes of it: compare_byte_strings() (platform/member_path.h)
// keeps it, compare_name_characters() compares as the system's file names do.
using CharacterOrder = int (*)(const char* a, std::size_t a_length, const char* b,
                               std::size_t b_length);

// A text and the rule of its characters.
struct PatternText {
  const char* bytes;
  std::size_t length;
  CharacterBytes character;
};

// Whether `name` is the name `pattern` gives exactly (its separators either
// kind), or matches it as a glob; characters compare by `order`.
bool name_matches_pattern(const PatternText& pattern, const PatternText& name,
                          CharacterOrder order);

// The UTF-8 rule of characters, each byte that starts no whole character
// standing alone (utf8_char_length(), platform/code_page.h).
std::size_t utf8_character_bytes(const char* text, std::size_t left);

#endif  // ZORARC_ARCHIVE_NAME_PATTERN_H_
