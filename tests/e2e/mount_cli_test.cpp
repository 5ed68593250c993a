// zorarc-mount's command line: its usage and options, each refusal's
// message and status, both forms of mounting, and hostile archives, which
// are refused or mounted cleanly, never a crash.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "archive/member_index.h"
#include "tests/support/mounting.h"
#include "tests/support/prelude.h"

namespace {

using arc_writer::archive_of;
using arc_writer::count_only;
using arc_writer::data_start;
using test_support::MountedFolder;

// A background mount unmounted however the test ends.
struct BackgroundMount {
  // Compared byte for byte with the mount point column of /proc/self/mounts, so it must be the
  // full path, as the kernel prints it.
  std::string path;
  // Runs on a failed ASSERT's early return too. Each test declares its guard after the sandbox, so
  // the folder is unmounted before the sandbox is destroyed.
  ~BackgroundMount() {
    // A mount whose program has ended is still listed, though statfs() of
    // it fails: it is unmounted too, or each run would leave one behind.
    const bool listed =
        test_support::read_file("/proc/self/mounts").find(" " + path + " ") != std::string::npos;
    // The lazy -z detaches the folder even while something still holds it open. The result is
    // dropped: a test that has unmounted the folder itself leaves nothing to do here.
    if (listed || test_support::is_fuse_mount(path)) {
      test_support::fusermount({"-u", "-z", path});
    }
  }
};

// Runs once per console locale: GetParam() sets the locale of the program under test, and `says`
// holds the texts expected in it.
class MountCommandLine : public test_support::EncodingTest {
 protected:
  RunResult mount(const std::vector<std::string>& args, const std::string& cwd) const {
    return test_support::run_mount(args, cwd, GetParam());
  }
  std::string usage() const { return says.mount_header() + says.mount_usage(); }
  std::string help() const { return says.mount_header() + says.mount_help(); }
};

// The same usage text ends with status 0 when nothing was asked and with kExitFailed when the
// arguments are too few or too many, so text and status are checked apart. A.arc is never created:
// the arguments are counted before the archive is looked for, or the answer would be that it
// cannot be opened.
TEST_P(MountCommandLine, UsageHelpAndVersion) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::string version = says.mount_header() + says.release_line("zorarc-mount");
  const Case cases[] = {
      {{}, usage(), 0},
      {{"--help"}, help(), 0},
      {{"-h"}, help(), 0},
      {{"-?"}, help(), 0},
      {{"--version"}, version, 0},
      {{"A.arc"}, usage(), test_support::kExitFailed},
      {{"-f"}, usage(), test_support::kExitFailed},
      {{"-f", "A.arc"}, usage(), test_support::kExitFailed},
      {{"A.arc", "mnt", "more"}, usage(), test_support::kExitFailed},
      {{"-f", "A.arc", "mnt", "more"}, usage(), test_support::kExitFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult run = mount(c.args, box.cwd());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
  }
  // The sandbox is shared by the cases, so one check after the loop covers them: no run created a
  // file, a folder or a mount point.
  EXPECT_TRUE(test_support::tree_of(box.cwd()).empty());
}

TEST_P(MountCommandLine, RefusalsSayWhyAndMountNothing) {
  Sandbox box;
  // Every input differs from a mountable one in a single respect, so that one reason alone can
  // explain a refusal. A.txt holds the same bytes as GOOD.arc and can fail by its name only;
  // BAD.arc announces three entries and holds none.
  test_support::write_file(box.file("GOOD.arc"), packed_layout({{"A", "a"}}));
  test_support::write_file(box.file("BAD.arc"), count_only(3));
  test_support::write_file(box.file("A.txt"), packed_layout({{"A", "a"}}));
  test_support::write_file(box.file("plain"), "");
  test_support::make_dir(box.file("mnt"));
  test_support::make_dir(box.file("full"));
  test_support::write_file(box.file("full/KEEP"), "kept");
  test_support::make_dir(box.file("dotted"));
  test_support::write_file(box.file("dotted/.hidden"), "");
  // Should a refusal mount after all, it is not left mounted.
  const BackgroundMount guards[] = {
      {box.file("mnt")}, {box.file("plain")}, {box.file("full")}, {box.file("dotted")}};
  // No status here: every refusal must end with kExitFailed, which the loop checks.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
  };
  // In the option rows GOOD.arc and the empty mnt would mount, so the option is what is refused,
  // and the message names that one option and not its list: "ro,rw" gives "rw", and "nonempty,,ro"
  // gives the empty text between the commas. 4294967295 is 2^32 - 1, the value that chown() takes
  // as "leave unchanged", so it cannot name a group. umask=0778 has a digit that is not octal;
  // umask=1000 is octal, but above 0777.
  const Case cases[] = {
      {"not .arc", {"A.txt", "mnt"}, says.not_arc()},
      {"no archive", {"NONE.arc", "mnt"}, says.cannot_open("NONE.arc")},
      // As for zorarc: a directory opens, and its directory cannot be read.
      {"an archive that is a directory", {"mnt.arc", "mnt"}, says.load_failed()},
      {"a directory cut short", {"BAD.arc", "mnt"}, says.load_failed()},
      {"no mount point", {"GOOD.arc", "none"}, says.cannot_mount("none", ENOENT)},
      {"beneath no folder", {"GOOD.arc", "none/mnt"}, says.cannot_mount("none/mnt", ENOENT)},
      {"a mount point that is a file", {"GOOD.arc", "plain"}, says.cannot_mount("plain", ENOTDIR)},
      {"in the foreground too", {"-f", "GOOD.arc", "none"}, says.cannot_mount("none", ENOENT)},
      // What the folder holds would be hidden: a mistyped /proc.
      {"a folder that holds a file", {"GOOD.arc", "full"}, says.cannot_mount("full", ENOTEMPTY)},
      {"a hidden file counts",
       {"-f", "GOOD.arc", "dotted"},
       says.cannot_mount("dotted", ENOTEMPTY)},
      // Only what a read-only folder can take passes to libfuse.
      {"an option it does not take",
       {"-o", "nonsense", "GOOD.arc", "mnt"},
       says.bad_mount_option("nonsense")},
      {"read-write", {"-o", "ro,rw", "GOOD.arc", "mnt"}, says.bad_mount_option("rw")},
      {"set-user-ID", {"-osuid", "GOOD.arc", "mnt"}, says.bad_mount_option("suid")},
      {"a subtype of its own",
       {"-o", "subtype=x", "GOOD.arc", "mnt"},
       says.bad_mount_option("subtype=x")},
      {"a user that is no number",
       {"-o", "uid=root", "GOOD.arc", "mnt"},
       says.bad_mount_option("uid=root")},
      {"a group too large",
       {"-o", "gid=4294967295", "GOOD.arc", "mnt"},
       says.bad_mount_option("gid=4294967295")},
      {"a umask that is not octal",
       {"-o", "umask=0778", "GOOD.arc", "mnt"},
       says.bad_mount_option("umask=0778")},
      {"a umask too large",
       {"-o", "umask=1000", "GOOD.arc", "mnt"},
       says.bad_mount_option("umask=1000")},
      {"an empty value", {"-o", "fsname=", "GOOD.arc", "mnt"}, says.bad_mount_option("fsname=")},
      {"an empty option", {"-o", "nonempty,,ro", "GOOD.arc", "mnt"}, says.bad_mount_option("")},
      {"-o without its list", {"-o"}, usage()},
      {"a flag it does not take",
       {"-x", "GOOD.arc", "mnt"},
       says.mount_header() + says.unknown_option("-x") + says.mount_help()},
  };
  // The table holds names only, so this folder may be made after it, as long as it is there before
  // the loop runs. Its name ends in .arc to get past the check of the extension.
  test_support::make_dir(box.file("mnt.arc"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = mount(c.args, box.cwd());
    EXPECT_EQ(run.status, test_support::kExitFailed);
    EXPECT_EQ(run.out, c.out);
    // Checked after every case, since the cases share the sandbox: a mount left by one would
    // change what the next one finds at the same folder.
    EXPECT_FALSE(test_support::is_fuse_mount(box.file("mnt")));
    EXPECT_FALSE(test_support::is_fuse_mount(box.file("full")));
  }
  // Readable still, so the folder's own file was neither removed nor covered.
  EXPECT_EQ(test_support::read_file(box.file("full/KEEP")), "kept");
}

// Each locale gives its own set of test names, through encoding_name.
INSTANTIATE_TEST_SUITE_P(Encodings, MountCommandLine,
                         testing::ValuesIn(test_support::console_locales()),
                         test_support::encoding_name);

// The run ends when the process that the test started ends, while the mount lives on in another.
// The folder is looked at right after it, without waiting or trying again, so the mount must be
// ready by then.
TEST(MountForms, BackgroundReturnsOnceMountedAndSaysNothing) {
  Sandbox box;
  test_support::make_dir(box.file("mnt"));
  const BackgroundMount guard{box.file("mnt")};
  // A comma and a backslash in the archive's name, which the mount table
  // shows as its source.
  const std::string archive = box.file("a,b\\c.arc");
  test_support::write_file(archive, packed_layout({{"A.TXT", "hello"}}));
  const RunResult run = test_support::run_mount({"a,b\\c.arc", "mnt"}, box.cwd());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(test_support::is_fuse_mount(box.file("mnt")));
  EXPECT_EQ(test_support::read_file(box.file("mnt/A.TXT")), "hello");
  const std::string table = test_support::read_file("/proc/self/mounts");
  // The mount table writes a backslash as \134, its code in octal: 1*64 + 3*8 + 4 = 92. The comma
  // must arrive as part of the name, although commas separate mount options. The text looked for
  // starts at the archive's base name and runs on through the mount point and the type to the
  // first option, ro.
  EXPECT_NE(table.find("a,b\\134c.arc " + box.file("mnt") + " fuse.zorarc ro,"), std::string::npos)
      << table;
  // Unmounted here and not left to the guard, so that the status of an ordinary, not lazy, unmount
  // is checked as well.
  EXPECT_EQ(test_support::fusermount({"-u", box.file("mnt")}), 0);
  EXPECT_FALSE(test_support::is_fuse_mount(box.file("mnt")));
}

// -o nonempty mounts over what a folder holds, which shows again once the
// folder is unmounted; the options come in every form getopt reads.
TEST(MountForms, NonemptyMountsOverAFolderThatHoldsFiles) {
  // The value as a word of its own, the value joined to -o, and the option given twice with "--"
  // closing the options. A repeated option is no error.
  const std::vector<std::vector<std::string>> forms = {
      {"-o", "nonempty", "A.arc", "full"},
      {"-ononempty", "A.arc", "full"},
      {"-o", "nonempty,nonempty", "--", "A.arc", "full"},
  };
  for (const std::vector<std::string>& form : forms) {
    SCOPED_TRACE(testing::PrintToString(form));
    Sandbox box;
    test_support::write_file(box.file("A.arc"), packed_layout({{"A.TXT", "hello"}}));
    test_support::make_dir(box.file("full"));
    test_support::write_file(box.file("full/KEEP"), "kept");
    const BackgroundMount guard{box.file("full")};
    const RunResult run = test_support::run_mount(form, box.cwd());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(test_support::is_fuse_mount(box.file("full")));
    // KEEP must be missing from the list while mounted: the archive's members cover the folder's
    // own files and do not mix with them. The read after the unmount shows that it was only
    // hidden.
    EXPECT_EQ(test_support::list_dir(box.file("full")), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(test_support::fusermount({"-u", box.file("full")}), 0);
    EXPECT_EQ(test_support::read_file(box.file("full/KEEP")), "kept");
  }
}

// uid=, gid= and umask= are applied by zorarc-mount, the rest of what -o
// takes goes to libfuse, the name in the mount table (fsname=) too.
TEST(MountForms, OptionsShowOwnerModesAndName) {
  Sandbox box;
  test_support::write_file(box.file("A.arc"),
                           packed_layout({{"A.TXT", "hello"}, {"sub/B.TXT", "b"}}));
  test_support::make_dir(box.file("mnt"));
  const BackgroundMount guard{box.file("mnt")};
  // Two -o lists, one detached and one joined, add up. The literal passes my\,view: the backslash
  // keeps the comma inside the value, where a bare one would start a new option "view". The mount
  // table then shows my,view, without the backslash.
  const RunResult run = test_support::run_mount(
      {"-o", "uid=1234,gid=4321", "-oumask=027,nosuid,noatime,fsname=my\\,view", "A.arc", "mnt"},
      box.cwd());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(test_support::is_fuse_mount(box.file("mnt")));
  // The umask takes bits away from read-only modes: 0555 without 027 is 0550 for folders, and 0444
  // without 027 is 0440 for files.
  struct Case {
    const char* path;
    mode_t mode;
  };
  // The empty path becomes "mnt/", the root of the mounted folder, which must follow the same
  // options as a folder inside the archive.
  for (const Case& c : {Case{"", S_IFDIR | 0550}, Case{"sub", S_IFDIR | 0550},
                        Case{"A.TXT", S_IFREG | 0440}, Case{"sub/B.TXT", S_IFREG | 0440}}) {
    SCOPED_TRACE(c.path);
    struct stat status {};
    ASSERT_EQ(stat(box.file(std::string("mnt/") + c.path).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode, c.mode);
    EXPECT_EQ(status.st_uid, 1234U);
    EXPECT_EQ(status.st_gid, 4321U);
  }
  const std::string table = test_support::read_file("/proc/self/mounts");
  const std::size_t line = table.find("my,view " + box.file("mnt") + " fuse.zorarc ro,");
  ASSERT_NE(line, std::string::npos) << table;
  // Cut at the end of the line, so that nosuid or noatime on some other mount cannot satisfy the
  // checks below.
  const std::string options = table.substr(line, table.find('\n', line) - line);
  EXPECT_NE(options.find("nosuid"), std::string::npos) << options;
  EXPECT_NE(options.find("noatime"), std::string::npos) << options;
  EXPECT_EQ(test_support::fusermount({"-u", box.file("mnt")}), 0);
}

// A user's mount goes through fusermount3, which takes allow_other only
// where /etc/fuse.conf says user_allow_other: zorarc-mount says that FUSE
// refused, fusermount3 why.
TEST(MountForms, AUsersAllowOtherNeedsFuseConf) {
  // A missing file counts as an empty one: without it the option is not allowed either.
  const std::string conf = test_support::file_exists("/etc/fuse.conf")
                               ? test_support::read_file("/etc/fuse.conf")
                               : std::string();
  // The setting counts at the start of a line only, so a commented "#user_allow_other" does not
  // skip the test. rfind with position 0 can match nowhere but at the very start, which covers the
  // first line, where no newline comes before.
  if (geteuid() != 0 || conf.find("\nuser_allow_other") != std::string::npos ||
      conf.rfind("user_allow_other", 0) == 0) {
    GTEST_SKIP() << "needs root, to run as nobody, and no user_allow_other in /etc/fuse.conf";
  }
  Sandbox box;
  test_support::write_file(box.file("A.arc"), packed_layout({{"A.TXT", "hello"}}));
  test_support::make_dir(box.file("mnt"));
  const BackgroundMount guard{box.file("mnt")};
  // The user 65534 must be able to pass through the sandbox's root, and must own the mount point,
  // since fusermount3 refuses a user a folder that he may not write to. Without this the run would
  // fail for another reason than allow_other.
  ASSERT_EQ(chmod(box.root().c_str(), 0755), 0);
  for (const std::string& path : {box.cwd(), box.file("A.arc"), box.file("mnt")}) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  test_support::RunOptions options;
  // setpriv changes the user and group and then becomes zorarc-mount, so the test itself stays
  // root and can clean up. The supplementary groups are cleared, or the process would keep root's.
  options.command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                     test_support::mount_binary()};
  const RunResult run =
      test_support::run_zorarc({"-o", "allow_other", "A.arc", "mnt"}, box.cwd(), options);
  EXPECT_EQ(run.status, test_support::kExitFailed);
  // The two streams have two authors: the program's own message is compared whole, while the
  // reason on stderr is fusermount3's and is searched for the option's name alone.
  EXPECT_EQ(run.out, test_support::Expected::for_locale("C").fuse_refused("mnt"));
  EXPECT_NE(run.err.find("user_allow_other"), std::string::npos) << run.err;
}

// The pid of the background zorarc-mount whose command line names `archive`.
int background_pid(const std::string& archive) {
  DIR* processes = opendir("/proc");
  int found = -1;
  while (const dirent* entry = processes != nullptr ? readdir(processes) : nullptr) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Keeps the entries that are a number to the end: "self" reads as 0, and a name with digits
    // first stops before its end.
    if (pid <= 0 || *end != '\0') {
      continue;
    }
    std::string command;
    try {
      command = test_support::read_file("/proc/" + std::string(entry->d_name) + "/cmdline");
    } catch (const std::exception&) {
      // A process may end between the listing and the read; it is passed over, not an error.
      continue;
    }
    // In cmdline every argument ends in a NUL. The program must come first, which leaves out a
    // process that merely names it as an argument, and the NULs around the archive make it match a
    // whole argument: "REL.arc" does not match "sub/REL.arc".
    if (command.find(test_support::mount_binary() + '\0') == 0 &&
        command.find('\0' + archive + '\0') != std::string::npos) {
      found = static_cast<int>(pid);
    }
  }
  if (processes != nullptr) {
    closedir(processes);
  }
  return found;
}

// Waits until process `pid`, not a child of the test's, is gone.
bool gone_within_seconds(int pid, int seconds) {
  for (int tries = 0; tries < seconds * 500; ++tries) {
    std::string state;
    try {
      state = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::exception&) {
      return true;
    }
    // The state letter follows the program's name, which stands in parentheses, so ") Z" is a
    // zombie. Its stat file can still be read, and without this check the wait could run out on a
    // process that has ended.
    if (state.find(") Z") != std::string::npos) {
      return true;  // ended, and not yet reaped by whoever adopted it
    }
    usleep(2000);
  }
  return false;
}

// libfuse works from / once mounted: a mount point named from the current
// folder is unmounted all the same, by every signal that ends the program,
// in the foreground and in the background.
TEST(MountForms, RelativeMountPointUnmountsOnEverySignal) {
  // Six runs, each in a fresh sandbox. In the foreground the exit status and the output can be
  // checked; in the background there is no status to collect, so the test checks that the process
  // goes away.
  for (const bool foreground : {true, false}) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(foreground ? "foreground, " : "background, ") +
                   std::to_string(signal_number));
      Sandbox box;
      test_support::write_file(box.file("REL.arc"), packed_layout({{"A.TXT", "hello"}}));
      test_support::make_dir(box.file("sub"));
      test_support::make_dir(box.file("sub/mnt"));
      const BackgroundMount guard{box.file("sub/mnt")};
      if (foreground) {
        test_support::MountSetup setup;
        setup.cwd = box.cwd();
        setup.point = "sub/mnt";
        MountedFolder folder("REL.arc", setup);
        ASSERT_TRUE(folder.mounted());
        EXPECT_EQ(test_support::read_file(box.file("sub/mnt/A.TXT")), "hello");
        ASSERT_EQ(kill(folder.pid(), signal_number), 0);
        const RunResult& run = folder.wait_for_exit();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
      } else {
        const RunResult run = test_support::run_mount({"REL.arc", "sub/mnt"}, box.cwd());
        ASSERT_EQ(run.status, 0);
        ASSERT_TRUE(test_support::is_fuse_mount(box.file("sub/mnt")));
        const int pid = background_pid("REL.arc");
        // Must stop the test here: kill() with -1 would signal every process that the test may
        // signal, and with 0 its own process group.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, signal_number), 0);
        EXPECT_TRUE(gone_within_seconds(pid, 20));
      }
      EXPECT_FALSE(test_support::is_fuse_mount(box.file("sub/mnt")));
      // stat() of a mount whose program has died fails with ENOTCONN. Success here, with no FUSE
      // mount left, means that the plain folder is back.
      struct stat status {};
      EXPECT_EQ(stat(box.file("sub/mnt").c_str(), &status), 0) << "no endpoint left unconnected";
    }
  }
}

