// The tests' file helpers on POSIX.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace test_support {

namespace {

// Supplies the POSIX side of the file helpers: temporary directories, listings, existence checks
// and the wait for the change-time clock. TempDir creates its directory in the constructor and
// hands it to this recursive removal in the destructor. Each directory is emptied before rmdir,
// which refuses one that still has entries. Removal ignores errors, so a leftover file does not
// fail a test.
void remove_tree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      std::string child = path;
      child.append("/").append(name);
      struct stat status {};
      // lstat does not follow links, so a link to a directory is unlinked itself and the tree it
      // points to stays untouched.
      if (lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        remove_tree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zorarc-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in a null
  // byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = buffer.data();
}

TempDir::~TempDir() { remove_tree(path_); }

void make_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) {
    throw std::runtime_error("cannot make directory " + path);
  }
}

bool file_exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    // A directory that cannot be opened lists as empty, the same as one without entries.
    return names;
  }
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(dir);
  return sorted(names);
}

namespace {

bool later(const timespec& a, const timespec& b) {
  // Nanoseconds decide only between equal seconds: 6 s 0 ns is later than 5 s 900 ns.
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

}  // namespace

void wait_past_change_time(const std::string& path) {
  struct stat before {};
  if (stat(path.c_str(), &before) != 0) {
    throw std::runtime_error("cannot read the times of " + path);
  }
  // A file beside it, changed until its change time is the later one.
  const std::string probe = path + ".tick";
  // `now` starts at zero, which is not later than the file's time, so the probe is written at
  // least once. Each pass rewrites it until the file system's clock has moved on.
  for (struct stat now{}; !later(now.st_ctim, before.st_ctim);) {
    write_file(probe, "tick");
    if (stat(probe.c_str(), &now) != 0) {
      throw std::runtime_error("cannot read the times of " + probe);
    }
  }
  // Removed so that the probe does not turn up in a later listing of the directory.
  unlink(probe.c_str());
}

std::FILE* temporary_stream() { return std::tmpfile(); }

const char* text_line_end() { return "\n"; }

bool on_windows() { return false; }

}  // namespace test_support
