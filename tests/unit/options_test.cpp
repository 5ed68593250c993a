// The option reader against getopt's rules: a table of command lines, each
// with the options read from it in order and where the arguments begin.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kFlagN = 'n';
constexpr int kFlagQ = 'q';
constexpr int kDirectory = 'C';
constexpr int kReplace = 'R';

constexpr OptionRule kRules[] = {
    kHelpOption,
    kVersionOption,
    {kFlagN, 'n', nullptr, false},
    {kFlagQ, 'q', nullptr, false},
    {kDirectory, 'C', nullptr, true},
    {kReplace, '\0', "replace", false},
};

// What one command line reads as: each step as "shown=argument" (the id
// is the shown option's), ending with "end@N", N the first positional, or
// "unknown:-x" or "missing:-C".
std::vector<std::string> read_all(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  OptionCursor cursor{};
  start_options(static_cast<int>(argv.size()), argv.data(), &cursor);
  std::vector<std::string> steps;
  for (;;) {
    const int id = next_option(&cursor, kRules, sizeof kRules / sizeof kRules[0]);
    if (id == kOptionsEnd) {
      steps.push_back("end@" + std::to_string(cursor.index));
      return steps;
    }
    if (id == kOptionUnknown || id == kOptionMissingArgument) {
      steps.push_back(std::string(id == kOptionUnknown ? "unknown:" : "missing:") + cursor.shown);
      return steps;
    }
    steps.push_back(std::string(cursor.shown) +
                    (cursor.argument != nullptr ? std::string("=") + cursor.argument : ""));
  }
}

TEST(Options, ReadAsGetoptReadsThem) {
  using Steps = std::vector<std::string>;
  struct Case {
    std::vector<std::string> args;
    Steps steps;
  };
  const Case cases[] = {
      {{}, {"end@1"}},
      {{"A.ARC"}, {"end@1"}},
      {{"-n", "A.ARC", "-q"}, {"-n", "end@2"}},  // never reordered
      {{"-nq", "A.ARC"}, {"-n", "-q", "end@2"}},
      {{"-Cout", "A.ARC"}, {"-C=out", "end@2"}},
      {{"-C", "out", "A.ARC"}, {"-C=out", "end@3"}},
      {{"-nCout"}, {"-n", "-C=out", "end@2"}},
      {{"-C", "X.arc", "A.ARC"}, {"-C=X.arc", "end@3"}},  // an argument as it stands
      {{"-C", "-n"}, {"-C=-n", "end@3"}},
      {{"-C"}, {"missing:-C"}},
      {{"-nC"}, {"-n", "missing:-C"}},
      {{"--", "-n"}, {"end@2"}},
      {{"-n", "--", "--"}, {"-n", "end@3"}},
      {{"-", "-n"}, {"end@1"}},  // a lone '-' is no option
      {{"-x"}, {"unknown:-x"}},
      {{"-nx"}, {"-n", "unknown:-x"}},
      {{"--replace", "A.ARC"}, {"--replace", "end@2"}},
      {{"--repl"}, {"unknown:--repl"}},
      {{"--replace=yes"}, {"unknown:--replace=yes"}},
      {{"--help"}, {"--help", "end@2"}},
      {{"-h"}, {"-h", "end@2"}},
      {{"--version"}, {"--version", "end@2"}},
      // A first argument that ends in .arc is the archive, as it always was.
      {{"-n.arc", "-n"}, {"end@1"}},
      {{"-X.ARC"}, {"end@1"}},
      {{"-n", "-X.ARC"}, {"-n", "unknown:-X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(c.steps, read_all(c.args));
  }
}

}  // namespace
