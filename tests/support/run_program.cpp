// Runs of the built programs in a child process.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/locales.h"

namespace test_support {

namespace {

constexpr unsigned kRunSeconds = 60;

std::vector<char*> pointers_to(std::vector<std::string>* strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings->size() + 1);
  for (std::string& s : *strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> run_environment(const RunOptions& options) {
  std::vector<std::string> variables = {"PATH=/usr/bin:/bin"};
  if (!options.locale.empty()) {
    variables.push_back("LC_ALL=" + options.locale);
  }
  // The English locale comes from the generated ones, where a machine
  // lacks it.
  if (options.locale == kEnglishLocale && !generated_locales().empty()) {
    variables.push_back("LOCPATH=" + generated_locales());
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  // A sanitized build reports its findings as these options say, and as
  // the run asks.
  const std::string& address = options.sanitizer_options;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    std::string options_text = value != nullptr ? value : "";
    if (std::string(name) == "ASAN_OPTIONS" && !address.empty()) {
      options_text += (options_text.empty() ? "" : ":") + address;
    }
    if (value != nullptr || !options_text.empty()) {
      variables.push_back(std::string(name) + "=" + options_text);
    }
  }
  return variables;
}

// In the child, between fork and execve: the descriptors, limits and
// signals of the run. Only async-signal-safe calls.
void set_up_child(const RunOptions& options, const FailedCall* failed, std::size_t count,
                  int stdin_fd, int out_fd, int err_fd, int stdout_fd) {
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(stdin_fd >= 0 ? stdin_fd : null_fd, STDIN_FILENO);
  dup2(stdout_fd >= 0 ? stdout_fd : out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  for (const int fd : {null_fd, stdin_fd, out_fd, err_fd, stdout_fd}) {
    if (fd > STDERR_FILENO) {
      close(fd);
    }
  }
  for (const int fd : options.closed_descriptors) {
    close(fd);
  }
  signal(SIGXFSZ, SIG_DFL);
  signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
  if (options.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.address_space_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                       static_cast<rlim_t>(options.address_space_limit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  if (options.open_file_limit >= 0) {
    // The limit counts from the standard descriptors alone, as in a shell
    // of its own: a descriptor the test runner leaked to its children
    // would take the room the limit leaves.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    const rlimit limit{static_cast<rlim_t>(options.open_file_limit),
                       static_cast<rlim_t>(options.open_file_limit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // A run that a signal ends leaves no core file among the files it left.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (options.proc_hidden) {
    hide_proc_in_child();
  }
  fail_calls_in_child(failed, count, options.openat2_errno);
  // A run that hangs fails its test instead of stalling the whole suite;
  // the alarm survives execve.
  alarm(kRunSeconds);
}

// The terminal side of a pseudo-terminal whose other side is closed.
int hung_up_terminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    return -1;
  }
  const char* name = ptsname(master);  // NOLINT(concurrency-mt-unsafe)
  const int terminal = name != nullptr ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
  close(master);
  return terminal;
}

// The descriptor the run's standard input is to be: a pipe that holds
// `options.stdin_text`, its writing end closed, or `options.stdin_path`
// opened; -1 for the null device.
int standard_input_of(const RunOptions& options) {
  if (!options.stdin_path.empty()) {
    const int fd = open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      throw std::runtime_error("cannot open " + options.stdin_path);
    }
    return fd;
  }
  if (options.stdin_text.empty()) {
    return -1;
  }
  int fds[2];
  if (options.stdin_text.size() > 65536 || pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot give the run its standard input");
  }
  const ssize_t written = write(fds[1], options.stdin_text.data(), options.stdin_text.size());
  close(fds[1]);
  if (written != static_cast<ssize_t>(options.stdin_text.size())) {
    close(fds[0]);
    throw std::runtime_error("cannot fill the run's standard input");
  }
  return fds[0];
}

std::string read_all(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Starts the built zorarc (or `options.command`) with `args` in `cwd`, its
// standard input `stdin_fd` (the null device when it is -1), its standard
// output `out_fd` (unless `stdout_fd` replaces it) and its
// standard error `err_fd`. Returns the child's process id.
pid_t start_run(const std::vector<std::string>& args, const std::string& cwd,
                const RunOptions& options, int stdin_fd, int out_fd, int err_fd, int stdout_fd) {
  std::vector<std::string> env_strings = run_environment(options);
  std::vector<char*> env = pointers_to(&env_strings);
  std::vector<std::string> argv_strings = {ZORARC_BINARY};
  if (!options.command.empty()) {
    argv_strings = options.command;
  }
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers_to(&argv_strings);
  std::vector<FailedCall> failed = options.failed_calls;
  if (options.openat2_errno != 0) {
    failed.push_back({SYS_openat2, options.openat2_errno});
  }

  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    set_up_child(options, failed.data(), failed.size(), stdin_fd, out_fd, err_fd, stdout_fd);
    if (chdir(cwd.c_str()) == 0) {
      execve(argv[0], argv.data(), env.data());
    }
    _exit(127);
  }
  return pid;
}

int shell_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

RunResult run_zorarc(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  const int stdin_fd = standard_input_of(options);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.stdout_reader_gone) {
    close(pipe_fds[0]);
    pipe_fds[0] = -1;
  }
  // Standard error goes to a file, read once the run is over: two pipes
  // would need reading at once.
  FILE* err_file = std::tmpfile();
  int stdout_fd = -1;
  if (!options.stdout_path.empty()) {
    stdout_fd = open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
  } else if (options.stdout_terminal_hung_up) {
    stdout_fd = hung_up_terminal();
  }
  if (err_file == nullptr ||
      ((!options.stdout_path.empty() || options.stdout_terminal_hung_up) && stdout_fd < 0)) {
    throw std::runtime_error("cannot set up the run's output");
  }
  const pid_t pid =
      start_run(args, cwd, options, stdin_fd, pipe_fds[1], fileno(err_file), stdout_fd);
  close(pipe_fds[1]);
  for (const int fd : {stdout_fd, stdin_fd}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  RunResult result{-1, {}, {}};
  if (pipe_fds[0] >= 0) {
    result.out = read_all(pipe_fds[0]);
    close(pipe_fds[0]);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.status = shell_status(wait_status);
  std::rewind(err_file);
  result.err = read_all(fileno(err_file));
  std::fclose(err_file);
  if (!result.err.empty()) {
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
  }
  return result;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args, const std::string& cwd,
                               const RunOptions& options)
    : pid_(-1), out_fd_(-1) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  // Standard error is the test's own, so that a sanitizer's report shows.
  pid_ = start_run(args, cwd, options, -1, pipe_fds[1], STDERR_FILENO, -1);
  close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    finish();
  }
  if (out_fd_ >= 0) {
    close(out_fd_);
  }
}

std::string RunningProgram::read_output(std::size_t most) {
  std::string bytes(most, '\0');
  const ssize_t n = read(out_fd_, bytes.data(), most);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

void RunningProgram::send(int signal_number) { kill(pid_, signal_number); }

int RunningProgram::finish() {
  read_all(out_fd_);
  int wait_status = 0;
  waitpid(pid_, &wait_status, 0);
  pid_ = -1;
  return shell_status(wait_status);
}

RunResult run_pack(const std::vector<std::string>& args, const std::string& cwd,
                   RunOptions options) {
  if (options.command.empty()) {
    options.command = {ZORARC_PACK_BINARY};
  }
  return run_zorarc(args, cwd, options);
}

std::string output_of_child(const std::function<int()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return "";
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    _exit(work());
  }
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

}  // namespace test_support
