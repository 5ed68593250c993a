// zorarc: lists the members of an .arc archive into a list file, and
// extracts the members that a list file (or '*') names.
//
//   zorarc <arcfile>                writes <base>.lst in the current directory
//   zorarc [-n] <arcfile> <listfile>
//                                   extracts the listed entries there ('-':
//                                   the list is standard input); -n keeps
//                                   whatever has a member's name
//   zorarc -x [-nq] [-C <dir>] <arcfile> [<pattern>...]
//                                   extracts the entries whose names match
//                                   a pattern, every entry without one
//   zorarc -l <arcfile>             lists the entries on standard output
//   zorarc -t <arcfile>             tests that every entry extracts whole
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "archive/directory.h"
#include "archive/entry_check.h"
#include "archive/extract.h"
#include "archive/format.h"
#include "archive/member_folders.h"
#include "archive/member_select.h"
#include "archive/results.h"
#include "archive/rules.h"
#include "cli/driver.h"
#include "cli/list_file.h"
#include "cli/member_line.h"
#include "cli/messages.h"
#include "cli/split_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/member_files.h"
#include "platform/member_path.h"

namespace {

void print_usage() {
  console_print(kBlankLine);
  console_print(kUsageList);
  console_print(kUsageExtract);
  console_print(kUsageAll);
}

void print_options() {
  console_print(kHelpByName);
  console_print(kHelpListing);
  console_print(kHelpTest);
  console_print(kHelpKeep);
  console_print(kHelpFolder);
  console_print(kHelpQuiet);
  console_print(kHelpHelp);
  console_print(kHelpVersion);
}

int run_list_mode(const char* base, const EntryTable* table, int count) {
  // The base name is at most kMaxPathPart bytes; a list name too long for the
  // file system fails to open like any other.
  char list_name[kMaxPathPart + sizeof ".lst"];
  std::snprintf(list_name, sizeof list_name, "%s.lst", base);
  // An edited list is kept beside the new one, never dropped.
  char kept_name[sizeof list_name + sizeof ".bak"];
  std::snprintf(kept_name, sizeof kept_name, "%s.bak", list_name);
  int not_text = -1;
  const ListForm form = choose_list_form(table, count, &not_text);
  const ListWriteResult written = write_list_file(list_name, kept_name, table, count, form);
  switch (written) {
    case ListWriteResult::kNoDescriptor:
      console_print(kNoDescriptor);
      return kExitFailure;
    case ListWriteResult::kCannotCreate:
      console_print(kCannotCreateList, {user_path(list_name)});
      return kExitFailure;
    case ListWriteResult::kCannotKeep:
      console_print(kCannotCreateList, {user_path(kept_name)});
      return kExitFailure;
    case ListWriteResult::kCannotWrite:
      console_print(kCannotWrite, {user_path(list_name)});
      return kExitFailure;
    case ListWriteResult::kWritten:
    case ListWriteResult::kWrittenKept:
      break;
  }
  console_print(kListSummary, {count});
  if (not_text >= 0) {
    console_print(kListInShiftJis, {not_text, member_name(table->slots[not_text]->name)});
  }
  if (written == ListWriteResult::kWrittenKept) {
    console_print(kKeptList, {user_path(kept_name)});
  }
  return kExitOk;
}

// What extraction takes from the options.
struct ExtractSettings {
  ExistingFiles existing;  // -n
  bool quiet;              // -q
  const MemberRoot* root;  // -C; null: the current directory
};

// Writes the marked entries out and prints the summary. Returns whether
// every marked entry was written whole (or kept, -n).
bool extract_marked(std::FILE* archive, EntryTable* table, int count,
                    const ExtractSettings& settings) {
  MemberLine line;
  const ExtractReport report =
      settings.quiet ? extract_quiet_report() : extract_screen_report(&line);
  ExtractOutcome outcome{};
  const int extracted =
      extract_selected(table, count, archive, report, &outcome, settings.existing, settings.root);
  if (extracted == kExtractCountChanged || extracted == kArchiveNoMemory) {
    // The archive changed since it was loaded, or its folders cannot be held.
    console_print(kDirectoryFailed);
  }
  console_print(kExtractSummary, {outcome.completed});
  return extracted >= 0 && outcome.problems == 0;
}

int run_extract_mode(const char* selection, std::FILE* archive, EntryTable* table, int count,
                     const ExtractSettings& settings) {
  SelectionRead read{};
  const SelectionResult selected = read_selection(selection, table, count, &read);
  if (selected != SelectionResult::kRead) {
    if (selected == SelectionResult::kNoDescriptor) {
      console_print(kNoDescriptor);
    } else {
      console_print(kCannotOpenList, {user_path(selection)});
    }
    return kExitFailure;
  }
  if (read.unknown_numbers > 0) {
    console_print(kUnknownNumbers, {read.unknown_numbers});
  }
  if (read.stopped_at_line > 0) {
    console_print(kListReadStopped, {user_path(selection), read.stopped_at_line});
  }
  const bool whole = extract_marked(archive, table, count, settings);
  const bool all_read = read.unknown_numbers == 0 && read.stopped_at_line == 0;
  return (whole && all_read) ? kExitOk : kExitFailure;
}

// -x: the entries whose names match any of the patterns, or every entry
// without one; a pattern that matched nothing is told after the summary.
int run_extract_by_name(const char* const* patterns, int pattern_count, std::FILE* archive,
                        EntryTable* table, int count, const ExtractSettings& settings) {
  const std::unique_ptr<bool[]> flags(
      new (std::nothrow) bool[pattern_count > 0 ? static_cast<std::size_t>(pattern_count) : 1]);
  bool* matched = flags.get();
  if (matched == nullptr) {
    console_print(kDirectoryFailed);  // as a directory that cannot be held
    return kExitFailure;
  }
  select_by_patterns(table, count, patterns, pattern_count, matched);
  bool ok = extract_marked(archive, table, count, settings);
  for (int k = 0; k < pattern_count; ++k) {
    if (!matched[k]) {
      console_print(kNoMatch, {user_path(patterns[k])});
      ok = false;
    }
  }
  return ok ? kExitOk : kExitFailure;
}

// ---- Listing and test --------------------------------------------------------

// The line of an entry in the listing, by what extraction would make of it.
const char* listing_line(const ArchiveEntry& entry, std::int64_t archive_size,
                         const MemberFolders& folders, bool unreadable) {
  MemberPath path;
  member_path(entry.name, kSystemNameRules, &path);
  if (is_member_folder(folders, path)) {
    return kListingNoFile;  // another entry's folder, which extraction skips
  }
  switch (entry_state(entry, archive_size, kSystemNameRules)) {
    case EntryState::kComplete:
      break;
    case EntryState::kShort:
      return kListingShort;
    case EntryState::kOutside:
      return kListingOutside;
    case EntryState::kUnsafe:
      return kListingUnsafe;
    case EntryState::kNamesNoFile:
      return kListingNoFile;
  }
  return unreadable ? kListingShort : kListingComplete;
}

void print_listing_line(const char* line, const ArchiveEntry& entry, int number) {
  console_print(line, {number, static_cast<int>(entry.size), member_name(entry.name)});
}

// The archive's size, or the largest an archive may have where it cannot be
// told (as extraction takes it).
std::int64_t archive_size_of(std::FILE* archive) {
  std::int64_t size = 0;
  return file_size(archive, &size) ? size : kMaxArchiveBytes;
}

// The entries' folders, which no entry may take (archive/member_folders.h).
// Returns false after the message when they cannot be held.
bool gather_folders(const EntryTable* table, int count, MemberFolders* folders) {
  if (gather_member_folders(table, count, folders) == kArchiveNoMemory) {
    console_print(kDirectoryFailed);  // as a directory that cannot be held
    return false;
  }
  return true;
}

int run_listing(std::FILE* archive, const EntryTable* table, int count) {
  const std::int64_t archive_size = archive_size_of(archive);
  MemberFolders folders{};
  if (!gather_folders(table, count, &folders)) {
    return kExitFailure;
  }
  long long total = 0;
  for (int i = 0; i < count; ++i) {
    const ArchiveEntry& entry = *table->slots[i];
    print_listing_line(listing_line(entry, archive_size, folders, false), entry, i);
    total += entry.size > 0 ? entry.size : 0;
  }
  release_member_folders(&folders);
  console_print(kListingSummary, {count, total});
  return kExitOk;
}

int run_test(std::FILE* archive, const EntryTable* table, int count) {
  const std::int64_t archive_size = archive_size_of(archive);
  const std::unique_ptr<bool[]> flags(
      new (std::nothrow) bool[count > 0 ? static_cast<std::size_t>(count) : 1]);
  bool* unreadable = flags.get();
  if (unreadable == nullptr ||
      read_member_data(archive, table, count, archive_size, unreadable) < 0) {
    console_print(kDirectoryFailed);  // as a directory that cannot be held
    return kExitFailure;
  }
  MemberFolders folders{};
  if (!gather_folders(table, count, &folders)) {
    return kExitFailure;
  }
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const ArchiveEntry& entry = *table->slots[i];
    const char* line = listing_line(entry, archive_size, folders, unreadable[i]);
    if (line != kListingComplete) {
      print_listing_line(line, entry, i);
      ++failed;
    }
  }
  release_member_folders(&folders);
  if (failed == 0) {
    console_print(kTestPassed, {count});
    return kExitOk;
  }
  console_print(kTestFailed, {count, failed});
  return kExitFailure;
}

