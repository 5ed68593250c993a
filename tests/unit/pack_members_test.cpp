// pack_members: the names it stores and refuses, checked before any input;
// and inputs that change after they were checked: each change is made from
// the report of a member's start, when the packer has opened that member for
// its copy and has yet to open the ones after it, with the inputs held open
// from check to copy (pack_members_limits_test.cpp has the runs with too few
// descriptors to hold them).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/pack.h"
#include "tests/support/layout.h"
#include "tests/support/pack_members_kit.h"
#include "tests/support/test_support.h"

namespace {

using pack_members_kit::recording_report;
using pack_members_kit::Reports;
using test_support::list_dir;
using test_support::packed_layout;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

TEST(PackMembers, StoresEachFileUnderItsNameNotItsPath) {
  TempDir dir;
  write_file(dir.file("a-long-path.txt"), "alpha");
  const std::string path = dir.file("a-long-path.txt");
  const PackMember member{path.c_str(), "A.TXT"};
  Reports reports;
  testing::internal::CaptureStdout();
  ASSERT_EQ(1, pack_members(&member, 1, dir.file("OUT.ARC").c_str(), recording_report(&reports)));
  // Packing prints nothing itself: the report is told.
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(packed_layout({{"A.TXT", "alpha"}}), read_file(dir.file("OUT.ARC")));
  EXPECT_EQ((std::vector<int>{0}), reports.started);
  EXPECT_EQ(1, reports.stored);
}

// The extraction's rule, then the format's: what a list file can hold is
// not the archive's to say. A name that breaks more than one rule is told
// the first, in that order.
TEST(IsStorableName, SafetyThenLength) {
  struct Case {
    const char* label;
    std::string name;
    bool storable;
    PackProblem why;  // when not storable
  };
  const Case cases[] = {
      {"one byte", "A", true, {}},
      {"twelve bytes", "ABCDEFGHIJKL", true, {}},
      {"thirteen bytes", "ABCDEFGHIJKLM", false, PackProblem::kNameTooLong},
      {"empty", "", false, PackProblem::kBadName},
      {"below a directory", "sub/A.TXT", true, {}},
      {"absolute", "/A", false, PackProblem::kUnsafeName},
      {"a parent step", "sub/../A", false, PackProblem::kUnsafeName},
      {"..", "..", false, PackProblem::kUnsafeName},
      {"absolute and long", "/ABCDEFGHIJKLM", false, PackProblem::kUnsafeName},
      {"a long parent step", "../ABCDEFGHIJ", false, PackProblem::kUnsafeName},
      {"a space", "A B", true, {}},
      {"a control byte", "A\x01", true, {}},
      {"long with a space", "ABCDEF GHIJKL", false, PackProblem::kNameTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackProblem why = PackProblem::kTooMany;  // none of the name's problems
    EXPECT_EQ(c.storable, is_storable_name(c.name.c_str(), &why));
    EXPECT_EQ(c.storable ? PackProblem::kTooMany : c.why, why);
  }
}

// A bad name is refused before any input is looked at, wherever it stands:
// the missing input ahead of it is never reported.
TEST(PackMembers, EveryNameIsCheckedBeforeAnyInput) {
  const std::pair<const char*, PackProblem> bad_names[] = {
      {"ABCDEFGHIJKLM", PackProblem::kNameTooLong},
      {"", PackProblem::kBadName},
      {"..", PackProblem::kUnsafeName},
  };
  for (const auto& [bad, problem] : bad_names) {
    SCOPED_TRACE(bad);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    const std::string missing = dir.file("NONE");
    const std::string present = dir.file("A.TXT");
    const PackMember members[] = {{missing.c_str(), "NONE"}, {present.c_str(), bad}};
    Reports reports;
    EXPECT_EQ(kPackRefused,
              pack_members(members, 2, dir.file("OUT.ARC").c_str(), recording_report(&reports)));
    const std::vector<std::pair<PackProblem, std::string>> refused = {{problem, bad}};
    EXPECT_EQ(refused, reports.refused);
    EXPECT_EQ((std::vector<std::string>{"A.TXT"}), list_dir(dir.path()));
  }
}

// Two names that extraction would write to one file are refused after the
// names' own rules and before any input is looked at: the first member
// that repeats a name is reported with the first that has it.
TEST(PackMembers, NamesOfOneFileAreRefusedBeforeAnyInput) {
  struct Case {
    std::vector<std::string> names;
    std::pair<std::string, std::string> reported;
  };
  const Case cases[] = {
      {{"A", "A"}, {"A", "A"}},
      {{"A", "B", "./B", "A"}, {"B", "./B"}},
      {{"C", "A", "sub//x", "B", "A", "sub/./x"}, {"A", "A"}},
      {{"z/a", "y", "./z/./a"}, {"z/a", "./z/./a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0] + " and on");
    TempDir dir;
    const std::string missing = dir.file("NONE");
    std::vector<PackMember> members;
    for (const std::string& name : c.names) {
      members.push_back({missing.c_str(), name.c_str()});
    }
    Reports reports;
    EXPECT_EQ(kPackRefused, pack_members(members.data(), static_cast<int>(members.size()),
                                         dir.file("OUT.ARC").c_str(), recording_report(&reports)));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{c.reported}), reports.same_names);
    EXPECT_TRUE(reports.refused.empty());
    EXPECT_TRUE(list_dir(dir.path()).empty());
  }
}

TEST(PackMembers, InputChangedAfterItsCheck) {
  for (const pack_members_kit::ChangeCase& c : pack_members_kit::change_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ("", pack_members_kit::check_change(c, c.held));
  }
}

}  // namespace
