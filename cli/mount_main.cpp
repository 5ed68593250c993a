// zorarc-mount: shows an .arc archive as a read-only folder (Linux, FUSE).
//
//   zorarc-mount <arcfile> <mountpoint>      mounts, then goes to the background
//   zorarc-mount -f <arcfile> <mountpoint>   mounts and stays in the foreground
//   fusermount3 -u <mountpoint>              unmounts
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

// Mounts what is loaded; the index is the folder's, built here.
int mount_loaded(const char* archive_path, std::FILE* archive, const EntryTable* table, int count,
                 const char* mountpoint, bool foreground) {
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
  const int served = serve_archive(mounted, mountpoint, foreground);
  release_member_index(&index);
  if (served == kServeCannotMount) {
    console_print(kCannotMount, {user_path(mountpoint)});
  }
  return served == kServeDone ? kExitOk : kExitFailure;
}

int run_mount(const char* archive_path, const char* mountpoint, bool foreground) {
  OpenedArchive opened{};
  if (!open_archive(archive_path, nullptr, &opened)) {
    return kExitFailure;
  }
  const int status =
      mount_loaded(archive_path, opened.file, opened.table, opened.count, mountpoint, foreground);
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

// The frame has answered no argument, --help, -h and --version already.
int run_program(int argc, char** argv) {
  const bool foreground = std::strcmp(argv[1], "-f") == 0;
  const int first = foreground ? 2 : 1;
  if (argc - first != 2) {
    return refuse_command_line();
  }
  return run_mount(argv[first], argv[first + 1], foreground);
}

}  // namespace

int program_main(int argc, char** argv) {
  const ProgramFace face{"zorarc-mount", kMountBanner, kMountTitle, print_usage, true};
  return drive_program(argc, argv, face, run_program);
}
