// Helpers shared by the fuzz targets: checks that abort, and scratch files.
#ifndef ZORARC_FUZZ_FUZZ_SUPPORT_H_
#define ZORARC_FUZZ_FUZZ_SUPPORT_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"

// A property that must hold: a violation is a finding, reported like a crash.
#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace fuzz_support {

// A fresh directory under $TMPDIR (or /tmp) for this process.
inline std::string make_scratch_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zorarc-fuzz-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  FUZZ_CHECK(mkdtemp(buffer.data()) != nullptr);
  return buffer.data();
}

// Sends the runs' messages, which cost little and say nothing here, to the
// null device, and starts the run in `locale` (LC_ALL), whatever the
// environment says: C converts no name, a UTF-8 locale converts them.
// Returns a descriptor of the current directory, the one libFuzzer keeps
// its own files in, for fchdir() back after a run.
inline int quiet_console_and_home(const char* locale = "C") {
  const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(home >= 0);
  FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
  FUZZ_CHECK(setenv("LC_ALL", locale, 1) == 0);  // NOLINT(concurrency-mt-unsafe)
  const char* const no_texts[] = {""};
  begin_run(no_texts, 0);
  return home;
}

inline void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
  FUZZ_CHECK(std::fclose(file) == 0);
}

inline std::string read_bytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(file != nullptr);
  // Read in one go where the size is known: growing the string as it comes
  // costs more than the read.
  struct stat status {};
  FUZZ_CHECK(fstat(fileno(file), &status) == 0);
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      bytes.resize(bytes.size() * 2);
    }
    const std::size_t n = std::fread(&bytes[used], 1, bytes.size() - used, file);
    if (n == 0) {
      break;
    }
    used += n;
  }
  std::fclose(file);
  bytes.resize(used);
  return bytes;
}

// Names in a directory, without "." and "..".
inline std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  FUZZ_CHECK(dir != nullptr);
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(dir);
  return names;
}

}  // namespace fuzz_support

#endif  // ZORARC_FUZZ_FUZZ_SUPPORT_H_
