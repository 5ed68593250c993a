// Runs of the built programs in a child process set up as each test asks:
// its arguments, directory, locale and environment, its standard
// descriptors, limits, signals and failing system calls; what it writes
// and its status, as a shell sees them. POSIX only: the Windows programs
// run under Wine through the same runs (tests/wine/).
#ifndef ZORARC_TESTS_SUPPORT_RUN_PROGRAM_H_
#define ZORARC_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/system_call_filter.h"

namespace test_support {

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

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_RUN_PROGRAM_H_
