// What every front end's driver shares: the exit statuses, the check of the
// archive's name, and the frame of main().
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

// All of main() but the program's work: sets up the console with the
// program texts (cli/messages.h) first, runs `run`, and writes out the
// output. Returns the status `run` returned, or kExitFailure when any output
// was lost.
int drive_program(int argc, char** argv, ProgramRun run);

#endif  // ZORARC_CLI_DRIVER_H_
