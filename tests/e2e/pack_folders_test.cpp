// zorarc-pack's folder inputs and its quiet runs end to end, on every
// runner, Wine's too: a folder gives the files below it, in the byte order
// of their stored names, named from the path as typed, leaving out the
// archive and the list files; what a folder holds that cannot be packed is
// refused before anything is written; -q drops the members' lines. The
// links, pipes and folders that change under a walk are the native
// runners' (a POSIX file system's).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Folders = test_support::RunnerTest;
using Args = std::vector<std::string>;
using Members = std::vector<Member>;

// A folder of files whose byte order differs from the order a walk may
// find them in: '_' (0x5F) after 'Z', 'd' after '_', the list files among
// them, and a folder with nothing in it.
Tree folder_tree() {
  return {{"A.TXT", file_node("alpha")},
          {"Z.TXT", file_node(member_bytes(1500, 1))},
          {"_.TXT", file_node("")},
          {"G.lst", file_node("0\tA.TXT\n")},
          {"G.lst.bak", file_node("0\tZ.TXT\n")},
          {"d", dir_node()},
          {"d/B.TXT", file_node("beta")},
          {"d/e", dir_node()},
          {"d/e/C.TXT", file_node("gamma")},
          {"d/n", dir_node()},
          {"n", dir_node()}};
}

// The members that folder_tree()'s files make, in their byte order.
struct FolderMembers {
  Member a = {"A.TXT", "alpha"};
  Member z = {"Z.TXT", member_bytes(1500, 1)};
  Member under = {"_.TXT", ""};
  Member b = {"d/B.TXT", "beta"};
  Member c = {"d/e/C.TXT", "gamma"};
};

