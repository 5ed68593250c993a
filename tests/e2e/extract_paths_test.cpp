// Extraction end to end, on every runner, Wine's too, and what stands on
// the way to each member: the directories of its name made where they are
// missing, what is in their way, and a file of the member's name that has
// other names (hard links), and names that would leave the current
// directory. Each case gives the output, the status and
// every file in the sandbox, outside the current directory too, with the
// modes and owners that the run leaves on Linux. A row says what each
// system makes of its case where the two differ.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using Names = std::vector<std::string>;

// The mask of every run here, so that a mode made from it shows which rule
// made it: new files 0640, new directories 0750.
constexpr mode_t kMask = 027;
constexpr mode_t kNewFileMode = 0666 & ~kMask;
constexpr mode_t kNewDirectoryMode = 0777 & ~kMask;

// The owner a file keeps when the run does not make it anew. The tests run
// as root, which may give a file away; any other user keeps its own files.
uid_t other_owner() { return running_as_root() ? kNobody : geteuid(); }
gid_t other_group() { return running_as_root() ? kNogroup : getegid(); }

// What a path's status shows of a run: its permission bits, owner, number
// of names and identity.
struct Status {
  mode_t mode;
  uid_t uid;
  gid_t gid;
  nlink_t links;
  ino_t inode;
};

Status status_of(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    ADD_FAILURE() << "no " << path << ": " << std::strerror(errno);
  }
  return {status.st_mode & 07777, status.st_uid, status.st_gid, status.st_nlink, status.st_ino};
}

void give_away(const std::string& path, mode_t mode) {
  ASSERT_EQ(0, lchown(path.c_str(), other_owner(), other_group())) << path;
  ASSERT_EQ(0, chmod(path.c_str(), mode)) << path;
}

// ---- The directories of a member's name ------------------------------------------

// What becomes of one member.
enum class Fate {
  kWritten,       // extracted whole
  kThroughLink,   // refused with the unsafe-name message; the next member follows
  kNamesNoFile,   // skipped as naming no file; the next member follows
  kCannotCreate,  // "cannot create", and no later member is tried
};

struct Planned {
  std::string name;
  Fate fate;
  std::string path = "";  // where the file lands, from the current directory, when not at `name`
  // The Windows column, where it differs.
  std::optional<Fate> fate_on_windows = std::nullopt;
};

struct DirectoryCase {
  const char* label;
  std::vector<Planned> members;  // each holds bytes of its own
  // The sandbox before the run, from its root, besides work and work/T.ARC.
  Tree before;
  Names made;  // the directories the run makes, from the current directory
  // Directories that nobody may write, made so (0555) before the run; the
  // run is then by the unprivileged user nobody, whom permissions stop.
  // Linux's alone.
  Names locked = {};
};

class MemberDirectories : public test_support::RunnerTest {
 protected:
  void check(const DirectoryCase& c, const Openat2Mode& mode) const {
    SCOPED_TRACE(c.label);
    const test_support::ScopedUmask mask(kMask);
    Sandbox box;
    make_tree(box.root(), c.before);
    std::vector<test_support::Member> members;
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      members.push_back({c.members[i].name, member_bytes(10 + i, static_cast<unsigned>(i))});
    }
    const std::string archive = packed_layout(members);
    write_file(box.file("T.ARC"), archive);
    RunOptions options;
    options.openat2_errno = mode.openat2_errno;
    if (!c.locked.empty()) {
      hand_to_nobody(box, c.locked, &options);
    }
    const auto result = run({"T.ARC", "*"}, box.cwd(), options);

