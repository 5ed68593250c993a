// Both programs' command line on every runner, Wine's too: usage, --help
// and --version, and each failure that ends a run before any member is
// written, told by its message, its status and a sandbox left as it was.
// A row says what each system makes of its case where the two differ.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Names = std::vector<std::string>;

using Commands = test_support::RunnerTest;

TEST_P(Commands, NoArgumentPrintsUsage) {
  Sandbox box;
  const auto result = run({}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(says.usage()), result.out);
  EXPECT_EQ(Names{}, list_dir(box.cwd()));
}

TEST_P(Commands, PackerWithoutArgumentsShowsUsage) {
  Sandbox box;
  const RunResult run = pack({}, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says.pack_header() + says.pack_usage(), run.out);
  EXPECT_EQ(Tree{}, tree_of(box.cwd()));
}

TEST_P(Commands, ArchiveWithNothingToPutInItIsRefusedWithUsage) {
  // A command line cut short: an existing archive must not turn empty.
  Sandbox box;
  write_file(box.file("OLD.ARC"), packed_layout({{"A", "alpha"}}));
  const Tree before = tree_of(box.root());
  for (const char* archive : {"OLD.ARC", "NEW.ARC", "NEW.DAT"}) {
    SCOPED_TRACE(archive);
    const RunResult run = pack({archive}, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + says.pack_usage(), run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

// Both programs' frame: --help and -h alone are a run without arguments,
// --version alone names the release after the banner. Both programs read
// them among their options, before the archive.
TEST_P(Commands, HelpAndVersionOfBothPrograms) {
  const std::string zorarc_usage = says.header() + says.help();
  const std::string pack_usage = says.pack_header() + says.pack_help();
  struct Case {
    bool packer;  // zorarc-pack, else zorarc
    Names args;
    std::string out;
    int status;
  };
  // "/?" asks Windows programs for their usage; on Linux it is a path.
  const std::string asked_zorarc = windows() ? zorarc_usage : says.header() + says.not_arc();
  const std::string asked_pack = windows() ? pack_usage : says.pack_header() + says.pack_usage();
  const int asked_status = windows() ? 0 : kExitFailed;
  const Case cases[] = {
      {false, {"--help"}, zorarc_usage, 0},
      {false, {"-h"}, zorarc_usage, 0},
      {false, {"-?"}, zorarc_usage, 0},
      {false, {"-n", "-?", "DATA.ARC"}, zorarc_usage, 0},
      {false, {"/?"}, asked_zorarc, asked_status},
      {false, {"--version"}, says.header() + says.release_line("zorarc"), 0},
      {false, {"--help", "SEL.lst"}, zorarc_usage, 0},
      {false, {"-h", "-h"}, zorarc_usage, 0},
      {false, {"--version", "SEL.lst"}, says.header() + says.release_line("zorarc"), 0},
      {false, {"--HELP"}, says.header() + says.unknown_option("--HELP") + says.help(), kExitFailed},
      {false, {"-help"}, zorarc_usage, 0},
      {false, {"-V"}, says.header() + says.unknown_option("-V") + says.help(), kExitFailed},
      // An archive first, even one that begins with '-', is read as ever.
      {false, {"-h.arc"}, says.header() + says.cannot_open("-h.arc"), kExitFailed},
      {false, {"SEL.lst", "--help"}, says.header() + says.not_arc(), kExitFailed},
      {true, {"--help"}, pack_usage, 0},
      {true, {"-h"}, pack_usage, 0},
      {true, {"-?"}, pack_usage, 0},
      {true, {"/?"}, asked_pack, asked_status},
      {true, {"--version"}, says.pack_header() + says.release_line("zorarc-pack"), 0},
      {true, {"--help", "A.TXT"}, pack_usage, 0},
      {true, {"--version", "A.TXT"}, says.pack_header() + says.release_line("zorarc-pack"), 0},
      {true,
       {"--Version"},
       says.pack_header() + says.unknown_option("--Version") + says.pack_help(),
       kExitFailed},
      {true,
       {"-v"},
       says.pack_header() + says.unknown_option("-v") + says.pack_help(),
       kExitFailed},
      // An archive first, even one that begins with '-', is read as ever.
      {true, {"-v.arc"}, says.pack_header() + says.pack_usage(), kExitFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.packer ? "zorarc-pack" : "zorarc") + testing::PrintToString(c.args));
    Sandbox box;
    write_file(box.file("A.TXT"), "alpha");
    write_file(box.file("SEL.lst"), "0\tA.TXT\n");
    const Tree before = tree_of(box.root());
    const auto result = c.packer ? pack(c.args, box.cwd()) : run(c.args, box.cwd());
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

// 表 as a Linux command line holds it (UTF-8), and as the Windows program
// gets it (code page 932): its trail byte is a backslash.
const char kHyo[] = "\xE8\xA1\xA8";
const char kHyoSjis[] = "\x95\x5C";

// Failures that leave every file as it was: the archive's name, an archive
// or list that cannot be opened or made, numbers that the archive does not
// hold, and a member whose folder is a file.
TEST_P(Commands, FailureMessages) {
  const std::string good = packed_layout({{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  struct Case {
    const char* label;
    Names args;
    std::string message;  // after the header
    // What Windows prints instead, when it differs.
    std::string on_windows = "";
    // Windows' alone: a backslash separates folders there, and only there.
    bool windows_only = false;
  };
  const Case cases[] = {
      {"not .arc", {"DATA.DAT"}, says.not_arc()},
      {"no extension", {"DATA"}, says.not_arc()},
      // Linux prints the bytes typed; Windows gets them in code page 932.
      {"missing archive, path as typed",
       {std::string(kHyo) + "\\NO.ARC"},
       says.cannot_open(std::string(kHyo) + "\\NO.ARC"),
       says.cannot_open(std::string(kHyoSjis) + "\\NO.ARC")},
      // POSIX opens a directory as a file and fails to read it; Windows
      // cannot open it.
      {"the archive is a directory", {"DIR.ARC"}, says.load_failed(), says.cannot_open("DIR.ARC")},
      {"the archive is a directory, extract mode",
       {"DIR.ARC", "*"},
       says.load_failed(),
       says.cannot_open("DIR.ARC")},
      {"the list name is a directory", {"BLOCKED.ARC"}, says.cannot_create_list("BLOCKED.lst")},
      {"list file cannot be opened", {"GOOD.ARC", "NONE.lst"}, says.cannot_open_list("NONE.lst")},
      {"numbers not in the archive",
       {"GOOD.ARC", "BAD.lst"},
       says.unknown_numbers(2) + says.extract_summary(0)},
      {"member cannot be created: a file where its folder would be",
       {"INWAY.ARC", "*"},
       says.cannot_create("INWAY/A.TXT") + says.extract_summary(0)},
      {"member cannot be created: a file where its folder would be, a backslash between",
       {"INWAY2.ARC", "*"},
       "",
       says.cannot_create("INWAY\\A.TXT") + says.extract_summary(0),
       true},
  };
  for (const Case& c : cases) {
    if (c.windows_only && !windows()) {
      continue;
    }
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("GOOD.ARC"), good);
    write_file(box.file("BLOCKED.ARC"), good);
    make_dir(box.file("BLOCKED.lst"));
    write_file(box.file("BLOCKED.lst/EARLIER"), "left as it was");
    make_dir(box.file("DIR.ARC"));
    write_file(box.file("BAD.lst"), "2\tX\r\n-1\tY\r\n");
    write_file(box.file("INWAY"), "a file");
    write_file(box.file("INWAY.ARC"), packed_layout({{"INWAY/A.TXT", "x"}, {"B.TXT", "y"}}));
    write_file(box.file("INWAY2.ARC"), packed_layout({{"INWAY\\A.TXT", "x"}, {"B.TXT", "y"}}));
    const Tree before = tree_of(box.root());
    const auto result = run(c.args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(windows() && !c.on_windows.empty() ? c.on_windows : c.message), result.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, Commands, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

}  // namespace
