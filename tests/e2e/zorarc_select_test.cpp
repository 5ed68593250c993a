// zorarc -x end to end on every runner, Wine's too: entries chosen by
// exact names and by patterns (`*`, `?`, `[...]`), neither wildcard
// crossing a separator, '\\' a separator like '/', letter case ignored on
// Windows only (inside a set too), the patterns that match nothing told
// after the summary; and -q, which leaves only the lines of problems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Select = test_support::RunnerTest;
using Args = std::vector<std::string>;

constexpr char kHyo[] = "\x95\x5C";  // 表: its trail byte is a backslash

// The members, in directory order.
std::vector<Member> select_members() {
  return {{"A.TXT", "alpha"},   {"B.BMP", member_bytes(1500, 2)},
          {"sub\\C.BMP", "cc"}, {std::string(kHyo) + ".TXT", "hyo"},
          {"[1].TXT", "one"},   {"a.bmp", "low"},
          {"sub/D.TXT", "dd"}};
}

// Where each member lands below the current directory, by its number.
const char* const kLandings[] = {"A.TXT",   "B.BMP", "sub/C.BMP", nullptr,
                                 "[1].TXT", "a.bmp", "sub/D.TXT"};

class SelectTable : public Select {
 protected:
  // A stored name as the user types it and as a file of the host shows
  // it: the run's own text on Linux (the bytes in the C locale), UTF-8
  // under Wine, whose command line and files are the host's.
  std::string typed(const std::string& stored) const {
    return windows() ? Expected("UTF-8").local(stored) : says.local(stored);
  }

  // The tree that extracting the members `numbers` leaves.
  Tree extracted(const std::string& archive, const std::vector<int>& numbers) const {
    const std::vector<Member> members = select_members();
    Tree tree{{"G.ARC", file_node(archive)}};
    for (const int n : numbers) {
      const std::string path =
          kLandings[n] != nullptr ? kLandings[n] : typed(members[static_cast<std::size_t>(n)].name);
      if (path.rfind("sub/", 0) == 0) {
        tree["sub"] = dir_node();
      }
      tree[path] = file_node(members[static_cast<std::size_t>(n)].data);
    }
    return tree;
  }

  // The lines of extracting the members `numbers`, and the summary.
  std::string extracting(const std::vector<int>& numbers) const {
    const std::vector<Member> members = select_members();
    std::string lines;
    for (const int n : numbers) {
      const Member& member = members[static_cast<std::size_t>(n)];
      lines += says.extracting(member.name, n, static_cast<int>(members.size())) +
               says.whole_member_lines(static_cast<std::int64_t>(member.data.size()));
    }
    return lines + says.extract_summary(static_cast<int>(numbers.size()));
  }
};

TEST_P(SelectTable, PatternsChooseTheEntriesTheyMatch) {
  using Numbers = std::vector<int>;
  struct Case {
    const char* what;
    Args patterns;
    Numbers on_linux;  // the members extracted
    Numbers on_windows;
    Args unmatched;  // told after the summary, in the order given
    Args unmatched_on_windows;
  };
  const std::string hyo = typed(std::string(kHyo) + ".TXT");
  const Case cases[] = {
      {"no pattern: every entry", {}, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, {}, {}},
      {"* stays in its folder", {"*"}, {0, 1, 3, 4, 5}, {0, 1, 3, 4, 5}, {}, {}},
      {"an extension", {"*.BMP"}, {1}, {1, 5}, {}, {}},
      {"a folder's members", {"sub/*"}, {2, 6}, {2, 6}, {}, {}},
      {"a backslash separates", {"sub\\*.BMP"}, {2}, {2}, {}, {}},
      {"a folder's name is no member", {"sub"}, {}, {}, {"sub"}, {"sub"}},
      {"* crosses no separator", {"*BMP"}, {1}, {1, 5}, {}, {}},
      {"? is one character, a Japanese one too", {"?.TXT"}, {0, 3}, {0, 3}, {}, {}},
      {"an exact Japanese name", {hyo}, {3}, {3}, {}, {}},
      {"an exact name holding a set", {"[1].TXT"}, {4}, {4}, {}, {}},
      {"sets of a bracket", {"[[]1[]]*"}, {4}, {4}, {}, {}},
      {"a range", {"[a-b].*"}, {5}, {0, 1, 5}, {}, {}},
      {"a complement", {"[!A]*"}, {1, 3, 4, 5}, {1, 3, 4}, {}, {}},
      {"an exact name in the other case", {"b.bmp"}, {}, {1}, {"b.bmp"}, {}},
      {"several, each told once that matched nothing",
       {"X.TXT", "A.TXT", "Y*", "A*"},
       {0},
       {0, 5},
       {"X.TXT", "Y*"},
       {"X.TXT", "Y*"}},
  };
  const std::string archive = packed_layout(select_members());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    write_file(box.file("G.ARC"), archive);
    Args args = {"-x", "G.ARC"};
    args.insert(args.end(), c.patterns.begin(), c.patterns.end());
    const auto result = run(args, box.cwd());
    const Numbers& numbers = on_system(c.on_linux, c.on_windows);
    const Args& unmatched = on_system(c.unmatched, c.unmatched_on_windows);
    std::string told;
    for (const std::string& pattern : unmatched) {
      told += says.no_match(pattern);
    }
    EXPECT_EQ(unmatched.empty() ? 0 : kExitFailed, result.status);
    EXPECT_EQ(output(extracting(numbers) + told), result.out);
    EXPECT_EQ(extracted(archive, numbers), tree_of(box.cwd()));
  }
}

