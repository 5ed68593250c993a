// The rules of the multibyte code pages that names and paths come in: where
// a character starts and how long it is, so that no byte of one is read as
// a separator or a dot, and no text is cut inside one.
#ifndef ZORARC_PLATFORM_CODE_PAGE_H_
#define ZORARC_PLATFORM_CODE_PAGE_H_

#include <cstddef>

// The length in bytes of the character that starts at `text` (which is not
// at its terminating NUL): 2 or more for a multibyte character whose bytes
// must stay together, so that none of them is read as a separator or a dot;
// 1 for any other byte, a byte that starts no valid character included.
using CharLength = std::size_t (*)(const char* text);

// Code page 932 (Shift_JIS): a lead byte 0x81 to 0x9F or 0xE0 to 0xFC and the
// byte after it, which may be 0x5C, the value of a backslash. A lead byte
// that ends the text stands alone.
inline bool cp932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
inline std::size_t cp932_char_length(const char* text) {
  return (cp932_lead_byte(static_cast<unsigned char>(text[0])) && text[1] != '\0') ? 2 : 1;
}

// A byte that may follow a lead byte in a code page 932 character:
// 0x40 to 0x7E (0x5C among them) and 0x80 to 0xFC.
inline bool cp932_trail_byte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The bytes of the code page 932 character at `text`, which has `left`
// (at least 1) bytes: 2 for a lead byte and a trail byte, as the converters
// read a name; 1 for any other byte, a lead byte without a trail byte
// after it included. Where a stored name's 0x5C is a trail byte and where
// a separator.
inline std::size_t cp932_unit(const char* text, std::size_t left) {
  return (left >= 2 && cp932_lead_byte(static_cast<unsigned char>(text[0])) &&
          cp932_trail_byte(static_cast<unsigned char>(text[1])))
             ? 2
             : 1;
}

// Single bytes only: no byte hides another.
inline std::size_t single_byte_length(const char* /*text*/) { return 1; }

// UTF-8: a lead byte 0xC2 to 0xF4 and as many continuation bytes (0x80 to
// 0xBF) as it announces, when all of them follow; any other byte stands
// alone. No byte of a character is ASCII, so the rule only keeps characters
// whole where a text is cut.
inline std::size_t utf8_char_length(const char* text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < 0x80 || next > 0xBF) {
      return 1;
    }
  }
  return length;
}

// The most bytes of a character by any rule here or of any locale's
// codeset that the programs run in.
constexpr std::size_t kMaxCharBytes = 8;

// `rule` applied to the `left` (at least 1) bytes at `text`, which need not
// be NUL-terminated: the rule reads a copy that is. At most `left`.
inline std::size_t bounded_char_length(CharLength rule, const char* text, std::size_t left) {
  char window[kMaxCharBytes + 1] = {};
  const std::size_t held = left < kMaxCharBytes ? left : kMaxCharBytes;
  for (std::size_t i = 0; i < held; ++i) {
    window[i] = text[i];
  }
  const std::size_t length = rule(window);
  return length < 1 ? 1 : (length > held ? held : length);
}

#endif  // ZORARC_PLATFORM_CODE_PAGE_H_
