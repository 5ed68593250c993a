// Where a member lands: the verdict and the kept components that
// member_path() gives, by each system's rules, on any system (the rules are
// a parameter), and the same-name keys made of them. The stored bytes here
// are walked as bytes: the run converts no names, and the rules of another
// system read a name as its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cp932.h"
#include "platform/member_names.h"
#include "platform/member_path.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kHyo[] = "\x95\x5C";  // 表: its trail byte is a backslash

// A verdict and where the name lands, as one text: "U" for unsafe, "-" for
// a name that names no file, else the kept components joined by '/'.
std::string landing(const std::string& name, NameRules rules) {
  MemberPath path;
  member_path(name.c_str(), rules, &path);
  switch (path.verdict) {
    case PathVerdict::kUnsafe:
      return "U";
    case PathVerdict::kNamesNoFile:
      return "-";
    case PathVerdict::kLands:
      break;
  }
  std::string joined;
  for (std::size_t i = 0; i < path.component_count; ++i) {
    joined += (i > 0 ? "/" : "") +
              std::string(path.path + path.components[i].start, path.components[i].length);
  }
  EXPECT_EQ(joined, std::string(path.path, path.path_length));
  return joined;
}

struct LandingCase {
  std::string name;
  std::string on_linux;
  std::string on_windows;  // and by the rules of any system
};

// What a landing of the stored bytes `expected` is by `rules` for the name
// `name`: by the rules of this system as the stored bytes, which the run
// keeps (on Linux; Windows decodes them, checked under Wine); by any other
// rules in UTF-8 where the name is code page 932 text.
bool expect_landing(const std::string& name, NameRules rules, std::string* expected) {
  if (rules == kSystemNameRules) {
    return !test_support::on_windows();
  }
  std::string text(3 * name.size() + 1, '\0');
  std::size_t length = 0;
  if (cp932_to_utf8(name.data(), name.size(), &text[0], &length)) {
    std::string converted(3 * expected->size() + 1, '\0');
    EXPECT_TRUE(cp932_to_utf8(expected->data(), expected->size(), &converted[0], &length));
    *expected = converted.substr(0, length);
  }
  return true;
}

TEST(MemberPath, VerdictsAndWhereNamesLand) {
  const std::string hyo = kHyo;
  const LandingCase cases[] = {
      // Plain names, and directories below the current one; '\\' separates
      // on every system, but not as the trail byte of a character.
      {"A.TXT", "A.TXT", "A.TXT"},
      {"a/b", "a/b", "a/b"},
      {"a\\b", "a/b", "a/b"},
      {"BG\\01.BMP", "BG/01.BMP", "BG/01.BMP"},
      {"./DOT", "DOT", "DOT"},
      {"a//b", "a/b", "a/b"},
      {"a\\\\b", "a/b", "a/b"},
      {"..a", "..a", "..a"},
      {".x", ".x", ".x"},
      {"END 1.TXT", "END 1.TXT", "END 1.TXT"},
      {hyo + ".TXT", hyo + ".TXT", hyo + ".TXT"},
      {hyo + "\\A.TXT", hyo + "/A.TXT", hyo + "/A.TXT"},
      {hyo + "..", hyo + "..", hyo},  // one component: 表 and two dots
      {"\x81\x2F"
       "A",
       "\x81/A", "\x81/A"},  // a lead byte hides no '/'
      {"\x81\x2F\x5C"
       "A",
       "\x81/A", "\x81/A"},
      {"\x81/", "-", "-"},
      {"a\x95", "a\x95", "a\x95"},  // a lead byte with nothing after it
      {"CONX.TXT", "CONX.TXT", "CONX.TXT"},
      {"COM10", "COM10", "COM10"},
      // Windows drops the dots and spaces that end each component.
      {"D.TXT.", "D.TXT.", "D.TXT"},
      {"a /B.TXT", "a /B.TXT", "a/B.TXT"},
      {"a. ./B", "a. ./B", "a/B"},
      {"a./.b", "a./.b", "a/.b"},
      // Names that name no file: empty, or a last component empty or ".".
      {"", "-", "-"},
      {".", "-", "-"},
      {"./", "-", "-"},
      {"f/", "-", "-"},
      {"f\\", "-", "-"},
      {"a/.", "-", "-"},
      {"a\\.", "-", "-"},
      {hyo + "/.", "-", "-"},
      {"x/ ", "x/ ", "-"},
      {"G.", "G.", "G"},
      {"G\\ ", "G/ ", "-"},
      // Absolute paths and parent-directory steps, with either separator.
      {"/x", "U", "U"},
      {"/", "U", "U"},
      {"\\x", "U", "U"},
      {"..", "U", "U"},
      {"../x", "U", "U"},
      {"..\\X", "U", "U"},
      {"a/../b", "U", "U"},
      {"a\\..", "U", "U"},
      {"\\\\srv\\share", "U", "U"},
      {"\\\\.\\NUL", "U", "U"},
      {"\x81\x81\\..", "U", "U"},  // a whole double-byte character, then a separator
      {hyo + "\\..", "U", "U"},
      // Drives and streams, dots and spaces that become "..", and devices.
      {"C:x", "C:x", "U"},
      {"a:b", "a:b", "U"},
      {"...", "...", "U"},
      {". .", ". .", "U"},
      {"NUL", "NUL", "U"},
      {"nul.txt", "nul.txt", "U"},
      {"Con", "Con", "U"},
      {"AUX .X", "AUX .X", "U"},
      {"COM0", "COM0", "U"},
      {"COM1", "COM1", "U"},
      {"lpt0.log", "lpt0.log", "U"},
      {"lpt9.log", "lpt9.log", "U"},
      {"CONIN$", "CONIN$", "U"},
      {"conout$.txt", "conout$.txt", "U"},
      {"CONERR$", "CONERR$", "U"},
      {"a\\PRN", "a/PRN", "U"},
      {"CON.", "CON.", "U"},
  };
  for (const LandingCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (NameRules rules : {NameRules::kLinux, NameRules::kWindows, NameRules::kAny}) {
      std::string expected = rules == NameRules::kLinux ? c.on_linux : c.on_windows;
      if (expect_landing(c.name, rules, &expected)) {
        EXPECT_EQ(expected, landing(c.name, rules));
      }
    }
  }
}

