// Extraction end to end, under both console encodings: the progress lines,
// the summary, the exit status and every file left, for each shape of entry
// and each problem an entry can have. Each run happens one directory below
// a fresh temporary directory, which must hold nothing else afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using test_support::build_archive;
using test_support::encoding_name;
using test_support::file_exists;
using test_support::kExitFailed;
using test_support::list_dir;
using test_support::make_dir;
using test_support::member_bytes;
using test_support::read_file;
using test_support::Sandbox;
using test_support::sorted;
using test_support::write_file;

using Names = std::vector<std::string>;

// The name is at once the command's argument, the file on disk and, in
// ArchiveItselfIsNeverWritten, an entry's name. That test also spells it out as "./T.ARC", which
// has to follow any change made here.
constexpr char kArchive[] = "T.ARC";
// Passed in place of "*" to select by list. It must not begin with '*', since such an argument
// selects every entry.
constexpr char kList[] = "SEL.lst";

// ---- Expected texts, in UTF-8 ----------------------------------------------

std::string extracting(const std::string& name, int number, int count) {
  // The number is the entry's zero-based place in the directory, so the last of three shows (2/3).
  // An entry that is refused still uses up its number: after a refused first entry the next one
  // shows (1/2).
  return name + "を取り出しています(" + std::to_string(number) + "/" + std::to_string(count) +
         ")...\n";
}
// Ends in a newline, whereas the unfinished shares end in \r and are overwritten on a console. An
// empty member gets this line too, without any share before it.
constexpr char kDone[] = "(100%)\n";
// Counts completed entries, not files: two entries of one name give 2 although one file is left,
// and a member that ended early adds nothing.
std::string summary(int completed) {
  return "\n全部で" + std::to_string(completed) + "個のファイルを出力しました.\n";
}
// Follows the entry's progress line and whatever shares were shown, and extraction then goes on
// with the next entry.
std::string ends_early(const std::string& name) {
  return "ファイル[" + name + "]のデータが途中で終わっています.\n";
}
// Stands in place of the entry's progress line, not after it, because the output is created before
// that line is printed. Extraction stops here, leaving the summary to follow.
std::string cannot_create(const std::string& name) {
  return "ファイル[" + name + "]を作成できません.\n";
}
// Comes after the progress line and the shares of the chunks that were written whole. Like a
// failed creation, it ends the extraction.
std::string cannot_write(const std::string& name) {
  return "ファイル[" + name + "]に書き込めません.\n";
}
// Replaces the progress line as a failed creation does, but the entries after it are still
// extracted.
std::string unsafe_name(const std::string& name) {
  return "ファイル[" + name + "]は安全でない名前のため取り出しません.\n";
}
std::string archive_itself(const std::string& name) {
  return "ファイル[" + name + "]はアーカイブ自身のため取り出しません.\n";
}

// The progress of a copy through one 1024-byte buffer, for an entry of
// `size` bytes (more than 0) of which the archive holds `readable`: a line
// per chunk that does not finish the file, showing the share written before
// the chunk, and the 100% line when a chunk finishes it. The short rows of
// the tables spell these lines out; this serves the members of megabytes.
std::string chunk_lines(std::int64_t size, std::int64_t readable) {
  std::string lines;
  for (std::int64_t written = 0; written < readable; written += 1024) {
    // True when this chunk holds all that the file still lacks. With size and readable both 3000,
    // the third pass has 952 bytes to read and 952 missing, so the 100% line ends the text. With
    // readable 2500 it has 452 against 952, so 68% is shown and the loop runs out without a 100%
    // line.
    if (std::min<std::int64_t>(1024, readable - written) >= size - written) {
      return lines + kDone;
    }
    char line[16];
    // The share is taken before the chunk is added, so the first line is always ( 0%); the width
    // of 2 supplies that space.
    std::snprintf(line, sizeof line, "(%2.0f%%)\r",
                  static_cast<double>(written) * 100.0 / static_cast<double>(size));
    lines += line;
  }
  return lines;
}

// ---- Archives --------------------------------------------------------------

