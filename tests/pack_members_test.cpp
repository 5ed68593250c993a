// pack_members: the names it stores and refuses, checked before any input;
// and inputs that change after they were checked: each change is made from
// the report of a member's start, when the packer has opened that member for
// its copy and has yet to open the ones after it; once with the inputs held
// open from check to copy, and (on POSIX) once with too few descriptors to
// hold any.
#include <fcntl.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
  const PackReport report{record_started, record_refused};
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
  const PackReport report{record_started, record_refused};
  ASSERT_EQ(1, pack_members(&member, 1, dir.file("OUT.ARC").c_str(), report));
  std::string expected;
  arc_writer::put_int32(&expected, 1);
  arc_writer::put_entry(&expected, "A.TXT", 5, arc_writer::data_start(1));
  EXPECT_EQ(expected + "alpha", read_file(dir.file("OUT.ARC")));
  EXPECT_EQ((std::vector<int>{0}), g_reports.started);
}

// The format's rule and the extraction's: what a list file can hold is not
// the archive's to say.
TEST(IsStorableName, LengthAndSafety) {
  struct Case {
    const char* label;
    std::string name;
    bool storable;
  };
  const Case cases[] = {
      {"one byte", "A", true},
      {"twelve bytes", "ABCDEFGHIJKL", true},
      {"thirteen bytes", "ABCDEFGHIJKLM", false},
      {"empty", "", false},
      {"below a directory", "sub/A.TXT", true},
      {"absolute", "/A", false},
      {"a parent step", "sub/../A", false},
      {"..", "..", false},
      {"a space", "A B", true},
      {"a control byte", "A\x01", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.storable, is_storable_name(c.name.c_str()));
  }
}

// A bad name is refused before any input is looked at, wherever it stands:
// the missing input ahead of it is never reported.
TEST(PackMembers, EveryNameIsCheckedBeforeAnyInput) {
  for (const char* bad : {"ABCDEFGHIJKLM", "", ".."}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    const std::string missing = dir.file("NONE");
    const std::string present = dir.file("A.TXT");
    const PackMember members[] = {{missing.c_str(), "NONE"}, {present.c_str(), bad}};
    g_reports = Reports{};
    const PackReport report{record_started, record_refused};
    EXPECT_EQ(kPackRefused, pack_members(members, 2, dir.file("OUT.ARC").c_str(), report));
    const std::vector<std::pair<PackProblem, std::string>> refused = {{PackProblem::kBadName, bad}};
    EXPECT_EQ(refused, g_reports.refused);
    EXPECT_EQ((std::vector<std::string>{"A.TXT"}), list_dir(dir.path()));
  }
}

// How a packing of two members ends when one of them changes after its
// check: refused for that member with `problem`, or stored whole.
struct Ending {
  bool stored;
  PackProblem problem;
};

constexpr Ending kStored = {true, PackProblem::kChanged};
constexpr Ending kChangedInput = {false, PackProblem::kChanged};
constexpr Ending kCannotOpenInput = {false, PackProblem::kCannotOpen};

struct ChangeCase {
  const char* label;
  std::size_t size;     // of both members
  std::size_t changed;  // the member that changes
  int when;             // at the start of this member
  void (*change)(const std::string& path, std::size_t size);
  Ending held;       // when the packer holds its inputs open from check to copy
  Ending looked_up;  // when it can hold none and opens each again to copy it
};

std::vector<ChangeCase> change_cases() {
  const auto grow = [](const std::string& path, std::size_t /*size*/) { append(path, "+"); };
  const auto shrink = [](const std::string& path, std::size_t size) {
    std::filesystem::resize_file(path, size / 2);
  };
  const auto replace = [](const std::string& path, std::size_t size) {
    // The new file exists beside the old one, so it cannot reuse its identity.
    write_file(path + ".new", member_bytes(size, 9));
    std::error_code refused;  // Windows does not let a file held open be replaced
    std::filesystem::rename(path + ".new", path, refused);
    if (refused) {
      std::filesystem::remove(path + ".new");
    }
  };
  const auto remove = [](const std::string& path, std::size_t /*size*/) {
    std::error_code refused;  // nor removed
    std::filesystem::remove(path, refused);
  };
  // A file held open is the file that was checked, whatever its name now
  // leads to: replaced or removed (where the system allows it), its checked
  // bytes are what is packed.
  return {
      {"grows while it is copied", 10, 0, 0, grow, kChangedInput, kChangedInput},
      {"shrinks while it is copied", 10, 0, 0, shrink, kChangedInput, kChangedInput},
      {"a large one grows while it is copied", 3 << 20, 0, 0, grow, kChangedInput, kChangedInput},
      {"a large one shrinks while it is copied", 3 << 20, 0, 0, shrink, kChangedInput,
       kChangedInput},
      {"grows before its copy", 10, 1, 0, grow, kChangedInput, kChangedInput},
      {"shrinks before its copy", 10, 1, 0, shrink, kChangedInput, kChangedInput},
      {"replaced by a file of its size before its copy", 10, 1, 0, replace, kStored, kChangedInput},
      {"removed before its copy", 10, 1, 0, remove, kStored, kCannotOpenInput},
      {"a large one grows before its copy", 3 << 20, 1, 0, grow, kChangedInput, kChangedInput},
  };
}

