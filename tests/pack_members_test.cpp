// pack_members against inputs that change after they were checked: each
// change is made from the report of a member's start, when the packer has
// opened that member for its copy and has yet to open the ones after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/pack.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using test_support::list_dir;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// `size` bytes that differ with `seed`.
std::string member_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131U + std::size_t{seed} * 17U + (i >> 9U)) & 0xFFU);
  }
  return bytes;
}

// What one packing reported.
struct Reports {
  std::vector<int> started;
  std::vector<std::string> stored;
  std::vector<std::pair<PackProblem, std::string>> refused;
};

Reports g_reports;
std::function<void(int number)> g_on_start;

void record_started(const PackMember& /*member*/, int number, int /*count*/) {
  g_reports.started.push_back(number);
  if (g_on_start) {
    g_on_start(number);
  }
}

void record_stored(const PackMember& member) { g_reports.stored.emplace_back(member.name); }

void record_refused(PackProblem problem, const char* subject) {
  g_reports.refused.emplace_back(problem, subject != nullptr ? subject : "");
}

// Packs `files` (paths in `dir`, stored under their own names) into
// dir/OUT.ARC, running `on_start` as each member starts. Returns what
// pack_members returned; the figures it prints are kept from the test's
// output.
int pack(const TempDir& dir, const std::vector<std::string>& files,
         std::function<void(int)> on_start) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const std::string& file : files) {
    paths.push_back(dir.file(file));
  }
  std::vector<PackMember> members;
  members.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    members.push_back({paths[i].c_str(), files[i].c_str()});
  }
  g_reports = Reports{};
  g_on_start = std::move(on_start);
  const PackReport report{record_started, record_stored, record_refused};
  const std::string archive = dir.file("OUT.ARC");
  testing::internal::CaptureStdout();
  const int result =
      pack_members(members.data(), static_cast<int>(members.size()), archive.c_str(), report);
  testing::internal::GetCapturedStdout();
  g_on_start = nullptr;
  return result;
}

void append(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), file));
  ASSERT_EQ(0, std::fclose(file));
}

TEST(PackMembers, StoresEachFileUnderItsNameNotItsPath) {
  TempDir dir;
  write_file(dir.file("a-long-path.txt"), "alpha");
  const std::string path = dir.file("a-long-path.txt");
  const PackMember member{path.c_str(), "A.TXT"};
  g_reports = Reports{};
  const PackReport report{record_started, record_stored, record_refused};
  ASSERT_EQ(1, pack_members(&member, 1, dir.file("OUT.ARC").c_str(), report));
  std::string expected;
  arc_writer::put_int32(&expected, 1);
  arc_writer::put_entry(&expected, "A.TXT", 5, arc_writer::data_start(1));
  EXPECT_EQ(expected + "alpha", read_file(dir.file("OUT.ARC")));
  EXPECT_EQ((std::vector<int>{0}), g_reports.started);
  EXPECT_EQ((std::vector<std::string>{"A.TXT"}), g_reports.stored);
}

TEST(PackMembers, InputChangedAfterItsCheckIsRefused) {
  struct Case {
    const char* label;
    std::size_t size;     // of both members
    std::size_t changed;  // the member that changes
    int when;             // at the start of this member
    void (*change)(const std::string& path, std::size_t size);
  };
  const auto grow = [](const std::string& path, std::size_t /*size*/) { append(path, "+"); };
  const auto shrink = [](const std::string& path, std::size_t size) {
    std::filesystem::resize_file(path, size / 2);
  };
  const auto replace = [](const std::string& path, std::size_t size) {
    // The new file exists beside the old one, so it cannot reuse its identity.
    write_file(path + ".new", member_bytes(size, 9));
    std::filesystem::rename(path + ".new", path);
  };
  const auto remove = [](const std::string& path, std::size_t /*size*/) {
    std::filesystem::remove(path);
  };
  const Case cases[] = {
      {"grows while it is copied", 10, 0, 0, grow},
      {"shrinks while it is copied", 10, 0, 0, shrink},
      {"a large one grows while it is copied", 3 << 20, 0, 0, grow},
      {"a large one shrinks while it is copied", 3 << 20, 0, 0, shrink},
      {"grows before its copy", 10, 1, 0, grow},
      {"shrinks before its copy", 10, 1, 0, shrink},
      {"replaced by a file of its size before its copy", 10, 1, 0, replace},
      {"removed before its copy", 10, 1, 0, remove},
      {"a large one grows before its copy", 3 << 20, 1, 0, grow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::vector<std::string> files = {"A.BIN", "B.BIN"};
    write_file(dir.file("A.BIN"), member_bytes(c.size, 1));
    write_file(dir.file("B.BIN"), member_bytes(c.size, 2));
    write_file(dir.file("OUT.ARC"), "the archive before");
    const std::string changed = dir.file(files[c.changed]);
    const Case* current = &c;
    const int result = pack(dir, files, [&](int number) {
      if (number == current->when) {
        current->change(changed, current->size);
      }
    });
    EXPECT_EQ(kPackRefused, result);
    const std::vector<std::pair<PackProblem, std::string>> refused = {
        {PackProblem::kChanged, changed}};
    EXPECT_EQ(refused, g_reports.refused);
    // The archive is as it was, and no temporary file is left.
    EXPECT_EQ("the archive before", read_file(dir.file("OUT.ARC")));
    std::vector<std::string> left = {"OUT.ARC"};
    for (const std::string& file : files) {
      if (std::filesystem::exists(dir.file(file))) {
        left.push_back(file);
      }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, list_dir(dir.path()));
  }
}

}  // namespace