// A mount point whose folder has moved away cannot be unmounted under the
// name it was given: said so, with status -1, never status 0 and a mount
// left behind unsaid.
TEST(MountForms, SaysWhenTheUnmountFails) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "root's unmount, which libfuse makes by the path, alone can miss this way";
  }
  Sandbox box;
  test_support::write_file(box.file("A.arc"), packed_layout({{"A.TXT", "hello"}}));
  test_support::make_dir(box.file("d"));
  test_support::make_dir(box.file("d/mnt"));
  // Guards the path that the mount has after the rename below: a mount moves along with the folder
  // above it, and the mount table then lists the new name.
  const BackgroundMount guard{box.file("moved/mnt")};
  test_support::MountSetup setup;
  setup.cwd = box.cwd();
  setup.point = "d/mnt";
  MountedFolder folder("A.arc", setup);
  ASSERT_TRUE(folder.mounted());
  // The parent is renamed, not the mount point itself, which the kernel would refuse as busy. From
  // here on d/mnt does not exist, hence the ENOENT expected below.
  ASSERT_EQ(rename(box.file("d").c_str(), box.file("moved").c_str()), 0);
  ASSERT_EQ(kill(folder.pid(), SIGTERM), 0);
  const RunResult& run = folder.wait_for_exit();
  EXPECT_EQ(run.status, test_support::kExitFailed);
  EXPECT_EQ(run.out, test_support::Expected::for_locale("C").cannot_unmount("d/mnt", ENOENT));
  // The spaces around the path make it match the whole column, not the start of a longer path.
  EXPECT_NE(test_support::read_file("/proc/self/mounts").find(" " + box.file("moved/mnt") + " "),
            std::string::npos)
      << "the mount stays, as said";
}

