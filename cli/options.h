// The options of a command line, read as getopt reads them: before the
// first argument that is not an option, never reordered. Flags combine
// ("-nq"); an option's argument is glued on or the next argument ("-Cout",
// "-C out") and taken as it stands; "--" ends the options; a lone "-" is
// not an option. Long options ("--replace") are spelled out whole and take
// no argument.
#ifndef ZORARC_CLI_OPTIONS_H_
#define ZORARC_CLI_OPTIONS_H_

#include <cstddef>

// One option a program takes.
struct OptionRule {
  int id;                 // what next_option() gives for it, above 0
  char short_name;        // '\0' for a long option alone
  const char* long_name;  // without its "--"; null for a short option alone
  bool takes_argument;    // short options only
};

// The options every program that takes options shares, which the driver's
// frame answers itself (cli/driver.h).
constexpr int kOptionHelp = 1;     // -h, -?, --help
constexpr int kOptionVersion = 2;  // --version
constexpr OptionRule kHelpOption = {kOptionHelp, 'h', "help", false};
constexpr OptionRule kHelpAskedOption = {kOptionHelp, '?', nullptr, false};  // -?
constexpr OptionRule kVersionOption = {kOptionVersion, '\0', "version", false};

// The options zorarc and zorarc-pack both take, which each program answers
// itself: -q leaves out the line of each member, -C names the folder the
// members are written into or read from. Their ids are their letters; a
// program's own options take other ids.
constexpr int kOptionQuiet = 'q';   // -q
constexpr int kOptionFolder = 'C';  // -C <dir>
constexpr OptionRule kQuietOption = {kOptionQuiet, 'q', nullptr, false};
constexpr OptionRule kFolderOption = {kOptionFolder, 'C', nullptr, true};

// What next_option() gives besides an option's id.
constexpr int kOptionsEnd = 0;              // no option is left
constexpr int kOptionUnknown = -1;          // `shown` is no option of the table
constexpr int kOptionMissingArgument = -2;  // `shown` takes an argument, and none is left

// A walk over a command line's options.
struct OptionCursor {
  int argc;
  char** argv;
  int index;             // the argument read next; after the end, the first positional
  std::size_t offset;    // within a group of short options, the next one's byte; else 0
  bool ended;            // the options are over
  const char* argument;  // the last option's argument, or null
  const char* shown;     // the last option as typed alone: "-n", "--replace"
  char short_shown[3];   // where `shown` points for a short option
};

// Starts a walk at argv[1]. A first argument that ends in ".arc" (in any
// letter case) is the archive even when it begins with '-', so that such a
// command line is read as it always was: the walk is then at its end.
void start_options(int argc, char** argv, OptionCursor* cursor);

// Reads the next option of `rules` (`count` of them): gives its id, with
// `argument` and `shown` set, or kOptionsEnd once the next argument is not
// an option ("--" is passed over), or kOptionUnknown or
// kOptionMissingArgument with `shown` set.
int next_option(OptionCursor* cursor, const OptionRule* rules, std::size_t count);

#endif  // ZORARC_CLI_OPTIONS_H_
