// Damaged archives end to end, on every runner, Wine's too: what the tool
// prints, its exit status and every file it leaves, in list mode and in
// extract mode with '*'. The archives are built field by field
// (tools/arc_writer.h).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/damaged_archives.h"
#include "tests/support/prelude.h"

namespace {

using arc_writer::archive_of;
using arc_writer::data_start;

constexpr char kArchive[] = "T.ARC";

class Damaged : public test_support::RunnerTest {
 protected:
  // Runs zorarc on `archive` with `args` after its name, in a fresh
  // sandbox, and checks the output after the banner and title, the status,
  // and that the sandbox holds the unchanged archive and `files` (from the
  // current directory) and nothing else.
  void check_run(const std::string& archive, const std::vector<std::string>& args,
                 const std::string& body, int status, const Tree& files) const {
    Sandbox box;
    write_file(box.file(kArchive), archive);
    std::vector<std::string> all_args = {kArchive};
    all_args.insert(all_args.end(), args.begin(), args.end());
    const auto result = run(all_args, box.cwd());
    EXPECT_EQ(status, result.status);
    EXPECT_EQ(output(body), result.out);
    Tree expected = {{"work", dir_node()}, {std::string("work/") + kArchive, file_node(archive)}};
    for (const auto& file : files) {
      expected["work/" + file.first] = file.second;
    }
    EXPECT_EQ(expected, tree_of(box.root()));
  }

  // An archive whose directory loads: list mode writes the names, whatever
  // the sizes and offsets say; extraction with '*' gives `body`.
  void check_loadable(const std::string& archive, int count, const std::string& list,
                      const std::string& body, int status, const Tree& files) const {
    {
      SCOPED_TRACE("list mode");
      check_run(archive, {}, says.list_summary(count), 0, {{"T.lst", file_node(text_file(list))}});
    }
    SCOPED_TRACE("extract mode");
    check_run(archive, {"*"}, body, status, files);
  }
};

TEST_P(Damaged, DirectoryThatDoesNotLoadFailsBothModes) {
  for (const test_support::UnloadableArchive& row : test_support::unloadable_archives()) {
    SCOPED_TRACE(row.label);
    check_run(row.bytes, {}, says.load_failed(), kExitFailed, {});
    check_run(row.bytes, {"*"}, says.load_failed(), kExitFailed, {});
  }
  // POSIX lets fopen open a directory, and reading it fails; Windows
  // cannot open it.
  SCOPED_TRACE("the archive is a directory");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kArchive}, std::vector<std::string>{kArchive, "*"}}) {
    Sandbox box;
    make_dir(box.file(kArchive));
    const auto result = run(args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(on_system(says.load_failed(), says.cannot_open(kArchive))), result.out);
    EXPECT_EQ((Tree{{"work", dir_node()}, {std::string("work/") + kArchive, dir_node()}}),
              tree_of(box.root()));
  }
}

TEST_P(Damaged, DataThatEndsEarlyIsToldAndTheNextEntryFollows) {
  // Entry 0, BAD.BIN, is `size` bytes at `offset`, and the archive ends
  // after `after` bytes of it; entry 1, OK.TXT, lies whole before it.
  struct Row {
    const char* label;
    std::int64_t size;
    std::int64_t offset;  // kAfterOk: right after OK.TXT's data
    std::int64_t after;
    std::string progress;
    std::int64_t left;  // bytes BAD.BIN holds afterwards
  };
  constexpr std::int64_t kAfterOk = -7;
  const std::int64_t past_end = data_start(2) + 10 + 5000;
  const Row rows[] = {
      {"data runs past the end", 3000, kAfterOk, 2500, "( 0%)\r(34%)\r(68%)\r", 2500},
      {"data ends on a chunk boundary", 3000, kAfterOk, 2048, "( 0%)\r(34%)\r", 2048},
      {"one byte of data", 3000, kAfterOk, 1, "( 0%)\r", 1},
      {"one byte short of a whole chunk", 1024, kAfterOk, 1023, "( 0%)\r", 1023},
      {"largest size", INT32_MAX, kAfterOk, 4, "( 0%)\r", 4},
      {"offset at the end of the file", 10, kAfterOk, 0, "", 0},
      {"offset past the end", 10, past_end, 0, "", 0},
      {"largest offset", 10, INT32_MAX, 0, "", 0},
      {"negative offset", 10, -1, 0, "", 0},
      {"most negative offset", 10, INT32_MIN, 0, "", 0},
      {"negative size", -1, kAfterOk, 100, "", 0},
      {"most negative size", INT32_MIN, kAfterOk, 100, "", 0},
      {"cut 100 bytes into the second MiB", 3000000, kAfterOk, 1048676,
       test_support::progress_lines(3000000, 1048676), 1048676},
      {"cut after exactly one MiB", 3000000, kAfterOk, 1048576,
       test_support::progress_lines(3000000, 1048576), 1048576},
  };
  const std::string ok = member_bytes(10, 5);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string bad = member_bytes(static_cast<std::size_t>(row.after), 6);
    const std::int64_t offset = row.offset == kAfterOk ? data_start(2) + 10 : row.offset;
    check_loadable(
        archive_of({{"BAD.BIN", row.size, offset}, {"OK.TXT", 10, data_start(2)}}, ok + bad), 2,
        "0\tBAD.BIN\n1\tOK.TXT\n",
        says.extracting("BAD.BIN", 0, 2) + says.text(row.progress) + says.ends_early("BAD.BIN") +
            says.extracting("OK.TXT", 1, 2) + says.done() + says.extract_summary(1),
        kExitFailed,
        {{"BAD.BIN", file_node(bad.substr(0, static_cast<std::size_t>(row.left)))},
         {"OK.TXT", file_node(ok)}});
  }
}

