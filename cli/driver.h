// What every front end's driver shares: the exit statuses, the check of the
// archive's name, and the frame of main() with the head of every run and
// the answers to --help and --version.
#ifndef ZORARC_CLI_DRIVER_H_
#define ZORARC_CLI_DRIVER_H_

constexpr int kExitOk = 0;        // the run did all it was asked to
constexpr int kExitFailure = -1;  // anything else (255 in a POSIX shell)

// Whether `archive_path` ends in the extension ".arc", in any letter case;
// prints kNotArc when it does not. `base`, unless null, receives the path's
// base name (kMaxPathPart + 1 bytes, cli/split_path.h).
bool check_arc_path(const char* archive_path, char* base);

// A program's own work: main()'s arguments in, its exit status out.
using ProgramRun = int (*)(int argc, char** argv);

// What a program shows of itself, whatever it is asked.
struct ProgramFace {
  const char* name;       // ASCII, as --version names the program: "zorarc"
  const char* banner;     // a text of cli/messages.h, its one %2.2f filled with kVersion
  const char* title;      // a text of cli/messages.h, printed after the banner
  void (*print_usage)();  // the usage, from its leading blank line on
};

// All of main() but the program's work: sets up the console with the
// program texts (cli/messages.h) first and prints the face's banner and
// title. Then, with no argument or with "--help" or "-h" alone, prints the
// usage; with "--version" alone, the line "<name> <release>" (the
// project's version, ASCII); any other command line goes to `run`. Last,
// writes out the output. Returns kExitOk after the usage or the release
// line, else the status `run` returned; kExitFailure when any output was
// lost.
int drive_program(int argc, char** argv, const ProgramFace& face, ProgramRun run);

#endif  // ZORARC_CLI_DRIVER_H_
