// The walk below an input folder, and the files it finds held to what it
// found: a folder replaced by a link while the walk is under way is never
// entered, and a file found that another has taken the place of by the
// time it is packed is refused as changed. POSIX: the changes are made
// from the walk's own visits, so that nothing races the clock.
#include "platform/input_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "tests/support/pack_members_kit.h"
#include "tests/support/prelude.h"

namespace {

struct Visits {
  std::map<std::string, FolderEntry> found;
  std::string top;  // the folder walked, for the swap
  bool swapped = false;
};

// On the first file found, replaces the other folder of the two with a
// link to a folder outside, whose files must never be found.
bool swap_the_other_folder(void* context, const char* relative, FolderEntry entry,
                           const FileIdentity& /*identity*/) {
  auto* visits = static_cast<Visits*>(context);
  visits->found[relative] = entry;
  if (!visits->swapped && entry == FolderEntry::kRegular) {
    visits->swapped = true;
    const std::string other = relative[0] == 'a' ? "b" : "a";
    const std::string path = visits->top + "/" + other;
    EXPECT_EQ(0, std::rename(path.c_str(), (path + ".gone").c_str()));
    EXPECT_EQ(0, symlink("../outside", path.c_str()));
  }
  return true;
}

TEST(WalkInputFolder, AFolderReplacedByALinkDuringTheWalkIsNotEntered) {
  TempDir dir;
  make_dir(dir.file("top"));
  make_dir(dir.file("top/a"));
  make_dir(dir.file("top/b"));
  make_dir(dir.file("outside"));
  write_file(dir.file("top/a/F"), "a");
  write_file(dir.file("top/b/F"), "b");
  write_file(dir.file("outside/SECRET"), "secret");
  Visits visits;
  visits.top = dir.file("top");
  ASSERT_EQ(kWalkDone, walk_input_folder(visits.top.c_str(), 255, swap_the_other_folder, &visits));
  ASSERT_TRUE(visits.swapped);
  // One folder's file, then the other folder as the link it became.
  ASSERT_EQ(2U, visits.found.size());
  const bool a_first = visits.found.count("a/F") == 1;
  EXPECT_EQ(FolderEntry::kRegular, visits.found[a_first ? "a/F" : "b/F"]);
  EXPECT_EQ(FolderEntry::kOtherKind, visits.found[a_first ? "b" : "a"]);
}

bool record(void* context, const char* relative, FolderEntry entry,
            const FileIdentity& /*identity*/) {
  static_cast<Visits*>(context)->found[relative] = entry;
  return true;
}

TEST(WalkInputFolder, PathsOverTheMostBytesAreNotEntered) {
  TempDir dir;
  make_dir(dir.file("top"));
  make_dir(dir.file("top/abc"));
  make_dir(dir.file("top/abc/def"));
  write_file(dir.file("top/abc/def/G"), "g");
  write_file(dir.file("top/abc/H"), "h");
  Visits visits;
  ASSERT_EQ(kWalkDone, walk_input_folder(dir.file("top").c_str(), 6, record, &visits));
  EXPECT_EQ((std::map<std::string, FolderEntry>{{"abc/H", FolderEntry::kRegular},
                                                {"abc/def", FolderEntry::kPathTooLong}}),
            visits.found);
  EXPECT_EQ(kWalkCannotOpen,
            walk_input_folder(dir.file("top/abc/H").c_str(), 255, record, &visits));
}

// A file found by a walk and packed by its path: a file of another
// identity at that path by then is refused, the archive not made.
TEST(FoundInputs, AnotherFileAtTheFoundPathIsRefusedAsChanged) {
  TempDir dir;
  write_file(dir.file("A.TXT"), "alpha");
  struct stat status {};
  ASSERT_EQ(0, stat(dir.file("A.TXT").c_str(), &status));
  const FileIdentity found{static_cast<std::uint64_t>(status.st_dev),
                           static_cast<std::uint64_t>(status.st_ino)};
  const FileIdentity other{found.volume, found.index + 1};
  for (const FileIdentity* identity : {&found, &other}) {
    SCOPED_TRACE(identity == &found ? "the file found" : "another file");
    const std::string path = dir.file("A.TXT");
    PackInputs inputs;
    ASSERT_EQ(kInputsDone, add_found_input(&inputs, "A.TXT", path.c_str(), identity));
    PackProblem why = PackProblem::kBadName;
    int failed = 0;
    ASSERT_EQ(kInputsDone, store_pack_names(&inputs, &why, &failed));
    pack_members_kit::Reports reports;
    const std::string archive = dir.file("OUT.ARC");
    const int stored =
        pack_members(inputs, archive.c_str(), pack_members_kit::recording_report(&reports));
    if (identity == &found) {
      EXPECT_EQ(1, stored);
      EXPECT_EQ(packed_layout({{"A.TXT", "alpha"}}), read_file(archive));
      std::remove(archive.c_str());
    } else {
      EXPECT_EQ(kPackRefused, stored);
      EXPECT_EQ((std::vector<std::pair<PackProblem, std::string>>{{PackProblem::kChanged, path}}),
                reports.refused);
      EXPECT_FALSE(file_exists(archive));
    }
  }
}

}  // namespace
