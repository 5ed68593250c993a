// zorarc-mount: shows an .arc archive as a read-only folder (Linux, FUSE).
//
//   zorarc-mount <arcfile> <mountpoint>      mounts, then goes to the background
//   zorarc-mount -f <arcfile> <mountpoint>   mounts and stays in the foreground
//   zorarc-mount -o nonempty ...             mounts over a folder that holds files
//   fusermount3 -u <mountpoint>              unmounts
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/directory.h"
#include "archive/member_index.h"
#include "cli/driver.h"
#include "cli/messages.h"
#include "cli/mount_fuse.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

void print_usage() {
  console_print(kBlankLine);
  console_print(kMountUsageMount);
  console_print(kMountUsageUnmount);
  console_print(kMountUsageForeground);
}

// Ends the line of a refusal with why, from the system's error number.
void print_reason(int reason) {
  switch (reason) {
    case ENOENT:
      console_print(kReasonNoFolder);
      break;
    case ENOTDIR:
      console_print(kReasonNotFolder);
      break;
    case ENOTEMPTY:
      console_print(kReasonNotEmpty);
      break;
    case EACCES:
    case EPERM:
      console_print(kReasonNoPermission);
      break;
    case EBUSY:
      console_print(kReasonBusy);
      break;
    default:
      console_print(kReasonSystem, {user_path(std::strerror(reason))});
      break;
  }
}

// Mounts what is loaded; the index is the folder's, built here.
int mount_loaded(const char* archive_path, std::FILE* archive, const EntryTable* table, int count,
                 const MountRequest& request) {
  MemberIndex index{};
  if (build_member_index(table, count, &index) != kIndexBuilt) {
    console_print(kDirectoryFailed);
    return kExitFailure;
  }
  std::int64_t archive_size = 0;
  if (!file_size(archive, &archive_size)) {
    archive_size = kMaxArchiveBytes;
  }
  const MountedArchive mounted{archive_path, archive, table, &index, archive_size};
  int reason = 0;
  const int served = serve_archive(mounted, request, &reason);
  release_member_index(&index);
  if (served == kServeCannotMount || served == kServeCannotUnmount) {
    console_print(served == kServeCannotMount ? kCannotMount : kCannotUnmount,
                  {user_path(request.mountpoint)});
    print_reason(reason);
  }
  return served == kServeDone ? kExitOk : kExitFailure;
}

int run_mount(const char* archive_path, const MountRequest& request) {
  OpenedArchive opened{};
  if (!open_archive(archive_path, nullptr, &opened)) {
    return kExitFailure;
  }
  const int status = mount_loaded(archive_path, opened.file, opened.table, opened.count, request);
  close_archive(&opened);
  return status;
}

// A command line that this program cannot use: the usage, headed as the
// frame heads it before --help.
int refuse_command_line() {
  console_print(kMountBanner, {kVersion});
  console_print(kMountTitle);
  print_usage();
  return kExitFailure;
}

// Whether `argument` ends in ".arc" in any letter case: an archive, never
// an option, even when it begins with '-'.
bool names_archive(const char* argument) {
  const std::size_t length = std::strlen(argument);
  return length >= 4 && strcasecmp(argument + length - 4, ".arc") == 0;
}

// Takes the comma-separated options of one -o. Returns false for an option
// this program does not take.
bool take_options(const char* list, MountRequest* request) {
  const char* option = list;
  for (;;) {
    const char* end = std::strchr(option, ',');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - option) : std::strlen(option);
    if (length == std::strlen("nonempty") && std::strncmp(option, "nonempty", length) == 0) {
      request->may_hold_files = true;
    } else {
      return false;
    }
    if (end == nullptr) {
      return true;
    }
    option = end + 1;
  }
}

// Reads the command line as getopt would, without reordering it: flags
// (-f, -o LIST or -oLIST, combined as -fo LIST) up to "--" or the first
// argument that is none, which is the archive, and then the mount point.
// Returns false for a command line this program cannot use.
bool read_command_line(int argc, char** argv, const char** archive, MountRequest* request) {
  int next = 1;
  while (next < argc && argv[next][0] == '-' && argv[next][1] != '\0' &&
         !names_archive(argv[next])) {
    const char* flags = argv[next++];
    if (std::strcmp(flags, "--") == 0) {
      break;
    }
    for (const char* flag = flags + 1; *flag != '\0'; ++flag) {
      if (*flag == 'f') {
        request->foreground = true;
        continue;
      }
      if (*flag != 'o') {
        return false;
      }
      const char* list = flag[1] != '\0' ? flag + 1 : (next < argc ? argv[next++] : nullptr);
      if (list == nullptr || !take_options(list, request)) {
        return false;
      }
      break;
    }
  }
  if (argc - next != 2) {
    return false;
  }
  *archive = argv[next];
  request->mountpoint = argv[next + 1];
  return true;
}

// The frame has answered no argument, --help, -h and --version already.
int run_program(int argc, char** argv) {
  const char* archive = nullptr;
  MountRequest request{};
  if (!read_command_line(argc, argv, &archive, &request)) {
    return refuse_command_line();
  }
  return run_mount(archive, request);
}

}  // namespace

int program_main(int argc, char** argv) {
  const ProgramFace face{"zorarc-mount", kMountBanner, kMountTitle, print_usage, true};
  return drive_program(argc, argv, face, run_program);
}
