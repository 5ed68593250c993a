// Whether the archive's bytes of each entry can be read, told without
// writing a file: for the test of zorarc (-t), beside each entry's state
// (archive/rules.h).
#ifndef ZORARC_ARCHIVE_ENTRY_CHECK_H_
#define ZORARC_ARCHIVE_ENTRY_CHECK_H_

#include <cstdint>
#include <cstdio>

#include "archive/directory.h"
#include "archive/results.h"

// Reads every byte that the entries 0 to count - 1 of `table` hold inside
// the archive, once: the union of their ranges, front to back, in large
// reads, so that overlapping members cost no second read. Sets
// unreadable[i] for each entry whose range holds a byte that could not be
// read (a read error, or an archive that ended early). Returns the number of
// such entries, or kArchiveNoMemory when the ranges cannot be held.
// REQUIRES: `unreadable` holds `count` flags.
int read_member_data(std::FILE* archive, const EntryTable* table, int count,
                     std::int64_t archive_size, bool* unreadable);

#endif  // ZORARC_ARCHIVE_ENTRY_CHECK_H_