struct Field {
  std::string name;
  // Written as given and never checked against the data, so a row can claim more bytes than the
  // archive holds, or a negative count.
  std::int64_t size;
  std::int64_t offset;  // from the start of the archive
};

// The count and the directory of `fields`, then `data`.
std::string archive_of(const std::vector<Field>& fields, const std::string& data) {
  std::string bytes;
  arc_writer::put_int32(&bytes, static_cast<std::int64_t>(fields.size()));
  for (const Field& field : fields) {
    arc_writer::put_entry(&bytes, field.name, field.size, field.offset);
  }
  // Nothing separates the directory from the data, so offsets have to allow for the directory:
  // with two entries the data begins at 4 + 20 * 2 = 44.
  return bytes + data;
}

// Where the data of an archive of `count` entries begins.
constexpr std::int64_t data_start(std::int64_t count) { return 4 + 20 * count; }

// ---- Runs ------------------------------------------------------------------

struct File {
  std::string name;  // from the current directory
  std::string bytes;
};

// One run and all it must leave behind. The tables fill it by position, so a new field belongs at
// the end with a default; one put in the middle would shift the values of the rows that spell out
// the later fields.
struct Case {
  const char* label;
  std::string archive;  // kArchive, in the current directory
  std::string body;     // the output after the banner and title, in UTF-8
  int status;
  // Every file the run leaves besides the archive and the list.
  std::vector<File> files;
  Names args = {"*"};          // after the archive
  // An empty string is not the same as nullptr: it makes an empty list, which selects nothing and
  // still exits with 0.
  const char* list = nullptr;  // the contents of kList, made when given
  Names directories = {};      // made in the current directory first
  // Negative stands for no limit, because 0 is a real limit that one row of the write failures
  // uses.
  std::int64_t file_size_limit = -1;
  Names pipes = {};  // named pipes made in the current directory first
};

// Equal bytes, told without printing megabytes when they differ.
void expect_bytes(const std::string& expected, const std::string& path) {
  // Checked first so that a missing file is reported by its path, and not as a difference in
  // content.
  if (!file_exists(path)) {
    ADD_FAILURE() << path << " is missing";
    return;
  }
  const std::string actual = read_file(path);
  // The form with four iterators stops at the end of the shorter range, so a truncated file is
  // safe to compare; the offset reported is then its length.
  const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  EXPECT_TRUE(expected == actual) << path << ": " << actual.size() << " bytes, " << expected.size()
                                  << " expected, first difference at "
                                  << (differ.first - expected.begin());
}

// Runs a Case under the encoding of the test's parameter. Tests that need links, or an archive
// elsewhere, build their own Sandbox and repeat the checks they need.
class Extraction : public test_support::EncodingTest {
 protected:
  // Sets up the directory, runs once, then compares status, output, file contents and finally the
  // listing. A failed ASSERT returns from this method alone, so the caller's loop still goes on to
  // its next case.
  void check(const Case& c) const {
    SCOPED_TRACE(c.label);
    Sandbox box;
    // Collects the names expected at the top of the current directory. Whatever is made before the
    // run is added as well, so the final listing can be compared exactly and any stray output
    // shows.
    Names names = {kArchive};
    for (const std::string& directory : c.directories) {
      make_dir(box.file(directory));
      names.push_back(directory);
    }
    for (const std::string& pipe : c.pipes) {
      ASSERT_EQ(0, mkfifo(box.file(pipe).c_str(), 0666));
      names.push_back(pipe);
    }
    write_file(box.file(kArchive), c.archive);
    if (c.list != nullptr) {
      write_file(box.file(kList), c.list);
      names.emplace_back(kList);
    }
    Names args = {kArchive};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = run(args, box.cwd(), c.file_size_limit);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(output(c.body), result.out);
    // The run must leave the archive as it was, whatever its entries are called.
    expect_bytes(c.archive, box.file(kArchive));
    for (const File& file : c.files) {
      expect_bytes(file.bytes, box.file(file.name));
      // The listing shows only the top level, so SUB/IN.TXT counts as SUB. A name without a slash
      // stays whole, since find then gives npos.
      names.push_back(file.name.substr(0, file.name.find('/')));
    }
    names = sorted(names);
    // unique drops only neighbours that are equal, hence the sort before it. SUB occurs twice when
    // it was made beforehand and also holds an extracted file.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names, list_dir(box.cwd()));
    // The current directory is "work" inside the root, so an output that climbed out through ".."
    // would appear here beside it.
    EXPECT_EQ(Names{"work"}, list_dir(box.root()));
  }
};

