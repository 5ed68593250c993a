// Shared helpers of the tests: temporary directories, files, running the
// built tool, and the expected texts in either console encoding. The
// Windows build of the unit tests has the files part only
// (tests/windows/test_support_windows.cpp).
#ifndef ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
#define ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/archives.h"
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

// Names in a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

// `names` sorted as list_dir() sorts them.
std::vector<std::string> sorted(std::vector<std::string> names);

// What a text stream writes for "\n" on this system: "\n" on POSIX, CR LF on
// Windows.
const char* text_line_end();

struct RunOptions {
  std::string locale = "C";           // LC_ALL for the run
  std::int64_t file_size_limit = -1;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  // What runs instead of the built zorarc, the arguments following (for
  // instance Wine and a Windows build), and more of its environment.
  std::vector<std::string> command;
  std::vector<std::string> environment;
};

// Exit status -1 as the shell sees it.
constexpr int kExitFailed = 255;

struct RunResult {
  int status;       // exit status as the shell sees it (-1 is 255)
  std::string out;  // everything written to standard output
};

// Runs the built zorarc (or `options.command`) with `args` in directory `cwd`.
// A run still going after a minute is killed by SIGALRM (status 142).
RunResult run_zorarc(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options = RunOptions());

// The same for the built zorarc-pack.
RunResult run_pack(const std::vector<std::string>& args, const std::string& cwd,
                   RunOptions options = RunOptions());

// `size` bytes that hold every byte value (NUL, CR, LF and 0x1A among them)
// in an order that depends on `seed`, so that members differ from each other.
std::string member_bytes(std::size_t size, unsigned seed);

// The two console encodings that every end-to-end test runs under: LC_ALL=C
// (Shift_JIS bytes) and LC_ALL=C.UTF-8 (UTF-8).
const std::vector<std::string>& console_locales();

// Whether the tool writes UTF-8 under `locale`; Shift_JIS otherwise.
bool is_utf8_locale(const std::string& locale);

// A name for a test instance run under `locale`: "ShiftJis" or "Utf8".
std::string locale_label(const std::string& locale);

// The Shift_JIS bytes of a UTF-8 text.
std::string sjis(const std::string& utf8);

// The text as the tool prints it under `locale`: UTF-8 for a UTF-8 locale,
// Shift_JIS otherwise.
std::string in_locale(const std::string& utf8, const std::string& locale);

// The banner and title that start every run, in UTF-8.
std::string header_text();

// A test run once per console encoding, the locale being its parameter:
// INSTANTIATE_TEST_SUITE_P(Encodings, T, ValuesIn(console_locales()), ...).
class EncodingTest : public ::testing::TestWithParam<std::string> {
 protected:
  // `utf8` as the tool prints it in this run's encoding.
  std::string text(const std::string& utf8) const { return in_locale(utf8, GetParam()); }

  // A run's whole output: the banner and title, then `utf8_body`.
  std::string output(const std::string& utf8_body) const { return text(header_text() + utf8_body); }

  RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                std::int64_t file_size_limit = -1) const {
    RunOptions options;
    options.locale = GetParam();
    options.file_size_limit = file_size_limit;
    return run_zorarc(args, cwd, options);
  }
};

// The instance name for INSTANTIATE_TEST_SUITE_P.
inline std::string encoding_name(const ::testing::TestParamInfo<std::string>& info) {
  return locale_label(info.param);
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
