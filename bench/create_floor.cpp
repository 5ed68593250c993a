// create_floor: writes every member of an archive to a file in the current
// directory doing only what no extractor can avoid per file: open with
// create, write the member's bytes, close. The archive is mapped, so reading
// it costs no system call; there are no progress lines, no checks of names
// and no attributes. Its time is the floor that extraction is measured
// against.
//
//   create_floor <archive>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "archive/directory.h"

namespace {

EntryTable g_table;

bool write_member(const char* name, const char* bytes, std::size_t length) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  for (std::size_t written = 0; ok && written < length;) {
    const ssize_t n = write(fd, bytes + written, length - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n > 0;
    written += ok ? static_cast<std::size_t>(n) : 0;
  }
  return (close(fd) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: create_floor <archive>\n");
    return 2;
  }
  std::FILE* archive = std::fopen(argv[1], "rb");
  if (archive == nullptr) {
    std::fprintf(stderr, "create_floor: cannot open %s\n", argv[1]);
    return 1;
  }
  const int count = load_directory(&g_table, archive);
  struct stat status {};
  if (count < 0 || fstat(fileno(archive), &status) != 0) {
    std::fprintf(stderr, "create_floor: cannot read the directory of %s\n", argv[1]);
    return 1;
  }
  const auto file_size = static_cast<std::int64_t>(status.st_size);
  void* mapped = file_size > 0 ? mmap(nullptr, static_cast<std::size_t>(file_size), PROT_READ,
                                      MAP_PRIVATE, fileno(archive), 0)
                               : nullptr;
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "create_floor: cannot map %s\n", argv[1]);
    return 1;
  }
  const char* bytes = static_cast<const char*>(mapped);
  for (int i = 0; i < count; ++i) {
    const ArchiveEntry& entry = *g_table.slots[i];
    const std::int64_t offset = entry.offset;
    const std::int64_t size = entry.size;
    if (offset < 0 || size < 0 || offset > file_size || size > file_size - offset) {
      std::fprintf(stderr, "create_floor: entry %d lies outside the archive\n", i);
      return 1;
    }
    if (!write_member(entry.name, bytes + offset, static_cast<std::size_t>(size))) {
      std::fprintf(stderr, "create_floor: cannot write %s\n", entry.name);
      return 1;
    }
  }
  return 0;
}
