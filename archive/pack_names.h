// The names a packing stores: the rules an entry's name must meet, the
// stored form of an input's name, and the check that no two names are one
// file when extracted.
#ifndef ZORARC_ARCHIVE_PACK_NAMES_H_
#define ZORARC_ARCHIVE_PACK_NAMES_H_

#include "archive/format.h"
#include "archive/pack.h"

// Whether `name` can stand in a list file's line as it is: no control byte
// (is_control_byte(), TAB among them), and no space at its start or end,
// which the list reader drops; a space inside it is kept.
bool is_listable_name(const char* name);

// Whether `name` can be an entry's name: safe to extract (member_path()
// by the system's rules), 1 to kEntryNameBytes bytes, and the name of a
// file, which extraction would not skip. When it cannot, `why` receives
// the first of these it breaks, in that order: kUnsafeName, kNameTooLong,
// kBadName.
bool is_storable_name(const char* name, PackProblem* why);

// Whether the packer takes `name` as it is, to store: storable
// (is_storable_name()) and listable (is_listable_name()), so that the way
// back from extraction can name it. When it cannot, `why` receives what
// is_storable_name() gives, or kBadName for a name no list can hold.
bool is_packable_name(const char* name, PackProblem* why);

// The name that an input named `input` (as typed, or as a list gives it)
// is stored under: its code page 932 form (stored_member_name()), which is
// what the archive's rules apply to (is_packable_name()). Writes it,
// NUL-terminated, to `stored`, which holds kEntryNameBytes + 1 bytes.
// When it cannot be stored, `why` receives kNotShiftJis, the first check,
// or what is_packable_name() gives for the stored form.
bool make_stored_name(const char* input, char* stored, PackProblem* why);

// What find_same_names() found.
constexpr int kNamesDistinct = 0;
constexpr int kNamesSame = 1;
// Or kArchiveNoMemory (archive/results.h).

// Finds the first of `members` whose name an earlier one has, by the
// system's reading of where they land (member_name_key()): two names that
// the system reads as one (X and ./X; on some systems a and A) would be
// written to one file, which the way back would then store twice. Returns
// kNamesDistinct; kNamesSame with `*later` that member and `*earlier` the
// first that has its name; or kArchiveNoMemory.
int find_same_names(const PackMember* members, int count, int* earlier, int* later);

// Finds the names of `old_names` (`old_count` stored names, an existing
// archive's members in entry order) that no name of `members` has by the
// system's reading (member_name_key()): the members a new archive of
// `members` would lose. Returns how many there are, with `*first_lost`
// the first of them (-1 when none); or kArchiveNoMemory.
int count_lost_names(const PackMember* members, int count, const char* const* old_names,
                     int old_count, int* first_lost);

// For each of `old_names` (`old_count` stored names, an existing archive's
// members in entry order), the number of the member of `members` that has
// its name by the system's reading (member_name_key()), or -1, into
// matched[0] to matched[old_count - 1]. Returns 0, or kArchiveNoMemory.
// REQUIRES: no two of `members` have one name (find_same_names()).
int match_old_names(const PackMember* members, int count, const char* const* old_names,
                    int old_count, int* matched);

#endif  // ZORARC_ARCHIVE_PACK_NAMES_H_
