// Loading an archive's directory into memory from its file, by the rules of
// archive/rules.h.
#ifndef ZORARC_ARCHIVE_DIRECTORY_H_
#define ZORARC_ARCHIVE_DIRECTORY_H_

#include <cstdint>
#include <cstdio>

#include "archive/format.h"
#include "archive/results.h"
#include "archive/rules.h"

// load_directory() fails with the codes of archive/rules.h (kLoadShortRead,
// kLoadTooMany, kLoadNegativeCount) and kArchiveNoMemory; its records are
// archive/rules.h's ArchiveEntry.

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
