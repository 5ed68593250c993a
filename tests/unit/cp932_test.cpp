// The code page 932 table against glibc's CP932 converter: every one-byte
// code, every two-byte code of a lead byte, and every character of the
// Basic Multilingual Plane, so that a front end without iconv reads and
// writes names as Linux does.
#include "platform/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tools/glibc_cp932.h"

namespace {

class Cp932Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(open_glibc_cp932(&glibc_)); }
  void TearDown() override { close_glibc_cp932(&glibc_); }

  // The converter's one character for all of `bytes`, as cp932_decode()
  // tells a code that is none.
  std::uint32_t glibc_decode(const std::string& bytes) const {
    const std::uint32_t character = glibc_cp932_decode(
        glibc_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return character == kGlibcNoCharacter ? kNoCp932Character : character;
  }

  // The converter's bytes for `character`, empty when it has none.
  std::string glibc_encode(std::uint32_t character) const {
    unsigned char bytes[2] = {};
    const std::size_t length = glibc_cp932_encode(glibc_, character, bytes);
    return {reinterpret_cast<const char*>(bytes), length};
  }

  // The converter's UTF-8 for the code page 932 text, or "refused".
  static std::string glibc_utf8(const std::string& text) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    std::string in = text;
    std::string out(text.size() * 3, '\0');
    char* in_ptr = in.data();
    char* out_ptr = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    const std::size_t result = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
      return "refused";
    }
    out.resize(out.size() - out_left);
    return out;
  }

  GlibcCp932 glibc_{};
};

std::uint32_t decode(const std::string& bytes, std::size_t* consumed) {
  return cp932_decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), consumed);
}

bool is_lead(unsigned byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

TEST_F(Cp932Test, EveryOneByteCodeDecodesAsGlibcDecodesIt) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string bytes(1, static_cast<char>(byte));
    std::size_t consumed = 0;
    // A lead byte alone is a character cut short, for both.
    EXPECT_EQ(decode(bytes, &consumed), glibc_decode(bytes));
    EXPECT_EQ(consumed, 1U);
  }
}

TEST_F(Cp932Test, EveryTwoByteCodeDecodesAsGlibcDecodesIt) {
  int characters = 0;
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (!is_lead(lead)) {
      continue;
    }
    for (unsigned trail = 0; trail < 256; ++trail) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      std::size_t consumed = 0;
      const std::uint32_t ours = decode(bytes, &consumed);
      ASSERT_EQ(ours, glibc_decode(bytes)) << std::hex << lead << ' ' << trail;
      ASSERT_EQ(consumed, ours == kNoCp932Character ? 1U : 2U);
      characters += ours == kNoCp932Character ? 0 : 1;
    }
  }
  // JIS X 0208 (6879), NEC's row 13 (83), the NEC-selected (374) and IBM
  // (388) extensions, and the user-defined area (1880).
  EXPECT_EQ(characters, 6879 + 83 + 374 + 388 + 1880);
}

TEST_F(Cp932Test, EveryCharacterEncodesAsGlibcWhereItComesBack) {
  int one_way = 0;
  for (std::uint32_t character = 0; character <= 0x10FFFF; ++character) {
    if (character >= 0xD800 && character <= 0xDFFF) {
      continue;
    }
    unsigned char code[2] = {};
    const std::size_t length = cp932_encode(character, code);
    const std::string ours(reinterpret_cast<const char*>(code), length);
    const std::string theirs = glibc_encode(character);
    if (!theirs.empty() && glibc_decode(theirs) == character) {
      ASSERT_EQ(ours, theirs) << std::hex << character;
    } else {
      ASSERT_EQ(length, 0U) << std::hex << character;
      one_way += theirs.empty() ? 0 : 1;
    }
  }
  // The converter writes some characters as the code of another (U+00A5 as
  // 0x5C, U+2014 as 815C): those are refused, not written.
  EXPECT_GT(one_way, 0);
}

TEST_F(Cp932Test, TextOfEveryCodeConvertsToUtf8AsGlibcConvertsIt) {
  std::string text;
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < (is_lead(first) ? 256U : 1U); ++second) {
      std::string code(1, static_cast<char>(first));
      if (is_lead(first)) {
        code += static_cast<char>(second);
      }
      std::size_t consumed = 0;
      if (decode(code, &consumed) != kNoCp932Character) {
        text += code;
      }
    }
  }
  std::string utf8(text.size() * 3, '\0');
  std::size_t utf8_length = 0;
  ASSERT_TRUE(cp932_to_utf8(text.data(), text.size(), utf8.data(), &utf8_length));
  utf8.resize(utf8_length);
  EXPECT_EQ(utf8, glibc_utf8(text));
}

