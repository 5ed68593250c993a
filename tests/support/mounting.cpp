// The mount tests' helpers: a foreground mount as a child process.
#include "tests/support/mounting.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;

// Rewinds first because the child writes through duplicates of this descriptor, which share one
// file offset with it, so the position is left at the end of the output. Starting over also lets a
// later call return the whole text again.
std::string read_stream(std::FILE* file) {
  std::string bytes;
  std::rewind(file);
  char buffer[4096];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) {
      return bytes;
    }
    bytes.append(buffer, n);
  }
}

// An exit code passes through unchanged; death by a signal becomes 128 plus its number, so SIGKILL
// (9) gives 137.
int shell_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

using Clock = std::chrono::steady_clock;

}  // namespace

std::string mount_binary() { return ZORARC_MOUNT_BINARY; }
std::string sample_archive() { return ZORARC_SAMPLE_ARCHIVE; }

bool is_fuse_mount(const std::string& path) {
  struct statfs status {};
  return statfs(path.c_str(), &status) == 0 && status.f_type == kFuseSuperMagic;
}

int fusermount(const std::vector<std::string>& args) {
  RunOptions options;
  options.command = {"/usr/bin/fusermount3"};
  return run_zorarc(args, "/", options).status;
}

RunResult run_mount(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& locale) {
  RunOptions options;
  options.command = {mount_binary()};
  options.locale = locale;
  return run_zorarc(args, cwd, options);
}

MountedFolder::MountedFolder(const std::string& archive, const std::string& cwd,
                             const std::string& locale)
    : MountedFolder(archive, MountSetup{cwd, locale, {}, {}}) {}

// `root_` is declared before `path_`, so the temporary directory exists when `path_` is built from
// it. With `cwd` "/tmp/x" and `point` "mnt", `path_` is "/tmp/x/mnt" for the checks here, while
// the program is still given "mnt".
MountedFolder::MountedFolder(const std::string& archive, const MountSetup& setup)
    : path_(setup.point.empty() ? root_.file("mnt") : setup.cwd + "/" + setup.point),
      out_(std::tmpfile()),
      err_(std::tmpfile()) {
  if (setup.point.empty()) {
    make_dir(path_);
  }
  if (out_ == nullptr || err_ == nullptr) {
    throw std::runtime_error("cannot set up the mount's output");
  }
  std::vector<std::string> args = {mount_binary(), "-f"};
  args.insert(args.end(), setup.options.begin(), setup.options.end());
  args.push_back(archive);
  args.push_back(setup.point.empty() ? path_ : setup.point);
  // These pointers lead into the strings of `args`, which must stay unmodified until execve has
  // used them.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const std::string& cwd = setup.cwd;
  const std::string& locale = setup.locale;
  std::string path_variable = "PATH=/usr/bin:/bin";
  std::string locale_variable = "LC_ALL=" + locale;
  // The child gets only these variables and the sanitizer options that are set, not the rest of
  // the test's environment.
  std::vector<std::string> variables = {path_variable, locale_variable};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {  // NOLINT(concurrency-mt-unsafe)
      variables.push_back(std::string(name) + "=" + value);
    }
  }
  std::vector<char*> env;
  env.reserve(variables.size() + 1);
  for (std::string& variable : variables) {
    env.push_back(variable.data());
  }
  env.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(fileno(out_), STDOUT_FILENO);
    dup2(fileno(err_), STDERR_FILENO);
    if (chdir(cwd.c_str()) == 0) {
      execve(argv[0], argv.data(), env.data());
    }
    // Reached only when chdir or execve fails. _exit keeps the child from flushing stdio buffers
    // copied from the test process.
    _exit(127);
  }
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
  // Ends in one of three ways: mounted, ended with its status kept, or neither within 20 s. In the
  // last case `pid_` stays set, so finish() still waits for the program.
  while (Clock::now() < give_up) {
    if (is_fuse_mount(path_)) {
      mounted_ = true;
      return;
    }
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      result_.status = shell_status(wait_status);
      // Marks the process as reaped, so that no later call waits for or signals this pid.
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

MountedFolder::~MountedFolder() {
  // Must come before the streams are closed, since it reads both.
  finish();
  std::fclose(out_);
  std::fclose(err_);
}

// Needs a positive `pid_`, which both callers check: waitpid with -1 would take any child of the
// test.
void MountedFolder::wait_for_end() {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
  int wait_status = 0;
  while (waitpid(pid_, &wait_status, WNOHANG) == 0) {
    if (Clock::now() >= give_up) {
      kill(pid_, SIGKILL);
      // Blocks until the killed process is reaped, which fills in the status.
      waitpid(pid_, &wait_status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result_.status = shell_status(wait_status);
  pid_ = -1;
}

const RunResult& MountedFolder::wait_for_exit() {
  // Leaves `finished_` alone, so finish() can still unmount afterwards.
  if (pid_ > 0) {
    wait_for_end();
  }
  result_.out = read_stream(out_);
  result_.err = read_stream(err_);
  return result_;
}

const RunResult& MountedFolder::finish() {
  if (finished_) {
    return result_;
  }
  finished_ = true;
  // Unmounting comes before the wait because a foreground mount keeps running while its folder is
  // mounted.
  if (mounted_ && fusermount({"-u", path_}) != 0) {
    fusermount({"-u", "-z", path_});
  }
  mounted_ = false;
  if (pid_ > 0) {
    wait_for_end();
  }
  result_.out = read_stream(out_);
  result_.err = read_stream(err_);
  if (!result_.err.empty()) {
    std::fwrite(result_.err.data(), 1, result_.err.size(), stderr);
  }
  return result_;
}

}  // namespace test_support
