// pack_members: the names it stores and refuses, checked before any input;
// and inputs that change after they were checked: each change is made from
// the report of a member's start, when the packer has opened that member for
// its copy and has yet to open the ones after it, with the inputs held open
// from check to copy (pack_members_limits_test.cpp has the runs with too few
// descriptors to hold them).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "archive/pack_names.h"
#include "archive/pack_update.h"
#include "archive/rules.h"
#include "tests/support/layout.h"
#include "tests/support/pack_members_kit.h"
#include "tests/support/prelude.h"
#include "tests/support/test_support.h"

namespace {

using pack_members_kit::recording_report;
using pack_members_kit::Reports;

TEST(PackMembers, StoresEachFileUnderItsNameNotItsPath) {
  TempDir dir;
  write_file(dir.file("a-long-path.txt"), "alpha");
  const std::string path = dir.file("a-long-path.txt");
  PackInputs inputs;
  ASSERT_EQ(kInputsDone, add_input_by_name(&inputs, "A.TXT", path.c_str()));
  PackProblem why = PackProblem::kTooMany;
  int failed = -1;
  ASSERT_EQ(kInputsDone, store_pack_names(&inputs, &why, &failed));
  Reports reports;
  // Packing prints nothing itself: the report is told.
  EXPECT_EQ("", test_support::standard_output_of([&] {
              EXPECT_EQ(
                  1, pack_members(inputs, dir.file("OUT.ARC").c_str(), recording_report(&reports)));
            }));
  EXPECT_EQ(packed_layout({{"A.TXT", "alpha"}}), read_file(dir.file("OUT.ARC")));
  EXPECT_EQ((std::vector<int>{0}), reports.started);
  EXPECT_EQ(1, reports.stored);
}

// The extraction's rule, then the format's; what a list file can hold is
// is_packable_name()'s to add. A name that breaks more than one rule is
// told the first, in that order.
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

// The packer's rules: storable, then listable, so that the way back from
// extraction can name the member; the first rule broken is told.
TEST(IsPackableName, StorableThenListable) {
  const struct {
    const char* name;
    bool packable;
    PackProblem why;  // when not packable
  } cases[] = {
      {"A.TXT", true, {}},
      {"sub/A.TXT", true, {}},
      {"A B", true, {}},  // the list keeps a space inside a name
      {"A ", false, PackProblem::kBadName},
      {" A", false, PackProblem::kBadName},
      {"sub/", false, PackProblem::kBadName},  // extraction would skip it
      {"A\x01", false, PackProblem::kBadName},
      {"A\t", false, PackProblem::kBadName},
      {"", false, PackProblem::kBadName},
      {"../A B", false, PackProblem::kUnsafeName},
      {"ABCDEF GHIJKL", false, PackProblem::kNameTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackProblem why = PackProblem::kTooMany;  // none of the name's problems
    EXPECT_EQ(c.packable, is_packable_name(c.name, &why));
    EXPECT_EQ(c.packable ? PackProblem::kTooMany : c.why, why);
  }
}

// Inputs named by a path are stored under the path's stored form, those
// named by the bytes to store under those bytes, read from the given path or
// from the file extraction makes of the name. The model stops at the
// format's count.
TEST(PackInputs, NamesAndPaths) {
  PackInputs inputs;
  EXPECT_EQ(kInputsDone, add_input_by_path(&inputs, "sub/A.TXT"));
  EXPECT_EQ(kInputsDone, add_input_by_name(&inputs, "B.TXT", "elsewhere/b"));
  EXPECT_EQ(kInputsDone, add_input_by_name(&inputs, "dir/C.TXT", nullptr));
  EXPECT_FALSE(inputs.names_stored);
  PackProblem why = PackProblem::kTooMany;
  int failed = -1;
  ASSERT_EQ(kInputsDone, store_pack_names(&inputs, &why, &failed));
  EXPECT_TRUE(inputs.names_stored);
  ASSERT_EQ(3, inputs.count);
  const std::pair<std::string, std::string> expected[] = {
      {"sub/A.TXT", "sub/A.TXT"}, {"elsewhere/b", "B.TXT"}, {"dir/C.TXT", "dir/C.TXT"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i].first, inputs.members[i].path);
    EXPECT_EQ(expected[i].second, inputs.members[i].name);
  }
  EXPECT_TRUE(inputs.stored_bytes[1] && inputs.stored_bytes[2] && !inputs.stored_bytes[0]);

  PackInputs full;
  EXPECT_EQ(kInputsTooMany, reserve_pack_inputs(&full, kMaxEntries + 1));
  for (int i = 0; i < kMaxEntries; ++i) {
    ASSERT_EQ(kInputsDone, add_input_by_path(&full, "A"));
  }
  EXPECT_EQ(kInputsTooMany, add_input_by_path(&full, "A"));
  EXPECT_EQ(kMaxEntries, full.count);
}

// A bad name is refused where it stands, by the input whose name it is,
// before packing looks at any input: the missing input ahead of it is
// never reported. Inputs whose names were never stored are not packed.
TEST(PackInputs, EveryNameIsCheckedBeforeAnyInput) {
  const struct {
    const char* bad;
    bool by_path;
    PackProblem problem;
  } cases[] = {
      {"ABCDEFGHIJKLM", false, PackProblem::kNameTooLong},
      {"", false, PackProblem::kBadName},
      {"..", false, PackProblem::kUnsafeName},
      {"A ", false, PackProblem::kBadName},
      {"ABCDEFGHIJKLM", true, PackProblem::kNameTooLong},
      {"sub/../A", true, PackProblem::kUnsafeName},
      {"A\x01", true, PackProblem::kBadName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    const std::string missing = dir.file("NONE");
    const std::string present = dir.file("A.TXT");
    PackInputs inputs;
    ASSERT_EQ(kInputsDone, add_input_by_name(&inputs, "NONE", missing.c_str()));
    ASSERT_EQ(kInputsDone, c.by_path ? add_input_by_path(&inputs, c.bad)
                                     : add_input_by_name(&inputs, c.bad, present.c_str()));
    PackProblem why = PackProblem::kTooMany;
    int failed = -1;
    EXPECT_EQ(kInputsRefused, store_pack_names(&inputs, &why, &failed));
    EXPECT_EQ(1, failed);
    EXPECT_EQ(c.problem, why);
    EXPECT_FALSE(inputs.names_stored);
    Reports reports;
    EXPECT_EQ(kPackRefused,
              pack_members(inputs, dir.file("OUT.ARC").c_str(), recording_report(&reports)));
    EXPECT_EQ(1U, reports.refused.size());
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
    PackInputs inputs;
    for (const std::string& name : c.names) {
      ASSERT_EQ(kInputsDone, add_input_by_name(&inputs, name.c_str(), missing.c_str()));
    }
    PackProblem why = PackProblem::kTooMany;
    int failed = -1;
    ASSERT_EQ(kInputsDone, store_pack_names(&inputs, &why, &failed));
    Reports reports;
    EXPECT_EQ(kPackRefused,
              pack_members(inputs, dir.file("OUT.ARC").c_str(), recording_report(&reports)));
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

// An update's plan, made from an archive's bytes in memory: which old
// entry each entry of the result keeps its place and name from, and which
// input its bytes come from; and the refusals, in their order.
TEST(PlanUpdate, FromAnArchivesBytes) {
  using arc_writer::archive_of;
  using arc_writer::data_start;
  const bool folds_case = kSystemNameRules == NameRules::kWindows;
  struct Case {
    const char* label;
    std::string archive;
    std::vector<const char*> inputs;  // stored names
    int result;
    std::vector<std::pair<int, int>> sources;  // old entry, input
    UpdateRefusal refusal;
  };
  const std::int64_t at = data_start(3);
  const std::string abc = packed_layout({{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}});
  // 65,535 empty members, each its own name: a new name is one too many.
  std::vector<Member> full;
  full.reserve(kMaxEntries);
  for (int i = 0; i < kMaxEntries; ++i) {
    full.push_back({std::to_string(i), ""});
  }
  const std::vector<std::pair<int, int>> case_folded = {{0, 0}, {1, -1}, {2, -1}};
  const std::vector<std::pair<int, int>> case_kept = {{0, -1}, {1, -1}, {2, -1}, {-1, 0}};
  const UpdateRefusal none = {UpdateProblem::kNone, -1, -1, -1};
  const Case cases[] = {
      {"replaced in place, appended in order",
       abc,
       {"D.TXT", "./B.TXT", "E.TXT"},
       kUpdatePlanned,
       {{0, -1}, {1, 1}, {2, -1}, {-1, 0}, {-1, 2}},
       none},
      {"letters of two cases: one name on Windows alone",
       abc,
       {"a.txt"},
       kUpdatePlanned,
       folds_case ? case_folded : case_kept,
       none},
      {"an input of two entries' name, the first such input",
       packed_layout(
           {{"X", "1"}, {"A.TXT", "2"}, {"sub/X", "3"}, {"./A.TXT", "4"}, {"sub\\X", "5"}}),
       {"B", "sub/X", "A.TXT"},
       kUpdateRefused,
       {},
       {UpdateProblem::kTwoMembers, 1, 2, 4}},
      {"the first entry that cannot stay is told",
       archive_of({{"A.TXT", 1, at}, {"SHORT", 9, at}, {"../X", 1, at}}, "abc"),
       {"A.TXT"},
       kUpdateRefused,
       {},
       {UpdateProblem::kMemberNotWhole, -1, 1, -1}},
      {"a bad name",
       archive_of({{"A.TXT", 1, at}, {"B ", 1, at}, {"C", 1, at}}, "abc"),
       {"C"},
       kUpdateRefused,
       {},
       {UpdateProblem::kMemberBadName, -1, 1, -1}},
      {"more than 65,535 entries with the new names",
       packed_layout(full),
       {"0", "NEW"},
       kUpdateRefused,
       {},
       {UpdateProblem::kTooMany, -1, -1, -1}},
      {"overlap and disorder are no fault",
       archive_of({{"A", 2, at + 1}, {"B", 3, at}, {"C", 0, at + 3}}, "abc"),
       {"C"},
       kUpdatePlanned,
       {{0, -1}, {1, -1}, {2, 0}},
       none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<ArchiveEntry> entries(kMaxEntries);
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.archive.data());
    const int count = parse_directory(bytes, c.archive.size(), entries.data());
    ASSERT_GE(count, 0);
    std::vector<PackMember> inputs;
    for (const char* name : c.inputs) {
      inputs.push_back({name, name});
    }
    std::vector<UpdateSource> sources(static_cast<std::size_t>(count) + inputs.size());
    int planned = -1;
    UpdateRefusal refusal{};
    EXPECT_EQ(c.result,
              plan_update(entries.data(), count, static_cast<std::int64_t>(c.archive.size()),
                          inputs.data(), static_cast<int>(inputs.size()), sources.data(), &planned,
                          &refusal));
    std::vector<std::pair<int, int>> got;
    got.reserve(sources.size());
    for (int i = 0; i < planned; ++i) {
      got.emplace_back(sources[static_cast<std::size_t>(i)].old_entry,
                       sources[static_cast<std::size_t>(i)].input);
    }
    EXPECT_EQ(c.sources, got);
    EXPECT_EQ(c.refusal.problem, refusal.problem);
    EXPECT_EQ(c.refusal.input, refusal.input);
    EXPECT_EQ(c.refusal.entry, refusal.entry);
    EXPECT_EQ(c.refusal.other, refusal.other);
  }
}

// The layout of an update: each entry its own copy, so shared bytes count
// once per entry against the 2 GiB.
TEST(UpdateLayout, EveryEntryItsOwnCopy) {
  const std::int64_t largest = 2147483647;
  std::vector<std::int32_t> offsets(3);
  const std::int64_t fits[] = {1, 2, largest - arc_writer::data_start(3) - 3};
  EXPECT_TRUE(update_layout(fits, 3, offsets.data()));
  EXPECT_EQ((std::vector<std::int32_t>{64, 65, 67}), offsets);
  const std::int64_t over[] = {1, 3, largest - arc_writer::data_start(3) - 3};
  EXPECT_FALSE(update_layout(over, 3, offsets.data()));
}

}  // namespace
