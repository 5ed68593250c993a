// The paths the user types and the member names, end to end under Wine at
// the ANSI code pages 932, 1252 and 936 (ZORARC_TEST_CODE_PAGE, with LANG
// and LC_ALL of a locale that gives it; tests/wine/CMakeLists.txt runs this
// once per page). Paths: an archive, a list file and pack inputs under a
// folder named ゲーム, which only code page 932 of them holds as its own
// bytes, listed, extracted and packed; paths in the messages to a pipe in
// code page 932, '?' for what it cannot hold. Member names, as code page
// 932 text, where every expectation is the same at all three pages, the
// tree left and the bytes written to the pipe, but for the list file,
// which is UTF-8 after a byte-order mark at 1252 and 936: an archive under
// ゲーム whose members' names hold 0x5C trail bytes (表, ソ, 能) listed,
// extracted and packed back; typed names and lists with and without a
// byte-order mark stored in code page 932; names that Windows reads as one
// file refused as one name. Lists as Notepad edits them: a list edited
// and saved with a Japanese name added packs back, a name that is no code
// page 932 text keeps the list in stored bytes, and a list saved as UTF-8
// without its mark is refused where lists are marked.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/wine/wine_support.h"

namespace {

using wine_support::environment_value;
using wine_support::windows_path;

using wine_support::says;

// The code page 932 bytes of a UTF-8 text.
std::string sjis(const std::string& utf8) { return Expected("CP932").text(utf8); }

RunResult zorarc(const std::vector<std::string>& args, const std::string& cwd) {
  return wine_support::run_under_wine(ZORARC_WINDOWS_EXE, args, cwd);
}

RunResult pack(const std::vector<std::string>& args, const std::string& cwd) {
  return wine_support::run_under_wine(ZORARC_WINDOWS_PACK_EXE, args, cwd);
}

int code_page() {
  return static_cast<int>(
      std::strtol(environment_value("ZORARC_TEST_CODE_PAGE").c_str(), nullptr, 10));
}

// Whether zorarc writes its lists at this page as UTF-8 after a
// byte-order mark, which Notepad reads as it is: at every page but 932.
bool lists_marked() { return code_page() != 932; }

// The list file of the names `utf8`, as zorarc writes it at this page: at
// 932 the names' stored bytes, elsewhere their text after the mark.
std::string list_of(const std::vector<std::string>& utf8) {
  std::string list = lists_marked() ? "\xEF\xBB\xBF" : "";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    list += std::to_string(i) + "\t" + (lists_marked() ? utf8[i] : sjis(utf8[i])) + "\r\n";
  }
  return list;
}

class WinePaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE("", environment_value("WINEPREFIX"))
        << "run through tests/legs/windows.sh, which sets up Wine";
    ASSERT_NE(0, code_page()) << "tests/wine/CMakeLists.txt names the code page";
  }
};

