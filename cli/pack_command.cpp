// zorarc-pack's command line.
#include "cli/pack_command.h"

#include <cstdlib>
#include <new>

#include "cli/list_file.h"
#include "cli/messages.h"
#include "cli/pack_folders.h"
#include "platform/console.h"
#include "platform/input_files.h"

namespace {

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
  const PackListResult read = read_input_pack_list(argument, &list, &detail);
  const bool is_list = read == PackListResult::kRead || read == PackListResult::kUnmarkedUtf8;
  release_pack_list(&list);
  return is_list;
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
    case PackListResult::kUnmarkedUtf8:
      console_print(kListWithoutMark, {user_path(path)});
      return false;
  }
  return false;
}

// The number of inputs `arguments` name: the lines of the lists read into
// `lists`, one for each other argument. Returns -1 after printing why the
// arguments cannot be used.
long long count_inputs(const char* archive_path, char* const* arguments, int argument_count,
                       PackLists* lists) {
  lists->lists = static_cast<PackList*>(
      std::calloc(static_cast<std::size_t>(argument_count), sizeof(PackList)));
  lists->folders = new (std::nothrow) PackFolder[static_cast<std::size_t>(argument_count)];
  if (lists->lists == nullptr || lists->folders == nullptr) {
    console_print(kTooMany);
    return -1;
  }
  lists->count = argument_count;
  FileIdentity identity{};
  const FileIdentity* archive = path_identity(archive_path, &identity) ? &identity : nullptr;
  long long total = 0;
  for (int i = 0; i < argument_count; ++i) {
    if (!is_list_argument(arguments[i]) && is_folder_argument(arguments[i])) {
      if (!find_folder_files(arguments[i], archive, kMaxEntries + 1, &lists->folders[i])) {
        return -1;
      }
      total += lists->folders[i].count;
    } else if (!is_list_argument(arguments[i])) {
      if (is_list_without_at(arguments[i])) {
        console_print(kListGivenAsFile, {pack_input(arguments[i]), pack_input(arguments[i])});
        return -1;
      }
      ++total;
    } else if (read_list_argument(arguments[i], &lists->lists[i])) {
      total += lists->lists[i].count;
    } else {
      return -1;
    }
  }
  return total;
}

// Adds the names of `list`, then frees its lines: a list of 65,535 lines
// takes a megabyte that packing needs no more.
int add_list_inputs(PackList* list, PackInputs* inputs) {
  int added = kInputsDone;
  for (int line = 0; line < list->count && added == kInputsDone; ++line) {
    const char* name = list->lines[line].name;
    added = list->names_stored ? add_input_by_name(inputs, name, nullptr)
                               : add_input_by_local_name(inputs, name);
  }
  release_pack_list_lines(list);
  return added;
}

}  // namespace

PackLists::~PackLists() {
  for (int i = 0; i < count; ++i) {
    release_pack_list(&lists[i]);
  }
  std::free(lists);
  delete[] folders;
}

bool read_pack_arguments(const char* archive_path, char* const* arguments, int argument_count,
                         PackLists* lists, PackInputs* inputs) {
  const long long total = count_inputs(archive_path, arguments, argument_count, lists);
  if (total < 0) {
    return false;
  }
  // More inputs than entries, or no memory to hold them: one message.
  int added =
      total > kMaxEntries ? kInputsTooMany : reserve_pack_inputs(inputs, static_cast<int>(total));
  for (int i = 0; i < argument_count && added == kInputsDone; ++i) {
    if (is_list_argument(arguments[i])) {
      added = add_list_inputs(&lists->lists[i], inputs);
    } else if (lists->folders[i].walked) {
      added = add_folder_inputs(lists->folders[i], inputs);
    } else {
      added = add_input_by_path(inputs, arguments[i]);
    }
  }
  if (added != kInputsDone) {
    console_print(kTooMany);
    return false;
  }
  return true;
}

void print_pack_refusal(PackProblem problem, const char* subject) {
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
