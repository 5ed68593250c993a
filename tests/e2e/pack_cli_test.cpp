// zorarc-pack's command line end to end, under both console encodings:
// packing from arguments and from list files (as editors leave them), a
// list given without its '@', the progress lines, and the round trip
// through zorarc. Its usage is in commands_test.cpp, its refusals in
// pack_refusal_test.cpp, the world around a run in pack_surroundings_test.cpp.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Args = std::vector<std::string>;

using PackCommandLine = test_support::EncodingTest;

TEST_P(PackCommandLine, FilesInTheOrderGivenUnderTheirNamesAsTyped) {
  Sandbox box;
  make_dir(box.file("sub"));
  const std::vector<Member> members = {
      {"sub/A.TXT", "in a directory"},
      {"Z.BIN", member_bytes(1500, 1)},
      {"EMPTY", ""},
      {"./@AT", "a name that starts with @"},
      {"ABCDEFGH.TXT", "twelve bytes"},
      {"\x95\x5C.TXT", "Shift_JIS"},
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
  EXPECT_EQ(says.packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(box.file("OUT.ARC")));
  EXPECT_EQ((std::vector<std::string>{"@AT", "ABCDEFGH.TXT", "EMPTY", "OUT.ARC", "Z.BIN", "sub",
                                      "\x95\x5C.TXT"}),
            list_dir(box.cwd()));
}

TEST_P(PackCommandLine, ListPacksInOrderOfItsNumbers) {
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
      // What an editor makes of a list: TABs turned into spaces, blanks
      // left at the ends of lines, a byte-order mark.
      {"a space for each TAB", "0 A.TXT\n1 B.BIN\n2 C.TXT\n", {0, 1, 2}},
      {"TABs turned into runs of spaces", "0       A.TXT\r\n1       B.BIN\r\n", {0, 1}},
      {"blanks after the names", "0\tA.TXT  \n3 \t NEW.TXT\t\r\n", {0, 3}},
      {"a byte-order mark, spaces and CR LF",
       "\xEF\xBB\xBF"
       "2  C.TXT \r\n1 B.BIN\r\n",
       {1, 2}},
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
    EXPECT_EQ(says.packed(members), run.out);
    EXPECT_EQ(packed_layout(members), read_file(box.file("OUT.ARC")));
  }
}