// An empty member needs no byte, but its offset must still lie in the
// archive, its end included; elsewhere it is data that ends early.
TEST_P(Damaged, EmptyEntriesAreCompleteOnlyInsideTheArchive) {
  struct Row {
    const char* label;
    std::int64_t offset;
    bool complete;
  };
  const std::int64_t end = data_start(9) + 1;  // the archive holds one byte of data
  const Row rows[] = {
      {"offset -1", -1, false},
      {"most negative offset", INT32_MIN, false},
      {"offset 0", 0, true},
      {"the last byte", end - 1, true},
      {"the archive's size: its end", end, true},
      {"one past the end", end + 1, false},
      {"far past the end", 1 << 30, false},
      {"largest offset", INT32_MAX, false},
  };
  std::vector<arc_writer::Field> fields;
  std::string list;
  std::string body;
  Tree files;
  int completed = 0;
  const int count = static_cast<int>(sizeof rows / sizeof rows[0]) + 1;
  for (const Row& row : rows) {
    const std::string name = "E" + std::to_string(fields.size());
    fields.push_back({name, 0, row.offset});
    list += std::to_string(fields.size() - 1) + "\t" + name + "\n";
    body += says.extracting(name, static_cast<int>(fields.size() - 1), count) +
            (row.complete ? says.done() : says.ends_early(name));
    files[name] = file_node("");
    completed += row.complete ? 1 : 0;
  }
  // The one byte, so that the archive's end is not its directory's.
  fields.push_back({"X", 1, end - 1});
  list += std::to_string(count - 1) + "\tX\n";
  body += says.extracting("X", count - 1, count) + says.done();
  files["X"] = file_node("x");
  check_loadable(archive_of(fields, "x"), count, list, body + says.extract_summary(completed + 1),
                 kExitFailed, files);
}

TEST_P(Damaged, DataIsTakenWhereverTheOffsetsPoint) {
  const std::string data = member_bytes(150, 4);
  const std::int64_t at = data_start(2);
  {
    SCOPED_TRACE("data blocks overlapping and out of order");
    check_loadable(archive_of({{"X", 100, at + 50}, {"Y", 100, at}}, data), 2, "0\tX\n1\tY\n",
                   says.extracting("X", 0, 2) + says.done() + says.extracting("Y", 1, 2) +
                       says.done() + says.extract_summary(2),
                   0, {{"X", file_node(data.substr(50))}, {"Y", file_node(data.substr(0, 100))}});
  }
  SCOPED_TRACE("an offset into the directory");
  const std::string archive = archive_of({{"M", 20, 4}}, "");
  check_loadable(archive, 1, "0\tM\n",
                 says.extracting("M", 0, 1) + says.done() + says.extract_summary(1), 0,
                 {{"M", file_node(archive.substr(4))}});
}

INSTANTIATE_TEST_SUITE_P(Runners, Damaged, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

}  // namespace
