// The drivers' shared frame.
#include "cli/driver.h"

#include <cstdio>
#include <cstring>

#include "cli/languages.h"
#include "cli/messages.h"
#include "cli/split_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/member_files.h"

// The release, from the CMake project version (cmake/sources.cmake): one
// definition for every program, so that none can name another.
#ifndef ZORARC_RELEASE
#error "ZORARC_RELEASE must name the release (cmake/sources.cmake defines it)"
#endif

namespace {

// What a command line asks of the frame itself.
enum class Request {
  kRun,      // the program's work
  kHelp,     // the usage
  kVersion,  // the release line
  kRefused,  // nothing: an option was refused, and why is told
  kUnknown,  // an option the program lacks: told, with the usage and the options
};

// The request of a program without options: help or version alone.
Request own_request(int argc, char** argv) {
  if (argc < 2) {
    return Request::kHelp;
  }
  if (argc > 2) {
    return Request::kRun;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "-?") == 0 || is_system_help_request(argv[1])) {
    return Request::kHelp;
  }
  return std::strcmp(argv[1], "--version") == 0 ? Request::kVersion : Request::kRun;
}

void print_release(const char* name) {
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%s %s\n", name, ZORARC_RELEASE);
  // snprintf() returns the length the whole line needs, not what it stored. A line of 128 bytes or
  // more would be cut short, so nothing is printed then.
  if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
    console_write(line, static_cast<std::size_t>(length));
  }
}

void print_head(const ProgramFace& face) {
  console_print(face.banner, {kVersion});
  console_print(face.title);
}

// The usage and the options, as help gives them.
void print_help(const ProgramFace& face) {
  face.print_usage();
  console_print(kOptionsHeading);
  face.print_options();
}

// Prints the usage and the options for kHelp, the release line for
// kVersion.
int answer(Request request, const ProgramFace& face) {
  if (request == Request::kHelp) {
    print_help(face);
  } else {
    print_release(face.name);
  }
  return kExitOk;
}

int run_face(int argc, char** argv, const ProgramFace& face, ProgramRun run) {
  const Request request = own_request(argc, argv);
  if (request != Request::kRun || !face.quiet) {
    print_head(face);
  }
  if (argc < 2) {
    face.print_usage();  // no argument: the usage alone
    return kExitOk;
  }
  return request == Request::kRun ? run(argc, argv) : answer(request, face);
}

// Reads the options to their end, handing each to the program.
Request read_options(const ProgramOptions& options, OptionCursor* cursor) {
  for (;;) {
    const int id = next_option(cursor, options.rules, options.count);
    switch (id) {
      case kOptionsEnd:
        return Request::kRun;
      case kOptionHelp:
        return Request::kHelp;
      case kOptionVersion:
        return Request::kVersion;
      case kOptionUnknown:
        return Request::kUnknown;
      case kOptionMissingArgument:
        console_print(kOptionNeedsArgument, {user_path(cursor->shown)});
        return Request::kRefused;
      default:
        if (!options.take(options.settings, id, cursor->shown, cursor->argument)) {
          return Request::kRefused;
        }
        break;
    }
  }
}

int run_options_face(int argc, char** argv, const ProgramFace& face, const ProgramOptions& options,
                     PositionalRun run) {
  if (!face.quiet) {
    print_head(face);  // before any message the options give
  }
  OptionCursor cursor{};
  start_options(argc, argv, &cursor);
  if (argc < 2) {
    if (face.quiet) {
      print_head(face);
    }
    face.print_usage();  // no argument: the usage alone, as ever
    return kExitOk;
  }
  Request request = read_options(options, &cursor);
  if (request == Request::kRun && cursor.index < argc &&
      is_system_help_request(argv[cursor.index])) {
    request = Request::kHelp;
  }
  const bool no_archive = request == Request::kRun && cursor.index >= argc;
  if (request == Request::kRefused) {
    return kExitFailure;
  }
  if (face.quiet && (request != Request::kRun || no_archive)) {
    print_head(face);
  }
  if (request == Request::kUnknown) {
    console_print(kUnknownOption, {user_path(cursor.shown)});
    print_help(face);
    return kExitFailure;
  }
  if (request != Request::kRun) {
    return answer(request, face);
  }
  if (no_archive) {
    face.print_usage();
    return kExitFailure;
  }
  return run(options.settings, argc - cursor.index, argv + cursor.index);
}

}  // namespace

bool check_arc_path(const char* archive_path, char* base) {
  if (base != nullptr) {
    split_path(archive_path, system_char_length(), nullptr, nullptr, base, nullptr);
  }
  if (!has_arc_extension(archive_path)) {
    console_print(kNotArc);
    return false;
  }
  return true;
}

std::FILE* open_archive_file(const char* archive_path, char* base) {
  if (!check_arc_path(archive_path, base)) {
    return nullptr;
  }
  std::FILE* file = open_user_file(archive_path);
  if (file == nullptr) {
    if (open_lacked_descriptor()) {
      console_print(kNoDescriptor);
    } else {
      console_print(kCannotOpenFile, {user_path(archive_path)});
    }
  }
  return file;
}

bool open_archive(const char* archive_path, char* base, OpenedArchive* opened) {
  *opened = OpenedArchive{};
  opened->file = open_archive_file(archive_path, base);
  if (opened->file == nullptr) {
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

// The reset at the end leaves the file null, so a second call does not close the stream again.
void close_archive(OpenedArchive* opened) {
  delete_entry_table(opened->table, opened->count);
  if (opened->file != nullptr) {
    std::fclose(opened->file);
  }
  *opened = OpenedArchive{};
}

namespace {

// The start of every program's run: the console, in the user's language.
void start_run() {
  begin_run(kProgramTexts, kProgramTextCount);
  choose_message_language();
}

// The end of every program's run: a window that closes with the program
// stays until it is read (platform/console.h). Returns `status`, or
// kExitFailure when any output was lost.
int end_run(int status) {
  wait_if_console_closes(kPressEnter);
  return console_close() ? status : kExitFailure;
}

}  // namespace

int drive_program(int argc, char** argv, const ProgramFace& face, ProgramRun run) {
  start_run();
  // Output that was lost makes the run a failure, whatever else happened.
  return end_run(run_face(argc, argv, face, run));
}

int drive_program_with_options(int argc, char** argv, const ProgramFace& face,
                               const ProgramOptions& options, PositionalRun run) {
  start_run();
  return end_run(run_options_face(argc, argv, face, options, run));
}

bool folder_opened(int opened, const char* folder) {
  switch (opened) {
    case kRootOpened:
      return true;
    case kRootNoDescriptor:
      console_print(kNoDescriptor);
      return false;
    default:
      console_print(kCannotOpenFolder, {user_path(folder)});
      return false;
  }
}