struct TextCase {
  const char* what;
  std::string cp932;
  std::string utf8;
  bool decodes;  // cp932 to utf8 succeeds
  bool encodes;  // utf8 to cp932 succeeds and gives cp932
};

TEST(Cp932Text, ConvertsBothWaysAndRefusesWhatDoesNotComeBack) {
  const TextCase cases[] = {
      {"ASCII", "A.TXT", "A.TXT", true, true},
      {"a trail byte 0x5C", "\x95\x5C.TXT", "\xE8\xA1\xA8.TXT", true, true},
      {"halfwidth katakana", "\xB1", "\xEF\xBD\xB1", true, true},
      {"user-defined area", "\xF0\x40", "\xEE\x80\x80", true, true},
      {"NEC-selected ED40 reads as FA5C", "\xED\x40", "\xE7\xBA\x8A", true, false},
      {"IBM FA5C", "\xFA\x5C", "\xE7\xBA\x8A", true, true},
      {"0x80", "\x80", "", false, false},
      {"0xA0", "\xA0", "", false, false},
      {"0xFD", "\xFD", "", false, false},
      {"a lead byte at the end", "A\x95", "", false, false},
      {"an unassigned pair", "\x85\x40", "", false, false},
  };
  for (const TextCase& row : cases) {
    SCOPED_TRACE(row.what);
    std::string utf8(row.cp932.size() * 3, '\0');
    std::size_t utf8_length = 0;
    ASSERT_EQ(cp932_to_utf8(row.cp932.data(), row.cp932.size(), utf8.data(), &utf8_length),
              row.decodes);
    if (row.decodes) {
      EXPECT_EQ(utf8.substr(0, utf8_length), row.utf8);
      std::string back(row.utf8.size(), '\0');
      std::size_t back_length = 0;
      ASSERT_TRUE(utf8_to_cp932(row.utf8.data(), row.utf8.size(), back.data(), &back_length));
      EXPECT_EQ(back.substr(0, back_length) == row.cp932, row.encodes);
    }
  }
}

TEST(Cp932Text, RefusesWhatIsNotUtf8OrHasNoCode) {
  const char* const refused[] = {
      "\xC0\xAF",          // an overlong '/'
      "\xE0\x80\xAF",      // an overlong '/' in three bytes
      "\xED\xA0\x80",      // a surrogate
      "\xE8\xA1",          // a character cut short
      "\x80",              // a continuation byte alone
      "\xF0\x9F\x98\x80",  // beyond the plane the code page has
      "\xC2\xA5",          // U+00A5, which would come back as 0x5C
      "\xE2\x80\x94",      // U+2014, which would come back as U+2015
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    char out[8];
    std::size_t length = 0;
    EXPECT_FALSE(utf8_to_cp932(text, std::strlen(text), out, &length));
  }
}

// Text that goes to UTF-8 and back as its own bytes: what a list may hold
// as UTF-8 and still give the stored name back.
TEST(Cp932Text, TextIsWhatComesBackAsItsBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    bool text;
  };
  const Case cases[] = {
      {"ASCII", "A.TXT", true},
      {"empty", "", true},
      {"a trail byte 0x5C", "\x95\x5C.TXT", true},
      {"halfwidth katakana", "\xB1\xB2", true},
      {"user-defined area", "\xF0\x40\xF9\xFC", true},
      {"IBM FA5C", "\xFA\x5C", true},
      {"NEC-selected ED40, written as FA5C", "\xED\x40", false},
      {"NEC-selected EEF9, written as 81CA", "\xEE\xF9", false},
      {"NEC 8790, written as 81E0", "\x87\x90", false},
      {"NEC 8754, the Roman numeral one", "\x87\x54", true},
      {"0x80", "A\x80", false},
      {"0xA0", "\xA0", false},
      {"0xFD", "\xFD", false},
      {"a lead byte at the end", "A\x95", false},
      {"an unassigned pair", "\x85\x40", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text, is_cp932_text(c.bytes.data(), c.bytes.size()));
  }
}

TEST(Utf8Text, OnlyWholeShortestForms) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"A.TXT", true},
      {"\xE8\xA1\xA8.TXT", true},           // 表
      {"\xF0\x9F\x98\x80", true},           // beyond the plane the code page has
      {"\xC2\xA5", true},                   // ¥
      {"\x95\x5C.TXT", false},              // Shift_JIS 表
      {"\xC0\xAF", false},                  // an overlong '/'
      {"\xE0\x80\xAF", false},              // in three bytes
      {"\xED\xA0\x80", false},              // a surrogate
      {"\xF4\x90\x80\x80", false},          // beyond U+10FFFF
      {"\xE8\xA1", false},                  // cut short
      {"\x83\x5C\x83\x74\x83\x67", false},  // Shift_JIS ソフト
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.utf8, is_utf8(c.bytes.data(), c.bytes.size()));
  }
}

}  // namespace
