// The format's rules on bytes in memory: the count and the directory parsed
// from bytes, as the loader reads them from a file; each entry's state; and
// an archive planned from names and sizes, as the packer lays it out.
#include "archive/rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "tests/support/damaged_archives.h"
#include "tests/support/entry_table.h"
#include "tests/support/layout.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using arc_writer::archive_of;
using arc_writer::count_only;

// The pointer borrows the string's own buffer, so the string must outlive it and stay unchanged.
// Embedded NULs are kept, and callers pass the length separately.
const unsigned char* bytes_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Four bytes are enough here: kMaxEntries is accepted with no entries behind it, since only
// parse_directory asks for those. Counts and failure codes come back through the same int.
TEST(ParseEntryCount, CountsAndFailures) {
  // The three-byte case gives its length explicitly, because building a std::string from the bare
  // literal would stop at the first NUL and leave one byte.
  const struct {
    const char* label;
    std::string bytes;
    int expected;
  } cases[] = {
      {"no byte", "", kLoadShortRead},
      {"three bytes", std::string("\x01\x00\x00", 3), kLoadShortRead},
      {"zero", count_only(0), 0},
      {"the most", count_only(kMaxEntries), kMaxEntries},
      {"one more than the most", count_only(kMaxEntries + 1), kLoadTooMany},
      {"the largest", count_only(INT32_MAX), kLoadTooMany},
      {"-1", count_only(-1), kLoadNegativeCount},
      {"the smallest", count_only(INT32_MIN), kLoadNegativeCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.expected, parse_entry_count(bytes_of(c.bytes), c.bytes.size()));
  }
}

// Every prefix of a directory is short until the last entry's last byte;
// then the entries are the stored fields, whatever they claim.
TEST(ParseDirectory, EveryPrefixThenTheEntries) {
  // Three entries make a directory of 64 bytes: 4 for the count and 20 for each entry, 12 of name
  // and 4 each of size and offset. The first name fills its 12 bytes with no terminator, so
  // parsing has to supply one.
  const std::string archive =
      archive_of({{"ABCDEFGHIJKL", 3, 64}, {"B", -1, -5}, {"sub/C", 0, 999}}, "xyz");
  std::vector<ArchiveEntry> entries(3);
  // Lengths 0 to 3 cut the count itself, and 4 to 63 leave the count of 3 readable but an entry
  // incomplete. Both must give the same code.
  for (std::size_t length = 0; length < 64; ++length) {
    EXPECT_EQ(kLoadShortRead, parse_directory(bytes_of(archive), length, entries.data())) << length;
  }
  // Length 64 ends just before "xyz", so a directory parses without any of its members' data.
  ASSERT_EQ(3, parse_directory(bytes_of(archive), 64, entries.data()));
  EXPECT_EQ(std::string("ABCDEFGHIJKL"), entries[0].name);
  EXPECT_EQ(3, entries[0].size);
  EXPECT_EQ(64, entries[0].offset);
  EXPECT_EQ(std::string("B"), entries[1].name);
  // The negative size and offset come back as stored. Judging them is left to entry_state, so a
  // parse that succeeds says nothing about whether a member can be read.
  EXPECT_EQ(-1, entries[1].size);
  EXPECT_EQ(-5, entries[1].offset);
  EXPECT_EQ(std::string("sub/C"), entries[2].name);
  EXPECT_EQ(0, entries[2].selected);
}

// The loader reads a file by the same rules: the same result for every
// archive it cannot load, and for ones it can.
TEST(ParseDirectory, AgreesWithTheLoader) {
  std::vector<test_support::UnloadableArchive> archives = test_support::unloadable_archives();
  // The unloadable archives alone would compare only failure codes. These two add a match of real
  // entries and a count of zero.
  archives.push_back(
      {"three members", test_support::packed_layout({{"A", "alpha"}, {"B", ""}, {"C", "gamma"}})});
  archives.push_back({"empty archive", count_only(0)});
  for (const auto& archive : archives) {
    SCOPED_TRACE(archive.label);
    // The count is unknown until the bytes are parsed, so the array has room for the most entries
    // a count may claim.
    std::vector<ArchiveEntry> parsed(kMaxEntries);
    const int from_bytes =
        parse_directory(bytes_of(archive.bytes), archive.bytes.size(), parsed.data());
    test_support::OwnedTable table;
    const test_support::Stream stream(archive.bytes);
    const int loaded = load_directory(table.get(), stream.file);
    // This has to be an assertion that stops the test: the loop below uses the loader's count to
    // index both tables.
    ASSERT_EQ(loaded, from_bytes);
    for (int i = 0; i < loaded; ++i) {
      const ArchiveEntry& entry = *table->slots[i];
      EXPECT_EQ(std::string(entry.name), parsed[static_cast<std::size_t>(i)].name);
      EXPECT_EQ(entry.size, parsed[static_cast<std::size_t>(i)].size);
      EXPECT_EQ(entry.offset, parsed[static_cast<std::size_t>(i)].offset);
    }
  }
}

