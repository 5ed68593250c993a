// extract_selected on its own: its results, what it reports, and what
// becomes of the loaded records.
#include "archive/extract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/entry_table.h"
#include "tests/support/layout.h"
#include "tests/support/prelude.h"
#include "tests/support/test_support.h"

namespace {

using test_support::InDirectory;
using test_support::Stream;

// What the report callbacks were told, in order; the report's context.
using Reports = std::vector<std::string>;

void record_started(void* context, const ArchiveEntry& entry, int number, int count) {
  static_cast<Reports*>(context)->push_back("started " + std::string(entry.name) + " " +
                                            std::to_string(number) + "/" + std::to_string(count));
}

void record_progress(void* context, std::int64_t done, std::int64_t size) {
  static_cast<Reports*>(context)->push_back("progress " + std::to_string(done) + "/" +
                                            std::to_string(size));
}

void record_finished(void* context, MemberOutcome outcome, const ArchiveEntry& entry,
                     std::int64_t written) {
  static_cast<Reports*>(context)->push_back("finished " + std::string(entry.name) + " " +
                                            std::to_string(static_cast<int>(outcome)) + " " +
                                            std::to_string(written));
}

// A report that records into `reports`.
ExtractReport recorder(Reports* reports) {
  return {reports, record_started, record_progress, record_finished};
}

std::string outcome_of(MemberOutcome outcome) { return std::to_string(static_cast<int>(outcome)); }

// A loaded table of A, B and C, all selected, released at the end.
struct Loaded {
  explicit Loaded(const std::string& archive) : stream(archive) {
    count = load_directory(table.get(), stream.file);
    for (int i = 0; i < count; ++i) {
      table->slots[i]->selected = 1;
    }
  }

  test_support::OwnedTable table;
  Stream stream;
  int count;
};

const std::vector<test_support::Member>& abc() {
  static const std::vector<test_support::Member> members = {
      {"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}};
  return members;
}

// The archive's count is read again before anything is written: when it
// is not the one loaded, nothing is reported or written, and the records
// stay as loaded for the caller to release.
TEST(ExtractSelected, CountChangedSinceLoadingWritesNothing) {
  struct Case {
    const char* label;
    std::string archive_now;  // what the stream holds at extraction
  };
  const Case cases[] = {
      {"one entry more", packed_layout({{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}, {"D", ""}})},
      {"one entry fewer", packed_layout({{"A", "alpha"}, {"B", "beta"}})},
      {"a negative count", arc_writer::count_only(-3)},
      {"the count cut short", std::string("\x03\x00", 2)},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const InDirectory in(dir.path());
    Loaded loaded(packed_layout(abc()));
    ASSERT_EQ(3, loaded.count);
    const Stream now(c.archive_now);
    Reports reports;
    ExtractOutcome outcome{-1, -1};
    EXPECT_EQ(kExtractCountChanged, extract_selected(loaded.table.get(), loaded.count, now.file,
                                                     recorder(&reports), &outcome));
    EXPECT_EQ(0, outcome.completed);
    EXPECT_EQ(0, outcome.problems);
    EXPECT_EQ(Reports{}, reports);
    EXPECT_EQ(std::vector<std::string>{}, list_dir(dir.path()));
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(nullptr, loaded.table->slots[i]) << "record " << i << " was released";
      EXPECT_EQ(abc()[static_cast<std::size_t>(i)].name, loaded.table->slots[i]->name);
      EXPECT_EQ(1, loaded.table->slots[i]->selected);
    }
  }
}

// An output file that cannot be created stops extraction: the later
// entries are not visited, the files written stay, and every record has
// been released.
TEST(ExtractSelected, StoppedExtractionReleasesTheRecords) {
  TempDir dir;
  const InDirectory in(dir.path());
  make_dir(dir.file("B"));
  Loaded loaded(packed_layout(abc()));
  Reports reports;
  ExtractOutcome outcome{-1, -1};
  EXPECT_EQ(kExtractStopped, extract_selected(loaded.table.get(), loaded.count, loaded.stream.file,
                                              recorder(&reports), &outcome));
  EXPECT_EQ(1, outcome.completed);
  EXPECT_EQ(1, outcome.problems);
  EXPECT_EQ((Reports{"started A 0/3", "progress 0/5", "progress 5/5",
                     "finished A " + outcome_of(MemberOutcome::kComplete) + " 5",
                     "finished B " + outcome_of(MemberOutcome::kCannotCreate) + " 0"}),
            reports);
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), list_dir(dir.path()));
  EXPECT_EQ("alpha", test_support::read_file(dir.file("A")));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nullptr, loaded.table->slots[i]) << "record " << i << " was not released";
  }
}

// Extraction prints nothing itself: it tells each member's progress, from
// 0 to the bytes that reached the file, and how far the member got when it
// ended; a skipped entry is told its end alone.
TEST(ExtractSelected, TellsProgressAndPrintsNothing) {
  TempDir dir;
  const InDirectory in(dir.path());
  // A whole, a large one whole, an empty one, an unsafe name, and one whose
  // data ends 3 bytes into its 10.
  const std::int64_t large = (std::int64_t{1} << 20) + 7;
  const std::int64_t data = arc_writer::data_start(5);
  const std::string archive =
      arc_writer::archive_of({{"A", 5, data},
                              {"L", large, data + 5},
                              {"E", 0, data + 5 + large},
                              {"../U", 1, data},
                              {"S", 10, data + 5 + large}},
                             "alpha" + std::string(static_cast<std::size_t>(large), 'x') + "abc");
  Loaded loaded(archive);
  ASSERT_EQ(5, loaded.count);
  Reports reports;
  ExtractOutcome outcome{-1, -1};
  EXPECT_EQ("", test_support::standard_output_of([&] {
              EXPECT_EQ(3, extract_selected(loaded.table.get(), loaded.count, loaded.stream.file,
                                            recorder(&reports), &outcome));
            }));
  const std::string l = std::to_string(large);
  const std::string complete = outcome_of(MemberOutcome::kComplete);
  EXPECT_EQ(
      (Reports{"started A 0/5", "progress 0/5", "progress 5/5", "finished A " + complete + " 5",
               "started L 1/5", "progress 0/" + l, "progress 1048576/" + l,
               "progress " + l + "/" + l, "finished L " + complete + " " + l, "started E 2/5",
               "progress 0/0", "finished E " + complete + " 0",
               "finished ../U " + outcome_of(MemberOutcome::kUnsafeName) + " 0", "started S 4/5",
               "progress 0/10", "finished S " + outcome_of(MemberOutcome::kDataEndsEarly) + " 3"}),
      reports);
  EXPECT_EQ(2, outcome.problems);
  EXPECT_EQ("abc", test_support::read_file(dir.file("S")));
}

}  // namespace
