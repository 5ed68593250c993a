// The world around a run, end to end under both console encodings: links
// on the way to a member, whatever stands where the list file goes, a full
// disk, and standard descriptors that are closed or cannot be written.
// Each case gives the output, the status and every file in the sandbox,
// outside the current directory too.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/support/small_disk.h"
#include "tests/support/standard_output.h"

namespace {

using Names = std::vector<std::string>;

using Surroundings = test_support::EncodingTest;

// ---- Links on the way to a member ---------------------------------------------

// A member whose directory part passes through a symbolic link is refused,
// wherever the link leads, even back inside; a link of the member's own
// name is replaced by the member, not followed, unless it leads to the
// archive, which is never written. The kernel's openat2 and
// the walk a component at a time that stands in where it fails (ENOSYS on
// an older kernel, EPERM under a container's filter) must agree.
TEST_P(Surroundings, MembersNeverGoThroughADirectoryLink) {
  // Every run's sandbox, beside and in the current directory ("work").
  const auto sandbox_tree = [](const std::string& root) {
    return Tree{
        {"outside", dir_node()},
        {"outside/victim", file_node("outside the current directory")},
        {"work/rel", link_node("../outside")},
        {"work/abs", link_node(root + "/outside")},
        {"work/in", link_node("sub")},
        {"work/dot", link_node(".")},
        {"work/gone", link_node("../nowhere")},
        {"work/sub", dir_node()},
        {"work/sub/deep", link_node("../../outside")},
        {"work/sub/LINK", link_node("../../outside/victim")},
        {"work/FILE.LNK", link_node("../outside/victim")},
        {"work/DIR.LNK", link_node("../outside")},
        {"work/GONE.LNK", link_node("../outside/missing")},
        {"work/sub/ARC.LNK", link_node("../T.ARC")},
    };
  };
  enum class Outcome { kRefused, kWritten, kArchiveItself };
  struct Row {
    const char* label;
    const char* name;
    Outcome outcome;
  };
  const Row rows[] = {
      {"a relative link out, to a file there", "rel/victim", Outcome::kRefused},
      {"a relative link out, to a new file", "rel/new", Outcome::kRefused},
      {"an absolute link out", "abs/victim", Outcome::kRefused},
      {"a link that stays inside", "in/x", Outcome::kRefused},
      {"a link to the current directory", "dot/x", Outcome::kRefused},
      {"a link that leads nowhere", "gone/x", Outcome::kRefused},
      {"a link below a real directory", "sub/deep/v", Outcome::kRefused},
      {"a link after a dot component", "./rel/victim", Outcome::kRefused},
      {"a real directory", "sub/x", Outcome::kWritten},
      {"a link of the name, to a file outside", "FILE.LNK", Outcome::kWritten},
      {"a link of the name, to a directory outside", "DIR.LNK", Outcome::kWritten},
      {"a link of the name that leads nowhere", "GONE.LNK", Outcome::kWritten},
      {"a link of the name in a real directory", "sub/LINK", Outcome::kWritten},
      {"a link of the name, to the archive", "sub/ARC.LNK", Outcome::kArchiveItself},
  };
  const std::string data = member_bytes(3000, 1);
  const std::string ok = member_bytes(10, 2);
  for (const test_support::Openat2Mode& mode : test_support::openat2_modes()) {
    SCOPED_TRACE(mode.label);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.label);
      Sandbox box;
      const Tree setup = sandbox_tree(box.root());
      make_tree(box.root(), setup);
      const std::string archive = packed_layout({{row.name, data}, {"OK.TXT", ok}});
      write_file(box.file("T.ARC"), archive);
      RunOptions options;
      options.openat2_errno = mode.openat2_errno;
      const auto result = run({"T.ARC", "*"}, box.cwd(), options);
      Tree expected = setup;
      expected["work"] = dir_node();
      expected["work/T.ARC"] = file_node(archive);
      expected["work/OK.TXT"] = file_node(ok);
      const std::string rest = says.extracting("OK.TXT", 1, 2) + kDone;
      std::string body;
      switch (row.outcome) {
        case Outcome::kRefused:
          body = says.unsafe_name(row.name) + rest + says.extract_summary(1);
          break;
        case Outcome::kArchiveItself:
          body = says.archive_itself(row.name) + rest + says.extract_summary(1);
          break;
        case Outcome::kWritten:
          expected[std::string("work/") + row.name] = file_node(data);
          body = says.extracting(row.name, 0, 2) + "( 0%)\r(34%)\r" + kDone + rest +
                 says.extract_summary(2);
          break;
      }
      EXPECT_EQ(row.outcome == Outcome::kWritten ? 0 : kExitFailed, result.status);
      EXPECT_EQ(output(body), result.out);
      EXPECT_EQ("", result.err);
      EXPECT_EQ(expected, tree_of(box.root()));
    }
  }
}

