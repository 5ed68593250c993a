// The end-to-end tests' helpers: sandboxes, trees, and runs of the built
// programs in a child process set up as each test asks.
#include "tests/support/end_to_end.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace test_support {

namespace {

// Starts programs in forked children and gathers what they leave: output, exit status and the file
// tree. A run's strings and argument arrays are built before the fork; the child then sets its
// descriptors, signals and limits, hides /proc if asked, and puts the system call filter in force
// before execve. The parent closes its copy of the pipe's writing end, reads to the end and only
// then waits, since a child blocked on a full pipe would not exit. run_zorarc does this in one
// call, while RunningProgram keeps the child alive between calls. Trees are read and made through
// the same Node values, so a test can compare one with the other.
constexpr unsigned kRunSeconds = 60;

}  // namespace

// cwd_ is computed from root_, so root_ has to be declared before it in the class: members are
// initialized in declaration order, whatever this list says.
Sandbox::Sandbox() : cwd_(root_.file("work")) { make_dir(cwd_); }

void make_link(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot make a link " + path);
  }
}

// umask has no call that only reads, so the mask is set to 0 and put straight back. The mask
// belongs to the whole process: a file another thread made between the two calls would get its
// full mode.
mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The mask is process-wide and passes to children across fork and execve, so a run started within
// this object's scope has it too.
ScopedUmask::ScopedUmask(mode_t mask) : saved_(umask(mask)) {}

ScopedUmask::~ScopedUmask() { umask(saved_); }

// GoogleTest finds this overload by argument type and uses it in failure messages. A file shows
// its full size but only its first 64 bytes: one of 70 bytes prints as "file of 70 bytes", 64 of
// them quoted, then "...".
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