// ---- Options ---------------------------------------------------------------

// What the command line asks for besides the archive.
enum class Form {
  kListOrExtract,  // the list file, or extraction when a list is given
  kByName,         // -x: extraction of the entries that patterns name
  kListing,        // -l
  kTest,           // -t
};

struct Settings {
  Form form;
  char form_shown[3];  // "-x", "-l" or "-t", once one is given
  bool keep_existing;  // -n
  bool quiet;          // -q
  const char* folder;  // -C, as typed; null without it
  // The first option given that only extraction takes (-n, -q, -C), as typed.
  char extraction_shown[3];
};

constexpr int kOptionByName = 'x';
constexpr int kOptionListing = 'l';
constexpr int kOptionTest = 't';
constexpr int kOptionKeep = 'n';

constexpr OptionRule kOptions[] = {
    kHelpOption,
    kHelpAskedOption,
    kVersionOption,
    {kOptionByName, 'x', nullptr, false},
    {kOptionListing, 'l', nullptr, false},
    {kOptionTest, 't', nullptr, false},
    {kOptionKeep, 'n', nullptr, false},
    kQuietOption,
    kFolderOption,
};

Form form_of(int id) {
  switch (id) {
    case kOptionByName:
      return Form::kByName;
    case kOptionListing:
      return Form::kListing;
    default:
      return Form::kTest;
  }
}