// The member names' tests, in the same runs at the three pages.
using WineNames = WinePaths;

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
  EXPECT_EQ(says().header() + says().list_summary(2), listed.out);
  const std::string list = list_of({"A.TXT", "B.BIN"});
  EXPECT_EQ(list, read_file(dir.file("ゲーム.lst")));

  const RunResult extracted =
      zorarc({windows_path(dir.path()) + "\\ゲーム\\ゲーム.ARC", "ゲーム.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  EXPECT_EQ(says().header() + says().extracting("A.TXT", 0, 2) + says().whole_member_lines(5) +
                says().extracting("B.BIN", 1, 2) + says().whole_member_lines(1500) +
                says().extract_summary(2),
            extracted.out);

  const RunResult packed = pack({"ゲーム\\新しい.ARC", "@ゲーム.lst"}, dir.path());
  EXPECT_EQ(0, packed.status);
  EXPECT_EQ(says().packed(members), packed.out);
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
  EXPECT_EQ(says().packed(listed), from_list.out);
  EXPECT_EQ(packed_layout(listed), read_file(dir.file("ゲーム/OUT.ARC")));

  // A typed path is stored in code page 932 at every page, ゲーム at 1252
  // too; the messages show the path as typed, in code page 932.
  const Tree before = tree_of(dir.path());
  const RunResult typed = pack({"TYPED.ARC", "ゲーム\\C.TXT", "A.TXT"}, dir.path());
  EXPECT_EQ(0, typed.status);
  const std::vector<Member> stored = {{sjis("ゲーム\\C.TXT"), "gamma"}, {"A.TXT", "alpha"}};
  EXPECT_EQ(says().packed(stored), typed.out);
  EXPECT_EQ(packed_layout(stored), read_file(dir.file("TYPED.ARC")));
  std::remove(dir.file("TYPED.ARC").c_str());
  EXPECT_EQ(before, tree_of(dir.path()));

  const RunResult without_at = pack({"NONE.ARC", "ゲーム\\IN.lst"}, dir.path());
  EXPECT_EQ(kExitFailed, without_at.status);
  EXPECT_EQ(says().pack_header() + says().list_given_as_file(sjis("ゲーム\\IN.lst")),
            without_at.out);
  const RunResult missing = pack({"NONE.ARC", "ゲーム\\N.TXT"}, dir.path());
  EXPECT_EQ(kExitFailed, missing.status);
  EXPECT_EQ(says().pack_header() + says().cannot_open(sjis("ゲーム\\N.TXT")), missing.out);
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
      {"archive", false, {"ゲーム\\NO.ARC"}, says().cannot_open(sjis("ゲーム\\NO.ARC"))},
      {"characters code page 932 lacks",
       false,
       {"B¥é한\\NO.ARC"},
       says().cannot_open("B???\\NO.ARC")},
      {"list file",
       false,
       {"X.ARC", "ゲーム\\NO.lst"},
       says().cannot_open_list(sjis("ゲーム\\NO.lst"))},
      {"packer's list", true, {"X.ARC", "@한\\NO.lst"}, says().cannot_open_list("?\\NO.lst")},
      {"packer's archive in a folder that is not there",
       true,
       {"한\\OUT.ARC", "A.TXT"},
       says().cannot_create("?\\OUT.ARC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("X.ARC"), packed_layout({{"A.TXT", "alpha"}}));
    write_file(dir.file("A.TXT"), "alpha");
    const Tree before = tree_of(dir.path());
    const RunResult run = c.packer ? pack(c.args, dir.path()) : zorarc(c.args, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ((c.packer ? says().pack_header() : says().header()) + c.message, run.out);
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

// Members whose trail bytes are 0x5C (表 95 5C, ソ 83 5C, 能 94 5C, the last
// a folder), a half-width ｱ and plain ASCII, by their UTF-8 names.
struct NamedMember {
  std::string utf8;
  std::string bytes;
};

const std::vector<NamedMember>& japanese_members() {
  static const std::vector<NamedMember> members = {
      {"表.TXT", "hyo"},  {"ソフト.DAT", pattern(1500)}, {"能\\ｱ.TXT", "no and a"},
      {"A.TXT", "alpha"}, {"ゲーム\\表", "game hyo"},    {"ソ", ""},
  };
  return members;
}

std::vector<Member> stored_members() {
  std::vector<Member> members;
  for (const NamedMember& m : japanese_members()) {
    members.push_back({sjis(m.utf8), m.bytes});
  }
  return members;
}

// The files that extraction leaves for japanese_members(), as Linux names
// them (UTF-8), under `top`.
Tree extracted_tree(const std::string& top) {
  const std::string at = top.empty() ? "" : top + "/";
  return {{at + "表.TXT", file_node("hyo")},
          {at + "ソフト.DAT", file_node(pattern(1500))},
          {at + "能", dir_node()},
          {at + "能/ｱ.TXT", file_node("no and a")},
          {at + "A.TXT", file_node("alpha")},
          {at + "ゲーム", dir_node()},
          {at + "ゲーム/表", file_node("game hyo")},
          {at + "ソ", file_node("")}};
}

// Listed, extracted through the list and packed back from it: the list
// holds the archive's bytes at 932 and their text after a byte-order mark
// elsewhere, the files have the names' characters, the
// pipe gets the names' bytes, and the archive comes back byte for byte.
TEST_F(WineNames, ArchiveInAJapaneseFolderGoesRoundTheSameAtEveryPage) {
  TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file("ゲーム").c_str(), 0755));
  const std::vector<Member> members = stored_members();
  const std::string archive = packed_layout(members);
  write_file(dir.file("ゲーム/J.ARC"), archive);

  const RunResult listed = zorarc({"ゲーム\\J.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(says().header() + says().list_summary(6), listed.out);
  std::vector<std::string> names;
  for (const NamedMember& m : japanese_members()) {
    names.push_back(m.utf8);
  }
  const std::string list = list_of(names);
  EXPECT_EQ(list, read_file(dir.file("J.lst")));

  const RunResult extracted = zorarc({"ゲーム\\J.ARC", "J.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  std::string shown = says().header();
  for (std::size_t i = 0; i < members.size(); ++i) {
    shown += says().extracting(members[i].name, static_cast<int>(i), 6) +
             says().whole_member_lines(static_cast<std::int64_t>(members[i].data.size()));
  }
  EXPECT_EQ(shown + says().extract_summary(6), extracted.out);

  const RunResult packed = pack({"ゲーム\\BACK.ARC", "@J.lst"}, dir.path());
  EXPECT_EQ(0, packed.status);
  EXPECT_EQ(says().packed(members), packed.out);
  Tree expected = extracted_tree("");
  expected.insert({{"ゲーム/J.ARC", file_node(archive)},
                   {"ゲーム/BACK.ARC", file_node(archive)},
                   {"J.lst", file_node(list)}});
  EXPECT_EQ(expected, tree_of(dir.path()));
}

// Typed names, a list of stored bytes and a list that Notepad saved as
// "UTF-8 with BOM" all store the code page 932 bytes of the names, and
// each opens the file that has the name's characters.
TEST_F(WineNames, TypedAndListedNamesAreStoredInCodePage932) {
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    std::string list;  // IN.lst, when the inputs name it
  };
  const Case cases[] = {
      {"typed", {"表.TXT", "ソフト.DAT", "能\\ｱ.TXT", "A.TXT", "ゲーム\\表", "ソ"}, ""},
      {"a list of stored bytes",
       {"@IN.lst"},
       "0\t" + sjis("表.TXT") + "\r\n1\t" + sjis("ソフト.DAT") + "\r\n2\t" + sjis("能\\ｱ.TXT") +
           "\r\n3\tA.TXT\r\n4\t" + sjis("ゲーム\\表") + "\r\n5\t" + sjis("ソ") + "\r\n"},
      {"a list with a byte-order mark",
       {"@IN.lst"},
       "\xEF\xBB\xBF"
       "0\t表.TXT\r\n1\tソフト.DAT\r\n2\t能\\ｱ.TXT\r\n3 A.TXT\r\n4\tゲーム\\表\r\n5\tソ\r\n"},
      {"typed and a list with a mark",
       {"表.TXT", "ソフト.DAT", "@IN.lst"},
       "\xEF\xBB\xBF"
       "1\tA.TXT\r\n0\t能\\ｱ.TXT\r\n2\tゲーム\\表\r\n3\tソ\r\n"},
  };
  const std::vector<Member> members = stored_members();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    test_support::make_tree(dir.path(), extracted_tree(""));
    if (!c.list.empty()) {
      write_file(dir.file("IN.lst"), c.list);
    }
    const Tree before = tree_of(dir.path());
    std::vector<std::string> args = {"OUT.ARC"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const RunResult run = pack(args, dir.path());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(says().packed(members), run.out);
    Tree expected = before;
    expected["OUT.ARC"] = file_node(packed_layout(members));
    EXPECT_EQ(expected, tree_of(dir.path()));
  }
}

// A name with a character that code page 932 lacks is refused whatever the
// page holds (é is in 1252, 한 in none of the three, ¥ has only a nearest
// code, the backslash), typed or from a list with a mark, naming the input
// with a '?' for what the pipe's code page 932 cannot show.
TEST_F(WineNames, NamesThatCodePage932LacksAreRefused) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string message;  // after the header
  };
  const Case cases[] = {
      {"é typed", {"OUT.ARC", "A.TXT", "é.TXT"}, says().not_shift_jis("?.TXT")},
      {"한 typed", {"OUT.ARC", "한.TXT"}, says().not_shift_jis("?.TXT")},
      {"¥ typed", {"OUT.ARC", "¥.TXT"}, says().not_shift_jis("?.TXT")},
      {"é in a list with a mark", {"OUT.ARC", "@BOM.lst"}, says().not_shift_jis("?.TXT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const char* name : {"A.TXT", "é.TXT", "한.TXT", "¥.TXT"}) {
      write_file(dir.file(name), name);
    }
    write_file(dir.file("BOM.lst"),
               "\xEF\xBB\xBF"
               "0\tA.TXT\r\n1\té.TXT\r\n");
    const Tree before = tree_of(dir.path());
    const RunResult run = pack(c.args, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says().pack_header() + c.message, run.out);
    EXPECT_EQ(before, tree_of(dir.path()));
  }
}

// Two inputs that Windows reads as one file are refused as one name before
// anything is written, the earlier named first: letter case (full-width
// too), the dots that end a component, "." components, and two codes of one
// character. (A space is no name a list can hold: tests/windows/ checks the
// spaces at the end of a component.)
TEST_F(WineNames, NamesOfOneFileAreRefused) {
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    std::string earlier;  // as the pipe shows them
    std::string later;
  };
  const Case cases[] = {
      {"one name twice", {"A.TXT", "A.TXT"}, "A.TXT", "A.TXT"},
      {"letter case", {"a.txt", "B.TXT", "A.TXT"}, "a.txt", "A.TXT"},
      {"a dot at the end", {"A.TXT", "A.TXT."}, "A.TXT", "A.TXT."},
      {"dots at the end of a folder", {"sub..\\a.txt", "SUB\\A.TXT"}, "sub..\\a.txt", "SUB\\A.TXT"},
      {"a . component and the other separator", {"sub\\a", "./sub/./a"}, "sub\\a", "./sub/./a"},
      {"full-width letters", {"Ａ", "ａ"}, sjis("Ａ"), sjis("ａ")},
      {"Japanese names and a dot", {"表.TXT", "ソ", "ソ."}, sjis("ソ"), sjis("ソ.")},
      {"NEC's and IBM's 纊 in a list", {"@TWO.lst"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    test_support::make_tree(dir.path(), {{"sub", dir_node()},
                                         {"sub/a.txt", file_node("a")},
                                         {"A.TXT", file_node("A")},
                                         {"a.txt", file_node("a")},
                                         {"B.TXT", file_node("B")},
                                         {"Ａ", file_node("A")},
                                         {"ａ", file_node("a")},
                                         {"表.TXT", file_node("hyo")},
                                         {"ソ", file_node("so")}});
    write_file(dir.file("TWO.lst"), "0\t\xED\x40\r\n1\t\xFA\x5C\r\n");
    const Tree before = tree_of(dir.path());
    std::vector<std::string> args = {"OUT.ARC"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const RunResult run = pack(args, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    if (!c.earlier.empty()) {
      EXPECT_EQ(says().pack_header() + says().same_name(c.earlier, c.later), run.out);
    } else {
      // Both decode to U+7E8A, which the pipe gets in one code of the two.
      EXPECT_TRUE(run.out == says().pack_header() + says().same_name("\xED\x40", "\xED\x40") ||
                  run.out == says().pack_header() + says().same_name("\xFA\x5C", "\xFA\x5C"))
          << run.out;
    }
    EXPECT_EQ(before, tree_of(dir.path()));
  }
}

// Extraction writes a later entry over an earlier one of the same file, as
// it always has; the list it writes then names one file twice, and the way
// back refuses it rather than store that file twice.
TEST_F(WineNames, AnArchiveOfTwoEntriesOfOneFileDoesNotPackBack) {
  TempDir dir;
  const std::string archive = packed_layout({{"a.txt", "earlier"}, {"A.TXT", "later"}});
  write_file(dir.file("T.ARC"), archive);
  ASSERT_EQ(0, zorarc({"T.ARC"}, dir.path()).status);
  const RunResult extracted = zorarc({"T.ARC", "T.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  const RunResult packed = pack({"BACK.ARC", "@T.lst"}, dir.path());
  EXPECT_EQ(kExitFailed, packed.status);
  EXPECT_EQ(says().pack_header() + says().same_name("a.txt", "A.TXT"), packed.out);
  EXPECT_EQ((Tree{{"T.ARC", file_node(archive)},
                  {"T.lst", file_node(list_of({"a.txt", "A.TXT"}))},
                  {"a.txt", file_node("later")}}),
            tree_of(dir.path()));
}

// A name that is no code page 932 (a lead byte ends it) is created as the
// ANSI functions read its bytes, and its folders are checked so too: at
// 1252 the 0x5C after 0x81 is a separator there, and the folder U+0081
// before it a link, through which nothing is written. Read by code page
// 932's lead bytes the name would have no folder to check.
TEST_F(WineNames, ANameThatIsNoCodePage932IsCheckedAsTheSystemSplitsIt) {
  if (code_page() != 1252) {
    GTEST_SKIP() << "at 932 and 936 the ANSI code page pairs 0x81 with the 0x5C";
  }
  TempDir top;
  ASSERT_EQ(0, mkdir(top.file("work").c_str(), 0755));
  ASSERT_EQ(0, mkdir(top.file("outside").c_str(), 0755));
  ASSERT_EQ(0, symlink("../outside", top.file("work/\xC2\x81").c_str()));
  const std::string name = "\x81\x5Cvictim\x81";
  const std::string archive = packed_layout({{name, "bad"}, {"OK.TXT", "ok"}});
  write_file(top.file("work/X.ARC"), archive);
  const RunResult run = zorarc({"X.ARC", "*"}, top.file("work"));
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(says().header() + says().unsafe_name(name) + says().extracting("OK.TXT", 1, 2) +
                says().done() + says().extract_summary(1),
            run.out);
  EXPECT_EQ((Tree{{"outside", dir_node()},
                  {"work", dir_node()},
                  {"work/\xC2\x81", test_support::link_node("../outside")},
                  {"work/OK.TXT", file_node("ok")},
                  {"work/X.ARC", file_node(archive)}}),
            tree_of(top.path()));
}

// Notepad keeps the mark and the CR LFs of a list it opened as UTF-8, and
// saves a typed name as UTF-8 too; at 932 it reads and saves the list as
// Shift_JIS. The list written anew over the one it wrote is dropped; over
// the edited one, that one is kept. Packed back from the edited list,
// every old member is as it was and the new one stored in code page 932.
TEST_F(WineNames, AListEditedInNotepadPacksBackWithANewName) {
  TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file("ゲーム").c_str(), 0755));
  const std::vector<Member> members = stored_members();
  const std::string archive = packed_layout(members);
  write_file(dir.file("ゲーム/J.ARC"), archive);
  ASSERT_EQ(0, zorarc({"ゲーム\\J.ARC"}, dir.path()).status);
  const std::string list = read_file(dir.file("J.lst"));
  const RunResult again = zorarc({"ゲーム\\J.ARC"}, dir.path());
  EXPECT_EQ(says().header() + says().list_summary(6), again.out);
  EXPECT_FALSE(file_exists(dir.file("J.lst.bak")));
  ASSERT_EQ(0, zorarc({"ゲーム\\J.ARC", "J.lst"}, dir.path()).status);

  const std::string added = "6\t" + (lists_marked() ? std::string("新規.TXT") : sjis("新規.TXT"));
  const std::string edited = list + added + "\r\n";
  write_file(dir.file("J.lst"), edited);
  write_file(dir.file("新規.TXT"), "new");
  const RunResult packed = pack({"ゲーム\\BACK.ARC", "@J.lst"}, dir.path());
  EXPECT_EQ(0, packed.status);
  std::vector<Member> with_new = members;
  with_new.push_back({sjis("新規.TXT"), "new"});
  EXPECT_EQ(says().packed(with_new), packed.out);
  EXPECT_EQ(packed_layout(with_new), read_file(dir.file("ゲーム/BACK.ARC")));

  const RunResult over_edited = zorarc({"ゲーム\\J.ARC"}, dir.path());
  EXPECT_EQ(says().header() + says().list_summary(6) + says().kept_list("J.lst.bak"),
            over_edited.out);
  EXPECT_EQ(list, read_file(dir.file("J.lst")));
  EXPECT_EQ(edited, read_file(dir.file("J.lst.bak")));
}

// A name that would not come back from UTF-8 as its bytes (NEC's ED40, read
// as the 纊 that is written FA5C) keeps the whole list in stored bytes,
// with a line that says so where lists are marked; the list still sends
// every name back.
TEST_F(WineNames, ANameThatIsNoCodePage932TextKeepsTheListInStoredBytes) {
  TempDir dir;
  const std::vector<Member> members = {
      {sjis("表.TXT"), "hyo"}, {"\xED\x40.TXT", "nec"}, {"A.TXT", "alpha"}};
  const std::string archive = packed_layout(members);
  write_file(dir.file("N.ARC"), archive);
  const RunResult listed = zorarc({"N.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(says().header() + says().list_summary(3) +
                (lists_marked() ? says().list_in_shift_jis(1, "\xED\x40.TXT") : ""),
            listed.out);
  const std::string list = "0\t" + sjis("表.TXT") + "\r\n1\t\xED\x40.TXT\r\n2\tA.TXT\r\n";
  EXPECT_EQ(list, read_file(dir.file("N.lst")));
  ASSERT_EQ(0, zorarc({"N.ARC", "N.lst"}, dir.path()).status);
  const RunResult packed = pack({"BACK.ARC", "@N.lst"}, dir.path());
  EXPECT_EQ(0, packed.status) << packed.out;
  EXPECT_EQ(archive, read_file(dir.file("BACK.ARC")));
}

// Notepad's "UTF-8" saves no mark: where lists are marked such a list is
// refused, with or without its '@', and nothing is written; at 932 its
// bytes are names as ever, which name no file here.
TEST_F(WineNames, AListSavedAsUtf8WithoutItsMarkIsRefused) {
  TempDir dir;
  write_file(dir.file("表.TXT"), "hyo");
  write_file(dir.file("IN.lst"), "0\t表.TXT\r\n");
  const Tree before = tree_of(dir.path());
  const RunResult run = pack({"OUT.ARC", "@IN.lst"}, dir.path());
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(says().pack_header() + (lists_marked() ? says().list_without_mark("IN.lst")
                                                   : says().cannot_open("表.TXT")),
            run.out);
  const RunResult without_at = pack({"OUT.ARC", "IN.lst"}, dir.path());
  EXPECT_EQ(kExitFailed, without_at.status);
  EXPECT_EQ(says().pack_header() + says().list_given_as_file("IN.lst"), without_at.out);
  EXPECT_EQ(before, tree_of(dir.path()));
}

}  // namespace