// Walks depth first and files each entry under its path relative to the starting directory: a file
// b in directory a has prefix "a/" and so key "a/b". The directory has its own entry too, so an
// empty one still shows in the tree.
void add_tree(const std::string& dir, const std::string& prefix, Tree* tree) {
  for (const std::string& name : list_dir(dir)) {
    std::string path = dir;
    path.append("/").append(name);
    const std::string key = prefix + name;
    struct stat status {};
    // lstat describes a link itself, so a link to a directory is recorded and not entered;
    // following it could loop or leave the tree. An entry whose status cannot be read is left out.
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
      // readlink adds no terminating NUL and returns the length, so the buffer is cut to that
      // count; otherwise the target would carry a tail of zero bytes and match no expected link. A
      // failed call gives an empty target.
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

// The starting directory has no entry of its own; keys begin with the names inside it, which is
// the form make_tree takes.
Tree tree_of(const std::string& dir) {
  Tree tree;
  add_tree(dir, "", &tree);
  return tree;
}

void make_node(const std::string& path, const Node& node) {
  switch (node.kind) {
    case Node::Kind::kFile:
      write_file(path, node.bytes);
      break;
    case Node::Kind::kDirectory:
      make_dir(path);
      break;
    case Node::Kind::kLink:
      make_link(node.bytes, path);
      break;
    case Node::Kind::kPipe:
      // The mode is reduced by the umask. A failed assertion returns from make_node alone, so
      // make_tree goes on to its next entry.
      ASSERT_EQ(0, mkfifo(path.c_str(), 0666)) << path;
      break;
    case Node::Kind::kOther:
      FAIL() << "no such thing to make";
  }
}

// A directory must come before what it holds. Sorted keys give that order, since "a" sorts before
// "a/b"; a tree that names "a/b" without "a" does not get the directory made for it.
void make_tree(const std::string& root, const Tree& tree) {
  for (const auto& entry : tree) {
    make_node(root + "/" + entry.first, entry.second);
  }
}

namespace {

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged until execve has copied the text. The closing null is how execve finds the end of the
// array.
std::vector<char*> pointers_to(std::vector<std::string>* strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings->size() + 1);
  for (std::string& s : *strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Builds the child's whole environment from nothing: of the test's own variables only the three
// sanitizer ones pass through, so the result of a run does not hang on the caller's locale or
// settings.
std::vector<std::string> run_environment(const RunOptions& options) {
  std::vector<std::string> variables = {"PATH=/usr/bin:/bin"};
  if (!options.locale.empty()) {
    variables.push_back("LC_ALL=" + options.locale);
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  // A sanitized build reports its findings as these options say, and as
  // the run asks.
  const std::string& address = options.sanitizer_options;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    std::string options_text = value != nullptr ? value : "";
    if (std::string(name) == "ASAN_OPTIONS" && !address.empty()) {
      // Sanitizer options are separated by colons: an inherited "a=1" and a requested "b=0" become
      // "a=1:b=0". With nothing inherited the separator is left out.
      options_text += (options_text.empty() ? "" : ":") + address;
    }
    // A variable that is set but empty is passed on as empty; one that is unset is passed only
    // when the run asked for options.
    if (value != nullptr || !options_text.empty()) {
      variables.push_back(std::string(name) + "=" + options_text);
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

// In the child: a filter under which each call of `failed` fails with its
// error and every other call goes through; a call of another
// architecture's numbering kills the process, since its numbers mean other
// calls. Only async-signal-safe work: the program is built on the stack.
void install_call_filter(const FailedCall* failed, std::size_t count) {
  constexpr std::size_t kMostInstructions = 64;
  sock_filter filter[kMostInstructions];
  std::size_t n = 0;
  filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
  // When the architecture matches, the jump skips one instruction, the kill; otherwise it falls
  // into it.
  filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0);
  filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  // One call takes at most six instructions and the closing allow one more. The last n that enters
  // the loop is 55, so the program ends at 62 of its 64 places at most.
  for (std::size_t i = 0; i < count && n + 8 < kMostInstructions; ++i) {
    const FailedCall& call = failed[i];
    const bool by_argument = call.argument >= 0 && call.argument < 6;
    const auto bits = static_cast<std::uint32_t>(call.bits);
    // The call number is loaded again for each rule, because the argument check of the rule before
    // may have overwritten the accumulator.
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    // On another number the jump passes over the rest of this rule: one instruction, the return,
    // or four when the argument's load, mask and compare come before it.
    filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call.number), 0,
                           static_cast<std::uint8_t>(by_argument ? 4 : 1));
    if (by_argument) {  // the argument's low 32 bits: the flags of an open
      filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                             static_cast<std::uint32_t>(
                                 offsetof(seccomp_data, args) +
                                 sizeof(std::uint64_t) * static_cast<std::size_t>(call.argument)));
      // Every bit of `bits` must be set in the argument for the call to fail. With bits 0x41, an
      // argument of 0x241 masks to 0x41 and fails, while 0x40 does not match and goes on to the
      // next rule. Bits of 0 match any argument.
      filter[n++] = BPF_STMT(BPF_ALU | BPF_AND | BPF_K, bits);
      filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bits, 0, 1);
    }
    // The error sits in the low 16 bits of the return value; the mask keeps a larger number from
    // changing the action above them.
    filter[n++] =
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(call.error) & SECCOMP_RET_DATA));
  }
  filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  sock_fprog program{static_cast<unsigned short>(n), filter};
  // Without privileges the kernel accepts a filter only after no_new_privs is set, so the order
  // matters. Both settings survive execve and so hold for the program under test.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    constexpr char kMessage[] = "test harness: the system call filter cannot be set\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
}

// In the child: the calls of `options` that are to fail, openat2 among
// them; that one is checked once in force, so that a filter that does
// nothing cannot pass for the fallback.
void fail_calls(const RunOptions& options, const FailedCall* failed, std::size_t count) {
  if (count == 0) {
    return;
  }
  install_call_filter(failed, count);
  if (options.openat2_errno == 0) {
    return;
  }
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY;
  // Opening "." this way is a valid request, so a failure with the chosen error points to the
  // filter. Both the -1 and the error number are checked, as another error would mean another
  // cause.
  if (syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) != -1 ||
      errno != options.openat2_errno) {
    constexpr char kMessage[] = "test harness: the openat2 filter is not in force\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
}

