// Shared helpers of the tests: temporary directories, files, running the
// built tool, and the expected texts in either console encoding. The
// Windows build of the unit tests has the files part only
// (tests/windows/test_support_windows.cpp).
#ifndef ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
#define ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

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

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Names in a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

// What a text stream writes for "\n" on this system: "\n" on POSIX, CR LF on
// Windows.
const char* text_line_end();

struct RunOptions {
  std::string locale = "C";          // LC_ALL for the run
  std::int64_t file_size_limit = -1;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  // What runs instead of the built zorarc, the arguments following (for
  // instance Wine and a Windows build), and more of its environment.
  std::vector<std::string> command;
  std::vector<std::string> environment;
};

struct RunResult {
  int status;       // exit status as the shell sees it (-1 is 255)
  std::string out;  // everything written to standard output
};

// Runs the built zorarc (or `options.command`) with `args` in directory `cwd`.
RunResult run_zorarc(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options = RunOptions());

// The Shift_JIS bytes of a UTF-8 text.
std::string sjis(const std::string& utf8);

// The text as the tool prints it under `locale`: UTF-8 for a UTF-8 locale,
// Shift_JIS otherwise.
std::string in_locale(const std::string& utf8, const std::string& locale);

// The banner and title that start every run, in UTF-8.
std::string header_text();

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