// One member of `size` bytes, extracted whole with `progress`.
Case whole_member(const char* label, std::size_t size, const std::string& progress) {
  const std::string data = member_bytes(size, static_cast<unsigned>(size));
  return {label,
          build_archive({{"M.BIN", data}}),
          extracting("M.BIN", 0, 1) + progress + summary(1),
          0,
          {{"M.BIN", data}}};
}

// Sizes around multiples of 1024 show that a share is printed only for a chunk that leaves
// something to write: 1024 bytes go straight to 100%, while 1025 show ( 0%) first.
TEST_P(Extraction, ProgressLinesFollowTheChunks) {
  const Case cases[] = {
      whole_member("0 bytes", 0, kDone),
      whole_member("1 byte", 1, kDone),
      whole_member("1023 bytes", 1023, kDone),
      whole_member("1024 bytes", 1024, kDone),
      whole_member("1025 bytes", 1025, "( 0%)\r(100%)\n"),
      whole_member("2048 bytes", 2048, "( 0%)\r(100%)\n"),
      whole_member("3000 bytes", 3000, "( 0%)\r(34%)\r(100%)\n"),
      // Every other share is an exact half, rounded to even: 2.5 shows 2, 7.5 shows 8.
      whole_member("40,960 bytes", 40960,
                   "( 0%)\r( 2%)\r( 5%)\r( 8%)\r(10%)\r(12%)\r(15%)\r(18%)\r(20%)\r(22%)\r"
                   "(25%)\r(28%)\r(30%)\r(32%)\r(35%)\r(38%)\r(40%)\r(42%)\r(45%)\r(48%)\r"
                   "(50%)\r(52%)\r(55%)\r(58%)\r(60%)\r(62%)\r(65%)\r(68%)\r(70%)\r(72%)\r"
                   "(75%)\r(78%)\r(80%)\r(82%)\r(85%)\r(88%)\r(90%)\r(92%)\r(95%)\r(100%)\n"),
      whole_member("2 MiB and a byte", 2097153, chunk_lines(2097153, 2097153)),
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST_P(Extraction, EntriesAndSelections) {
  const std::string a = member_bytes(10, 1);
  const std::string b = member_bytes(100, 2);
  const std::string c3072 = member_bytes(3072, 3);
  const std::string abc = build_archive({{"A.TXT", a}, {"B.BIN", b}, {"C.BIN", c3072}});
  const std::string all_three = extracting("A.TXT", 0, 3) + kDone + extracting("B.BIN", 1, 3) +
                                kDone + extracting("C.BIN", 2, 3) + "( 0%)\r(33%)\r(100%)\n" +
                                summary(3);
  const std::vector<File> abc_files = {{"A.TXT", a}, {"B.BIN", b}, {"C.BIN", c3072}};
  const std::string overlap = member_bytes(150, 4);
  // The block starts at 44 and is 150 bytes long. X takes bytes 94 to 193 and Y bytes 44 to 143,
  // so they share 50 bytes and the first entry lies further on.
  const std::int64_t at = data_start(2);
  // Four entries put the data at 84, and the single byte "x" ends the archive at 85. E0 therefore
  // points at that byte and E1 exactly at the end, both complete; the other two offsets lie
  // outside, and their files are still created, empty.
  const std::int64_t end_of_four = data_start(4) + 1;
  const Case cases[] = {
      // C.BIN, a multiple of 1024, ends exactly at the end of the file.
      {"'*' selects every entry", abc, all_three, 0, abc_files},
      {"so does any argument beginning with '*'", abc, all_three, 0, abc_files, {"*.lst"}},
      {"a third argument is ignored", abc, all_three, 0, abc_files, {"*", "B.BIN"}},
      {"a list picks entries, extraction follows entry numbers",
       abc,
       extracting("A.TXT", 0, 3) + kDone + extracting("C.BIN", 2, 3) + "( 0%)\r(33%)\r(100%)\n" +
           summary(2),
       0,
       {{"A.TXT", a}, {"C.BIN", c3072}},
       {kList},
       "2\tC.BIN\r\n0\tA.TXT\r\n"},
      {"a list naming nothing", abc, summary(0), 0, {}, {kList}, ""},
      {"two entries with one name: the later wins, both count",
       build_archive({{"DUP", b}, {"DUP", a}}),
       extracting("DUP", 0, 2) + kDone + extracting("DUP", 1, 2) + kDone + summary(2),
       0,
       {{"DUP", a}}},
      {"data blocks overlapping and out of order",
       archive_of({{"X", 100, at + 50}, {"Y", 100, at}}, overlap),
       extracting("X", 0, 2) + kDone + extracting("Y", 1, 2) + kDone + summary(2),
       0,
       {{"X", overlap.substr(50)}, {"Y", overlap.substr(0, 100)}}},
      {"empty members are complete where their offsets lie in the archive, its end included",
       archive_of(
           {{"E0", 0, end_of_four - 1}, {"E1", 0, end_of_four}, {"E2", 0, 1 << 30}, {"E3", 0, -5}},
           "x"),
       extracting("E0", 0, 4) + kDone + extracting("E1", 1, 4) + kDone + extracting("E2", 2, 4) +
           ends_early("E2") + extracting("E3", 3, 4) + ends_early("E3") + summary(2),
       kExitFailed,
       {{"E0", ""}, {"E1", ""}, {"E2", ""}, {"E3", ""}}},
      {"a name in a folder that exists",
       build_archive({{"SUB/IN.TXT", a}}),
       extracting("SUB/IN.TXT", 0, 1) + kDone + summary(1),
       0,
       {{"SUB/IN.TXT", a}},
       {"*"},
       nullptr,
       {"SUB"}},
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST_P(Extraction, DataThatEndsEarlyIsToldAndTheNextEntryFollows) {
  // Entry 0, BAD.BIN, is `size` bytes at `offset`, and the archive ends
  // after `after` bytes of it; entry 1, OK.TXT, lies whole before it.
  struct Row {
    const char* label;
    std::int64_t size;
    std::int64_t offset;  // kAfterOk: right after OK.TXT's data
    std::int64_t after;
    std::string progress;
    // Can be less than `after`: with a negative size, 100 bytes lie at the offset and none of them
    // is written.
    std::int64_t left;  // bytes BAD.BIN holds afterwards
  };
  // A marker that is swapped for the real offset, 54, before the archive is built. No row may use
  // -7 as an offset of its own.
  constexpr std::int64_t kAfterOk = -7;
  // OK.TXT's data ends at 54, which is also the end of the archive when `after` is 0, so this
  // offset, 5054, lies well beyond it.
  const std::int64_t past_end = data_start(2) + 10 + 5000;
  const Row rows[] = {
      {"data runs past the end", 3000, kAfterOk, 2500, "( 0%)\r(34%)\r(68%)\r", 2500},
      {"data ends on a chunk boundary", 3000, kAfterOk, 2048, "( 0%)\r(34%)\r", 2048},
      {"one byte of data", 3000, kAfterOk, 1, "( 0%)\r", 1},
      {"one byte short of a whole chunk", 1024, kAfterOk, 1023, "( 0%)\r", 1023},
      {"offset at the end of the file", 10, kAfterOk, 0, "", 0},
      {"offset past the end", 10, past_end, 0, "", 0},
      {"largest offset", 10, INT32_MAX, 0, "", 0},
      {"negative offset", 10, -1, 0, "", 0},
      {"most negative offset", 10, INT32_MIN, 0, "", 0},
      {"negative size", -1, kAfterOk, 100, "", 0},
      {"most negative size", INT32_MIN, kAfterOk, 100, "", 0},
      {"cut 100 bytes into the second MiB", 3000000, kAfterOk, 1048676,
       chunk_lines(3000000, 1048676), 1048676},
      {"cut after exactly one MiB", 3000000, kAfterOk, 1048576, chunk_lines(3000000, 1048576),
       1048576},
  };
  const std::string ok = member_bytes(10, 5);
  for (const Row& row : rows) {
    const std::string bad = member_bytes(static_cast<std::size_t>(row.after), 6);
    const std::int64_t offset = row.offset == kAfterOk ? data_start(2) + 10 : row.offset;
    // OK.TXT comes second in the directory but first in the data, so cutting the archive inside
    // BAD.BIN leaves it whole. Its extraction proves that the run went on.
    check({row.label,
           archive_of({{"BAD.BIN", row.size, offset}, {"OK.TXT", 10, data_start(2)}}, ok + bad),
           extracting("BAD.BIN", 0, 2) + row.progress + ends_early("BAD.BIN") +
               extracting("OK.TXT", 1, 2) + kDone + summary(1),
           kExitFailed,
           {{"BAD.BIN", bad.substr(0, static_cast<std::size_t>(row.left))}, {"OK.TXT", ok}}});
  }
}

TEST_P(Extraction, OutputThatCannotBeCreatedStopsExtraction) {
  const std::string a = member_bytes(10, 7);
  const std::string c = member_bytes(20, 8);
  // A.TXT, the entry that cannot be created, C.TXT.
  auto stops_at = [&](const char* label, const std::string& name) {
    // A.TXT completes before the failure, which makes the summary 1. C.TXT is sound, yet must
    // appear neither in the output nor among the files.
    return Case{label,
                build_archive({{"A.TXT", a}, {name, c}, {"C.TXT", c}}),
                extracting("A.TXT", 0, 3) + kDone + cannot_create(name) + summary(1),
                kExitFailed,
                {{"A.TXT", a}}};
  };
  Case directory = stops_at("name of an existing directory", "SUB");
  directory.directories = {"SUB"};
  // Opening a pipe for writing normally waits for a reader. None ever comes here, so an extraction
  // that waited would hang the test instead of reporting the failure.
  Case pipe = stops_at("name of a pipe that nobody reads", "P");
  pipe.pipes = {"P"};
  const Case cases[] = {
      stops_at("empty name", ""),
      directory,
      stops_at("folder that does not exist", "NODIR/X.TXT"),
      pipe,
      {"the first entry: nothing completed",
       build_archive({{"", a}, {"C.TXT", c}}),
       cannot_create("") + summary(0),
       kExitFailed,
       {}},
  };
  for (const Case& row : cases) {
    check(row);
  }
}

// A share is printed once its chunk is written, though it tells the state before it. With a limit
// of 1500, the first 1024 bytes succeed and show ( 0%); the second chunk gets 476 bytes down and
// fails, so (34%) never appears, but the partial file stays.
TEST_P(Extraction, WriteFailureStopsExtraction) {
  const std::string a = member_bytes(100, 9);
  const std::string b = member_bytes(3000, 10);
  const Case cases[] = {
      {"the file size limit falls in the first chunk",
       build_archive({{"A.TXT", a}, {"B.BIN", b}, {"C.TXT", a}}),
       extracting("A.TXT", 0, 3) + kDone + extracting("B.BIN", 1, 3) + cannot_write("B.BIN") +
           summary(1),
       kExitFailed,
       {{"A.TXT", a}, {"B.BIN", b.substr(0, 500)}},
       {"*"},
       nullptr,
       {},
       500},
      {"the limit falls after two whole chunks: their lines, none for the failed one",
       build_archive({{"B.BIN", b}, {"C.TXT", a}}),
       extracting("B.BIN", 0, 2) + "( 0%)\r(34%)\r" + cannot_write("B.BIN") + summary(0),
       kExitFailed,
       {{"B.BIN", b.substr(0, 2048)}},
       {"*"},
       nullptr,
       {},
       2048},
      {"the limit falls inside the second chunk",
       build_archive({{"B.BIN", b}, {"C.TXT", a}}),
       extracting("B.BIN", 0, 2) + "( 0%)\r" + cannot_write("B.BIN") + summary(0),
       kExitFailed,
       {{"B.BIN", b.substr(0, 1500)}},
       {"*"},
       nullptr,
       {},
       1500},
      {"no byte may be written: an empty member still completes",
       build_archive({{"E", ""}, {"B.BIN", b}, {"C.TXT", a}}),
       extracting("E", 0, 3) + kDone + extracting("B.BIN", 1, 3) + cannot_write("B.BIN") +
           summary(1),
       kExitFailed,
       {{"E", ""}, {"B.BIN", ""}},
       {"*"},
       nullptr,
       {},
       0},
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST_P(Extraction, LinksOfAMembersNameAreReplacedNotFollowed) {
  const std::string member = member_bytes(3000, 16);
  // One target exists and the other does not. Following the first would overwrite VICTIM;
  // following the second would create MISSING outside the current directory.
  for (const char* target : {"../VICTIM", "../MISSING"}) {
    SCOPED_TRACE(target);
    Sandbox box;
    const std::string victim = "outside the current directory";
    write_file(box.root() + "/VICTIM", victim);
    ASSERT_EQ(0, ::symlink(target, box.file("L.TXT").c_str()));
    write_file(box.file(kArchive), build_archive({{"L.TXT", member}}));
    const auto result = run({kArchive, "*"}, box.cwd());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(output(extracting("L.TXT", 0, 1) + "( 0%)\r(34%)\r" + kDone + summary(1)),
              result.out);
    struct stat status {};
    // lstat looks at the name itself; stat would follow a link that was left in place and could
    // report a regular file all the same.
    ASSERT_EQ(0, lstat(box.file("L.TXT").c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    expect_bytes(member, box.file("L.TXT"));
    expect_bytes(victim, box.root() + "/VICTIM");
    // Would show MISSING if the dangling link had been followed.
    EXPECT_EQ((Names{"VICTIM", "work"}), list_dir(box.root()));
  }
}

TEST_P(Extraction, NamesThatWouldLeaveTheDirectoryAreSkipped) {
  const std::string ok = member_bytes(10, 11);
  constexpr char kAbsolute[] = "/tmp/zrc.out";
  // A ".." component is refused wherever it leads: SUB/../Y would land inside the current
  // directory and is skipped like the rest. SUB is made for each row, so these paths could really
  // be resolved.
  const char* const unsafe[] = {"../ESC.TXT", kAbsolute, "SUB/../../X", "..", "SUB/..", "SUB/../Y"};
  std::remove(kAbsolute);  // left by a faulty build, it would blame this one
  for (const char* name : unsafe) {
    check({name,
           build_archive({{name, member_bytes(10, 12)}, {"OK.TXT", ok}}),
           unsafe_name(name) + extracting("OK.TXT", 1, 2) + kDone + summary(1),
           kExitFailed,
           {{"OK.TXT", ok}},
           {"*"},
           nullptr,
           {"SUB"}});
  }
  // This path lies outside the sandbox, where the listings made by check cannot see it.
  EXPECT_FALSE(file_exists(kAbsolute));
  std::remove(kAbsolute);
  // Dots that are not a whole component are ordinary names.
  check({"dots inside names",
         build_archive({{"..A", ok}, {"A..", ok}, {"...", ok}, {"./DOT", ok}}),
         extracting("..A", 0, 4) + kDone + extracting("A..", 1, 4) + kDone +
             extracting("...", 2, 4) + kDone + extracting("./DOT", 3, 4) + kDone + summary(4),
         0,
         {{"..A", ok}, {"A..", ok}, {"...", ok}, {"DOT", ok}}});
}

TEST_P(Extraction, ArchiveItselfIsNeverWritten) {
  // A link to the archive is treated unlike the links in the test above: it is neither replaced
  // nor written through, but refused, and stays in place.
  enum class Link { kNone, kHard, kSymbolic };
  struct Row {
    const char* label;
    const char* entry_name;
    Link link;  // made from entry_name to the archive
  };
  const Row rows[] = {
      {"the archive's own name", kArchive, Link::kNone},
      {"another spelling", "./T.ARC", Link::kNone},
      {"a hard link to it", "H.ARC", Link::kHard},
      {"a symbolic link to it", "S.ARC", Link::kSymbolic},
  };
  const std::string ok = member_bytes(10, 13);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    const std::string archive =
        build_archive({{row.entry_name, member_bytes(50, 14)}, {"OK.TXT", ok}});
    write_file(box.file(kArchive), archive);
    // The two spellings without a link add no name, as they mean the archive itself; each link
    // adds its own, since it must still be there after the run.
    Names names = {kArchive, "OK.TXT"};
    const std::string link = box.file(row.entry_name);
    if (row.link == Link::kHard) {
      ASSERT_EQ(0, ::link(box.file(kArchive).c_str(), link.c_str()));
      names.emplace_back(row.entry_name);
    } else if (row.link == Link::kSymbolic) {
      ASSERT_EQ(0, ::symlink(kArchive, link.c_str()));
      names.emplace_back(row.entry_name);
    }
    const auto result = run({kArchive, "*"}, box.cwd());
    // One refused entry makes the status a failure even though OK.TXT is extracted after it.
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(
        output(archive_itself(row.entry_name) + extracting("OK.TXT", 1, 2) + kDone + summary(1)),
        result.out);
    expect_bytes(archive, box.file(kArchive));
    expect_bytes(ok, box.file("OK.TXT"));
    EXPECT_EQ(sorted(names), list_dir(box.cwd()));
    EXPECT_EQ(Names{"work"}, list_dir(box.root()));
  }
  // Identity, not spelling: a file of the archive's name that is another file
  // is an ordinary output.
  Sandbox box;
  const std::string member = member_bytes(50, 15);
  const std::string archive = build_archive({{kArchive, member}});
  // The archive is now in the root, one level above the current directory, so the entry's name
  // leads to a different file. That file is overwritten, while the archive must keep its bytes.
  write_file(box.root() + "/" + kArchive, archive);
  write_file(box.file(kArchive), "another file of that name");
  const auto result = run({std::string("../") + kArchive, "*"}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(extracting(kArchive, 0, 1) + kDone + summary(1)), result.out);
  expect_bytes(member, box.file(kArchive));
  expect_bytes(archive, box.root() + "/" + kArchive);
  EXPECT_EQ((Names{kArchive, "work"}), list_dir(box.root()));
}

// Names are bytes: 表 (0x95 0x5C in Shift_JIS) names the file and shows in the
// progress line unconverted, whatever the console's encoding.
TEST_P(Extraction, NamesArePrintedAndUsedAsTheirBytes) {
  // The second byte of the character is a backslash, which must stay part of the name and not act
  // as a separator.
  const std::string name = "\x95\x5C.TXT";
  const std::string data = member_bytes(10, 16);
  Sandbox box;
  write_file(box.file(kArchive), build_archive({{name, data}}));
  const auto result = run({kArchive, "*"}, box.cwd());
  EXPECT_EQ(0, result.status);
  // The name is joined in raw, between parts converted to the console's encoding. Passing the
  // whole line through output, as extracting does elsewhere, would treat these Shift_JIS bytes as
  // UTF-8 text.
  EXPECT_EQ(output("") + name + text("を取り出しています(0/1)...\n(100%)\n") + text(summary(1)),
            result.out);
  expect_bytes(data, box.file(name));
  EXPECT_EQ(sorted({kArchive, name}), list_dir(box.cwd()));
}

// Runs every test above once for each console locale, with the encoding's name as the suffix of
// the test.
INSTANTIATE_TEST_SUITE_P(Encodings, Extraction,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