TEST(MountForms, ForegroundEndsCleanlyOnTermination) {
  test_support::TempDir dir;
  test_support::write_file(dir.file("A.arc"), packed_layout({{"A.TXT", "hello"}}));
  // One archive serves all three mounts, so a run ended by a signal must leave it fit to be
  // mounted again.
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    MountedFolder folder(dir.file("A.arc"));
    ASSERT_TRUE(folder.mounted());
    ASSERT_EQ(kill(folder.pid(), signal_number), 0);
    const RunResult& run = folder.finish();
    // Status 0 means that the program caught the signal and returned by itself; a process killed
    // by it would not exit normally.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(test_support::is_fuse_mount(folder.path()));
  }
}

TEST(MountHostile, RefusedOrMountedCleanly) {
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
    test_support::Tree shown;  // for a mount: the whole folder
  };
  // The largest count allowed, followed by 100 entries: the count passes the limit, and the
  // directory then ends long before it is complete.
  std::string cut = count_only(kMaxEntries);
  for (int i = 0; i < 100; ++i) {
    arc_writer::put_entry(&cut, "X", 1, 0);
  }
  // Six entries that share the same three bytes. One of them becomes a file, a/b/c/d/e/f: its path
  // makes a/b/c/d/e a folder, so the entry of that name cannot be a file as well, and the names
  // that are empty or made of slashes and dots add nothing.
  std::vector<arc_writer::Field> names;
  for (const char* name : {"////////////", "a/b/c/d/e/f", "a/b/c/d/e", "./././././.", "a/", ""}) {
    names.push_back({name, 3, data_start(6)});
  }
  // Three bytes of data follow the directory. A, B and C start beyond them and show as empty
  // files; D starts at the third byte and claims nine, so it holds "z" alone.
  const std::string beyond = archive_of({{"A", 10, 1000000},
                                         {"B", 10, INT32_MAX},
                                         {"C", INT32_MAX, INT32_MAX},
                                         {"D", 9, data_start(4) + 2}},
                                        "xyz");
  // A negative size or offset does not refuse the archive: each entry is shown as an empty file,
  // even A and B, whose offset 0 is valid.
  const std::string negative =
      archive_of({{"A", -1, 0}, {"B", INT32_MIN, 0}, {"C", 5, -5}, {"D", 5, INT32_MIN}}, "abc");
  using test_support::dir_node;
  using test_support::file_node;
  // The line runs between counts and entries: an archive is refused when its directory cannot be
  // read whole, but mounted when the entries in it make no sense. A count of 0 is a whole
  // directory and mounts as an empty folder. In the refused rows `shown` is not used.
  const Case cases[] = {
      {"empty", "", true, {}},
      {"a count and no more", count_only(1), true, {}},
      {"a count above 65,535", count_only(65536), true, {}},
      {"the largest count", count_only(INT32_MAX), true, {}},
      {"a negative count", count_only(-1), true, {}},
      {"the most negative count", count_only(INT32_MIN), true, {}},
      {"65,535 entries, the directory cut short", cut, true, {}},
      {"no entries", count_only(0), false, {}},
      {"offsets beyond the end",
       beyond,
       false,
       {{"A", file_node("")}, {"B", file_node("")}, {"C", file_node("")}, {"D", file_node("z")}}},
      {"negative sizes and offsets",
       negative,
       false,
       {{"A", file_node("")}, {"B", file_node("")}, {"C", file_node("")}, {"D", file_node("")}}},
      {"names of separators and dots",
       archive_of(names, "abc"),
       false,
       {{"a", dir_node()},
        {"a/b", dir_node()},
        {"a/b/c", dir_node()},
        {"a/b/c/d", dir_node()},
        {"a/b/c/d/e", dir_node()},
        {"a/b/c/d/e/f", file_node("abc")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    test_support::write_file(dir.file("H.arc"), c.bytes);
    MountedFolder folder(dir.file("H.arc"));
    EXPECT_EQ(folder.mounted(), !c.refused);
    if (folder.mounted()) {
      EXPECT_EQ(test_support::tree_of(folder.path()), c.shown);
    }
    const RunResult& run = folder.finish();
    // Checked for mounted archives too: after its folder was read through, the program must still
    // end with status 0 and print nothing, which a crash along the way would not.
    EXPECT_EQ(run.status, c.refused ? test_support::kExitFailed : 0);
    EXPECT_EQ(run.out, c.refused ? test_support::Expected::for_locale("C").load_failed() : "");
  }
}

// Every entry claims the most the format can describe: each file is the
// rest of the archive from its offset, and reads of it stop there.
TEST(MountHostile, EveryEntryClaimingTwoGibibytes) {
  std::vector<arc_writer::Field> claims;
  claims.reserve(kMaxEntries);
  for (int i = 0; i < kMaxEntries; ++i) {
    // 7919 and 100 have no common factor, so the offsets run through all of 0 to 99: entries 0, 1
    // and 2 start at 0, 19 and 38. They lie in the archive's own directory, far before the data,
    // and are valid there. The largest product, about 519 million, still fits an int.
    claims.push_back({"M" + std::to_string(i), INT32_MAX, (i * 7919) % 100});
  }
  const std::string bytes = archive_of(claims, std::string(100, 'z'));
  test_support::TempDir dir;
  test_support::write_file(dir.file("H.arc"), bytes);
  MountedFolder folder(dir.file("H.arc"));
  ASSERT_TRUE(folder.mounted());
  // No entry is lost: the names M0, M1 and so on are all different, so the listing must be as long
  // as the directory.
  EXPECT_EQ(test_support::list_dir(folder.path()).size(), static_cast<std::size_t>(kMaxEntries));
  // A sample from both ends and the middle: every file is nearly the whole archive, so reading all
  // of them would cost the archive's size times the number of entries.
  for (const int i : {0, 1, 2, 12345, kMaxEntries - 1}) {
    SCOPED_TRACE(i);
    const std::string name = folder.file("M" + std::to_string(i));
    struct stat status {};
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    const auto offset = static_cast<std::size_t>((i * 7919) % 100);
    // The size shown is already cut to what the archive holds, not the INT32_MAX claimed: entry 1,
    // at offset 19, has 19 bytes less than the archive.
    EXPECT_EQ(static_cast<std::size_t>(status.st_size), bytes.size() - offset);
    EXPECT_EQ(test_support::read_file(name), bytes.substr(offset));
  }
  EXPECT_EQ(folder.finish().status, 0);
}

}  // namespace
