// Choosing entries by the names a user gives (zorarc -x): each entry's
// local name, as the run shows it, matched against patterns
// (archive/name_pattern.h) by the system's rules of characters and letter
// case.
#ifndef ZORARC_ARCHIVE_MEMBER_SELECT_H_
#define ZORARC_ARCHIVE_MEMBER_SELECT_H_

#include "archive/directory.h"
#include "platform/member_path.h"

// Whether the member of `path` (member_path() by the system's rules) has a
// local name that `pattern` (NUL-terminated, as the user typed it) gives:
// the stored bytes where the run keeps them, the converted text where it
// converts names; on Windows, letter case compared as the same-name key
// compares it (compare_name_characters()).
bool member_matches_pattern(const MemberPath& path, const char* pattern);

// Marks (`selected`) each of the `count` entries of `table` whose local
// name matches any of the `pattern_count` patterns, and sets `matched[k]`
// for each pattern k that some entry matches; with no pattern, marks every
// entry.
void select_by_patterns(EntryTable* table, int count, const char* const* patterns,
                        int pattern_count, bool* matched);

#endif  // ZORARC_ARCHIVE_MEMBER_SELECT_H_
