// The tests' helpers for files, the same on every system: temporary
// directories, whole files, directory listings, streams and the current
// directory. Each system has its own source for what differs
// (tests/support/test_files_posix.cpp, tests/support/test_files_windows.cpp),
// and tests/support/test_files.cpp holds the rest. The end-to-end helpers,
// which run the built programs, are in tests/support/end_to_end.h.
#ifndef ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
#define ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

// Each throws std::runtime_error when it cannot do its job.
void make_dir(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// Writes `bytes` over the start of the file at `path`, in place: no
// truncation, no new file.
void overwrite_file(const std::string& path, const std::string& bytes);

// Sets the modification time of `path` a second later than it is: a change
// that shows whatever the clock's tick, where a write within the tick of an
// earlier reading of the times would leave them as they were.
void set_time_forward(const std::string& path);

// Returns once a file changed now gets a later status change time than
// `path` has, so that the next change of `path` moves it: the clock is waited
// for, never raced. At once on Windows, whose programs read no change time.
void wait_past_change_time(const std::string& path);

// Whether anything has that name; a link counts, wherever it leads.
bool file_exists(const std::string& path);

// A temporary stream over `bytes`, positioned at its first byte.
// A stream to a file of its own that is gone once closed, as tmpfile()
// gives; on Windows in the temporary folder, since the C runtime's tmpfile()
// makes its file in the drive's root under names that test programs run at
// once can share, and then gives null.
std::FILE* temporary_stream();

struct Stream {
  explicit Stream(const std::string& bytes) : file(temporary_stream()) {
    if (file == nullptr) {
      throw std::runtime_error("no temporary file for a stream");
    }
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

// What `work` writes to this process's standard output, caught for the
// while instead of shown: for the code under test that prints, or must
// print nothing.
std::string standard_output_of(const std::function<void()>& work);

// What a text stream writes for "\n" on this system: "\n" on POSIX, CR LF on
// Windows.
const char* text_line_end();

// Whether the tests run on Windows: for the tables whose rows say what each
// system makes of a case.
bool on_windows();

// The test's current directory for as long as it lives, for the code under
// test that works in the current directory; a directory that cannot be
// entered, or left again, fails the test.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_TEST_SUPPORT_H_
