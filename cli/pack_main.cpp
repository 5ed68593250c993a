// zorarc-pack: puts files into an .arc archive, the way back from zorarc's
// extraction.
//
//   zorarc-pack <arcfile> <file>...     packs the files in the order given,
//                                       each under its path as typed; a
//                                       folder gives its files below it,
//                                       in the byte order of their names
//
// -C DIR names the inputs, and a list's names, from DIR; the archive and
// the list files stay named from the current directory. -q prints no
// member's line.
//   zorarc-pack <arcfile> @<listfile>   packs the files that a list in
//                                       zorarc's format names, in the order
//                                       of their numbers ('@-': the list is
//                                       standard input)
//
// Over an existing file it packs only when no member of the old archive
// would go, unless --replace is given; -u updates the archive in place:
// the inputs replace the members of their names, the rest stay.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "archive/directory.h"
#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "archive/pack_names.h"
#include "archive/pack_update.h"
#include "archive/results.h"
#include "cli/driver.h"
#include "cli/member_line.h"
#include "cli/messages.h"
#include "cli/pack_command.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/input_files.h"
#include "platform/input_folders.h"
#include "platform/replacement.h"

namespace {

void print_usage() {
  console_print(kBlankLine);
  console_print(kPackUsageFiles);
  console_print(kPackUsageList);
  console_print(kPackUsageOptions);
}

void print_options() {
  console_print(kPackHelpUpdate);
  console_print(kPackHelpReplace);
  console_print(kPackHelpFolder);
  console_print(kHelpQuiet);
  console_print(kHelpHelp);
  console_print(kHelpVersion);
}

void report_same_name(void* /*context*/, const PackMember& earlier, const PackMember& later) {
  console_print(kSameName, {pack_input(earlier.path), pack_input(later.path)});
}

void report_refused(void* /*context*/, PackProblem problem, const char* subject) {
  print_pack_refusal(problem, subject);
}

// Every input's name must have a form an archive can store, and that form
// stand in a list file too, the way back from extraction: the message says
// the first thing to change, and names the input by its path. Returns false
// after printing why not.
bool store_names(PackInputs* inputs) {
  PackProblem why = PackProblem::kBadName;
  int failed = 0;
  switch (store_pack_names(inputs, &why, &failed)) {
    case kInputsDone:
      return true;
    case kInputsRefused:
      print_pack_refusal(why, inputs->members[failed].path);
      return false;
    default:
      console_print(kTooMany);  // the names cannot be held
      return false;
  }
}

// A run with no member to store never replaces a file: an empty list (a
// grep that matched nothing, a closed standard input) would otherwise
// leave a 4-byte archive in place of the one that had the name. Into a new
// name the empty archive is made, as the round trip of an empty archive
// needs. Returns true after printing why not.
bool empty_pack_would_replace(const PackInputs& inputs, const char* archive_path) {
  if (inputs.count > 0 || !replacement_target_exists(archive_path)) {
    return false;
  }
  console_print(kNothingToPack);
  return true;
}

// What the command line asks for besides the archive and its inputs.
struct Settings {
  bool replace;           // --replace: the new archive takes the old one's place whatever it held
  bool update;            // -u: the inputs replace or join the old archive's members
  bool quiet;             // -q: no line for each member, no figures
  const char* inputs_in;  // -C: the folder the inputs are named from; null: the current one
};

constexpr int kOptionReplace = 3;
constexpr int kOptionUpdate = 'u';

constexpr OptionRule kOptions[] = {
    kHelpOption,
    kHelpAskedOption,
    kVersionOption,
    {kOptionReplace, '\0', "replace", false},
    {kOptionUpdate, 'u', nullptr, false},
    kQuietOption,
    kFolderOption,
};

// -u keeps what --replace drops: the two are refused together, named in
// the order typed.
bool take_option(void* context, int id, const char* shown, const char* argument) {
  auto* settings = static_cast<Settings*>(context);
  if (id == kOptionQuiet) {
    settings->quiet = true;
    return true;
  }
  if (id == kOptionFolder) {
    settings->inputs_in = argument;
    return true;
  }
  const bool replace = id == kOptionReplace;
  if (replace ? settings->update : settings->replace) {
    console_print(kOptionsTogether, {user_path(replace ? "-u" : "--replace"), user_path(shown)});
    return false;
  }
  (replace ? settings->replace : settings->update) = true;
  return true;
}

// Names the inputs from the folder of -C, which must be there: opened once,
// through a link that it is itself, as tar's -C follows one. Returns false
// after printing why not.
bool name_inputs_from(const char* folder) { return folder_opened(set_input_root(folder), folder); }

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

// The names of the members a new archive of `inputs` would drop from the
// one at `archive_path`, whose directory `table` holds (`count` entries):
// prints kMembersWouldGo and returns true when there is one.
bool members_would_go(const PackInputs& inputs, const char* archive_path, const EntryTable& table,
                      int count) {
  std::unique_ptr<const char*[], FreeBlock> names(static_cast<const char**>(
      std::malloc(static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(const char*))));
  if (names == nullptr) {
    console_print(kTooMany);
    return true;
  }
  for (int i = 0; i < count; ++i) {
    names[static_cast<std::size_t>(i)] = table.slots[i]->name;
  }
  int first = -1;
  const int lost = count_lost_names(inputs.members, inputs.count, names.get(), count, &first);
  if (lost == kArchiveNoMemory) {
    console_print(kTooMany);
    return true;
  }
  if (lost == 0) {
    return false;
  }
  console_print(kMembersWouldGo, {user_path(archive_path), lost,
                                  member_name(names[static_cast<std::size_t>(first)])});
  return true;
}

// Whether packing `inputs` may take the place of what is at `archive_path`
// without --replace: nothing is there, or an archive all of whose members
// the new one holds under their names. A user who packs three translated
// files back over a game's archive would otherwise be left with an archive
// of three. Only a regular file is opened to load, so that a FIFO reached
// through a link never blocks the run; what cannot be replaced at all is
// left to the packing's own refusal. Returns false after printing why not.
bool may_pack_over(const PackInputs& inputs, const char* archive_path) {
  if (!replacement_target_exists(archive_path) || !may_replace_node(archive_path)) {
    return true;
  }
  InputState state{};
  std::FILE* file = inspect_user_file(archive_path, &state) == kInputOpened
                        ? open_user_file(archive_path)
                        : nullptr;
  EntryTable* table = file != nullptr ? new_entry_table() : nullptr;
  const int count = table != nullptr ? load_directory(table, file) : kLoadShortRead;
  if (file != nullptr) {
    std::fclose(file);
  }
  bool may = false;
  if (file == nullptr && open_lacked_descriptor()) {
    console_print(kNoDescriptor);
  } else if (count < 0) {
    console_print(kExistingNotArchive, {user_path(archive_path)});
  } else {
    may = !members_would_go(inputs, archive_path, *table, count);
  }
  delete_entry_table(table, count > 0 ? count : 0);
  return may;
}

// Whether two inputs would be one file when extracted, as storing their
// names found: told before the old archive is compared, as packing would
// refuse it too. Prints the pair and returns true when there are.
bool names_repeat(const PackInputs& inputs) {
  const SameNames& same = inputs.same_names;  // found as the names were stored
  if (same.found == kNamesSame) {
    report_same_name(nullptr, inputs.members[same.earlier], inputs.members[same.later]);
  } else if (same.found == kArchiveNoMemory) {
    console_print(kTooMany);
  }
  return same.found != kNamesDistinct;
}

// Prints why an update was refused for what the old archive holds, from
// update_members()'s record of it.
void print_update_refusal(const UpdateRefusal& refusal, const PackInputs& inputs,
                          const char* archive_path, const char (*names)[kEntryNameBytes + 1]) {
  const MessageArg archive = user_path(archive_path);
  switch (refusal.problem) {
    case UpdateProblem::kArchiveIsLink:
      console_print(kUpdateIsLink, {archive});
      break;
    case UpdateProblem::kNotArchive:
      console_print(kExistingNotArchive, {archive});
      break;
    case UpdateProblem::kMemberBadName:
      console_print(kUpdateMemberBadName, {archive, member_name(names[0])});
      break;
    case UpdateProblem::kMemberNotWhole:
      console_print(kUpdateMemberNotWhole, {archive, member_name(names[0])});
      break;
    case UpdateProblem::kTwoMembers:
      console_print(kUpdateTwoMembers, {pack_input(inputs.members[refusal.input].path), archive,
                                        member_name(names[0]), member_name(names[1])});
      break;
    case UpdateProblem::kTooMany:
      console_print(kTooMany);
      break;
    case UpdateProblem::kTooLarge:
      console_print(kUpdateTooLarge, {archive});
      break;
    case UpdateProblem::kNone:
      break;
  }
}

// -u: the archive updated in place, or made where there is none.
int run_update(const PackInputs& inputs, const char* archive_path, const PackReport& report) {
  UpdateCounts counts{};
  UpdateRefusal refusal{};
  char names[2][kEntryNameBytes + 1] = {};
  const int written = update_members(inputs, archive_path, report, &counts, &refusal, names);
  if (written == kUpdateRefusedForArchive) {
    print_update_refusal(refusal, inputs, archive_path, names);
  }
  if (written < 0) {
    return kExitFailure;
  }
  if (counts.updated) {
    console_print(kUpdateSummary, {counts.entries, counts.replaced, counts.added});
  } else {
    console_print(kPackSummary, {written});
  }
  return kExitOk;
}

int run(const Settings& settings, const char* archive_path, char** arguments, int argument_count) {
  if (!check_arc_path(archive_path, nullptr) ||
      (settings.inputs_in != nullptr && !name_inputs_from(settings.inputs_in))) {
    return kExitFailure;
  }
  PackLists lists;
  PackInputs inputs;
  if (!read_pack_arguments(archive_path, arguments, argument_count, &lists, &inputs) ||
      !store_names(&inputs) || empty_pack_would_replace(inputs, archive_path) ||
      (!settings.replace && names_repeat(inputs)) ||
      (!settings.replace && !settings.update && !may_pack_over(inputs, archive_path))) {
    return kExitFailure;
  }
  MemberLine line;
  PackReport report = settings.quiet ? pack_quiet_report() : pack_screen_report(&line);
  report.refused = report_refused;
  report.same_name = report_same_name;
  if (settings.update) {
    return run_update(inputs, archive_path, report);
  }
  const int stored = pack_members(inputs, archive_path, report);
  if (stored < 0) {
    return kExitFailure;
  }
  console_print(kPackSummary, {stored});
  return kExitOk;
}

// The archive and its inputs, after the options.
int run_positional(void* context, int count, char** positional) {
  if (count < 2) {
    // An archive and nothing to put in it is a command line cut short, not
    // a request for an empty archive in place of an existing one.
    print_usage();
    return kExitFailure;
  }
  return run(*static_cast<const Settings*>(context), positional[0], positional + 1, count - 1);
}

}  // namespace

int program_main(int argc, char** argv) {
  const ProgramFace face{"zorarc-pack", kPackBanner, kPackTitle, print_usage, print_options, false};
  Settings settings{};
  const ProgramOptions options{kOptions, sizeof kOptions / sizeof kOptions[0], take_option,
                               &settings};
  return drive_program_with_options(argc, argv, face, options, run_positional);
}