// A run that may hold no more files open than it has (ulimit -n 4: the
// archive's descriptor and no more) says so, rather than that the list
// cannot be opened, or the list file created.
TEST_P(Surroundings, OutOfDescriptorsIsSaidSo) {
  struct Row {
    const char* label;
    std::int64_t limit;
    Names args;
  };
  const Row rows[] = {
      {"the list's temporary file", 4, {"T.ARC"}},
      {"the list to read", 4, {"T.ARC", "T.lst"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    write_file(box.file("T.ARC"), packed_layout({{"A.TXT", "alpha"}}));
    write_file(box.file("T.lst"), "0\tA.TXT\n");
    const Tree before = tree_of(box.root());
    RunOptions options;
    options.open_file_limit = row.limit;
    const test_support::RunResult result = run(row.args, box.cwd(), options);
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(says.header() + says.no_descriptor(), result.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

// ---- The list file ---------------------------------------------------------------

constexpr char kEarlierList[] = "an earlier list, longer than ten bytes\n";

// List mode writes the whole list under a temporary name beside it and
// renames it over the list's name: whatever had that name is not written
// through, and what it led to is untouched. A file of other bytes, or a
// link, is renamed to T.lst.bak first; a pipe or a directory is refused.
// On failure an earlier list stays as it was and no temporary file is
// left.
TEST_P(Surroundings, ListFileReplacesWhateverHasItsName) {
  const std::string archive =
      packed_layout({{"A.TXT", member_bytes(10, 3)}, {"B.TXT", member_bytes(20, 4)}});
  const std::string list = "0\tA.TXT\n1\tB.TXT\n";
  // Beside the current directory, for the links to lead to.
  const Tree outside = {
      {"outdir", dir_node()},
      {"outdir/kept", file_node("kept")},
      {"outside.txt", file_node("outside")},
  };
  struct Row {
    const char* label;
    Tree list_name;  // what stands at T.lst (and below it), from the current directory
    bool hard_link_to_archive;
    std::int64_t file_size_limit;
    bool replaced;  // else the run fails with `message` and T.lst stays as it was
    std::string message;
    bool kept = true;  // when replaced, what had the name is T.lst.bak
  };
  const Row rows[] = {
      {"nothing", {}, false, -1, true, "", false},
      {"the same list", {{"T.lst", file_node("0\tA.TXT\n1\tB.TXT\n")}}, false, -1, true, "", false},
      {"an earlier list", {{"T.lst", file_node(kEarlierList)}}, false, -1, true, ""},
      {"a symbolic link to the archive", {{"T.lst", link_node("T.ARC")}}, false, -1, true, ""},
      {"a hard link to the archive", {}, true, -1, true, ""},
      {"a symbolic link to a file outside",
       {{"T.lst", link_node("../outside.txt")}},
       false,
       -1,
       true,
       ""},
      {"a symbolic link to a directory outside",
       {{"T.lst", link_node("../outdir")}},
       false,
       -1,
       true,
       ""},
      {"a symbolic link that leads nowhere",
       {{"T.lst", link_node("../nowhere")}},
       false,
       -1,
       true,
       ""},
      {"a named pipe that nobody reads",
       {{"T.lst", pipe_node()}},
       false,
       -1,
       false,
       says.cannot_create_list("T.lst")},
      {"an earlier list, and a directory at T.lst.bak",
       {{"T.lst", file_node(kEarlierList)},
        {"T.lst.bak", dir_node()},
        {"T.lst.bak/kept", file_node("kept")}},
       false,
       -1,
       false,
       says.cannot_create_list("T.lst.bak")},
      {"an earlier list, and a pipe at T.lst.bak",
       {{"T.lst", file_node(kEarlierList)}, {"T.lst.bak", pipe_node()}},
       false,
       -1,
       false,
       says.cannot_create_list("T.lst.bak")},
      {"an earlier list, and an older T.lst.bak",
       {{"T.lst", file_node(kEarlierList)}, {"T.lst.bak", file_node("older")}},
       false,
       -1,
       true,
       ""},
      {"a directory",
       {{"T.lst", dir_node()}, {"T.lst/kept", file_node("kept")}},
       false,
       -1,
       false,
       says.cannot_create_list("T.lst")},
      {"a file size limit below the list's size",
       {{"T.lst", file_node(kEarlierList)}},
       false,
       10,
       false,
       says.cannot_write("T.lst")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    make_tree(box.root(), outside);
    write_file(box.file("T.ARC"), archive);
    make_tree(box.cwd(), row.list_name);
    if (row.hard_link_to_archive) {
      ASSERT_EQ(0, link(box.file("T.ARC").c_str(), box.file("T.lst").c_str()));
    }
    RunOptions options;
    options.file_size_limit = row.file_size_limit;
    const auto result = run({"T.ARC"}, box.cwd(), options);
    EXPECT_EQ(row.replaced ? 0 : kExitFailed, result.status);
    const bool kept = row.replaced && row.kept;
    EXPECT_EQ(output(row.replaced ? says.list_summary(2) + (kept ? says.kept_list("T.lst.bak") : "")
                                  : row.message),
              result.out);
    EXPECT_EQ("", result.err);
    Tree expected = outside;
    expected["work"] = dir_node();
    expected["work/T.ARC"] = file_node(archive);
    if (row.replaced) {
      const auto earlier = row.list_name.find("T.lst");
      if (kept && earlier != row.list_name.end()) {
        expected["work/T.lst.bak"] = earlier->second;
      } else if (kept) {
        expected["work/T.lst.bak"] = file_node(archive);  // the hard link, moved
      }
      expected["work/T.lst"] = file_node(list);
      // A new file's mode, not the temporary file's private one.
      struct stat status {};
      ASSERT_EQ(0, lstat(box.file("T.lst").c_str(), &status));
      EXPECT_EQ(0666 & ~test_support::current_umask(), status.st_mode & 0777);
    } else {
      for (const auto& entry : row.list_name) {
        expected["work/" + entry.first] = entry.second;
      }
    }
    EXPECT_EQ(expected, tree_of(box.root()));
  }
}

// The list of a large archive on a disk with room for an earlier, small
// one only. Where no tmpfs can be mounted, a file size limit stands in for
// the full disk: both make the write fail with the file part written.
// A disk that cannot be written at all leaves no room for the temporary
// file.
TEST_P(Surroundings, ListFileOnAFullOrReadOnlyDisk) {
  const Names names = test_support::numbered_names("MEMBER", 10000);
  ASSERT_GT(test_support::list_text(names).size(), 64U * 1024U);
  const std::string archive = packed_layout(test_support::members_named(names));
  Sandbox box;
  write_file(box.root() + "/T.ARC", archive);
  test_support::SmallDisk disk(box.cwd(), "64k");
  RunOptions options;
  if (!disk.mounted()) {
    std::printf("no tmpfs can be mounted here (%s): a file size limit stands in\n",
                std::strerror(errno));
    options.file_size_limit = std::int64_t{32} * 1024;
  }
  write_file(box.file("T.lst"), kEarlierList);
  const auto result = run({"../T.ARC"}, box.cwd(), options);
  EXPECT_EQ(kExitFailed, result.status);
  EXPECT_EQ(output(says.cannot_write("T.lst")), result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ((Tree{{"T.ARC", file_node(archive)},
                  {"work", dir_node()},
                  {"work/T.lst", file_node(kEarlierList)}}),
            tree_of(box.root()));
  if (!disk.mounted()) {
    return;
  }
  ASSERT_TRUE(disk.make_read_only()) << std::strerror(errno);
  const auto read_only = run({"../T.ARC"}, box.cwd(), options);
  EXPECT_EQ(kExitFailed, read_only.status);
  EXPECT_EQ(output(says.cannot_create_list("T.lst")), read_only.out);
  EXPECT_EQ((Tree{{"T.lst", file_node(kEarlierList)}}), tree_of(box.cwd()));
}

// ---- Standard descriptors and signals ----------------------------------------------

// With standard output closed the run's messages cannot be shown: the run
// fails, whatever else happened, and no message lands in a file it writes
// (which took descriptor 1 before the null device was put there). Output
// that cannot be written (a full device, a terminal's I/O error) fails the
// run the same way, and nothing goes to standard error instead. SIGPIPE
// keeps the action the caller gave it: a run into a pipe that nobody reads
// ends there, as cat does.
TEST_P(Surroundings, StandardDescriptorsClosedOrUnwritable) {
  const std::string a = member_bytes(3000, 5);
  const std::string b = member_bytes(10, 6);
  const std::string archive = packed_layout({{"A.TXT", a}, {"B.TXT", b}});
  const std::string extracted = says.extracting("A.TXT", 0, 2) + "( 0%)\r(34%)\r" + kDone +
                                says.extracting("B.TXT", 1, 2) + kDone + says.extract_summary(2);
  const Tree members = {{"A.TXT", file_node(a)}, {"B.TXT", file_node(b)}};
  const Tree listed = {{"T.lst", file_node("0\tA.TXT\n1\tB.TXT\n")}};
  using Output = test_support::StandardOutput;
  struct Row {
    const char* label;
    Names args;
    std::vector<int> closed;
    Output output;
    int status;
    std::string body;  // after the banner and title, when standard output is the pipe
    Tree files;        // besides the archive
  };
  const Row rows[] = {
      {"<&- >&-", {"T.ARC", "*"}, {0, 1}, Output::kClosed, kExitFailed, "", members},
      {"<&- >&-, list mode", {"T.ARC"}, {0, 1}, Output::kClosed, kExitFailed, "", listed},
      {"<&- >&- 2>&-", {"T.ARC", "*"}, {0, 1, 2}, Output::kClosed, kExitFailed, "", members},
      {">&-", {"T.ARC", "*"}, {1}, Output::kClosed, kExitFailed, "", members},
      {">&-, usage", {}, {1}, Output::kClosed, kExitFailed, "", {}},
      {"<&-", {"T.ARC", "*"}, {0}, Output::kPipe, 0, extracted, members},
      {"2>&-", {"T.ARC", "*"}, {2}, Output::kPipe, 0, extracted, members},
      {">/dev/full", {"T.ARC", "*"}, {}, Output::kDevFull, kExitFailed, "", members},
      {">/dev/full, usage", {}, {}, Output::kDevFull, kExitFailed, "", {}},
      {"a terminal hung up", {"T.ARC", "*"}, {}, Output::kHungUpTerminal, kExitFailed, "", members},
      {"a pipe nobody reads, SIGPIPE ignored",
       {"T.ARC", "*"},
       {},
       Output::kReaderGoneSigpipeIgnored,
       kExitFailed,
       "",
       members},
      {"a pipe nobody reads, SIGPIPE at its default",
       {"T.ARC", "*"},
       {},
       Output::kReaderGone,
       test_support::kKilledBySigpipe,
       "",
       members},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    write_file(box.file("T.ARC"), archive);
    const auto result =
        run(row.args, box.cwd(), test_support::output_options(row.output, row.closed));
    EXPECT_EQ(row.status, result.status);
    EXPECT_EQ(row.output == Output::kPipe ? output(row.body) : "", result.out);
    EXPECT_EQ("", result.err);
    Tree expected = row.files;
    expected["T.ARC"] = file_node(archive);
    EXPECT_EQ(expected, tree_of(box.cwd()));
    EXPECT_EQ(Names{"work"}, test_support::list_dir(box.root()));
  }
}

// Messages are written out as the output buffer fills, and each member's
// file takes the lowest free descriptor: without the null device on a
// closed descriptor 1, those writes would land in whichever member is open.
TEST_P(Surroundings, MessagesNeverLandInAMemberWhenOutputIsClosed) {
  std::vector<test_support::Member> members;
  Tree expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "M" + std::to_string(i);
    members.push_back({name, member_bytes(10, static_cast<unsigned>(i))});
    expected[name] = file_node(members.back().data);
  }
  const std::string archive = packed_layout(members);
  expected["T.ARC"] = file_node(archive);
  for (const std::vector<int>& closed : {std::vector<int>{0, 1}, std::vector<int>{1}}) {
    SCOPED_TRACE(closed.size() == 2 ? "<&- >&-" : ">&-");
    Sandbox box;
    write_file(box.file("T.ARC"), archive);
    RunOptions options;
    options.closed_descriptors = closed;
    const auto result = run({"T.ARC", "*"}, box.cwd(), options);
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(expected, tree_of(box.cwd()));
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, Surroundings,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
