// zorarc: lists the members of an .arc archive into a list file, and
// extracts the members that a list file (or '*') names.
//
//   zorarc <arcfile>              writes <base>.lst in the current directory
//   zorarc <arcfile> <listfile>   extracts the listed entries there ('-':
//                                 the list is standard input)
#include <cstdio>

#include "archive/directory.h"
#include "archive/extract.h"
#include "archive/results.h"
#include "cli/driver.h"
#include "cli/list_file.h"
#include "cli/member_line.h"
#include "cli/messages.h"
#include "cli/split_path.h"
#include "platform/console.h"

namespace {

void print_usage() {
  console_print(kBlankLine);
  console_print(kUsageList);
  console_print(kUsageExtract);
  console_print(kUsageAll);
}

int run_list_mode(const char* base, const EntryTable* table, int count) {
  // The base name is at most kMaxPathPart bytes; a list name too long for the
  // file system fails to open like any other.
  char list_name[kMaxPathPart + sizeof ".lst"];
  std::snprintf(list_name, sizeof list_name, "%s.lst", base);
  const ListWriteResult written = write_list_file(list_name, table, count);
  if (written == ListWriteResult::kCannotCreate) {
    console_print(kCannotCreateList, {user_path(list_name)});
    return kExitFailure;
  }
  if (written == ListWriteResult::kCannotWrite) {
    console_print(kCannotWrite, {user_path(list_name)});
    return kExitFailure;
  }
  console_print(kListSummary, {count});
  return kExitOk;
}

int run_extract_mode(const char* selection, std::FILE* archive, EntryTable* table, int count) {
  SelectionRead read{};
  if (read_selection(selection, table, count, &read) != SelectionResult::kRead) {
    console_print(kCannotOpenList, {user_path(selection)});
    return kExitFailure;
  }
  if (read.unknown_numbers > 0) {
    console_print(kUnknownNumbers, {read.unknown_numbers});
  }
  if (read.stopped_at_line > 0) {
    console_print(kListReadStopped, {user_path(selection), read.stopped_at_line});
  }
  MemberLine line;
  const ExtractReport report = extract_screen_report(&line);
  ExtractOutcome outcome{};
  const int extracted = extract_selected(table, count, archive, report, &outcome);
  if (extracted == kExtractCountChanged || extracted == kArchiveNoMemory) {
    // The archive changed since it was loaded, or its folders cannot be held.
    console_print(kDirectoryFailed);
  }
  console_print(kExtractSummary, {outcome.completed});
  const bool all_read = read.unknown_numbers == 0 && read.stopped_at_line == 0;
  return (extracted >= 0 && outcome.problems == 0 && all_read) ? kExitOk : kExitFailure;
}

// Lists or extracts the archive, with a table of this run's own.
int run(const char* archive_path, const char* selection) {
  char base[kMaxPathPart + 1];
  OpenedArchive opened{};
  if (!open_archive(archive_path, base, &opened)) {
    return kExitFailure;
  }
  const int status = selection == nullptr
                         ? run_list_mode(base, opened.table, opened.count)
                         : run_extract_mode(selection, opened.file, opened.table, opened.count);
  close_archive(&opened);
  return status;
}

// REQUIRES: argc >= 2 (the frame answers a command line without arguments).
int run_program(int argc, char** argv) { return run(argv[1], argc >= 3 ? argv[2] : nullptr); }

}  // namespace

int program_main(int argc, char** argv) {
  const ProgramFace face{"zorarc", kBanner, kTitle, print_usage, false};
  return drive_program(argc, argv, face, run_program);
}
