// zorarc.exe end to end under Wine, its standard output a pipe as in a script
// on a Japanese Windows system: the messages as Shift_JIS bytes through a text
// stream (CR LF, with the progress lines' lone CR), CR LF list files, names
// holding 表 (0x95 0x5C), unsafe names and the archive's own name in another
// letter case. wine_console_test.cpp shows the same program in a console.
//
// Wine must find ANSI code page 932 (LANG and LC_ALL a Japanese UTF-8 locale)
// and a started WINEPREFIX; tests/legs/windows.sh provides both.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/wine/wine_support.h"
#include "tools/arc_writer.h"

namespace {

using arc_writer::build_archive;
using arc_writer::Member;
using test_support::file_exists;
using test_support::header_text;
using test_support::list_dir;
using test_support::read_file;
using test_support::sjis;
using test_support::TempDir;
using test_support::write_file;

// 表 in UTF-8, as Linux file names hold it, and in Shift_JIS, as the archive
// and the Windows program see it.
std::string hyo() { return "表"; }
std::string hyo_sjis() { return "\x95\x5C"; }

using WineRun = test_support::RunResult;
using wine_support::environment_value;
using wine_support::windows_path;

// Runs zorarc.exe under Wine with `args` in `cwd`. Arguments are UTF-8, as a
// Linux shell passes them; Wine hands them to the program in code page 932.
// The exit status of the program's -1 is 255.
WineRun run_wine(const std::vector<std::string>& args, const std::string& cwd) {
  test_support::RunOptions options;
  options.locale = environment_value("LC_ALL");
  options.command = {"/usr/bin/wine", ZORARC_WINDOWS_EXE};
  options.environment = wine_support::wine_environment();
  return test_support::run_zorarc(args, cwd, options);
}

// What the pipe receives for a UTF-8 text: Shift_JIS, CR LF.
std::string console(const std::string& utf8) { return wine_support::shift_jis_stream(utf8); }

std::string header() { return console(header_text()); }

std::string pattern(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    bytes += static_cast<char>('A' + i % 26);
  }
  return bytes;
}

class WineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { wine_support::expect_wine_environment(); }
};

