// zorarc-pack end to end, under both console encodings: usage, packing from
// arguments and from list files, every refusal with the files it leaves,
// the progress lines, how the archive is put in place, and the round trip
// through zorarc.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/layout.h"
#include "tests/support/small_disk.h"
#include "tests/support/standard_output.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using test_support::encoding_name;
using test_support::Expected;
using test_support::kDone;
using test_support::kExitFailed;
using test_support::list_dir;
using test_support::make_dir;
using test_support::Member;
using test_support::member_bytes;
using test_support::packed_layout;
using test_support::read_file;
using test_support::RunResult;
using test_support::Sandbox;
using test_support::Tree;
using test_support::tree_of;
using test_support::write_file;

using Args = std::vector<std::string>;

// The progress lines of a member written whole: its figures, then 100%.
std::string whole_member_lines(std::size_t size) {
  return size == 0 ? std::string(test_support::kDone)
                   : test_support::progress_lines(static_cast<std::int64_t>(size),
                                                  static_cast<std::int64_t>(size));
}

void make_link(const std::string& target, const std::string& path) {
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str())) << path;
}

// A file of `size` bytes that takes no room on the disk.
void make_sparse(const std::string& path, std::int64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(size))) << path;
  close(fd);
}

// `count` lines "<i>\t<name>".
std::string list_naming(const std::string& name, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += std::to_string(i) + "\t" + name + "\n";
  }
  return list;
}

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// Offsets are signed 32-bit: an archive holds at most this many bytes.
constexpr std::int64_t kLargestArchive = 2147483647;

// `says` is what the programs print in the run's encoding.
class Pack : public test_support::EncodingTest {
 protected:
  RunResult zorarc(const Args& args, const std::string& cwd) const { return run(args, cwd); }

  RunResult pack(const Args& args, const std::string& cwd,
                 test_support::RunOptions options = test_support::RunOptions()) const {
    options.locale = GetParam();
    return test_support::run_pack(args, cwd, options);
  }

  RunResult pack_with_limit(const Args& args, const std::string& cwd,
                            std::int64_t file_size_limit) const {
    test_support::RunOptions options;
    options.file_size_limit = file_size_limit;
    return pack(args, cwd, options);
  }

  // The output of packing `members` (name and size), from the banner on.
  std::string packed(const std::vector<Member>& members) const {
    std::string out = says.pack_header();
    const int count = static_cast<int>(members.size());
    for (int i = 0; i < count; ++i) {
      const Member& member = members[static_cast<std::size_t>(i)];
      out += says.packing(member.name, i, count) + whole_member_lines(member.data.size());
    }
    return out + says.pack_summary(count);
  }

  // Whether `out` is the output of a run that would have printed `whole`,
  // cut after one of its lines or figures and followed by `message`.
  static bool cut_short(const std::string& out, const std::string& whole,
                        const std::string& message) {
    if (out.size() < message.size() ||
        out.compare(out.size() - message.size(), message.size(), message) != 0) {
      return false;
    }
    const std::string printed = out.substr(0, out.size() - message.size());
    const bool at_a_boundary =
        !printed.empty() && (printed.back() == '\n' || printed.back() == '\r');
    return printed.size() < whole.size() && at_a_boundary &&
           whole.compare(0, printed.size(), printed) == 0;
  }
};

TEST_P(Pack, NoArgumentShowsUsage) {
  Sandbox box;
  const RunResult run = pack({}, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says.pack_header() + says.pack_usage(), run.out);
  EXPECT_EQ(Tree{}, tree_of(box.cwd()));
}

