// Helpers shared by the fuzz targets: checks that abort, scratch files, and
// releasing whatever a load left in the table.
#ifndef ZORARC_FUZZ_FUZZ_SUPPORT_H_
#define ZORARC_FUZZ_FUZZ_SUPPORT_H_

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/directory.h"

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

inline void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
  FUZZ_CHECK(std::fclose(file) == 0);
}

inline std::string read_bytes(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(file != nullptr);
  char buffer[4096];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) {
      break;
    }
    bytes.append(buffer, n);
  }
  std::fclose(file);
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

// The records of a load stay in a prefix of the slots (also after a short
// read), and released slots are cleared, so the prefix ends at the first
// empty slot.
inline void release_loaded(EntryTable* table) {
  int loaded = 0;
  while (loaded < kMaxEntries && table->slots[loaded] != nullptr) {
    ++loaded;
  }
  release_entries(table, loaded);
}

}  // namespace fuzz_support

#endif  // ZORARC_FUZZ_FUZZ_SUPPORT_H_
