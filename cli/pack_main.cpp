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
#include "cli/driver.h"
#include "cli/list_file.h"
#include "cli/messages.h"
#include "platform/platform.h"

namespace {

void print_usage() {
  console_print("\n");
  console_print(kPackUsageFiles);
  console_print(kPackUsageList);
}

void report_started(const PackMember& member, int number, int count) {
  console_print(kPacking, {pack_input(member.name), number, count});
}

void report_refused(PackProblem problem, const char* subject) {
  // The archive's own problems name the path the user gave for it; the
  // others name an input.
  const MessageArg archive = user_path(subject);
  const MessageArg input = pack_input(subject);
  switch (problem) {
    case PackProblem::kBadName:
      console_print(kBadName, {input});
      break;
    case PackProblem::kCannotOpen:
      console_print(kCannotOpenFile, {input});
      break;
    case PackProblem::kNotRegular:
      console_print(kNotRegular, {input});
      break;
    case PackProblem::kIsArchive:
      console_print(kPackingItself, {input});
      break;
    case PackProblem::kTooLarge:
      console_print(kTooLarge, {input});
      break;
    case PackProblem::kTooMany:
      console_print(kTooMany);
      break;
    case PackProblem::kChanged:
      console_print(kChanged, {input});
      break;
    case PackProblem::kUnreadable:
      console_print(kCannotReadFile, {input});
      break;
    case PackProblem::kCannotCreate:
      console_print(kCannotCreate, {archive});
      break;
    case PackProblem::kCannotWrite:
      console_print(kCannotWrite, {archive});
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
    case PackListResult::kRead:
      return true;
    case PackListResult::kCannotRead:
      console_print(kCannotOpenList, {user_path(path)});
      return false;
    case PackListResult::kBadLine:
      console_print(kListBadLine, {user_path(path), detail});
      return false;
    case PackListResult::kDuplicate:
      console_print(kListDuplicate, {user_path(path), detail});
      return false;
    case PackListResult::kTooMany:
      console_print(kTooMany);
      return false;
  }
  return false;
}

// Gathers the members of `arguments`. Returns false after printing why not.
bool gather_members(char** arguments, int argument_count, MemberSet* set) {
  set->lists = static_cast<PackList*>(
      std::calloc(static_cast<std::size_t>(argument_count), sizeof(PackList)));
  if (set->lists == nullptr) {
    console_print(kTooMany);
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
    console_print(kTooMany);
    return false;
  }
  set->members = static_cast<PackMember*>(
      std::malloc(static_cast<std::size_t>(total > 0 ? total : 1) * sizeof(PackMember)));
  if (set->members == nullptr) {
    console_print(kTooMany);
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

// Every name must also stand in a list file, the way back from extraction;
// the rest of what makes a name storable is pack_members()'s to check.
// Returns false after printing the first that cannot.
bool names_listable(const MemberSet& set) {
  for (int i = 0; i < set.count; ++i) {
    if (!is_listable_name(set.members[i].name)) {
      report_refused(PackProblem::kBadName, set.members[i].name);
      return false;
    }
  }
  return true;
}

int run(const char* archive_path, char** arguments, int argument_count) {
  if (!check_arc_path(archive_path, nullptr)) {
    return kExitFailure;
  }
  MemberSet set{};
  int status = kExitFailure;
  if (gather_members(arguments, argument_count, &set) && names_listable(set)) {
    const PackReport report{report_started, report_refused};
    const int stored = pack_members(set.members, set.count, archive_path, report);
    if (stored >= 0) {
      console_print(kPackSummary, {stored});
      status = kExitOk;
    }
  }
  release_member_set(&set, argument_count);
  return status;
}

int run_program(int argc, char** argv) {
  console_print(kPackBanner, {kVersion});
  console_print(kPackTitle);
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

int main(int argc, char** argv) { return drive_program(argc, argv, run_program); }
