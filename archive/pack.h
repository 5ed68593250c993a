// Writing an archive from files: the count, the directory, then every
// member's bytes back to back in entry order, the first right after the
// directory. The inputs and their names are gathered and checked first
// (archive/pack_inputs.h).
#ifndef ZORARC_ARCHIVE_PACK_H_
#define ZORARC_ARCHIVE_PACK_H_

#include <cstdint>

#include "archive/format.h"
#include "platform/files.h"

struct PackMember {
  const char* path;  // the file to read, as the user gave it
  const char* name;  // the name to store: code page 932 bytes (archive/pack_inputs.h)
  // The file `path` must name, as a folder's walk found it; null for a path
  // that may name any file.
  const FileIdentity* found = nullptr;
};

// Why packing was refused; each stops it with nothing written.
enum class PackProblem {
  kNotShiftJis,   // the input's name has no code page 932 form (stored_member_name())
  kUnsafeName,    // the name is unsafe to extract (member_path())
  kNameTooLong,   // the name has more than kEntryNameBytes bytes
  kBadName,       // the name is empty, names no file, or cannot stand in a list
                  // (is_packable_name())
  kCannotOpen,    // the input cannot be opened
  kNotRegular,    // the input is a directory, a device or a pipe
  kIsArchive,     // the input is the archive being written
  kTooLarge,      // the member would make the archive reach 2 GiB
  kTooMany,       // more than kMaxEntries members
  kChanged,       // the input changed after its check: its length or times differ, or
                  // it is not the file a folder's walk found
  kUnreadable,    // reading the input failed (a read error, not a change)
  kCannotCreate,  // the archive's temporary file cannot be created
  kCannotWrite,   // writing the archive or putting it in place failed
  kNoMemory,      // memory for the run's own records could not be had (kArchiveNoMemory)
  kNoDescriptor,  // an input or the archive cannot be opened: the run holds as many
                  // files open as it may
};

// What the front end is told, to show as it likes; packing itself prints
// nothing. Each call gets `context` back, whatever the front end keeps for
// it.
struct PackReport {
  void* context;
  // Before the member's bytes; `number` is its entry number in the archive.
  void (*started)(void* context, const PackMember& member, int number, int count);
  // `done` of the member's `size` bytes are in the archive: once with 0 as
  // the copy begins, then after every read, `done` growing.
  void (*progress)(void* context, std::int64_t done, std::int64_t size);
  // The member's bytes are all in, and its input was as checked to the end.
  void (*stored)(void* context, const PackMember& member);
  // The problem that stopped packing: `subject` is the member's name
  // (the name problems), its path (the input problems), the archive's path
  // (kCannotCreate, kCannotWrite, kNoMemory) or null (kTooMany).
  void (*refused)(void* context, PackProblem problem, const char* subject);
  // Packing refused for two members that extraction would write to one
  // file: `later` is the first member whose name an earlier one has, by
  // the system's reading of their local names (member_name_key()), and
  // `earlier` the first of those.
  void (*same_name)(void* context, const PackMember& earlier, const PackMember& later);
};

// The failure result of pack_members(): packing was refused, and `refused`
// has said why.
constexpr int kPackRefused = -1;

struct PackInputs;  // archive/pack_inputs.h

// Packs the members of `inputs` in order into `archive_path`. Their names
// are checked already (store_pack_names(); inputs whose names are not
// stored are refused as kBadName). Every input is checked before a byte is
// written: that no two names are one file (`same_name`), then each input's
// type and state (platform/input_files.h: its size, identity and times).
// Each input is then held to that state until its last byte is copied: its
// state is read again after the last byte of every one (its identity too
// for an input that was only looked up and is opened again for its copy);
// any difference refuses it as kChanged, since its bytes may be neither the
// old file's nor the new one's, and a read that fails on the file checked
// as kUnreadable. The archive is written under a temporary name in its
// directory and renamed onto `archive_path` only once complete, so that a
// refusal at any point leaves an existing file of that name as it was.
// Returns the number of members stored, or kPackRefused after one
// `refused` or `same_name` report.
int pack_members(const PackInputs& inputs, const char* archive_path, const PackReport& report);

#endif  // ZORARC_ARCHIVE_PACK_H_
