// Code page 932 without iconv: the characters of each code and the code of
// each character, as glibc's CP932 converter has them, from one generated
// table (platform/cp932_table.cpp). For the front ends that have no iconv,
// the browser page's among them; Linux converts names with iconv to and from
// the locale's codeset.
#ifndef ZORARC_PLATFORM_CP932_H_
#define ZORARC_PLATFORM_CP932_H_

#include <cstddef>
#include <cstdint>

// What cp932_decode() gives for bytes that are no character.
constexpr std::uint32_t kNoCp932Character = 0xFFFFFFFF;

// The character (a Unicode code point) of the code that begins `bytes`, of
// which `length` > 0 are there, and in *consumed the code's length: 1, or 2
// for a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it. Gives
// kNoCp932Character, with *consumed 1, where the code page has none: 0x80,
// 0xA0, 0xFD-0xFF, a lead byte that ends the bytes, and a pair that is not
// assigned. The user-defined area F040-F9FC gives U+E000-U+E757, and the
// NEC-selected ED40-EEFC the same characters as the IBM codes FA40-FC4B.
std::uint32_t cp932_decode(const unsigned char* bytes, std::size_t length, std::size_t* consumed);

// Writes the code of `character` into bytes[0] (and bytes[1] for a pair)
// and returns its length, 1 or 2; 0 when code page 932 has no code that
// decodes back to `character` (U+00A5, which the converter writes as 0x5C,
// and U+2014, which it writes as 815C, the code of U+2015, among them). Of
// two codes of one character, the one the converter writes.
std::size_t cp932_encode(std::uint32_t character, unsigned char bytes[2]);

// Converts `length` bytes of code page 932 text into UTF-8 at `utf8`, which
// has room for 3 * length bytes, and sets *utf8_length. False, with nothing
// promised of `utf8`, when a code is no character (cp932_decode()).
bool cp932_to_utf8(const char* text, std::size_t length, char* utf8, std::size_t* utf8_length);

// Converts `length` bytes of UTF-8 into code page 932 text at `cp932`, which
// has room for `length` bytes, and sets *cp932_length. False when the text
// is not UTF-8 (an overlong form, a surrogate, a byte out of place) or holds
// a character that cp932_encode() has no code for.
bool utf8_to_cp932(const char* text, std::size_t length, char* cp932, std::size_t* cp932_length);

// Whether the `length` bytes at `text` are code page 932 text that goes to
// UTF-8 and back unchanged: each code a character (cp932_decode()) whose
// code (cp932_encode()) is that code again. Not so the NEC-selected
// ED40-EEFC, whose characters are written as the IBM codes, the NEC codes
// of row 13 that repeat a JIS character (8790 is the 81E0 of U+2252), nor
// any byte that is no character.
bool is_cp932_text(const char* text, std::size_t length);

// Whether the `length` bytes at `text` are UTF-8: every character whole, in
// its shortest form, no surrogate and nothing beyond U+10FFFF.
bool is_utf8(const char* text, std::size_t length);

#endif  // ZORARC_PLATFORM_CP932_H_
