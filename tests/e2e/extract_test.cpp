// Extraction end to end, under both console encodings: the progress lines,
// the summary, the exit status and every file left, for each shape of entry
// and each problem an entry can have. Each run happens one directory below
// a fresh temporary directory, which must hold nothing else afterwards.
// Archives whose fields are damaged are in malformed_test.cpp, links and
// other surroundings in surroundings_test.cpp, the directories of a
// member's name, hard links at it and names that would leave the current
// directory in extract_paths_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using test_support::progress_lines;

using Names = std::vector<std::string>;

constexpr char kArchive[] = "T.ARC";
constexpr char kList[] = "SEL.lst";

struct Case {
  const char* label;
  std::string archive;  // kArchive, in the current directory
  std::string body;     // the output after the banner and title
  int status;
  // Every file the run leaves besides the archive and the list, from the
  // current directory.
  Tree files;
  Names args = {"*"};          // after the archive
  const char* list = nullptr;  // the contents of kList, made when given
  Names directories = {};      // made in the current directory first
  std::int64_t file_size_limit = -1;
  Names pipes = {};  // named pipes made in the current directory first
};

class Extraction : public test_support::EncodingTest {
 protected:
  void check(const Case& c) const {
    SCOPED_TRACE(c.label);
    Sandbox box;
    Tree expected = {{"work", dir_node()}, {std::string("work/") + kArchive, file_node(c.archive)}};
    for (const std::string& directory : c.directories) {
      make_dir(box.file(directory));
      expected["work/" + directory] = dir_node();
    }
    for (const std::string& pipe : c.pipes) {
      ASSERT_EQ(0, mkfifo(box.file(pipe).c_str(), 0666));
      expected["work/" + pipe] = pipe_node();
    }
    write_file(box.file(kArchive), c.archive);
    if (c.list != nullptr) {
      write_file(box.file(kList), c.list);
      expected[std::string("work/") + kList] = file_node(c.list);
    }
    for (const auto& file : c.files) {
      expected["work/" + file.first] = file.second;
    }
    Names args = {kArchive};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.file_size_limit = c.file_size_limit;
    const auto result = run(args, box.cwd(), options);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(output(c.body), result.out);
    EXPECT_EQ(expected, tree_of(box.root()));
  }

  // One member of `size` bytes, extracted whole with `progress`.
  Case whole_member(const char* label, std::size_t size, const std::string& progress) const {
    const std::string data = member_bytes(size, static_cast<unsigned>(size));
    return {label,
            packed_layout({{"M.BIN", data}}),
            says.extracting("M.BIN", 0, 1) + progress + says.extract_summary(1),
            0,
            {{"M.BIN", file_node(data)}}};
  }
};

