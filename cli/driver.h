// What every front end's driver shares: the exit statuses, the check of the
// archive's name, opening an archive to read, and the frame of main() with
// the head of every run and the answers to --help and --version.
#ifndef ZORARC_CLI_DRIVER_H_
#define ZORARC_CLI_DRIVER_H_

#include <cstdio>

#include "archive/directory.h"
#include "cli/options.h"

constexpr int kExitOk = 0;        // the run did all it was asked to
constexpr int kExitFailure = -1;  // anything else (255 in a POSIX shell)

// Whether `archive_path` ends in the extension ".arc", in any letter case;
// prints kNotArc when it does not. `base`, unless null, receives the path's
// base name (kMaxPathPart + 1 bytes, cli/split_path.h).
bool check_arc_path(const char* archive_path, char* base);

// An archive open for reading, its directory loaded.
struct OpenedArchive {
  std::FILE* file;
  EntryTable* table;
  int count;  // the entries loaded
};

// The first two checks of open_archive(), each with its message: the
// archive's name and opening it. Returns the open file, or null after the
// message. `base` as for check_arc_path().
std::FILE* open_archive_file(const char* archive_path, char* base);

// What every program that reads an archive checks first, each with its
// message: the name (check_arc_path()), opening the file (kCannotOpenFile)
// and loading its directory (kDirectoryFailed). Returns false after the
// message, with nothing left open. `base` as for check_arc_path().
bool open_archive(const char* archive_path, char* base, OpenedArchive* opened);

// Releases the directory's records and table, and closes the file.
void close_archive(OpenedArchive* opened);

// Whether the folder of -C, `folder` as typed, was opened: `opened` is what
// open_member_root() or set_input_root() returned. Prints why not
// (kCannotOpenFolder, kNoDescriptor).
bool folder_opened(int opened, const char* folder);

// A program's own work: main()'s arguments in, its exit status out.
using ProgramRun = int (*)(int argc, char** argv);

// What a program shows of itself, whatever it is asked.
struct ProgramFace {
  const char* name;       // ASCII, as --version names the program: "zorarc"
  const char* banner;     // a text of cli/messages.h, its one %2.2f filled with kVersion
  const char* title;      // a text of cli/messages.h, printed after the banner
  void (*print_usage)();  // the usage, from its leading blank line on
  // The options, a line each after kOptionsHeading: printed after the
  // usage when help is asked for or an option is unknown, never where the
  // command line is empty (the usage alone, as ever).
  void (*print_options)();
  // A program whose work prints nothing when all goes well (a mount): its
  // banner and title head the usage and the release line alone.
  bool quiet;
};

// All of main() but the program's work: sets up the console with the
// program texts (cli/messages.h) first and prints the face's banner and
// title (a quiet face: only before the usage or the release line). Then,
// with no argument, prints the usage; with "--help", "-h" or "-?" alone
// (or the system's own request, is_system_help_request()), the usage and
// the options; with "--version" alone, the line "<name> <release>" (the
// project's version, ASCII); any other command line goes to `run`. Last,
// in a console window that closes with the program, prints kPressEnter
// and waits for Enter (wait_if_console_closes()), and writes out the
// output. Returns kExitOk after the usage or the release
// line, else the status `run` returned; kExitFailure when any output was
// lost.
int drive_program(int argc, char** argv, const ProgramFace& face, ProgramRun run);

// The options of a program that takes them (cli/options.h), and what
// becomes of each.
struct ProgramOptions {
  const OptionRule* rules;  // kHelpOption and kVersionOption among them
  std::size_t count;
  // Takes one option given other than help and version, in the order given:
  // `shown` as typed alone ("-n"), `argument` null for a flag. Returns false,
  // once it has printed why, to refuse the run.
  bool (*take)(void* settings, int id, const char* shown, const char* argument);
  void* settings;
};

// A program's work once its options are taken: the arguments after them,
// `count` > 0 of them, the archive first.
using PositionalRun = int (*)(void* settings, int count, char** positional);

// drive_program() for a program that takes options: reads them as
// cli/options.h says, in order. Help (-h, --help) prints the usage and
// version (--version) the release line, with kExitOk, and so does the
// system's own request where an option may stand (/? on Windows); an
// option the table lacks ends the run with kUnknownOption, the usage and
// the options, and kExitFailure; one without its argument
// (kOptionNeedsArgument) ends it with kExitFailure, as does `take` refusing
// one; options and
// no archive print the usage and end with kExitFailure. No argument at all
// prints the usage with kExitOk, as ever.
int drive_program_with_options(int argc, char** argv, const ProgramFace& face,
                               const ProgramOptions& options, PositionalRun run);

#endif  // ZORARC_CLI_DRIVER_H_
