// The end-to-end tests' helpers: a sandbox to run in, everything a run
// leaves in it, running the built programs, and the suites that run once
// per console encoding. POSIX only: the Windows programs' end-to-end tests
// run them under Wine from here (tests/wine/). Includes what every such
// suite uses besides: the files (test_support.h), the expected texts, the
// archives (layout.h) and the members' bytes (test_data.h).
#ifndef ZORARC_TESTS_SUPPORT_END_TO_END_H_
#define ZORARC_TESTS_SUPPORT_END_TO_END_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/layout.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"

namespace test_support {

// A TempDir whose subdirectory "work" is the current directory of the runs,
// so that a file written outside the current directory shows up beside it.
class Sandbox {
 public:
  Sandbox();

  const std::string& root() const { return root_.path(); }
  const std::string& cwd() const { return cwd_; }
  std::string file(const std::string& name) const { return cwd_ + "/" + name; }

 private:
  TempDir root_;
  std::string cwd_;
};

// A symbolic link at `path` to `target`; throws std::runtime_error when it
// cannot be made.
void make_link(const std::string& target, const std::string& path);

// The process's file mode creation mask, left as it was.
mode_t current_umask();

// The file mode creation mask set to `mask` for as long as the object
// lives, and set back when it goes, however the test ends: an ASSERT that
// fails returns early.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// ---- Everything a directory holds ------------------------------------------

// One thing in a directory, as a run may leave it: a regular file and its
// bytes, a directory, a symbolic link and its target, or a named pipe.
struct Node {
  enum class Kind { kFile, kDirectory, kLink, kPipe, kOther };
  Kind kind;
  std::string bytes;  // a file's bytes, a link's target
};

inline Node file_node(const std::string& bytes) { return {Node::Kind::kFile, bytes}; }
inline Node dir_node() { return {Node::Kind::kDirectory, ""}; }
inline Node link_node(const std::string& target) { return {Node::Kind::kLink, target}; }
inline Node pipe_node() { return {Node::Kind::kPipe, ""}; }

inline bool operator==(const Node& a, const Node& b) {
  return a.kind == b.kind && a.bytes == b.bytes;
}

// Shows a file's first bytes and its length, so that a failure does not
// print megabytes.
void PrintTo(const Node& node, std::ostream* out);

// Every path below a directory (from it, without a leading "./"), links not
// followed.
using Tree = std::map<std::string, Node>;
Tree tree_of(const std::string& dir);

// Makes `node` at `path`: a file, a directory, a link or a named pipe; what
// cannot be made fails the test.
void make_node(const std::string& path, const Node& node);

// Makes every node of `tree` below `root`, parents first (the map's order).
void make_tree(const std::string& root, const Tree& tree);

// ---- Running the tools -------------------------------------------------------

// A system call that fails in a run with `error`, under a seccomp filter:
// every call of that number, or, when `argument` is 0 to 5, only those
// whose argument of that index has every bit of `bits` set.
struct FailedCall {
  long number;
  int error;
  int argument = -1;
  std::uint64_t bits = 0;
};

struct RunOptions {
  // LC_ALL for the run; empty leaves LC_ALL unset, for runs whose locale
  // comes from `environment` (LANG or LC_CTYPE alone).
  std::string locale = "C";
  // RLIMIT_FSIZE, with SIGXFSZ at its default action, as `ulimit -f` in a
  // shell leaves it: the tool must ignore the signal itself.
  std::int64_t file_size_limit = -1;
  // RLIMIT_NOFILE, soft and hard: how many descriptors the run may hold,
  // its standard descriptors the only ones open at its start.
  std::int64_t open_file_limit = -1;
  // What runs instead of the built zorarc, the arguments following (for
  // instance Wine and a Windows build), and more of its environment.
  std::vector<std::string> command;
  std::vector<std::string> environment;
  // Standard descriptors (0, 1 or 2) closed in the run, as `<&-` and `>&-`
  // close them, instead of given the null device, the output pipe or the
  // error file.
  std::vector<int> closed_descriptors;
  // Standard output opened on this file instead of the pipe (/dev/full).
  std::string stdout_path;
  // Standard output a terminal whose other side is closed, as after a
  // hang-up: every write to it fails (EIO).
  bool stdout_terminal_hung_up = false;
  // Standard output a pipe that nobody reads any more, and SIGPIPE ignored
  // by the caller, or at its default action.
  bool stdout_reader_gone = false;
  bool sigpipe_ignored = false;
  // Standard input a pipe that holds these bytes, its writing end closed,
  // as `printf ... | zorarc` gives it (at most 64 KiB, what a pipe holds);
  // or, when `stdin_path` is set instead, that file, as `< path` gives it.
  // With neither, standard input is the null device.
  std::string stdin_text;
  std::string stdin_path;
  // RLIMIT_AS in bytes, as `ulimit -v` sets it: the run's memory, bounded.
  // A build with AddressSanitizer cannot start under such a limit.
  std::int64_t address_space_limit = -1;
  // Nonzero: the run is under a seccomp filter that fails every openat2 call
  // with this errno (ENOSYS as on a kernel before 5.6, EPERM as a container's
  // filter does).
  int openat2_errno = 0;
  // More system calls that fail (fsync, an open with O_TMPFILE).
  std::vector<FailedCall> failed_calls;
  // The run in a mount namespace of its own whose /proc is an empty tmpfs,
  // as in a container or a chroot without /proc. Needs root, and a build
  // without AddressSanitizer, whose runtime fails at exit without /proc.
  bool proc_hidden = false;
  // More of AddressSanitizer's options in a sanitized build, after the
  // caller's ASAN_OPTIONS.
  std::string sanitizer_options;
};

// The ways zorarc opens a member's directory, which must agree: the
// kernel's openat2, and the walk a component at a time that stands in
// where it fails (ENOSYS on an older kernel, EPERM under a container's
// filter). For RunOptions::openat2_errno.
struct Openat2Mode {
  const char* label;
  int openat2_errno;
};
const std::vector<Openat2Mode>& openat2_modes();

// Exit status -1 as the shell sees it.
constexpr int kExitFailed = 255;

// Killed by SIGPIPE, as the shell reports it.
constexpr int kKilledBySigpipe = 128 + 13;

struct RunResult {
  int status;       // exit status as the shell sees it (-1 is 255, a signal 128 + its number)
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs the built zorarc (or `options.command`) with `args` in directory `cwd`.
// A run still going after a minute is killed by SIGALRM (status 142).
// Standard input is the null device unless `options` give another. Whatever the run writes to
// standard error is also passed on to the test's own, so that a sanitizer's report is never lost.
RunResult run_zorarc(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options = RunOptions());

// The same for the built zorarc-pack.
RunResult run_pack(const std::vector<std::string>& args, const std::string& cwd,
                   RunOptions options = RunOptions());

// A run of a built program that the test watches as it goes: its standard
// output a pipe of one page, which the test reads at its own pace, so that
// the run gets only as far ahead of the test as that page and its own
// output buffer let it. Standard input is the null device. Killed and
// waited for when it goes, if the test has not waited for it.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& args, const std::string& cwd,
                 const RunOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads what the run writes next, up to `most` bytes, waiting for it; ""
  // once standard output is closed.
  std::string read_output(std::size_t most);
  void send(int signal_number);
  // Reads the rest of the output, waits for the end and returns the status
  // as a shell sees it (a signal 128 + its number).
  int finish();

