// split_path: the four parts, double-byte characters, the UTF-8 rule of
// Windows paths, and cut parts.
#include "cli/split_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

struct SplitCase {
  const char* label;
  std::string path;
  CharLength char_length;
  std::string drive, dir, base, ext;
};

TEST(SplitPath, Table) {
  // 表 in Shift_JIS is 0x95 0x5C: its trail byte is a backslash.
  const std::string kHyo = "\x95\x5C";
  // 表 in UTF-8.
  const std::string kHyoUtf8 = "\xE8\xA1\xA8";
  // A stand-in for a locale whose characters take three bytes, each of which
  // may look like a separator or a dot.
  const CharLength three_byte_length = [](const char* text) -> std::size_t {
    return (static_cast<unsigned char>(text[0]) >= 0xE0 && text[1] != '\0' && text[2] != '\0') ? 3
                                                                                               : 1;
  };
  const SplitCase cases[] = {
      {"drive, directory, base, extension", "D:\\GAME\\DATA.ARC", cp932_char_length,
       "D:", "\\GAME\\", "DATA", ".ARC"},
      {"dot only in the directory", "old.dir\\DATA", cp932_char_length, "", "old.dir\\", "DATA",
       ""},
      {"no extension", "DATA", cp932_char_length, "", "", "DATA", ""},
      {"forward slashes", "/srv/files/data.arc", cp932_char_length, "", "/srv/files/", "data",
       ".arc"},
      {"mixed separators, the last wins", "a/b\\c.d", cp932_char_length, "", "a/b\\", "c", ".d"},
      {"last dot wins", "x.tar.arc", cp932_char_length, "", "", "x.tar", ".arc"},
      {"trailing dot", "name.", cp932_char_length, "", "", "name", "."},
      {"leading dot", ".arc", cp932_char_length, "", "", "", ".arc"},
      {"drive only", "C:", cp932_char_length, "C:", "", "", ""},
      {"drive and file", "C:x.arc", cp932_char_length, "C:", "", "x", ".arc"},
      {"colon elsewhere is not a drive", "ab:c.arc", cp932_char_length, "", "", "ab:c", ".arc"},
      {"empty path", "", cp932_char_length, "", "", "", ""},
      {"one character", "a", cp932_char_length, "", "", "a", ""},
      {"Shift_JIS trail byte 0x5C is no separator", kHyo + ".arc", cp932_char_length, "", "", kHyo,
       ".arc"},
      {"Shift_JIS name in a Shift_JIS directory", "d\\" + kHyo + "\\" + kHyo + ".ARC",
       cp932_char_length, "", "d\\" + kHyo + "\\", kHyo, ".ARC"},
      {"Shift_JIS trail byte '.' is no dot", "\x81.arc\\f", cp932_char_length, "", "\x81.arc\\",
       "f", ""},
      {"lone lead byte at the end", "a.b\x81", cp932_char_length, "", "", "a", ".b\x81"},
      {"same bytes without a lead-byte table", kHyo + ".arc", single_byte_length, "", "\x95\\", "",
       ".arc"},
      {"UTF-8 name", "dir/" + kHyoUtf8 + ".arc", single_byte_length, "", "dir/", kHyoUtf8, ".arc"},
      {"UTF-8 name by the UTF-8 rule", "D:\\" + kHyoUtf8 + "\\" + kHyoUtf8 + ".arc",
       utf8_char_length, "D:", "\\" + kHyoUtf8 + "\\", kHyoUtf8, ".arc"},
      {"UTF-8 lead byte before a separator stands alone", "a\xE8\\b.arc", utf8_char_length, "",
       "a\xE8\\", "b", ".arc"},
      {"a three-byte character hides a separator and a dot", "a/\xE0\\.x.arc", three_byte_length,
       "", "a/", "\xE0\\.x", ".arc"},
      {"a three-byte lead near the end stands alone", "a.b\xE0\\", three_byte_length, "",
       "a.b\xE0\\", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.label);
    char drive[kMaxDrivePart + 1];
    char dir[kMaxPathPart + 1];
    char base[kMaxPathPart + 1];
    char ext[kMaxPathPart + 1];
    split_path(c.path.c_str(), c.char_length, drive, dir, base, ext);
    EXPECT_EQ(c.drive, drive);
    EXPECT_EQ(c.dir, dir);
    EXPECT_EQ(c.base, base);
    EXPECT_EQ(c.ext, ext);
  }
}

TEST(SplitPath, LongPartsAreCutToTheLimit) {
  const std::string long_dir(kMaxPathPart + 45, 'd');
  const std::string long_base(kMaxPathPart + 45, 'b');
  const std::string long_ext = "." + std::string(kMaxPathPart + 45, 'e');
  const std::string path = long_dir + "/" + long_base + long_ext;
  char dir[kMaxPathPart + 1];
  char base[kMaxPathPart + 1];
  char ext[kMaxPathPart + 1];
  split_path(path.c_str(), cp932_char_length, nullptr, dir, base, ext);
  EXPECT_EQ((long_dir + "/").substr(0, kMaxPathPart), dir);
  EXPECT_EQ(long_base.substr(0, kMaxPathPart), base);
  EXPECT_EQ(long_ext.substr(0, kMaxPathPart), ext);
}

TEST(SplitPath, PartsAtTheLimitAreKeptWhole) {
  const std::string base(kMaxPathPart, 'b');
  char out[kMaxPathPart + 1];
  split_path((base + ".arc").c_str(), cp932_char_length, nullptr, nullptr, out, nullptr);
  EXPECT_EQ(base, out);
}

// The longest file name Windows holds, 255 UTF-16 units, of Japanese in
// UTF-8: three bytes a character, and its base name whole.
TEST(SplitPath, TheLongestWindowsNameInUtf8IsKeptWhole) {
  std::string base;
  for (int i = 0; i < 251; ++i) {
    base += "\xE8\xA1\xA8";  // 表
  }
  char out[kMaxPathPart + 1];
  char ext[kMaxPathPart + 1];
  split_path(("C:\\" + base + ".arc").c_str(), utf8_char_length, nullptr, nullptr, out, ext);
  EXPECT_EQ(base, out);
  EXPECT_STREQ(".arc", ext);
}

// The UTF-8 rule keeps a character whole only when all of it is there.
TEST(CharLength, Utf8) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},          // é
      {"\xE8\xA1\xA8", 3},      // 表
      {"\xF0\x9F\x98\x80", 4},  // an emoji, beyond UTF-16's first plane
      {"\xE8\xA1", 1},          // cut short by the text's end
      {"\xE8\\\xA8", 1},        // a separator where a continuation byte should be
      {"\xA1\xA8", 1},          // a continuation byte without its lead
      {"\xC0\x80", 1},          // an overlong NUL: C0 and C1 lead nothing
      {"\xF5\x80\x80\x80", 1},  // beyond U+10FFFF
  };
  for (const auto& [text, length] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(length, utf8_char_length(text));
  }
}

}  // namespace
