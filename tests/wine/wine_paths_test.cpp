// The paths the user types, end to end under Wine at the ANSI code pages
// 932, 1252 and 936 (ZORARC_TEST_CODE_PAGE, with LANG and LC_ALL of a
// locale that gives it; tests/wine/CMakeLists.txt runs this once per page):
// an archive, a list file and pack inputs under a folder named ゲーム, which
// only code page 932 of them holds as its own bytes, listed, extracted and
// packed; paths in the messages to a pipe in code page 932, '?' for what it
// cannot hold; and a list that zorarc.exe wrote packing the names it holds
// back.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/end_to_end.h"
#include "tests/wine/wine_support.h"

namespace {

using test_support::dir_node;
using test_support::Expected;
using test_support::file_node;
using test_support::kExitFailed;
using test_support::Member;
using test_support::packed_layout;
using test_support::pattern;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;
using test_support::Tree;
using test_support::tree_of;
using test_support::write_file;
using wine_support::environment_value;
using wine_support::windows_path;

// What a pipe gets from the Windows programs: Shift_JIS, CR LF.
const Expected kSays = Expected::windows_stream();

// The code page 932 bytes of a UTF-8 text.
std::string sjis(const std::string& utf8) { return Expected("CP932").text(utf8); }

RunResult zorarc(const std::vector<std::string>& args, const std::string& cwd) {
  return wine_support::run_under_wine(ZORARC_WINDOWS_EXE, args, cwd);
}

RunResult pack(const std::vector<std::string>& args, const std::string& cwd) {
  return wine_support::run_under_wine(ZORARC_WINDOWS_PACK_EXE, args, cwd);
}

int code_page() { return std::atoi(environment_value("ZORARC_TEST_CODE_PAGE").c_str()); }

class WinePaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE("", environment_value("WINEPREFIX"))
        << "run through tests/legs/windows.sh, which sets up Wine";
    ASSERT_NE(0, code_page()) << "tests/wine/CMakeLists.txt names the code page";
  }
};

// The archive's own name and its folder are ゲーム: the list is ゲーム.lst in
// the current folder, made from the UTF-8 of the base name.
TEST_F(WinePaths, ArchiveInAJapaneseFolderIsListedExtractedAndPacked) {
  TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file("ゲーム").c_str(), 0755));
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {"B.BIN", pattern(1500)}};
  const std::string archive = packed_layout(members);
  write_file(dir.file("ゲーム/ゲーム.ARC"), archive);

  const RunResult listed = zorarc({"ゲーム\\ゲーム.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(kSays.header() + kSays.list_summary(2), listed.out);
  const std::string list = "0\tA.TXT\r\n1\tB.BIN\r\n";
  EXPECT_EQ(list, read_file(dir.file("ゲーム.lst")));

  const RunResult extracted =
      zorarc({windows_path(dir.path()) + "\\ゲーム\\ゲーム.ARC", "ゲーム.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  EXPECT_EQ(kSays.header() + kSays.extracting("A.TXT", 0, 2) + kSays.whole_member_lines(5) +
                kSays.extracting("B.BIN", 1, 2) + kSays.whole_member_lines(1500) +
                kSays.extract_summary(2),
            extracted.out);

  const RunResult packed = pack({"ゲーム\\新しい.ARC", "@ゲーム.lst"}, dir.path());
  EXPECT_EQ(0, packed.status);
  EXPECT_EQ(kSays.packed(members), packed.out);
  EXPECT_EQ((Tree{{"ゲーム", dir_node()},
                  {"ゲーム/ゲーム.ARC", file_node(archive)},
                  {"ゲーム/新しい.ARC", file_node(archive)},
                  {"ゲーム.lst", file_node(list)},
                  {"A.TXT", file_node("alpha")},
                  {"B.BIN", file_node(pattern(1500))}}),
            tree_of(dir.path()));
}

// A list file in the folder, and inputs typed below it, each opened; a
// list given without its '@' is read to be told apart, and a missing input
// named as typed.
TEST_F(WinePaths, ListFileAndInputsInAJapaneseFolder) {
  TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file("ゲーム").c_str(), 0755));
  write_file(dir.file("A.TXT"), "alpha");
  write_file(dir.file("B.TXT"), "beta");
  write_file(dir.file("ゲーム/C.TXT"), "gamma");
  write_file(dir.file("ゲーム/IN.lst"), "1\tB.TXT\r\n0\tA.TXT\r\n");

  const std::vector<Member> listed = {{"A.TXT", "alpha"}, {"B.TXT", "beta"}};
  const RunResult from_list = pack({"ゲーム\\OUT.ARC", "@ゲーム\\IN.lst"}, dir.path());
  EXPECT_EQ(0, from_list.status);
  EXPECT_EQ(kSays.packed(listed), from_list.out);
  EXPECT_EQ(packed_layout(listed), read_file(dir.file("ゲーム/OUT.ARC")));

  // A typed path is stored in code page 932 at every page, ゲーム at 1252
  // too; the messages show the path as typed, in code page 932.
  const Tree before = tree_of(dir.path());
  const RunResult typed = pack({"TYPED.ARC", "ゲーム\\C.TXT", "A.TXT"}, dir.path());
  EXPECT_EQ(0, typed.status);
  const std::vector<Member> stored = {{sjis("ゲーム\\C.TXT"), "gamma"}, {"A.TXT", "alpha"}};
  EXPECT_EQ(kSays.packed(stored), typed.out);
  EXPECT_EQ(packed_layout(stored), read_file(dir.file("TYPED.ARC")));
  std::remove(dir.file("TYPED.ARC").c_str());
  EXPECT_EQ(before, tree_of(dir.path()));

  const RunResult without_at = pack({"NONE.ARC", "ゲーム\\IN.lst"}, dir.path());
  EXPECT_EQ(kExitFailed, without_at.status);
  EXPECT_EQ(kSays.pack_header() + kSays.list_given_as_file(sjis("ゲーム\\IN.lst")), without_at.out);
  const RunResult missing = pack({"NONE.ARC", "ゲーム\\N.TXT"}, dir.path());
  EXPECT_EQ(kExitFailed, missing.status);
  EXPECT_EQ(kSays.pack_header() + kSays.cannot_open(sjis("ゲーム\\N.TXT")), missing.out);
  EXPECT_EQ(before, tree_of(dir.path()));
}

