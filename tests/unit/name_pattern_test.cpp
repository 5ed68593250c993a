// The pattern matcher on bytes: exact names, `*`, `?` and sets, none of
// them crossing a separator, '\\' a separator and never an escape, code
// page 932's characters kept whole, and a letter-case rule of the caller's.
#include "archive/name_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"
#include "platform/member_path.h"

namespace {

bool matches(const std::string& pattern, const std::string& name, CharacterBytes rule = cp932_unit,
             CharacterOrder order = compare_byte_strings) {
  return name_matches_pattern({pattern.data(), pattern.size(), rule},
                              {name.data(), name.size(), rule}, order);
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A caller's rule that ignores ASCII letter case, as the page's filter does.
int ignoring_case(const char* a, std::size_t a_length, const char* b, std::size_t b_length) {
  std::string x(a, a_length);
  std::string y(b, b_length);
  for (char& c : x) {
    c = ascii_upper(c);
  }
  for (char& c : y) {
    c = ascii_upper(c);
  }
  return compare_byte_strings(x.data(), x.size(), y.data(), y.size());
}

TEST(NamePattern, Table) {
  const std::string hyo = "\x95\x5C";  // 表: its trail byte is a backslash
  struct Case {
    std::string pattern;
    std::string name;
    bool match;
  };
  const Case cases[] = {
      {"A.TXT", "A.TXT", true},
      {"A.TXT", "a.txt", false},
      {"A.TXT", "A.TXT2", false},
      {"", "", true},
      {"", "A", false},
      {"*", "", true},
      {"*", "A.TXT", true},
      {"*", "sub/A.TXT", false},
      {"*", "sub\\A.TXT", false},
      {"*/*", "sub\\A.TXT", true},
      {"sub/A.TXT", "sub\\A.TXT", true},
      {"sub\\A.TXT", "sub/A.TXT", true},
      {"sub\\*", "sub/", true},
      {"sub", "sub/", false},
      {"*.TXT", ".TXT", true},
      {"*.TXT", "A.TXT.BAK", false},
      {"*A*B*C", "xAyyBzC", true},
      {"*A*B*C", "xAyyBzCx", false},
      {"**", "AB", true},
      {"?", "A", true},
      {"?", "", false},
      {"?", "/", false},
      {"??", "AB", true},
      {"?", hyo, true},  // one character of two bytes
      {hyo + "*", hyo + ".TXT", true},
      {"*", hyo + ".TXT", true},  // its 0x5C separates nothing
      {"?" + std::string("\\") + "*", hyo + ".TXT", false},
      {"[AB].TXT", "B.TXT", true},
      {"[AB].TXT", "C.TXT", false},
      {"[!AB].TXT", "C.TXT", true},
      {"[^AB].TXT", "A.TXT", false},
      {"[A-C]", "B", true},
      {"[A-C]", "D", false},
      {"[C-A]", "B", false},
      {"[]A]", "]", true},
      {"[!]]", "]", false},
      {"[A-]", "-", true},
      {"[*]", "*", true},
      {"[*]", "A", false},
      {"[?]", "?", true},
      {"[?]", "A", false},
      {"[" + hyo + "]", hyo, true},
      {"[/]", "/", false},   // a separator ends the set, which has no ']'
      {"[AB", "[AB", true},  // no ']': the '[' is itself
      {"[AB", "A", false},
      {"A[", "A[", true},
      {"[*].TXT", "[*].TXT", true},  // exactly that name
      {"[*].TXT", "*.TXT", true},
      {"\\*", "/X", true},  // '\\' is no escape
      {"\\*", "*", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, matches(c.pattern, c.name)) << c.pattern << " on " << c.name;
  }
}

TEST(NamePattern, LetterCaseIsTheOrdersOwn) {
  EXPECT_TRUE(matches("a.txt", "A.TXT", cp932_unit, ignoring_case));
  EXPECT_TRUE(matches("[a-c].*", "B.BMP", cp932_unit, ignoring_case));
  EXPECT_FALSE(matches("[!a]*", "A.BMP", cp932_unit, ignoring_case));
  EXPECT_FALSE(matches("[a-c].*", "B.BMP"));
}

TEST(NamePattern, Utf8CharactersAreWhole) {
  const std::string hyo = "\xE8\xA1\xA8";
  EXPECT_TRUE(matches("?.TXT", hyo + ".TXT", utf8_character_bytes));
  EXPECT_FALSE(matches("?.TXT", hyo + ".TXT", cp932_unit));  // three characters there
  EXPECT_TRUE(matches("[" + hyo + "]", hyo, utf8_character_bytes));
  // A lead byte cut short is a character of its own, and read no further.
  EXPECT_EQ(1U, utf8_character_bytes("\xE8\xA1", 2));
  EXPECT_EQ(1U, utf8_character_bytes("\xE8", 1));
}

// A pattern of many stars on a name that almost matches: one backtrack
// point per component keeps it to the product of the lengths.
TEST(NamePattern, ManyStarsEndQuickly) {
  std::string pattern;
  for (int i = 0; i < 2000; ++i) {
    pattern += "*A";
  }
  EXPECT_FALSE(matches(pattern + "B", std::string(48, 'A')));
  EXPECT_TRUE(matches("*A*A*A", std::string(48, 'A')));
}

}  // namespace