    Tree expected = c.before;
    expected["work"] = dir_node();
    expected["work/T.ARC"] = file_node(archive);
    for (const std::string& dir : c.made) {
      expected["work/" + dir] = dir_node();
    }
    const int count = static_cast<int>(c.members.size());
    std::string body;
    int written = 0;
    for (int i = 0; i < count; ++i) {
      const Planned& member = c.members[static_cast<std::size_t>(i)];
      const Fate fate = windows() && member.fate_on_windows ? *member.fate_on_windows : member.fate;
      if (fate == Fate::kThroughLink) {
        body += says.unsafe_name(member.name);
        continue;
      }
      if (fate == Fate::kNamesNoFile) {
        body += says.names_no_file(member.name);
        continue;
      }
      if (fate == Fate::kCannotCreate) {
        body += says.cannot_create(member.name);
        break;
      }
      body += says.extracting(member.name, i, count) + says.done();
      ++written;
      const std::string path = member.path.empty() ? member.name : member.path;
      expected["work/" + path] = file_node(members[static_cast<std::size_t>(i)].data);
    }
    body += says.extract_summary(written);
    EXPECT_EQ(written == count ? 0 : kExitFailed, result.status);
    EXPECT_EQ(output(body), result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(expected, tree_of(box.root()));
    for (const std::string& dir : c.made) {
      SCOPED_TRACE(dir);
      if (!windows()) {
        EXPECT_EQ(kNewDirectoryMode, status_of(box.file(dir)).mode);
      }
    }
  }

 private:
  // Makes the current directory and what it holds nobody's, but for the
  // directories `locked`, which nobody may write, and runs the tool as
  // nobody; a run that is not root's is stopped by permissions already.
  static void hand_to_nobody(const Sandbox& box, const Names& locked, RunOptions* options) {
    for (const std::string& dir : locked) {
      ASSERT_EQ(0, chmod(box.file(dir).c_str(), 0555)) << dir;
    }
    if (!running_as_root()) {
      return;
    }
    ASSERT_EQ(0, chmod(box.root().c_str(), 0755));  // mkdtemp made it 0700
    ASSERT_EQ(0, lchown(box.cwd().c_str(), kNobody, kNogroup));
    for (const auto& entry : tree_of(box.cwd())) {
      ASSERT_EQ(0, lchown(box.file(entry.first).c_str(), kNobody, kNogroup)) << entry.first;
    }
    options->command = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                        ZORARC_BINARY};
  }
};

