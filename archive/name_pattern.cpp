// The pattern matcher: a pattern and a name are walked one component at a
// time, since nothing but a separator matches a separator, and each
// component is matched by the one backtrack point of its last `*`, which
// bounds the work by the product of the two lengths whatever the pattern.
#include "archive/name_pattern.h"

#include "platform/code_page.h"

namespace {

// A stretch of a text: one component, or the part of a pattern left.
struct Span {
  const char* bytes;
  std::size_t length;
};

bool is_separator_character(const char* text, std::size_t length) {
  return length == 1 && (text[0] == '/' || text[0] == '\\');
}

std::size_t character_at(const PatternText& text, const Span& span, std::size_t at) {
  return text.character(span.bytes + at, span.length - at);
}

// The component of `text` that starts at `*at`; `*at` moves past it and its
// separator. `*more` tells whether a separator ended it.
Span next_component(const PatternText& text, std::size_t* at, bool* more) {
  const Span all{text.bytes, text.length};
  const std::size_t start = *at;
  *more = false;
  while (*at < text.length) {
    const std::size_t length = character_at(text, all, *at);
    if (is_separator_character(text.bytes + *at, length)) {
      const Span component{text.bytes + start, *at - start};
      *at += length;
      *more = true;
      return component;
    }
    *at += length;
  }
  return Span{text.bytes + start, *at - start};
}

struct Matching {
  const PatternText* pattern;
  const PatternText* name;
  CharacterOrder order;
};

// Whether the character `c` of `length` bytes is in the set whose '[' is at
// `open` of `part`; `*end` is set past its ']'. Returns false with `*end`
// at `open` when the set has no ']', which makes the '[' itself.
bool set_holds(const Matching& m, const Span& part, std::size_t open, const char* c,
               std::size_t length, std::size_t* end) {
  *end = open;
  std::size_t at = open + 1;
  const bool negated = at < part.length && (part.bytes[at] == '!' || part.bytes[at] == '^');
  at += negated ? 1 : 0;
  bool found = false;
  for (bool first = true; at < part.length; first = false) {
    const std::size_t low_length = character_at(*m.pattern, part, at);
    const char* low = part.bytes + at;
    if (!first && low_length == 1 && low[0] == ']') {
      *end = at + 1;
      return found != negated;
    }
    at += low_length;
    const char* high = low;
    std::size_t high_length = low_length;
    if (at + 1 < part.length && part.bytes[at] == '-' && part.bytes[at + 1] != ']') {
      high = part.bytes + at + 1;
      high_length = character_at(*m.pattern, part, at + 1);
      at += 1 + high_length;
    }
    found = found || (m.order(low, low_length, c, length) <= 0 &&
                      m.order(c, length, high, high_length) <= 0);
  }
  return false;
}

// Whether the pattern's character at `at` of `part` (no '*') matches the
// name's character `c`; `*next` is set past the pattern's character.
bool one_matches(const Matching& m, const Span& part, std::size_t at, const char* c,
                 std::size_t length, std::size_t* next) {
  const std::size_t own = character_at(*m.pattern, part, at);
  const char* p = part.bytes + at;
  if (own == 1 && p[0] == '?') {
    *next = at + 1;
    return true;
  }
  if (own == 1 && p[0] == '[') {
    std::size_t end = at;
    const bool held = set_holds(m, part, at, c, length, &end);
    if (end != at) {
      *next = end;
      return held;
    }
  }
  *next = at + own;
  return m.order(p, own, c, length) == 0;
}

bool is_star(const Span& part, std::size_t at) { return at < part.length && part.bytes[at] == '*'; }

// Whether one component of the name matches one of the pattern as a glob.
bool component_matches(const Matching& m, const Span& part, const Span& text) {
  std::size_t p = 0;
  std::size_t t = 0;
  bool starred = false;
  std::size_t star_p = 0;  // the pattern after the last '*'
  std::size_t star_t = 0;  // where the text after it was tried from
  while (t < text.length) {
    if (is_star(part, p)) {
      while (is_star(part, p)) {
        ++p;
      }
      starred = true;
      star_p = p;
      star_t = t;
      continue;
    }
    const std::size_t length = character_at(*m.name, text, t);
    std::size_t next = p;
    if (p < part.length && one_matches(m, part, p, text.bytes + t, length, &next)) {
      p = next;
      t += length;
      continue;
    }
    if (!starred) {
      return false;
    }
    // The last '*' takes one more character, and the rest is tried again.
    star_t += character_at(*m.name, text, star_t);
    p = star_p;
    t = star_t;
  }
  while (is_star(part, p)) {
    ++p;
  }
  return p == part.length;
}

// Whether one component of the name is the pattern's, character by
// character.
bool component_is(const Matching& m, const Span& part, const Span& text) {
  std::size_t p = 0;
  std::size_t t = 0;
  while (p < part.length && t < text.length) {
    const std::size_t own = character_at(*m.pattern, part, p);
    const std::size_t length = character_at(*m.name, text, t);
    if (m.order(part.bytes + p, own, text.bytes + t, length) != 0) {
      return false;
    }
    p += own;
    t += length;
  }
  return p == part.length && t == text.length;
}

bool components_match(const Matching& m, bool exactly) {
  std::size_t p = 0;
  std::size_t t = 0;
  for (;;) {
    bool pattern_goes_on = false;
    bool name_goes_on = false;
    const Span part = next_component(*m.pattern, &p, &pattern_goes_on);
    const Span text = next_component(*m.name, &t, &name_goes_on);
    const bool same = exactly ? component_is(m, part, text) : component_matches(m, part, text);
    if (!same || pattern_goes_on != name_goes_on) {
      return false;
    }
    if (!pattern_goes_on) {
      return true;
    }
  }
}

}  // namespace

bool name_matches_pattern(const PatternText& pattern, const PatternText& name,
                          CharacterOrder order) {
  const Matching m{&pattern, &name, order};
  return components_match(m, true) || components_match(m, false);
}

std::size_t utf8_character_bytes(const char* text, std::size_t left) {
  return bounded_char_length(utf8_char_length, text, left);
}
