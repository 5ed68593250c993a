// zorarc's options end to end on every runner, Wine's too: how the
// command line is read (getopt's rules, and an archive first as ever),
// extraction that keeps what is there (-n), the listing (-l) and the test
// (-t).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using arc_writer::archive_of;
using arc_writer::data_start;
using test_support::make_node;

using Options = test_support::RunnerTest;
using Args = std::vector<std::string>;

// Stands where a list file's name would go and asks for the whole archive instead of a selection.
const char kAll[] = "*";

// Three members; the list shows them as kSmallList.
std::string small_archive() {
  // The sizes matter to the tests below: 10 bytes, then 1500, then an empty member last, 1510
  // bytes of data in all. Since C.TXT adds nothing, bytes cut from the end of the archive come out
  // of B.BIN.
  return packed_layout(
      {{"A.TXT", member_bytes(10, 1)}, {"B.BIN", member_bytes(1500, 2)}, {"C.TXT", ""}});
}
// One line for each member: its index from 0, a tab, its name. It must be kept in step with
// small_archive().
const char kSmallList[] = "0\tA.TXT\n1\tB.BIN\n2\tC.TXT\n";

// Each row runs in a fresh sandbox and is checked by status, by output and by the whole tree, so a
// refused command line must also leave the directory as it was.
TEST_P(Options, CommandLinesAreReadAsGetoptReadsThem) {
  const std::string listed = says.list_summary(3);
  const std::string usage = says.usage();
  struct Case {
    const char* what;
    Args args;
    std::string body;  // after the banner and title
    int status;
    bool writes_list;  // DATA.lst appears
  };
  // Where two complaints are possible, the row fixes which one wins: "-z --help" reports -z and
  // fails, while "-n --help" shows the help with status 0, even though an archive follows.
  const Case cases[] = {
      {"options and no archive", {"-n"}, usage, kExitFailed, false},
      {"-l and no archive", {"-l", "--"}, usage, kExitFailed, false},
      {"an option the program lacks",
       {"-z", "DATA.ARC"},
       says.unknown_option("-z") + says.help(),
       kExitFailed,
       false},
      {"flags combine, each one read",
       {"-nz", "DATA.ARC", kAll},
       says.unknown_option("-z") + says.help(),
       kExitFailed,
       false},
      {"a long option of another program",
       {"--replace", "DATA.ARC"},
       says.unknown_option("--replace") + says.help(),
       kExitFailed,
       false},
      {"long options are spelled out",
       {"--hel", "DATA.ARC"},
       says.unknown_option("--hel") + says.help(),
       kExitFailed,
       false},
      {"-- ends the options", {"--", "DATA.ARC"}, listed, 0, true},
      {"a lone - is no option but the archive",
       {"-", "DATA.ARC"},
       says.not_arc(),
       kExitFailed,
       false},
      {"after the archive nothing is an option",
       {"DATA.ARC", "-l"},
       says.cannot_open_list("-l"),
       kExitFailed,
       false},
      {"-l and -t are two forms",
       {"-lt", "DATA.ARC"},
       says.options_together("-l", "-t"),
       kExitFailed,
       false},
      {"-l takes no list",
       {"-l", "DATA.ARC", "SEL.lst"},
       says.option_not_in_form("-l"),
       kExitFailed,
       false},
      {"-t takes no list",
       {"-t", "DATA.ARC", kAll},
       says.option_not_in_form("-t"),
       kExitFailed,
       false},
      {"-n keeps files that extraction writes",
       {"-n", "DATA.ARC"},
       says.option_not_in_form("-n"),
       kExitFailed,
       false},
      {"-n is no listing's",
       {"-l", "-n", "DATA.ARC"},
       says.options_together("-l", "-n"),
       kExitFailed,
       false},
      {"-q quiets extraction alone",
       {"-q", "DATA.ARC"},
       says.option_not_in_form("-q"),
       kExitFailed,
       false},
      {"-q is no test's",
       {"-tq", "DATA.ARC"},
       says.options_together("-t", "-q"),
       kExitFailed,
       false},
      {"help among the options", {"-n", "--help", "DATA.ARC"}, says.help(), 0, false},
      {"an option that is not the program's comes first",
       {"-z", "--help"},
       says.unknown_option("-z") + says.help(),
       kExitFailed,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    write_file(box.file("DATA.ARC"), small_archive());
    // Present in each case, so that "-l DATA.ARC SEL.lst" is refused for its form and cannot be
    // failing because the list is missing.
    write_file(box.file("SEL.lst"), "0\tA.TXT\n");
    // Taken before the run, so the expected tree is what was there plus, at most, the list file.
    Tree after = tree_of(box.cwd());
    if (c.writes_list) {
      after["DATA.lst"] = file_node(text_file(kSmallList));
    }
    const auto result = run(c.args, box.cwd());
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(output(c.body), result.out);
    EXPECT_EQ(after, tree_of(box.cwd()));
  }
}

// -n: anything at a member's path is kept, and told in place of the
// member's lines; the run still succeeds.
TEST_P(Options, KeepLeavesWhateverHasAMembersName) {
  // Same size and seed as B.BIN in small_archive(); the two calls must agree for the tree
  // comparison to hold.
  const std::string b_bytes = member_bytes(1500, 2);
  struct Case {
    const char* what;
    test_support::Node there;  // at A.TXT
  };
  const Case cases[] = {
      {"a file", file_node("translated")},
      {"a directory", dir_node()},
      {"a link to a file", link_node("C.TXT")},
      {"a dangling link", link_node("nowhere")},
      {"a pipe", pipe_node()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Under Windows the link and pipe rows are passed over, which leaves the file and directory
    // rows to run there.
    if (windows() && c.there.kind != test_support::Node::Kind::kFile &&
        c.there.kind != test_support::Node::Kind::kDirectory) {
      continue;  // Wine shows a POSIX link or pipe as no Windows file would be
    }
    Sandbox box;
    write_file(box.file("DATA.ARC"), small_archive());
    make_node(box.file("A.TXT"), c.there);
    // The snapshot already holds the node at A.TXT, so the final comparison also proves that its
    // kind and content, or a link's target, did not change.
    Tree after = tree_of(box.cwd());
    after["B.BIN"] = file_node(b_bytes);
    after["C.TXT"] = file_node("");  // a link at A.TXT to it is not followed
    const auto result = run({"-n", "DATA.ARC", kAll}, box.cwd());
    EXPECT_EQ(0, result.status);
    // A kept member still takes its place in the numbering: B.BIN is shown as index 1 of 3, not 0
    // of 2. The summary counts written members alone, hence 2.
    EXPECT_EQ(output(says.kept_existing("A.TXT") + says.extracting("B.BIN", 1, 3) +
                     says.whole_member_lines(1500) + says.extracting("C.TXT", 2, 3) + says.done() +
                     says.extract_summary(2)),
              result.out);
    EXPECT_EQ(after, tree_of(box.cwd()));
  }
}

// The name is free when the first entry is reached, and taken by the run's own file when the
// second is. So -n also protects what the same run has just written, and the summary counts 1.
TEST_P(Options, KeepWritesTheFirstOfTwoEntriesOfOneName) {
  Sandbox box;
  write_file(box.file("DATA.ARC"), packed_layout({{"A.TXT", "first"}, {"A.TXT", "second"}}));
  const auto result = run({"-n", "DATA.ARC", kAll}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(says.extracting("A.TXT", 0, 2) + says.done() + says.kept_existing("A.TXT") +
                   says.extract_summary(1)),
            result.out);
  EXPECT_EQ("first", read_file(box.file("A.TXT")));
}

TEST_P(Options, KeepStillFailsAMemberCutShort) {
  Sandbox box;
  std::string archive = small_archive();
  // All 100 bytes come out of B.BIN, which keeps 1400 of its 1500. Keeping A.TXT must not hide
  // that failure: the status is still kExitFailed.
  archive.resize(archive.size() - 100);  // B.BIN ends early
  write_file(box.file("DATA.ARC"), archive);
  write_file(box.file("A.TXT"), "mine");
  const auto result = run({"-n", "DATA.ARC", kAll}, box.cwd());
  EXPECT_EQ(kExitFailed, result.status);
  EXPECT_EQ("mine", read_file(box.file("A.TXT")));
}

// An archive with an entry of each kind that -l marks.
struct MarkedArchive {
  std::string bytes;
  std::string lines;          // what -l prints for each entry
  std::string failing_lines;  // what -t prints: the marked ones alone
  // The sum of the entries' sizes as the listing's summary gives it, with the negative size left
  // out.
  long long total;
};

// Takes the fixture's expected messages as a parameter because a free function has no access to
// the running test's own.
MarkedArchive marked_archive(const test_support::Expected& says) {
  // The start of the data depends on the number of entries, so the 10 must match the length of
  // `fields`.
  const std::int64_t start = data_start(10);
  const std::string data = member_bytes(100, 3);
  const std::int64_t end = start + 100;
  // Each field is name, size, start. SHORT.TXT starts at 60 and wants 50 bytes where 40 remain, so
  // it is short. AWAY.TXT starts at the very end with nothing left, so it is outside, yet
  // EMPTY.TXT at that same place is whole because it needs no bytes. NEG.TXT starts inside but
  // counts as outside for its size of -1.
  const std::vector<arc_writer::Field> fields = {
      {"WHOLE.TXT", 60, start},   {"EMPTY.TXT", 0, end},   {"SHORT.TXT", 50, start + 60},
      {"AWAY.TXT", 10, end},      {"../UP.TXT", 5, start}, {"NEG.TXT", -1, start},
      {"SUB/", 5, start},          // a folder's name: no file
      {"..\\BACK.TXT", 5, start},  // the backslash separates on every system
      {"DIR", 5, start},           // the folder of the next entry: no file
      {"DIR\\IN.TXT", 5, start},
  };
  const std::string short_mark = "データ不足";
  const std::string outside_mark = "アーカイブ外";
  const std::string unsafe_mark = "安全でない名前";
  MarkedArchive marked;
  marked.bytes = archive_of(fields, data);
  // Indexes are those in `fields`, not a count of failures. The seven marked entries, 2 to 8,
  // stand together there, which lets `lines` be built by putting 0 and 1 before this block and 9
  // after it.
  marked.failing_lines = says.listing_line(2, 50, "SHORT.TXT", short_mark) +
                         says.listing_line(3, 10, "AWAY.TXT", outside_mark) +
                         says.listing_line(4, 5, "../UP.TXT", unsafe_mark) +
                         says.listing_line(5, -1, "NEG.TXT", outside_mark) +
                         says.listing_line(6, 5, "SUB/", "ファイル名なし") +
                         says.listing_line(7, 5, "..\\BACK.TXT", unsafe_mark) +
                         says.listing_line(8, 5, "DIR", "ファイル名なし");
  marked.lines = says.listing_line(0, 60, "WHOLE.TXT", "") +
                 says.listing_line(1, 0, "EMPTY.TXT", "") + marked.failing_lines +
                 says.listing_line(9, 5, "DIR\\IN.TXT", "");
  // Comes to 145: NEG.TXT's -1 is not subtracted, while entries that extraction would refuse or
  // cut short still count with their stated size.
  marked.total = 60 + 0 + 50 + 10 + 5 + 5 + 5 + 5 + 5;
  return marked;
}

// Marks do not make a listing fail: the status is 0 here, while -t on the same archive returns
// kExitFailed.
TEST_P(Options, ListingShowsEveryEntryAndWhatExtractionWouldMakeOfIt) {
  Sandbox box;
  const MarkedArchive marked = marked_archive(says);
  write_file(box.file("DATA.ARC"), marked.bytes);
  const Tree before = tree_of(box.cwd());
  const auto result = run({"-l", "DATA.ARC"}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(marked.lines + says.listing_summary(10, marked.total)), result.out);
  EXPECT_EQ(before, tree_of(box.cwd()));  // no list file
}

// An archive with nothing to mark: each line ends in an empty mark, and the total is 10 + 1500 + 0
// = 1510.
TEST_P(Options, ListingOfTheSmallArchive) {
  Sandbox box;
  write_file(box.file("DATA.ARC"), small_archive());
  const auto result = run({"-l", "DATA.ARC"}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(says.listing_line(0, 10, "A.TXT", "") + says.listing_line(1, 1500, "B.BIN", "") +
                   says.listing_line(2, 0, "C.TXT", "") + says.listing_summary(3, 1510)),
            result.out);
}

// Unlike -l, the test prints no line for an entry that is whole, just the marked ones and a
// verdict.
TEST_P(Options, TestPassesOnlyWhenEveryEntryWouldBeWrittenWhole) {
  struct Case {
    const char* what;
    std::string archive;
    std::string body;
    int status;
  };
  const MarkedArchive marked = marked_archive(says);
  // Cut by its last byte: B.BIN ends early, and the empty C.TXT, which
  // lay at the end, lies past it.
  std::string cut = small_archive();
  // Leaves 1509 bytes of data: B.BIN has 1499 of its 1500, and C.TXT's start at 1510 is now one
  // past the end. An empty member passes at the end but not beyond it, so two of three fail.
  cut.resize(cut.size() - 1);
  // Members that overlap, and one that lies inside another: read once.
  const std::int64_t start = data_start(3);
  // Within the 100 bytes A covers 0 to 79, B 20 to 99 and C 30 to 39. The sizes add up to 170,
  // more than the data there is, yet each entry fits by itself, so all three pass.
  const std::string overlapping = archive_of(
      {{"A", 80, start}, {"B", 80, start + 20}, {"C", 10, start + 30}}, member_bytes(100, 4));
  // An archive of no entries passes with a count of 0. In test_failed the first number is the
  // entries looked at and the second those marked, so "every mark" gives 10 and 7.
  const Case cases[] = {
      {"whole", small_archive(), says.test_passed(3), 0},
      {"overlapping", overlapping, says.test_passed(3), 0},
      {"empty", arc_writer::count_only(0), says.test_passed(0), 0},
      {"cut by a byte", cut,
       says.listing_line(1, 1500, "B.BIN", "データ不足") +
           says.listing_line(2, 0, "C.TXT", "アーカイブ外") + says.test_failed(3, 2),
       kExitFailed},
      {"every mark", marked.bytes, marked.failing_lines + says.test_failed(10, 7), kExitFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    write_file(box.file("DATA.ARC"), c.archive);
    // Compared again after the run, since -t must write neither members nor a list, whether it
    // passes or fails.
    const Tree before = tree_of(box.cwd());
    const auto result = run({"-t", "DATA.ARC"}, box.cwd());
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(output(c.body), result.out);
    EXPECT_EQ(before, tree_of(box.cwd()));
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, Options, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

}  // namespace