bool take_option(void* context, int id, const char* shown, const char* argument) {
  auto* settings = static_cast<Settings*>(context);
  if (id == kOptionKeep || id == kOptionQuiet || id == kOptionFolder) {
    if (id == kOptionFolder) {
      settings->folder = argument;  // the last one given, as tar's last -C
    } else {
      (id == kOptionKeep ? settings->keep_existing : settings->quiet) = true;
    }
    if (settings->extraction_shown[0] == '\0') {
      std::snprintf(settings->extraction_shown, sizeof settings->extraction_shown, "%s", shown);
    }
    return true;
  }
  const Form form = form_of(id);
  if (settings->form != Form::kListOrExtract && settings->form != form) {
    console_print(kOptionsTogether, {user_path(settings->form_shown), user_path(shown)});
    return false;
  }
  settings->form = form;
  std::snprintf(settings->form_shown, sizeof settings->form_shown, "%s", shown);
  return true;
}

// Whether the options fit the form that the arguments take; prints why not.
bool options_fit(const Settings& settings, int count) {
  const bool inspects = settings.form == Form::kListing || settings.form == Form::kTest;
  const bool extraction_option = settings.extraction_shown[0] != '\0';
  if (inspects && extraction_option) {
    console_print(kOptionsTogether,
                  {user_path(settings.form_shown), user_path(settings.extraction_shown)});
    return false;
  }
  if (inspects && count > 1) {
    console_print(kOptionNotInForm, {user_path(settings.form_shown)});
    return false;
  }
  if (settings.form == Form::kListOrExtract && extraction_option && count == 1) {
    console_print(kOptionNotInForm, {user_path(settings.extraction_shown)});
    return false;
  }
  return true;
}

// Opens the folder of -C, which must be there, once for the whole run.
// Returns false after the message.
bool open_folder(const char* folder, MemberRoot* root) {
  return folder_opened(open_member_root(folder, root), folder);
}

int run_archive(const Settings& settings, const MemberRoot* root, int count, char** positional);

// Lists, extracts or tests the archive, with a table of this run's own.
int run(void* context, int count, char** positional) {
  const auto& settings = *static_cast<const Settings*>(context);
  if (!options_fit(settings, count)) {
    return kExitFailure;
  }
  if (settings.folder == nullptr) {
    return run_archive(settings, nullptr, count, positional);
  }
  MemberRoot root{};
  if (!open_folder(settings.folder, &root)) {
    return kExitFailure;
  }
  const int status = run_archive(settings, &root, count, positional);
  close_member_root(&root);
  return status;
}

// The run once the folder of -C, if any, is open: the archive and a list
// file are named from the current directory all the same.
int run_archive(const Settings& settings, const MemberRoot* root, int count, char** positional) {
  const char* archive_path = positional[0];
  const char* selection = count >= 2 ? positional[1] : nullptr;
  char base[kMaxPathPart + 1];
  OpenedArchive opened{};
  if (!open_archive(archive_path, base, &opened)) {
    return kExitFailure;
  }
  const ExtractSettings extract{
      settings.keep_existing ? ExistingFiles::kKeep : ExistingFiles::kReplace, settings.quiet,
      root};
  int status = kExitFailure;
  switch (settings.form) {
    case Form::kListing:
      status = run_listing(opened.file, opened.table, opened.count);
      break;
    case Form::kTest:
      status = run_test(opened.file, opened.table, opened.count);
      break;
    case Form::kByName:
      status = run_extract_by_name(positional + 1, count - 1, opened.file, opened.table,
                                   opened.count, extract);
      break;
    case Form::kListOrExtract:
      status = selection == nullptr
                   ? run_list_mode(base, opened.table, opened.count)
                   : run_extract_mode(selection, opened.file, opened.table, opened.count, extract);
      break;
  }
  close_archive(&opened);
  return status;
}

}  // namespace

int program_main(int argc, char** argv) {
  const ProgramFace face{"zorarc", kBanner, kTitle, print_usage, print_options, false};
  Settings settings{};
  const ProgramOptions options{kOptions, sizeof kOptions / sizeof kOptions[0], take_option,
                               &settings};
  return drive_program_with_options(argc, argv, face, options, run);
}
