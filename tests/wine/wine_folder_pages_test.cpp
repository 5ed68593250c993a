// zorarc-pack.exe's folder inputs and quiet runs under Wine at the ANSI
// code pages 932 and 1252 (ZORARC_TEST_CODE_PAGE; tests/wine/CMakeLists.txt
// runs this once per page): a folder's files with Japanese names, found
// through the folder's handle as UTF-16, stored in code page 932 at both
// pages and ordered by those bytes; a folder inside a Japanese folder; the
// archive inside the folder left out; -q's lines; -C of a Japanese folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/wine/wine_support.h"

namespace {

using wine_support::environment_value;
using wine_support::says;

std::string sjis(const std::string& utf8) { return Expected("CP932").text(utf8); }

RunResult pack(const std::vector<std::string>& args, const std::string& cwd) {
  return wine_support::run_under_wine(ZORARC_WINDOWS_PACK_EXE, args, cwd);
}

class WineFolders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE("", environment_value("WINEPREFIX"))
        << "run through tests/legs/windows.sh, which sets up Wine";
    ASSERT_NE("", environment_value("ZORARC_TEST_CODE_PAGE"))
        << "tests/wine/CMakeLists.txt names the code page";
  }
};

// Stored in the order of their code page 932 bytes: A (0x41), ゲ (0x83
// 0x51), ソ (0x83 0x5C), 表 (0x95 0x5C).
Tree japanese_folder() {
  return {{"表.TXT", file_node("hyo")},
          {"ソ", dir_node()},
          {"ソ/能.TXT", file_node("no")},
          {"A.TXT", file_node("alpha")},
          {"ゲーム", dir_node()},
          {"ゲーム/B.TXT", file_node("beta")},
          {"ゲーム.lst", file_node("0\tA.TXT\r\n")}};
}

const std::vector<Member>& japanese_members() {
  static const std::vector<Member> members = {{"A.TXT", "alpha"},
                                              {sjis("ゲーム/B.TXT"), "beta"},
                                              {sjis("ソ/能.TXT"), "no"},
                                              {sjis("表.TXT"), "hyo"}};
  return members;
}

// Packed again into the archive inside it, the folder leaves the archive out.
TEST_F(WineFolders, AFolderOfJapaneseNamesIsStoredInCodePage932InByteOrder) {
  TempDir dir;
  make_tree(dir.path(), japanese_folder());
  const std::string header = says().pack_header();
  const std::string skipped = says().list_file_skipped(sjis("ゲーム.lst"));
  Tree expected = tree_of(dir.path());
  expected["G.ARC"] = file_node(packed_layout(japanese_members()));
  for (const char* typed : {".", ".\\", "./"}) {
    SCOPED_TRACE(typed);
    const RunResult packed = pack({"G.ARC", typed}, dir.path());
    EXPECT_EQ(0, packed.status);
    EXPECT_EQ(header + skipped + says().packed(japanese_members()).substr(header.size()),
              packed.out);
    EXPECT_EQ(expected, tree_of(dir.path()));
  }
}

TEST_F(WineFolders, AJapaneseFolderIsNamedAsTyped) {
  TempDir dir;
  make_tree(dir.path(), japanese_folder());
  struct Case {
    const char* typed;
    const char* stored;  // B.TXT's name, in UTF-8
  };
  // The typed path's own separator stays; a leading ".\" goes.
  const Case cases[] = {
      {"ゲーム", "ゲーム/B.TXT"}, {"ゲーム\\", "ゲーム\\B.TXT"}, {".\\ゲーム", "ゲーム/B.TXT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::vector<Member> below = {{sjis(c.stored), "beta"}};
    const RunResult packed = pack({"--replace", "OUT.ARC", c.typed}, dir.path());
    EXPECT_EQ(0, packed.status);
    EXPECT_EQ(says().packed(below), packed.out);
    EXPECT_EQ(packed_layout(below), read_file(dir.file("OUT.ARC")));
  }
  const RunResult quiet = pack({"-q", "--replace", "OUT.ARC", "."}, dir.path());
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ(
      says().pack_header() + says().list_file_skipped(sjis("ゲーム.lst")) + says().pack_summary(4),
      quiet.out);
}

// -C names the inputs from a Japanese folder, through its final path: a
// typed file, the folder itself and a list of the current folder.
TEST_F(WineFolders, DashCNamesTheInputsFromAJapaneseFolder) {
  TempDir dir;
  make_tree(dir.path(), japanese_folder());
  write_file(dir.file("ゲーム/表.TXT"), "hyo below");
  write_file(dir.file("IN.lst"), "0\t" + sjis("表.TXT") + "\r\n1\tB.TXT\r\n");
  const std::vector<Member> hyo = {{sjis("表.TXT"), "hyo below"}};
  const std::vector<Member> both = {{"B.TXT", "beta"}, {sjis("表.TXT"), "hyo below"}};
  const std::vector<Member> listed = {{sjis("表.TXT"), "hyo below"}, {"B.TXT", "beta"}};
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const std::vector<Member>* packed;
  };
  const Case cases[] = {
      {"a typed file", {"-C", "ゲーム", "OUT.ARC", "表.TXT"}, &hyo},
      {"the folder", {"-Cゲーム\\", "OUT.ARC", "."}, &both},
      {"a list", {"-C", ".\\ゲーム", "OUT.ARC", "@IN.lst"}, &listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult packed = pack(c.args, dir.path());
    EXPECT_EQ(0, packed.status);
    EXPECT_EQ(says().packed(*c.packed), packed.out);
    EXPECT_EQ(packed_layout(*c.packed), read_file(dir.file("OUT.ARC")));
    std::remove(dir.file("OUT.ARC").c_str());
  }
  const RunResult missing = pack({"-C", "ゲーム\\無い", "OUT.ARC", "A.TXT"}, dir.path());
  EXPECT_EQ(kExitFailed, missing.status);
  EXPECT_EQ(says().pack_header() + says().cannot_open_directory(sjis("ゲーム\\無い")), missing.out);
}

}  // namespace
