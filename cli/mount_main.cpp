// zorarc-mount: shows an .arc archive as a read-only folder (Linux, FUSE).
//
//   zorarc-mount <arcfile> <mountpoint>      mounts, then goes to the background
//   zorarc-mount -f <arcfile> <mountpoint>   mounts and stays in the foreground
//   zorarc-mount -o OPTION,... <arcfile> <mountpoint>
//                                            with options (nonempty, uid=, allow_other, ...)
//   fusermount3 -u <mountpoint>              unmounts
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/format.h"
#include "archive/member_index.h"
#include "archive/rules.h"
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
  console_print(kMountUsageOptions);
}

void print_options() {
  console_print(kMountHelpForeground);
  console_print(kMountHelpOptions);
  console_print(kHelpHelp);
  console_print(kHelpVersion);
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
    case kNoFuseDevice:
      console_print(kReasonNoFuseDevice);
      break;
    case kFuseRefused:
      console_print(kReasonFuseRefused);
      break;
    default:
      console_print(kReasonSystem, {user_path(std::strerror(reason))});
      break;
  }
}

// The archive's directory as the index reads it: positioned reads of the
// archive, which leave the stream's own position alone.
bool read_archive_directory(void* context, std::int64_t offset, unsigned char* bytes,
                            std::size_t length) {
  const auto wanted = static_cast<std::int64_t>(length);
  return read_archive_bytes(static_cast<std::FILE*>(context), offset,
                            reinterpret_cast<char*>(bytes), wanted) == wanted;
}

// The entry count at the archive's start, or a load failure of
// archive/rules.h.
int read_count(std::FILE* archive) {
  unsigned char head[kCountBytes];
  const std::int64_t got =
      read_archive_bytes(archive, 0, reinterpret_cast<char*>(head), sizeof head);
  return parse_entry_count(head, static_cast<std::size_t>(got > 0 ? got : 0));
}

// Mounts the open archive, whose folder's index is built here from its
// directory, read in a few large reads and kept in the archive, not here.
int mount_archive(const char* archive_path, std::FILE* archive, const MountRequest& request) {
  const int count = read_count(archive);
  IndexSource source{read_archive_directory, archive, count};
  MemberIndex index{};
  if (count < 0 || build_member_index(source, &index) != kIndexBuilt) {
    console_print(kDirectoryFailed);
    return kExitFailure;
  }
  std::int64_t archive_size = 0;
  if (!file_size(archive, &archive_size)) {
    archive_size = kMaxArchiveBytes;
  }
  const MountedArchive mounted{archive_path, archive, &source, &index, archive_size};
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
  std::FILE* archive = open_archive_file(archive_path, nullptr);
  if (archive == nullptr) {
    return kExitFailure;
  }
  const int status = mount_archive(archive_path, archive, request);
  std::fclose(archive);
  return status;
}

// A command line that this program cannot use: the usage, headed as the
// frame heads it before --help; after a flag it does not have (`unknown`,
// unless null), that flag and the options too.
int refuse_command_line(const char* unknown) {
  console_print(kMountBanner, {kVersion});
  console_print(kMountTitle);
  if (unknown != nullptr) {
    console_print(kUnknownOption, {user_path(unknown)});
  }
  print_usage();
  if (unknown != nullptr) {
    console_print(kOptionsHeading);
    print_options();
  }
  return kExitFailure;
}

// Whether `argument` ends in ".arc" in any letter case: an archive, never
// an option, even when it begins with '-'.
bool names_archive(const char* argument) {
  const std::size_t length = std::strlen(argument);
  return length >= 4 && strcasecmp(argument + length - 4, ".arc") == 0;
}

// The options of -o that go to libfuse as they are given: what the mount
// may be used by (allow_other, allow_root: see /etc/fuse.conf), its name in
// the mount table (fsname=), and the mount flags a read-only folder can
// take. rw, suid, dev and exec are not among them.
constexpr const char* kPassedFlags[] = {
    "allow_other", "allow_root", "auto_unmount", "default_permissions", "ro",       "nosuid",
    "nodev",       "noexec",     "noatime",      "nodiratime",          "relatime",
};
constexpr const char* kPassedValues[] = {"fsname="};

// Whether the `length` bytes at `option` are `word`.
bool option_is(const char* option, std::size_t length, const char* word) {
  return std::strlen(word) == length && std::strncmp(option, word, length) == 0;
}

// Whether the `length` bytes at `option` begin with `key` (such as "uid=")
// and have at least one byte after it, which `*value` is then set to.
bool option_has_value(const char* option, std::size_t length, const char* key, const char** value) {
  const std::size_t key_length = std::strlen(key);
  if (length <= key_length || std::strncmp(option, key, key_length) != 0) {
    return false;
  }
  *value = option + key_length;
  return true;
}

