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

bool open_archive(const char* archive_path, char* base, OpenedArchive* opened) {
  *opened = OpenedArchive{};
  if (!check_arc_path(archive_path, base)) {
    return false;
  }
  opened->file = std::fopen(archive_path, "rb");
  if (opened->file == nullptr) {
    console_print(kCannotOpenFile, {user_path(archive_path)});
    return false;
  }
  opened->table = new_entry_table();
  const int count =
      opened->table != nullptr ? load_directory(opened->table, opened->file) : kLoadNoMemory;
  if (count < 0) {
    console_print(kDirectoryFailed);
    close_archive(opened);
    return false;
  }
  opened->count = count;
  return true;
}

void close_archive(OpenedArchive* opened) {
  delete_entry_table(opened->table, opened->count);
  if (opened->file != nullptr) {
    std::fclose(opened->file);
  }
  *opened = OpenedArchive{};
}

int drive_program(int argc, char** argv, ProgramRun run) {
  begin_run(kProgramTexts, kProgramTextCount);
  const int status = run(argc, argv);
  // Output that was lost makes the run a failure, whatever else happened.
  return console_close() ? status : kExitFailure;
}
