// zorarc-pack: puts files into an .arc archive, the way back from zorarc's
// extraction.
//
//   zorarc-pack <arcfile> <file>...     packs the files in the order given,
//                                       each under its path as typed
//   zorarc-pack <arcfile> @<listfile>   packs the files that a list in
//                                       zorarc's format names, in the order
//                                       of their numbers ('@-': the list is
//                                       standard input)
#include "archive/pack.h"
#include "archive/pack_inputs.h"
#include "cli/driver.h"
#include "cli/member_line.h"
#include "cli/messages.h"
#include "cli/pack_command.h"
#include "platform/console.h"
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

int run(const char* archive_path, char** arguments, int argument_count) {
  if (!check_arc_path(archive_path, nullptr)) {
    return kExitFailure;
  }
  PackLists lists;
  PackInputs inputs;
  if (!read_pack_arguments(arguments, argument_count, &lists, &inputs) || !store_names(&inputs) ||
      empty_pack_would_replace(inputs, archive_path)) {
    return kExitFailure;
  }
  MemberLine line;
  PackReport report = pack_screen_report(&line);
  report.refused = report_refused;
  report.same_name = report_same_name;
  const int stored = pack_members(inputs, archive_path, report);
  if (stored < 0) {
    return kExitFailure;
  }
  console_print(kPackSummary, {stored});
  return kExitOk;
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
