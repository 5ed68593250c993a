// Shared helpers of the tests: temporary directories, files, running the
// built tools, and the suites that run once per console encoding. The
// Windows build of the unit tests has the files part only
// (tests/windows/test_support_windows.cpp).
#ifndef ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
#define ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/expected_texts.h"
#include "tools/arc_writer.h"

namespace test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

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

void make_dir(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A temporary stream over `bytes`, positioned at its first byte.
struct Stream {
  explicit Stream(const std::string& bytes) : file(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
  }
  ~Stream() { std::fclose(file); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  std::FILE* file;
};

// Names in a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

// `names` sorted as list_dir() sorts them.
std::vector<std::string> sorted(std::vector<std::string> names);

// What a text stream writes for "\n" on this system: "\n" on POSIX, CR LF on
// Windows.
const char* text_line_end();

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

// ---- Running the tools -------------------------------------------------------

struct RunOptions {
  // LC_ALL for the run; empty leaves LC_ALL unset, for runs whose locale
  // comes from `environment` (LANG or LC_CTYPE alone).
  std::string locale = "C";
  // RLIMIT_FSIZE, with SIGXFSZ at its default action, as `ulimit -f` in a
  // shell leaves it: the tool must ignore the signal itself.
  std::int64_t file_size_limit = -1;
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
  // Nonzero: the run is under a seccomp filter that fails every openat2 call
  // with this errno (ENOSYS as on a kernel before 5.6, EPERM as a container's
  // filter does).
  int openat2_errno = 0;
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
// Standard input is the null device. Whatever the run writes to standard
// error is also passed on to the test's own, so that a sanitizer's report
// is never lost.
RunResult run_zorarc(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options = RunOptions());

// The same for the built zorarc-pack.
RunResult run_pack(const std::vector<std::string>& args, const std::string& cwd,
                   RunOptions options = RunOptions());

// `size` bytes that hold every byte value (NUL, CR, LF and 0x1A among them)
// in an order that depends on `seed`, so that members differ from each other.
std::string member_bytes(std::size_t size, unsigned seed);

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

  // What the tool prints in this run's encoding.
  const Expected says;
};

// The instance name for INSTANTIATE_TEST_SUITE_P.
inline std::string encoding_name(const ::testing::TestParamInfo<std::string>& info) {
  return locale_label(info.param);
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
