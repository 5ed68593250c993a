// mkarc: packs files into an archive, for the shipped sample and the
// benchmark workloads.
//
//   mkarc <out.arc> <file>...   each member is named after its file's last
//                               path component, which must fit in 12 bytes
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/arc_writer.h"

namespace {

bool read_file(const char* path, std::string* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string last_component(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return (slash != nullptr) ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkarc <out.arc> <file>...\n");
    return 2;
  }
  std::vector<arc_writer::Member> members;
  for (int i = 2; i < argc; ++i) {
    arc_writer::Member member{last_component(argv[i]), {}};
    if (member.name.empty() || member.name.size() > 12) {
      std::fprintf(stderr, "mkarc: %s: a member name must have 1 to 12 bytes\n", argv[i]);
      return 1;
    }
    if (!read_file(argv[i], &member.data)) {
      std::fprintf(stderr, "mkarc: cannot read %s\n", argv[i]);
      return 1;
    }
    members.push_back(std::move(member));
  }
  const std::string archive = arc_writer::build_archive(members);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkarc: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
