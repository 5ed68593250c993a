// The world around a zorarc-pack run, end to end under both console
// encodings: a write that fails (a file size limit, a full disk), standard
// output closed or unwritable, and how the archive takes the place of
// whatever had its name. Each run leaves the old archive, or the new one,
// and no temporary file.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/support/small_disk.h"
#include "tests/support/standard_output.h"

namespace {

using test_support::cut_short;

using Args = std::vector<std::string>;

using PackSurroundings = test_support::EncodingTest;

TEST_P(PackSurroundings, WriteFailureRemovesTheTemporaryFile) {
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {"BIG.BIN", member_bytes(300000, 3)}};
  const std::string whole = says.packed(members);
  for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{30}, std::int64_t{100000}}) {
    SCOPED_TRACE(limit);
    Sandbox box;
    write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
    for (const Member& member : members) {
      write_file(box.file(member.name), member.data);
    }
    const Tree before = tree_of(box.root());
    RunOptions options;
    options.file_size_limit = limit;
    const RunResult run = pack({"--replace", "OLD.ARC", "A.TXT", "BIG.BIN"}, box.cwd(), options);
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_TRUE(cut_short(run.out, whole, says.cannot_write("OLD.ARC"))) << run.out.substr(0, 400);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

TEST_P(PackSurroundings, FullDiskRemovesTheTemporaryFile) {
  Sandbox box;
  make_dir(box.file("full"));
  test_support::SmallDisk disk(box.file("full"), "64k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root and mount rights); "
                    "the file size limit test covers the same path";
  }
  write_file(box.file("full/OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
  const std::vector<Member> members = {{"BIG.BIN", member_bytes(200000, 4)}};
  write_file(box.file("BIG.BIN"), members[0].data);
  const Tree before = tree_of(box.root());
  const RunResult run = pack({"--replace", "full/OLD.ARC", "BIG.BIN"}, box.cwd());
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_TRUE(cut_short(run.out, says.packed(members), says.cannot_write("full/OLD.ARC")))
      << run.out.substr(0, 400);
  EXPECT_EQ(before, tree_of(box.root()));
}

// Members that fit in the output buffer are all shown "(100%)" before a
// byte reaches the archive: the final write (a file size limit, a full
// tmpfs) or the rename that fails after them still ends the run with
// "cannot write" and -1, and leaves the old archive and no temporary file.
TEST_P(PackSurroundings, FinalWriteOrRenameFailingAfterEveryMember) {
  enum class Fault { kFileSizeLimit, kFullDisk, kRename };
  struct Row {
    const char* label;
    Fault fault;
  };
  const Row rows[] = {
      {"ulimit -f below the archive", Fault::kFileSizeLimit},
      {"a full tmpfs", Fault::kFullDisk},
      {"the rename refused", Fault::kRename},
  };
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {"B.BIN", member_bytes(200000, 5)}};
  const std::string whole = says.packed(members);
  const std::string shown = whole.substr(0, whole.size() - says.pack_summary(2).size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    make_dir(box.file("out"));
    std::unique_ptr<test_support::SmallDisk> disk;
    if (row.fault == Fault::kFullDisk) {
      disk = std::make_unique<test_support::SmallDisk>(box.file("out"), "64k");
      if (!disk->mounted()) {
        std::printf("[  NOTE    ] no tmpfs can be mounted here: the full disk is not tried\n");
        continue;
      }
    }
    write_file(box.file("out/OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
    for (const Member& member : members) {
      write_file(box.file(member.name), member.data);
    }
    const Tree before = tree_of(box.root());
    RunOptions options;
    if (row.fault == Fault::kFileSizeLimit) {
      options.file_size_limit = 100;
    } else if (row.fault == Fault::kRename) {
      options.failed_calls = {{SYS_rename, EIO}, {SYS_renameat, EIO}, {SYS_renameat2, EIO}};
    }
    const RunResult run = pack({"--replace", "out/OLD.ARC", "A.TXT", "B.BIN"}, box.cwd(), options);
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(shown + says.cannot_write("out/OLD.ARC"), run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

// A run that may hold no more files open than it has (ulimit -n 4: room
// for the archive's temporary file and no more) says so, rather than that
// a readable input cannot be opened, typed or listed. Nothing is written.
TEST_P(PackSurroundings, OutOfDescriptorsIsSaidSo) {
  struct Row {
    const char* label;
    std::int64_t limit;
    Args args;
  };
  const Row rows[] = {
      {"the input, opened for its copy", 4, {"--replace", "O.ARC", "A.TXT"}},
      {"a listed input", 4, {"--replace", "O.ARC", "@L.lst"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    write_file(box.file("A.TXT"), "alpha");
    write_file(box.file("L.lst"), "0\tA.TXT\n");
    write_file(box.file("O.ARC"), packed_layout({{"OLD", "the archive before"}}));
    const Tree before = tree_of(box.root());
    RunOptions options;
    options.open_file_limit = row.limit;
    const RunResult run = pack(row.args, box.cwd(), options);
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + says.no_descriptor(), run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

// As for zorarc: a run whose messages cannot be shown fails, whatever else
// happened, and no message lands in the archive (whose temporary file took
// descriptor 1 had a closed one not been given the null device). A run
// that SIGPIPE ends (a pipe nobody reads, the signal at its default) leaves
// no temporary file and the old archive as it was. The members' lines are
// more than the output buffer holds, so that it is written to mid-run.
TEST_P(PackSurroundings, StandardOutputClosedOrUnwritable) {
  std::vector<Member> members;
  members.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    members.push_back({"M" + std::to_string(i), member_bytes(10, static_cast<unsigned>(i))});
  }
  const std::string old = packed_layout({{"OLD", "the archive before"}});
  using Output = test_support::StandardOutput;
  struct Row {
    const char* label;
    std::vector<int> closed;
    Output output;
    int status;
    bool packed;  // else the old archive stays
  };
  const Row rows[] = {
      {">&-", {1}, Output::kClosed, kExitFailed, true},
      {"<&- >&- 2>&-", {0, 1, 2}, Output::kClosed, kExitFailed, true},
      {">/dev/full", {}, Output::kDevFull, kExitFailed, true},
      {"a terminal hung up", {}, Output::kHungUpTerminal, kExitFailed, true},
      {"a pipe nobody reads, SIGPIPE ignored",
       {},
       Output::kReaderGoneSigpipeIgnored,
       kExitFailed,
       true},
      {"a pipe nobody reads, SIGPIPE at its default",
       {},
       Output::kReaderGone,
       test_support::kKilledBySigpipe,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    Args args = {"--replace", "OLD.ARC"};
    Tree expected;
    for (const Member& member : members) {
      write_file(box.file(member.name), member.data);
      args.push_back(member.name);
      expected[member.name] = test_support::file_node(member.data);
    }
    write_file(box.file("OLD.ARC"), old);
    const RunResult run =
        pack(args, box.cwd(), test_support::output_options(row.output, row.closed));
    EXPECT_EQ(row.status, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    expected["OLD.ARC"] = test_support::file_node(row.packed ? packed_layout(members) : old);
    EXPECT_EQ(expected, tree_of(box.cwd()));
  }
}

TEST_P(PackSurroundings, ArchiveIsANewFileInPlaceOfWhateverHadItsName) {
  const std::string archive = packed_layout({{"A.TXT", "alpha"}});
  // A new file's mode is 0666 less this mask: 0640.
  const test_support::ScopedUmask mask(027);
  Sandbox box;
  write_file(box.file("A.TXT"), "alpha");

  // A new archive gets the mode of a new file.
  EXPECT_EQ(0, pack({"NEW.ARC", "A.TXT"}, box.cwd()).status);
  EXPECT_EQ(archive, read_file(box.file("NEW.ARC")));
  struct stat status {};
  ASSERT_EQ(0, lstat(box.file("NEW.ARC").c_str(), &status));
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(0640U, status.st_mode & 07777U);

  // An existing archive is replaced, not rewritten: another name of the old
  // file keeps the old bytes, and the new file has the old one's mode.
  write_file(box.file("OLD.ARC"), "the old archive");
  ASSERT_EQ(0, chmod(box.file("OLD.ARC").c_str(), 0604));
  ASSERT_EQ(0, link(box.file("OLD.ARC").c_str(), box.file("KEPT.ARC").c_str()));
  EXPECT_EQ(0, pack({"--replace", "OLD.ARC", "A.TXT"}, box.cwd()).status);
  EXPECT_EQ(archive, read_file(box.file("OLD.ARC")));
  EXPECT_EQ("the old archive", read_file(box.file("KEPT.ARC")));
  ASSERT_EQ(0, lstat(box.file("OLD.ARC").c_str(), &status));
  EXPECT_EQ(0604U, status.st_mode & 07777U);

  // A link of the archive's name is replaced by a new file of a new file's
  // mode; what it pointed to is not touched, nor created.
  write_file(box.root() + "/TARGET", "not an archive");
  test_support::make_link("../TARGET", box.file("LINK.ARC"));
  test_support::make_link("../NOWHERE", box.file("DANGLING.ARC"));
  for (const char* name : {"LINK.ARC", "DANGLING.ARC"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, pack({"--replace", name, "A.TXT"}, box.cwd()).status);
    ASSERT_EQ(0, lstat(box.file(name).c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(archive, read_file(box.file(name)));
    EXPECT_EQ(0640U, status.st_mode & 07777U);
  }
  EXPECT_EQ("not an archive", read_file(box.root() + "/TARGET"));
  EXPECT_EQ((std::vector<std::string>{"TARGET", "work"}), list_dir(box.root()));
  EXPECT_EQ((std::vector<std::string>{"A.TXT", "DANGLING.ARC", "KEPT.ARC", "LINK.ARC", "NEW.ARC",
                                      "OLD.ARC"}),
            list_dir(box.cwd()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, PackSurroundings,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
