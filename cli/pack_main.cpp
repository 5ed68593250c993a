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
#include "cli/member_line.h"
#include "cli/messages.h"
#include "platform/console.h"
#include "platform/input_files.h"
#include "platform/replacement.h"

namespace {

void print_usage() {
  console_print(kBlankLine);
  console_print(kPackUsageFiles);
  console_print(kPackUsageList);
}

void report_same_name(void* /*context*/, const PackMember& earlier, const PackMember& later) {
  console_print(kSameName, {pack_input(earlier.path), pack_input(later.path)});
}

void print_refusal(PackProblem problem, const char* subject) {
  // The archive's own problems name the path the user gave for it; the
  // others name an input.
  const MessageArg archive = user_path(subject);
  const MessageArg input = pack_input(subject);
  switch (problem) {
    case PackProblem::kNotShiftJis:
      console_print(kNotShiftJis, {input});
      break;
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
    case PackProblem::kNoDescriptor:
      console_print(kNoDescriptor);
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
    case PackProblem::kNoMemory:
      // Packing itself ran short: the archive is what could not be made.
      console_print(kCannotCreate, {archive});
      break;
  }
}

void report_refused(void* /*context*/, PackProblem problem, const char* subject) {
  print_refusal(problem, subject);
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
// `lists` (one slot per argument), the paths opened for the names of lists
// that hold stored bytes (`paths`), and the stored names that differ from
// the input's path (`stored_names`). A member whose name is not its path
// has the bytes its list gives as its name from the start.
struct MemberSet {
  PackList* lists;
  PackMember* members;
  char* paths;
  char* stored_names;
  int count;
};

// Whether `member` has as its name the bytes its list gives to store, until
// store_names() gives a converted member its stored form.
bool is_given_stored(const PackMember& member) { return member.name != member.path; }

void release_member_set(MemberSet* set, int argument_count) {
  if (set->lists != nullptr) {
    for (int i = 0; i < argument_count; ++i) {
      release_pack_list(&set->lists[i]);
    }
  }
  std::free(set->lists);
  std::free(set->members);
  std::free(set->paths);
  std::free(set->stored_names);
}

// The bytes of `set->paths` that the names the lists give need.
std::size_t listed_paths_size(int argument_count, const MemberSet& set) {
  std::size_t size = 0;
  for (int i = 0; i < argument_count; ++i) {
    const PackList& list = set.lists[i];
    for (int line = 0; line < list.count && list.names_stored; ++line) {
      size += listed_path_capacity(std::strlen(list.lines[line].name));
    }
  }
  return size;
}

// Takes the members of `arguments` into `set`: a typed path as its own
// name, to be stored as store_names() converts it; a list's name likewise
// where the list holds names as text, else as the bytes to store, opened
// under the path extraction creates for them.
void take_members(char* const* arguments, int argument_count, MemberSet* set) {
  char* next = set->paths;
  for (int i = 0; i < argument_count; ++i) {
    if (!is_list_argument(arguments[i])) {
      set->members[set->count++] = {arguments[i], arguments[i]};
      continue;
    }
    PackList* list = &set->lists[i];
    for (int line = 0; line < list->count; ++line) {
      const char* name = list->lines[line].name;
      if (list->names_stored) {
        listed_input_path(name, next);
        set->members[set->count++] = {next, name};
        next += listed_path_capacity(std::strlen(name));
      } else {
        set->members[set->count++] = {name, name};
      }
    }
    // A list of 65,535 lines takes a megabyte that packing needs no more.
    release_pack_list_lines(list);
  }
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
    case PackListResult::kNoDescriptor:
      console_print(kNoDescriptor);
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
  const std::size_t paths_size = listed_paths_size(argument_count, *set);
  set->paths = static_cast<char*>(std::malloc(paths_size > 0 ? paths_size : 1));
  if (set->members == nullptr || set->paths == nullptr) {
    console_print(kTooMany);
    return false;
  }
  take_members(arguments, argument_count, set);
  return true;
}

// Every input's name must have a form an archive can store, and that form
// stand in a list file too, the way back from extraction: each is held to
// the archive's rules first (make_stored_name(), or is_storable_name() for
// bytes a list gives to store), so that the message says the first thing to
// change, and names the input by its path. Each member is then stored under
// that form: its path itself where that is the form (every name, where
// names are not converted), else a copy in `stored_names`, whose room for
// every name is only taken where a copy is written, so that 65,535 names
// take no memory twice. Returns false after printing the first name that
// breaks a rule, or when memory is short.
bool store_names(MemberSet* set) {
  set->stored_names = static_cast<char*>(std::malloc(
      static_cast<std::size_t>(set->count > 0 ? set->count : 1) * (kEntryNameBytes + 1)));
  if (set->stored_names == nullptr) {
    console_print(kTooMany);
    return false;
  }
  char* next = set->stored_names;
  for (int i = 0; i < set->count; ++i) {
    PackMember& member = set->members[i];
    PackProblem why = PackProblem::kBadName;
    if (is_given_stored(member)) {
      if (!is_storable_name(member.name, &why) || !is_listable_name(member.name)) {
        print_refusal(why, member.path);
        return false;
      }
      continue;
    }
    char stored[kEntryNameBytes + 1];
    if (!make_stored_name(member.path, stored, &why) || !is_listable_name(stored)) {
      print_refusal(why, member.path);
      return false;
    }
    if (std::strcmp(stored, member.path) != 0) {
      const std::size_t length = std::strlen(stored) + 1;
      std::memcpy(next, stored, length);
      member.name = next;
      next += length;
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
  if (gather_members(arguments, argument_count, &set) && store_names(&set) &&
      !empty_pack_would_replace(set, archive_path)) {
    MemberLine line;
    PackReport report = pack_screen_report(&line);
    report.refused = report_refused;
    report.same_name = report_same_name;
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
