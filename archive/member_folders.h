// The folders that an archive's entries make: every directory of every
// entry's path. An entry whose own path is one of them names no file, as
// the mounted folder shows the directory there; extraction skips it.
#ifndef ZORARC_ARCHIVE_MEMBER_FOLDERS_H_
#define ZORARC_ARCHIVE_MEMBER_FOLDERS_H_

#include <cstddef>
#include <cstdint>

#include "archive/directory.h"
#include "platform/member_path.h"

struct MemberFolders {
  char* keys;            // the folders' same-name keys, back to back
  std::uint32_t* start;  // where each key starts in `keys`, and where the last ends
  std::int32_t* order;   // the folders' numbers, sorted by their keys
  std::int32_t count;
};

// Gathers the folders of the paths of entries 0 to count - 1 of `table`
// that land (member_path() by the system's rules), by their same-name keys
// (member_name_key()), so that two spellings of one folder on this system
// are one. Returns 0, or kArchiveNoMemory with `folders` left empty.
// REQUIRES: 0 <= count <= kMaxEntries, slots 0 to count - 1 loaded.
int gather_member_folders(const EntryTable* table, int count, MemberFolders* folders);

// Whether `path` is a folder of some entry's path.
bool is_member_folder(const MemberFolders& folders, const MemberPath& path);

// Frees what gather_member_folders() allocated and leaves `folders` empty.
void release_member_folders(MemberFolders* folders);

#endif  // ZORARC_ARCHIVE_MEMBER_FOLDERS_H_
