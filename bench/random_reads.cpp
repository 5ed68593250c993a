// random_reads: reads COUNT blocks of SIZE bytes of FILE at offsets from a
// fixed-seed generator, each aligned to SIZE, with pread: the benchmark's
// random reads of a mounted member, the same offsets on every run.
//
//   random_reads <file> <count> <size>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: random_reads <file> <count> <size>\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  const long size = std::strtol(argv[3], nullptr, 10);
  const int fd = open(argv[1], O_RDONLY);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || count <= 0 || size <= 0 ||
      status.st_size < static_cast<off_t>(size)) {
    std::fprintf(stderr, "random_reads: cannot read %s\n", argv[1]);
    return 1;
  }
  const auto blocks = static_cast<std::uint64_t>(status.st_size / size);
  std::vector<char> buffer(static_cast<std::size_t>(size));
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (long i = 0; i < count; ++i) {
    // xorshift64*, as make_workload's bytes.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t block = (state * 0x2545F4914F6CDD1DULL) % blocks;
    if (pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(block) * size) != size) {
      std::fprintf(stderr, "random_reads: a read of %s failed\n", argv[1]);
      return 1;
    }
  }
  close(fd);
  return 0;
}
