// The format's rules on bytes in memory, for every front end: a directory
// parsed and checked from its bytes and the archive's size, each entry's
// state, and an archive planned from its members' names and sizes.
//
// Nothing here opens a file, converts through iconv or keeps state between
// calls: extraction, packing and the mount call these rules over their own
// file I/O, and a front end that holds the bytes itself (a test's buffer, a
// browser's slices of a File) calls them with no file in between. A name's
// verdict comes from member_path() (platform/member_path.h) under the
// NameRules the caller passes.
//
// The archive's layout is archive/format.h's.
#ifndef ZORARC_ARCHIVE_RULES_H_
#define ZORARC_ARCHIVE_RULES_H_

#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "archive/pack.h"
#include "archive/results.h"
#include "platform/member_path.h"

// ---- The directory -----------------------------------------------------------

// Failure results of reading a directory, all below every entry count; a
// reader that allocates may give kArchiveNoMemory (archive/results.h) too.
constexpr int kLoadShortRead = -1;      // the count or a directory field ends early
constexpr int kLoadTooMany = -2;        // the stored count is above kMaxEntries
constexpr int kLoadNegativeCount = -4;  // the stored count is below 0

// One directory entry as read. The flag sits in the name's padding: at 24
// bytes a record takes the allocator's 32-byte block, where 28 would take 48,
// and a full table of records stays at 2 MiB.
struct ArchiveEntry {
  char name[kEntryNameBytes + 1];  // the stored bytes, always NUL-terminated
  std::uint8_t selected;           // 1 when the entry is to be extracted
  std::int32_t size;               // as stored; may be negative in a bad archive
  std::int32_t offset;             // as stored; may be negative in a bad archive
};
static_assert(sizeof(ArchiveEntry) == 24, "a record should fit the allocator's 32-byte block");

// The entry count in the first `length` bytes of an archive (4 are needed).
// Returns the count, 0 to kMaxEntries; or kLoadShortRead, kLoadNegativeCount
// or kLoadTooMany.
int parse_entry_count(const unsigned char* bytes, std::size_t length);

// Decodes the kEntryBytes bytes at `bytes`, one directory entry, into
// `entry`, `selected` cleared.
void decode_entry(const unsigned char* bytes, ArchiveEntry* entry);

// Parses the directory in the first `length` bytes of an archive: its count
// (parse_entry_count()), then its entries into entries[0] to
// entries[count - 1]. Returns the count; kLoadShortRead when the bytes end
// before the directory does (directory_end(count) bytes are needed); or the
// count's own failure. The entries' data may lie anywhere: entry_state()
// judges each against the archive's size.
// REQUIRES: `entries` has room for the count, kMaxEntries at most.
int parse_directory(const unsigned char* bytes, std::size_t length, ArchiveEntry* entries);

// ---- Each entry's state --------------------------------------------------------

// Where an entry's data lies in an archive of a given size.
enum class DataState {
  kComplete,  // every byte of its size lies in the archive (an empty one may
              // start at the archive's very end)
  kShort,     // it starts in the archive, which ends before its size does
  kOutside,   // none of it can be read: its size or offset is below 0, or it
              // starts at or past the archive's end
};

DataState entry_data_state(const ArchiveEntry& entry, std::int64_t archive_size);

// How many of an entry's bytes the archive holds, which is what extraction
// writes of it: its size, or fewer when its data ends before the end of the
// archive, which is `archive_size` bytes long; 0 for data outside it.
std::int64_t entry_bytes_held(const ArchiveEntry& entry, std::int64_t archive_size);

// What becomes of an entry extracted: its name judged first
// (member_path() under `rules`), then its data.
enum class EntryState {
  kComplete,     // written whole
  kShort,        // written in part: entry_bytes_held() of its bytes
  kOutside,      // its file is made empty: no byte of it is in the archive
  kUnsafe,       // skipped: it would land outside, or on a device or stream
  kNamesNoFile,  // skipped: no file can have its name (empty, or ending in a
                 // separator or "."); extraction skips as well an entry that
                 // is another's folder (archive/member_folders.h)
};

EntryState entry_state(const ArchiveEntry& entry, std::int64_t archive_size, NameRules rules);

// ---- Planning an archive ---------------------------------------------------------

// Where the next member's data goes, the archive laid out as the packer
// writes it: the count, the directory, then every member's bytes back to
// back in entry order.
struct ArchivePlan {
  std::int64_t end;  // the archive's length so far
};

// Starts the plan of an archive of `count` members, 0 to kMaxEntries: the
// first member's data right after the directory.
ArchivePlan begin_archive_plan(int count);

// Places the next member, of `size` bytes (at least 0), at the plan's end.
// Returns false, placing nothing, when the archive would pass
// kMaxArchiveBytes: sizes and offsets are signed 32-bit (kTooLarge).
bool place_member(ArchivePlan* plan, std::int64_t size, std::int32_t* offset);

// One member of a planned archive.
struct PlannedMember {
  const char* name;     // the bytes to store, NUL-terminated (code page 932)
  std::int64_t size;    // its data's length
  std::int32_t offset;  // filled in by plan_archive()
};

// Results of plan_archive().
constexpr int kArchivePlanned = 0;
constexpr int kArchivePlanRefused = -1;   // `*why` says why, `*failed` for which member
constexpr int kArchivePlanSameName = -2;  // two names are one file: `*earlier` and `*failed`
// Or kArchiveNoMemory.

// Plans an archive of `members` as zorarc-pack on this system would write
// it (names judged by kSystemNameRules, as its packer judges them),
// refusing what it refuses, in its order: more than kMaxEntries members
// (kTooMany, `*failed` -1), then each name in turn (is_packable_name()),
// then two names of one file (find_same_names(): `*failed` the later,
// `*earlier` the first with its name), then each size in turn (kTooLarge).
// Once made, each member's offset is set and `directory` holds the
// archive's first directory_end(count) bytes: the 4-byte count and every
// entry.
// REQUIRES: `directory` holds directory_end(count) bytes when count <=
// kMaxEntries; every size >= 0.
int plan_archive(PlannedMember* members, int count, unsigned char* directory, PackProblem* why,
                 int* failed, int* earlier);

#endif  // ZORARC_ARCHIVE_RULES_H_
