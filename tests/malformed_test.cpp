// Malformed archives end to end: what the tool prints, its exit status and
// the files it leaves, in list mode and in extract mode with '*'.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/test_support.h"

namespace {

using arc_writer::put_entry;
using arc_writer::put_int32;
using test_support::file_exists;
using test_support::header_text;
using test_support::in_locale;
using test_support::list_dir;
using test_support::read_file;
using test_support::run_zorarc;
using test_support::RunOptions;
using test_support::TempDir;
using test_support::write_file;

const char kLocale[] = "C.UTF-8";
const char kArchive[] = "t.arc";
// List mode is expected to leave this file beside the archive; its name is the archive's with the
// extension changed. Extract mode must not leave it.
const char kList[] = "t.lst";

// The tool's texts in the console encoding of the runs; names are printed as
// their bytes, so they are joined to the texts unconverted.
std::string text(const std::string& utf8) { return in_locale(utf8, kLocale); }

std::string load_failed() { return text("ファイルリストの読み込みに失敗しました.\n"); }

// The count is of directory entries, bad ones included, since list mode reports them without
// extracting anything.
std::string list_summary(int count) {
  return text("\n全部で" + std::to_string(count) + "個のファイルがあります.\n");
}

// The count is of members written in full. A member that ends early, is skipped or cannot be
// created does not add to it, so a run over three entries with one skipped expects 2.
std::string extract_summary(int count) {
  return text("\n全部で" + std::to_string(count) + "個のファイルを出力しました.\n");
}

// `number` is the entry's index in the directory, counted from 0: the first of three prints (0/3).
// A skipped entry still uses up its index, so the one after it keeps its own.
std::string extracting(const std::string& name, int number, int count) {
  return name + text("を取り出しています(" + std::to_string(number) + "/" + std::to_string(count) +
                     ")...\n");
}

std::string ends_early(const std::string& name) {
  return text("ファイル[") + name + text("]のデータが途中で終わっています.\n");
}

// Expected in place of the extracting line, not after it, and followed at once by the summary,
// because this failure ends the run.
std::string cannot_create(const std::string& name) {
  return text("ファイル[") + name + text("]を作成できません.\n");
}

// Also replaces the extracting line, but the run goes on to the next entry.
std::string unsafe(const std::string& name) {
  return text("ファイル[") + name + text("]は安全でない名前のため取り出しません.\n");
}

// A small member that is written whole prints only this after its extracting line, and so does an
// empty one.
const char kComplete[] = "(100%)\n";

// ---- Archives ----------------------------------------------------------------

std::string count_only(std::int64_t count) {
  std::string out;
  put_int32(&out, count);
  return out;
}

struct Entry {
  // Stored in a field of 12 bytes.
  std::string name;
  std::int64_t size;
  // Counted from the start of the archive, not from the start of the data, so 4 is the first
  // directory entry. Like the size, it goes in as given, which lets a case use negative or far too
  // large values.
  std::int64_t offset;
};

// The count, the directory as given, then `data`.
std::string archive_of(const std::vector<Entry>& entries, const std::string& data) {
  // The count always agrees with `entries` here. A case that needs a false count starts from
  // count_only() instead.
  std::string out = count_only(static_cast<std::int64_t>(entries.size()));
  for (const Entry& entry : entries) {
    put_entry(&out, entry.name, entry.size, entry.offset);
  }
  return out + data;
}

// Where the data of an archive of `entries` entries starts.
std::int64_t data_start(int entries) { return 4 + 20 * static_cast<std::int64_t>(entries); }

// One entry over `data`: a good member around it would only repeat the
// neighbour tests of the extraction suite.
std::string single(const std::string& name, std::int64_t size, std::int64_t offset,
                   const std::string& data) {
  return archive_of({{name, size, offset}}, data);
}

// Three entries A, <name>, B over "aabb", the middle one pointing at "ab".
std::string between_good_ones(const std::string& name) {
  // data_start(3) is 4 + 3 * 20 = 64, so A covers bytes 64-65, the middle entry 65-66 and B 66-67.
  // The middle one gets "ab", which differs from both neighbours, so a mix-up of members would
  // show in the files.
  const std::int64_t start = data_start(3);
  return archive_of({{"A", 2, start}, {name, 2, start + 1}, {"B", 2, start + 2}}, "aabb");
}

// ---- Running ------------------------------------------------------------------

struct Outcome {
  std::string out;
  int status;
  std::map<std::string, std::string> files;  // what the run left, without the archive
};

// Runs zorarc on `archive` in <fresh>/work with `args` after the archive
// name, and checks that nothing appeared beside the work directory and that
// the archive is unchanged.
Outcome run_on(const std::string& archive, const std::vector<std::string>& args) {
  // Each run gets its own directory, so nothing left by a list run can be seen by the extract run
  // that follows it.
  TempDir root;
  // The run happens one level below the root so that a name such as "../x", if it were followed,
  // would land in the root, where the check after the run sees it.
  const std::string work = root.file("work");
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns an Outcome.
  EXPECT_EQ(mkdir(work.c_str(), 0700), 0);
  write_file(work + "/" + kArchive, archive);
  std::vector<std::string> all_args = {kArchive};
  all_args.insert(all_args.end(), args.begin(), args.end());
  RunOptions options;
  options.locale = kLocale;
  const test_support::RunResult result = run_zorarc(all_args, work, options);
  // Exact equality: a single extra name beside "work" fails the run.
  EXPECT_EQ(list_dir(root.path()), std::vector<std::string>{"work"});
  Outcome outcome{result.out, result.status, {}};
  const std::string work_prefix = work + "/";
  for (const std::string& name : list_dir(work)) {
    const std::string bytes = read_file(work_prefix + name);
    // The archive is compared here and kept out of `files`, so the tables of expected files need
    // not repeat it.
    if (name == kArchive) {
      EXPECT_EQ(bytes, archive) << "the archive changed";
    } else {
      outcome.files[name] = bytes;
    }
  }
  return outcome;
}

using Files = std::map<std::string, std::string>;

// ---- Archives whose directory does not load -------------------------------------

struct UnloadableCase {
  const char* title;
  std::string archive;
};

TEST(MalformedArchive, DirectoryThatDoesNotLoadFailsBothModes) {
  // The count and 5 of the 12 name bytes.
  std::string in_name = count_only(1) + "ABCDE";
  std::string in_size = count_only(1);
  put_entry(&in_size, "NAME", 0, 0);
  // Keeps 22 of the 24 bytes, two of them from the offset. This copy has to be taken before
  // `in_size` is itself cut down on the next line.
  std::string in_offset = in_size.substr(0, 4 + 12 + 4 + 2);
  // Leaves 18 bytes, which ends two bytes into the size.
  in_size.resize(4 + 12 + 2);
  std::string second_cut = archive_of({{"A", 1, 44}, {"B", 1, 44}}, "");
  // Two entries need 4 + 2 * 20 = 44 bytes; 43 are kept, so only the last byte of the second
  // offset is missing.
  second_cut.resize(4 + 20 + 19);
  std::string at_limit = count_only(65535);  // with far fewer entries stored
  put_entry(&at_limit, "A", 0, 0);
  // The short archives give their length to std::string because a plain literal would stop at its
  // first zero byte. Counts -65536 and 65536 both have 16 low bits of zero, so a reader that
  // narrowed the count would take them for an empty archive. The 40 bytes after -65536 are room
  // for two entries, so that case is not merely a file that is too short.
  const UnloadableCase cases[] = {
      {"empty file", ""},
      {"one byte", std::string(1, '\x01')},
      {"two bytes", std::string("\x01\x00", 2)},
      {"three bytes", std::string("\x01\x00\x00", 3)},
      {"count -1", count_only(-1)},
      {"count -65536 with entries after it", count_only(-65536) + std::string(40, 'x')},
      {"count 65,536", count_only(65536)},
      {"count 0x7FFFFFFF", count_only(0x7FFFFFFF)},
      {"count 65,535 with one entry", at_limit},
      {"directory ends inside a name", in_name},
      {"directory ends inside a size", in_size},
      {"directory ends inside an offset", in_offset},
      {"directory ends one byte short", second_cut},
  };
  for (const UnloadableCase& row : cases) {
    SCOPED_TRACE(row.title);
    const std::string& archive = row.archive;
    const Outcome listed = run_on(archive, {});
    EXPECT_EQ(listed.out, header_text() + load_failed());
    EXPECT_EQ(listed.status, 255);
    EXPECT_EQ(listed.files, Files{}) << "no list file";
    const Outcome extracted = run_on(archive, {"*"});
    EXPECT_EQ(extracted.out, header_text() + load_failed());
    EXPECT_EQ(extracted.status, 255);
    EXPECT_EQ(extracted.files, Files{});
  }
}

// ---- Archives that load, with bad members -----------------------------------------

struct LoadableCase {
  const char* title;
  std::string archive;
  // One line for each entry: index, tab, name as stored.
  std::string list;         // the list file that list mode writes
  int entries;              // the count in list mode's summary
  std::string extract_out;  // after the banner and title
  // 255 as soon as one member was not written in full, even when others were.
  int extract_status;
  // Includes what a failed member leaves behind: an empty file, or the bytes there were.
  Files extract_files;
};

// Fills the whole name field, so no zero byte ends the name inside it.
std::string twelve_ff() { return std::string(12, '\xFF'); }

std::vector<LoadableCase> size_and_offset_cases() {
  // 24 for a single entry; with "data" after it the archive ends at 28.
  const std::int64_t start = data_start(1);
  const std::string e = extracting("M", 0, 1);
  // A negative size or a bad offset fails before any progress is shown and leaves M empty; a size
  // that is too large copies what is there first. With 3000 bytes claimed and 2500 stored, 34% and
  // 68% fit 1024 and 2048 bytes copied, and the last 452 are still written. Size 0 does not excuse
  // a bad offset, but offset 28, exactly the end, is accepted for it. Size 20 at offset 4 extracts
  // the directory entry itself, and overlapping members are each written whole.
  return {
      {"size -1",
       single("M", -1, start, "data"),
       "0\tM\n",
       1,
       e + ends_early("M") + extract_summary(0),
       255,
       {{"M", ""}}},
      {"size -0x80000000",
       single("M", -0x80000000LL, start, "data"),
       "0\tM\n",
       1,
       e + ends_early("M") + extract_summary(0),
       255,
       {{"M", ""}}},
      {"size 0x7FFFFFFF",
       single("M", 0x7FFFFFFF, start, "data"),
       "0\tM\n",
       1,
       e + "( 0%)\r" + ends_early("M") + extract_summary(0),
       255,
       {{"M", "data"}}},
      {"size runs past the end",
       single("M", 10, start, "data"),
       "0\tM\n",
       1,
       e + "( 0%)\r" + ends_early("M") + extract_summary(0),
       255,
       {{"M", "data"}}},
      {"size runs past the end after whole chunks",
       single("M", 3000, start, std::string(2500, 'z')),
       "0\tM\n",
       1,
       e + "( 0%)\r(34%)\r(68%)\r" + ends_early("M") + extract_summary(0),
       255,
       {{"M", std::string(2500, 'z')}}},
      {"offset -1",
       single("M", 4, -1, "data"),
       "0\tM\n",
       1,
       e + ends_early("M") + extract_summary(0),
       255,
       {{"M", ""}}},
      {"offset 0x7FFFFFFF",
       single("M", 4, 0x7FFFFFFF, "data"),
       "0\tM\n",
       1,
       e + ends_early("M") + extract_summary(0),
       255,
       {{"M", ""}}},
      {"offset exactly at the end",
       single("M", 4, start + 4, "data"),
       "0\tM\n",
       1,
       e + ends_early("M") + extract_summary(0),
       255,
       {{"M", ""}}},
      {"size 0 at a negative offset",
       single("M", 0, -5, "data"),
       "0\tM\n",
       1,
       e + ends_early("M") + extract_summary(0),
       255,
       {{"M", ""}}},
      {"size 0 at offset 0x7FFFFFFF",
       single("M", 0, 0x7FFFFFFF, "data"),
       "0\tM\n",
       1,
       e + ends_early("M") + extract_summary(0),
       255,
       {{"M", ""}}},
      {"size 0 exactly at the end",
       single("M", 0, start + 4, "data"),
       "0\tM\n",
       1,
       e + kComplete + extract_summary(1),
       0,
       {{"M", ""}}},
      {"offset into the directory",
       single("M", 20, 4, ""),
       "0\tM\n",
       1,
       e + kComplete + extract_summary(1),
       0,
       {{"M", single("M", 20, 4, "").substr(4)}}},
      {"overlapping members",
       archive_of({{"A", 6, data_start(2)}, {"B", 6, data_start(2) + 2}}, "abcdefgh"),
       "0\tA\n1\tB\n",
       2,
       extracting("A", 0, 2) + kComplete + extracting("B", 1, 2) + kComplete + extract_summary(2),
       0,
       {{"A", "abcdef"}, {"B", "cdefgh"}}},
  };
}

std::vector<LoadableCase> name_cases() {
  const std::string ff = twelve_ff();
  const std::string controls = "\x01\x02\x1b\x7f";
  // Extraction of A, then the bad middle entry, then B, when the middle one
  // is skipped; and when it stops the run.
  const auto skipped = [](const std::string& name) {
    // B keeps number 2 and is still written, so the summary says 2, though the status is 255.
    return extracting("A", 0, 3) + kComplete + unsafe(name) + extracting("B", 2, 3) + kComplete +
           extract_summary(2);
  };
  // B is never reached: the summary counts only A, and only A's file is left.
  const auto stopped = [](const std::string& name) {
    return extracting("A", 0, 3) + kComplete + cannot_create(name) + extract_summary(1);
  };
  // Listing judges no name: unsafe and empty ones are written with their bytes unchanged, and the
  // status stays 0.
  const auto listed = [](const std::string& name) { return "0\tA\n1\t" + name + "\n2\tB\n"; };
  const Files a_and_b = {{"A", "aa"}, {"B", "bb"}};
  // The empty name and "." pass as safe but cannot be created, so they stop the run; the others
  // are refused by name and skipped. "a/../../x" starts with a harmless component yet climbs out
  // of the work directory, and no directory "a" may be left by it.
  return {
      {"twelve 0xFF bytes",
       between_good_ones(ff),
       listed(ff),
       3,
       extracting("A", 0, 3) + kComplete + extracting(ff, 1, 3) + kComplete +
           extracting("B", 2, 3) + kComplete + extract_summary(3),
       0,
       {{"A", "aa"}, {ff, "ab"}, {"B", "bb"}}},
      {"control characters",
       between_good_ones(controls),
       listed(controls),
       3,
       // Printed with each control byte as '?', written with the bytes as they are.
       extracting("A", 0, 3) + kComplete + extracting("????", 1, 3) + kComplete +
           extracting("B", 2, 3) + kComplete + extract_summary(3),
       0,
       {{"A", "aa"}, {controls, "ab"}, {"B", "bb"}}},
      {"empty name", between_good_ones(""), listed(""), 3, stopped(""), 255, {{"A", "aa"}}},
      {"\".\"", between_good_ones("."), listed("."), 3, stopped("."), 255, {{"A", "aa"}}},
      // ".." is a parent-directory step like the others below.
      {"\"..\"", between_good_ones(".."), listed(".."), 3, skipped(".."), 255, a_and_b},
      {"\"/x\"", between_good_ones("/x"), listed("/x"), 3, skipped("/x"), 255, a_and_b},
      {"\"../x\"", between_good_ones("../x"), listed("../x"), 3, skipped("../x"), 255, a_and_b},
      {"\"a/../../x\"", between_good_ones("a/../../x"), listed("a/../../x"), 3,
       skipped("a/../../x"), 255, a_and_b},
  };
}

void check_loadable(const LoadableCase& row) {
  SCOPED_TRACE(row.title);
  const Outcome listed = run_on(row.archive, {});
  EXPECT_EQ(listed.out, header_text() + list_summary(row.entries));
  EXPECT_EQ(listed.status, 0);
  // The parentheses keep the macro from splitting its argument at the comma inside the braces.
  // Comparing whole maps also fails on a file that should not be there.
  EXPECT_EQ(listed.files, (Files{{kList, row.list}}));
  const Outcome extracted = run_on(row.archive, {"*"});
  EXPECT_EQ(extracted.out, header_text() + row.extract_out);
  EXPECT_EQ(extracted.status, row.extract_status);
  EXPECT_EQ(extracted.files, row.extract_files);
}

TEST(MalformedArchive, SizesAndOffsets) {
  for (const LoadableCase& row : size_and_offset_cases()) {
    check_loadable(row);
  }
}

TEST(MalformedArchive, Names) {
  // The machine may already have a /x, so the test compares before and after instead of requiring
  // that there is none.
  const bool root_x_existed = file_exists("/x");
  for (const LoadableCase& row : name_cases()) {
    check_loadable(row);
  }
  // run_on() looks only inside its temporary root, so a file written through the absolute name
  // would go unnoticed without this.
  EXPECT_EQ(file_exists("/x"), root_x_existed);
}

}  // namespace
