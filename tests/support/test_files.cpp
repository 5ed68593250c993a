// The tests' file helpers that are the same on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "tests/support/test_support.h"

namespace test_support {

// Holds the file helpers that need only the standard library and GoogleTest. The functions that
// read or write files throw when they fail, while InDirectory records a test failure instead,
// since its destructor must not throw. Here a failed open also makes the write fail, so the one
// check after it covers both.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

void overwrite_file(const std::string& path, const std::string& bytes) {
  // "r+b" needs an existing file and keeps its length: two bytes written over a file of five leave
  // the last three.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  const bool written =
      file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close comes before the test of `written`, so a short write still releases the stream, and
  // an error that shows only when the buffer is flushed counts too.
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    throw std::runtime_error("cannot write over " + path);
  }
}

void set_time_forward(const std::string& path) {
  const auto time = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, time + std::chrono::seconds(1));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GoogleTest's capture, which sends the descriptor to a file for the while
// and flushes the C library's stream around it, on every system.
std::string standard_output_of(const std::function<void()>& work) {
  testing::internal::CaptureStdout();
  work();
  return testing::internal::GetCapturedStdout();
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  // Compares by byte value, not by locale, so "B" comes before "a" on every system.
  std::sort(names.begin(), names.end());
  return names;
}

InDirectory::InDirectory(const std::string& path) {
  std::error_code error;
  // Saved before the change below, as the destructor returns here; if it cannot be read, the
  // directory is not changed.
  saved_ = std::filesystem::current_path(error);
  if (!error) {
    std::filesystem::current_path(path, error);
  }
  if (error) {
    ADD_FAILURE() << "cannot enter " << path << ": " << error.message();
  }
}

InDirectory::~InDirectory() {
  std::error_code error;
  std::filesystem::current_path(saved_, error);
  if (error) {
    ADD_FAILURE() << "cannot go back to " << saved_.string() << ": " << error.message();
  }
}

}  // namespace test_support