// A star in a member's name, which Windows cannot give a file: `[*]` is
// the literal star, as '\\' escapes nothing.
TEST_P(SelectTable, BracketedStarIsALiteralStar) {
  if (windows()) {
    GTEST_SKIP() << "no Windows file has a star in its name";
  }
  const std::string archive = packed_layout({{"*.TXT", "star"}, {"A.TXT", "alpha"}});
  for (const char* pattern : {"[*]*", "[*].TXT"}) {
    SCOPED_TRACE(pattern);
    Sandbox box;
    write_file(box.file("G.ARC"), archive);
    const auto result = run({"-x", "G.ARC", pattern}, box.cwd());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(output(says.extracting("*.TXT", 0, 2) + says.done() + says.extract_summary(1)),
              result.out);
    EXPECT_EQ((Tree{{"G.ARC", file_node(archive)}, {"*.TXT", file_node("star")}}),
              tree_of(box.cwd()));
  }
  Sandbox box;
  write_file(box.file("G.ARC"), archive);
  const auto escaped = run({"-x", "G.ARC", "\\*.TXT"}, box.cwd());
  EXPECT_EQ(kExitFailed, escaped.status);
  EXPECT_EQ(output(says.extract_summary(0) + says.no_match("\\*.TXT")), escaped.out);
}

// -x takes -n and -q, and is a form of its own.
TEST_P(SelectTable, TakesTheOtherExtractionOptions) {
  const std::string archive = packed_layout(select_members());
  {
    SCOPED_TRACE("-n keeps a file that is there");
    Sandbox box;
    write_file(box.file("G.ARC"), archive);
    write_file(box.file("A.TXT"), "mine");
    const auto result = run({"-nx", "G.ARC", "A.TXT", "[1].TXT"}, box.cwd());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(output(says.kept_existing("A.TXT") + says.extracting("[1].TXT", 4, 7) + says.done() +
                     says.extract_summary(1)),
              result.out);
    Tree after = extracted(archive, {4});
    after["A.TXT"] = file_node("mine");
    EXPECT_EQ(after, tree_of(box.cwd()));
  }
  {
    SCOPED_TRACE("-q drops the members' lines");
    Sandbox box;
    write_file(box.file("G.ARC"), archive);
    const auto result = run({"-x", "-q", "G.ARC", "*.BMP", "NONE"}, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(says.extract_summary(on_system(1, 2)) + says.no_match("NONE")), result.out);
    EXPECT_EQ(extracted(archive, on_system(std::vector<int>{1}, std::vector<int>{1, 5})),
              tree_of(box.cwd()));
  }
  struct Refusal {
    Args args;
    std::string body;
  };
  const Refusal refusals[] = {
      {{"-xl", "G.ARC"}, says.options_together("-x", "-l")},
      {{"-t", "-x", "G.ARC"}, says.options_together("-t", "-x")},
      {{"-x"}, says.usage()},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args[0]);
    Sandbox box;
    write_file(box.file("G.ARC"), archive);
    const auto result = run(r.args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(r.body), result.out);
    EXPECT_EQ((Tree{{"G.ARC", file_node(archive)}}), tree_of(box.cwd()));
  }
}

// -q keeps every problem's line and the summary: a member cut short, an
// unsafe name, and the list-file form of extraction takes it too.
TEST_P(SelectTable, QuietKeepsTheProblemsAndTheSummary) {
  std::string archive =
      packed_layout({{"../UP.TXT", "up"}, {"OK.TXT", "fine"}, {"CUT.BIN", member_bytes(3000, 5)}});
  archive.resize(archive.size() - 1000);
  for (const Args& args : {Args{"-q", "G.ARC", "*"}, Args{"-qx", "G.ARC"}}) {
    SCOPED_TRACE(args[0]);
    Sandbox box;
    write_file(box.file("G.ARC"), archive);
    const auto result = run(args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(says.unsafe_name("../UP.TXT") + says.ends_early("CUT.BIN") +
                     says.extract_summary(1)),
              result.out);
    EXPECT_EQ((Tree{{"G.ARC", file_node(archive)},
                    {"OK.TXT", file_node("fine")},
                    {"CUT.BIN", file_node(member_bytes(3000, 5).substr(0, 2000))}}),
              tree_of(box.cwd()));
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, SelectTable, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

}  // namespace
