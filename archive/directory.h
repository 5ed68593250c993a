// Loading an archive's directory into memory.
#ifndef ZORARC_ARCHIVE_DIRECTORY_H_
#define ZORARC_ARCHIVE_DIRECTORY_H_

#include <cstdint>
#include <cstdio>

#include "archive/format.h"
#include "archive/results.h"

// Failure results of load_directory(), all below every entry count, and
// kArchiveNoMemory (archive/results.h) when a record could not be allocated.
constexpr int kLoadShortRead = -1;      // the count or a directory field ends early
constexpr int kLoadTooMany = -2;        // the stored count is above kMaxEntries
constexpr int kLoadNegativeCount = -4;  // the stored count is below 0

// One directory entry as loaded. The flag sits in the name's padding: at 24
// bytes a record takes the allocator's 32-byte block, where 28 would take 48,
// and a full table of records stays at 2 MiB.
struct ArchiveEntry {
  char name[kEntryNameBytes + 1];  // the stored bytes, always NUL-terminated
  std::uint8_t selected;           // 1 when the entry is to be extracted
  std::int32_t size;               // as stored; may be negative in a bad archive
  std::int32_t offset;             // as stored; may be negative in a bad archive
};
static_assert(sizeof(ArchiveEntry) == 24, "a record should fit the allocator's 32-byte block");

// Slot i holds entry number i, for the first `count` slots.
struct EntryTable {
  ArchiveEntry* slots[kMaxEntries];
};

// A table for one run, every slot empty. Returns null when memory cannot be
// had; release it with delete_entry_table().
EntryTable* new_entry_table();

// Releases the records of entries 0 to count - 1, then the table itself.
// A null table is ignored.
void delete_entry_table(EntryTable* table, int count);

// Reads the entry count at the stream's position into `count`.
// Returns false when fewer than four bytes can be read.
bool read_entry_count(std::FILE* archive, std::int32_t* count);

// Reads the count and the directory of `archive`, which must be positioned at
// its first byte, into `table`, allocating one record per entry with
// `selected` cleared.
// Returns the entry count (0 to kMaxEntries) and leaves the stream just after
// the directory; or kLoadShortRead, kLoadTooMany, kArchiveNoMemory or
// kLoadNegativeCount, with every record it allocated released and its slot
// cleared.
// REQUIRES: the slots of `table` are empty.
int load_directory(EntryTable* table, std::FILE* archive);

// Releases the records of entries 0 to count - 1 and clears their slots.
void release_entries(EntryTable* table, int count);

#endif  // ZORARC_ARCHIVE_DIRECTORY_H_