// A plain name's path, made without the general walk, is member_path()'s
// to the byte, by every system's rules; any other name is left to it.
TEST(MemberPath, PlainNamesLandAsTheGeneralWalkLandsThem) {
  struct PlainCase {
    const char* name;
    bool plain_on_linux;
    bool plain_on_windows;  // and by the rules of any system
  };
  const PlainCase cases[] = {
      {"A.TXT", true, true},
      {"f00000.bin", true, true},
      {"ABCDEFGH.BMP", true, true},
      {"ABCDEFGHIJKL", true, true},
      {"a-b_c", true, true},
      {"1.2", true, true},
      {"CON", true, false},
      {"con.txt", true, false},
      {"COM1.X", true, false},
      {"lpt9", true, false},
      {"NUL.", false, false},
      {"CONSOLE", true, true},
      {"COM10", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {".a", false, false},
      {"a.", false, false},
      {"a..b", false, false},
      {"a.b.c", false, false},
      {"a b", false, false},
      {"a:b", false, false},
      {"a/b", false, false},
      {"a\\b", false, false},
      {"A$", false, false},
      {"~A", false, false},
      {"\x95\x5C", false, false},
      {"\x7F", false, false},
      {"ABCDEFGHIJKLM", false, false},
  };
  for (const PlainCase& c : cases) {
    for (const NameRules rules : {NameRules::kLinux, NameRules::kWindows, NameRules::kAny}) {
      SCOPED_TRACE(std::string(c.name) + " by rules " + std::to_string(static_cast<int>(rules)));
      const std::size_t length = std::strlen(c.name);
      const bool plain = rules == NameRules::kLinux ? c.plain_on_linux : c.plain_on_windows;
      EXPECT_EQ(is_plain_member_name(c.name, length, rules), plain);
      MemberPath fast;
      fast.component_count = 99;
      ASSERT_EQ(plain_member_path(c.name, length, rules, &fast), plain);
      if (!plain) {
        EXPECT_EQ(fast.component_count, 99U) << "left as it was";
        continue;
      }
      MemberPath walked;
      member_path(c.name, rules, &walked);
      EXPECT_EQ(fast.verdict, walked.verdict);
      EXPECT_EQ(std::string(fast.local, fast.local_length + 1),
                std::string(walked.local, walked.local_length + 1));
      EXPECT_EQ(fast.local_is_text, walked.local_is_text);
      EXPECT_EQ(std::string(fast.path, fast.path_length + 1),
                std::string(walked.path, walked.path_length + 1));
      ASSERT_EQ(fast.component_count, walked.component_count);
      EXPECT_EQ(fast.components[0].start, walked.components[0].start);
      EXPECT_EQ(fast.components[0].length, walked.components[0].length);
    }
  }
}

// A name longer than an entry holds, which only a packer's input can be, is
// judged as its bytes, and kept nowhere.
TEST(MemberPath, LongNamesAreJudgedAsTheirBytes) {
  const std::string long_name(40, 'a');
  MemberPath path;
  member_path((long_name + "/../x").c_str(), kSystemNameRules, &path);
  EXPECT_EQ(PathVerdict::kUnsafe, path.verdict);
  member_path((long_name + "/x").c_str(), kSystemNameRules, &path);
  EXPECT_EQ(PathVerdict::kLands, path.verdict);
  EXPECT_EQ(0U, path.component_count);
  EXPECT_EQ(PathVerdict::kNamesNoFile, member_path_verdict((long_name + "/.").c_str()));
}

// The local name keeps the stored separators: it is what the list file
// shows, which packs back to the same bytes.
TEST(MemberPath, TheLocalNameKeepsTheStoredSeparators) {
  MemberPath path;
  member_path("BG\\01.BMP", kSystemNameRules, &path);
  EXPECT_EQ("BG\\01.BMP", std::string(path.local, path.local_length));
  EXPECT_EQ("BG/01.BMP", std::string(path.path, path.path_length));
}

struct KeyCase {
  std::string a;
  std::string b;
  bool one_file_on_posix;
  bool one_file_on_windows;
};

std::string key_of(const std::string& name) {
  MemberPath path;
  member_path(name.c_str(), kSystemNameRules, &path);
  char key[kMaxNameKeyBytes];
  return std::string(key, member_name_key(path, key));
}

bool same_key(const std::string& a, const std::string& b) {
  const std::string a_key = key_of(a);
  const std::string b_key = key_of(b);
  return compare_name_keys(a_key.data(), a_key.size(), b_key.data(), b_key.size()) == 0;
}

// Names are one file when their kept components are the same, and have one
// key then; on Windows also when they differ in letter case or in the dots
// and spaces that end a component (more in tests/windows/user_paths_test.cpp).
TEST(MemberPath, NamesOfOneFileHaveOneKey) {
  const KeyCase cases[] = {
      {"X", "X", true, true},
      {"X", "./X", true, true},
      {"sub//a", "sub/./a", true, true},
      {"./sub/./a", "sub/a", true, true},
      {"sub/a/", "sub/a/.", true, true},
      {"a/b", "a\\b", true, true},
      {"BG\\01.BMP", "BG/01.BMP", true, true},
      {"a", "A", false, true},
      {"a/b", "ab", false, false},
      {"a.", "a", false, true},
      {"sub ./A.TXT", "SUB/a.txt", false, true},
      {"..a", ".a", false, false},
      {"\x95\x5C", "\x95\x5C/.", true, true},
      {"\x95\x5C", "\x95/", false, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    EXPECT_EQ(test_support::on_windows() ? c.one_file_on_windows : c.one_file_on_posix,
              same_key(c.a, c.b));
    EXPECT_EQ(same_key(c.a, c.b), same_key(c.b, c.a));
  }
  if (!test_support::on_windows()) {
    EXPECT_EQ("sub/a", key_of("./sub//./a"));
  }
  EXPECT_EQ("", key_of("./."));
}

TEST(MemberPath, ByteStringsOrderByUnsignedBytesShorterFirst) {
  EXPECT_LT(compare_byte_strings("a", 1, "ab", 2), 0);
  EXPECT_GT(compare_byte_strings("\x80", 1, "a", 1), 0);
  EXPECT_EQ(0, compare_byte_strings("a\0b", 3, "a\0b", 3));
  EXPECT_LT(compare_byte_strings("a\0b", 3, "a\x01", 2), 0);
}

}  // namespace
