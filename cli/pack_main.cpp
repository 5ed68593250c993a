// zorarc-pack: puts files into an .arc archive, the way back from zorarc's
// extraction.
//
//   zorarc-pack <arcfile> <file>...     packs the files in the order given,
//                                       each under its path as typed
//   zorarc-pack <arcfile> @<listfile>   packs the files that a list in
//                                       zorarc's format names, in the order
//                                       of their numbers ('@-': the list is
//                                       standard input)
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// An input is shown by its path, as the user typed it or as it was opened
// for a name of a list.
void report_started(const PackMember& member, int number, int count) {
  console_print(kPacking, {pack_input(member.path), number, count});
}

void report_refused(PackProblem problem, const char* subject) {
  // The archive's own problems name the path the user gave for it; the
  // others name an input.
  const MessageArg archive = user_path(subject);
  const MessageArg input = pack_input(subject);
  switch (problem) {
    case PackProblem::kUnsafeName:
      console_print(kPackUnsafeName, {input});
      break;
    case PackProblem::kNameTooLong:
      console_print(kNameTooLong, {input});
      break;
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

// Whether a file argument is a list whose '@' was forgotten: a name that
// ends in ".lst" and a regular file that the list reader takes whole, which
// would otherwise be packed in place of the files it names. Only a regular
// file is read, the only kind that would be packed: a pipe or a device of
// such a name is refused as an input, unread.
bool is_list_without_at(const char* argument) {
  InputState state{};
  if (!is_list_file_name(argument) || inspect_input_file(argument, &state) != kInputOpened) {
    return false;
  }
  PackList list{};
  int detail = 0;
  const bool is_list = read_pack_list(argument, &list, &detail) == PackListResult::kRead;
  release_pack_list(&list);
  return is_list;
}

// The members the arguments name, in order: the lists read and kept in
// `lists` (one slot per argument), and each member's other name in `names`:
// the name stored for a typed path, the path opened for a listed name.
struct MemberSet {
  PackList* lists;
  PackMember* members;
  int count;
  char* names;
};

void release_member_set(MemberSet* set, int argument_count) {
  if (set->lists != nullptr) {
    for (int i = 0; i < argument_count; ++i) {
      release_pack_list(&set->lists[i]);
    }
  }
  std::free(set->lists);
  std::free(set->members);
  std::free(set->names);
}

// The bytes of `set->names` that the names the arguments give need.
std::size_t other_names_size(char* const* arguments, int argument_count, const MemberSet& set) {
  std::size_t size = 0;
  for (int i = 0; i < argument_count; ++i) {
    if (!is_list_argument(arguments[i])) {
      size += std::strlen(arguments[i]) + 1;
      continue;
    }
    const PackList& list = set.lists[i];
    for (int line = 0; line < list.count; ++line) {
      size += listed_path_capacity(std::strlen(list.lines[line].name));
    }
  }
  return size;
}

// Takes the members of `arguments` into `set`, each with its other name.
// Returns false after printing the first typed path for which no name can
// be stored (typed_input_name()).
bool take_members(char* const* arguments, int argument_count, MemberSet* set) {
  char* next = set->names;
  for (int i = 0; i < argument_count; ++i) {
    if (!is_list_argument(arguments[i])) {
      if (!typed_input_name(arguments[i], next)) {
        report_refused(PackProblem::kBadName, arguments[i]);
        return false;
      }
      set->members[set->count++] = {arguments[i], next};
      next += std::strlen(arguments[i]) + 1;
      continue;
    }
    PackList* list = &set->lists[i];
    for (int line = 0; line < list->count; ++line) {
      const char* name = list->lines[line].name;
      listed_input_path(name, next);
      set->members[set->count++] = {next, name};
      next += listed_path_capacity(std::strlen(name));
    }
    // A list of 65,535 lines takes a megabyte that packing needs no more.
    release_pack_list_lines(list);
  }
  return true;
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
bool gather_members(char* const* arguments, int argument_count, MemberSet* set) {
  set->lists = static_cast<PackList*>(
      std::calloc(static_cast<std::size_t>(argument_count), sizeof(PackList)));
  if (set->lists == nullptr) {
    console_print(kTooMany);
    return false;
  }
  long long total = 0;
  for (int i = 0; i < argument_count; ++i) {
    if (!is_list_argument(arguments[i])) {
      if (is_list_without_at(arguments[i])) {
        console_print(kListGivenAsFile, {pack_input(arguments[i]), pack_input(arguments[i])});
        return false;
      }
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
  const std::size_t names_size = other_names_size(arguments, argument_count, *set);
  set->names = static_cast<char*>(std::malloc(names_size > 0 ? names_size : 1));
  if (set->members == nullptr || set->names == nullptr) {
    console_print(kTooMany);
    return false;
  }
  return take_members(arguments, argument_count, set);
}

// Every name must be one an archive can store, and stand in a list file
// too, the way back from extraction: each name is held to the archive's
// rules first (is_storable_name()), so that the message says the first
// thing to change. Returns false after printing the first that breaks one,
// which names the input by its path.
bool names_storable(const MemberSet& set) {
  for (int i = 0; i < set.count; ++i) {
    PackProblem why = PackProblem::kBadName;
    if (!is_storable_name(set.members[i].name, &why) || !is_listable_name(set.members[i].name)) {
      report_refused(why, set.members[i].path);
      return false;
    }
  }
  return true;
}

// A run with no member to store never replaces a file: an empty list (a
// grep that matched nothing, a closed standard input) would otherwise
// leave a 4-byte archive in place of the one that had the name. Into a new
// name the empty archive is made, as the round trip of an empty archive
// needs. Returns true after printing why not.
bool empty_pack_would_replace(const MemberSet& set, const char* archive_path) {
  if (set.count > 0 || !replacement_target_exists(archive_path)) {
    return false;
  }
  console_print(kNothingToPack);
  return true;
}

int run(const char* archive_path, char** arguments, int argument_count) {
  if (!check_arc_path(archive_path, nullptr)) {
    return kExitFailure;
  }
  MemberSet set{};
  int status = kExitFailure;
  if (gather_members(arguments, argument_count, &set) && names_storable(set) &&
      !empty_pack_would_replace(set, archive_path)) {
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

// REQUIRES: argc >= 2 (the frame answers a command line without arguments).
int run_program(int argc, char** argv) {
  if (argc < 3) {
    // An archive and nothing to put in it is a command line cut short, not
    // a request for an empty archive in place of an existing one.
    print_usage();
    return kExitFailure;
  }
  return run(argv[1], argv + 2, argc - 2);
}

}  // namespace

int program_main(int argc, char** argv) {
  const ProgramFace face{"zorarc-pack", kPackBanner, kPackTitle, print_usage, false};
  return drive_program(argc, argv, face, run_program);
}
