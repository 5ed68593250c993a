// The end-to-end tests' helpers: sandboxes, trees, and runs of the built
// programs in a child process set up as each test asks.
#include "tests/support/end_to_end.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace test_support {

namespace {

constexpr unsigned kRunSeconds = 60;

}  // namespace

Sandbox::Sandbox() : cwd_(root_.file("work")) { make_dir(cwd_); }

void make_link(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot make a link " + path);
  }
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

ScopedUmask::ScopedUmask(mode_t mask) : saved_(umask(mask)) {}

ScopedUmask::~ScopedUmask() { umask(saved_); }

void PrintTo(const Node& node, std::ostream* out) {
  switch (node.kind) {
    case Node::Kind::kFile:
      *out << "file of " << node.bytes.size() << " bytes "
           << ::testing::PrintToString(node.bytes.substr(0, 64))
           << (node.bytes.size() > 64 ? "..." : "");
      break;
    case Node::Kind::kDirectory:
      *out << "directory";
      break;
    case Node::Kind::kLink:
      *out << "link to " << ::testing::PrintToString(node.bytes);
      break;
    case Node::Kind::kPipe:
      *out << "named pipe";
      break;
    case Node::Kind::kOther:
      *out << "device or socket";
      break;
  }
}

namespace {

void add_tree(const std::string& dir, const std::string& prefix, Tree* tree) {
  for (const std::string& name : list_dir(dir)) {
    std::string path = dir;
    path.append("/").append(name);
    const std::string key = prefix + name;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      continue;
    }
    if (S_ISREG(status.st_mode)) {
      (*tree)[key] = file_node(read_file(path));
    } else if (S_ISDIR(status.st_mode)) {
      (*tree)[key] = dir_node();
      add_tree(path, key + "/", tree);
    } else if (S_ISLNK(status.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t length = readlink(path.c_str(), target.data(), target.size());
      target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
      (*tree)[key] = link_node(target);
    } else if (S_ISFIFO(status.st_mode)) {
      (*tree)[key] = pipe_node();
    } else {
      (*tree)[key] = {Node::Kind::kOther, ""};
    }
  }
}

}  // namespace

Tree tree_of(const std::string& dir) {
  Tree tree;
  add_tree(dir, "", &tree);
  return tree;
}

namespace {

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
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  // A sanitized build reports its findings as these options say.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {  // NOLINT(concurrency-mt-unsafe)
      variables.push_back(std::string(name) + "=" + value);
    }
  }
  return variables;
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_I386;
#else
#error "no seccomp architecture for this machine"
#endif

// In the child: a filter under which openat2 fails with `error` and every
// other call goes through; a call of another architecture's numbering kills
// the process, since its numbers mean other calls. Checked once in force,
// so that a filter that does nothing cannot pass for the fallback.
void block_openat2(int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0 ||
      syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) != -1 || errno != error) {
    constexpr char kMessage[] = "test harness: the openat2 filter is not in force\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
}

// In the child, between fork and execve: the descriptors, limits and
// signals of the run. Only async-signal-safe calls.
void set_up_child(const RunOptions& options, int out_fd, int err_fd, int stdout_fd) {
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, STDIN_FILENO);
  dup2(stdout_fd >= 0 ? stdout_fd : out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  for (const int fd : {null_fd, out_fd, err_fd, stdout_fd}) {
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
  if (options.open_file_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.open_file_limit),
                       static_cast<rlim_t>(options.open_file_limit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (options.openat2_errno != 0) {
    block_openat2(options.openat2_errno);
  }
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

}  // namespace

RunResult run_zorarc(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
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
  std::vector<std::string> env_strings = run_environment(options);
  std::vector<char*> env = pointers_to(&env_strings);
  std::vector<std::string> argv_strings = {ZORARC_BINARY};
  if (!options.command.empty()) {
    argv_strings = options.command;
  }
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers_to(&argv_strings);

  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    set_up_child(options, pipe_fds[1], fileno(err_file), stdout_fd);
    if (chdir(cwd.c_str()) == 0) {
      execve(argv[0], argv.data(), env.data());
    }
    _exit(127);
  }
  close(pipe_fds[1]);
  if (stdout_fd >= 0) {
    close(stdout_fd);
  }
  RunResult result{-1, {}, {}};
  if (pipe_fds[0] >= 0) {
    result.out = read_all(pipe_fds[0]);
    close(pipe_fds[0]);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::rewind(err_file);
  result.err = read_all(fileno(err_file));
  std::fclose(err_file);
  if (!result.err.empty()) {
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
  }
  return result;
}

RunResult run_pack(const std::vector<std::string>& args, const std::string& cwd,
                   RunOptions options) {
  if (options.command.empty()) {
    options.command = {ZORARC_PACK_BINARY};
  }
  return run_zorarc(args, cwd, options);
}

const std::vector<std::string>& console_locales() {
  static const std::vector<std::string> locales = {"C", "C.UTF-8"};
  return locales;
}

std::string locale_label(const std::string& locale) {
  return Expected::for_locale(locale).encoding() == "UTF-8" ? "Utf8" : "ShiftJis";
}

}  // namespace test_support