TEST_P(Pack, ArchiveWithNothingToPutInItIsRefusedWithUsage) {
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

TEST_P(Pack, FilesInTheOrderGivenUnderTheirNamesAsTyped) {
  Sandbox box;
  make_dir(box.file("sub"));
  const std::vector<Member> members = {
      {"sub/A.TXT", "in a directory"},
      {"Z.BIN", member_bytes(1500, 1)},
      {"EMPTY", ""},
      {"./@AT", "a name that starts with @"},
      {"ABCDEFGH.TXT", "twelve bytes"},
      {"\x95\x5C.TXT", "Shift_JIS"},
      {"Z.BIN", member_bytes(1500, 1)},
  };
  for (const Member& member : members) {
    write_file(box.file(member.name), member.data);
  }
  Args args = {"OUT.ARC"};
  for (const Member& member : members) {
    args.push_back(member.name);
  }
  const RunResult run = pack(args, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(box.file("OUT.ARC")));
  EXPECT_EQ((std::vector<std::string>{"@AT", "ABCDEFGH.TXT", "EMPTY", "OUT.ARC", "Z.BIN", "sub",
                                      "\x95\x5C.TXT"}),
            list_dir(box.cwd()));
}

TEST_P(Pack, ListPacksInOrderOfItsNumbers) {
  const std::vector<Member> files = {
      {"A.TXT", "alpha"}, {"B.BIN", member_bytes(3000, 2)}, {"C.TXT", ""}, {"NEW.TXT", "added"}};
  struct Case {
    const char* label;
    std::string list;
    std::vector<std::size_t> packed;  // indexes into `files`, in entry order
  };
  const Case cases[] = {
      {"unedited, as zorarc writes it", "0\tA.TXT\n1\tB.BIN\n2\tC.TXT\n", {0, 1, 2}},
      {"lines deleted", "1\tB.BIN\n", {1}},
      {"a line added with a new number",
       "0\tA.TXT\n1\tB.BIN\n2\tC.TXT\n3\tNEW.TXT\n",
       {0, 1, 2, 3}},
      {"a new number between", "0\tA.TXT\n5\tC.TXT\n2\tNEW.TXT\n", {0, 3, 2}},
      {"lines moved, CR LF, empty lines", "\r\n2\tC.TXT\r\n\r\n0\tA.TXT\r\n", {0, 2}},
      {"every line deleted", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    for (const Member& file : files) {
      write_file(box.file(file.name), file.data);
    }
    write_file(box.file("IN.lst"), c.list);
    std::vector<Member> members;
    for (const std::size_t index : c.packed) {
      members.push_back(files[index]);
    }
    const RunResult run = pack({"OUT.ARC", "@IN.lst"}, box.cwd());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(packed(members), run.out);
    EXPECT_EQ(packed_layout(members), read_file(box.file("OUT.ARC")));
  }
}

// Files for the refusals, all in the current directory.
void plant_refusal_files(const Sandbox& box) {
  write_file(box.file("A.TXT"), "alpha");
  write_file(box.file("B.TXT"), "beta");
  write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
  make_dir(box.file("sub"));
  write_file(box.file("sub/B.TXT"), "beta below");
  ASSERT_EQ(0, mkfifo(box.file("PIPE").c_str(), 0644));
  make_link("/dev/null", box.file("NULL"));
  make_link("NONE", box.file("DANGLING"));
  ASSERT_EQ(0, link(box.file("OLD.ARC").c_str(), box.file("HARD.ARC").c_str()));
  make_link("OLD.ARC", box.file("SOFT.ARC"));
  make_dir(box.file("DIR.ARC"));
  for (const char* name : {"ABCDEFGHI.TXT", "A B", "A\tB", "A\x7F", "A\x01"}) {
    write_file(box.file(name), "a file of that name");
  }
  const std::vector<std::pair<const char*, std::string>> lists = {
      {"ITSELF.lst", "0\tA.TXT\n1\tOLD.ARC\n"},
      {"TABNAME.lst", "0\tA\tB\n"},
      {"NONAME.lst", "0\t\n"},
      {"NOTAB.lst", "0\tA.TXT\n1 B.TXT\n"},
      {"NONUMBER.lst", "\tA.TXT\n"},
      {"SIGN.lst", "+0\tA.TXT\n"},
      {"TRAILING.lst", "0\tA.TXT\r\n\r\n1x\tB.TXT\r\n"},
      {"NUL.lst", std::string("0\tA.TXT\n1\tB\0.TXT\n", 17)},
      {"TWICE.lst", "0\tA.TXT\n1\tB.TXT\n0\tB.TXT\n"},
  };
  for (const auto& list : lists) {
    write_file(box.file(list.first), list.second);
  }
}

TEST_P(Pack, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    const char* label;
    Args args;
    std::function<std::string(const Expected&)> message;
  };
  const Case cases[] = {
      {"not .arc", {"OUT.DAT", "A.TXT"}, [](const Expected& e) { return e.not_arc(); }},
      {"no extension", {"OUT", "A.TXT"}, [](const Expected& e) { return e.not_arc(); }},
      {"an existing file that is not .arc",
       {"A.TXT", "B.TXT"},
       [](const Expected& e) { return e.not_arc(); }},
      {"missing input after a good one",
       {"OLD.ARC", "A.TXT", "NONE.TXT"},
       [](const Expected& e) { return e.cannot_open("NONE.TXT"); }},
      {"dangling link",
       {"OLD.ARC", "DANGLING"},
       [](const Expected& e) { return e.cannot_open("DANGLING"); }},
      {"a file taken for a directory",
       {"OLD.ARC", "A.TXT/B"},
       [](const Expected& e) { return e.cannot_open("A.TXT/B"); }},
      {"directory",
       {"OLD.ARC", "A.TXT", "sub"},
       [](const Expected& e) { return e.not_regular("sub"); }},
      {"FIFO without a writer",
       {"OLD.ARC", "PIPE"},
       [](const Expected& e) { return e.not_regular("PIPE"); }},
      {"link to /dev/null",
       {"OLD.ARC", "NULL"},
       [](const Expected& e) { return e.not_regular("NULL"); }},
      {"empty name", {"OLD.ARC", "A.TXT", ""}, [](const Expected& e) { return e.bad_name(""); }},
      {"13 bytes",
       {"OLD.ARC", "ABCDEFGHI.TXT"},
       [](const Expected& e) { return e.bad_name("ABCDEFGHI.TXT"); }},
      {"space", {"OLD.ARC", "A B"}, [](const Expected& e) { return e.bad_name("A B"); }},
      // Control bytes show as '?' in the message.
      {"TAB", {"OLD.ARC", "A\tB"}, [](const Expected& e) { return e.bad_name("A?B"); }},
      {"TAB from a list",
       {"OLD.ARC", "@TABNAME.lst"},
       [](const Expected& e) { return e.bad_name("A?B"); }},
      {"empty name from a list",
       {"OLD.ARC", "@NONAME.lst"},
       [](const Expected& e) { return e.bad_name(""); }},
      {"0x7F", {"OLD.ARC", "A\x7F"}, [](const Expected& e) { return e.bad_name("A?"); }},
      {"0x01", {"OLD.ARC", "A\x01"}, [](const Expected& e) { return e.bad_name("A?"); }},
      {"absolute",
       {"OLD.ARC", "/dev/null"},
       [](const Expected& e) { return e.bad_name("/dev/null"); }},
      {"..", {"OLD.ARC", ".."}, [](const Expected& e) { return e.bad_name(".."); }},
      {"a/../b",
       {"OLD.ARC", "sub/../A.TXT"},
       [](const Expected& e) { return e.bad_name("sub/../A.TXT"); }},
      {"the archive by its name",
       {"OLD.ARC", "A.TXT", "OLD.ARC"},
       [](const Expected& e) { return e.packing_itself("OLD.ARC"); }},
      {"the archive spelled ./",
       {"OLD.ARC", "./OLD.ARC"},
       [](const Expected& e) { return e.packing_itself("./OLD.ARC"); }},
      {"the archive given as ./",
       {"./OLD.ARC", "OLD.ARC"},
       [](const Expected& e) { return e.packing_itself("OLD.ARC"); }},
      {"a hard link of the archive",
       {"OLD.ARC", "HARD.ARC"},
       [](const Expected& e) { return e.packing_itself("HARD.ARC"); }},
      {"a symbolic link to the archive",
       {"OLD.ARC", "SOFT.ARC"},
       [](const Expected& e) { return e.packing_itself("SOFT.ARC"); }},
      {"the archive from a list",
       {"OLD.ARC", "@ITSELF.lst"},
       [](const Expected& e) { return e.packing_itself("OLD.ARC"); }},
      {"missing list",
       {"OLD.ARC", "@NONE.lst"},
       [](const Expected& e) { return e.cannot_open_list("NONE.lst"); }},
      {"a directory as the list",
       {"OLD.ARC", "@sub"},
       [](const Expected& e) { return e.cannot_open_list("sub"); }},
      {"@ alone", {"OLD.ARC", "@"}, [](const Expected& e) { return e.cannot_open_list(""); }},
      {"no TAB",
       {"OLD.ARC", "@NOTAB.lst"},
       [](const Expected& e) { return e.list_bad_line("NOTAB.lst", 2); }},
      {"no number",
       {"OLD.ARC", "@NONUMBER.lst"},
       [](const Expected& e) { return e.list_bad_line("NONUMBER.lst", 1); }},
      {"a sign",
       {"OLD.ARC", "@SIGN.lst"},
       [](const Expected& e) { return e.list_bad_line("SIGN.lst", 1); }},
      {"text after the number, after an empty CR LF line",
       {"OLD.ARC", "@TRAILING.lst"},
       [](const Expected& e) { return e.list_bad_line("TRAILING.lst", 3); }},
      {"a NUL byte",
       {"OLD.ARC", "@NUL.lst"},
       [](const Expected& e) { return e.list_bad_line("NUL.lst", 2); }},
      {"a number given twice",
       {"OLD.ARC", "@TWICE.lst"},
       [](const Expected& e) { return e.list_duplicate("TWICE.lst", 0); }},
      {"the list is read before any file",
       {"OLD.ARC", "NONE.TXT", "@NOTAB.lst"},
       [](const Expected& e) { return e.list_bad_line("NOTAB.lst", 2); }},
      {"archive in a missing directory",
       {"NODIR/OUT.ARC", "A.TXT"},
       [](const Expected& e) { return e.cannot_create("NODIR/OUT.ARC"); }},
      {"archive below a file",
       {"A.TXT/OUT.ARC", "B.TXT"},
       [](const Expected& e) { return e.cannot_create("A.TXT/OUT.ARC"); }},
      {"archive that is a directory",
       {"DIR.ARC", "A.TXT"},
       [](const Expected& e) { return e.cannot_create("DIR.ARC"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    plant_refusal_files(box);
    const Tree before = tree_of(box.root());
    const RunResult run = pack(c.args, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + c.message(says), run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

TEST_P(Pack, TooLargeNamesTheMemberThatCrossesTheLimit) {
  // The members are sparse; one that passes the check is cut off by the
  // file size limit (in the write-failure message) long before 2 GiB.
  const std::int64_t limit = 1 << 20;
  const std::int64_t crosses = kLargestArchive - arc_writer::data_start(2) - kGiB + 1;
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::int64_t>> files;
    const char* too_large;  // null: accepted
  };
  const Case cases[] = {
      {"2 GiB", {{"BIG", 2 * kGiB}}, "BIG"},
      {"far beyond 32 bits", {{"HUGE", 5 * kGiB + 7}}, "HUGE"},
      {"an archive of exactly 2 GiB",
       {{"BIG", kLargestArchive - arc_writer::data_start(1) + 1}},
       "BIG"},
      {"the largest member alone",
       {{"FITS", kLargestArchive - arc_writer::data_start(1)}},
       nullptr},
      {"the second of two", {{"A", kGiB}, {"B", crosses}}, "B"},
      {"the second of two, swapped", {{"B", crosses}, {"A", kGiB}}, "A"},
      {"two that fit exactly", {{"A", kGiB}, {"B", crosses - 1}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
    Args args = {"OLD.ARC"};
    for (const auto& file : c.files) {
      make_sparse(box.file(file.first), file.second);
      args.push_back(file.first);
    }
    // Sparse giants are not read back: the names and the old archive show
    // what the run left.
    const std::vector<std::string> names = list_dir(box.cwd());
    const std::string old = read_file(box.file("OLD.ARC"));
    const RunResult run = pack_with_limit(args, box.cwd(), limit);
    EXPECT_EQ(kExitFailed, run.status);
    if (c.too_large != nullptr) {
      EXPECT_EQ(says.pack_header() + says.too_large(c.too_large), run.out);
    } else {
      const std::string& first = c.files[0].first;
      const std::string started =
          says.pack_header() + says.packing(first, 0, static_cast<int>(c.files.size()));
      EXPECT_TRUE(cut_short(
          run.out, started + whole_member_lines(static_cast<std::size_t>(c.files[0].second)),
          says.cannot_write("OLD.ARC")))
          << run.out.substr(0, 400);
      EXPECT_EQ(0U, run.out.find(started));
    }
    EXPECT_EQ(names, list_dir(box.cwd()));
    EXPECT_EQ(old, read_file(box.file("OLD.ARC")));
  }
}

TEST_P(Pack, AtMost65535Members) {
  // One empty file, named once per member: the count is what is checked.
  Sandbox box;
  write_file(box.file("E"), "");
  write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
  write_file(box.file("FULL.lst"), list_naming("E", 65535));
  write_file(box.file("OVER.lst"), list_naming("E", 65536));
  Args over_arguments(65537, "E");
  over_arguments[0] = "OLD.ARC";
  const Tree before = tree_of(box.root());
  for (const Args& args : {Args{"OLD.ARC", "@OVER.lst"}, Args{"OLD.ARC", "@FULL.lst", "E"},
                           Args{"OLD.ARC", "E", "@FULL.lst"}, over_arguments}) {
    SCOPED_TRACE(args[1]);
    const RunResult run = pack(args, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + says.too_many(), run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }

  const RunResult run = pack({"FULL.ARC", "@FULL.lst"}, box.cwd());
  EXPECT_EQ(0, run.status);
  const std::vector<Member> members(65535, Member{"E", ""});
  EXPECT_EQ(packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(box.file("FULL.ARC")));
}

TEST_P(Pack, InputThatChangesWhileItIsRead) {
  // Kernel files are regular yet read otherwise than their size says: a
  // /proc file has size 0 and holds text, a /sys attribute has the size of
  // a page and holds a line. The packer checks sizes before it copies, so
  // the unit tests (pack_members_test) cover the changes made meanwhile.
  struct Case {
    const char* name;
    const char* target;
    std::int64_t size;  // as the file claims
  };
  const Case cases[] = {
      {"GROWS", "/proc/version", 0},
      {"SHRINKS", "/sys/devices/system/cpu/online", 4096},
  };
  std::string not_run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    struct stat status {};
    if (stat(c.target, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != c.size) {
      not_run += std::string(" ") + c.target;
      continue;
    }
    Sandbox box;
    write_file(box.file("A.TXT"), "alpha");
    write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
    make_link(c.target, box.file(c.name));
    const Tree before = tree_of(box.root());
    const RunResult run = pack({"OLD.ARC", "A.TXT", c.name}, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    // The share of the first step is shown once its bytes are read.
    EXPECT_EQ(says.pack_header() + says.packing("A.TXT", 0, 2) + kDone +
                  says.packing(c.name, 1, 2) + (c.size > 1024 ? "( 0%)\r" : "") +
                  says.changed(c.name),
              run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
  if (!not_run.empty()) {
    GTEST_SKIP() << "not run: this system has no regular file" << not_run << " of that size";
  }
}

TEST_P(Pack, WriteFailureRemovesTheTemporaryFile) {
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {"BIG.BIN", member_bytes(300000, 3)}};
  const std::string whole = packed(members);
  for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{30}, std::int64_t{100000}}) {
    SCOPED_TRACE(limit);
    Sandbox box;
    write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
    for (const Member& member : members) {
      write_file(box.file(member.name), member.data);
    }
    const Tree before = tree_of(box.root());
    const RunResult run = pack_with_limit({"OLD.ARC", "A.TXT", "BIG.BIN"}, box.cwd(), limit);
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_TRUE(cut_short(run.out, whole, says.cannot_write("OLD.ARC"))) << run.out.substr(0, 400);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

TEST_P(Pack, FullDiskRemovesTheTemporaryFile) {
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
  const RunResult run = pack({"full/OLD.ARC", "BIG.BIN"}, box.cwd());
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_TRUE(cut_short(run.out, packed(members), says.cannot_write("full/OLD.ARC")))
      << run.out.substr(0, 400);
  EXPECT_EQ(before, tree_of(box.root()));
}

// As for zorarc: a run whose messages cannot be shown fails, whatever else
// happened, and no message lands in the archive (whose temporary file took
// descriptor 1 had a closed one not been given the null device). A run
// that SIGPIPE ends (a pipe nobody reads, the signal at its default) leaves
// no temporary file and the old archive as it was. The members' lines are
// more than the output buffer holds, so that it is written to mid-run.
TEST_P(Pack, StandardOutputClosedOrUnwritable) {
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
    Args args = {"OLD.ARC"};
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

TEST_P(Pack, ProgressLinesAreThoseOfExtraction) {
  const std::vector<Member> members = {
      {"K1", member_bytes(1024, 5)},
      {"K1PLUS", member_bytes(1025, 6)},
      {"T3000", member_bytes(3000, 7)},
      {"MIB3", member_bytes((3 << 20) + 123, 8)},
  };
  Sandbox box;
  Args args = {"P.ARC"};
  for (const Member& member : members) {
    write_file(box.file(member.name), member.data);
    args.push_back(member.name);
  }
  const RunResult run = pack(args, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(packed(members), run.out);
  EXPECT_NE(std::string::npos, run.out.find("( 0%)\r(34%)\r(100%)\n"));

  // The same figures, member by member, as zorarc shows extracting them.
  make_dir(box.file("out"));
  const RunResult extracted = zorarc({"../P.ARC", "*"}, box.file("out"));
  EXPECT_EQ(0, extracted.status);
  std::string extraction = says.header();
  for (std::size_t i = 0; i < members.size(); ++i) {
    extraction += says.extracting(members[i].name, static_cast<int>(i), 4) +
                  whole_member_lines(members[i].data.size());
  }
  EXPECT_EQ(extraction + says.extract_summary(4), extracted.out);
}

TEST_P(Pack, ArchiveIsANewFileInPlaceOfWhateverHadItsName) {
  const std::string archive = packed_layout({{"A.TXT", "alpha"}});
  const mode_t old_mask = umask(027);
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
  // file keeps the old bytes, and the new file has the mode of a new file.
  write_file(box.file("OLD.ARC"), "the old archive");
  ASSERT_EQ(0, chmod(box.file("OLD.ARC").c_str(), 0604));
  ASSERT_EQ(0, link(box.file("OLD.ARC").c_str(), box.file("KEPT.ARC").c_str()));
  EXPECT_EQ(0, pack({"OLD.ARC", "A.TXT"}, box.cwd()).status);
  EXPECT_EQ(archive, read_file(box.file("OLD.ARC")));
  EXPECT_EQ("the old archive", read_file(box.file("KEPT.ARC")));
  ASSERT_EQ(0, lstat(box.file("OLD.ARC").c_str(), &status));
  EXPECT_EQ(0640U, status.st_mode & 07777U);
  umask(old_mask);

  // A link of the archive's name is replaced; what it pointed to is not
  // touched, nor created.
  write_file(box.root() + "/TARGET", "not an archive");
  make_link("../TARGET", box.file("LINK.ARC"));
  make_link("../NOWHERE", box.file("DANGLING.ARC"));
  for (const char* name : {"LINK.ARC", "DANGLING.ARC"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, pack({name, "A.TXT"}, box.cwd()).status);
    ASSERT_EQ(0, lstat(box.file(name).c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(archive, read_file(box.file(name)));
  }
  EXPECT_EQ("not an archive", read_file(box.root() + "/TARGET"));
  EXPECT_EQ((std::vector<std::string>{"TARGET", "work"}), list_dir(box.root()));
  EXPECT_EQ((std::vector<std::string>{"A.TXT", "DANGLING.ARC", "KEPT.ARC", "LINK.ARC", "NEW.ARC",
                                      "OLD.ARC"}),
            list_dir(box.cwd()));
}

TEST_P(Pack, RoundTripThroughZorarcGivesTheSameBytes) {
  struct Case {
    const char* label;
    std::vector<Member> members;
    std::vector<std::string> dirs;  // to make before extracting
  };
  const Case cases[] = {
      {"empty archive", {}, {}},
      {"empty members", {{"E1", ""}, {"E2", ""}, {"E3", ""}}, {}},
      {"sizes in whole steps",
       {{"K1", member_bytes(1024, 1)},
        {"K2", member_bytes(2048, 2)},
        {"K64", member_bytes(65536, 3)}},
       {}},
      {"Shift_JIS names with a 0x5C trail byte",
       {{"\x95\x5C.TXT", "hyo"}, {"\x83\x5C", "so"}, {"\x95\x5C\x83\x5C\x95\x5C.ARC", "twelve"}},
       {}},
      {"names of twelve bytes", {{"ABCDEFGH.TXT", "a"}, {"123456789012", "b"}, {"@AT", "c"}}, {}},
      {"a member of a few MiB",
       {{"A.TXT", "small"}, {"MIB", member_bytes(5 << 20, 4)}, {"Z", ""}},
       {}},
      {"names with directories",
       {{"sub/A.TXT", "a"}, {"sub/d/B", "b"}, {"C", "c"}},
       {"sub", "sub/d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const std::string original = packed_layout(c.members);
    write_file(box.file("A.ARC"), original);
    for (const std::string& dir : c.dirs) {
      make_dir(box.file(dir));
    }
    const RunResult listed = zorarc({"A.ARC"}, box.cwd());
    ASSERT_EQ(0, listed.status) << listed.out;
    const RunResult extracted = zorarc({"A.ARC", "A.lst"}, box.cwd());
    ASSERT_EQ(0, extracted.status) << extracted.out;
    const RunResult run = pack({"B.ARC", "@A.lst"}, box.cwd());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(packed(c.members), run.out);
    EXPECT_EQ(original, read_file(box.file("B.ARC")));
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, Pack, ::testing::ValuesIn(test_support::console_locales()),
                         encoding_name);

}  // namespace
