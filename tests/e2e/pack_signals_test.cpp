// A large pack ended by each signal whose default action ends a process,
// SIGKILL included, early, midway and near its end: the old archive stays
// byte for byte and no temporary file is left beside it, whether the
// temporary file is unnamed (O_TMPFILE) or named (where that cannot be
// had, and the handler removes it). The progress figures, read at the
// test's pace through a pipe of one page, pick the moments: the run cannot
// get further ahead of them than its own output buffer lets it.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/support/small_disk.h"

namespace {

constexpr int kMembers = 3;
constexpr std::int64_t kMemberBytes = std::int64_t{64} << 20;
// A figure per 1024-byte step of a member but its last.
constexpr std::int64_t kFigures = kMembers * (kMemberBytes / 1024 - 1);

// The signals whose default action ends a process, as signal(7) lists them.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT,
                              SIGBUS,  SIGFPE,    SIGKILL, SIGUSR1, SIGSEGV,   SIGUSR2,
                              SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
                              SIGSYS,  SIGSTKFLT, SIGIO,   SIGPWR};
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  return signals;
}

struct Moment {
  const char* label;
  double share;  // of the progress figures read before the signal
};

constexpr Moment kMoments[] = {
    {"early", 0.0},
    {"midway", 0.5},
    // The run's 64 KiB output buffer holds 9,362 figures, 9 MiB of copying,
    // that it may be ahead: a fifth of the archive is still to come.
    {"near the end", 0.8},
};

// A sanitizer that catches the fault signals for its own report would stand
// between the signal and the run's own handling of it.
constexpr char kSignalsLeftToTheRun[] =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
    "handle_sigtrap=0";

// Reads the run's output until `figures` progress figures have gone by.
void read_figures(RunningProgram* run, std::int64_t figures) {
  std::int64_t seen = 0;
  while (seen < std::max<std::int64_t>(figures, 1)) {
    const std::string bytes = run->read_output(4096);
    if (bytes.empty()) {
      return;
    }
    seen += std::count(bytes.begin(), bytes.end(), '\r');
  }
}

// Which temporary file the run has: the parameter of the suite, so that the
// two halves of the table run side by side.
struct Temporary {
  const char* label;
  bool named;  // O_TMPFILE refused, as a file system without it does
};

void PrintTo(const Temporary& temporary, std::ostream* out) { *out << temporary.label; }

class PackSignals : public ::testing::TestWithParam<Temporary> {};

TEST_P(PackSignals, EveryEndingSignalLeavesTheOldArchiveAndNoTemporaryFile) {
  const Temporary& temporary = GetParam();
  Sandbox box;
  // On a tmpfs where one can be mounted, so that the gigabytes written
  // over the table never reach a disk.
  test_support::SmallDisk disk(box.cwd(), "1g");
  const std::string old = packed_layout({{"OLD", "the archive before"}});
  write_file(box.file("OLD.ARC"), old);
  std::vector<std::string> args = {"--replace", "OLD.ARC"};
  for (int i = 0; i < kMembers; ++i) {
    const std::string name = "M" + std::to_string(i);
    write_file(box.file(name), "");
    ASSERT_EQ(0, truncate(box.file(name).c_str(), kMemberBytes));  // holes read fast
    args.push_back(name);
  }
  const std::vector<std::string> names = list_dir(box.cwd());
  RunOptions options;
  options.command = {ZORARC_PACK_BINARY};
  options.sanitizer_options = kSignalsLeftToTheRun;
  if (temporary.named) {
    options.failed_calls = {{SYS_openat, EOPNOTSUPP, 2, O_TMPFILE}};
  }
  for (const int signal_number : ending_signals()) {
    // No handler can remove a named file before SIGKILL ends the run.
    if (signal_number == SIGKILL && temporary.named) {
      continue;
    }
    for (const Moment& moment : kMoments) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " (" + std::to_string(signal_number) +
                   "), " + moment.label);
      RunningProgram run(args, box.cwd(), options);
      read_figures(&run, static_cast<std::int64_t>(moment.share * kFigures));
      run.send(signal_number);
      EXPECT_EQ(128 + signal_number, run.finish());
      const std::vector<std::string> left = list_dir(box.cwd());
      EXPECT_EQ(names, left);
      EXPECT_EQ(std::vector<std::string>{"work"}, list_dir(box.root()));
      EXPECT_EQ(old, read_file(box.file("OLD.ARC")));
      for (const std::string& name : left) {  // so that the next row starts clean
        if (std::find(names.begin(), names.end(), name) == names.end()) {
          unlink(box.file(name).c_str());
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, PackSignals,
                         ::testing::Values(Temporary{"Unnamed", false}, Temporary{"Named", true}),
                         [](const ::testing::TestParamInfo<Temporary>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace
