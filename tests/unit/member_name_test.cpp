// The rule of which member names may be written, on this system, and the
// walk over a name's components that it and the member files share: tables
// for both systems, each row saying what POSIX and what Windows make of the
// name. The Windows column assumes the ANSI code page 932 (the Wine leg runs
// with it), where 表 is 0x95 0x5C: its trail byte is a backslash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/member_names.h"
#include "platform/platform_internal.h"
#include "tests/support/test_support.h"

namespace {

struct NameCase {
  std::string name;
  bool unsafe_on_posix;
  bool unsafe_on_windows;
};

TEST(MemberName, UnsafeNames) {
  const std::string kHyo = "\x95\x5C";
  const NameCase cases[] = {
      // Plain names, and directories below the current one.
      {"A.TXT", false, false},
      {"a/b", false, false},
      {"a\\b", false, false},
      {"./DOT", false, false},
      {"a//b", false, false},
      {"..a", false, false},
      {"a..", false, false},
      {".x", false, false},
      {kHyo + ".TXT", false, false},
      {kHyo + "\\A.TXT", false, false},  // a directory named 表 on Windows
      {kHyo + "..", false, false},       // 表 and two dots: one component
      {"a\x95", false, false},           // a lead byte with nothing after it
      {"COM0", false, false},
      {"CONX.TXT", false, false},
      // Absolute paths and parent-directory steps.
      {"/x", true, true},
      {"/", true, true},
      {"..", true, true},
      {"../x", true, true},
      {"a/../b", true, true},
      {"a/..", true, true},
      {"\\x", false, true},
      {"\\\\srv\\share", false, true},
      {"\\\\.\\NUL", false, true},
      {"\\\\?\\C:\\x", false, true},
      {"..\\x", false, true},
      {"a\\..\\b", false, true},
      {"\x81\x81\\..", false, true},  // a whole double-byte character, then a real separator
      // Drives and streams, dots and spaces that become "..", and devices.
      {"C:x", false, true},
      {"c:\\x", false, true},
      {"a:b", false, true},
      {"...", false, true},
      {". .", false, true},
      {"NUL", false, true},
      {"nul.txt", false, true},
      {"Con", false, true},
      {"AUX .X", false, true},
      {"COM1", false, true},
      {"lpt9.log", false, true},
      {"a\\PRN", false, true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test_support::on_windows() ? c.unsafe_on_windows : c.unsafe_on_posix,
              is_unsafe_member_name(c.name.c_str()));
  }
}

struct WalkCase {
  std::string name;
  std::vector<std::string> on_posix;
  std::vector<std::string> on_windows;
};

// Every component in order, only the final one marked last, and
// last_component() where the final one starts. Windows walks a member's
// name decoded (member_local_name(), UTF-8), so there the walk meets no
// code page 932 byte: the bytes of 表 split at its 0x5C, the UTF-8 of 表 is
// one character.
TEST(MemberName, ComponentWalk) {
  const std::string kHyo = "\x95\x5C";
  const WalkCase cases[] = {
      {"A.TXT", {"A.TXT"}, {"A.TXT"}},
      {"", {""}, {""}},
      {"a/b/c", {"a", "b", "c"}, {"a", "b", "c"}},
      {"a\\b", {"a\\b"}, {"a", "b"}},
      {"a/b\\c", {"a", "b\\c"}, {"a", "b", "c"}},
      {"a//b", {"a", "", "b"}, {"a", "", "b"}},
      {"/x", {"", "x"}, {"", "x"}},
      {"a/", {"a", ""}, {"a", ""}},
      {kHyo + "A", {kHyo + "A"}, {"\x95", "A"}},  // on POSIX the bytes are the name
      {kHyo + "\\A", {kHyo + "\\A"}, {"\x95", "", "A"}},
      {"d\\" + kHyo, {"d\\" + kHyo}, {"d", "\x95", ""}},
      {"表\\A", {"表\\A"}, {"表", "A"}},
      {"\x81\x81\\..", {"\x81\x81\\.."}, {"\x81\x81", ".."}},
      {"a\x95", {"a\x95"}, {"a\x95"}},  // a lead byte with nothing after it
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string>& expected =
        test_support::on_windows() ? c.on_windows : c.on_posix;
    std::vector<std::string> components;
    ComponentWalk walk = walk_components(c.name.c_str());
    NameComponent component{};
    while (next_component(&walk, &component)) {
      components.emplace_back(component.text, component.length);
      EXPECT_EQ(components.size() == expected.size(), component.last);
    }
    EXPECT_EQ(expected, components);
    const std::size_t last_start = c.name.size() - expected.back().size();
    EXPECT_EQ(c.name.c_str() + last_start, last_component(c.name.c_str()));
  }
}

struct NoFileCase {
  std::string name;
  bool on_posix;
  bool on_windows;
};

// A name whose last component is empty or "." stands for a directory: no
// file can be made of it, so none of its directories is made either. (It
// is asked of the name as the system walks it: on Windows decoded.)
TEST(MemberName, NamesThatStandForADirectory) {
  const NoFileCase cases[] = {
      {"", true, true},      {".", true, true},      {"a/", true, true},      {"a/.", true, true},
      {"a\\", false, true},  {"a\\.", false, true},  {"A.TXT", false, false}, {"a/b", false, false},
      {"./a", false, false}, {"a/.x", false, false}, {"a/x.", false, false},  {"表", false, false},
      {"表/.", true, true},
  };
  for (const NoFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test_support::on_windows() ? c.on_windows : c.on_posix,
              names_no_file(c.name.c_str()));
  }
}

struct KeyCase {
  std::string a;
  std::string b;
  bool one_file_on_posix;
  bool one_file_on_windows;
};

std::string key_of(const std::string& name) {
  char key[kMaxNameKeyBytes];
  return std::string(key, member_name_key(name.c_str(), key));
}

bool same_key(const std::string& a, const std::string& b) {
  const std::string a_key = key_of(a);
  const std::string b_key = key_of(b);
  return compare_name_keys(a_key.data(), a_key.size(), b_key.data(), b_key.size()) == 0;
}

// Names are one file when their components other than the empty and "."
// ones are the same, and have one key then; on Windows also when they
// differ in letter case or in the dots and spaces that end a component
// (more in tests/windows/user_paths_test.cpp).
TEST(MemberName, NamesOfOneFileHaveOneKey) {
  const KeyCase cases[] = {
      {"X", "X", true, true},
      {"X", "./X", true, true},
      {"sub//a", "sub/./a", true, true},
      {"./sub/./a", "sub/a", true, true},
      {"sub/a/", "sub/a/.", true, true},
      {"a/b", "a\\b", false, true},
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

}  // namespace
