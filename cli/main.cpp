// zorarc: lists the members of an .arc archive into a list file, and
// extracts the members that a list file (or '*') names.
//
//   zorarc <arcfile>              writes <base>.lst in the current directory
//   zorarc <arcfile> <listfile>   extracts the listed entries there
#include <cstdio>
#include <cstring>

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

// ASCII letters only: the extension check must not depend on the locale.
bool is_arc_extension(const char* ext) {
  if (ext[0] != '.') {
    return false;
  }
  const char* letters = ext + 1;
  constexpr char kArc[] = "arc";
  for (int i = 0; i < 3; ++i) {
    char c = letters[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != kArc[i]) {
      return false;
    }
  }
  return letters[3] == '\0';
}

void report_extract_problem(ExtractProblem problem, const ArchiveEntry& entry) {
  switch (problem) {
    case ExtractProblem::kCannotCreate:
      console_printf(kCannotCreate, entry.name);
      break;
    case ExtractProblem::kCannotWrite:
      console_printf(kCannotWrite, entry.name);
      break;
    case ExtractProblem::kDataEndsEarly:
      console_printf(kDataEndsEarly, entry.name);
      break;
    case ExtractProblem::kUnsafeName:
      console_printf(kUnsafeName, entry.name);
      break;
    case ExtractProblem::kArchiveItself:
      console_printf(kArchiveItself, entry.name);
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
  int unknown_numbers = 0;
  if (read_selection(selection, &g_table, count, &unknown_numbers) != kListOk) {
    std::fclose(archive);
    console_printf(kCannotOpenList, selection);
    return kExitFailure;
  }
  if (unknown_numbers > 0) {
    console_printf(kUnknownNumbers, unknown_numbers);
  }
  ExtractOutcome outcome{};
  const int extracted =
      extract_selected(&g_table, count, archive, report_extract_problem, &outcome);
  if (extracted == kExtractFailed && outcome.problems == 0) {
    console_printf(kDirectoryFailed);  // the archive changed since it was loaded
  }
  console_printf(kExtractSummary, outcome.completed);
  std::fclose(archive);
  const bool all_written = extracted != kExtractFailed && outcome.problems == 0;
  return (all_written && unknown_numbers == 0) ? kExitOk : kExitFailure;
}

int run(const char* archive_path, const char* selection) {
  char base[kMaxPathPart + 1];
  char ext[kMaxPathPart + 1];
  split_path(archive_path, system_lead_byte_test(), nullptr, nullptr, base, ext);
  if (!is_arc_extension(ext)) {
    console_printf(kNotArc);
    return kExitFailure;
  }
  std::FILE* archive = std::fopen(archive_path, "rb");
  if (archive == nullptr) {
    console_printf(kCannotOpenArchive, archive_path);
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

}  // namespace

int main(int argc, char** argv) {
  console_open();
  console_printf(kBanner, kVersion);
  console_printf(kTitle);
  if (argc < 2) {
    print_usage();
    return kExitOk;
  }
  return run(argv[1], argc >= 3 ? argv[2] : nullptr);
}
