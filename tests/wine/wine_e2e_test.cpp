// zorarc.exe end to end under Wine, its standard output a pipe as in a
// script on a Japanese Windows system (wine_console_test.cpp shows it in a
// console), in what is Windows' alone: the messages as Shift_JIS bytes
// through a text stream (CR LF, with the progress lines' lone CR), CR LF
// list files read and written as bytes, names holding 表 (0x95 0x5C), the
// archive's own name in another letter case, control bytes that no file
// name may hold, and links of directories as reparse points. The tables
// that every runner runs, Wine's too, are in tests/e2e/ (commands_test.cpp,
// malformed_test.cpp, extract_paths_test.cpp, zorarc_options_test.cpp), built again with the Wine
// runner (wine_*_test).
//
// Wine must find ANSI code page 932 (LANG and LC_ALL a Japanese UTF-8 locale)
// and a started WINEPREFIX; tests/legs/windows.sh provides both.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/wine/wine_support.h"

namespace {

using arc_writer::archive_of;
using arc_writer::data_start;
using wine_support::hyo;
using wine_support::hyo_sjis;
using wine_support::windows_path;

using WineRun = test_support::RunResult;

// Runs zorarc.exe under Wine with `args` in `cwd`.
WineRun run_wine(const std::vector<std::string>& args, const std::string& cwd) {
  return wine_support::run_under_wine(ZORARC_WINDOWS_EXE, args, cwd);
}

using wine_support::says;

using WineTest = wine_support::WineSuite;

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

// The list is written beside the one it replaces and renamed over it.
TEST_F(WineTest, ListModeWritesCrLfLinesAndTheyReadBack) {
  TempDir dir;
  const std::string archive = packed_layout(
      {{"A.TXT", "alpha"}, {hyo_sjis() + ".TXT", "hyo"}, {"ABCDEFGH.BIN", pattern(1500)}});
  write_file(dir.file("DATA.ARC"), archive);
  const std::string earlier = "an earlier list, longer than the new one\r\n\r\n\r\n";
  write_file(dir.file("DATA.lst"), earlier);
  const WineRun listed = run_wine({"DATA.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(says().header() + says().list_summary(3) + says().kept_list("DATA.lst.bak"),
            listed.out);
  const std::string list = "0\tA.TXT\r\n1\t" + hyo_sjis() + ".TXT\r\n2\tABCDEFGH.BIN\r\n";
  EXPECT_EQ((Tree{{"DATA.ARC", file_node(archive)},
                  {"DATA.lst", file_node(list)},
                  {"DATA.lst.bak", file_node(earlier)}}),
            tree_of(dir.path()));
  // Listed again, the same list is replaced with no copy kept.
  const WineRun again = run_wine({"DATA.ARC"}, dir.path());
  EXPECT_EQ(says().header() + says().list_summary(3), again.out);
  EXPECT_EQ(earlier, read_file(dir.file("DATA.lst.bak")));

  const WineRun extracted = run_wine({"DATA.ARC", "DATA.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  EXPECT_EQ(says().header() + says().extracting("A.TXT", 0, 3) + says().done() +
                says().extracting(hyo_sjis() + ".TXT", 1, 3) + says().done() +
                says().extracting("ABCDEFGH.BIN", 2, 3) + crlf("( 0%)\r(100%)\n") +
                says().extract_summary(3),
            extracted.out);
  EXPECT_EQ((Tree{{"DATA.ARC", file_node(archive)},
                  {"DATA.lst", file_node(list)},
                  {"DATA.lst.bak", file_node(earlier)},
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
