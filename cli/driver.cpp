// The drivers' shared frame.
#include "cli/driver.h"

#include <cstdio>
#include <cstring>

#include "cli/messages.h"
#include "cli/split_path.h"
#include "platform/console.h"
#include "platform/files.h"

// The release, from the CMake project version (cmake/sources.cmake): one
// definition for every program, so that none can name another.
#ifndef ZORARC_RELEASE
#error "ZORARC_RELEASE must name the release (cmake/sources.cmake defines it)"
#endif

namespace {

// What a command line of one argument asks of the frame itself.
enum class OwnRequest { kNone, kHelp, kVersion };

OwnRequest own_request(int argc, char** argv) {
  if (argc < 2) {
    return OwnRequest::kHelp;
  }
  if (argc > 2) {
    return OwnRequest::kNone;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    return OwnRequest::kHelp;
  }
  return std::strcmp(argv[1], "--version") == 0 ? OwnRequest::kVersion : OwnRequest::kNone;
}

void print_release(const char* name) {
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%s %s\n", name, ZORARC_RELEASE);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
    console_write(line, static_cast<std::size_t>(length));
  }
}

void print_head(const ProgramFace& face) {
  console_print(face.banner, {kVersion});
  console_print(face.title);
}

int run_face(int argc, char** argv, const ProgramFace& face, ProgramRun run) {
  const OwnRequest request = own_request(argc, argv);
  if (request != OwnRequest::kNone || !face.quiet) {
    print_head(face);
  }
  switch (request) {
    case OwnRequest::kHelp:
      face.print_usage();
      return kExitOk;
    case OwnRequest::kVersion:
      print_release(face.name);
      return kExitOk;
    case OwnRequest::kNone:
      break;
  }
  return run(argc, argv);
}

}  // namespace

bool check_arc_path(const char* archive_path, char* base) {
  char ext[kMaxPathPart + 1];
  split_path(archive_path, system_char_length(), nullptr, nullptr, base, ext);
  if (!is_extension(ext, ".arc")) {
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
  opened->file = open_user_file(archive_path);
  if (opened->file == nullptr) {
    if (open_lacked_descriptor()) {
      console_print(kNoDescriptor);
    } else {
      console_print(kCannotOpenFile, {user_path(archive_path)});
    }
    return false;
  }
  opened->table = new_entry_table();
  const int count =
      opened->table != nullptr ? load_directory(opened->table, opened->file) : kArchiveNoMemory;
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

int drive_program(int argc, char** argv, const ProgramFace& face, ProgramRun run) {
  begin_run(kProgramTexts, kProgramTextCount);
  const int status = run_face(argc, argv, face, run);
  // Output that was lost makes the run a failure, whatever else happened.
  return console_close() ? status : kExitFailure;
}
