// zorarc.exe end to end under Wine, its standard output a pipe as in a
// script on a Japanese Windows system (wine_console_test.cpp shows it in a
// console): --help and --version of both programs, the messages as
// Shift_JIS bytes through a text stream (CR LF, with the progress lines'
// lone CR), CR LF list files and those with a byte-order mark, names holding
// 表 (0x95 0x5C), unsafe names, the archive's own name in another letter
// case, and the surroundings that Windows has too: links of directories,
// folders to make, hard links at a member's name, a list name in the way,
// control bytes in names.
//
// Wine must find ANSI code page 932 (LANG and LC_ALL a Japanese UTF-8 locale)
// and a started WINEPREFIX; tests/legs/windows.sh provides both.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/damaged_archives.h"
#include "tests/support/end_to_end.h"
#include "tests/wine/wine_support.h"

namespace {

using arc_writer::archive_of;
using arc_writer::data_start;
using test_support::crlf;
using test_support::dir_node;
using test_support::Expected;
using test_support::file_exists;
using test_support::file_node;
using test_support::kExitFailed;
using test_support::link_node;
using test_support::list_dir;
using test_support::Member;
using test_support::packed_layout;
using test_support::pattern;
using test_support::read_file;
using test_support::TempDir;
using test_support::Tree;
using test_support::tree_of;
using test_support::write_file;
using wine_support::environment_value;
using wine_support::hyo;
using wine_support::hyo_sjis;
using wine_support::windows_path;

using Names = std::vector<std::string>;

using WineRun = test_support::RunResult;

// Runs zorarc.exe under Wine with `args` in `cwd`.
WineRun run_wine(const std::vector<std::string>& args, const std::string& cwd) {
  return wine_support::run_under_wine(ZORARC_WINDOWS_EXE, args, cwd);
}

using wine_support::says;

using WineTest = wine_support::WineSuite;

TEST_F(WineTest, Usage) {
  TempDir dir;
  const WineRun run = run_wine({}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says().header() + says().usage(), run.out);
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

// Both programs: --help and -h alone are the usage, --version names the
// release, a line of its own, CR LF as every line to a pipe.
TEST_F(WineTest, HelpAndVersionOfBothPrograms) {
  struct Case {
    const char* exe;
    Names args;
    std::string out;
  };
  const std::string zorarc_usage = says().header() + says().usage();
  const std::string pack_usage = says().pack_header() + says().pack_usage();
  const Case cases[] = {
      {ZORARC_WINDOWS_EXE, {"--help"}, zorarc_usage},
      {ZORARC_WINDOWS_EXE, {"-h"}, zorarc_usage},
      {ZORARC_WINDOWS_EXE, {"--version"}, says().header() + says().release_line("zorarc")},
      {ZORARC_WINDOWS_PACK_EXE, {"--help"}, pack_usage},
      {ZORARC_WINDOWS_PACK_EXE, {"-h"}, pack_usage},
      {ZORARC_WINDOWS_PACK_EXE,
       {"--version"},
       says().pack_header() + says().release_line("zorarc-pack")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " " + c.args[0]);
    TempDir dir;
    const WineRun run = wine_support::run_under_wine(c.exe, c.args, dir.path());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(c.out, run.out);
    EXPECT_TRUE(list_dir(dir.path()).empty());
  }
}

// The list "-" is standard input, read as bytes: a text-mode stream would
// end at the 0x1A in the first name, and extract A.TXT alone.
TEST_F(WineTest, ListFromStandardInputIsReadAsBytes) {
  const std::string archive =
      packed_layout({{"A.TXT", "alpha"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}});
  TempDir dir;
  write_file(dir.file("X.ARC"), archive);
  const WineRun run = wine_support::run_under_wine(ZORARC_WINDOWS_EXE, {"X.ARC", "-"}, dir.path(),
                                                   "0\tA.TXT\x1A\r\n2\tC.TXT\r\n");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says().header() + says().extracting("A.TXT", 0, 3) + says().done() +
                says().extracting("C.TXT", 2, 3) + says().done() + says().extract_summary(2),
            run.out);
  EXPECT_EQ((Tree{{"A.TXT", file_node("alpha")},
                  {"C.TXT", file_node("gamma")},
                  {"X.ARC", file_node(archive)}}),
            tree_of(dir.path()));
}

TEST_F(WineTest, FailureMessages) {
  const std::string good = packed_layout({{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string message;  // after the header
  };
  const Case cases[] = {
      {"not .arc", {"DATA.DAT"}, says().not_arc()},
      {"no extension", {"DATA"}, says().not_arc()},
      {"missing archive, path as typed",
       {hyo() + "\\NO.ARC"},
       says().cannot_open(hyo_sjis() + "\\NO.ARC")},
      // Windows cannot open a directory as a file.
      {"the archive is a directory", {"DIR.ARC"}, says().cannot_open("DIR.ARC")},
      {"the archive is a directory, extract mode", {"DIR.ARC", "*"}, says().cannot_open("DIR.ARC")},
      {"the list name is a directory", {"BLOCKED.ARC"}, says().cannot_create_list("BLOCKED.lst")},
      {"list file cannot be opened", {"GOOD.ARC", "NONE.lst"}, says().cannot_open_list("NONE.lst")},
      {"numbers not in the archive",
       {"GOOD.ARC", "BAD.lst"},
       says().unknown_numbers(2) + says().extract_summary(0)},
      {"member cannot be created: a file where its folder would be",
       {"INWAY.ARC", "*"},
       says().cannot_create("INWAY\\A.TXT") + says().extract_summary(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("GOOD.ARC"), good);
    write_file(dir.file("BLOCKED.ARC"), good);
    ASSERT_EQ(0, mkdir(dir.file("BLOCKED.lst").c_str(), 0755));
    write_file(dir.file("BLOCKED.lst/EARLIER"), "left as it was");
    ASSERT_EQ(0, mkdir(dir.file("DIR.ARC").c_str(), 0755));
    write_file(dir.file("BAD.lst"), "2\tX\r\n-1\tY\r\n");
    write_file(dir.file("INWAY"), "a file");
    write_file(dir.file("INWAY.ARC"), packed_layout({{"INWAY\\A.TXT", "x"}, {"B.TXT", "y"}}));
    const Tree before = tree_of(dir.path());
    const WineRun run = run_wine(c.args, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says().header() + c.message, run.out);
    EXPECT_EQ(before, tree_of(dir.path()));
  }
}

// The table that the native suites run too (tests/e2e/malformed_test.cpp).
TEST_F(WineTest, DirectoryThatDoesNotLoadFailsBothModes) {
  for (const test_support::UnloadableArchive& row : test_support::unloadable_archives()) {
    SCOPED_TRACE(row.label);
    for (const Names& args : {Names{"T.ARC"}, Names{"T.ARC", "*"}}) {
      TempDir dir;
      write_file(dir.file("T.ARC"), row.bytes);
      const WineRun run = run_wine(args, dir.path());
      EXPECT_EQ(kExitFailed, run.status);
      EXPECT_EQ(says().header() + says().load_failed(), run.out);
      EXPECT_EQ((Tree{{"T.ARC", file_node(row.bytes)}}), tree_of(dir.path()));
    }
  }
}

// The list is written beside the one it replaces and renamed over it.
TEST_F(WineTest, ListModeWritesCrLfLinesAndTheyReadBack) {
  TempDir dir;
  const std::string archive = packed_layout(
      {{"A.TXT", "alpha"}, {hyo_sjis() + ".TXT", "hyo"}, {"ABCDEFGH.BIN", pattern(1500)}});
  write_file(dir.file("DATA.ARC"), archive);
  write_file(dir.file("DATA.lst"), "an earlier list, longer than the new one\r\n\r\n\r\n");
  const WineRun listed = run_wine({"DATA.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(says().header() + says().list_summary(3), listed.out);
  const std::string list = "0\tA.TXT\r\n1\t" + hyo_sjis() + ".TXT\r\n2\tABCDEFGH.BIN\r\n";
  EXPECT_EQ((Tree{{"DATA.ARC", file_node(archive)}, {"DATA.lst", file_node(list)}}),
            tree_of(dir.path()));

  const WineRun extracted = run_wine({"DATA.ARC", "DATA.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  EXPECT_EQ(says().header() + says().extracting("A.TXT", 0, 3) + says().done() +
                says().extracting(hyo_sjis() + ".TXT", 1, 3) + says().done() +
                says().extracting("ABCDEFGH.BIN", 2, 3) + crlf("( 0%)\r(100%)\n") +
                says().extract_summary(3),
            extracted.out);
  EXPECT_EQ((Tree{{"DATA.ARC", file_node(archive)},
                  {"DATA.lst", file_node(list)},
                  {"A.TXT", file_node("alpha")},
                  {hyo() + ".TXT", file_node("hyo")},
                  {"ABCDEFGH.BIN", file_node(pattern(1500))}}),
            tree_of(dir.path()));
}

// A list file is read as bytes: a 0x1A, which would end a text-mode
// stream, is part of a name like any other byte.
TEST_F(WineTest, ListFilesWithCrLfAndWithLfSelectAlike) {
  const std::string archive =
      packed_layout({{"A.TXT", "alpha"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}});
  for (const std::string& list :
       {std::string("0\tA.TXT\r\n2\tC.TXT\r\n"), std::string("0\tA.TXT\n2\tC.TXT\n"),
        std::string("0\tA.TXT\x1A\r\n2\tC.TXT\r\n")}) {
    SCOPED_TRACE(list);
    TempDir dir;
    write_file(dir.file("X.ARC"), archive);
    write_file(dir.file("SEL.lst"), list);
    const WineRun run = run_wine({"X.ARC", "SEL.lst"}, dir.path());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(says().header() + says().extracting("A.TXT", 0, 3) + says().done() +
                  says().extracting("C.TXT", 2, 3) + says().done() + says().extract_summary(2),
              run.out);
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "C.TXT", "SEL.lst", "X.ARC"}),
              list_dir(dir.path()));
  }
}

// A list that a user may take for one but is not: reading stops, is told,
// and what was marked before is extracted; blank lines at the end are the
// normal end, and a byte-order mark at the start is no token.
TEST_F(WineTest, ListReadOnlyInPartIsTold) {
  const std::string archive =
      packed_layout({{"A.TXT", "alpha"}, {"B C.TXT", "beta"}, {"D.TXT", "delta"}});
  struct Case {
    const char* label;
    std::string list;
    std::string body;
    int status;
    Tree files;
  };
  const std::string extract_a = says().extracting("A.TXT", 0, 3) + says().done();
  const Case cases[] = {
      // Notepad's "UTF-8 with BOM": the mark before the first line is
      // skipped, and lines count from the first.
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "0\tA.TXT\r\n",
       extract_a + says().extract_summary(1),
       0,
       {{"A.TXT", file_node("alpha")}}},
      {"a byte-order mark, then a line that is no pair",
       "\xEF\xBB\xBF"
       "0\tA.TXT\r\nx\r\n",
       says().list_read_stopped("SEL.lst", 2) + extract_a + says().extract_summary(1),
       kExitFailed,
       {{"A.TXT", file_node("alpha")}}},
      {"the unedited list with a name holding a space",
       "0\tA.TXT\r\n1\tB C.TXT\r\n2\tD.TXT\r\n",
       says().list_read_stopped("SEL.lst", 2) + extract_a + says().extracting("B C.TXT", 1, 3) +
           says().done() + says().extract_summary(2),
       kExitFailed,
       {{"A.TXT", file_node("alpha")}, {"B C.TXT", file_node("beta")}}},
      {"trailing blank lines",
       "0\tA.TXT\r\n\r\n\r\n",
       extract_a + says().extract_summary(1),
       0,
       {{"A.TXT", file_node("alpha")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("X.ARC"), archive);
    write_file(dir.file("SEL.lst"), c.list);
    const WineRun run = run_wine({"X.ARC", "SEL.lst"}, dir.path());
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(says().header() + c.body, run.out);
    Tree expected = c.files;
    expected.insert({{"X.ARC", file_node(archive)}, {"SEL.lst", file_node(c.list)}});
    EXPECT_EQ(expected, tree_of(dir.path()));
  }
}

TEST_F(WineTest, ProgressLinesEndInALoneCarriageReturn) {
  TempDir dir;
  // 3,000 bytes: three chunks, 0 % and 34 % before the last; the second
  // member ends early and shows the share written before its last chunk.
  const std::string archive = archive_of(
      {{"LONG.BIN", 3000, data_start(2)}, {"CUT.BIN", 4000, data_start(2)}}, pattern(3000));
  write_file(dir.file("P.ARC"), archive);
  const WineRun run = run_wine({"P.ARC", "*"}, dir.path());
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(says().header() + says().extracting("LONG.BIN", 0, 2) + crlf("( 0%)\r(34%)\r(100%)\n") +
                says().extracting("CUT.BIN", 1, 2) + "( 0%)\r(26%)\r(51%)\r" +
                says().ends_early("CUT.BIN") + says().extract_summary(1),
            run.out);
  EXPECT_EQ(pattern(3000), read_file(dir.file("LONG.BIN")));
  EXPECT_EQ(pattern(3000), read_file(dir.file("CUT.BIN")));
}

// Complete where the offset lies in the archive, its end included.
TEST_F(WineTest, EmptyEntriesAreCompleteOnlyInsideTheArchive) {
  TempDir dir;
  const std::int64_t end = data_start(4) + 1;
  const std::string archive = archive_of(
      {{"BEFORE", 0, -1}, {"AT.END", 0, end}, {"PAST.END", 0, end + 1}, {"X", 1, end - 1}}, "x");
  write_file(dir.file("E.ARC"), archive);
  const WineRun run = run_wine({"E.ARC", "*"}, dir.path());
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(says().header() + says().extracting("BEFORE", 0, 4) + says().ends_early("BEFORE") +
                says().extracting("AT.END", 1, 4) + says().done() +
                says().extracting("PAST.END", 2, 4) + says().ends_early("PAST.END") +
                says().extracting("X", 3, 4) + says().done() + says().extract_summary(2),
            run.out);
  EXPECT_EQ((Tree{{"E.ARC", file_node(archive)},
                  {"BEFORE", file_node("")},
                  {"AT.END", file_node("")},
                  {"PAST.END", file_node("")},
                  {"X", file_node("x")}}),
            tree_of(dir.path()));
}

// Windows takes no control character in a file name, so such a member
// cannot be created, which stops extraction; the message shows each
// control byte as '?', and the list keeps the bytes.
TEST_F(WineTest, ControlBytesOfNamesShowAsQuestionMarks) {
  const std::string clear = "\x1b[2J\x1b[H";
  const std::string title = "\x1b]2;x\x07";
  const std::string archive = packed_layout({{"A.TXT", "alpha"}, {clear, "c"}, {title, "t"}});
  TempDir dir;
  write_file(dir.file("C.ARC"), archive);
  const WineRun listed = run_wine({"C.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(says().header() + says().list_summary(3), listed.out);
  const std::string list = "0\tA.TXT\r\n1\t" + clear + "\r\n2\t" + title + "\r\n";
  EXPECT_EQ(list, read_file(dir.file("C.lst")));
  const WineRun extracted = run_wine({"C.ARC", "*"}, dir.path());
  EXPECT_EQ(kExitFailed, extracted.status);
  EXPECT_EQ(says().header() + says().extracting("A.TXT", 0, 3) + says().done() +
                says().cannot_create("?[2J?[H") + says().extract_summary(1),
            extracted.out);
  EXPECT_EQ((Tree{{"C.ARC", file_node(archive)},
                  {"C.lst", file_node(list)},
                  {"A.TXT", file_node("alpha")}}),
            tree_of(dir.path()));
}

// Wine shows a Linux symbolic link of a directory as a reparse point, as
// Windows shows a symbolic link or a junction: a member through one is
// refused, wherever the link leads.
TEST_F(WineTest, MembersThroughDirectoryLinksAreRefused) {
  TempDir top;
  ASSERT_EQ(0, mkdir(top.file("work").c_str(), 0755));
  ASSERT_EQ(0, mkdir(top.file("outside").c_str(), 0755));
  ASSERT_EQ(0, mkdir(top.file("work/sub").c_str(), 0755));
  write_file(top.file("outside/victim"), "outside");
  ASSERT_EQ(0, symlink("../outside", top.file("work/rel").c_str()));
  ASSERT_EQ(0, symlink(top.file("outside").c_str(), top.file("work/abs").c_str()));
  ASSERT_EQ(0, symlink("sub", top.file("work/in").c_str()));
  const std::string archive = packed_layout({{"rel\\victim", "bad"},
                                             {"abs/victim", "bad"},
                                             {"in\\victim", "bad"},
                                             {"sub\\victim", "good"}});
  write_file(top.file("work/L.ARC"), archive);
  const WineRun run = run_wine({"L.ARC", "*"}, top.file("work"));
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(says().header() + says().unsafe_name("rel\\victim") + says().unsafe_name("abs/victim") +
                says().unsafe_name("in\\victim") + says().extracting("sub\\victim", 3, 4) +
                says().done() + says().extract_summary(1),
            run.out);
  EXPECT_EQ((Tree{{"outside", dir_node()},
                  {"outside/victim", file_node("outside")},
                  {"work", dir_node()},
                  {"work/L.ARC", file_node(archive)},
                  {"work/abs", link_node(top.file("outside"))},
                  {"work/in", link_node("sub")},
                  {"work/rel", link_node("../outside")},
                  {"work/sub", dir_node()},
                  {"work/sub/victim", file_node("good")}}),
            tree_of(top.path()));
}

// The folders of a member's name that are missing are made, one by one,
// with either separator; they get no line and are not counted. A file in
// their way stops the extraction, and a link in their way is refused with
// nothing made through it.
TEST_F(WineTest, MissingFoldersAreMade) {
  struct Row {
    const char* label;
    std::vector<Member> members;
    Tree before;  // from the sandbox root, besides work/ and work/D.ARC
    std::string body;
    int status;
    Tree after;  // what the run adds
  };
  const Row rows[] = {
      {"one level",
       {{"sub\\A.TXT", "a"}},
       {},
       says().extracting("sub\\A.TXT", 0, 1) + says().done() + says().extract_summary(1),
       0,
       {{"work/sub", dir_node()}, {"work/sub/A.TXT", file_node("a")}}},
      {"two levels, either separator",
       {{"sub\\deeper\\B", "b"}, {"sub/deeper/C", "c"}},
       {},
       says().extracting("sub\\deeper\\B", 0, 2) + says().done() +
           says().extracting("sub/deeper/C", 1, 2) + says().done() + says().extract_summary(2),
       0,
       {{"work/sub", dir_node()},
        {"work/sub/deeper", dir_node()},
        {"work/sub/deeper/B", file_node("b")},
        {"work/sub/deeper/C", file_node("c")}}},
      {"an existing folder",
       {{"SUB\\new\\X", "x"}},
       {{"work/SUB", dir_node()}},
       says().extracting("SUB\\new\\X", 0, 1) + says().done() + says().extract_summary(1),
       0,
       {{"work/SUB/new", dir_node()}, {"work/SUB/new/X", file_node("x")}}},
      {"a file in the way: later members are not tried",
       {{"F\\X.TXT", "x"}, {"C.TXT", "c"}},
       {{"work/F", file_node("a file")}},
       says().cannot_create("F\\X.TXT") + says().extract_summary(0),
       kExitFailed,
       {}},
      {"a link in the way: nothing made beyond it",
       {{"rel\\made\\x", "bad"}, {"OK.TXT", "ok"}},
       {{"outside", dir_node()}, {"work/rel", link_node("../outside")}},
       says().unsafe_name("rel\\made\\x") + says().extracting("OK.TXT", 1, 2) + says().done() +
           says().extract_summary(1),
       kExitFailed,
       {{"work/OK.TXT", file_node("ok")}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir top;
    ASSERT_EQ(0, mkdir(top.file("work").c_str(), 0755));
    test_support::make_tree(top.path(), row.before);
    const std::string archive = packed_layout(row.members);
    write_file(top.file("work/D.ARC"), archive);
    const WineRun run = run_wine({"D.ARC", "*"}, top.file("work"));
    EXPECT_EQ(row.status, run.status);
    EXPECT_EQ(says().header() + row.body, run.out);
    Tree expected = row.before;
    expected.insert(row.after.begin(), row.after.end());
    expected["work"] = dir_node();
    expected["work/D.ARC"] = file_node(archive);
    EXPECT_EQ(expected, tree_of(top.path()));
  }
}

// A file of several names at a member's name (nNumberOfLinks above 1) is
// replaced by a new file, so that its other names, here one outside the
// current folder, keep their bytes; a file of one name is truncated in
// place.
TEST_F(WineTest, AFileOfSeveralNamesIsReplacedNotWrittenThrough) {
  TempDir top;
  ASSERT_EQ(0, mkdir(top.file("work").c_str(), 0755));
  const std::string kept = "a backup of more bytes than the member";
  write_file(top.file("backup.txt"), kept);
  ASSERT_EQ(0, link(top.file("backup.txt").c_str(), top.file("work/README.TXT").c_str()));
  write_file(top.file("work/ONE.TXT"), kept);
  struct stat shared {};
  struct stat single {};
  ASSERT_EQ(0, stat(top.file("backup.txt").c_str(), &shared));
  ASSERT_EQ(0, stat(top.file("work/ONE.TXT").c_str(), &single));
  const std::string archive = packed_layout({{"README.TXT", "member"}, {"ONE.TXT", "one"}});
  write_file(top.file("work/D.ARC"), archive);
  const WineRun run = run_wine({"D.ARC", "*"}, top.file("work"));
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says().header() + says().extracting("README.TXT", 0, 2) + says().done() +
                says().extracting("ONE.TXT", 1, 2) + says().done() + says().extract_summary(2),
            run.out);
  EXPECT_EQ((Tree{{"backup.txt", file_node(kept)},
                  {"work", dir_node()},
                  {"work/D.ARC", file_node(archive)},
                  {"work/ONE.TXT", file_node("one")},
                  {"work/README.TXT", file_node("member")}}),
            tree_of(top.path()));
  struct stat after {};
  ASSERT_EQ(0, stat(top.file("backup.txt").c_str(), &after));
  EXPECT_EQ(shared.st_ino, after.st_ino);
  EXPECT_EQ(1U, after.st_nlink);
  ASSERT_EQ(0, stat(top.file("work/README.TXT").c_str(), &after));
  EXPECT_NE(shared.st_ino, after.st_ino);
  ASSERT_EQ(0, stat(top.file("work/ONE.TXT").c_str(), &after));
  EXPECT_EQ(single.st_ino, after.st_ino);
}

TEST_F(WineTest, ArchivePathAndBaseNameHoldingHyo) {
  TempDir dir;
  // The directory and the archive are named 表; the list file is 表.lst in
  // the current directory. Wine keeps Linux file names in UTF-8.
  ASSERT_EQ(0, mkdir(dir.file(hyo()).c_str(), 0755));
  write_file(dir.file(hyo() + "/" + hyo() + ".arc"), packed_layout({{"A.TXT", "alpha"}}));
  const std::string path = windows_path(dir.path()) + "\\" + hyo() + "\\" + hyo() + ".arc";
  const WineRun run = run_wine({path}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says().header() + says().list_summary(1), run.out);
  EXPECT_EQ((std::vector<std::string>{hyo(), hyo() + ".lst"}), list_dir(dir.path()));
  EXPECT_EQ("0\tA.TXT\r\n", read_file(dir.file(hyo() + ".lst")));

  const WineRun extracted = run_wine({path, hyo() + ".lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  EXPECT_EQ("alpha", read_file(dir.file("A.TXT")));
}

TEST_F(WineTest, UnsafeNamesAreSkippedAndTheRestExtracted) {
  TempDir top;
  const std::string work = top.file("work");
  ASSERT_EQ(0, mkdir(work.c_str(), 0755));
  const std::vector<std::string> unsafe = {
      "..\\UP.TXT",    "../UP2.TXT",  "a\\..\\..\\b", "\\ROOT.TXT", "/ROOT2.TXT",
      "\\\\SRV\\S\\X", "C:DRIVE.TXT", "Z:\\Z.TXT",    "NUL.TXT",    "com1"};
  std::vector<Member> members;
  members.reserve(unsafe.size() + 2);
  for (const std::string& name : unsafe) {
    members.push_back({name, "bad"});
  }
  members.push_back({"OK.TXT", "ok"});
  // Read with its 0x5C trail byte as a separator, this would end in "..".
  members.push_back({hyo_sjis() + "..", "trail byte, then dots"});
  write_file(top.file("work/U.ARC"), packed_layout(members));
  const WineRun run = run_wine({"U.ARC", "*"}, work);
  std::string expected = says().header();
  for (const std::string& name : unsafe) {
    expected += says().unsafe_name(name);
  }
  expected += says().extracting("OK.TXT", 10, 12) + says().done();
  expected += says().extracting(hyo_sjis() + "..", 11, 12) + says().done();
  expected += says().extract_summary(2);
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(expected, run.out);
  EXPECT_EQ((std::vector<std::string>{"work"}), list_dir(top.path()));
  // Windows drops trailing dots from a file name, and so does Wine.
  EXPECT_EQ((std::vector<std::string>{"OK.TXT", "U.ARC", hyo()}), list_dir(work));
  EXPECT_FALSE(file_exists("/ROOT.TXT"));
  EXPECT_FALSE(file_exists("/ROOT2.TXT"));
  EXPECT_FALSE(file_exists("/Z.TXT"));
  EXPECT_FALSE(file_exists(environment_value("WINEPREFIX") + "/drive_c/DRIVE.TXT"));
}

// A name that names no file once Windows has dropped the dots and spaces
// that end its last component is skipped, and the run goes on; every
// other component is made without its own, and checked as made; the
// console devices and COM0 and LPT0 are unsafe.
TEST_F(WineTest, NamesOfNoFileAreSkippedAndTheRestExtracted) {
  TempDir top;
  const std::string work = top.file("work");
  ASSERT_EQ(0, mkdir(work.c_str(), 0755));
  const std::vector<std::string> no_file = {"G\\", "x/ ", "f/", "a/.", "  .", "F\\. "};
  const std::vector<std::string> unsafe = {"CONIN$", "conout$.txt", "CONERR$", "COM0", "LPT0.TXT"};
  std::vector<Member> members;
  members.reserve(no_file.size() + unsafe.size() + 2);
  for (const std::string& name : no_file) {
    members.push_back({name, "none"});
  }
  for (const std::string& name : unsafe) {
    members.push_back({name, "bad"});
  }
  members.push_back({"a /B.TXT", "b"});
  members.push_back({"D.TXT.", "d"});
  write_file(top.file("work/N.ARC"), packed_layout(members));
  const WineRun run = run_wine({"N.ARC", "*"}, work);
  std::string expected = says().header();
  for (const std::string& name : no_file) {
    expected += says().names_no_file(name);
  }
  for (const std::string& name : unsafe) {
    expected += says().unsafe_name(name);
  }
  const int count = static_cast<int>(members.size());
  expected += says().extracting("a /B.TXT", count - 2, count) + says().done();
  expected += says().extracting("D.TXT.", count - 1, count) + says().done();
  expected += says().extract_summary(2);
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(expected, run.out);
  EXPECT_EQ((std::vector<std::string>{"D.TXT", "N.ARC", "a"}), list_dir(work));
  EXPECT_EQ("b", read_file(top.file("work/a/B.TXT")));
}

TEST_F(WineTest, TheArchiveInAnotherLetterCaseIsKeptIntact) {
  TempDir dir;
  const std::string archive =
      packed_layout({{"data.arc", "x"}, {"Data.Arc", "y"}, {"DATA.ARC", "z"}, {"OK.TXT", "ok"}});
  write_file(dir.file("DATA.ARC"), archive);
  // The archive named in lower case too: Wine, like Windows, finds it.
  for (const char* spelling : {"DATA.ARC", "data.arc"}) {
    SCOPED_TRACE(spelling);
    const WineRun run = run_wine({spelling, "*"}, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says().header() + says().archive_itself("data.arc") +
                  says().archive_itself("Data.Arc") + says().archive_itself("DATA.ARC") +
                  says().extracting("OK.TXT", 3, 4) + says().done() + says().extract_summary(1),
              run.out);
    EXPECT_EQ(archive, read_file(dir.file("DATA.ARC")));
    EXPECT_EQ((std::vector<std::string>{"DATA.ARC", "OK.TXT"}), list_dir(dir.path()));
  }
}

}  // namespace
