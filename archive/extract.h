// Writing selected entries out to files, with per-file progress.
#ifndef ZORARC_ARCHIVE_EXTRACT_H_
#define ZORARC_ARCHIVE_EXTRACT_H_

#include <cstdio>

#include "archive/directory.h"

// Failure results of extract_selected().
constexpr int kExtractStopped = -1;       // an output file could not be created or written
constexpr int kExtractCountChanged = -2;  // the archive's count read again is not the loaded one

// How one selected entry ended.
enum class MemberOutcome {
  kComplete,       // written whole
  kDataEndsEarly,  // the archive holds fewer bytes than the size says; written in part
  kUnsafeName,     // the name would leave the current directory, or pass through a link; skipped
  kArchiveItself,  // the name is the archive being read; skipped
  kCannotCreate,   // the output file could not be created; extraction stops
  kCannotWrite,    // writing or closing it failed; extraction stops
};

// What the front end shows around each member; extraction itself prints
// only the progress figures between the two (archive/progress.h), closed by
// "(100%)" when the member is written whole. Each call gets `context` back,
// whatever the front end keeps for it.
struct ExtractReport {
  void* context;
  // Before the member's bytes, once its file is created.
  void (*started)(void* context, const ArchiveEntry& entry, int number, int count);
  // After its progress figures; a skipped entry gets this call alone.
  void (*finished)(void* context, MemberOutcome outcome, const ArchiveEntry& entry);
};

struct ExtractOutcome {
  int completed;  // files written whole
  int problems;   // entries skipped, left incomplete or failed
};

// Writes every selected entry of `table`, in entry-number order, to a file of
// its name in the current directory. `count` is the number of entries
// load_directory() loaded; the archive's count is read again and must agree.
// Returns the number of completed files, or:
//   kExtractCountChanged  the count cannot be read again or differs: nothing
//                         is written and the records are left as they are;
//   kExtractStopped       an output file could not be created or written:
//                         later entries are not visited, the files already
//                         written stay, and every record of `table` has been
//                         released.
// `outcome` is filled in every case.
int extract_selected(EntryTable* table, int count, std::FILE* archive, const ExtractReport& report,
                     ExtractOutcome* outcome);

#endif  // ZORARC_ARCHIVE_EXTRACT_H_
