// zorarc -C DIR end to end on every runner, Wine's too: the members land
// beneath DIR by the rules of the current directory, the archive and a
// list are named from the current directory, DIR must be a folder, and
// the forms that write no member refuse it. And on Linux, as an attacker
// would try it: DIR a link (followed, as tar follows it), a link inside DIR
// (never followed), and DIR swapped for a link while the run goes on.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Directory = test_support::RunnerTest;
using Args = std::vector<std::string>;

std::vector<Member> small_members() {
  return {{"A.TXT", "alpha"}, {"sub\\B.TXT", "beta"}, {"../UP.TXT", "up"}};
}

TEST_P(Directory, MembersLandBeneathIt) {
  const std::string archive = packed_layout(small_members());
  struct Case {
    const char* what;
    Args args;
  };
  const Case cases[] = {
      {"the list-file form of extraction", {"-C", "out", "G.ARC", "*"}},
      {"the argument glued on", {"-Cout", "G.ARC", "*"}},
      {"with -x", {"-x", "-C", "out", "G.ARC"}},
      {"a list named from the current directory", {"-C", "out", "G.ARC", "SEL.lst"}},
      {"the archive named from the current directory", {"-C", "out", "arc/G.ARC", "*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    make_dir(box.file("out"));
    make_dir(box.file("arc"));
    write_file(box.file("G.ARC"), archive);
    write_file(box.file("arc/G.ARC"), archive);
    write_file(box.file("SEL.lst"), "0\tA.TXT\n1\tsub\\B.TXT\n2\t../UP.TXT\n");
    Tree after = tree_of(box.cwd());
    const auto result = run(c.args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);  // ../UP.TXT stays out
    EXPECT_EQ(
        output(says.extracting("A.TXT", 0, 3) + says.done() + says.extracting("sub\\B.TXT", 1, 3) +
               says.done() + says.unsafe_name("../UP.TXT") + says.extract_summary(2)),
        result.out);
    after["out/A.TXT"] = file_node("alpha");
    after["out/sub"] = dir_node();
    after["out/sub/B.TXT"] = file_node("beta");
    EXPECT_EQ(after, tree_of(box.cwd()));
    EXPECT_FALSE(file_exists(box.file("UP.TXT")));
  }
}

TEST_P(Directory, IsRefusedWhereNoMemberIsWritten) {
  const std::string archive = packed_layout(small_members());
  struct Case {
    const char* what;
    Args args;
    std::string body;
  };
  const Case cases[] = {
      {"a folder that is not there",
       {"-C", "missing", "G.ARC", "*"},
       says.cannot_open_directory("missing")},
      {"a file", {"-C", "G.ARC", "G.ARC", "*"}, says.cannot_open_directory("G.ARC")},
      {"list mode", {"-C", "out", "G.ARC"}, says.option_not_in_form("-C")},
      {"-l", {"-l", "-C", "out", "G.ARC"}, says.options_together("-l", "-C")},
      {"-t", {"-C", "out", "-t", "G.ARC"}, says.options_together("-t", "-C")},
      {"no folder given", {"-C"}, says.option_needs_argument("-C")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    make_dir(box.file("out"));
    write_file(box.file("G.ARC"), archive);
    const Tree before = tree_of(box.cwd());
    const auto result = run(c.args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(c.body), result.out);
    EXPECT_EQ(before, tree_of(box.cwd()));
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, Directory, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

// ---- Links, on Linux ----------------------------------------------------------

// The native build's alone: Wine shows a POSIX link as no Windows file.
#ifndef ZORARC_TEST_UNDER_WINE

using DirectoryLinks = test_support::RunnerTest;

// DIR itself a link: followed, as tar follows it. A link inside DIR on a
// member's way: refused as ever, and nothing written where it leads.
TEST_P(DirectoryLinks, DirIsFollowedAndNothingInsideIs) {
  const std::string archive = packed_layout({{"A.TXT", "alpha"}, {"in/B.TXT", "beta"}});
  Sandbox box;
  make_dir(box.file("real"));
  make_dir(box.file("elsewhere"));
  make_link("real", box.file("out"));
  make_link("../elsewhere", box.file("real/in"));
  write_file(box.file("G.ARC"), archive);
  Tree after = tree_of(box.cwd());
  const auto result = run({"-C", "out", "G.ARC", "*"}, box.cwd());
  EXPECT_EQ(kExitFailed, result.status);
  EXPECT_EQ(output(says.extracting("A.TXT", 0, 2) + says.done() + says.unsafe_name("in/B.TXT") +
                   says.extract_summary(1)),
            result.out);
  after["real/A.TXT"] = file_node("alpha");
  EXPECT_EQ(after, tree_of(box.cwd()));
}

// DIR renamed away and a link to elsewhere put at its name while the run
// is under way: the members go on landing in the folder that was opened.
// The run stops on a full pipe in the first member's figures, so that the
// swap comes before the second member.
TEST_P(DirectoryLinks, DirSwappedDuringTheRunKeepsTheFolderOpened) {
  const std::string big = member_bytes(4 << 20, 7);
  const std::string archive = packed_layout({{"BIG.BIN", big}, {"LATE.TXT", "late"}});
  Sandbox box;
  make_dir(box.file("out"));
  make_dir(box.file("elsewhere"));
  write_file(box.file("G.ARC"), archive);
  RunOptions options;
  options.locale = GetParam().locale;
  test_support::RunningProgram running({"-C", "out", "G.ARC", "*"}, box.cwd(), options);
  std::string seen;
  while (seen.find("BIG.BIN") == std::string::npos) {
    const std::string more = running.read_output(64);
    ASSERT_NE("", more);
    seen += more;
  }
  ASSERT_EQ(0, std::rename(box.file("out").c_str(), box.file("opened").c_str()));
  make_link("elsewhere", box.file("out"));
  EXPECT_EQ(0, running.finish());
  EXPECT_EQ(big, read_file(box.file("opened/BIG.BIN")));
  EXPECT_EQ("late", read_file(box.file("opened/LATE.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, list_dir(box.file("elsewhere")));
}

INSTANTIATE_TEST_SUITE_P(Runners, DirectoryLinks,
                         ::testing::ValuesIn(test_support::native_runners()),
                         test_support::runner_name);

#endif  // ZORARC_TEST_UNDER_WINE

}  // namespace
