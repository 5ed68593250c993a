// zorarc-pack's refusals end to end, under both console encodings: every
// input, name, list and archive path that it refuses, the limits of 2 GiB
// and of 65,535 members, and inputs that change while they are read; each
// with its one message, its status and every file left as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using test_support::cut_short;
using test_support::list_text;

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// A file of `size` bytes that takes no room on the disk.
void make_sparse(const std::string& path, std::int64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(size))) << path;
  close(fd);
}

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// Offsets are signed 32-bit: an archive holds at most this many bytes.
constexpr std::int64_t kLargestArchive = 2147483647;

using PackRefusals = test_support::EncodingTest;

// Files for the refusals, all in the current directory.
void plant_refusal_files(const Sandbox& box) {
  write_file(box.file("A.TXT"), "alpha");
  write_file(box.file("B.TXT"), "beta");
  write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
  make_dir(box.file("sub"));
  write_file(box.file("sub/B.TXT"), "beta below");
  ASSERT_EQ(0, mkfifo(box.file("PIPE").c_str(), 0644));
  test_support::make_link("/dev/null", box.file("NULL"));
  test_support::make_link("NONE", box.file("DANGLING"));
  ASSERT_EQ(0, link(box.file("OLD.ARC").c_str(), box.file("HARD.ARC").c_str()));
  test_support::make_link("OLD.ARC", box.file("SOFT.ARC"));
  make_dir(box.file("DIR.ARC"));
  for (const char* name : {"ABCDEFGHI.TXT", " AB", "AB ", "A\tB", "A\x7F", "A\x01"}) {
    write_file(box.file(name), "a file of that name");
  }
  const std::vector<std::pair<const char*, std::string>> lists = {
      {"ITSELF.lst", "0\tA.TXT\n1\tOLD.ARC\n"},
      {"TABNAME.lst", "0\tA\tB\n"},
      {"NONAME.lst", "0\t\n"},
      {"NOBLANK.lst", "0\tA.TXT\n1B.TXT\n"},
      {"NONUMBER.lst", "\tA.TXT\n"},
      {"SIGN.lst", "+0\tA.TXT\n"},
      {"TRAILING.lst", "0\tA.TXT\r\n\r\n1x\tB.TXT\r\n"},
      {"NUL.lst", std::string("0\tA.TXT\n1\tB\0.TXT\n", 17)},
      {"TWICE.lst", "0\tA.TXT\n1\tB.TXT\n0\tB.TXT\n"},
      {"LONG.lst", "0\tA.TXT\n1\tABCDEFGHI.TXT\n"},
      {"CLIMB.lst", "0\t../A.TXT\n"},
      {"DOTDIR.lst", "0\tsub/.\n"},
  };
  for (const auto& list : lists) {
    write_file(box.file(list.first), list.second);
  }
}