TEST_P(Extraction, ProgressLinesFollowTheChunks) {
  const Case cases[] = {
      whole_member("0 bytes", 0, kDone),
      whole_member("1 byte", 1, kDone),
      whole_member("1023 bytes", 1023, kDone),
      whole_member("1024 bytes", 1024, kDone),
      whole_member("1025 bytes", 1025, "( 0%)\r(100%)\n"),
      whole_member("2048 bytes", 2048, "( 0%)\r(100%)\n"),
      whole_member("3000 bytes", 3000, "( 0%)\r(34%)\r(100%)\n"),
      // Every other share is an exact half, rounded to even: 2.5 shows 2, 7.5 shows 8.
      whole_member("40,960 bytes", 40960,
                   "( 0%)\r( 2%)\r( 5%)\r( 8%)\r(10%)\r(12%)\r(15%)\r(18%)\r(20%)\r(22%)\r"
                   "(25%)\r(28%)\r(30%)\r(32%)\r(35%)\r(38%)\r(40%)\r(42%)\r(45%)\r(48%)\r"
                   "(50%)\r(52%)\r(55%)\r(58%)\r(60%)\r(62%)\r(65%)\r(68%)\r(70%)\r(72%)\r"
                   "(75%)\r(78%)\r(80%)\r(82%)\r(85%)\r(88%)\r(90%)\r(92%)\r(95%)\r(100%)\n"),
      whole_member("2 MiB and a byte", 2097153, progress_lines(2097153, 2097153)),
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST_P(Extraction, EntriesAndSelections) {
  const std::string a = member_bytes(10, 1);
  const std::string b = member_bytes(100, 2);
  const std::string c3072 = member_bytes(3072, 3);
  const std::string abc = packed_layout({{"A.TXT", a}, {"B.BIN", b}, {"C.BIN", c3072}});
  const std::string all_three =
      says.extracting("A.TXT", 0, 3) + kDone + says.extracting("B.BIN", 1, 3) + kDone +
      says.extracting("C.BIN", 2, 3) + "( 0%)\r(33%)\r(100%)\n" + says.extract_summary(3);
  const Tree abc_files = {
      {"A.TXT", file_node(a)}, {"B.BIN", file_node(b)}, {"C.BIN", file_node(c3072)}};
  const Case cases[] = {
      // C.BIN, a multiple of 1024, ends exactly at the end of the file.
      {"'*' selects every entry", abc, all_three, 0, abc_files},
      {"so does any argument beginning with '*'", abc, all_three, 0, abc_files, {"*.lst"}},
      {"a third argument is ignored", abc, all_three, 0, abc_files, {"*", "B.BIN"}},
      {"a list picks entries, extraction follows entry numbers",
       abc,
       says.extracting("A.TXT", 0, 3) + kDone + says.extracting("C.BIN", 2, 3) +
           "( 0%)\r(33%)\r(100%)\n" + says.extract_summary(2),
       0,
       {{"A.TXT", file_node(a)}, {"C.BIN", file_node(c3072)}},
       {kList},
       "2\tC.BIN\r\n0\tA.TXT\r\n"},
      {"a list naming nothing", abc, says.extract_summary(0), 0, {}, {kList}, ""},
      {"two entries with one name: the later wins, both count",
       packed_layout({{"DUP", b}, {"DUP", a}}),
       says.extracting("DUP", 0, 2) + kDone + says.extracting("DUP", 1, 2) + kDone +
           says.extract_summary(2),
       0,
       {{"DUP", file_node(a)}}},
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST_P(Extraction, OutputThatCannotBeCreatedStopsExtraction) {
  const std::string a = member_bytes(10, 7);
  const std::string c = member_bytes(20, 8);
  // A.TXT, the entry that cannot be created, C.TXT.
  auto stops_at = [&](const char* label, const std::string& name) {
    return Case{
        label,
        packed_layout({{"A.TXT", a}, {name, c}, {"C.TXT", c}}),
        says.extracting("A.TXT", 0, 3) + kDone + says.cannot_create(name) + says.extract_summary(1),
        kExitFailed,
        {{"A.TXT", file_node(a)}}};
  };
  Case directory = stops_at("name of an existing directory", "SUB");
  directory.directories = {"SUB"};
  Case pipe = stops_at("name of a pipe that nobody reads", "P");
  pipe.pipes = {"P"};
  const Case cases[] = {
      directory,
      pipe,
      {"the first entry: nothing completed",
       packed_layout({{"SUB", a}, {"C.TXT", c}}),
       says.cannot_create("SUB") + says.extract_summary(0),
       kExitFailed,
       {},
       {"*"},
       nullptr,
       {"SUB"}},
  };
  for (const Case& row : cases) {
    check(row);
  }
}

// A name that names no file (empty, or a last component empty or ".",
// with either separator), or that is another entry's folder, is skipped
// with its own message: nothing is made of it, it is not counted, later
// members are written, and the run ends with -1 as for an unsafe name.
TEST_P(Extraction, NamesOfNoFileAreSkipped) {
  const std::string a = member_bytes(10, 7);
  const std::string c = member_bytes(20, 8);
  auto skips = [&](const std::string& name) {
    return Case{"",
                packed_layout({{"A.TXT", a}, {name, c}, {"C.TXT", c}}),
                says.extracting("A.TXT", 0, 3) + kDone + says.names_no_file(name) +
                    says.extracting("C.TXT", 2, 3) + kDone + says.extract_summary(2),
                kExitFailed,
                {{"A.TXT", file_node(a)}, {"C.TXT", file_node(c)}}};
  };
  for (const char* name : {"", ".", "./", "f/", "f\\", "a/.", "a\\.", "a//", "./."}) {
    SCOPED_TRACE(name);
    Case row = skips(name);
    row.label = "a name of no file";
    check(row);
  }
  const Case folder = {
      "an entry that is a later entry's folder",
      packed_layout({{"D", a}, {"D/E.TXT", c}}),
      says.names_no_file("D") + says.extracting("D/E.TXT", 1, 2) + kDone + says.extract_summary(1),
      kExitFailed,
      {{"D", dir_node()}, {"D/E.TXT", file_node(c)}}};
  check(folder);
}

// Under `ulimit -f`, SIGXFSZ at its default action would kill the run: the
// limit must arrive as a failed write instead.
TEST_P(Extraction, WriteFailureStopsExtraction) {
  const std::string a = member_bytes(100, 9);
  const std::string b = member_bytes(3000, 10);
  const Case cases[] = {
      {"the file size limit falls in the first chunk",
       packed_layout({{"A.TXT", a}, {"B.BIN", b}, {"C.TXT", a}}),
       says.extracting("A.TXT", 0, 3) + kDone + says.extracting("B.BIN", 1, 3) +
           says.cannot_write("B.BIN") + says.extract_summary(1),
       kExitFailed,
       {{"A.TXT", file_node(a)}, {"B.BIN", file_node(b.substr(0, 500))}},
       {"*"},
       nullptr,
       {},
       500},
      {"the limit falls after two whole chunks: their lines, none for the failed one",
       packed_layout({{"B.BIN", b}, {"C.TXT", a}}),
       says.extracting("B.BIN", 0, 2) + "( 0%)\r(34%)\r" + says.cannot_write("B.BIN") +
           says.extract_summary(0),
       kExitFailed,
       {{"B.BIN", file_node(b.substr(0, 2048))}},
       {"*"},
       nullptr,
       {},
       2048},
      {"the limit falls inside the second chunk",
       packed_layout({{"B.BIN", b}, {"C.TXT", a}}),
       says.extracting("B.BIN", 0, 2) + "( 0%)\r" + says.cannot_write("B.BIN") +
           says.extract_summary(0),
       kExitFailed,
       {{"B.BIN", file_node(b.substr(0, 1500))}},
       {"*"},
       nullptr,
       {},
       1500},
      {"no byte may be written: an empty member still completes",
       packed_layout({{"E", ""}, {"B.BIN", b}, {"C.TXT", a}}),
       says.extracting("E", 0, 3) + kDone + says.extracting("B.BIN", 1, 3) +
           says.cannot_write("B.BIN") + says.extract_summary(1),
       kExitFailed,
       {{"E", file_node("")}, {"B.BIN", file_node("")}},
       {"*"},
       nullptr,
       {},
       0},
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST_P(Extraction, ArchiveItselfIsNeverWritten) {
  enum class Link { kNone, kHard, kSymbolic };
  struct Row {
    const char* label;
    const char* entry_name;
    Link link;  // made from entry_name to the archive
  };
  const Row rows[] = {
      {"the archive's own name", kArchive, Link::kNone},
      {"another spelling", "./T.ARC", Link::kNone},
      {"a hard link to it", "H.ARC", Link::kHard},
      {"a symbolic link to it", "S.ARC", Link::kSymbolic},
  };
  const std::string ok = member_bytes(10, 13);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    const std::string archive =
        packed_layout({{row.entry_name, member_bytes(50, 14)}, {"OK.TXT", ok}});
    write_file(box.file(kArchive), archive);
    Tree expected = {{kArchive, file_node(archive)}, {"OK.TXT", file_node(ok)}};
    const std::string link = box.file(row.entry_name);
    if (row.link == Link::kHard) {
      ASSERT_EQ(0, ::link(box.file(kArchive).c_str(), link.c_str()));
      expected[row.entry_name] = file_node(archive);
    } else if (row.link == Link::kSymbolic) {
      ASSERT_EQ(0, ::symlink(kArchive, link.c_str()));
      expected[row.entry_name] = test_support::link_node(kArchive);
    }
    const auto result = run({kArchive, "*"}, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(says.archive_itself(row.entry_name) + says.extracting("OK.TXT", 1, 2) + kDone +
                     says.extract_summary(1)),
              result.out);
    EXPECT_EQ(expected, tree_of(box.cwd()));
    EXPECT_EQ(Names{"work"}, test_support::list_dir(box.root()));
  }
  // Identity, not spelling: a file of the archive's name that is another file
  // is an ordinary output.
  Sandbox box;
  const std::string member = member_bytes(50, 15);
  const std::string archive = packed_layout({{kArchive, member}});
  write_file(box.root() + "/" + kArchive, archive);
  write_file(box.file(kArchive), "another file of that name");
  const auto result = run({std::string("../") + kArchive, "*"}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(says.extracting(kArchive, 0, 1) + kDone + says.extract_summary(1)), result.out);
  EXPECT_EQ((Tree{{kArchive, file_node(archive)},
                  {"work", dir_node()},
                  {std::string("work/") + kArchive, file_node(member)}}),
            tree_of(box.root()));
}

// Names are code page 932 text: in C its bytes, in UTF-8 converted, each
// file and list line under its local name, a name that is no code page 932
// kept as its bytes (shown as '?' each); the control bytes show as '?' in a
// message whatever the encoding, so that no name can clear the screen, move
// the cursor or retitle the window. (locale_test.cpp holds the tables of
// names in every locale.)
TEST_P(Extraction, NamesArePrintedAndUsedAsTheRunsText) {
  const std::string hyo = "\x95\x5C.TXT";  // 表 in Shift_JIS: its trail byte is a backslash
  const std::string ff(12, '\xFF');
  const std::string clear = "\x1b[2J\x1b[H";  // clears the screen
  const std::string title = "\x1b]2;x\x07";   // sets the window title
  const std::string controls = std::string("\x01\t\r\n\x1f\x7f", 6);
  const std::string data = member_bytes(10, 16);
  const std::string archive = packed_layout({{hyo, data},
                                             {ff, data},
                                             {clear, data},
                                             {title, data},
                                             {controls, data},
                                             {"../" + clear, data}});
  const std::string body = says.extracting(hyo, 0, 6) + kDone + says.extracting(ff, 1, 6) + kDone +
                           says.extracting("?[2J?[H", 2, 6) + kDone +
                           says.extracting("?]2;x?", 3, 6) + kDone +
                           says.extracting("??????", 4, 6) + kDone +
                           says.unsafe_name("../?[2J?[H") + says.extract_summary(5);
  const Tree files = {{says.local(hyo), file_node(data)},
                      {ff, file_node(data)},
                      {clear, file_node(data)},
                      {title, file_node(data)},
                      {controls, file_node(data)}};
  check({"extracted", archive, body, kExitFailed, files});
  check({"listed",
         archive,
         says.list_summary(6),
         0,
         {{"T.lst", file_node("0\t" + says.local(hyo) + "\n1\t" + ff + "\n2\t" + clear + "\n3\t" +
                              title + "\n4\t" + controls + "\n5\t../" + clear + "\n")}},
         {}});
  const std::string cut =
      arc_writer::archive_of({{"CUT" + title, 100, arc_writer::data_start(1)}}, "xy");
  check({"data that ends early",
         cut,
         says.extracting("CUT?]2;x?", 0, 1) + "( 0%)\r" + says.ends_early("CUT?]2;x?") +
             says.extract_summary(0),
         kExitFailed,
         {{"CUT" + title, file_node("xy")}}});
}

// A path the user gives is printed under the same rule as a name.
TEST_P(Extraction, ControlBytesOfTypedPathsShowAsQuestionMarks) {
  struct Row {
    const char* label;
    Names args;
    std::string body;
  };
  const Row rows[] = {
      {"a missing archive", {"\x1b[2J\x1b[H.ARC"}, says.cannot_open("?[2J?[H.ARC")},
      {"a missing list", {kArchive, "\x1b]2;x\x07.lst"}, says.cannot_open_list("?]2;x?.lst")},
  };
  const std::string archive = packed_layout({{"A.TXT", "a"}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    write_file(box.file(kArchive), archive);
    const auto result = run(row.args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(row.body), result.out);
    EXPECT_EQ((Tree{{kArchive, file_node(archive)}}), tree_of(box.cwd()));
  }
  // The list file's name comes from the archive's: its bytes are kept, and
  // only shown with '?'.
  SCOPED_TRACE("a list name with control bytes");
  Sandbox box;
  const std::string name = "\x1b[2J\x1b[H";
  write_file(box.file(name + ".ARC"), archive);
  make_dir(box.file(name + ".lst"));
  const auto blocked = run({name + ".ARC"}, box.cwd());
  EXPECT_EQ(kExitFailed, blocked.status);
  EXPECT_EQ(output(says.cannot_create_list("?[2J?[H.lst")), blocked.out);
  ASSERT_EQ(0, rmdir(box.file(name + ".lst").c_str()));
  const auto listed = run({name + ".ARC"}, box.cwd());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(output(says.list_summary(1)), listed.out);
  EXPECT_EQ((Tree{{name + ".ARC", file_node(archive)}, {name + ".lst", file_node("0\tA.TXT\n")}}),
            tree_of(box.cwd()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, Extraction,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
