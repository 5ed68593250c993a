// Entries chosen by patterns.
#include "archive/member_select.h"

#include <cstring>

#include "archive/name_pattern.h"
#include "platform/code_page.h"
#include "platform/member_names.h"

// Marks archive entries whose local names match the user's patterns: the name is worked out once
// per entry, then tested against each pattern by the glob matcher.
bool member_matches_pattern(const MemberPath& path, const char* pattern) {
  const PatternText typed{pattern, std::strlen(pattern), typed_name_unit};
  // In CP932 the second byte of a two-byte character can be 0x5C, which must not be taken for a
  // '\\' separator.
  const PatternText name{path.local, path.local_length,
                         path.local_is_text ? typed_name_unit : cp932_unit};
  return name_matches_pattern(typed, name, compare_name_characters);
}

void select_by_patterns(EntryTable* table, int count, const char* const* patterns,
                        int pattern_count, bool* matched) {
  for (int k = 0; k < pattern_count; ++k) {
    matched[k] = false;
  }
  for (int i = 0; i < count; ++i) {
    ArchiveEntry* entry = table->slots[i];
    if (pattern_count == 0) {
      entry->selected = 1;
      continue;
    }
    MemberPath path;
    member_path(entry->name, kSystemNameRules, &path);
    for (int k = 0; k < pattern_count; ++k) {
      // No break after a match: later patterns that also match this entry still need their
      // `matched` flag set.
      if (member_matches_pattern(path, patterns[k])) {
        entry->selected = 1;
        matched[k] = true;
      }
    }
  }
}
