// glibc's CP932 converter asked one code or one character at a time: what
// tools/make_cp932_table.cpp makes the table from, and what
// tests/unit/cp932_test.cpp checks the table against.
#ifndef ZORARC_TOOLS_GLIBC_CP932_H_
#define ZORARC_TOOLS_GLIBC_CP932_H_

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// What glibc_cp932_decode() gives for bytes the converter does not read as
// one character.
constexpr std::uint32_t kGlibcNoCharacter = 0xFFFFFFFF;

struct GlibcCp932 {
  iconv_t decoder;  // CP932 to UCS-4LE
  iconv_t encoder;  // UCS-4LE to CP932
};

inline iconv_t glibc_no_converter() {
  return reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

// Opens both converters; false when the system has no CP932.
inline bool open_glibc_cp932(GlibcCp932* converters) {
  converters->decoder = iconv_open("UCS-4LE", "CP932");
  converters->encoder = iconv_open("CP932", "UCS-4LE");
  return converters->decoder != glibc_no_converter() && converters->encoder != glibc_no_converter();
}

inline void close_glibc_cp932(GlibcCp932* converters) {
  if (converters->decoder != glibc_no_converter()) {
    iconv_close(converters->decoder);
  }
  if (converters->encoder != glibc_no_converter()) {
    iconv_close(converters->encoder);
  }
}

// The converter's one character for all `length` (1 or 2) bytes, or
// kGlibcNoCharacter when it refuses them or reads them as anything else.
inline std::uint32_t glibc_cp932_decode(const GlibcCp932& converters, const unsigned char* bytes,
                                        std::size_t length) {
  iconv(converters.decoder, nullptr, nullptr, nullptr, nullptr);
  char in_bytes[2] = {};
  std::memcpy(in_bytes, bytes, length < 2 ? length : 2);
  char* in = in_bytes;
  std::size_t in_left = length < 2 ? length : 2;
  std::uint32_t characters[4] = {};
  char* out = reinterpret_cast<char*>(characters);
  std::size_t out_left = sizeof characters;
  if (iconv(converters.decoder, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0 || sizeof characters - out_left != sizeof characters[0]) {
    return kGlibcNoCharacter;
  }
  return characters[0];
}

// The converter's bytes for `character` in bytes[0..1] and their count, or
// 0 when it writes none (or more than one code).
inline std::size_t glibc_cp932_encode(const GlibcCp932& converters, std::uint32_t character,
                                      unsigned char bytes[2]) {
  iconv(converters.encoder, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(&character);
  std::size_t in_left = sizeof character;
  char out_bytes[8];
  char* out = out_bytes;
  std::size_t out_left = sizeof out_bytes;
  if (iconv(converters.encoder, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0) {
    return 0;
  }
  const std::size_t length = sizeof out_bytes - out_left;
  if (length > 2) {
    return 0;
  }
  std::memcpy(bytes, out_bytes, length);
  return length;
}

#endif  // ZORARC_TOOLS_GLIBC_CP932_H_