TEST_F(WineTest, Usage) {
  TempDir dir;
  const WineRun run = run_wine({}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(header() + console("\n"
                               "Usege: アーカイブ内ファイルのリスト出力   zorarc <arcfile>\n"
                               "       アーカイブ内ファイルの取り出し     zorarc <arcfile> "
                               "<listfile>\n"
                               "       (リストファイルに '*' を指定すると全ファイル展開)\n"),
            run.out);
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST_F(WineTest, FailureMessages) {
  const std::string good = build_archive({{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string message;  // after the header, UTF-8
  };
  const Case cases[] = {
      {"not .arc", {"DATA.DAT"}, "このファイルの拡張子は.arcではありません.\n"},
      {"no extension", {"DATA"}, "このファイルの拡張子は.arcではありません.\n"},
      {"missing archive, path as typed",
       {hyo() + "\\NO.ARC"},
       "ファイル[" + hyo() + "\\NO.ARC]をオープンできません.\n"},
      {"short directory", {"SHORT.ARC"}, "ファイルリストの読み込みに失敗しました.\n"},
      {"list file cannot be created",
       {"BLOCKED.ARC"},
       "ARCファイル[BLOCKED.lst]をオープンできません.\n"},
      {"list file cannot be opened",
       {"GOOD.ARC", "NONE.lst"},
       "リストファイル[NONE.lst]をオープンできません.\n"},
      {"numbers not in the archive",
       {"GOOD.ARC", "BAD.lst"},
       "リストファイルの番号のうち2個はアーカイブにありません.\n"
       "\n全部で0個のファイルを出力しました.\n"},
      {"member cannot be created",
       {"NODIR.ARC", "*"},
       "ファイル[NODIR\\A.TXT]を作成できません.\n"
       "\n全部で0個のファイルを出力しました.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("SHORT.ARC"), good.substr(0, 30));
    write_file(dir.file("GOOD.ARC"), good);
    write_file(dir.file("BLOCKED.ARC"), good);
    ASSERT_EQ(0, mkdir(dir.file("BLOCKED.lst").c_str(), 0755));
    write_file(dir.file("BAD.lst"), "2\tX\r\n-1\tY\r\n");
    write_file(dir.file("NODIR.ARC"), build_archive({{"NODIR\\A.TXT", "x"}, {"B.TXT", "y"}}));
    const std::vector<std::string> before = list_dir(dir.path());
    const WineRun run = run_wine(c.args, dir.path());
    EXPECT_EQ(255, run.status);
    EXPECT_EQ(header() + console(c.message), run.out);
    EXPECT_EQ(before, list_dir(dir.path()));
  }
}

TEST_F(WineTest, ListModeWritesCrLfLinesAndTheyReadBack) {
  TempDir dir;
  const std::string archive = build_archive(
      {{"A.TXT", "alpha"}, {hyo_sjis() + ".TXT", "hyo"}, {"ABCDEFGH.BIN", pattern(1500)}});
  write_file(dir.file("DATA.ARC"), archive);
  const WineRun listed = run_wine({"DATA.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(header() + console("\n全部で3個のファイルがあります.\n"), listed.out);
  EXPECT_EQ("0\tA.TXT\r\n1\t" + hyo_sjis() + ".TXT\r\n2\tABCDEFGH.BIN\r\n",
            read_file(dir.file("DATA.lst")));

  const WineRun extracted = run_wine({"DATA.ARC", "DATA.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  EXPECT_EQ(header() + console("A.TXTを取り出しています(0/3)...\n(100%)\n" + hyo() +
                               ".TXTを取り出しています(1/3)...\n(100%)\n"
                               "ABCDEFGH.BINを取り出しています(2/3)...\n( 0%)\r(100%)\n"
                               "\n全部で3個のファイルを出力しました.\n"),
            extracted.out);
  EXPECT_EQ("hyo", read_file(dir.file(hyo() + ".TXT")));
  EXPECT_EQ(pattern(1500), read_file(dir.file("ABCDEFGH.BIN")));
}

TEST_F(WineTest, ListFilesWithCrLfAndWithLfSelectAlike) {
  const std::string archive =
      build_archive({{"A.TXT", "alpha"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}});
  for (const std::string& list :
       {std::string("0\tA.TXT\r\n2\tC.TXT\r\n"), std::string("0\tA.TXT\n2\tC.TXT\n")}) {
    SCOPED_TRACE(list);
    TempDir dir;
    write_file(dir.file("X.ARC"), archive);
    write_file(dir.file("SEL.lst"), list);
    const WineRun run = run_wine({"X.ARC", "SEL.lst"}, dir.path());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(header() + console("A.TXTを取り出しています(0/3)...\n(100%)\n"
                                 "C.TXTを取り出しています(2/3)...\n(100%)\n"
                                 "\n全部で2個のファイルを出力しました.\n"),
              run.out);
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "C.TXT", "SEL.lst", "X.ARC"}),
              list_dir(dir.path()));
  }
}

TEST_F(WineTest, ProgressLinesEndInALoneCarriageReturn) {
  TempDir dir;
  // 3,000 bytes: three chunks, 0 % and 34 % before the last; the second
  // member ends early and shows the share written before its last chunk.
  std::string archive;
  arc_writer::put_int32(&archive, 2);
  arc_writer::put_entry(&archive, "LONG.BIN", 3000, 44);
  arc_writer::put_entry(&archive, "CUT.BIN", 4000, 44);
  archive += pattern(3000);
  write_file(dir.file("P.ARC"), archive);
  const WineRun run = run_wine({"P.ARC", "*"}, dir.path());
  EXPECT_EQ(255, run.status);
  EXPECT_EQ(header() + console("LONG.BINを取り出しています(0/2)...\n( 0%)\r(34%)\r(100%)\n"
                               "CUT.BINを取り出しています(1/2)...\n( 0%)\r(26%)\r(51%)\r"
                               "ファイル[CUT.BIN]のデータが途中で終わっています.\n"
                               "\n全部で1個のファイルを出力しました.\n"),
            run.out);
  EXPECT_EQ(pattern(3000), read_file(dir.file("LONG.BIN")));
  EXPECT_EQ(pattern(3000), read_file(dir.file("CUT.BIN")));
}

TEST_F(WineTest, ArchivePathAndBaseNameHoldingHyo) {
  TempDir dir;
  // The directory and the archive are named 表; the list file is 表.lst in
  // the current directory. Wine keeps Linux file names in UTF-8.
  ASSERT_EQ(0, mkdir(dir.file(hyo()).c_str(), 0755));
  write_file(dir.file(hyo() + "/" + hyo() + ".arc"), build_archive({{"A.TXT", "alpha"}}));
  const std::string path = windows_path(dir.path()) + "\\" + hyo() + "\\" + hyo() + ".arc";
  const WineRun run = run_wine({path}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(header() + console("\n全部で1個のファイルがあります.\n"), run.out);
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
  write_file(top.file("work/U.ARC"), build_archive(members));
  const WineRun run = run_wine({"U.ARC", "*"}, work);
  std::string expected;
  for (const std::string& name : unsafe) {
    expected += "ファイル[" + name + "]は安全でない名前のため取り出しません.\n";
  }
  expected += "OK.TXTを取り出しています(10/12)...\n(100%)\n";
  expected += hyo() + "..を取り出しています(11/12)...\n(100%)\n";
  expected += "\n全部で2個のファイルを出力しました.\n";
  EXPECT_EQ(255, run.status);
  EXPECT_EQ(header() + console(expected), run.out);
  EXPECT_EQ((std::vector<std::string>{"work"}), list_dir(top.path()));
  // Windows drops trailing dots from a file name, and so does Wine.
  EXPECT_EQ((std::vector<std::string>{"OK.TXT", "U.ARC", hyo()}), list_dir(work));
  EXPECT_FALSE(file_exists("/ROOT.TXT"));
  EXPECT_FALSE(file_exists("/ROOT2.TXT"));
  EXPECT_FALSE(file_exists("/Z.TXT"));
  EXPECT_FALSE(file_exists(environment_value("WINEPREFIX") + "/drive_c/DRIVE.TXT"));
}

TEST_F(WineTest, TheArchiveInAnotherLetterCaseIsKeptIntact) {
  TempDir dir;
  const std::string archive =
      build_archive({{"data.arc", "x"}, {"Data.Arc", "y"}, {"DATA.ARC", "z"}, {"OK.TXT", "ok"}});
  write_file(dir.file("DATA.ARC"), archive);
  // The archive named in lower case too: Wine, like Windows, finds it.
  for (const char* spelling : {"DATA.ARC", "data.arc"}) {
    SCOPED_TRACE(spelling);
    const WineRun run = run_wine({spelling, "*"}, dir.path());
    EXPECT_EQ(255, run.status);
    EXPECT_EQ(header() + console("ファイル[data.arc]はアーカイブ自身のため取り出しません.\n"
                                 "ファイル[Data.Arc]はアーカイブ自身のため取り出しません.\n"
                                 "ファイル[DATA.ARC]はアーカイブ自身のため取り出しません.\n"
                                 "OK.TXTを取り出しています(3/4)...\n(100%)\n"
                                 "\n全部で1個のファイルを出力しました.\n"),
              run.out);
    EXPECT_EQ(archive, read_file(dir.file("DATA.ARC")));
    EXPECT_EQ((std::vector<std::string>{"DATA.ARC", "OK.TXT"}), list_dir(dir.path()));
  }
}

}  // namespace