TEST_P(PackRefusals, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    const char* label;
    Args args;
    std::string message;  // after the banner
  };
  const Case cases[] = {
      {"not .arc", {"OUT.DAT", "A.TXT"}, says.not_arc()},
      {"no extension", {"OUT", "A.TXT"}, says.not_arc()},
      {"an existing file that is not .arc", {"A.TXT", "B.TXT"}, says.not_arc()},
      {"missing input after a good one",
       {"OLD.ARC", "A.TXT", "NONE.TXT"},
       says.cannot_open("NONE.TXT")},
      {"dangling link", {"OLD.ARC", "DANGLING"}, says.cannot_open("DANGLING")},
      {"a file taken for a directory", {"OLD.ARC", "A.TXT/B"}, says.cannot_open("A.TXT/B")},
      // A folder is checked in the byte order of its paths: " AB" first.
      {"a folder's first refusal", {"OLD.ARC", "A.TXT", "."}, says.bad_name(" AB")},
      {"FIFO without a writer", {"OLD.ARC", "PIPE"}, says.not_regular("PIPE")},
      {"link to /dev/null", {"OLD.ARC", "NULL"}, says.not_regular("NULL")},
      {"empty name", {"OLD.ARC", "A.TXT", ""}, says.bad_name("")},
      {"13 bytes", {"OLD.ARC", "ABCDEFGHI.TXT"}, says.name_too_long("ABCDEFGHI.TXT")},
      {"13 bytes from a list", {"OLD.ARC", "@LONG.lst"}, says.name_too_long("ABCDEFGHI.TXT")},
      {"13 bytes holding a space",
       {"OLD.ARC", "ABCDEF GH.TXT"},
       says.name_too_long("ABCDEF GH.TXT")},
      {"a leading space", {"OLD.ARC", " AB"}, says.bad_name(" AB")},
      {"a trailing space", {"OLD.ARC", "AB "}, says.bad_name("AB ")},
      {"a name that names no file", {"OLD.ARC", "NONE/"}, says.bad_name("NONE/")},
      {"a name that names no file, from a list",
       {"OLD.ARC", "@DOTDIR.lst"},
       says.bad_name("sub/.")},
      // Control bytes show as '?' in the message.
      {"TAB", {"OLD.ARC", "A\tB"}, says.bad_name("A?B")},
      {"TAB from a list", {"OLD.ARC", "@TABNAME.lst"}, says.bad_name("A?B")},
      {"empty name from a list", {"OLD.ARC", "@NONAME.lst"}, says.bad_name("")},
      {"0x7F", {"OLD.ARC", "A\x7F"}, says.bad_name("A?")},
      {"0x01", {"OLD.ARC", "A\x01"}, says.bad_name("A?")},
      // The way out is `cd` to the file's folder, or a list.
      {"an absolute path", {"OLD.ARC", "/dev/null"}, says.unsafe_to_store("/dev/null")},
      {"..", {"OLD.ARC", ".."}, says.unsafe_to_store("..")},
      {"a/../b", {"OLD.ARC", "sub/../A.TXT"}, says.unsafe_to_store("sub/../A.TXT")},
      {"a parent step from a list", {"OLD.ARC", "@CLIMB.lst"}, says.unsafe_to_store("../A.TXT")},
      {"unsafe before too long",
       {"OLD.ARC", "../ABCDEFGHIJ"},
       says.unsafe_to_store("../ABCDEFGHIJ")},
      {"unsafe before white space", {"OLD.ARC", "/A "}, says.unsafe_to_store("/A ")},
      {"names before inputs: a missing file ahead of an unsafe name",
       {"OLD.ARC", "NONE.TXT", "sub/../A.TXT"},
       says.unsafe_to_store("sub/../A.TXT")},
      {"the first name that breaks a rule is told",
       {"OLD.ARC", "A.TXT", "A\tB", "../A.TXT"},
       says.bad_name("A?B")},
      {"the archive by its name", {"OLD.ARC", "A.TXT", "OLD.ARC"}, says.packing_itself("OLD.ARC")},
      {"the archive spelled ./", {"OLD.ARC", "./OLD.ARC"}, says.packing_itself("./OLD.ARC")},
      {"the archive given as ./", {"./OLD.ARC", "OLD.ARC"}, says.packing_itself("OLD.ARC")},
      {"a hard link of the archive", {"OLD.ARC", "HARD.ARC"}, says.packing_itself("HARD.ARC")},
      {"a symbolic link to the archive", {"OLD.ARC", "SOFT.ARC"}, says.packing_itself("SOFT.ARC")},
      {"the archive from a list", {"OLD.ARC", "@ITSELF.lst"}, says.packing_itself("OLD.ARC")},
      {"missing list", {"OLD.ARC", "@NONE.lst"}, says.cannot_open_list("NONE.lst")},
      {"a directory as the list", {"OLD.ARC", "@sub"}, says.cannot_open_list("sub")},
      {"@ alone", {"OLD.ARC", "@"}, says.cannot_open_list("")},
      {"no blank after the number",
       {"OLD.ARC", "@NOBLANK.lst"},
       says.list_bad_line("NOBLANK.lst", 2)},
      {"no number", {"OLD.ARC", "@NONUMBER.lst"}, says.list_bad_line("NONUMBER.lst", 1)},
      {"a sign", {"OLD.ARC", "@SIGN.lst"}, says.list_bad_line("SIGN.lst", 1)},
      {"text after the number, after an empty CR LF line",
       {"OLD.ARC", "@TRAILING.lst"},
       says.list_bad_line("TRAILING.lst", 3)},
      {"a NUL byte", {"OLD.ARC", "@NUL.lst"}, says.list_bad_line("NUL.lst", 2)},
      {"a number given twice", {"OLD.ARC", "@TWICE.lst"}, says.list_duplicate("TWICE.lst", 0)},
      {"the list is read before any file",
       {"OLD.ARC", "NONE.TXT", "@NOBLANK.lst"},
       says.list_bad_line("NOBLANK.lst", 2)},
      {"archive in a missing directory",
       {"NODIR/OUT.ARC", "A.TXT"},
       says.cannot_create("NODIR/OUT.ARC")},
      {"archive below a file", {"A.TXT/OUT.ARC", "B.TXT"}, says.cannot_create("A.TXT/OUT.ARC")},
      {"archive that is a directory", {"DIR.ARC", "A.TXT"}, says.cannot_create("DIR.ARC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    plant_refusal_files(box);
    const Tree before = tree_of(box.root());
    // Over the old archive by request: each refusal is the input's own.
    Args args = {"--replace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = pack(args, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + c.message, run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

// Two inputs that the system reads as one name would be extracted into one
// file, which packing from the list would then store twice: refused before
// anything is written, naming the first input that repeats a name and the
// first that has it, as given. Links are not followed in the comparison.
TEST_P(PackRefusals, InputsOfOneNameAreRefused) {
  struct Case {
    const char* label;
    Args inputs;                 // after the archive
    std::string earlier, later;  // "" when the inputs are packed
  };
  // あ typed in UTF-8, and the Shift_JIS bytes of it: one name where names
  // are converted.
  const std::string a_utf8 = "\xE3\x81\x82";
  const std::string a_sjis = "\x82\xA0";
  const bool converted = says.converts_names();
  const Case cases[] = {
      {"a file given twice", {"A", "A"}, "A", "A"},
      {"a name and the same from the current directory", {"A", "./A"}, "A", "./A"},
      {"a doubled separator and a dot", {"sub//a", "sub/./a"}, "sub//a", "sub/./a"},
      {"a trailing dot directory", {"./sub/a", "sub/a"}, "./sub/a", "sub/a"},
      {"the first name repeated is named", {"A", "B", "sub/a", "./B", "A", "sub//a"}, "B", "./B"},
      {"the first of the names it repeats is named", {"A", "./A", "A"}, "A", "./A"},
      {"a name in a list and on the command line", {"B", "@AB.lst"}, "B", "./B"},
      {"two lines of a list", {"@AA.lst"}, "A", "./A"},
      {"text and its Shift_JIS bytes",
       {a_sjis, a_utf8},
       converted ? a_sjis : "",
       converted ? a_utf8 : ""},
      {"letters of two cases are two names here", {"A", "a"}, "", ""},
      {"either separator: one name", {"sub/a", "sub\\a"}, "sub/a", "sub\\a"},
      {"a link to a directory is not followed", {"sub/a", "link/a"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
    make_dir(box.file("sub"));
    test_support::make_link("sub", box.file("link"));
    for (const char* name : {"A", "a", "B", "sub/a", "sub\\a"}) {
      write_file(box.file(name), name);
    }
    write_file(box.file(a_utf8), "text");
    write_file(box.file(a_sjis), "bytes");
    write_file(box.file("AB.lst"), "0\tA\n1\t./B\n");
    write_file(box.file("AA.lst"), "5\t./A\n2\tA\n");
    const Tree before = tree_of(box.root());
    Args args = {"--replace", "OLD.ARC"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const RunResult run = pack(args, box.cwd());
    if (!c.later.empty()) {
      EXPECT_EQ(kExitFailed, run.status);
      EXPECT_EQ(says.pack_header() + says.same_name(c.earlier, c.later), run.out);
      EXPECT_EQ(before, tree_of(box.root()));
      continue;
    }
    EXPECT_EQ(0, run.status) << run.out;
    std::vector<Member> members;
    for (const std::string& input : c.inputs) {
      members.push_back({input, read_file(box.file(input))});
    }
    EXPECT_EQ(says.packed(members), run.out);
    std::vector<Member> stored = members;
    for (Member& member : stored) {
      member.name = member.name == a_utf8 && converted ? a_sjis : member.name;
    }
    EXPECT_EQ(packed_layout(stored), read_file(box.file("OLD.ARC")));
  }
}

TEST_P(PackRefusals, TooLargeNamesTheMemberThatCrossesTheLimit) {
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
    Args args = {"--replace", "OLD.ARC"};
    for (const auto& file : c.files) {
      make_sparse(box.file(file.first), file.second);
      args.push_back(file.first);
    }
    // Sparse giants are not read back: the names and the old archive show
    // what the run left.
    const std::vector<std::string> names = list_dir(box.cwd());
    const std::string old = read_file(box.file("OLD.ARC"));
    RunOptions options;
    options.file_size_limit = limit;
    const RunResult run = pack(args, box.cwd(), options);
    EXPECT_EQ(kExitFailed, run.status);
    if (c.too_large != nullptr) {
      EXPECT_EQ(says.pack_header() + says.too_large(c.too_large), run.out);
    } else {
      const std::string& first = c.files[0].first;
      const std::string started =
          says.pack_header() + says.packing(first, 0, static_cast<int>(c.files.size()));
      EXPECT_TRUE(cut_short(run.out, started + says.whole_member_lines(c.files[0].second),
                            says.cannot_write("OLD.ARC")))
          << run.out.substr(0, 400);
      EXPECT_EQ(0U, run.out.find(started));
    }
    EXPECT_EQ(names, list_dir(box.cwd()));
    EXPECT_EQ(old, read_file(box.file("OLD.ARC")));
  }
}

// 65,535 names of one empty file, no two of them alike: "00/01/E" and so
// on, each two-digit directory a link to the current one. Links are not
// resolved when names are compared, so these are 65,535 names of their own.
Names many_names_of_one_file(const Sandbox& box) {
  static const char kDigits[] = "0123456789abcdef";
  Names steps;
  for (int i = 0; i < 256; ++i) {
    steps.push_back({kDigits[i / 16], kDigits[i % 16]});
    test_support::make_link(".", box.file(steps.back()));
  }
  Names names;
  for (const std::string& first : steps) {
    for (const std::string& second : steps) {
      if (names.size() < 65535) {
        names.push_back(first);
        names.back().append("/").append(second).append("/E");
      }
    }
  }
  return names;
}

TEST_P(PackRefusals, AtMost65535Members) {
  // One empty file, reached by each member's name: the count is what is
  // checked, before any name.
  Sandbox box;
  write_file(box.file("E"), "");
  write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
  const Names full = many_names_of_one_file(box);
  write_file(box.file("FULL.lst"), list_text(full));
  write_file(box.file("OVER.lst"), list_text(Names(65536, "E")));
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
  std::vector<Member> members;
  for (const std::string& name : full) {
    members.push_back({name, ""});
  }
  EXPECT_EQ(says.packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(box.file("FULL.ARC")));
}

TEST_P(PackRefusals, InputThatChangesWhileItIsRead) {
  // Kernel files are regular yet read otherwise than their size says: a
  // /proc file has size 0 and holds text, a /sys attribute has the size of
  // a page and holds a line. The changes made to an input after its check
  // are pack_members_test's and pack_inputs_test's.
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
    test_support::make_link(c.target, box.file(c.name));
    const Tree before = tree_of(box.root());
    const RunResult run = pack({"--replace", "OLD.ARC", "A.TXT", c.name}, box.cwd());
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

// Packing over an existing file drops none of its members silently: when
// one of them would be lost, or the file's directory does not load, nothing
// is written without --replace. The check follows the name checks and comes
// before any input is opened.
TEST_P(PackRefusals, PackingOverAnArchiveNeverDropsMembersUnasked) {
  const std::string kanji = "\x8A\xBF\x8E\x9A.TXT";  // 漢字.TXT
  const std::string two = packed_layout({{"A.TXT", "old a"}, {"B.TXT", "old b"}});
  const std::string three =
      packed_layout({{kanji, "old k"}, {"B.TXT", "old b"}, {"C.TXT", "old c"}});
  const std::string one_cut = packed_layout({{"A.TXT", "old a"}}).substr(0, 26);
  const std::vector<Member> a = {{"A.TXT", "alpha"}};
  const std::vector<Member> a_b = {{"A.TXT", "alpha"}, {"B.TXT", "beta"}};
  struct Case {
    const char* label;
    std::string old;             // OLD.ARC's bytes; "-> X" for a link to X
    Args args;                   // after the program's name
    std::string refusal;         // after the banner; empty when packed
    std::vector<Member> packed;  // what OLD.ARC then holds
  };
  const Case cases[] = {
      {"one member would go",
       two,
       {"OLD.ARC", "A.TXT"},
       says.members_would_go("OLD.ARC", 1, "B.TXT"),
       {}},
      {"the first of those that go is named",
       three,
       {"OLD.ARC", "B.TXT"},
       says.members_would_go("OLD.ARC", 2, kanji),
       {}},
      {"the archive as typed",
       two,
       {"./OLD.ARC", "A.TXT"},
       says.members_would_go("./OLD.ARC", 1, "B.TXT"),
       {}},
      {"from a list", two, {"OLD.ARC", "@A.lst"}, says.members_would_go("OLD.ARC", 1, "B.TXT"), {}},
      {"letters of two cases are two names here",
       two,
       {"OLD.ARC", "a.txt", "B.TXT"},
       says.members_would_go("OLD.ARC", 1, "A.TXT"),
       {}},
      {"every member kept", two, {"OLD.ARC", "A.TXT", "B.TXT"}, "", a_b},
      {"kept under another spelling",
       two,
       {"OLD.ARC", "B.TXT", "./A.TXT"},
       "",
       {{"B.TXT", "beta"}, {"./A.TXT", "alpha"}}},
      {"an empty archive loses nothing", std::string(4, '\0'), {"OLD.ARC", "A.TXT"}, "", a},
      {"a member cut short is kept by name", one_cut, {"OLD.ARC", "A.TXT"}, "", a},
      {"--replace drops members", two, {"--replace", "OLD.ARC", "A.TXT"}, "", a},
      {"a file that is no archive",
       "not an archive",
       {"OLD.ARC", "A.TXT"},
       says.existing_not_archive("OLD.ARC"),
       {}},
      {"an empty file", "", {"OLD.ARC", "A.TXT"}, says.existing_not_archive("OLD.ARC"), {}},
      {"a directory cut short",
       two.substr(0, 30),
       {"OLD.ARC", "A.TXT", "B.TXT"},
       says.existing_not_archive("OLD.ARC"),
       {}},
      {"a dangling link",
       "-> NOWHERE",
       {"OLD.ARC", "A.TXT"},
       says.existing_not_archive("OLD.ARC"),
       {}},
      {"a link to a directory",
       "-> sub",
       {"OLD.ARC", "A.TXT"},
       says.existing_not_archive("OLD.ARC"),
       {}},
      {"a link to an archive whose members are kept",
       "-> TWO.ARC",
       {"OLD.ARC", "A.TXT", "B.TXT"},
       "",
       a_b},
      {"--replace over a file that is no archive",
       "not an archive",
       {"--replace", "OLD.ARC", "A.TXT"},
       "",
       a},
      {"a name check comes first",
       two,
       {"OLD.ARC", "ABCDEFGHI.TXT"},
       says.name_too_long("ABCDEFGHI.TXT"),
       {}},
      {"so does one of the same name",
       two,
       {"OLD.ARC", "A.TXT", "./A.TXT"},
       says.same_name("A.TXT", "./A.TXT"),
       {}},
      {"before any input is opened",
       two,
       {"OLD.ARC", "NONE.TXT", "A.TXT"},
       says.members_would_go("OLD.ARC", 1, "B.TXT"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("A.TXT"), "alpha");
    write_file(box.file("a.txt"), "alpha");
    write_file(box.file("B.TXT"), "beta");
    write_file(box.file("A.lst"), "0\tA.TXT\n");
    write_file(box.file("TWO.ARC"), two);
    make_dir(box.file("sub"));
    if (c.old.rfind("-> ", 0) == 0) {
      test_support::make_link(c.old.substr(3), box.file("OLD.ARC"));
    } else {
      write_file(box.file("OLD.ARC"), c.old);
    }
    Tree tree = tree_of(box.root());
    const RunResult run = pack(c.args, box.cwd());
    if (c.refusal.empty()) {
      EXPECT_EQ(0, run.status);
      EXPECT_EQ(says.packed(c.packed), run.out);
      tree["work/OLD.ARC"] = test_support::file_node(packed_layout(c.packed));
    } else {
      EXPECT_EQ(kExitFailed, run.status);
      EXPECT_EQ(says.pack_header() + c.refusal, run.out);
    }
    EXPECT_EQ(tree, tree_of(box.root()));
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, PackRefusals,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
