// Writing an archive from files: the count, the directory, then every
// member's bytes back to back in entry order, the first right after the
// directory.
#ifndef ZORARC_ARCHIVE_PACK_H_
#define ZORARC_ARCHIVE_PACK_H_

#include "archive/format.h"

struct PackMember {
  const char* path;  // the file to read
  const char* name;  // the name to store
};

// Why packing was refused; each stops it with nothing written.
enum class PackProblem {
  kBadName,       // the name cannot be stored (is_storable_name())
  kCannotOpen,    // the input cannot be opened
  kNotRegular,    // the input is a directory, a device or a pipe
  kIsArchive,     // the input is the archive being written
  kTooLarge,      // the member would make the archive reach 2 GiB
  kTooMany,       // more than kMaxEntries members
  kChanged,       // the input changed while it was read
  kCannotCreate,  // the archive's temporary file cannot be created
  kCannotWrite,   // writing the archive or putting it in place failed
};

// What the front end shows; packing itself prints only the progress figures
// between a member's `started` and `stored`.
struct PackReport {
  // Before the member's bytes; `number` is its entry number in the archive.
  void (*started)(const PackMember& member, int number, int count);
  // After its progress figures, once its bytes are all in.
  void (*stored)(const PackMember& member);
  // The problem that stopped packing: `subject` is the member's name
  // (kBadName), its path (the input problems), the archive's path
  // (kCannotCreate, kCannotWrite) or null (kTooMany).
  void (*refused)(PackProblem problem, const char* subject);
};

constexpr int kPackRefused = -1;

// Whether `name` can be an entry's name: 1 to kEntryNameBytes bytes, no byte
// 0x00 to 0x20 or 0x7F (white space would break the list file), and safe to
// extract (is_unsafe_member_name()).
bool is_storable_name(const char* name);

// Packs `members` in order into `archive_path`. Every input is checked
// (names, types, sizes, count, identity) before a byte is written; the
// archive is written under a temporary name in its directory and renamed
// onto `archive_path` only once complete, so that a refusal at any point
// leaves an existing file of that name as it was.
// Returns the number of members stored, or kPackRefused after one `refused`
// report.
int pack_members(const PackMember* members, int count, const char* archive_path,
                 const PackReport& report);

#endif  // ZORARC_ARCHIVE_PACK_H_