// `zorarc-pack DATA.ARC DATA.lst` has the shape of the extraction command:
// a file argument that the list reader takes whole, under a name that ends
// in .lst, is refused before any input is opened, so that the archive is
// not replaced by one that holds the list. Any other file of such a name
// is an input like the rest.
TEST_P(PackCommandLine, ListGivenWithoutItsAtNeverReplacesTheArchive) {
  const std::string old = packed_layout({{"A.TXT", "alpha"}, {"B.BIN", member_bytes(200, 9)}});
  const std::string list = "0\tA.TXT\n1\tB.BIN\n";
  const std::vector<Member> listed = {{"A.TXT", "alpha"}, {"B.BIN", member_bytes(200, 9)}};
  const std::string long_line = "0\t" + std::string(2000, 'n') + "\n";
  struct Case {
    const char* label;
    const char* name;  // of the planted file
    std::string bytes;
    Args args;
    std::string refusal;         // after the banner; empty when packed
    std::vector<Member> packed;  // in DATA.ARC
  };
  const Case cases[] = {
      {"a list named .lst",
       "DATA.lst",
       list,
       {"DATA.ARC", "DATA.lst"},
       says.list_given_as_file("DATA.lst"),
       {}},
      {"a list named .LST",
       "DATA.LST",
       list,
       {"DATA.ARC", "DATA.LST"},
       says.list_given_as_file("DATA.LST"),
       {}},
      {"below a directory, as typed",
       "sub/DATA.Lst",
       list,
       {"DATA.ARC", "./sub/DATA.Lst"},
       says.list_given_as_file("./sub/DATA.Lst"),
       {}},
      {"a list as an editor saves it",
       "DATA.lst",
       "\xEF\xBB\xBF"
       "0  A.TXT \r\n1 B.BIN\r\n",
       {"DATA.ARC", "DATA.lst"},
       says.list_given_as_file("DATA.lst"),
       {}},
      {"an empty list",
       "DATA.lst",
       "",
       {"DATA.ARC", "DATA.lst"},
       says.list_given_as_file("DATA.lst"),
       {}},
      {"before any input is opened",
       "DATA.lst",
       list,
       {"DATA.ARC", "NONE.TXT", "DATA.lst"},
       says.list_given_as_file("DATA.lst"),
       {}},
      {"a .lst that is not a list",
       "NOTES.lst",
       "notes, not a list\n",
       {"DATA.ARC", "NOTES.lst"},
       "",
       {{"NOTES.lst", "notes, not a list\n"}}},
      {"a .lst with a number given twice",
       "TWICE.lst",
       "0\tA\n0\tB\n",
       {"DATA.ARC", "TWICE.lst"},
       "",
       {{"TWICE.lst", "0\tA\n0\tB\n"}}},
      {"a .lst whose line is too long",
       "LONG.lst",
       long_line,
       {"DATA.ARC", "LONG.lst"},
       "",
       {{"LONG.lst", long_line}}},
      {"a list under another extension",
       "DATA.txt",
       list,
       {"DATA.ARC", "DATA.txt"},
       "",
       {{"DATA.txt", list}}},
      {"a list with its @", "DATA.lst", list, {"DATA.ARC", "@DATA.lst"}, "", listed},
      // The way to pack a list as a member: a list's names are never lists.
      {"a list named in a list",
       "SELF.lst",
       "0\tSELF.lst\n",
       {"DATA.ARC", "@SELF.lst"},
       "",
       {{"SELF.lst", "0\tSELF.lst\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_dir(box.file("sub"));
    write_file(box.file("DATA.ARC"), old);
    write_file(box.file("A.TXT"), "alpha");
    write_file(box.file("B.BIN"), member_bytes(200, 9));
    write_file(box.file(c.name), c.bytes);
    Tree tree = tree_of(box.root());
    // The packed rows drop members of the old archive, by request.
    Args args = {"--replace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = pack(args, box.cwd());
    if (c.refusal.empty()) {
      EXPECT_EQ(0, run.status);
      EXPECT_EQ(says.packed(c.packed), run.out);
      tree["work/DATA.ARC"] = test_support::file_node(packed_layout(c.packed));
    } else {
      EXPECT_EQ(kExitFailed, run.status);
      EXPECT_EQ(says.pack_header() + c.refusal, run.out);
    }
    EXPECT_EQ(tree, tree_of(box.root()));
  }
}

// Only a regular file is read as a list: the check would wait on a FIFO
// for a writer, and a device is no list; either is refused as an input. A
// folder of such a name is a folder input, here one with nothing in it.
TEST_P(PackCommandLine, ListCheckReadsRegularFilesAlone) {
  Sandbox box;
  write_file(box.file("DATA.ARC"), packed_layout({{"A.TXT", "alpha"}}));
  ASSERT_EQ(0, mkfifo(box.file("FIFO.lst").c_str(), 0644));
  test_support::make_link("/dev/zero", box.file("ZERO.lst"));
  make_dir(box.file("DIR.lst"));
  const Tree before = tree_of(box.root());
  for (const char* name : {"FIFO.lst", "ZERO.lst"}) {
    SCOPED_TRACE(name);
    const RunResult run = pack({"--replace", "DATA.ARC", name}, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + says.not_regular(name), run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
  const RunResult folder = pack({"--replace", "DATA.ARC", "DIR.lst"}, box.cwd());
  EXPECT_EQ(kExitFailed, folder.status);
  EXPECT_EQ(says.pack_header() + says.nothing_to_pack(), folder.out);
  EXPECT_EQ(before, tree_of(box.root()));
  const RunResult missing = pack({"--replace", "DATA.ARC", "NONE.lst"}, box.cwd());
  EXPECT_EQ(kExitFailed, missing.status);
  EXPECT_EQ(says.pack_header() + says.cannot_open("NONE.lst"), missing.out);
  EXPECT_EQ(before, tree_of(box.root()));
}

TEST_P(PackCommandLine, ProgressLinesAreThoseOfExtraction) {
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
  const RunResult packing = pack(args, box.cwd());
  EXPECT_EQ(0, packing.status);
  EXPECT_EQ(says.packed(members), packing.out);
  EXPECT_NE(std::string::npos, packing.out.find("( 0%)\r(34%)\r(100%)\n"));

  // The same figures, member by member, as zorarc shows extracting them.
  make_dir(box.file("out"));
  const RunResult extracted = run({"../P.ARC", "*"}, box.file("out"));
  EXPECT_EQ(0, extracted.status);
  std::string extraction = says.header();
  for (std::size_t i = 0; i < members.size(); ++i) {
    extraction += says.extracting(members[i].name, static_cast<int>(i), 4) +
                  says.whole_member_lines(static_cast<std::int64_t>(members[i].data.size()));
  }
  EXPECT_EQ(extraction + says.extract_summary(4), extracted.out);
}

// A backslash separates as '/' does, on every system: a member named
// BG\01.BMP extracts to BG/01.BMP, its list keeps the name as stored, and
// the pack from the list reads BG/01.BMP and stores BG\01.BMP again. A
// space inside a name comes back too. The packing lines show the paths
// read.
TEST_P(PackCommandLine, BackslashesAndInnerSpacesPackBack) {
  const std::string hyo = "\x95\x5C";  // 表: its 0x5C is a trail byte, no separator
  const std::vector<Member> members = {
      {"BG\\01.BMP", "bmp"}, {"END 1.TXT", "end"}, {hyo + "\\X", "x"}, {"a b\\c d", "cd"}};
  const std::vector<std::string> read_from = {"BG/01.BMP", "END 1.TXT", hyo + "/X", "a b/c d"};
  Sandbox box;
  const std::string original = packed_layout(members);
  write_file(box.file("A.ARC"), original);
  ASSERT_EQ(0, run({"A.ARC"}, box.cwd()).status);
  const RunResult extracted = run({"A.ARC", "*"}, box.cwd());
  ASSERT_EQ(0, extracted.status) << extracted.out;
  Tree extracted_tree = {{"A.ARC", file_node(original)},
                         {"A.lst", file_node(read_file(box.file("A.lst")))},
                         {"BG", dir_node()},
                         {says.local(hyo), dir_node()},
                         {"a b", dir_node()}};
  for (std::size_t i = 0; i < members.size(); ++i) {
    extracted_tree[says.local(read_from[i])] = file_node(members[i].data);
  }
  EXPECT_EQ(extracted_tree, tree_of(box.cwd()));
  EXPECT_EQ("0\tBG\\01.BMP\n1\tEND 1.TXT\n2\t" + says.local(hyo + "\\X") + "\n3\ta b\\c d\n",
            read_file(box.file("A.lst")));
  const RunResult packing = pack({"B.ARC", "@A.lst"}, box.cwd());
  EXPECT_EQ(0, packing.status) << packing.out;
  std::vector<Member> shown;
  for (std::size_t i = 0; i < members.size(); ++i) {
    shown.push_back({says.local(read_from[i]), members[i].data});
  }
  EXPECT_EQ(says.packed(shown), packing.out);
  EXPECT_EQ(original, read_file(box.file("B.ARC")));
}

TEST_P(PackCommandLine, RoundTripThroughZorarcGivesTheSameBytes) {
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
    const RunResult listed = run({"A.ARC"}, box.cwd());
    ASSERT_EQ(0, listed.status) << listed.out;
    const RunResult extracted = run({"A.ARC", "A.lst"}, box.cwd());
    ASSERT_EQ(0, extracted.status) << extracted.out;
    const RunResult packing = pack({"B.ARC", "@A.lst"}, box.cwd());
    EXPECT_EQ(0, packing.status);
    std::vector<Member> listed_members = c.members;  // as the list names them
    for (Member& member : listed_members) {
      member.name = says.local(member.name);
    }
    EXPECT_EQ(says.packed(listed_members), packing.out);
    EXPECT_EQ(original, read_file(box.file("B.ARC")));
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, PackCommandLine,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
