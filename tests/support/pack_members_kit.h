// What the tests of pack_members share: a packing into a temporary
// directory with its reports recorded, and the table of inputs that change
// after their check, with the ending each change must have. The changes in
// place set the times forward rather than wait for the clock to move them:
// a write within the tick of the check leaves the times as they were.
#ifndef ZORARC_TESTS_SUPPORT_PACK_MEMBERS_KIT_H_
#define ZORARC_TESTS_SUPPORT_PACK_MEMBERS_KIT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "tests/support/layout.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"

namespace pack_members_kit {

using test_support::list_dir;
using test_support::member_bytes;
using test_support::packed_layout;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// What one packing reported, the report's context; `on_start`, unless
// empty, runs as each member starts.
struct Reports {
  std::vector<int> started;
  int stored = 0;  // members reported stored whole
  std::vector<std::pair<PackProblem, std::string>> refused;
  std::vector<std::pair<std::string, std::string>> same_names;  // the stored names
  std::function<void(int number)> on_start;
};

inline void record_started(void* context, const PackMember& /*member*/, int number, int /*count*/) {
  auto* reports = static_cast<Reports*>(context);
  reports->started.push_back(number);
  if (reports->on_start) {
    reports->on_start(number);
  }
}

inline void record_progress(void* /*context*/, std::int64_t /*done*/, std::int64_t /*size*/) {}

inline void record_stored(void* context, const PackMember& /*member*/) {
  static_cast<Reports*>(context)->stored += 1;
}

inline void record_refused(void* context, PackProblem problem, const char* subject) {
  static_cast<Reports*>(context)->refused.emplace_back(problem, subject != nullptr ? subject : "");
}

inline void record_same_name(void* context, const PackMember& earlier, const PackMember& later) {
  static_cast<Reports*>(context)->same_names.emplace_back(earlier.name, later.name);
}

// The report that records into `reports`.
inline PackReport recording_report(Reports* reports) {
  return {reports,       record_started, record_progress,
          record_stored, record_refused, record_same_name};
}

// Packs `files` (paths in `dir`, stored under their own names) into
// dir/OUT.ARC, recording into `reports`, whose `on_start` runs as each
// member starts. Returns what pack_members returned.
inline int pack(const TempDir& dir, const std::vector<std::string>& files, Reports* reports) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  PackInputs inputs;
  for (const std::string& file : files) {
    paths.push_back(dir.file(file));
    EXPECT_EQ(kInputsDone, add_input_by_name(&inputs, file.c_str(), paths.back().c_str()));
  }
  PackProblem why = PackProblem::kBadName;
  int failed = 0;
  EXPECT_EQ(kInputsDone, store_pack_names(&inputs, &why, &failed));
  return pack_members(inputs, dir.file("OUT.ARC").c_str(), recording_report(reports));
}

inline void append(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), file));
  ASSERT_EQ(0, std::fclose(file));
}

// How a packing of two members ends when one of them changes after its
// check: refused for that member with `problem`, or stored whole.
struct Ending {
  bool stored;
  PackProblem problem;
};

inline constexpr Ending kStored = {true, PackProblem::kChanged};
inline constexpr Ending kChangedInput = {false, PackProblem::kChanged};
inline constexpr Ending kCannotOpenInput = {false, PackProblem::kCannotOpen};

struct ChangeCase {
  const char* label;
  std::size_t size;     // of both members
  std::size_t changed;  // the member that changes
  int when;             // at the start of this member
  void (*change)(const std::string& path, std::size_t size);
  Ending held;       // when the packer holds its inputs open from check to copy
  Ending looked_up;  // when it can hold none and opens each again to copy it
};