// Value-initialising the entry zeroes the fields not set here. snprintf always terminates the name
// but silently cuts one too long for the array, so this helper cannot build an overlong name.
ArchiveEntry entry_of(const char* name, std::int32_t size, std::int32_t offset) {
  ArchiveEntry entry{};
  std::snprintf(entry.name, sizeof entry.name, "%s", name);
  entry.size = size;
  entry.offset = offset;
  return entry;
}

// An archive of 100 bytes: the name is judged first, then where the data
// lies, and the bytes the archive holds of it are what extraction writes.
TEST(EntryState, NameThenData) {
  // The bytes held are the part of the member's range inside the archive: size 77 at offset 24
  // holds 100 - 24 = 76, and size 5 at 99 holds 1. An empty member may start at 100 but not at
  // 101, while a member of one byte at 100 is already outside. With size INT32_MAX at 24, the end
  // does not fit in 32 bits, yet the answer must still be short with 76 held.
  const struct {
    const char* label;
    ArchiveEntry entry;
    EntryState state;
    std::int64_t held;
  } cases[] = {
      {"whole", entry_of("A", 10, 24), EntryState::kComplete, 10},
      {"to the last byte", entry_of("A", 76, 24), EntryState::kComplete, 76},
      {"one byte past the end", entry_of("A", 77, 24), EntryState::kShort, 76},
      {"one byte of it in the archive", entry_of("A", 5, 99), EntryState::kShort, 1},
      {"empty at the end", entry_of("A", 0, 100), EntryState::kComplete, 0},
      {"empty past the end", entry_of("A", 0, 101), EntryState::kOutside, 0},
      {"starts at the end", entry_of("A", 1, 100), EntryState::kOutside, 0},
      {"starts past the end", entry_of("A", 1, INT32_MAX), EntryState::kOutside, 0},
      {"the largest size", entry_of("A", INT32_MAX, 24), EntryState::kShort, 76},
      {"a negative size", entry_of("A", -1, 24), EntryState::kOutside, 0},
      {"a negative offset", entry_of("A", 1, -1), EntryState::kOutside, 0},
      {"empty at a negative offset", entry_of("A", 0, INT32_MIN), EntryState::kOutside, 0},
      {"below a directory", entry_of("sub/A", 1, 24), EntryState::kComplete, 1},
      {"a parent step", entry_of("../A", 1, 24), EntryState::kUnsafe, 1},
      {"absolute, its data outside", entry_of("/A", -1, -1), EntryState::kUnsafe, 0},
      {"no name", entry_of("", 1, 24), EntryState::kNamesNoFile, 1},
      {"a folder's name", entry_of("sub/", 1, 24), EntryState::kNamesNoFile, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The names in the table are judged alike under every rule set, so the running system's rules
    // and the combined ones must agree.
    EXPECT_EQ(c.state, entry_state(c.entry, 100, kSystemNameRules));
    EXPECT_EQ(c.state, entry_state(c.entry, 100, NameRules::kAny));
    // The held count ignores the name: "../A" is unsafe and still holds its 1 byte.
    EXPECT_EQ(c.held, entry_bytes_held(c.entry, 100));
  }
  // What is unsafe only on Windows is unsafe under both systems' rules.
  const ArchiveEntry device = entry_of("CON", 1, 24);
  EXPECT_EQ(EntryState::kComplete, entry_state(device, 100, NameRules::kLinux));
  EXPECT_EQ(EntryState::kUnsafe, entry_state(device, 100, NameRules::kWindows));
  EXPECT_EQ(EntryState::kUnsafe, entry_state(device, 100, NameRules::kAny));
}

// The buffer covers the count and the entries but no data, which is exactly what plan_archive
// fills in. For three members it is 64 bytes.
std::string directory_of(const std::vector<PlannedMember>& members) {
  return std::string(static_cast<std::size_t>(directory_end(static_cast<int>(members.size()))),
                     '\0');
}

// A plan is the packer's layout: its directory is the first bytes of the
// archive zorarc-pack writes of the same members.
TEST(PlanArchive, IsThePackersLayout) {
  std::vector<PlannedMember> members = {{"A.TXT", 5, 0}, {"sub/B", 0, 0}, {"C", 3, 0}};
  std::string directory = directory_of(members);
  PackProblem why = PackProblem::kBadName;
  int failed = 0;
  int earlier = 0;
  ASSERT_EQ(kArchivePlanned,
            plan_archive(members.data(), 3, reinterpret_cast<unsigned char*>(&directory[0]), &why,
                         &failed, &earlier));
  const std::string archive =
      test_support::packed_layout({{"A.TXT", "alpha"}, {"sub/B", ""}, {"C", "xyz"}});
  EXPECT_EQ(archive.substr(0, directory.size()), directory);
  // Data starts right after the 64-byte directory. "A.TXT" takes 5 bytes, so the next offset is
  // 69, and the empty "sub/B" takes none, so "C" starts at 69 too.
  EXPECT_EQ(64, members[0].offset);
  EXPECT_EQ(69, members[1].offset);
  EXPECT_EQ(69, members[2].offset);

  std::vector<PlannedMember> none;
  // The 0xFF filling shows that the zero count is really written; a buffer of zeros would match
  // even if plan_archive left it alone.
  std::string empty(4, '\xFF');
  ASSERT_EQ(kArchivePlanned,
            plan_archive(none.data(), 0, reinterpret_cast<unsigned char*>(&empty[0]), &why, &failed,
                         &earlier));
  EXPECT_EQ(count_only(0), empty);
}

// What the plan refuses, the packer refuses, with the same problem and for
// the same member; a name before any size.
TEST(PlanArchive, RefusesWhatThePackerRefuses) {
  // This is the room left for data once two entries are counted. Sizes most - 1 and 1 fill it
  // exactly; most and 1 pass it by one byte, and the second member is blamed because the total
  // overruns there.
  const std::int64_t most = kMaxArchiveBytes - directory_end(2);
  const struct {
    // In the case of a name before a size, the first member is too large by itself, yet the empty
    // name of the second is reported. All names are therefore judged before any size is added up.
    const char* label;
    std::vector<PlannedMember> members;
    int result;
    PackProblem why;
    int failed;
    int earlier;
  } cases[] = {
      {"the largest archive", {{"A", most - 1, 0}, {"B", 1, 0}}, kArchivePlanned, {}, -1, 0},
      {"one byte more",
       {{"A", most, 0}, {"B", 1, 0}},
       kArchivePlanRefused,
       PackProblem::kTooLarge,
       1,
       0},
      {"a long name",
       {{"A", 1, 0}, {"ABCDEFGHIJKLM", 1, 0}},
       kArchivePlanRefused,
       PackProblem::kNameTooLong,
       1,
       0},
      {"an unsafe name",
       {{"../A", 1, 0}, {"B", 1, 0}},
       kArchivePlanRefused,
       PackProblem::kUnsafeName,
       0,
       0},
      {"a trailing space",
       {{"A ", 1, 0}, {"B", 1, 0}},
       kArchivePlanRefused,
       PackProblem::kBadName,
       0,
       0},
      {"a name of no file",
       {{"A/", 1, 0}, {"B", 1, 0}},
       kArchivePlanRefused,
       PackProblem::kBadName,
       0,
       0},
      {"a name before a size",
       {{"A", most + 1, 0}, {"", 1, 0}},
       kArchivePlanRefused,
       PackProblem::kBadName,
       1,
       0},
      {"one file", {{"B", 1, 0}, {"./B", 1, 0}}, kArchivePlanSameName, {}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // plan_archive writes offsets into the members it is given, so each run works on a copy of the
    // const case.
    std::vector<PlannedMember> members = c.members;
    std::string directory = directory_of(members);
    PackProblem why = PackProblem::kNoMemory;
    // No case expects -7, so an index left unwritten shows up. A successful plan must set failed
    // to -1.
    int failed = -7;
    int earlier = -7;
    EXPECT_EQ(c.result, plan_archive(members.data(), static_cast<int>(members.size()),
                                     reinterpret_cast<unsigned char*>(&directory[0]), &why, &failed,
                                     &earlier));
    if (c.result == kArchivePlanRefused) {
      EXPECT_EQ(c.why, why);
    }
    // The earlier index is compared only for a repeated name: "./B" at 1 fails and "B" at 0 is the
    // one it repeats.
    if (c.result == kArchivePlanSameName) {
      EXPECT_EQ(c.earlier, earlier);
    }
    EXPECT_EQ(c.failed, failed);
  }
  // Every member here is named "A", and the directory pointer is null. The count must be refused
  // before names are compared or a byte is written, and failed is -1 because no single member is
  // at fault.
  std::vector<PlannedMember> too_many(static_cast<std::size_t>(kMaxEntries) + 1, {"A", 0, 0});
  PackProblem why = PackProblem::kNoMemory;
  int failed = 0;
  int earlier = 0;
  EXPECT_EQ(kArchivePlanRefused,
            plan_archive(too_many.data(), kMaxEntries + 1, nullptr, &why, &failed, &earlier));
  EXPECT_EQ(PackProblem::kTooMany, why);
  EXPECT_EQ(-1, failed);
}

}  // namespace
