// Writing selected entries out to files, telling each one's progress.
#ifndef ZORARC_ARCHIVE_EXTRACT_H_
#define ZORARC_ARCHIVE_EXTRACT_H_

#include <cstdint>
#include <cstdio>

#include "archive/directory.h"
#include "platform/member_files.h"

// Failure results of extract_selected().
constexpr int kExtractStopped = -1;       // an output file could not be created or written
constexpr int kExtractCountChanged = -2;  // the archive's count read again is not the loaded one

// How one selected entry ended.
enum class MemberOutcome {
  kComplete,       // written whole
  kDataEndsEarly,  // the archive holds fewer bytes than the size says; written in part
  kUnsafeName,     // the name would leave the current directory, or pass through a link; skipped
  kNamesNoFile,    // the name names a folder (member_path()), or is another entry's folder; skipped
  kArchiveItself,  // the name is the archive being read; skipped
  kCannotCreate,   // the output file could not be created; extraction stops
  kCannotWrite,    // writing or closing it failed; extraction stops
  kKeptExisting,   // ExistingFiles::kKeep and something has the name: left as it is, not
                   // written, and neither a completed file nor a problem
};

// What becomes of anything that has a member's name already.
enum class ExistingFiles {
  kReplace,  // overwritten, as create_member_file() says
  kKeep,     // kept (create_new_member_file()), the member not written
};

// What the front end is told of each selected member, to show as it likes;
// extraction itself prints nothing. Each call gets `context` back, whatever
// the front end keeps for it.
struct ExtractReport {
  void* context;
  // Before the member's bytes, once its file is created.
  void (*started)(void* context, const ArchiveEntry& entry, int number, int count);
  // `done` of the member's `size` bytes are in its file: once with 0 as
  // the copy begins (`size` is 0 for an entry whose stored size is below
  // 0), then after every block, `done` growing; never past the point the
  // copy stopped at.
  void (*progress)(void* context, std::int64_t done, std::int64_t size);
  // How the member ended, with `written` bytes in its file: its size when
  // kComplete; how far the data or the writes went when kDataEndsEarly or
  // kCannotWrite. A skipped entry gets this call alone, with 0.
  void (*finished)(void* context, MemberOutcome outcome, const ArchiveEntry& entry,
                   std::int64_t written);
};

struct ExtractOutcome {
  int completed;  // files written whole
  int problems;   // entries skipped, left incomplete or failed
};

// Writes every selected entry of `table`, in entry-number order, to a file of
// its name in the current directory. `count` is the number of entries
// load_directory() loaded; the archive's count is read again and must agree.
// Each entry lands at its path (member_path()); one whose path is a
// directory of any entry's path (member_folders.h) is skipped as naming no
// file, as the mounted folder shows that directory.
// Returns the number of completed files, or:
//   kExtractCountChanged  the count cannot be read again or differs: nothing
//                         is written and the records are left as they are;
//   kArchiveNoMemory      the entries' folders could not be held: nothing is
//                         written and the records are left as they are;
//   kExtractStopped       an output file could not be created or written:
//                         later entries are not visited, the files already
//                         written stay, and every record of `table` has been
//                         released.
// `outcome` is filled in every case.
// The files are created beneath `root` instead (platform/member_files.h)
// unless it is null.
int extract_selected(EntryTable* table, int count, std::FILE* archive, const ExtractReport& report,
                     ExtractOutcome* outcome, ExistingFiles existing = ExistingFiles::kReplace,
                     const MemberRoot* root = nullptr);

#endif  // ZORARC_ARCHIVE_EXTRACT_H_
