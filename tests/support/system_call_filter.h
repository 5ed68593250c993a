// System calls that fail in a run of a built program, under a seccomp
// filter that the child process installs before execve: a kernel without
// openat2, a container that filters it, fsync or O_TMPFILE refused. Linux
// only.
#ifndef ZORARC_TESTS_SUPPORT_SYSTEM_CALL_FILTER_H_
#define ZORARC_TESTS_SUPPORT_SYSTEM_CALL_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// A system call that fails in a run with `error`, under a seccomp filter:
// every call of that number, or, when `argument` is 0 to 5, only those
// whose argument of that index has every bit of `bits` set.
struct FailedCall {
  long number;
  int error;
  int argument = -1;
  std::uint64_t bits = 0;
};

// In the child, between fork and execve: every call of `failed` fails with
// its error from now on; when `openat2_errno` is nonzero (openat2 among
// `failed`), the filter is checked to be in force, so that a filter that
// does nothing cannot pass for the fallback. Ends the child with status 125
// when the filter cannot be set. Only async-signal-safe calls.
void fail_calls_in_child(const FailedCall* failed, std::size_t count, int openat2_errno);

// In the child: a mount namespace of its own whose /proc is an empty tmpfs,
// as in a container or a chroot without /proc. Needs root; ends the child
// with status 125 without it.
void hide_proc_in_child();

// The ways zorarc opens a member's directory, which must agree: the
// kernel's openat2, and the walk a component at a time that stands in
// where it fails (ENOSYS on an older kernel, EPERM under a container's
// filter). For RunOptions::openat2_errno.
struct Openat2Mode {
  const char* label;
  int openat2_errno;
};
const std::vector<Openat2Mode>& openat2_modes();

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_SYSTEM_CALL_FILTER_H_