// The `length` digits at `digits` in `base` (8 or 10) as a number of at
// most `most`; false for anything else.
bool read_number(const char* digits, std::size_t length, unsigned base, std::uint32_t most,
                 std::uint32_t* number) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned digit = static_cast<unsigned char>(digits[i]) - '0';
    if (digit >= base) {
      return false;
    }
    value = value * base + digit;
    if (value > most) {
      return false;
    }
  }
  *number = static_cast<std::uint32_t>(value);
  return length > 0;
}

// Takes one option of -o, the `length` bytes at `option`: applies the ones
// zorarc-mount applies itself (nonempty, uid=, gid=, umask=, which libfuse
// 3 no longer takes) and adds the ones for libfuse to `passed`. Returns
// false for an option it does not take.
bool take_option(const char* option, std::size_t length, MountRequest* request,
                 std::string* passed) {
  const char* value = nullptr;
  if (option_is(option, length, "nonempty")) {
    request->may_hold_files = true;
    return true;
  }
  if (option_has_value(option, length, "uid=", &value)) {
    request->shows_owner = true;
    return read_number(value, length - 4, 10, UINT32_MAX - 1, &request->owner);
  }
  if (option_has_value(option, length, "gid=", &value)) {
    request->shows_group = true;
    return read_number(value, length - 4, 10, UINT32_MAX - 1, &request->group);
  }
  if (option_has_value(option, length, "umask=", &value)) {
    return read_number(value, length - 6, 8, 0777, &request->mode_mask);
  }
  bool taken = false;
  for (const char* flag : kPassedFlags) {
    taken = taken || option_is(option, length, flag);
  }
  for (const char* key : kPassedValues) {
    taken = taken || option_has_value(option, length, key, &value);
  }
  if (taken) {
    passed->append(",").append(option, length);
  }
  return taken;
}

// The length of the option at `option`: up to the first comma that no
// backslash escapes, as libfuse reads a list.
std::size_t option_length(const char* option) {
  std::size_t length = 0;
  while (option[length] != '\0' && option[length] != ',') {
    length += option[length] == '\\' && option[length + 1] != '\0' ? 2 : 1;
  }
  return length;
}

// Takes the comma-separated options of one -o. Returns false, after saying
// which, for an option this program does not take.
bool take_options(const char* list, MountRequest* request, std::string* passed) {
  for (const char* option = list;; ++option) {
    const std::size_t length = option_length(option);
    if (!take_option(option, length, request, passed)) {
      const std::string shown(option, length);
      console_print(kBadMountOption, {user_path(shown.c_str())});
      return false;
    }
    option += length;
    if (*option == '\0') {
      return true;
    }
  }
}

// Results of read_command_line().
constexpr int kCommandRead = 0;
constexpr int kCommandUsage = -1;    // a form this program does not take: the usage says
constexpr int kCommandRefused = -2;  // an option of -o it does not take, said so
constexpr int kCommandUnknown = -3;  // a flag it does not have: told, with the usage and options

// Reads the command line as getopt would, without reordering it: flags
// (-f, -o LIST or -oLIST, combined as -fo LIST) up to "--" or the first
// argument that is none, which is the archive, and then the mount point.
// The options for libfuse are added to `passed`, each after a comma.
// A flag it does not have is left in `unknown` ("-x"), 3 bytes.
int read_command_line(int argc, char** argv, const char** archive, MountRequest* request,
                      std::string* passed, char* unknown) {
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
        unknown[0] = '-';
        unknown[1] = *flag;
        unknown[2] = '\0';
        return kCommandUnknown;
      }
      const char* list = flag[1] != '\0' ? flag + 1 : (next < argc ? argv[next++] : nullptr);
      if (list == nullptr) {
        return kCommandUsage;
      }
      if (!take_options(list, request, passed)) {
        return kCommandRefused;
      }
      break;
    }
  }
  if (argc - next != 2) {
    return kCommandUsage;
  }
  *archive = argv[next];
  request->mountpoint = argv[next + 1];
  return kCommandRead;
}

// The frame has answered no argument, --help, -h and --version already.
int run_program(int argc, char** argv) {
  const char* archive = nullptr;
  MountRequest request{};
  std::string passed;
  char unknown[3] = {};
  const int read = read_command_line(argc, argv, &archive, &request, &passed, unknown);
  if (read == kCommandUsage || read == kCommandUnknown) {
    return refuse_command_line(read == kCommandUnknown ? unknown : nullptr);
  }
  if (read == kCommandRefused) {
    return kExitFailure;
  }
  request.fuse_options = passed.c_str();
  return run_mount(archive, request);
}

}  // namespace

int program_main(int argc, char** argv) {
  const ProgramFace face{"zorarc-mount", kMountBanner,  kMountTitle,
                         print_usage,    print_options, true};
  return drive_program(argc, argv, face, run_program);
}
