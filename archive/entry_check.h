// What extraction would make of each entry, told without writing a file:
// where its data lies against the archive's size, and whether the archive's
// bytes there can be read. For the listing and the test of zorarc (-l, -t).
#ifndef ZORARC_ARCHIVE_ENTRY_CHECK_H_
#define ZORARC_ARCHIVE_ENTRY_CHECK_H_

#include <cstdint>
#include <cstdio>

#include "archive/directory.h"

// Where an entry's data lies against the archive's size, and what
// extraction would make of it, are archive/rules.h's (entry_data_state(),
// entry_state()).

// How read_member_data() ended.
constexpr int kReadMemoryFailed = -1;  // no room for the ranges to read

// Reads every byte that the entries 0 to count - 1 of `table` hold inside
// the archive, once: the union of their ranges, front to back, in large
// reads, so that overlapping members cost no second read. Sets
// unreadable[i] for each entry whose range holds a byte that could not be
// read (a read error, or an archive that ended early). Returns the number of
// such entries, or kReadMemoryFailed.
// REQUIRES: `unreadable` holds `count` flags.
int read_member_data(std::FILE* archive, const EntryTable* table, int count,
                     std::int64_t archive_size, bool* unreadable);

#endif  // ZORARC_ARCHIVE_ENTRY_CHECK_H_