// The directories of a member's name that are missing are made, one by
// one, each inside the one before it, 0777 less the umask; they get no line
// and are not counted. Something in their way that is not a directory, or a
// directory that cannot be made, is "cannot create" and stops the
// extraction; a link in their way is refused as on any member's way, and
// nothing is made through it. The kernel's openat2 and the walk that stands
// in for it must agree.
TEST_P(MemberDirectories, MissingDirectoriesAreMade) {
  const Tree outside = {
      {"outside", dir_node()},
      {"work/rel", link_node("../outside")},
      {"work/gone", link_node("../nowhere")},
  };
  auto with_outside = [&](Tree tree) {
    tree.insert(outside.begin(), outside.end());
    return tree;
  };
  const DirectoryCase cases[] = {
      {"one level", {{"sub/A.TXT", Fate::kWritten}, {"B.TXT", Fate::kWritten}}, {}, {"sub"}},
      {"two levels, and a later member in the directory made",
       {{"sub/deeper/A", Fate::kWritten}, {"sub/B.TXT", Fate::kWritten}},
       {},
       {"sub", "sub/deeper"}},
      {"an existing directory", {{"SUB/IN.TXT", Fate::kWritten}}, {{"work/SUB", dir_node()}}, {}},
      {"a directory made below an existing one",
       {{"SUB/new/X", Fate::kWritten}},
       {{"work/SUB", dir_node()}},
       {"SUB/new"}},
      {"dot and empty components", {{"./made//x", Fate::kWritten, "made/x"}}, {}, {"made"}},
      {"a name that ends in a separator: nothing made, the next one written",
       {{"made/", Fate::kNamesNoFile}, {"B.TXT", Fate::kWritten}},
       {},
       {}},
      {"a name that ends in a dot component: nothing made",
       {{"made/new/.", Fate::kNamesNoFile}},
       {},
       {}},
      {"a name that ends in a backslash", {{"made\\", Fate::kNamesNoFile}}, {}, {}},
      {"a backslash separates", {{"bs\\in\\X", Fate::kWritten, "bs/in/X"}}, {}, {"bs", "bs/in"}},
      {"a file in the way: later members are not tried",
       {{"A.TXT", Fate::kWritten}, {"F/X.TXT", Fate::kCannotCreate}, {"C.TXT", Fate::kWritten}},
       {{"work/F", file_node("a file")}},
       {}},
      {"a member that is a later member's folder: the folder is made",
       {{"made/F", Fate::kNamesNoFile}, {"made/F/X", Fate::kWritten}},
       {},
       {"made", "made/F"}},
      {"a member that is an earlier member's folder, spelt another way",
       {{"made\\F/X", Fate::kWritten, "made/F/X"}, {"./made/F", Fate::kNamesNoFile}},
       {},
       {"made", "made/F"}},
      {"a named pipe in the way",
       {{"P/X.TXT", Fate::kCannotCreate}, {"C.TXT", Fate::kWritten}},
       {{"work/P", pipe_node()}},
       {}},
      {"a link out in the way: nothing made beyond it",
       {{"rel/made/x", Fate::kThroughLink}, {"OK.TXT", Fate::kWritten}},
       with_outside({}),
       {}},
      // Windows cannot create a folder where a link leads nowhere.
      {"a link that leads nowhere in the way: nothing made where it leads",
       {{"gone/made/x", Fate::kThroughLink, "", Fate::kCannotCreate}, {"OK.TXT", Fate::kWritten}},
       with_outside({}),
       {}},
      {"a link below an existing directory",
       {{"sub/in/new/x", Fate::kThroughLink}, {"OK.TXT", Fate::kWritten}},
       {{"work/sub", dir_node()}, {"work/sub/in", link_node("..")}},
       {}},
      {"an unwritable parent",
       {{"A.TXT", Fate::kWritten}, {"ro/made/X", Fate::kCannotCreate}, {"C.TXT", Fate::kWritten}},
       {{"work/ro", dir_node()}},
       {},
       {"ro"}},
      // A backslash separates too, on every system.
      {"one level, a backslash between",
       {{"sub\\A.TXT", Fate::kWritten, "sub/A.TXT"}},
       {},
       {"sub"}},
      {"two levels, either separator",
       {{"sub\\deeper\\B", Fate::kWritten, "sub/deeper/B"}, {"sub/deeper/C", Fate::kWritten}},
       {},
       {"sub", "sub/deeper"}},
      {"a directory made below an existing one, a backslash between",
       {{"SUB\\new\\X", Fate::kWritten, "SUB/new/X"}},
       {{"work/SUB", dir_node()}},
       {"SUB/new"}},
      {"a file in the way, a backslash between",
       {{"F\\X.TXT", Fate::kCannotCreate}, {"C.TXT", Fate::kWritten}},
       {{"work/F", file_node("a file")}},
       {}},
      {"a link in the way, a backslash between",
       {{"rel\\made\\x", Fate::kThroughLink}, {"OK.TXT", Fate::kWritten}},
       with_outside({}),
       {}},
  };
  // Windows opens no directory with openat2, and has no permission bits
  // that stop root.
  static const std::vector<Openat2Mode> windows_modes = {{"Windows", 0}};
  for (const Openat2Mode& mode : on_system(test_support::openat2_modes(), windows_modes)) {
    SCOPED_TRACE(mode.label);
    for (const DirectoryCase& c : cases) {
      if (c.locked.empty() || !windows()) {
        check(c, mode);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, MemberDirectories,
                         ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

// ---- A file of several names -------------------------------------------------------

using HardLinks = test_support::RunnerTest;

// A regular file with more than one name at a member's name is replaced,
// never written through: its name is removed and the member created anew
// there (mode 0666 less the umask, the run's owner), and the other names,
// outside the current directory or not, keep their bytes, mode and owner.
// A file of one name is truncated in place and keeps its mode and owner.
TEST_P(HardLinks, AFileOfSeveralNamesIsReplacedNotWrittenThrough) {
  const std::string kept = "a backup of many bytes, more than the member has";
  constexpr mode_t kKeptMode = 0604;
  struct Row {
    const char* label;
    std::string member;  // the member's name
    // The names of one file (`kept`, kKeptMode, another owner), from the
    // sandbox root: the first made, the others linked to it; one of them
    // is work/<member>.
    Names names;
    Names directories;  // made first, from the sandbox root
  };
  const Row rows[] = {
      {"a link to a file outside", "README.TXT", {"backup.txt", "work/README.TXT"}, {}},
      {"a snapshot made with cp -al",
       "README.TXT",
       {"work/README.TXT", "work/snap/README.TXT"},
       {"work/snap"}},
      {"a link in a member's directory, to a file outside",
       "sub/READ.TXT",
       {"backup.txt", "work/sub/READ.TXT"},
       {"work/sub"}},
      {"a file of three names",
       "README.TXT",
       {"backup.txt", "work/README.TXT", "work/OTHER.TXT"},
       {}},
      {"a file of one name: truncated in place", "README.TXT", {"work/README.TXT"}, {}},
  };
  const std::string data = member_bytes(20, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const test_support::ScopedUmask mask(kMask);
    Sandbox box;
    const std::string archive = packed_layout({{row.member, data}});
    write_file(box.file("T.ARC"), archive);
    for (const std::string& dir : row.directories) {
      test_support::make_dir(box.root() + "/" + dir);
    }
    const std::string first = box.root() + "/" + row.names.front();
    write_file(first, kept);
    give_away(first, kKeptMode);
    for (std::size_t i = 1; i < row.names.size(); ++i) {
      ASSERT_EQ(0, link(first.c_str(), (box.root() + "/" + row.names[i]).c_str()));
    }
    const std::string member_path = "work/" + row.member;
    const Status before = status_of(box.root() + "/" + member_path);

    const auto result = run({"T.ARC", "*"}, box.cwd());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(output(says.extracting(row.member, 0, 1) + says.done() + says.extract_summary(1)),
              result.out);
    Tree expected = {{"work", dir_node()}, {"work/T.ARC", file_node(archive)}};
    for (const std::string& dir : row.directories) {
      expected[dir] = dir_node();
    }
    for (const std::string& name : row.names) {
      expected[name] = file_node(name == member_path ? data : kept);
    }
    EXPECT_EQ(expected, tree_of(box.root()));

    const bool shared = row.names.size() > 1;
    const Status member = status_of(box.root() + "/" + member_path);
    if (shared) {
      EXPECT_NE(before.inode, member.inode);
      if (!windows()) {  // Wine makes files 0644, whatever the mask
        EXPECT_EQ(kNewFileMode, member.mode);
      }
      EXPECT_EQ(geteuid(), member.uid);
      EXPECT_EQ(getegid(), member.gid);
      EXPECT_EQ(1U, member.links);
    } else {
      EXPECT_EQ(before.inode, member.inode);
      EXPECT_EQ(kKeptMode, member.mode);
      EXPECT_EQ(other_owner(), member.uid);
      EXPECT_EQ(other_group(), member.gid);
    }
    for (const std::string& name : row.names) {
      if (name == member_path) {
        continue;
      }
      SCOPED_TRACE(name);
      const Status other = status_of(box.root() + "/" + name);
      EXPECT_EQ(before.inode, other.inode);
      EXPECT_EQ(kKeptMode, other.mode);
      EXPECT_EQ(other_owner(), other.uid);
      EXPECT_EQ(other_group(), other.gid);
      EXPECT_EQ(row.names.size() - 1, other.links);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, HardLinks, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

// ---- Names that would leave the current directory -------------------------------

struct NameRow {
  std::string name;
  bool unsafe;  // on Linux
  bool unsafe_on_windows;
  // Where a safe member lands, from the current directory, when not at
  // `name`, its directories made; and on Windows, where that differs.
  std::string lands = "";
  std::string lands_on_windows = "";
  // A name that names no file is skipped with a message of its own.
  bool no_file = false;  // on Linux
  bool no_file_on_windows = false;
};

using UnsafeNames = test_support::RunnerTest;

// A name that would leave the current directory is refused with its
// message, and so is one that names no file, with its own; the next member
// follows, and every other name is extracted.
// Each is the first of two members, and a directory SUB stands ready.
TEST_P(UnsafeNames, AreSkippedAndTheRestExtracted) {
  const std::string ok = member_bytes(10, 11);
  constexpr char kAbsolute[] = "/tmp/zrc.out";
  const std::string hyo = "\x95\x5C";  // 表: its trail byte is a backslash
  const NameRow rows[] = {
      {"../ESC.TXT", true, true},
      {kAbsolute, true, true},
      {"SUB/../../X", true, true},
      {"..", true, true},
      {"SUB/..", true, true},
      {"SUB/../Y", true, true},
      {"../UP2.TXT", true, true},
      {"/ROOT2.TXT", true, true},
      // With a backslash between, on every system.
      {"..\\UP.TXT", true, true},
      {"a\\..\\..\\b", true, true},
      {"\\ROOT.TXT", true, true},
      {"\\\\SRV\\S\\X", true, true},
      // Windows' drives and devices: plain names on Linux.
      {"C:DRIVE.TXT", false, true},
      {"Z:\\Z.TXT", false, true, "Z:/Z.TXT"},
      {"NUL.TXT", false, true},
      {"com1", false, true},
      // Dots that are not a whole component are ordinary names; Windows
      // drops the dots that end a file name, and takes "..." for "..".
      {"..A", false, false},
      {"A..", false, false, "", "A"},
      {"...", false, true},
      {"./DOT", false, false, "DOT"},
      // Read with its trail byte as a separator, this would end in "..".
      {hyo + "..", false, false, says.local(hyo + ".."), "\xE8\xA1\xA8"},
      // Windows' console devices, and COM0 and LPT0.
      {"CONIN$", false, true},
      {"conout$.txt", false, true},
      {"CONERR$", false, true},
      {"COM0", false, true},
      {"LPT0.TXT", false, true},
      // Windows drops the dots and spaces that end every component.
      {"a /B.TXT", false, false, "", "a/B.TXT"},
      // Names of no file: skipped, and the next member extracted.
      {"f/", false, false, "", "", true, true},
      {"G\\", false, false, "", "", true, true},
      {"SUB/.", false, false, "", "", true, true},
      {".", false, false, "", "", true, true},
      {"x/ ", false, false, "", "", false, true},
      {"SUB\\. ", false, false, "SUB/. ", "", false, true},
  };
  std::remove(kAbsolute);  // left by a faulty build, it would blame this one
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.name);
    Sandbox box;
    make_dir(box.file("SUB"));
    const std::string bad = member_bytes(10, 12);
    const std::string archive = packed_layout({{row.name, bad}, {"OK.TXT", ok}});
    write_file(box.file("T.ARC"), archive);
    const auto result = run({"T.ARC", "*"}, box.cwd());
    Tree expected = {{"work", dir_node()},
                     {"work/T.ARC", file_node(archive)},
                     {"work/SUB", dir_node()},
                     {"work/OK.TXT", file_node(ok)}};
    const std::string extract_ok = says.extracting("OK.TXT", 1, 2) + says.done();
    if (on_system(row.unsafe, row.unsafe_on_windows)) {
      EXPECT_EQ(kExitFailed, result.status);
      EXPECT_EQ(output(says.unsafe_name(row.name) + extract_ok + says.extract_summary(1)),
                result.out);
    } else if (on_system(row.no_file, row.no_file_on_windows)) {
      EXPECT_EQ(kExitFailed, result.status);
      EXPECT_EQ(output(says.names_no_file(row.name) + extract_ok + says.extract_summary(1)),
                result.out);
    } else {
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(output(says.extracting(row.name, 0, 2) + says.done() + extract_ok +
                       says.extract_summary(2)),
                result.out);
      const std::string& landing =
          windows() && !row.lands_on_windows.empty() ? row.lands_on_windows : row.lands;
      const std::string path = landing.empty() ? row.name : landing;
      for (std::size_t slash = path.find('/'); slash != std::string::npos;
           slash = path.find('/', slash + 1)) {
        expected["work/" + path.substr(0, slash)] = dir_node();
      }
      expected["work/" + path] = file_node(bad);
    }
    EXPECT_EQ(expected, tree_of(box.root()));
  }
  EXPECT_FALSE(file_exists(kAbsolute));
  std::remove(kAbsolute);
  for (const char* outside : {"/ROOT.TXT", "/ROOT2.TXT", "/Z.TXT"}) {
    EXPECT_FALSE(file_exists(outside)) << outside;
  }
  if (windows()) {
    const char* prefix = std::getenv("WINEPREFIX");  // NOLINT(concurrency-mt-unsafe)
    ASSERT_NE(nullptr, prefix);
    EXPECT_FALSE(file_exists(std::string(prefix) + "/drive_c/DRIVE.TXT"));
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, UnsafeNames, ::testing::ValuesIn(test_support::table_runners()),
                         test_support::runner_name);

}  // namespace
