// Writes the archives that the page's tests open, into the directory given
// as the only argument: built field by field with the test kit, so that a
// fault in the library's reading cannot hide in the fixture too.
//   NAMES.ARC    表, ソ and 能 (a 0x5C trail byte each), a sub/ member, a
//                Shift_JIS text, a UTF-8 text, a BMP image, a WAV sound
//                and bytes of every value
//   DAMAGED.ARC  one member of each state: complete, short, outside, an
//                unsafe name and a name that names no file
//   MANY.ARC     65,535 members of one byte
//   TWINS.ARC    two members of one last component, a/X.TXT and b/X.TXT
//   TINY.ARC     two bytes, too few for a count
//   COUNT.ARC    a count of 65,536
//   CUT.ARC      a directory that ends after the file
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/layout.h"
#include "tests/support/test_data.h"
#include "tools/arc_writer.h"

namespace {

using test_support::Member;

void put16(std::string* out, int value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

// A 24-bit BMP of `width` by `height` pixels, a gradient with a frame.
std::string bmp(int width, int height) {
  const int row = (width * 3 + 3) / 4 * 4;
  const int pixels = row * height;
  std::string out = "BM";
  arc_writer::put_int32(&out, 54 + pixels);
  arc_writer::put_int32(&out, 0);
  arc_writer::put_int32(&out, 54);
  arc_writer::put_int32(&out, 40);
  arc_writer::put_int32(&out, width);
  arc_writer::put_int32(&out, height);
  put16(&out, 1);
  put16(&out, 24);
  for (int i = 0; i < 6; ++i) {
    arc_writer::put_int32(&out, i == 1 ? pixels : 0);
  }
  for (int y = 0; y < height; ++y) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      line.push_back(static_cast<char>(frame ? 0 : 255 * x / width));
      line.push_back(static_cast<char>(frame ? 0 : 255 * y / height));
      line.push_back(static_cast<char>(frame ? 200 : 128));
    }
    line.resize(static_cast<std::size_t>(row), '\0');
    out += line;
  }
  return out;
}

// A WAV of 0.1 s of 8-bit mono silence at 8 kHz.
std::string wav() {
  const int samples = 800;
  std::string out = "RIFF";
  arc_writer::put_int32(&out, 36 + samples);
  out += "WAVEfmt ";
  arc_writer::put_int32(&out, 16);
  put16(&out, 1);
  put16(&out, 1);
  arc_writer::put_int32(&out, 8000);
  arc_writer::put_int32(&out, 8000);
  put16(&out, 1);
  put16(&out, 8);
  out += "data";
  arc_writer::put_int32(&out, samples);
  out.append(static_cast<std::size_t>(samples), static_cast<char>(0x80));
  return out;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::string names_archive() {
  const std::vector<Member> members = {
      {"\x95\x5C.TXT", "\x95\x5C\x8E\xA6\x83\x65\x83\x58\x83\x67\r\n\x93\xF1\x8D\x73\x96\xDA\r\n"},
      {"\x83\x5C.TXT", "\x83\x5C\x81\x5B\x83\x58\n"},
      {"\x94\x5C\x97\xCD.TXT", "\x94\x5C\x97\xCD\x92\x6C: 42\n"},
      {"sub/A.TXT", "in a folder\n"},
      {"UTF8.TXT", "UTF-8 \xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\nline 2\n"},
      {"IMAGE.BMP", bmp(24, 16)},
      {"SOUND.WAV", wav()},
      {"DATA.BIN", test_support::member_bytes(300, 1)},
  };
  return test_support::packed_layout(members);
}

std::string damaged_archive() {
  const std::string data =
      "complete"
      "short";
  const std::int64_t start = arc_writer::data_start(5);
  return arc_writer::archive_of(
      {
          {"OK.TXT", 8, start},
          {"SHORT.TXT", 100, start + 8},
          {"OUTSIDE.TXT", 4, start + 1000},
          {"../EVIL.TXT", 8, start},
          {"sub/", 8, start},
      },
      data);
}

std::string many_archive() {
  const int count = 65535;
  std::vector<Member> members;
  members.reserve(count);
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "F%05d.DAT", i);
    members.push_back({name, std::string(1, static_cast<char>('a' + i % 26))});
  }
  return test_support::packed_layout(members);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_archives DIRECTORY\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  std::string cut = arc_writer::count_only(3);
  arc_writer::put_entry(&cut, "A.TXT", 1, 0);
  const std::vector<Member> twins = {{"a/X.TXT", "first\n"}, {"b/X.TXT", "second\n"}};
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"NAMES.ARC", names_archive()},
      {"DAMAGED.ARC", damaged_archive()},
      {"MANY.ARC", many_archive()},
      {"TWINS.ARC", test_support::packed_layout(twins)},
      {"TINY.ARC", std::string(2, '\x01')},
      {"COUNT.ARC", arc_writer::count_only(65536)},
      {"CUT.ARC", cut},
  };
  for (const auto& [name, bytes] : archives) {
    if (!write_file(dir + name, bytes)) {
      std::fprintf(stderr, "web_archives: cannot write %s%s\n", dir.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}