// To a pipe a path goes in code page 932 at every page, each character that
// code page 932 cannot hold a '?': é and 한 have none, and ¥ only a nearest
// one, the backslash.
TEST_F(WinePaths, PathsInMessagesToAPipeAreCodePage932) {
  struct Case {
    const char* label;
    bool packer;
    std::vector<std::string> args;
    std::string message;  // after the header
  };
  const Case cases[] = {
      {"archive", false, {"ゲーム\\NO.ARC"}, kSays.cannot_open(sjis("ゲーム\\NO.ARC"))},
      {"characters code page 932 lacks",
       false,
       {"B¥é한\\NO.ARC"},
       kSays.cannot_open("B???\\NO.ARC")},
      {"list file",
       false,
       {"X.ARC", "ゲーム\\NO.lst"},
       kSays.cannot_open_list(sjis("ゲーム\\NO.lst"))},
      {"packer's list", true, {"X.ARC", "@한\\NO.lst"}, kSays.cannot_open_list("?\\NO.lst")},
      {"packer's archive in a folder that is not there",
       true,
       {"한\\OUT.ARC", "A.TXT"},
       kSays.cannot_create("?\\OUT.ARC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("X.ARC"), packed_layout({{"A.TXT", "alpha"}}));
    write_file(dir.file("A.TXT"), "alpha");
    const Tree before = tree_of(dir.path());
    const RunResult run = c.packer ? pack(c.args, dir.path()) : zorarc(c.args, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ((c.packer ? kSays.pack_header() : kSays.header()) + c.message, run.out);
    EXPECT_EQ(before, tree_of(dir.path()));
  }
}

// The names of a list that zorarc.exe wrote open the files it extracted for
// them and go back into the archive as the list holds them (more in
// wine_names_test.cpp).
TEST_F(WinePaths, AListThatZorarcWroteSendsItsNamesBack) {
  TempDir dir;
  const std::string original = packed_layout({{"\x95\x5C.TXT", "hyo"},
                                              {"\x83\x5C\x83\x74\x83\x67.DAT", "sofuto"},
                                              {"A.TXT", "alpha"},
                                              {"EMPTY", ""}});
  write_file(dir.file("J.ARC"), original);
  ASSERT_EQ(0, zorarc({"J.ARC"}, dir.path()).status);
  const RunResult extracted = zorarc({"J.ARC", "J.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status) << extracted.out;
  const RunResult packed = pack({"BACK.ARC", "@J.lst"}, dir.path());
  EXPECT_EQ(0, packed.status) << packed.out;
  EXPECT_EQ(original, read_file(dir.file("BACK.ARC")));
}

}  // namespace
