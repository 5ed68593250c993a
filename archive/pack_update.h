// Updating an archive in place: the inputs replace the members that have
// their names, new names are appended, and every other member is copied
// from the old archive as it is. The result has the packer's layout.
#ifndef ZORARC_ARCHIVE_PACK_UPDATE_H_
#define ZORARC_ARCHIVE_PACK_UPDATE_H_

#include <cstdint>

#include "archive/format.h"
#include "archive/pack.h"
#include "archive/rules.h"

// Why an update was refused for what the old archive holds; each stops it
// with nothing written.
enum class UpdateProblem {
  kNone,            // not refused, or refused for a PackProblem that `refused` told
  kArchiveIsLink,   // a symbolic link is at the archive's name: what it reads
                    // would not be the file replaced
  kNotArchive,      // the file at the archive's name does not load as an archive
  kMemberBadName,   // `entry` has a name the packer would not store (is_packable_name())
  kMemberNotWhole,  // `entry`'s data is not all in the archive
  kTwoMembers,      // `input` has the name of both `entry` and `other`
  kTooMany,         // more than kMaxEntries members once the new names are added
  kTooLarge,        // the updated archive would reach 2 GiB
};

// What an update was refused for, by the numbers of the old archive's
// entries and of the inputs; -1 where none is meant.
struct UpdateRefusal {
  UpdateProblem problem;
  int input;
  int entry;
  int other;
};

// Where one entry of the updated archive comes from: the old entry whose
// place and name it keeps (-1 for a new name), and the input whose file
// it holds (-1 for the old entry's own bytes).
struct UpdateSource {
  int old_entry;
  int input;
};

// Results of plan_update().
constexpr int kUpdatePlanned = 0;
constexpr int kUpdateRefused = -1;  // `*refusal` says why
// Or kArchiveNoMemory.

// Plans the update of an archive of `archive_size` bytes whose directory
// holds `old_entries` (parse_directory()) by `inputs`, whose names are
// stored and no two of one name (find_same_names()): every old entry in
// its order, from its input where one has its name (member_name_key()),
// else from its own bytes; then each input that no entry matched, in the
// order given. Refuses, in this order: the first old entry whose name the
// packer would not store or whose data is not whole (kMemberBadName, then
// kMemberNotWhole for that entry); the first input, in input order, that
// has the name of two entries (kTwoMembers with the first two); more than
// kMaxEntries entries (kTooMany). Sizes are not judged here: the inputs'
// are known once they are checked (update_layout()). Writes `*planned`
// sources into `sources`. Works on records in memory alone.
// REQUIRES: `sources` has room for old_count + input_count records.
int plan_update(const ArchiveEntry* old_entries, int old_count, std::int64_t archive_size,
                const PackMember* inputs, int input_count, UpdateSource* sources, int* planned,
                UpdateRefusal* refusal);

// Places the `count` planned entries of an update in the packer's layout,
// `sizes[i]` the length of entry i's data, each old entry's own size or
// its input's, into `offsets`. Returns false when the archive would reach
// 2 GiB, which the format cannot address: each of two old entries that
// shared their bytes then has a copy of its own.
bool update_layout(const std::int64_t* sizes, int count, std::int32_t* offsets);

struct PackInputs;  // archive/pack_inputs.h

// The result of update_members() besides kPackRefused.
constexpr int kUpdateRefusedForArchive = -2;  // `*refusal` says why

// What an update did, for its summary.
struct UpdateCounts {
  int entries;   // in the archive written
  int replaced;  // old entries that took an input's bytes
  int added;     // inputs appended under their new names
  bool updated;  // an old archive was updated; else a new one was made
};

// Updates the archive at `archive_path` by `inputs` (their names stored):
// with nothing at that name, makes a new archive as pack_members() does.
// Otherwise the file there, never a link, is opened once and read through
// that one handle, held to its identity, size and times as an input is,
// its directory planned (plan_update()), then every input checked
// (check_inputs()), then the layout (update_layout()), all before a byte
// is written; the archive is then written through the packer's writer,
// the old one closed before the rename. Returns the number of entries
// written, with `*counts`; kPackRefused after a `refused` or `same_name`
// report (the old archive's own reads: kChanged or kUnreadable with the
// archive's path); or kUpdateRefusedForArchive with `*refusal`, whose
// entries' names are copied into `names` (two of kEntryNameBytes + 1
// bytes: `entry`'s, then `other`'s).
int update_members(const PackInputs& inputs, const char* archive_path, const PackReport& report,
                   UpdateCounts* counts, UpdateRefusal* refusal,
                   char (*names)[kEntryNameBytes + 1]);

#endif  // ZORARC_ARCHIVE_PACK_UPDATE_H_
