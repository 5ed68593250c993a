// The driver end to end, under both console encodings: the archive name
// check, the messages of a missing archive and list, list mode, and what
// the list argument of extract mode selects and what is told of it. Usage,
// --help and --version, which Wine runs too, are in commands_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Driver = test_support::EncodingTest;
using Names = std::vector<std::string>;

// Three members; the list shows them as kSmallList.
std::string small_archive() {
  return packed_layout(
      {{"A.TXT", member_bytes(10, 1)}, {"B.BIN", member_bytes(1500, 2)}, {"C.TXT", ""}});
}
const char kSmallList[] = "0\tA.TXT\n1\tB.BIN\n2\tC.TXT\n";

TEST_P(Driver, ArchiveNameMustEndInArcBeforeAnythingIsOpened) {
  struct Case {
    const char* path;
    bool accepted;
  };
  // Every refused path names a readable archive, so a check made after
  // opening would list it.
  const Case cases[] = {
      {"DATA.arc", true},   {"DATA.ARC", true},      {"DATA.Arc", true},
      {"DATA.DAT", false},  {"DATA", false},         {"DATA.AR", false},
      {"DATA.ARCX", false}, {"DATA.ARC.OLD", false}, {"old.arc/DATA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Sandbox box;
    const std::string path = c.path;
    const std::string top = path.substr(0, path.find('/'));
    if (top != path) {
      make_dir(box.file(top));
    }
    write_file(box.file(path), small_archive());
    const auto result = run({path}, box.cwd());
    if (c.accepted) {
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(output(says.list_summary(3)), result.out);
      EXPECT_EQ(sorted({"DATA.lst", top}), list_dir(box.cwd()));
      EXPECT_EQ(kSmallList, read_file(box.file("DATA.lst")));
    } else {
      EXPECT_EQ(kExitFailed, result.status);
      EXPECT_EQ(output(says.not_arc()), result.out);
      EXPECT_EQ(Names{top}, list_dir(box.cwd()));
    }
  }
}

TEST_P(Driver, MissingArchiveIsNamedExactlyAsTyped) {
  const char* const paths[] = {
      "MISSING.ARC", "./nodir/MISSING.arc", "../work//MISSING.Arc",
      "\x95\x5C.ARC",  // Shift_JIS bytes, printed unconverted in either encoding
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    Sandbox box;
    const auto result = run({path}, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(says.cannot_open(path)), result.out);
    EXPECT_EQ(Names{}, list_dir(box.cwd()));
  }
}

// One more is a directory that does not load (tests/e2e/malformed_test.cpp).
TEST_P(Driver, CountLimitIs65535) {
  for (const int count : {0, 65535}) {
    SCOPED_TRACE(count);
    Sandbox box;
    // `count` empty entries named E0, E1, ...
    const Names names = test_support::numbered_names("E", count);
    write_file(box.file("DATA.ARC"), packed_layout(test_support::members_named(names)));
    const auto result = run({"DATA.ARC"}, box.cwd());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(output(says.list_summary(count)), result.out);
    EXPECT_EQ(test_support::list_text(names), read_file(box.file("DATA.lst")));
    EXPECT_EQ((Names{"DATA.ARC", "DATA.lst"}), list_dir(box.cwd()));
  }
}

TEST_P(Driver, ListModeWritesBaseNameListInCurrentDirectory) {
  const std::string archive = packed_layout({
      {"A.TXT", "a"},
      {"TWELVE.BYTES", "full name field, no NUL"},
      {std::string("SHORT\0junk!", 11), "the name ends at its NUL"},
      {"\x95\x5C.TXT", "Shift_JIS name bytes"},
      {"", "an empty name"},
  });
  const std::string expected_list =
      "0\tA.TXT\n1\tTWELVE.BYTES\n2\tSHORT\n3\t" + says.local("\x95\x5C.TXT") + "\n4\t\n";
  struct Case {
    const char* label;
    const char* place;  // where the archive lies, from the sandbox root
    const char* arg;    // as typed; a leading '/' stands for the sandbox root
    Names cwd_after;
  };
  const Case cases[] = {
      {"relative path to another directory",
       "arcs/DATA.ARC",
       "../arcs/DATA.ARC",
       {"DATA.lst", "DATA.lst.bak"}},
      {"absolute path", "arcs/DATA.ARC", "/arcs/DATA.ARC", {"DATA.lst", "DATA.lst.bak"}},
      // Backslashes separate directories too, so a drive and a Windows
      // directory are cut off the base name.
      {"drive and directory",
       "work/D:\\GAME\\DATA.ARC",
       "D:\\GAME\\DATA.ARC",
       {"D:\\GAME\\DATA.ARC", "DATA.lst", "DATA.lst.bak"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const std::string place = c.place;
    if (place.compare(0, 5, "arcs/") == 0) {
      make_dir(box.root() + "/arcs");
    }
    write_file(box.root() + "/" + place, archive);
    const std::string older = expected_list + "an older, longer list, kept\n";
    write_file(box.file("DATA.lst"), older);
    const std::string arg = c.arg[0] == '/' ? box.root() + c.arg : c.arg;
    const auto result = run({arg}, box.cwd());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(output(says.list_summary(5) + says.kept_list("DATA.lst.bak")), result.out);
    EXPECT_EQ(expected_list, read_file(box.file("DATA.lst")));
    EXPECT_EQ(older, read_file(box.file("DATA.lst.bak")));
    EXPECT_EQ(c.cwd_after, list_dir(box.cwd()));
    EXPECT_EQ(archive, read_file(box.root() + "/" + place));
    if (place.compare(0, 5, "arcs/") == 0) {
      EXPECT_EQ(Names{"DATA.ARC"}, list_dir(box.root() + "/arcs"));
      EXPECT_EQ((Names{"arcs", "work"}), list_dir(box.root()));
    }
  }
}

TEST_P(Driver, ListArgumentThatCannotBeReadIsNamedAsTyped) {
  const std::vector<Names> cases = {
      {"NOLIST.lst"},
      {"nodir/SEL.lst"},
      {"\x95\x5C.lst"},
      {"NOLIST.lst", "THIRD"},  // a third argument is not a list, though it names one
      {"DIR"},                  // opens on POSIX, but cannot be read
  };
  for (const Names& tail : cases) {
    SCOPED_TRACE(tail.back());
    Sandbox box;
    write_file(box.file("T.ARC"), small_archive());
    write_file(box.file("THIRD"), kSmallList);
    make_dir(box.file("DIR"));
    Names args = {"T.ARC"};
    args.insert(args.end(), tail.begin(), tail.end());
    const auto result = run(args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(says.cannot_open_list(tail[0])), result.out);
    EXPECT_EQ((Names{"DIR", "T.ARC", "THIRD"}), list_dir(box.cwd()));
  }
}

// The list is read as pairs of a number and a name up to the first place
// where no number can be read: what a user may take for a list but is not
// one is told, once, after the numbers that the archive lacks and before
// extraction, which goes on with the entries marked before that place.
TEST_P(Driver, WhatTheListSelectsAndWhatIsTold) {
  const std::string a = member_bytes(10, 3);
  const std::string bc = member_bytes(20, 4);
  const std::string d = member_bytes(30, 5);
  // Its unedited list is kUnedited: the name with a space reads as two tokens.
  const std::string archive = packed_layout({{"A.TXT", a}, {"B C.TXT", bc}, {"D.TXT", d}});
  const char kUnedited[] = "0\tA.TXT\n1\tB C.TXT\n2\tD.TXT\n";
  const std::string extract_a = says.extracting("A.TXT", 0, 3) + says.done();
  const std::string extract_d = says.extracting("D.TXT", 2, 3) + says.done();
  const Tree::value_type file_a = {"A.TXT", file_node(a)};
  const Tree::value_type file_d = {"D.TXT", file_node(d)};
  struct Case {
    const char* label;
    std::string list;
    Names args;  // after the archive; the list is SEL.lst unless it comes first here
    std::string body;
    int status;
    Tree files;  // besides the archive and the list
  };
  const Case cases[] = {
      {"unknown numbers, then the entries the archive has",
       "0\tA.TXT\n5\tX\n-1\tY\n99999999999999999999\tZ\n2\tD.TXT\n3\tW\n",
       {"SEL.lst"},
       says.unknown_numbers(4) + extract_a + extract_d + says.extract_summary(2),
       kExitFailed,
       {file_a, file_d}},
      {"only unknown numbers",
       "3\tA.TXT\n",
       {"SEL.lst"},
       says.unknown_numbers(1) + says.extract_summary(0),
       kExitFailed,
       {}},
      {"bare numbers: 0 takes 1 for its name, 2 has none",
       "0\n1\n2\n",
       {"SEL.lst"},
       says.list_read_stopped("SEL.lst", 3) + extract_a + says.extract_summary(1),
       kExitFailed,
       {file_a}},
      {"a line commented out drops the lines after it",
       "0\tA.TXT\n# 1\tB C.TXT\n2\tD.TXT\n",
       {"SEL.lst"},
       says.list_read_stopped("SEL.lst", 2) + extract_a + says.extract_summary(1),
       kExitFailed,
       {file_a}},
      {"the unedited list stops at the name with a space",
       kUnedited,
       {"SEL.lst"},
       says.list_read_stopped("SEL.lst", 2) + extract_a + says.extracting("B C.TXT", 1, 3) +
           says.done() + says.extract_summary(2),
       kExitFailed,
       {file_a, {"B C.TXT", file_node(bc)}}},
      // As `zorarc T.ARC *` gives it, unquoted beside T.lst.
      {"the archive as its own list",
       kUnedited,
       {"T.ARC", "T.lst"},
       says.list_read_stopped("T.ARC", 1) + says.extract_summary(0),
       kExitFailed,
       {}},
      {"a number alone on the last line",
       "0\tA.TXT\n2",
       {"SEL.lst"},
       says.list_read_stopped("SEL.lst", 2) + extract_a + says.extract_summary(1),
       kExitFailed,
       {file_a}},
      {"a number alone, then blank lines",
       "0\tA.TXT\n\n2\n\n\n",
       {"SEL.lst"},
       says.list_read_stopped("SEL.lst", 3) + extract_a + says.extract_summary(1),
       kExitFailed,
       {file_a}},
      {"unknown numbers are told before where reading stopped",
       "0\tA.TXT\n7\tX\n-1\tY\nZ\tD.TXT\n",
       {"SEL.lst"},
       says.unknown_numbers(2) + says.list_read_stopped("SEL.lst", 4) + extract_a +
           says.extract_summary(1),
       kExitFailed,
       {file_a}},
      {"trailing blank lines are the normal end",
       "0\tA.TXT\n2\tD.TXT\n\n\n\n",
       {"SEL.lst"},
       extract_a + extract_d + says.extract_summary(2),
       0,
       {file_a, file_d}},
      {"trailing white space is the normal end",
       "0\tA.TXT\r\n2\tD.TXT\r\n \t\r\n\r\n  \t",
       {"SEL.lst"},
       extract_a + extract_d + says.extract_summary(2),
       0,
       {file_a, file_d}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const std::string list_name = c.args[0] == "T.ARC" ? "T.lst" : "SEL.lst";
    write_file(box.file("T.ARC"), archive);
    write_file(box.file(list_name), c.list);
    Names args = {"T.ARC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = run(args, box.cwd());
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(output(c.body), result.out);
    Tree tree = c.files;
    tree.insert({{"T.ARC", file_node(archive)}, {list_name, file_node(c.list)}});
    EXPECT_EQ(tree, tree_of(box.cwd()));
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, Driver, ::testing::ValuesIn(test_support::console_locales()),
                         encoding_name);

}  // namespace