TEST_P(Folders, AFolderGivesItsFilesInTheByteOrderOfTheirNames) {
  const FolderMembers m;
  const std::string lists = says.list_file_skipped("G.lst") + says.list_file_skipped("G.lst.bak");
  struct Case {
    const char* label;
    Args args;         // after the archive's name, OUT.ARC
    std::string skip;  // the lines of the list files left out, after the banner
    Members packed;
  };
  const Case cases[] = {
      {"the current folder", {"."}, lists, {m.a, m.z, m.under, m.b, m.c}},
      {"the current folder with its separator", {"./"}, lists, {m.a, m.z, m.under, m.b, m.c}},
      {"a folder below", {"d"}, "", {m.b, m.c}},
      {"a folder below with its separator", {"d/"}, "", {m.b, m.c}},
      {"a leading ./ dropped", {"./d"}, "", {m.b, m.c}},
      {"folders and files in the order given", {"Z.TXT", "d/e", "A.TXT"}, "", {m.z, m.c, m.a}},
      {"a folder of folders with no file", {"d/n"}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_tree(box.cwd(), folder_tree());
    Tree expected = tree_of(box.cwd());
    Args args = {"OUT.ARC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = pack(args, box.cwd());
    EXPECT_EQ(0, run.status);
    const std::string packed = says.packed(c.packed);
    const std::string header = says.pack_header();
    EXPECT_EQ(header + c.skip + packed.substr(header.size()), run.out);
    expected["OUT.ARC"] = file_node(packed_layout(c.packed));
    EXPECT_EQ(expected, tree_of(box.cwd()));
  }
}

// Packed again into the archive that the folder holds, a folder leaves the
// archive out: the new one takes the old one's place, the same members.
TEST_P(Folders, TheArchiveInsideTheFolderIsNoInput) {
  const FolderMembers m;
  Sandbox box;
  make_tree(box.cwd(), folder_tree());
  const Members members = {m.a, m.z, m.under, m.b, m.c};
  const std::string lists = says.list_file_skipped("G.lst") + says.list_file_skipped("G.lst.bak");
  Tree expected = tree_of(box.cwd());
  expected["G.ARC"] = file_node(packed_layout(members));
  for (int run_number = 0; run_number < 2; ++run_number) {
    SCOPED_TRACE(run_number == 0 ? "into a new archive" : "over the archive in the folder");
    const RunResult run = pack({"G.ARC", "."}, box.cwd());
    EXPECT_EQ(0, run.status);
    const std::string header = says.pack_header();
    EXPECT_EQ(header + lists + says.packed(members).substr(header.size()), run.out);
    EXPECT_EQ(expected, tree_of(box.cwd()));
  }
  // Inside the folder packed, too.
  const RunResult below = pack({"d/IN.ARC", "d"}, box.cwd());
  EXPECT_EQ(0, below.status);
  const RunResult again = pack({"d/IN.ARC", "d"}, box.cwd());
  EXPECT_EQ(0, again.status);
  EXPECT_EQ(says.packed({m.b, m.c}), again.out);
  EXPECT_EQ(packed_layout({m.b, m.c}), read_file(box.file("d/IN.ARC")));
}

// -u of the folder that extraction filled: its list is not packed, the
// archive inside it is not an input, and its files replace or join the
// members.
TEST_P(Folders, UpdatingFromTheFolderLeavesOutItsListAndTheArchive) {
  Sandbox box;
  make_tree(box.cwd(), {{"A.TXT", file_node("old a")}, {"d", dir_node()}});
  ASSERT_EQ(0, pack({"G.ARC", "A.TXT"}, box.cwd()).status);
  make_tree(box.cwd(), {{"d/B.TXT", file_node("beta")}, {"G.lst", file_node("0\tA.TXT\n")}});
  write_file(box.file("A.TXT"), "new a");
  const RunResult run = pack({"-u", "G.ARC", "."}, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says.pack_header() + says.list_file_skipped("G.lst") + says.packing("A.TXT", 0, 2) +
                says.whole_member_lines(5) + says.packing("d/B.TXT", 1, 2) +
                says.whole_member_lines(4) + says.update_summary(2, 1, 1),
            run.out);
  EXPECT_EQ(packed_layout({{"A.TXT", "new a"}, {"d/B.TXT", "beta"}}), read_file(box.file("G.ARC")));
}

TEST_P(Folders, WhatAFolderCannotPackIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* label;
    Tree extra;  // besides folder_tree()
    Args args;   // after OUT.ARC
    std::string body;
  };
  const Case cases[] = {
      {"a name over 12 bytes",
       {{"d/LONGEST.TXT", file_node("x")}},
       {"d"},
       says.name_too_long("d/LONGEST.TXT")},
      {"a name over 12 bytes, deep down",
       {{"d/e/f", dir_node()},
        {"d/e/f/g", dir_node()},
        {"d/e/f/g/h", dir_node()},
        {"d/e/f/g/h/i", dir_node()},
        {"d/e/f/g/h/i/X", file_node("x")}},
       {"d"},
       says.name_too_long("d/e/f/g/h/i/X")},
      {"the first refusal in the order of the paths",
       {{"d/e/LONGER.TXT", file_node("x")}, {"d/LONGEST.TXT", file_node("x")}},
       {"d"},
       says.name_too_long("d/LONGEST.TXT")},
      {"a folder that is not there", {}, {"NONE"}, says.cannot_open("NONE")},
      // Refused unwalked, by the folder's own path.
      {"the root folder", {}, {"/"}, says.unsafe_to_store("/")},
      {"a step up", {}, {"d/.."}, says.unsafe_to_store("d/..")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_tree(box.cwd(), folder_tree());
    make_tree(box.cwd(), c.extra);
    const Tree expected = tree_of(box.cwd());
    Args args = {"OUT.ARC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = pack(args, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + c.body, run.out);
    EXPECT_EQ(expected, tree_of(box.cwd()));
  }
}

// -q: the banner, the title, the refusals and the summary; no member's
// line and no figure.
TEST_P(Folders, QuietRunsShowNoMembersLines) {
  struct Case {
    const char* label;
    Args args;
    std::string body;  // after the banner
    int status;
  };
  const Case cases[] = {
      {"files", {"-q", "OUT.ARC", "A.TXT", "Z.TXT"}, says.pack_summary(2), 0},
      {"a folder", {"-q", "OUT.ARC", "d"}, says.pack_summary(2), 0},
      {"a folder's list files still said",
       {"-q", "OUT.ARC", "."},
       says.list_file_skipped("G.lst") + says.list_file_skipped("G.lst.bak") + says.pack_summary(5),
       0},
      {"a refusal still said",
       {"-q", "OUT.ARC", "A.TXT", "NONE.TXT"},
       says.cannot_open("NONE.TXT"),
       kExitFailed},
      {"combined with --replace", {"-q", "--replace", "OUT.ARC", "A.TXT"}, says.pack_summary(1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_tree(box.cwd(), folder_tree());
    const RunResult run = pack(c.args, box.cwd());
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(says.pack_header() + c.body, run.out);
    EXPECT_EQ(c.status == 0, file_exists(box.file("OUT.ARC")));
  }
}

// The folder of -C, where the inputs and a list's names are found; the
// archive and the list itself are named from the current folder.
Tree folder_c_tree() {
  return {{"A.TXT", file_node("in the current folder")},
          {"L.lst", file_node("1\tA.TXT\n0\td/B.TXT\n")},
          {"src", dir_node()},
          {"src/A.TXT", file_node("in src")},
          {"src/d", dir_node()},
          {"src/d/B.TXT", file_node("beta")},
          {"src/IN.lst", file_node("0\tA.TXT\n")}};
}

TEST_P(Folders, DashCNamesTheInputsFromItsFolder) {
  const Member a = {"A.TXT", "in src"};
  const Member b = {"d/B.TXT", "beta"};
  struct Case {
    const char* label;
    Args args;
    std::string archive;  // where the archive is made
    std::string skip;     // the lines before the packing's
    Members packed;
  };
  const Case cases[] = {
      {"a file", {"-C", "src", "OUT.ARC", "A.TXT"}, "OUT.ARC", "", {a}},
      {"glued on", {"-Csrc", "OUT.ARC", "d/B.TXT"}, "OUT.ARC", "", {b}},
      {"its folder",
       {"-C", "src", "OUT.ARC", "."},
       "OUT.ARC",
       says.list_file_skipped("IN.lst"),
       {a, b}},
      {"a folder in it", {"-C", "src", "OUT.ARC", "d"}, "OUT.ARC", "", {b}},
      {"a list of the current folder, its names from -C's",
       {"-C", "src", "OUT.ARC", "@L.lst"},
       "OUT.ARC",
       "",
       {b, a}},
      {"the folder a path", {"-C", "./src/", "OUT.ARC", "A.TXT"}, "OUT.ARC", "", {a}},
      {"the archive inside the folder packed",
       {"-C", "src", "src/OUT.ARC", "."},
       "src/OUT.ARC",
       says.list_file_skipped("IN.lst"),
       {a, b}},
      {"-q too", {"-q", "-C", "src", "OUT.ARC", "A.TXT"}, "OUT.ARC", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_tree(box.cwd(), folder_c_tree());
    Tree expected = tree_of(box.cwd());
    for (int run_number = 0; run_number < 2; ++run_number) {
      const RunResult run = pack(c.args, box.cwd());
      EXPECT_EQ(0, run.status);
      const std::string header = says.pack_header();
      if (c.packed.empty()) {
        EXPECT_EQ(header + says.pack_summary(1), run.out);
        break;
      }
      EXPECT_EQ(header + c.skip + says.packed(c.packed).substr(header.size()), run.out);
      expected[c.archive] = file_node(packed_layout(c.packed));
      EXPECT_EQ(expected, tree_of(box.cwd()));
    }
  }
}

TEST_P(Folders, DashCRefusals) {
  struct Case {
    const char* label;
    Args args;
    std::string body;
  };
  const Case cases[] = {
      {"no such folder", {"-C", "NONE", "OUT.ARC", "A.TXT"}, says.cannot_open_directory("NONE")},
      {"a file", {"-C", "A.TXT", "OUT.ARC", "A.TXT"}, says.cannot_open_directory("A.TXT")},
      {"no folder given", {"OUT.ARC", "-C"}, says.cannot_open("-C")},
      {"an input missing there", {"-C", "src", "OUT.ARC", "L.lst"}, says.cannot_open("L.lst")},
      {"a list without its @, there",
       {"-C", "src", "OUT.ARC", "IN.lst"},
       says.list_given_as_file("IN.lst")},
      {"a list named from the current folder",
       {"-C", "src", "OUT.ARC", "@IN.lst"},
       says.cannot_open_list("IN.lst")},
      {"the archive's name first", {"-C", "NONE", "OUT.DAT", "A.TXT"}, says.not_arc()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_tree(box.cwd(), folder_c_tree());
    const Tree expected = tree_of(box.cwd());
    const RunResult run = pack(c.args, box.cwd());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says.pack_header() + c.body, run.out);
    EXPECT_EQ(expected, tree_of(box.cwd()));
  }
}

#ifndef ZORARC_TEST_UNDER_WINE
// -C follows a link that is the folder itself, as tar's does; the walk
// below it still follows none.
TEST_P(Folders, DashCFollowsALinkThatIsItsFolder) {
  Sandbox box;
  make_tree(box.cwd(), folder_c_tree());
  make_link("src", box.file("LS"));
  make_link("../A.TXT", box.file("src/d/UP"));
  const RunResult run = pack({"-C", "LS", "OUT.ARC", "A.TXT"}, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says.packed({{"A.TXT", "in src"}}), run.out);
  const RunResult walked = pack({"-C", "LS", "NEW.ARC", "d"}, box.cwd());
  EXPECT_EQ(kExitFailed, walked.status);
  EXPECT_EQ(says.pack_header() + says.not_regular("d/UP"), walked.out);
  EXPECT_FALSE(file_exists(box.file("NEW.ARC")));
}

// What an attacker may leave in a folder: a link is never followed, to a
// file or a folder, inside or out; a pipe is refused unread; a hard link
// of the archive is the archive. The folder typed is followed where it is
// a link itself, as a typed path is.
TEST_P(Folders, LinksAndPipesInAFolderAreRefusedUnfollowed) {
  const FolderMembers m;
  struct Case {
    const char* label;
    Tree extra;
    Args args;
    std::string body;  // after the banner: a refusal, or the lines before the packing's
    Members packed;    // none: refused
  };
  const Case cases[] = {
      {"a link to a file beside it",
       {{"d/L", link_node("B.TXT")}},
       {"d"},
       says.not_regular("d/L"),
       {}},
      {"a link to a folder outside",
       {{"d/L", link_node("/etc")}},
       {"d"},
       says.not_regular("d/L"),
       {}},
      {"a dangling link", {{"d/L", link_node("NONE")}}, {"d"}, says.not_regular("d/L"), {}},
      {"a pipe", {{"d/P", pipe_node()}}, {"d"}, says.not_regular("d/P"), {}},
      {"a link's name that is a list's is left out",
       {{"d/L.lst", link_node("/etc/passwd")}},
       {"d"},
       says.list_file_skipped("d/L.lst"),
       {m.b, m.c}},
      {"the typed folder a link to one",
       {{"LD", link_node("d")}},
       {"LD"},
       "",
       {{"LD/B.TXT", "beta"}, {"LD/e/C.TXT", "gamma"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_tree(box.cwd(), folder_tree());
    make_tree(box.cwd(), c.extra);
    Tree expected = tree_of(box.cwd());
    Args args = {"OUT.ARC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = pack(args, box.cwd());
    if (c.packed.empty()) {
      EXPECT_EQ(kExitFailed, run.status);
      EXPECT_EQ(says.pack_header() + c.body, run.out);
      EXPECT_EQ(expected, tree_of(box.cwd()));
      continue;
    }
    EXPECT_EQ(0, run.status);
    const std::string header = says.pack_header();
    EXPECT_EQ(header + c.body + says.packed(c.packed).substr(header.size()), run.out);
    expected["OUT.ARC"] = file_node(packed_layout(c.packed));
    EXPECT_EQ(expected, tree_of(box.cwd()));
  }
}

TEST_P(Folders, AHardLinkOfTheArchiveIsTheArchive) {
  const FolderMembers m;
  Sandbox box;
  make_tree(box.cwd(), folder_tree());
  ASSERT_EQ(0, pack({"d/IN.ARC", "d"}, box.cwd()).status);
  ASSERT_EQ(0, link(box.file("d/IN.ARC").c_str(), box.file("d/e/SAME.ARC").c_str()));
  const RunResult run = pack({"d/IN.ARC", "d"}, box.cwd());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says.packed({m.b, m.c}), run.out);
}
#endif

INSTANTIATE_TEST_SUITE_P(Runners, Folders, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

}  // namespace