 private:
  int pid_;
  int out_fd_;
};

// Runs `work` in a child process whose standard output is a pipe, and
// returns what the child wrote there; the child ends with the status `work`
// returns, and a status but 0 fails the test. For a unit test of what a
// run does once begin_run() has set it up, which happens once a process.
std::string output_of_child(const std::function<int()>& work);

// A file's permission bits, owner and group, as lstat gives them.
struct Ownership {
  unsigned mode;  // st_mode & 07777
  unsigned owner;
  unsigned group;
};

inline bool operator==(const Ownership& a, const Ownership& b) {
  return a.mode == b.mode && a.owner == b.owner && a.group == b.group;
}

void PrintTo(const Ownership& ownership, std::ostream* out);

// Throws std::runtime_error when nothing has the name.
Ownership ownership_of(const std::string& path);

// ---- Both console encodings ------------------------------------------------------

// The two console encodings that every end-to-end test runs under: LC_ALL=C
// (Shift_JIS bytes) and LC_ALL=C.UTF-8 (UTF-8).
const std::vector<std::string>& console_locales();

// A name for a test instance run under `locale`: "ShiftJis" or "Utf8".
std::string locale_label(const std::string& locale);

// A test run once per console encoding, the locale being its parameter:
// INSTANTIATE_TEST_SUITE_P(Encodings, T, ValuesIn(console_locales()), ...).
class EncodingTest : public ::testing::TestWithParam<std::string> {
 protected:
  EncodingTest() : says(Expected::for_locale(GetParam())) {}

  // A run's whole output: the banner and title, then `body`, which is in
  // this run's encoding already (made with `says`).
  std::string output(const std::string& body) const { return says.header() + body; }

  // Runs zorarc under this run's locale; `options.locale` is replaced.
  RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                RunOptions options = RunOptions()) const {
    options.locale = GetParam();
    return run_zorarc(args, cwd, options);
  }

  // Runs zorarc-pack likewise.
  RunResult pack(const std::vector<std::string>& args, const std::string& cwd,
                 RunOptions options = RunOptions()) const {
    options.locale = GetParam();
    return run_pack(args, cwd, options);
  }

  // What the tool prints in this run's encoding.
  const Expected says;
};

// ---- The generated locales ----------------------------------------------------

// Where CTest's test generated_locales (tests/make-locales.sh) made
// ja_JP.SJIS and ja_JP.eucJP, which a machine seldom has installed: the
// directory that ZORARC_TEST_LOCPATH names, or "" when it is not set.
std::string generated_locales();

// Whether `name` loads from the generated locales with `codeset`.
bool locale_loads(const std::string& name, const std::string& codeset);

// Fails the test unless both generated locales load, saying why.
void expect_generated_locales();

// The instance name for INSTANTIATE_TEST_SUITE_P.
inline std::string encoding_name(const ::testing::TestParamInfo<std::string>& info) {
  return locale_label(info.param);
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_END_TO_END_H_
