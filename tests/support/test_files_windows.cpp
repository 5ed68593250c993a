// The tests' file helpers on Windows.

// Only the Win32 core, and no min and max macros.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <stdexcept>

#include "tests/support/test_support.h"

namespace test_support {

namespace {

// Supplies the Windows side of the file helpers through the ANSI Win32 calls. TempDir creates its
// directory under the system's temporary folder, and its destructor passes it to this recursive
// removal, which empties each directory before removing it, since Windows refuses to remove one
// with entries. Listings and removal share the same search pattern and skip "." and "..", without
// which the recursion would not end.
void remove_tree(const std::string& path) {
  WIN32_FIND_DATAA item{};
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &item);
  if (search != INVALID_HANDLE_VALUE) {
    // FindFirstFileA has already filled in the first entry, so the body runs before the next one
    // is asked for. The `continue` above still reaches that call in the loop's condition.
    do {
      const std::string name = item.cFileName;
      if (name == "." || name == "..") {
        continue;
      }
      const std::string child = path + "\\" + name;
      if ((item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        remove_tree(child);
      } else {
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &item) != FALSE);
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace

std::FILE* temporary_stream() {
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small, so both
  // are ruled out before `folder` is read. With 0 as its number, GetTempFileNameA picks an unused
  // name and creates the file, which reserves it.
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "zst", 0, path) == 0) {
    return nullptr;
  }
  // 'D': the runtime deletes the file when the stream is closed.
  return std::fopen(path, "w+bD");
}

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) {
    throw std::runtime_error("no temporary directory");
  }
  for (unsigned int attempt = 0; attempt < 1000; ++attempt) {
    // The folder from GetTempPathA already ends in a backslash. Process 812 at tick 5000 tries
    // zorarc-test-812-5000-0 first.
    const std::string candidate = std::string(base) + "zorarc-test-" +
                                  std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount()) + "-" + std::to_string(attempt);
    // Creation fails when the name exists, so a success means that the directory is new and this
    // object's own; a failure moves on to the next attempt.
    if (CreateDirectoryA(candidate.c_str(), nullptr) != FALSE) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() { remove_tree(path_); }

void make_dir(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr) == FALSE) {
    throw std::runtime_error("cannot make directory " + path);
  }
}

bool file_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA item{};
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &item);
  if (search == INVALID_HANDLE_VALUE) {
    // A failed search gives an empty list, as on POSIX, and there is no handle to close.
    return names;
  }
  do {
    const std::string name = item.cFileName;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (FindNextFileA(search, &item) != FALSE);
  FindClose(search);
  // The search returns entries in an order that depends on the file system, so they are sorted for
  // tests to compare.
  return sorted(names);
}

void wait_past_change_time(const std::string& /*path*/) {}

const char* text_line_end() { return "\r\n"; }

bool on_windows() { return true; }

}  // namespace test_support
