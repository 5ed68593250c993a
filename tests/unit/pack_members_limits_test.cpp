// pack_members with too few descriptors to hold its inputs open from check
// to copy, under an open-file limit (POSIX): every input beyond what it can
// hold is looked up in the check and opened again for its copy, held to what
// the check saw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/pack.h"
#include "tests/support/layout.h"
#include "tests/support/pack_members_kit.h"
#include "tests/support/prelude.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"

namespace {

using pack_members_kit::change_cases;
using pack_members_kit::ChangeCase;
using pack_members_kit::check_change;
using pack_members_kit::pack;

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
    const std::vector<std::string> files = test_support::numbered_names("M", 150);
    std::vector<test_support::Member> members;
    for (const std::string& file : files) {
      members.push_back({file, member_bytes(7, static_cast<unsigned>(members.size()))});
      write_file(dir.file(file), members.back().data);
    }
    // The limit leaves 136 to hold; take 100 of them.
    for (int i = 0; i < 100; ++i) {
      if (open("/dev/null", O_RDONLY) < 0) {
        return std::string("cannot take descriptors");
      }
    }
    pack_members_kit::Reports reports;
    if (pack(dir, files, &reports) != 150) {
      return std::string("refused");
    }
    return read_file(dir.file("OUT.ARC")) == packed_layout(members) ? std::string()
                                                                    : std::string("wrong archive");
  });
  EXPECT_EQ("", problem);
}

}  // namespace