// In the child: a mount namespace of its own, with an empty /proc.
void hide_proc() {
  // The order protects the machine's own /proc: first a separate namespace, then private
  // propagation for every mount in it, and only then the empty file system. Were the mounts still
  // shared, the new one would spread to the parent's namespace.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
    constexpr char kMessage[] = "test harness: /proc cannot be hidden (needs root)\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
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
    hide_proc();
  }
  fail_calls(options, failed, count);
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
  // Closing the master side is the hang-up: writes to the terminal side then fail with EIO, though
  // it is still a terminal descriptor.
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
  // The text is written before any reader exists, so it has to fit in the pipe. 65,536 bytes is
  // the usual Linux capacity; a longer text would block the write for good.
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

// An error ends the reading just as the end of the data does, and what was read so far is
// returned.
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

namespace {

// Starts the built zorarc (or `options.command`) with `args` in `cwd`, its
// standard input `stdin_fd` (the null device when it is -1), its standard
// output `out_fd` (unless `stdout_fd` replaces it) and its
// standard error `err_fd`. Returns the child's process id.
pid_t start_run(const std::vector<std::string>& args, const std::string& cwd,
                const RunOptions& options, int stdin_fd, int out_fd, int err_fd, int stdout_fd) {
  // The vectors are filled before the fork because the child may not allocate: after a fork in a
  // program with threads, only async-signal-safe calls are allowed.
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
      // execve makes no search through PATH, so argv[0] must be a path, and a relative one is
      // resolved from `cwd`. If chdir or execve fails, the child ends with 127, the shell's status
      // for a command not found.
      execve(argv[0], argv.data(), env.data());
    }
    _exit(127);
  }
  return pid;
}

// Follows the shell's convention: an exit with 3 gives 3, and death by SIGKILL, signal 9, gives
// 137. A run ended by the alarm, signal 14, therefore shows as 142.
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
  // The reading end is closed before the fork, so no process holds it and the program's first
  // write meets a broken pipe: SIGPIPE, or EPIPE when the run ignores that signal. `out` stays
  // empty.
  if (options.stdout_reader_gone) {
    close(pipe_fds[0]);
    pipe_fds[0] = -1;
  }
  // Standard error goes to a file, read once the run is over: two pipes
  // would need reading at once.
  FILE* err_file = std::tmpfile();
  int stdout_fd = -1;
  if (!options.stdout_path.empty()) {
    // There is no O_CREAT, so the path must exist already, as a device does. With standard output
    // replaced, the pipe gets no data and `out` is empty.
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
  // While the parent held this end open, read_all would never see the end of the output.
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
  // The child wrote through a copy of this descriptor, which shares its file offset, so the offset
  // now stands after the last byte written and must go back to the start.
  std::rewind(err_file);
  result.err = read_all(fileno(err_file));
  std::fclose(err_file);
  if (!result.err.empty()) {
    // The text is echoed so that a sanitizer's report or an error message reaches the test log
    // even when the test does not look at `err`.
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
  // A small pipe makes a program with more output than this wait until the test reads, which lets
  // a test act while the run is still under way.
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  // Standard error is the test's own, so that a sanitizer's report shows.
  pid_ = start_run(args, cwd, options, -1, pipe_fds[1], STDERR_FILENO, -1);
  close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];
}

RunningProgram::~RunningProgram() {
  // A positive pid_ means finish has not yet collected the child. Killing it first keeps finish
  // from waiting on a program that would not end by itself.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    finish();
  }
  if (out_fd_ >= 0) {
    close(out_fd_);
  }
}

