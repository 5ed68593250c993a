// The system-call filter of a run, and the hidden /proc.
#include "tests/support/system_call_filter.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace test_support {

namespace {

#if defined(__x86_64__)
// Turns a list of FailedCall rows into a small BPF program and installs it in a forked child, so
// that the chosen system calls return an error while the others run. The filter goes in first and
// openat2 is probed afterwards, because the probe proves something only once the filter is in
// force. A separate helper gives the child a mount namespace with an empty /proc. A failed step
// ends the child with a message on standard error and _exit(125), which skips the exit handlers
// and stream buffers copied from the parent.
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
  // Jump offsets count from the next instruction: a matching architecture skips one, the kill
  // below, and any other falls into it.
  filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0);
  filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  // A row adds three instructions, or six with an argument test. The bound starts a row at 55 at
  // the latest, so n ends at 61 at most and a slot remains for the final allow.
  for (std::size_t i = 0; i < count && n + 8 < kMostInstructions; ++i) {
    const FailedCall& call = failed[i];
    const bool by_argument = call.argument >= 0 && call.argument < 6;
    const auto bits = static_cast<std::uint32_t>(call.bits);
    // Loaded again for each row, since an argument test in the row before leaves a masked argument
    // in the accumulator.
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    // On another number the jump passes the rest of this row: four instructions with an argument
    // test (load, and, compare, return), otherwise the return alone. Adding an instruction to a
    // row means changing these offsets.
    filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call.number), 0,
                           static_cast<std::uint8_t>(by_argument ? 4 : 1));
    if (by_argument) {  // the argument's low 32 bits: the flags of an open
      filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                             static_cast<std::uint32_t>(
                                 offsetof(seccomp_data, args) +
                                 sizeof(std::uint64_t) * static_cast<std::size_t>(call.argument)));
      filter[n++] = BPF_STMT(BPF_ALU | BPF_AND | BPF_K, bits);
      // Equal after the mask means that every wanted bit is set: with bits 3, an argument of 1
      // leaves 1 and goes past the return.
      filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bits, 0, 1);
    }
    filter[n++] =
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(call.error) & SECCOMP_RET_DATA));
  }
  filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  sock_fprog program{static_cast<unsigned short>(n), filter};
  // Without no_new_privs the kernel refuses a filter from an unprivileged process, so it is set
  // first. Both settings last through execve.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    constexpr char kMessage[] = "test harness: the system call filter cannot be set\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
}

}  // namespace

void fail_calls_in_child(const FailedCall* failed, std::size_t count, int openat2_errno) {
  if (count == 0) {
    return;
  }
  install_call_filter(failed, count);
  if (openat2_errno == 0) {
    return;
  }
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY;
  // Only a failure with exactly the expected errno passes; a success, or another error, means that
  // the filter is not what answered.
  if (syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) != -1 || errno != openat2_errno) {
    constexpr char kMessage[] = "test harness: the openat2 filter is not in force\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
}

void hide_proc_in_child() {
  // The order matters: the namespace is split off first, then its mounts are made private, or the
  // tmpfs over /proc could spread back to the parent's namespace.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
    constexpr char kMessage[] = "test harness: /proc cannot be hidden (needs root)\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
}

const std::vector<Openat2Mode>& openat2_modes() {
  static const std::vector<Openat2Mode> modes = {
      {"openat2", 0}, {"openat2 missing (ENOSYS)", ENOSYS}, {"openat2 filtered (EPERM)", EPERM}};
  return modes;
}

}  // namespace test_support
