// zorarc-pack: puts files into an .arc archive, the way back from zorarc's
// extraction.
//
//   zorarc-pack <arcfile> <file>...     packs the files in the order given,
//                                       each under its path as typed
//   zorarc-pack <arcfile> @<listfile>   packs the files that a list in
//                                       zorarc's format names, in the order
//                                       of their numbers
#include <cstdlib>

#include "archive/pack.h"
#include "cli/list_file.h"
#include "cli/messages.h"
#include "cli/split_path.h"
#include "platform/platform.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = -1;

void print_usage() {
  console_printf("\n");
  console_printf(kPackUsageFiles);
  console_printf(kPackUsageList);
}

void report_started(const PackMember& member, int number, int count) {
  console_printf(kPacking, member.name, number, count);
}

void report_stored(const PackMember& /*member*/) { console_printf(kProgressDone); }

void report_refused(PackProblem problem, const char* subject) {
  switch (problem) {
    case PackProblem::kBadName:
      console_printf(kBadName, subject);
      break;
    case PackProblem::kCannotOpen:
      console_printf(kCannotOpenFile, subject);
      break;
    case PackProblem::kNotRegular:
      console_printf(kNotRegular, subject);
      break;
    case PackProblem::kIsArchive:
      console_printf(kPackingItself, subject);
      break;
    case PackProblem::kTooLarge:
      console_printf(kTooLarge, subject);
      break;
    case PackProblem::kTooMany:
      console_printf(kTooMany);
      break;
    case PackProblem::kChanged:
      console_printf(kChanged, subject);
      break;
    case PackProblem::kCannotCreate:
      console_printf(kCannotCreate, subject);
      break;
    case PackProblem::kCannotWrite:
      console_printf(kCannotWrite, subject);
      break;
  }
}

// An argument that begins with '@' names a list; any other names a file.
bool is_list_argument(const char* argument) { return argument[0] == '@'; }

// The members the arguments name, in order: the lists read and kept in
// `lists` (one slot per argument).
struct MemberSet {
  PackList* lists;
  PackMember* members;
  int count;
};

void release_member_set(MemberSet* set, int argument_count) {
  if (set->lists != nullptr) {
    for (int i = 0; i < argument_count; ++i) {
      release_pack_list(&set->lists[i]);
    }
  }
  std::free(set->lists);
  std::free(set->members);
}

// Reads the list of `argument` ("@<path>") into `list`. Returns false after
// printing why it cannot be used.
bool read_list_argument(const char* argument, PackList* list) {
  const char* path = argument + 1;
  int detail = 0;
  switch (read_pack_list(path, list, &detail)) {
    case kListOk:
      return true;
    case kPackListBadLine:
      console_printf(kListBadLine, path, detail);
      return false;
    case kPackListDuplicate:
      console_printf(kListDuplicate, path, detail);
      return false;
    case kPackListTooMany:
      console_printf(kTooMany);
      return false;
    default:
      console_printf(kCannotOpenList, path);
      return false;
  }
}

// Gathers the members of `arguments`. Returns false after printing why not.
bool gather_members(char** arguments, int argument_count, MemberSet* set) {
  set->lists = static_cast<PackList*>(
      std::calloc(static_cast<std::size_t>(argument_count), sizeof(PackList)));
  if (set->lists == nullptr) {
    console_printf(kTooMany);
    return false;
  }
  long long total = 0;
  for (int i = 0; i < argument_count; ++i) {
    if (!is_list_argument(arguments[i])) {
      ++total;
    } else if (read_list_argument(arguments[i], &set->lists[i])) {
      total += set->lists[i].count;
    } else {
      return false;
    }
  }
  if (total > kMaxEntries) {
    console_printf(kTooMany);
    return false;
  }
  set->members = static_cast<PackMember*>(
      std::malloc(static_cast<std::size_t>(total > 0 ? total : 1) * sizeof(PackMember)));
  if (set->members == nullptr) {
    console_printf(kTooMany);
    return false;
  }
  for (int i = 0; i < argument_count; ++i) {
    if (!is_list_argument(arguments[i])) {
      set->members[set->count++] = {arguments[i], arguments[i]};
      continue;
    }
    PackList* list = &set->lists[i];
    for (int line = 0; line < list->count; ++line) {
      set->members[set->count++] = {list->lines[line].name, list->lines[line].name};
    }
    // A list of 65,535 lines takes a megabyte that packing needs no more.
    release_pack_list_lines(list);
  }
  return true;
}

int run(const char* archive_path, char** arguments, int argument_count) {
  char ext[kMaxPathPart + 1];
  split_path(archive_path, system_char_length(), nullptr, nullptr, nullptr, ext);
  if (!is_arc_extension(ext)) {
    console_printf(kNotArc);
    return kExitFailure;
  }
  MemberSet set{};
  int status = kExitFailure;
  if (gather_members(arguments, argument_count, &set)) {
    const PackReport report{report_started, report_stored, report_refused};
    const int stored = pack_members(set.members, set.count, archive_path, report);
    if (stored >= 0) {
      console_printf(kPackSummary, stored);
      status = kExitOk;
    }
  }
  release_member_set(&set, argument_count);
  return status;
}

int run_program(int argc, char** argv) {
  console_printf(kPackBanner, kVersion);
  console_printf(kPackTitle);
  if (argc < 2) {
    print_usage();
    return kExitOk;
  }
  if (argc < 3) {
    // An archive and nothing to put in it is a command line cut short, not
    // a request for an empty archive in place of an existing one.
    print_usage();
    return kExitFailure;
  }
  return run(argv[1], argv + 2, argc - 2);
}

}  // namespace

int main(int argc, char** argv) {
  begin_run(kProgramTexts, kProgramTextCount);
  const int status = run_program(argc, argv);
  // Output that was lost makes the run a failure, whatever else happened.
  return console_close() ? status : kExitFailure;
}