// Packs A.BIN and B.BIN with the change of `c` and returns what is wrong
// with the outcome against `expected`, or "" when nothing is.
std::string check_change(const ChangeCase& c, const Ending& expected) {
  TempDir dir;
  const std::vector<std::string> files = {"A.BIN", "B.BIN"};
  const std::string a = member_bytes(c.size, 1);
  const std::string b = member_bytes(c.size, 2);
  write_file(dir.file("A.BIN"), a);
  write_file(dir.file("B.BIN"), b);
  write_file(dir.file("OUT.ARC"), "the archive before");
  const std::string changed = dir.file(files[c.changed]);
  const int result = pack(dir, files, [&](int number) {
    if (number == c.when) {
      c.change(changed, c.size);
    }
  });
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
    std::string archive;
    arc_writer::put_int32(&archive, 2);
    arc_writer::put_entry(&archive, "A.BIN", static_cast<std::int64_t>(c.size),
                          arc_writer::data_start(2));
    arc_writer::put_entry(&archive, "B.BIN", static_cast<std::int64_t>(c.size),
                          arc_writer::data_start(2) + static_cast<std::int64_t>(c.size));
    if (result != 2 || !g_reports.refused.empty()) {
      return "refused, where the checked bytes were to be stored";
    }
    return read_file(dir.file("OUT.ARC")) == archive + a + b
               ? ""
               : "the archive is not the checked bytes";
  }
  const std::vector<std::pair<PackProblem, std::string>> refused = {{expected.problem, changed}};
  if (result != kPackRefused || g_reports.refused != refused) {
    return "not refused for the changed member with the expected problem";
  }
  // The archive is as it was, and no temporary file is left.
  return read_file(dir.file("OUT.ARC")) == "the archive before" ? "" : "the archive changed";
}

TEST(PackMembers, InputChangedAfterItsCheck) {
  for (const ChangeCase& c : change_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ("", check_change(c, c.held));
  }
}

#if !defined(_WIN32)
// Runs `body` in a child process whose limit of open files is `limit`, and
// returns what it printed to stdout: "" when all went as expected.
std::string with_open_file_limit(rlim_t limit, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    return "no pipe";
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const rlimit few{limit, limit};
    std::string problem = setrlimit(RLIMIT_NOFILE, &few) == 0 ? body() : "setrlimit failed";
    const ssize_t written = write(fds[1], problem.data(), problem.size());
    _exit(written == static_cast<ssize_t>(problem.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n = 0; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : said + " (the child failed)";
}

// With too few descriptors to hold any input, every one is looked up in the
// check and opened again for its copy, held to what the check saw.
TEST(PackMembers, InputChangedAfterItsCheckWhenNoneCanBeHeld) {
  for (const ChangeCase& c : change_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ("", with_open_file_limit(64, [&] { return check_change(c, c.looked_up); }));
  }
}

// The open-file limit says how many files the run may hold, but descriptors
// the process already has count too: an input that finds none left is
// looked up instead, and so is every later one.
TEST(PackMembers, InputsBeyondTheFreeDescriptorsAreLookedUp) {
  const std::string problem = with_open_file_limit(200, [] {
    TempDir dir;
    std::vector<std::string> files;
    std::string expected;
    std::string data;
    arc_writer::put_int32(&expected, 150);
    for (int i = 0; i < 150; ++i) {
      files.push_back("M" + std::to_string(i));
      write_file(dir.file(files.back()), member_bytes(7, static_cast<unsigned>(i)));
      arc_writer::put_entry(&expected, files.back(), 7,
                            arc_writer::data_start(150) + std::int64_t{7} * i);
      data += member_bytes(7, static_cast<unsigned>(i));
    }
    // The limit leaves 136 to hold; take 100 of them.
    for (int i = 0; i < 100; ++i) {
      if (open("/dev/null", O_RDONLY) < 0) {
        return std::string("cannot take descriptors");
      }
    }
    if (pack(dir, files, nullptr) != 150) {
      return std::string("refused");
    }
    return read_file(dir.file("OUT.ARC")) == expected + data ? std::string()
                                                             : std::string("wrong archive");
  });
  EXPECT_EQ("", problem);
}
#endif

}  // namespace
