// The drivers' shared frame.
#include "cli/driver.h"

#include "cli/messages.h"
#include "cli/split_path.h"
#include "platform/platform.h"

bool check_arc_path(const char* archive_path, char* base) {
  char ext[kMaxPathPart + 1];
  split_path(archive_path, system_char_length(), nullptr, nullptr, base, ext);
  if (!is_arc_extension(ext)) {
    console_print(kNotArc);
    return false;
  }
  return true;
}

int drive_program(int argc, char** argv, ProgramRun run) {
  begin_run(kProgramTexts, kProgramTextCount);
  const int status = run(argc, argv);
  // Output that was lost makes the run a failure, whatever else happened.
  return console_close() ? status : kExitFailure;
}
