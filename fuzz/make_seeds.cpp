// Writes the seed corpora of the fuzz targets: small inputs that reach each
// branch of the code under test, built field by field.
//
//   make_seeds <corpus directory>           (fuzz/corpus in the repository)
//   make_seeds --large <corpus directory>   adds a few large inputs, for
//                                           long runs with a larger -max_len
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/layout.h"
#include "tests/support/test_data.h"
#include "tools/arc_writer.h"

namespace {

using arc_writer::archive_of;
using arc_writer::count_only;
using arc_writer::data_start;
using test_support::packed_layout;
using test_support::pattern;

// One corpus file: write_seeds() uses name as the file name and bytes as the whole content. The
// name is a bare pointer, so give it a string literal; the seeds built from another list's seeds
// copy the pointer and outlive that list.
struct Seed {
  const char* name;
  // May hold NUL bytes. A literal with a NUL inside needs its length spelled out, as in
  // std::string("\x01\x00\x00", 3), or the string would end at the first one.
  std::string bytes;
};

// Whole archives, from no bytes at all to broken directories. With one entry the data starts at
// byte 24, 4 for the count and 20 for the entry, which is where the offsets 24 and 4 written out
// below come from. The 30 bytes of "cut-in-directory" therefore end 6 bytes into the second entry.
// main() and extract_seeds() both use this list.
std::vector<Seed> archive_seeds() {
  const std::string three =
      packed_layout({{"README.TXT", "hello\n"}, {"EMPTY", ""}, {"DATA.BIN", pattern(40)}});
  // A takes data bytes 0 to 9 and B bytes 4 to 13, so they share six; the 20 bytes of data hold
  // both, which leaves the overlap as the only oddity.
  const std::string overlapping =
      archive_of({{"A", 10, data_start(2)}, {"B", 10, data_start(2) + 4}}, pattern(20));
  // Two entries of one name with different contents, "abc" and "de", so that it can be told which
  // of them was used.
  const std::string duplicates =
      archive_of({{"SAME", 3, data_start(2)}, {"SAME", 2, data_start(2) + 3}}, "abcde");
  return {
      {"empty", ""},
      {"one-byte", std::string(1, '\x01')},
      {"three-bytes", std::string("\x01\x00\x00", 3)},
      {"count-zero", count_only(0)},
      {"count-negative", count_only(-1)},
      {"count-too-many", count_only(65536)},
      {"count-max-short", count_only(65535)},
      {"three-members", three},
      {"cut-in-directory", three.substr(0, 30)},
      {"full-name", packed_layout({{"ABCDEFGHIJKL", "x"}})},
      {"ff-name", packed_layout({{std::string(12, '\xFF'), "x"}})},
      {"past-end", archive_of({{"LONG", 100, 24}}, "short")},
      {"negative-size", archive_of({{"NEG", -5, 24}}, "abc")},
      {"negative-offset", archive_of({{"NEG", 3, -1}}, "abc")},
      {"huge-offset", archive_of({{"FAR", 3, 0x7FFFFFFF}}, "abc")},
      {"into-directory", archive_of({{"DIR", 20, 4}}, "")},
      {"overlapping", overlapping},
      {"duplicates", duplicates},
      {"big-member", packed_layout({{"BIG", pattern(3000)}})},
  };
}

std::vector<Seed> name_seeds() {
  return {
      {"name-archive", packed_layout({{"a.arc", "x"}})},
      {"name-dot-archive", packed_layout({{"./a.arc", "x"}})},
      {"name-absolute", packed_layout({{"/x", "x"}})},
      {"name-parent", packed_layout({{"../x", "x"}})},
      {"name-climb", packed_layout({{"a/../../x", "x"}})},
      {"name-deep", packed_layout({{"../../../x", "x"}})},
      {"name-empty", packed_layout({{"OK", "y"}, {"", "x"}})},
      {"name-dot", packed_layout({{".", "x"}})},
      {"name-dotdot", packed_layout({{"..", "x"}})},
      {"name-subdir", packed_layout({{"sub/x", "x"}})},
      {"name-controls", packed_layout({{"\x01\x02\x1b\x7f", "x"}})},
      // A backslash separates as '/' does, but not as a trail byte (表).
      {"name-parent-backslash", packed_layout({{"..\\X", "x"}})},
      {"name-root-backslash", packed_layout({{"\\x", "x"}})},
      {"name-backslash-dir", packed_layout({{"BG\\01.BMP", "x"}, {"BG/02.BMP", "y"}})},
      {"name-trail-backslash", packed_layout({{"\x95\x5C..", "x"}, {"\x95\x5C\\..", "y"}})},
      {"name-ends-in-backslash", packed_layout({{"f\\", "x"}, {"OK", "y"}})},
      {"name-folder-of-another", packed_layout({{"D", "x"}, {"D\\E", "y"}})},
      {"name-windows-devices", packed_layout({{"CONIN$", "x"}, {"COM0", "y"}, {"a /B.TXT", "z"}})},
  };
}

std::vector<Seed> list_seeds() {
  return {
      {"empty", ""},
      {"pairs", "0\tREADME.TXT\n1\tEMPTY\n2\tDATA.BIN\n"},
      {"spaces", "  2 x\r\n\v0\fy "},
      {"signs", "+1 a -0 b -1 c"},
      {"out-of-range", "3 a 65535 b 99999999999999999999 c"},
      {"leading-zeros", "0000000000000000000001 a"},
      {"no-name", "0 a 1"},
      {"garbage", "0 a x 1 b"},
      {"sign-only", "- a"},
      {"nul", std::string("0 a\0 1 b", 8)},
      {"byte-order-mark",
       "\xEF\xBB\xBF"
       "0 a\n\xEF\xBB\xBF"
       "1 b"},
  };
}

// The count in two bytes, then the list: below 128 as itself, otherwise as
// its distance below 65,535 with the top bit of the second byte set.
std::string with_count(int count, const std::string& list) {
  // A count of 3 gives the bytes 03 00, and 65535 gives 00 80. Only 0 to 127 and 65408 to 65535
  // come back unchanged, as count_of() in the selection target keeps just seven bits of the first
  // byte.
  std::string out;
  const bool near_limit = count >= 128;
  out.push_back(static_cast<char>(near_limit ? 65535 - count : count));
  out.push_back(static_cast<char>(near_limit ? 0x80 : 0));
  return out + list;
}

// The lists of list_seeds() on a table of three entries, then the two ends of the count's range.
std::vector<Seed> selection_seeds() {
  std::vector<Seed> seeds;
  for (const Seed& list : list_seeds()) {
    seeds.push_back({list.name, with_count(3, list.bytes)});
  }
  // With no entries even number 0 is out of range.
  seeds.push_back({"count-zero", with_count(0, "0 a")});
  // The last valid number, the first one past it, and then 0, which shows that reading goes on
  // after an unknown number.
  seeds.push_back({"count-max", with_count(65535, "65534 a 65535 b 0 c")});
  return seeds;
}

// A mode byte of 0 is written std::string(1, '\0'), since the literal "\0" would convert to an
// empty string and the path's first byte would be taken as the mode. The two "trail-backslash"
// seeds hold the same path: with bit 0 set, 0x5C is the second half of a character, without it a
// separator.
std::vector<Seed> split_path_seeds() {
  // The first byte: bit 0 takes Shift_JIS lead bytes, bit 1 also splits with
  // outputs left out.
  return {
      {"plain", std::string(1, '\0') + "SAMPLE.ARC"},
      {"dirs", std::string("\x02") + "a/b.c/d.arc"},
      {"drive", std::string("\x01") + "C:\\dir\\file.arc"},
      {"trail-backslash", std::string("\x01") + "\x83\x5C.arc"},
      {"trail-backslash-single", std::string(1, '\0') + "\x83\x5C.arc"},
      {"trail-dot", std::string("\x03") + "dir/\x81.arc"},
      {"lone-lead", std::string("\x01") + "name.\x81"},
      {"no-ext", std::string(1, '\0') + "dir.d/name"},
      {"dot-only", std::string(1, '\0') + "."},
      {"drive-only", std::string("\x01") + "D:"},
      {"long-base", std::string(1, '\0') + std::string(300, 'b') + ".arc"},
      {"long-dir", std::string("\x01") + std::string(300, '/') + "x.arc"},
      {"long-ext", std::string(1, '\0') + "x." + std::string(300, 'e')},
  };
}

// The first byte: odd for '*', otherwise twice the length of the list text
// that follows it; then the archive.
std::string extract_input(const std::string& list, const std::string& archive) {
  // The list "*" is only a signal here: the odd byte stands for it and no list text is stored.
  if (list == "*") {
    return "\x01" + archive;
  }
  // Doubling keeps the byte even, so it can't be taken for '*'. The list may be at most 127 bytes
  // long, or its doubled length no longer fits. "2 DATA.BIN\n0 README.TXT\n" is 24 bytes and gives
  // 48.
  return std::string(1, static_cast<char>(list.size() * 2)) + list + archive;
}

// Names that meet the links fuzz_extract plants in its work directory, and
// names whose directories extraction makes.
std::vector<Seed> link_seeds() {
  // The order of the members matters: "gone", "last" and "hard" come first as files and then as
  // the directory of the next member. In "made-directories", "m/y" is likewise a file before
  // "m/y/q" needs it as a directory.
  return {
      {"link-out-relative", packed_layout({{"up/x", "x"}, {"OK", "y"}})},
      {"link-out-absolute", packed_layout({{"abs/x", "x"}})},
      {"link-inside", packed_layout({{"in/x", "x"}})},
      {"below-inside", packed_layout({{"d/x", "x"}, {"./d//y", "y"}})},
      {"link-dangling", packed_layout({{"gone", "x"}, {"gone/x", "y"}})},
      {"link-last", packed_layout({{"last", "replaced"}, {"last/x", "y"}})},
      {"link-names-alone", packed_layout({{"up", "1"}, {"abs", "2"}, {"in", "3"}, {"d", "4"}})},
      {"link-hard", packed_layout({{"hard", "replaced"}, {"hard/x", "y"}})},
      {"made-directories",
       packed_layout({{"m/n/x", "x"}, {"m/y", "y"}, {"d/m/z", "z"}, {"m/y/q", "q"}})},
  };
}

// All of these land in one directory, so their names must differ across the lists joined here; of
// two equal names the later file would replace the earlier.
std::vector<Seed> extract_seeds() {
  std::vector<Seed> seeds;
  for (const Seed& seed : archive_seeds()) {
    seeds.push_back({seed.name, extract_input("*", seed.bytes)});
  }
  for (const Seed& seed : name_seeds()) {
    seeds.push_back({seed.name, extract_input("*", seed.bytes)});
  }
  // Entries 0, 1 and 2, to which the two lists below refer: the first takes 2 and 0 against the
  // archive's order and leaves out EMPTY, the second begins with 7, which no entry has.
  const std::string three =
      packed_layout({{"README.TXT", "hello\n"}, {"EMPTY", ""}, {"DATA.BIN", pattern(40)}});
  seeds.push_back({"list-some", extract_input("2 DATA.BIN\n0 README.TXT\n", three)});
  seeds.push_back({"list-unknown", extract_input("7 X\n1 EMPTY\n", three)});
  for (const Seed& seed : link_seeds()) {
    seeds.push_back({seed.name, extract_input("*", seed.bytes)});
  }
  return seeds;
}

// fuzz_pack's input: the count and flags (0x10: the last member is large,
// its size counted from 32 KiB below 1 MiB), then per member the name's
// length less one, the name, and the size in two bytes.
struct PackSeedMember {
  // Must not be empty, as its length less one is stored in a byte.
  std::string name;
  // Only the size goes into the input, no content. It is stored in 16 bits, so anything above
  // 65,535 would be cut.
  unsigned size;
};

// The flags share the first byte with the member count, which has the four bits below 0x10 and so
// reaches 15 at most.
constexpr unsigned kLastLarge = 0x10;
constexpr unsigned kRefused = 0x80;
constexpr unsigned kRefusedLong = 0x40;

// {"A.TXT", 5} without flags becomes 01, 04, the five name bytes, 05 00. No members at all give
// the single byte 00.
std::string pack_input(const std::vector<PackSeedMember>& members, unsigned flags = 0) {
  std::string out(1, static_cast<char>(members.size() | flags));
  for (const PackSeedMember& member : members) {
    out.push_back(static_cast<char>(member.name.size() - 1));
    out += member.name;
    // Low byte first: 1025 is stored as 01 04.
    out.push_back(static_cast<char>(member.size & 0xFFU));
    out.push_back(static_cast<char>((member.size >> 8U) & 0xFFU));
  }
  return out;
}

// The members here are sizes and names only; pack_input() encodes them.
std::vector<Seed> pack_seeds() {
  std::vector<PackSeedMember> many;
  // Fifteen is the largest count that leaves the flag bits clear; the sizes run from 0 to 1,400.
  for (int i = 0; i < 15; ++i) {
    many.push_back({"M" + std::to_string(i), static_cast<unsigned>(i * 100)});
  }
  // A large member's size, from 32 KiB below 1 MiB, where the archive comes
  // to the buffer's size after the count, one entry and nothing else.
  const unsigned fills_buffer = (1U << 20) - 24 - ((1U << 20) - (32U << 10));
  // fills_buffer comes to 32,744. Added to the base of 1,015,808 and the 24 bytes of count and
  // entry, that makes exactly 1,048,576, and it still fits the two size bytes.
  return {
      {"none", pack_input({})},
      {"one", pack_input({{"A.TXT", 5}})},
      {"three", pack_input({{"README.TXT", 6}, {"EMPTY", 0}, {"DATA.BIN", 40}})},
      {"sjis-names", pack_input({{"\x95\x5C.TXT", 3}, {"\x83\x5C", 2}})},
      {"twelve-bytes", pack_input({{"ABCDEFGH.TXT", 12}, {"@AT", 1}})},
      {"steps", pack_input({{"K1", 1024}, {"K1PLUS", 1025}, {"T3000", 3000}, {"K64", 65535}})},
      {"fills-the-buffer", pack_input({{"BIG", fills_buffer}}, kLastLarge)},
      {"past-the-buffer", pack_input({{"A", 10}, {"Z", 0}, {"BIG", fills_buffer + 5}}, kLastLarge)},
      {"same-name", pack_input({{"SAME", 3}, {"SAME", 4}})},
      {"dots", pack_input({{".", 1}, {"..", 1}, {".x", 1}})},
      {"controls", pack_input({{std::string("\x01 \x7F/", 4), 2}})},
      {"many", pack_input(many)},
      {"refused-space", pack_input({{"A.TXT", 5}}, kRefused)},
      {"refused-long", pack_input({{"A.TXT", 5}}, kRefused | kRefusedLong)},
  };
}

// fuzz_pack_utf8's, where names are converted: fuzz_pack's and more, of
// the kinds of names the way back treats apart.
std::vector<Seed> pack_converting_seeds() {
  std::vector<Seed> seeds = pack_seeds();
  // Half-width katakana take one byte in Shift_JIS and three in UTF-8, so the twelve-byte name
  // grows to 36 bytes when converted.
  seeds.push_back({"katakana-twelve", pack_input({{std::string(12, '\xB1'), 2}, {"\xDF", 1}})});
  seeds.push_back(
      {"duplicate-codes",
       pack_input({{"\xED\x40", 1}, {"\xFA\x4A.A", 2}, {"\xFA\x54", 3}, {"\x87\x90", 4}})});
  // In code page 932 both byte pairs stand for the same character, so two different stored names
  // become one text.
  seeds.push_back({"one-text", pack_input({{"\xED\x40", 1}, {"\xFA\x5C", 2}})});
  // The second name ends in a lead byte with no trail byte after it.
  seeds.push_back({"kept-bytes", pack_input({{"\x80\xA0\xFD", 1}, {"A\x95", 2}})});
  seeds.push_back({"kept-text", pack_input({{"\xE3\x81\x82", 1}, {"\xC3\xA9", 2}})});
  // The UTF-8 form of a Hangul syllable, which code page 932 has no code for.
  seeds.push_back({"kept-text-lacking", pack_input({{"\xEA\xB0\x80", 1}})});
  // The same hiragana letter twice, first as UTF-8 bytes and then in Shift_JIS.
  seeds.push_back({"kept-and-converted", pack_input({{"\xE3\x81\x82", 1}, {"\x82\xA0", 2}})});
  return seeds;
}

std::vector<Seed> pack_list_seeds() {
  return {
      {"empty", ""},
      {"unedited", "0\tA.TXT\n1\tB.TXT\n2\tC.TXT\n"},
      {"crlf", "0\tA.TXT\r\n1\tB.TXT\r\n"},
      {"unordered", "7\tC\n0\tA\n3\tB\n"},
      {"empty-lines", "\n\r\n0\tA\n\n\n5\tB"},
      {"no-tab", "0\tA\n1 B\n"},
      {"sign", "+1\tA\n-0\tB\n"},
      {"trailing", "1x\tA\n"},
      {"nul", std::string("0\tA\0B\n", 6)},
      {"duplicate", "0\tA\n1\tB\n0\tC\n"},
      {"largest-number", "2147483647\tA\n2147483648\tB\n"},
      {"leading-zeros", "0007\tA\n7\tB\n"},
      {"empty-name", "0\t\n"},
      {"odd-names", "0\tA\tB C\n1\tD\rE\r\n2\t\x95\x5C\n"},
      {"byte-order-mark",
       "\xEF\xBB\xBF"
       "0\tA\r\n\xEF\xBB\xBF"
       "1\tB\r\n"},
      {"blanks", "0 A\n1 \t B \t\n2\t\tC D \r\n3 \n \n"},
      {"longest-line", "0\t" + std::string(1022, 'n') + "\r\n1\t" + std::string(1023, 'n') + "\n"},
  };
}

// The folder's shapes: directories, the conflicts between a file and a
// directory of one name, paths that collapse into one, 0x5C trail bytes.
std::vector<Seed> member_index_seeds() {
  // Both orders of the file and directory conflict are here, as the outcome may depend on which
  // comes first. In "index-prefixes", "a.b" sorts between "a" and "a/x" by bytes, because '.'
  // comes just before '/', so a directory's members need not follow its name directly.
  return {
      {"index-directories", packed_layout({{"sub/A", "a"}, {"C", "c"}, {"sub/deep/B", "b"}})},
      {"index-deepest", packed_layout({{"a/b/c/d/e/f", "x"}, {"a/b/c/d/e", "y"}})},
      {"index-file-then-directory", packed_layout({{"a", "f"}, {"a/b", "x"}})},
      {"index-directory-then-file", packed_layout({{"a/b", "x"}, {"a", "f"}})},
      {"index-collapsing", packed_layout({{"a//b", "1"}, {"./a/b", "2"}, {"a/./b", "3"}})},
      {"index-no-file", packed_layout({{"a/", "1"}, {"a/.", "2"}, {"./", "3"}, {"", "4"}})},
      {"index-prefixes", packed_layout({{"ab", "1"}, {"a", "2"}, {"a.b", "3"}, {"a/x", "4"}})},
      {"index-trail-bytes", packed_layout({{"\x95\x5C.TXT", "1"}, {"\x83\x5C/\x95\x5C", "2"}})},
  };
}

// fuzz_name_pattern's input: the pattern, a NUL, then the name it is
// matched against.
std::string pattern_input(const std::string& pattern, const std::string& name) {
  return pattern + std::string(1, '\0') + name;
}

// Stars that backtrack, sets with ranges and negation, a ']' that opens a
// set, a wildcard kept literal in a set, a 0x5C trail byte, and a pattern's
// '/' against a name's backslash.
std::vector<Seed> name_pattern_seeds() {
  return {
      {"star", pattern_input("*.BMP", "A.BMP")},
      {"stars", pattern_input("*a*a*a*b", std::string(12, 'a'))},
      {"set", pattern_input("[!a-c]?", "\x95\\X")},
      {"bracket", pattern_input("[]x]", "]")},
      {"literal", pattern_input("[*]*", "*.TXT")},
      {"folder", pattern_input("sub/*", "sub\\C.BMP")},
  };
}

// Inputs beyond the default input length: a directory long enough to fill
// the list writer's buffer, and a member long enough for a progress figure
// that rounds to 100 before the last chunk (1024 * 201 of 205,825 bytes).
std::vector<Seed> large_directory_seeds() {
  // At 20 bytes an entry, 3,000 names make a directory of 60,000 bytes.
  const std::vector<std::string> names = test_support::numbered_names("M", 3000);
  return {{"large-many-entries", packed_layout(test_support::members_named(names))}};
}

std::vector<Seed> large_extract_seeds() {
  // The cut seed loses the last 500 bytes while its entry still states 205,825. 205,325 remain, so
  // the data runs out 525 bytes into the 201st chunk, before the rounded figure is reached.
  const std::string near_hundred = packed_layout({{"NEAR", pattern(205825)}});
  return {
      {"large-near-hundred", extract_input("*", near_hundred)},
      {"large-cut-near-hundred",
       extract_input("*", near_hundred.substr(0, near_hundred.size() - 500))},
  };
}

// Writes one file per seed and stops at the first that fails, leaving the earlier ones in place.
// Files of the same name are replaced; others in the directory stay.
bool write_seeds(const std::string& dir, const std::vector<Seed>& seeds) {
  // The result is ignored because the directory usually exists from an earlier run or call; if it
  // could not be made, the fopen() below fails and reports it. Only one level is made, so the
  // parent must exist.
  mkdir(dir.c_str(), 0755);
  for (const Seed& seed : seeds) {
    const std::string path = dir + "/" + seed.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "make_seeds: cannot create %s\n", path.c_str());
      return false;
    }
    std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
    // A small seed may still sit in the stream's buffer, so a full disk can show first at this
    // point.
    if (std::fclose(file) != 0) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool large = argc == 3 && std::string(argv[1]) == "--large";
  if (argc != 2 && !large) {
    std::fprintf(stderr, "usage: make_seeds [--large] <corpus directory>\n");
    return 2;
  }
  const std::string root = argv[argc - 1];
  mkdir(root.c_str(), 0755);
  if (large) {
    const bool ok = write_seeds(root + "/fuzz_directory", large_directory_seeds()) &&
                    write_seeds(root + "/fuzz_member_index", large_directory_seeds()) &&
                    write_seeds(root + "/fuzz_extract", large_extract_seeds());
    return ok ? 0 : 1;
  }
  std::vector<Seed> archives = archive_seeds();
  const std::vector<Seed> names = name_seeds();
  archives.insert(archives.end(), names.begin(), names.end());
  const bool ok = write_seeds(root + "/fuzz_directory", archives) &&
                  write_seeds(root + "/fuzz_selection", selection_seeds()) &&
                  write_seeds(root + "/fuzz_split_path", split_path_seeds()) &&
                  write_seeds(root + "/fuzz_extract", extract_seeds()) &&
                  write_seeds(root + "/fuzz_pack", pack_seeds()) &&
                  write_seeds(root + "/fuzz_pack_utf8", pack_converting_seeds()) &&
                  write_seeds(root + "/fuzz_pack_list", pack_list_seeds()) &&
                  write_seeds(root + "/fuzz_member_index", archives) &&
                  write_seeds(root + "/fuzz_member_index", member_index_seeds()) &&
                  write_seeds(root + "/fuzz_rules", archives) &&
                  write_seeds(root + "/fuzz_name_pattern", name_pattern_seeds()) &&
                  write_seeds(root + "/fuzz_update", archives);
  return ok ? 0 : 1;
}
