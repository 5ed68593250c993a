// zorarc: lists the members of an .arc archive into a list file, and
// extracts the members that a list file (or '*') names.
//
//   zorarc <arcfile>              writes <base>.lst in the current directory
//   zorarc <arcfile> <listfile>   extracts the listed entries there
#include <cstdio>

#include "archive/directory.h"
#include "archive/extract.h"
#include "cli/list_file.h"
#include "cli/messages.h"
#include "cli/split_path.h"
#include "platform/platform.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = -1;

// Filled by load_directory(); in static storage, so that only the slots in
// use take memory.
EntryTable g_table;

void print_usage() {
  console_printf("\n");
  console_printf(kUsageList);
  console_printf(kUsageExtract);
  console_printf(kUsageAll);
}

void report_started(const ArchiveEntry& entry, int number, int count) {
  console_printf(kExtracting, entry.name, number, count);
}

void report_finished(MemberOutcome outcome, const ArchiveEntry& entry) {
  switch (outcome) {
    case MemberOutcome::kComplete:
      console_printf(kProgressDone);
      break;
    case MemberOutcome::kDataEndsEarly:
      console_printf(kDataEndsEarly, entry.name);
      break;
    case MemberOutcome::kUnsafeName:
      console_printf(kUnsafeName, entry.name);
      break;
    case MemberOutcome::kArchiveItself:
      console_printf(kArchiveItself, entry.name);
      break;
    case MemberOutcome::kCannotCreate:
      console_printf(kCannotCreate, entry.name);
      break;
    case MemberOutcome::kCannotWrite:
      console_printf(kCannotWrite, entry.name);
      break;
  }
}

int run_list_mode(const char* base, int count) {
  // The base name is at most kMaxPathPart bytes; a list name too long for the
  // file system fails to open like any other.
  char list_name[kMaxPathPart + sizeof ".lst"];
  std::snprintf(list_name, sizeof list_name, "%s.lst", base);
  const int written = write_list_file(list_name, &g_table, count);
  if (written == kListCannotOpen) {
    console_printf(kCannotCreateList, list_name);
    return kExitFailure;
  }
  if (written != kListOk) {
    console_printf(kCannotWrite, list_name);
    return kExitFailure;
  }
  console_printf(kListSummary, count);
  return kExitOk;
}

int run_extract_mode(const char* selection, std::FILE* archive, int count) {
  SelectionRead read{};
  if (read_selection(selection, &g_table, count, &read) != kListOk) {
    std::fclose(archive);
    console_printf(kCannotOpenList, selection);
    return kExitFailure;
  }
  if (read.unknown_numbers > 0) {
    console_printf(kUnknownNumbers, read.unknown_numbers);
  }
  if (read.stopped_at_line > 0) {
    console_printf(kListReadStopped, selection, read.stopped_at_line);
  }
  const ExtractReport report{report_started, report_finished};
  ExtractOutcome outcome{};
  const int extracted = extract_selected(&g_table, count, archive, report, &outcome);
  if (extracted == kExtractCountChanged) {
    console_printf(kDirectoryFailed);  // the archive changed since it was loaded
  }
  console_printf(kExtractSummary, outcome.completed);
  std::fclose(archive);
  const bool all_read = read.unknown_numbers == 0 && read.stopped_at_line == 0;
  return (extracted >= 0 && outcome.problems == 0 && all_read) ? kExitOk : kExitFailure;
}

int run(const char* archive_path, const char* selection) {
  char base[kMaxPathPart + 1];
  char ext[kMaxPathPart + 1];
  split_path(archive_path, system_char_length(), nullptr, nullptr, base, ext);
  if (!is_arc_extension(ext)) {
    console_printf(kNotArc);
    return kExitFailure;
  }
  std::FILE* archive = std::fopen(archive_path, "rb");
  if (archive == nullptr) {
    console_printf(kCannotOpenFile, archive_path);
    return kExitFailure;
  }
  const int count = load_directory(&g_table, archive);
  if (count < 0) {
    console_printf(kDirectoryFailed);
    std::fclose(archive);
    return kExitFailure;
  }
  if (selection == nullptr) {
    return run_list_mode(base, count);
  }
  return run_extract_mode(selection, archive, count);
}

int run_program(int argc, char** argv) {
  console_printf(kBanner, kVersion);
  console_printf(kTitle);
  if (argc < 2) {
    print_usage();
    return kExitOk;
  }
  return run(argv[1], argc >= 3 ? argv[2] : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  begin_run(kProgramTexts, kProgramTextCount);
  const int status = run_program(argc, argv);
  // Output that was lost makes the run a failure, whatever else happened.
  return console_close() ? status : kExitFailure;
}
