// The rule of which member names may be written, on this system, and the
// walk over a name's components that it and the member files share: tables
// for both systems, each row saying what POSIX and what Windows make of the
// name. The Windows column assumes the ANSI code page 932 (the Wine leg runs
// with it), where 表 is 0x95 0x5C: its trail byte is a backslash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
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
// last_component() where the final one starts.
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
      {kHyo + "A", {kHyo + "A"}, {kHyo + "A"}},  // the trail byte is no separator
      {kHyo + "\\A", {kHyo + "\\A"}, {kHyo, "A"}},
      {"d\\" + kHyo, {"d\\" + kHyo}, {"d", kHyo}},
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
// file can be made of it, so none of its directories is made either.
TEST(MemberName, NamesThatStandForADirectory) {
  const std::string kHyo = "\x95\x5C";
  const NoFileCase cases[] = {
      {"", true, true},          {".", true, true},
      {"a/", true, true},        {"a/.", true, true},
      {"a\\", false, true},      {"a\\.", false, true},
      {"A.TXT", false, false},   {"a/b", false, false},
      {"./a", false, false},     {"a/.x", false, false},
      {"a/x.", false, false},    {kHyo, false, false},  // its trail byte is no separator
      {kHyo + "/.", true, true},
  };
  for (const NoFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test_support::on_windows() ? c.on_windows : c.on_posix,
              names_no_file(c.name.c_str()));
  }
}

struct OrderCase {
  std::string a;
  std::string b;
  int on_posix;  // the sign of compare_local_names(a, b)
  int on_windows;
};

int sign(int value) { return (value > 0) - (value < 0); }

// Local names are one file when their components other than the empty and
// "." ones are the same; otherwise they sort by those components' bytes,
// either way round. (Windows compares them so only until its names are
// decoded; platform.h.)
TEST(MemberName, LocalNamesCompareByTheComponentsTheSystemReads) {
  const OrderCase cases[] = {
      {"X", "X", 0, 0},
      {"X", "./X", 0, 0},
      {"sub//a", "sub/./a", 0, 0},
      {"./sub/./a", "sub/a", 0, 0},
      {"a/b", "a\\b", -1, 0},  // on POSIX the component "a" before "a\\b"
      {"a", "A", 1, 1},
      {"a", "ab", -1, -1},
      {"a/b", "ab", -1, -1},    // the component "a" before "ab"
      {"a/b", "a", 1, 1},       // a name before the longer ones it begins
      {"a/z", "a./b", -1, -1},  // "a" before "a."
      {"\x95\x5C", "\x95\x5C/.", 0, 0},
      {"\x95\x5C", "\x95", 1, 1},  // bytes, unsigned
      {"\x81", "A", 1, 1},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.a + " against " + c.b);
    const int expected = test_support::on_windows() ? c.on_windows : c.on_posix;
    EXPECT_EQ(expected, sign(compare_local_names(c.a.c_str(), c.b.c_str())));
    EXPECT_EQ(-expected, sign(compare_local_names(c.b.c_str(), c.a.c_str())));
  }
}

}  // namespace
