// zorarc-pack -u end to end, under both console encodings: the inputs
// replace the members of their names, which keep their stored names, new
// names are appended in the order given, and every other member is copied
// byte for byte, in the packer's layout; each refusal with its one message,
// status -1 and every file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Args = std::vector<std::string>;
using arc_writer::archive_of;
using arc_writer::data_start;
using arc_writer::Field;

using PackUpdate = test_support::EncodingTest;

// An input a run stores: its path as given, its entry number, its bytes.
struct Stored {
  std::string path;
  int number;
  std::string data;
};

// What a run that updates an archive of `count` entries prints: a line for
// each input in entry order, then the summary.
std::string updated(const Expected& says, const std::vector<Stored>& stored, int count,
                    int replaced) {
  std::string out = says.pack_header();
  for (const Stored& input : stored) {
    out += says.packing(input.path, input.number, count) +
           says.whole_member_lines(static_cast<std::int64_t>(input.data.size()));
  }
  const int added = static_cast<int>(stored.size()) - replaced;
  return out + says.update_summary(count, replaced, added);
}

// The old archive of most cases.
std::vector<Member> three() { return {{"A.TXT", "old a"}, {"B.TXT", "old b"}, {"C.TXT", "old c"}}; }

// An archive whose members lie out of order, with a gap before them and
// two sharing their bytes: C.TXT first on the disk, then A.TXT, which
// B.TXT overlaps.
std::string scattered() {
  const std::int64_t start = data_start(3);
  const std::string data = "GAP-" + std::string("ccc") + "aaaaaa";
  return archive_of({{"A.TXT", 6, start + 7}, {"B.TXT", 4, start + 9}, {"C.TXT", 3, start + 4}},
                    data);
}

