// The packer's writer, which a packing and an update share: the count, the
// directory, then every entry's bytes from its input or from the old
// archive, into a file that takes the archive's place once complete.
#ifndef ZORARC_ARCHIVE_PACK_WRITER_H_
#define ZORARC_ARCHIVE_PACK_WRITER_H_

#include <cstdint>

#include "archive/held_inputs.h"
#include "archive/pack.h"
#include "platform/input_files.h"

// One entry of the archive written, placed already (place_member()).
struct WrittenEntry {
  const char* name;   // the bytes to store, NUL-terminated
  std::int32_t size;  // its data's length
  int input;          // the member whose input holds its bytes, or -1
  std::int32_t from;  // for no input: where the old archive holds its bytes
};

// The archive an update copies from, open from its check to its last byte.
struct HeldArchive {
  HeldArchive() = default;
  HeldArchive(const HeldArchive&) = delete;
  HeldArchive& operator=(const HeldArchive&) = delete;
  ~HeldArchive();

  InputFile file{};
  InputState state{};  // as it was opened
  bool open = false;
};

struct PackInputs;  // archive/pack_inputs.h

// What every packing checks first, in this order: at most kMaxEntries
// inputs (kTooMany), their names stored (kBadName), no two of one name
// (`same_name`), and a node at `archive_path` that may be replaced
// (kCannotCreate). Returns false after one report.
bool may_pack(const PackInputs& inputs, const char* archive_path, const PackReport& report);

// Writes the `count` entries of `entries` into a file that takes the place
// of `archive_path` once complete: each input's bytes held to what
// check_inputs() saw in `checked` (the records of `members`), each old
// entry's read from `old`, which is then held to the state it was opened
// in, at the archive's name too, and closed before the rename (Windows
// keeps an open file from being replaced). Returns false after one
// `refused` report, with the file at `archive_path` as it was.
// With null `entries`, entry i is member i, from its input (a packing).
// REQUIRES: the entries are placed (their offsets follow from their sizes,
// below 2 GiB); `old` is open where an entry has no input.
bool write_archive(const WrittenEntry* entries, int count, const PackMember* members,
                   CheckedInput* checked, HeldArchive* old, const char* archive_path,
                   const PackReport& report);

#endif  // ZORARC_ARCHIVE_PACK_WRITER_H_
