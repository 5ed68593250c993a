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
#include "platform/platform.h"

namespace {

// The options that every program takes, when the first argument is one.
enum class StandardOption { kNone, kHelp, kVersion };

StandardOption standard_option(int argc, char** argv) {
  if (argc < 2) {
    return StandardOption::kNone;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    return StandardOption::kHelp;
  }
  return std::strcmp(argv[1], "--version") == 0 ? StandardOption::kVersion : StandardOption::kNone;
}

void print_usage() {
  console_print(kMountBanner, {kVersion});
  console_print(kMountTitle);
  console_print("\n");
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

// Nothing is printed once the folder is mounted, so no banner comes before
// it either: the banner and title head the usage alone.
int run_program(int argc, char** argv) {
  switch (standard_option(argc, argv)) {
    case StandardOption::kHelp:
      print_usage();
      return kExitOk;
    case StandardOption::kVersion:
      console_print(kMountBanner, {kVersion});
      console_print("\n");
      return kExitOk;
    case StandardOption::kNone:
      break;
  }
  if (argc < 2) {
    print_usage();
    return kExitOk;
  }
  const bool foreground = std::strcmp(argv[1], "-f") == 0;
  const int first = foreground ? 2 : 1;
  if (argc - first != 2) {
    print_usage();
    return kExitFailure;
  }
  return run_mount(argv[first], argv[first + 1], foreground);
}

}  // namespace

int main(int argc, char** argv) { return drive_program(argc, argv, run_program); }
