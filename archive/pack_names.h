// The names a packing stores: the rules an entry's name must meet, the
// stored form of an input's name, and the check that no two names are one
// file when extracted.
#ifndef ZORARC_ARCHIVE_PACK_NAMES_H_
#define ZORARC_ARCHIVE_PACK_NAMES_H_

#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "archive/pack.h"
#include "platform/member_path.h"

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

// is_packable_name() and make_stored_name(), which also give in `path` the
// member path they judged the stored name by (member_path() by the
// system's rules), set whenever they return true: its same-name key is
// made from it (add_name_key()) rather than worked out again.
bool judge_packable_name(const char* name, MemberPath* path, PackProblem* why);
bool judge_stored_name(const char* input, char* stored, MemberPath* path, PackProblem* why);

// What find_same_names() found.
constexpr int kNamesDistinct = 0;
constexpr int kNamesSame = 1;
// Or kArchiveNoMemory (archive/results.h).

// What find_same_names() found of a packing's members: `found`, with
// `earlier` and `later` for kNamesSame.
struct SameNames {
  int found = kNamesDistinct;
  int earlier = 0;
  int later = 0;
};

// The members' same-name keys (member_name_key()), back to back, added one
// member at a time from the member path its name was judged by. The block
// grows as they come: sized for the worst case, the keys of 65,535 members
// would take more memory than all the rest of a packing.
struct NameKeys {
  NameKeys() = default;
  NameKeys(const NameKeys&) = delete;
  NameKeys& operator=(const NameKeys&) = delete;
  ~NameKeys();

  char* bytes = nullptr;
  std::size_t capacity = 0;        // bytes allocated
  std::size_t used = 0;            // bytes the keys take
  std::uint32_t* start = nullptr;  // where each key starts, and the last ends
  int* order = nullptr;            // member numbers, sorted by their keys
  int count = 0;                   // keys added
};

// Makes room for the keys of `count` members, none added yet. Returns
// false when memory is short.
bool reserve_name_keys(NameKeys* keys, int count);

// Adds the key of the next member, whose name member_path() judged by the
// system's rules as `path`. Returns false when memory is short.
// REQUIRES: fewer keys than reserve_name_keys() made room for.
bool add_name_key(NameKeys* keys, const MemberPath& path);

// What find_same_names() finds, from every member's key in `keys`.
SameNames find_same_keys(const NameKeys& keys);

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
