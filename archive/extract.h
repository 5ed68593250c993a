// Writing selected entries out to files, with per-file progress.
#ifndef ZORARC_ARCHIVE_EXTRACT_H_
#define ZORARC_ARCHIVE_EXTRACT_H_

#include <cstdio>

#include "archive/directory.h"

// Bytes per progress step: the progress lines are those of a copy through a
// buffer of this size, whatever block size the bytes actually move in.
constexpr int kProgressChunk = 1024;

constexpr int kExtractFailed = -1;

// What can go wrong with one entry.
enum class ExtractProblem {
  kCannotCreate,   // the output file could not be created; extraction stops
  kCannotWrite,    // writing or closing it failed; extraction stops
  kDataEndsEarly,  // the archive holds fewer bytes than the size says
  kUnsafeName,     // the name would leave the current directory; skipped
  kArchiveItself,  // the name is the archive being read; skipped
};

// Called when an entry meets a problem, after its progress lines.
using ExtractProblemReporter = void (*)(ExtractProblem problem, const ArchiveEntry& entry);

struct ExtractOutcome {
  int completed;  // files written whole
  int problems;   // entries skipped, left incomplete or failed
};

// Writes every selected entry of `table`, in entry-number order, to a file of
// its name in the current directory. `count` is the number of entries
// load_directory() loaded; the archive's count is read again and must agree.
// Per file it prints "<name> ... (i/count)" and a line per 1024-byte chunk.
// Returns the number of completed files; or kExtractFailed when the count
// cannot be read again, or when an output file could not be created or
// written, in which case later entries are not visited and every record of
// `table` is released. `outcome` is filled in either way.
int extract_selected(EntryTable* table, int count, std::FILE* archive,
                     ExtractProblemReporter report, ExtractOutcome* outcome);

#endif  // ZORARC_ARCHIVE_EXTRACT_H_