// Makes a single read, so it waits until there is some output and may return fewer than `most`
// bytes. An empty result means end of output or an error.
std::string RunningProgram::read_output(std::size_t most) {
  std::string bytes(most, '\0');
  const ssize_t n = read(out_fd_, bytes.data(), most);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

// Call this only before finish, which sets pid_ to -1; kill takes that value as every process it
// may signal.
void RunningProgram::send(int signal_number) { kill(pid_, signal_number); }

// Drains and drops the remaining output first, since a program blocked on the full pipe could not
// exit. Call it once: it collects the child and clears pid_, which also tells the destructor that
// nothing is left to kill.
int RunningProgram::finish() {
  read_all(out_fd_);
  int wait_status = 0;
  waitpid(pid_, &wait_status, 0);
  pid_ = -1;
  return shell_status(wait_status);
}

void PrintTo(const Ownership& ownership, std::ostream* out) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", ownership.mode);
  *out << "mode " << mode << ", owner " << ownership.owner << ":" << ownership.group;
}

// Uses lstat, so a link gives its own mode and owner, not its target's. The mask keeps the
// permission, set-id and sticky bits and drops the file type, which leaves at most four octal
// digits for PrintTo.
Ownership ownership_of(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    throw std::runtime_error("nothing at " + path);
  }
  return {static_cast<unsigned>(status.st_mode & 07777), static_cast<unsigned>(status.st_uid),
          static_cast<unsigned>(status.st_gid)};
}

// `options` is taken by value so the command can be filled in without touching the caller's copy;
// a command the test gave itself is kept.
RunResult run_pack(const std::vector<std::string>& args, const std::string& cwd,
                   RunOptions options) {
  if (options.command.empty()) {
    options.command = {ZORARC_PACK_BINARY};
  }
  return run_zorarc(args, cwd, options);
}

// An error of 0 adds no openat2 rule to the filter, so the first mode uses whatever the kernel
// offers.
const std::vector<Openat2Mode>& openat2_modes() {
  static const std::vector<Openat2Mode> modes = {
      {"openat2", 0}, {"openat2 missing (ENOSYS)", ENOSYS}, {"openat2 filtered (EPERM)", EPERM}};
  return modes;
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
    // The result of `work` becomes the exit status, and anything but 0 fails the test. _exit does
    // not flush stdio, so `work` has to flush what it printed or the text is lost.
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

std::string generated_locales() {
  const char* dir = std::getenv("ZORARC_TEST_LOCPATH");  // NOLINT(concurrency-mt-unsafe)
  return dir != nullptr ? dir : "";
}

// Asked in a child process, which leaves the test's own locale and
// environment alone (and, ending with _exit, the C library's allocations
// for LOCPATH too, which it never frees).
bool locale_loads(const std::string& name, const std::string& codeset) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("LOCPATH", generated_locales().c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr);
    // The codeset is compared as well as the load, so a locale that has the right name but another
    // encoding does not pass.
    _exit(locale != nullptr && codeset == nl_langinfo_l(CODESET, locale) ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A failed assertion returns from this function only; a caller that must stop has to check for a
// fatal failure itself.
void expect_generated_locales() {
  ASSERT_NE("", generated_locales())
      << "ZORARC_TEST_LOCPATH is not set: run the tests through ctest, whose test "
         "generated_locales makes ja_JP.SJIS and ja_JP.eucJP first";
  ASSERT_TRUE(locale_loads("ja_JP.SJIS", "SHIFT_JIS"))
      << "ja_JP.SJIS does not load from " << generated_locales();
  ASSERT_TRUE(locale_loads("ja_JP.eucJP", "EUC-JP"))
      << "ja_JP.eucJP does not load from " << generated_locales();
}

const std::vector<std::string>& console_locales() {
  static const std::vector<std::string> locales = {"C", "C.UTF-8"};
  return locales;
}

// Any encoding other than UTF-8 is labelled ShiftJis. Both labels are letters and digits alone,
// which GoogleTest accepts in the name of a parameterized test.
std::string locale_label(const std::string& locale) {
  return Expected::for_locale(locale).encoding() == "UTF-8" ? "Utf8" : "ShiftJis";
}

}  // namespace test_support