TEST_P(PackUpdate, InputsReplaceTheirMembersAndTheRestStay) {
  struct Case {
    const char* label;
    std::string old;               // OLD.ARC's bytes
    Args args;                     // after "-u OLD.ARC"
    std::vector<Stored> stored;    // the inputs in entry order
    int replaced;                  // of them
    std::vector<Member> expected;  // what OLD.ARC then holds
  };
  const std::string two_a = packed_layout({{"A.TXT", "old a"}, {"a.txt", "old small a"}});
  const Case cases[] = {
      {"one member replaced, its stored name kept",
       packed_layout(three()),
       {"./B.TXT"},
       {{"./B.TXT", 1, "beta"}},
       1,
       {{"A.TXT", "old a"}, {"B.TXT", "beta"}, {"C.TXT", "old c"}}},
      {"new names appended in the order given, a replaced one in its place",
       packed_layout(three()),
       {"E.TXT", "C.TXT", "D.TXT"},
       {{"C.TXT", 2, "gamma"}, {"E.TXT", 3, "epsilon"}, {"D.TXT", 4, "delta"}},
       1,
       {{"A.TXT", "old a"},
        {"B.TXT", "old b"},
        {"C.TXT", "gamma"},
        {"E.TXT", "epsilon"},
        {"D.TXT", "delta"}}},
      {"letters of two cases are two names here",
       two_a,
       {"a.txt"},
       {{"a.txt", 1, "small alpha"}},
       1,
       {{"A.TXT", "old a"}, {"a.txt", "small alpha"}}},
      {"either separator: one name",
       packed_layout({{"sub\\X.TXT", "old x"}, {"A.TXT", "old a"}}),
       {"sub/X.TXT"},
       {{"sub/X.TXT", 0, "x below"}},
       1,
       {{"sub\\X.TXT", "x below"}, {"A.TXT", "old a"}}},
      {"from a list",
       packed_layout(three()),
       {"@CB.lst"},
       {{"B.TXT", 1, "beta"}, {"C.TXT", 2, "gamma"}},
       2,
       {{"A.TXT", "old a"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}}},
      {"a list and a file",
       packed_layout(three()),
       {"D.TXT", "@CB.lst"},
       {{"B.TXT", 1, "beta"}, {"C.TXT", 2, "gamma"}, {"D.TXT", 3, "delta"}},
       2,
       {{"A.TXT", "old a"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}, {"D.TXT", "delta"}}},
      {"gaps, overlap and disorder come back in the packer's layout",
       scattered(),
       {"D.TXT"},
       {{"D.TXT", 3, "delta"}},
       0,
       {{"A.TXT", "aaaaaa"}, {"B.TXT", "aaaa"}, {"C.TXT", "ccc"}, {"D.TXT", "delta"}}},
      {"an empty archive",
       std::string(4, '\0'),
       {"A.TXT"},
       {{"A.TXT", 0, "alpha"}},
       0,
       {{"A.TXT", "alpha"}}},
      {"an empty member stays",
       packed_layout({{"E", ""}, {"A.TXT", "old a"}}),
       {"A.TXT"},
       {{"A.TXT", 1, "alpha"}},
       1,
       {{"E", ""}, {"A.TXT", "alpha"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    for (const Member& file : std::vector<Member>{{"A.TXT", "alpha"},
                                                  {"a.txt", "small alpha"},
                                                  {"B.TXT", "beta"},
                                                  {"C.TXT", "gamma"},
                                                  {"D.TXT", "delta"},
                                                  {"E.TXT", "epsilon"},
                                                  {"CB.lst", "2\tC.TXT\n1\tB.TXT\n"}}) {
      write_file(box.file(file.name), file.data);
    }
    make_dir(box.file("sub"));
    write_file(box.file("sub/X.TXT"), "x below");
    write_file(box.file("OLD.ARC"), c.old);
    ASSERT_EQ(0, chmod(box.file("OLD.ARC").c_str(), 0640));
    Tree tree = tree_of(box.root());
    Args args = {"-u", "OLD.ARC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = pack(args, box.cwd());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(updated(says, c.stored, static_cast<int>(c.expected.size()), c.replaced), run.out);
    tree["work/OLD.ARC"] = file_node(packed_layout(c.expected));
    EXPECT_EQ(tree, tree_of(box.root()));
    struct stat status {};
    ASSERT_EQ(0, stat(box.file("OLD.ARC").c_str(), &status));
    EXPECT_EQ(0640U, status.st_mode & 07777);
  }
}

TEST_P(PackUpdate, NoArchiveYetMakesANewOne) {
  Sandbox box;
  write_file(box.file("A.TXT"), "alpha");
  write_file(box.file("B.TXT"), "beta");
  const std::vector<Member> members = {{"B.TXT", "beta"}, {"A.TXT", "alpha"}};
  const RunResult run = pack({"-u", "NEW.ARC", "B.TXT", "A.TXT"}, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says.packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(box.file("NEW.ARC")));
}

TEST_P(PackUpdate, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    const char* label;
    std::string old;  // OLD.ARC's bytes; "-> X" for a link to X
    Args args;        // after the program's name
    std::string message;
  };
  const std::int64_t start = data_start(2);
  const std::string cut = packed_layout(three());
  const Case cases[] = {
      {"a name that matches two members",
       packed_layout({{"A.TXT", "one"}, {"./A.TXT", "two"}, {"B.TXT", "old b"}}),
       {"-u", "OLD.ARC", "B.TXT", "A.TXT"},
       says.update_two_members("A.TXT", "OLD.ARC", "A.TXT", "./A.TXT")},
      {"two members of either separator",
       packed_layout({{"sub/X.TXT", "one"}, {"sub\\X.TXT", "two"}}),
       {"-u", "OLD.ARC", "./sub/X.TXT"},
       says.update_two_members("./sub/X.TXT", "OLD.ARC", "sub/X.TXT", "sub\\X.TXT")},
      {"a member cut short is named",
       cut.substr(0, cut.size() - 2),
       {"-u", "OLD.ARC", "A.TXT"},
       says.update_member_not_whole("OLD.ARC", "C.TXT")},
      {"a member outside the archive",
       archive_of({{"A.TXT", 1, start}, {"FAR", 1, start + 100}}, "a"),
       {"-u", "OLD.ARC", "A.TXT"},
       says.update_member_not_whole("OLD.ARC", "FAR")},
      {"a negative size",
       archive_of({{"A.TXT", 1, start}, {"NEG", -1, start}}, "a"),
       {"-u", "OLD.ARC", "B.TXT"},
       says.update_member_not_whole("OLD.ARC", "NEG")},
      {"a name that climbs",
       packed_layout({{"A.TXT", "old a"}, {"../EVIL", "evil"}}),
       {"-u", "OLD.ARC", "A.TXT"},
       says.update_member_bad_name("OLD.ARC", "../EVIL")},
      {"a name that no list holds",
       packed_layout({{"A\tB", "tab"}}),
       {"-u", "OLD.ARC", "A.TXT"},
       says.update_member_bad_name("OLD.ARC", "A\tB")},
      {"an empty name",
       packed_layout({{"", "nameless"}}),
       {"-u", "OLD.ARC", "A.TXT"},
       says.update_member_bad_name("OLD.ARC", "")},
      {"the first member that cannot stay is named",
       archive_of({{"../EVIL", 1, start}, {"SHORT", 9, start}}, "e"),
       {"-u", "OLD.ARC", "A.TXT"},
       says.update_member_bad_name("OLD.ARC", "../EVIL")},
      {"a file that is no archive",
       "not an archive",
       {"-u", "OLD.ARC", "A.TXT"},
       says.existing_not_archive("OLD.ARC")},
      {"a directory cut short",
       packed_layout(three()).substr(0, 30),
       {"-u", "OLD.ARC", "A.TXT"},
       says.existing_not_archive("OLD.ARC")},
      {"a symbolic link to an archive",
       "-> TWO.ARC",
       {"-u", "OLD.ARC", "A.TXT"},
       says.update_is_link("OLD.ARC")},
      {"a dangling link", "-> NOWHERE", {"-u", "OLD.ARC", "A.TXT"}, says.update_is_link("OLD.ARC")},
      {"-u with --replace",
       packed_layout(three()),
       {"-u", "--replace", "OLD.ARC", "A.TXT"},
       says.options_together("-u", "--replace")},
      {"--replace with -u",
       packed_layout(three()),
       {"--replace", "-u", "OLD.ARC", "A.TXT"},
       says.options_together("--replace", "-u")},
      {"a missing input",
       packed_layout(three()),
       {"-u", "OLD.ARC", "A.TXT", "NONE.TXT"},
       says.cannot_open("NONE.TXT")},
      {"the archive as an input",
       packed_layout(three()),
       {"-u", "OLD.ARC", "OLD.ARC"},
       says.packing_itself("OLD.ARC")},
      {"two inputs of one name",
       packed_layout(three()),
       {"-u", "OLD.ARC", "A.TXT", "./A.TXT"},
       says.same_name("A.TXT", "./A.TXT")},
      {"a name check comes first",
       packed_layout(three()),
       {"-u", "OLD.ARC", "ABCDEFGHI.TXT"},
       says.name_too_long("ABCDEFGHI.TXT")},
      {"a directory at the archive's name",
       "DIR",
       {"-u", "DIR.ARC", "A.TXT"},
       says.cannot_create("DIR.ARC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("A.TXT"), "alpha");
    write_file(box.file("B.TXT"), "beta");
    write_file(box.file("ABCDEFGHI.TXT"), "long");
    make_dir(box.file("sub"));
    write_file(box.file("sub/X.TXT"), "x below");
    write_file(box.file("TWO.ARC"), packed_layout(three()));
    make_dir(box.file("DIR.ARC"));
    if (c.old.rfind("-> ", 0) == 0) {
      make_link(c.old.substr(3), box.file("OLD.ARC"));
    } else {
      write_file(box.file("OLD.ARC"), c.old);
    }
    const Tree before = tree_of(box.root());
    const RunResult run = pack(c.args, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + c.message, run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
constexpr std::int64_t kLargestArchive = 2147483647;

// An archive of `sizes.size()` members that all share the bytes after the
// directory, as many as the largest of them, in a sparse file: its copies
// in the packer's layout add up to far more than the file holds.
void make_overlapping(const std::string& path, const std::vector<std::int64_t>& sizes) {
  const auto count = static_cast<std::int64_t>(sizes.size());
  std::vector<Field> fields;
  std::int64_t longest = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    fields.push_back({"M" + std::to_string(i), sizes[i], data_start(count)});
    longest = sizes[i] > longest ? sizes[i] : longest;
  }
  write_file(path, archive_of(fields, ""));
  ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(data_start(count) + longest)));
}

// The first `length` bytes of the file `path`, which may be a sparse giant.
std::string head_of(const std::string& path, std::size_t length) {
  std::string bytes(length, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd >= 0 ? pread(fd, &bytes[0], length, 0) : -1;
  if (fd >= 0) {
    close(fd);
  }
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// The 2 GiB the format can address is checked before anything is written:
// a run cut off at 1 MiB by the file size limit reaches the writer only
// where the layout fits.
TEST_P(PackUpdate, TwoGiBAreCheckedBeforeAnythingIsWritten) {
  const std::int64_t third = kGiB * 3 / 4;
  // Four entries after the update: three old, A.TXT (5 bytes) appended.
  const std::int64_t fits = kLargestArchive - data_start(4) - 5 - 2 * third;
  struct Case {
    const char* label;
    std::vector<std::int64_t> sizes;
    bool fits;
  };
  const Case cases[] = {
      {"three copies of 3/4 GiB", {third, third, third}, false},
      {"one byte over", {third, third, fits + 1}, false},
      {"exactly the largest archive", {third, third, fits}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("A.TXT"), "alpha");
    make_overlapping(box.file("OLD.ARC"), c.sizes);
    const std::vector<std::string> names = list_dir(box.cwd());
    const std::string directory = head_of(box.file("OLD.ARC"), 64);
    RunOptions options;
    options.file_size_limit = 1 << 20;
    const RunResult run = pack({"-u", "OLD.ARC", "A.TXT"}, box.cwd(), options);
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() +
                  (c.fits ? says.cannot_write("OLD.ARC") : says.update_too_large("OLD.ARC")),
              run.out);
    EXPECT_EQ(names, list_dir(box.cwd()));
    EXPECT_EQ(directory, head_of(box.file("OLD.ARC"), 64));
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, PackUpdate,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
