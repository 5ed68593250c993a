// make_workload: writes one benchmark workload: the members as loose files,
// their names, and one file of all their bytes back to back. The archive is
// not made here: bench/run.sh packs these files with zorarc-pack, so that the
// archive measured is the one the product writes.
//
//   make_workload <kind> <dir>
//     kind  small    20,000 members of 1 to 4 KiB
//           mixed    500 members from 1 KiB to 1 MiB, spread evenly over the
//                    orders of magnitude
//           large    4 members of 64 MiB
//           tiny     65,535 members of 16 bytes
//           typical  25 members from 1 KiB to 512 KiB, spread evenly over
//                    the orders of magnitude, about 2.5 MiB in all
//   writes  <dir>/members/<name>  one file per member
//           <dir>/names.txt       the member names, one a line, in order
//           <dir>/all.bin         every member's bytes, concatenated
//   prints  the number of members and their total size
//
// The bytes come from a fixed-seed generator, so every run measures the same
// workload and nothing in it is sparse or trivially compressible.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Shape {
  const char* kind;
  int count;
};

constexpr Shape kShapes[] = {
    {"small", 20000}, {"mixed", 500}, {"large", 4}, {"tiny", 65535}, {"typical", 25}};

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

struct Random {
  std::uint64_t state;
};

std::uint64_t next_random(Random* random) {
  // xorshift64*: fast and good enough to defeat any shortcut on the data.
  random->state ^= random->state >> 12;
  random->state ^= random->state << 25;
  random->state ^= random->state >> 27;
  return random->state * 0x2545F4914F6CDD1DULL;
}

// Uniform in [low, high].
std::int64_t random_between(Random* random, std::int64_t low, std::int64_t high) {
  const auto span = static_cast<std::uint64_t>(high - low + 1);
  return low + static_cast<std::int64_t>(next_random(random) % span);
}

// 1 KiB * 2^(octaves * u) with u uniform in [0, 1]: as many members of a few
// KiB as of the largest sizes.
std::int64_t log_uniform_size(Random* random, double octaves) {
  const double u = static_cast<double>(next_random(random) >> 11) / static_cast<double>(1ULL << 53);
  return static_cast<std::int64_t>(
      std::llround(static_cast<double>(kKiB) * std::exp2(octaves * u)));
}

std::vector<std::int64_t> member_sizes(const char* kind, int count) {
  // The typical workload's own seed: its 25 draws add up to 2,585,793 bytes,
  // about 2.5 MiB; the law's mean would give 2.0 MiB, and the other seed's
  // draws only 1.4 MiB.
  const bool typical = std::strcmp(kind, "typical") == 0;
  Random random{typical ? 0x2545F4914F6CDD1DULL : 0x9E3779B97F4A7C15ULL};
  std::vector<std::int64_t> sizes;
  sizes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::int64_t size = 16;
    if (std::strcmp(kind, "small") == 0) {
      size = random_between(&random, kKiB, 4 * kKiB);
    } else if (std::strcmp(kind, "mixed") == 0) {
      size = log_uniform_size(&random, 10.0);  // up to 1 MiB
    } else if (typical) {
      size = log_uniform_size(&random, 9.0);  // up to 512 KiB
    } else if (std::strcmp(kind, "large") == 0) {
      size = 64 * kMiB;
    }
    sizes.push_back(size);
  }
  return sizes;
}

bool write_all(std::FILE* file, const char* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, file) == length;
}

// Fills the first `length` bytes of `block`, rounded up to whole words.
void fill_random(Random* random, std::string* block, std::size_t length) {
  for (std::size_t i = 0; i < length && i + 8 <= block->size(); i += 8) {
    const std::uint64_t word = next_random(random);
    std::memcpy(&(*block)[i], &word, 8);
  }
}

// Writes `size` bytes of member data to each of `outputs`.
bool write_member_data(Random* random, std::int64_t size, std::FILE* const* outputs, int n,
                       std::string* block) {
  for (std::int64_t done = 0; done < size;) {
    const std::int64_t part = std::min<std::int64_t>(size - done, kMiB);
    fill_random(random, block, static_cast<std::size_t>(part));
    for (int i = 0; i < n; ++i) {
      if (!write_all(outputs[i], block->data(), static_cast<std::size_t>(part))) {
        return false;
      }
    }
    done += part;
  }
  return true;
}

std::FILE* open_or_complain(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_workload: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
  }
  return file;
}

bool close_or_complain(std::FILE* file, const std::string& path) {
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "make_workload: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

int make_workload(const char* kind, int count, const std::string& dir) {
  const std::string members_dir = dir + "/members";
  if (mkdir(members_dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "make_workload: cannot create %s\n", members_dir.c_str());
    return 1;
  }
  const std::vector<std::int64_t> sizes = member_sizes(kind, count);
  const std::string all_path = dir + "/all.bin";
  const std::string names_path = dir + "/names.txt";
  std::FILE* all = open_or_complain(all_path);
  std::FILE* list = open_or_complain(names_path);
  if (all == nullptr || list == nullptr) {
    return 1;
  }
  bool ok = true;
  std::int64_t total = 0;
  Random random{0xD1B54A32D192ED03ULL};
  std::string block(static_cast<std::size_t>(kMiB), '\0');
  for (int i = 0; ok && i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d.bin", i);
    std::string member_path = members_dir;
    member_path.append("/").append(name);
    std::FILE* member = open_or_complain(member_path);
    if (member == nullptr) {
      return 1;
    }
    const std::int64_t size = sizes[static_cast<std::size_t>(i)];
    std::FILE* const outputs[] = {all, member};
    ok = write_member_data(&random, size, outputs, 2, &block);
    ok = close_or_complain(member, member_path) && ok;
    ok = ok && std::fprintf(list, "%s\n", name) > 0;
    total += size;
  }
  ok = close_or_complain(all, all_path) && ok;
  ok = close_or_complain(list, names_path) && ok;
  if (ok) {
    std::printf("%s: %d members, %lld bytes\n", kind, count, static_cast<long long>(total));
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_workload small|mixed|large|tiny|typical <dir>\n");
    return 2;
  }
  for (const Shape& shape : kShapes) {
    if (std::strcmp(argv[1], shape.kind) == 0) {
      return make_workload(shape.kind, shape.count, argv[2]);
    }
  }
  std::fprintf(stderr, "make_workload: unknown kind %s\n", argv[1]);
  return 2;
}