inline std::vector<ChangeCase> change_cases() {
  const auto grow = [](const std::string& path, std::size_t /*size*/) { append(path, "+"); };
  const auto shrink = [](const std::string& path, std::size_t size) {
    std::filesystem::resize_file(path, size / 2);
  };
  const auto replace = [](const std::string& path, std::size_t size) {
    test_support::wait_past_change_time(path);
    // The new file exists beside the old one, so it cannot reuse its identity.
    write_file(path + ".new", member_bytes(size, 9));
    std::error_code refused;  // Windows does not let a file held open be replaced
    std::filesystem::rename(path + ".new", path, refused);
    if (refused) {
      std::filesystem::remove(path + ".new");
    }
  };
  const auto remove = [](const std::string& path, std::size_t /*size*/) {
    test_support::wait_past_change_time(path);
    std::error_code refused;  // nor removed
    std::filesystem::remove(path, refused);
  };
  const auto into_directory = [](const std::string& path, std::size_t /*size*/) {
    test_support::wait_past_change_time(path);
    std::error_code refused;  // nor removed
    if (std::filesystem::remove(path, refused)) {
      std::filesystem::create_directory(path);
    }
  };
  const auto rewrite = [](const std::string& path, std::size_t size) {
    test_support::overwrite_file(path, member_bytes(size, 9));
    test_support::set_time_forward(path);
  };
  const auto touch = [](const std::string& path, std::size_t /*size*/) {
    test_support::set_time_forward(path);
  };
  const auto change_mode = [](const std::string& path, std::size_t /*size*/) {
    test_support::wait_past_change_time(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  };
  // A file held open and then replaced or removed is still the file that
  // was checked, but it is no longer the one its name leads to: the
  // change time moves with its count of links, and it is refused like any
  // other change. Windows does not let a file held open be replaced or
  // removed, so there it stays as checked and is stored.
  const Ending unlinked_held = test_support::on_windows() ? kStored : kChangedInput;
  // A change of mode alone moves the POSIX change time; Windows compares the
  // last write time and the size, which it leaves (and has no execute bit).
  const Ending mode_changed = test_support::on_windows() ? kStored : kChangedInput;
  // Opened again for its copy, a directory at the name is read on POSIX,
  // which fails there as a change; Windows opens no directory at all.
  const Ending directory_looked_up = test_support::on_windows() ? kCannotOpenInput : kChangedInput;
  return {
      {"grows while it is copied", 10, 0, 0, grow, kChangedInput, kChangedInput},
      {"shrinks while it is copied", 10, 0, 0, shrink, kChangedInput, kChangedInput},
      {"a large one grows while it is copied", 3 << 20, 0, 0, grow, kChangedInput, kChangedInput},
      {"a large one shrinks while it is copied", 3 << 20, 0, 0, shrink, kChangedInput,
       kChangedInput},
      {"grows before its copy", 10, 1, 0, grow, kChangedInput, kChangedInput},
      {"shrinks before its copy", 10, 1, 0, shrink, kChangedInput, kChangedInput},
      {"replaced by a file of its size before its copy", 10, 1, 0, replace, unlinked_held,
       kChangedInput},
      {"removed before its copy", 10, 1, 0, remove, unlinked_held, kCannotOpenInput},
      {"replaced by a directory before its copy", 10, 1, 0, into_directory, unlinked_held,
       directory_looked_up},
      {"a large one grows before its copy", 3 << 20, 1, 0, grow, kChangedInput, kChangedInput},
      {"rewritten in place at its size while it is copied", 10, 0, 0, rewrite, kChangedInput,
       kChangedInput},
      {"a large one rewritten in place while it is copied", 3 << 20, 0, 0, rewrite, kChangedInput,
       kChangedInput},
      {"rewritten in place at its size before its copy", 10, 1, 0, rewrite, kChangedInput,
       kChangedInput},
      {"its modification time set forward before its copy", 10, 1, 0, touch, kChangedInput,
       kChangedInput},
      {"its mode changed before its copy", 10, 1, 0, change_mode, mode_changed, mode_changed},
  };
}

// Packs A.BIN and B.BIN with the change of `c` and returns what is wrong
// with the outcome against `expected`, or "" when nothing is.
inline std::string check_change(const ChangeCase& c, const Ending& expected) {
  TempDir dir;
  const std::vector<std::string> files = {"A.BIN", "B.BIN"};
  const std::string a = member_bytes(c.size, 1);
  const std::string b = member_bytes(c.size, 2);
  write_file(dir.file("A.BIN"), a);
  write_file(dir.file("B.BIN"), b);
  write_file(dir.file("OUT.ARC"), "the archive before");
  const std::string changed = dir.file(files[c.changed]);
  Reports reports;
  reports.on_start = [&](int number) {
    if (number == c.when) {
      c.change(changed, c.size);
    }
  };
  const int result = pack(dir, files, &reports);
  std::vector<std::string> left = {"OUT.ARC"};
  for (const std::string& file : files) {
    if (std::filesystem::exists(dir.file(file))) {
      left.push_back(file);
    }
  }
  std::sort(left.begin(), left.end());
  if (left != list_dir(dir.path())) {
    return "files other than the inputs and the archive are left";
  }
  if (expected.stored) {
    if (result != 2 || !reports.refused.empty()) {
      return "refused, where the checked bytes were to be stored";
    }
    return read_file(dir.file("OUT.ARC")) == packed_layout({{"A.BIN", a}, {"B.BIN", b}})
               ? ""
               : "the archive is not the checked bytes";
  }
  const std::vector<std::pair<PackProblem, std::string>> refused = {{expected.problem, changed}};
  if (result != kPackRefused || reports.refused != refused) {
    return "not refused for the changed member with the expected problem";
  }
  // The archive is as it was, and no temporary file is left.
  return read_file(dir.file("OUT.ARC")) == "the archive before" ? "" : "the archive changed";
}

}  // namespace pack_members_kit

#endif  // ZORARC_TESTS_SUPPORT_PACK_MEMBERS_KIT_H_
