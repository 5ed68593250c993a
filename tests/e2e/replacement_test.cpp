// Files replaced whole, end to end under both console encodings: the list
// file that zorarc writes and the archive that zorarc-pack writes. A
// read-only file at the name is kept, whoever runs; a replaced file keeps
// its mode, owner and group, its access ACL and its attributes; replacing
// an archive is flushed to the disk; the temporary file is unnamed where
// the system allows and named where it does not; a pack of no member
// never replaces anything; nothing but a regular file or a link is
// replaced.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/prelude.h"
#include "tests/support/small_disk.h"

namespace {

using Args = std::vector<std::string>;

constexpr unsigned kUsers = 100;  // Debian's group "users"

// What zorarc-pack stores, and what SRC.ARC holds.
std::vector<Member> members() { return {{"A.TXT", "alpha"}, {"B.TXT", "beta"}}; }
constexpr char kEarlier[] = "the file that had the name";

// Which program writes the file that replaces another, and how.
struct Writer {
  const char* label;
  const char* target;  // in the current directory
  bool pack;           // zorarc-pack T.ARC A.TXT B.TXT, else zorarc SRC.ARC (SRC.lst)
};

const Writer kWriters[] = {
    {"zorarc's list file", "SRC.lst", false},
    {"zorarc-pack's archive", "T.ARC", true},
};

// The arguments of each writer's run when its target is replaced.
Args writer_args(const Writer& writer) {
  return writer.pack ? Args{"--replace", "T.ARC", "A.TXT", "B.TXT"} : Args{"SRC.ARC"};
}

// The inputs of both writers in `cwd`: the members, and SRC.ARC, whose list
// is SRC.lst.
void write_inputs(const std::string& cwd) {
  for (const Member& member : members()) {
    write_file(cwd + "/" + member.name, member.data);
  }
  write_file(cwd + "/SRC.ARC", packed_layout(members()));
}

// What the writer puts at its target.
std::string written_bytes(const Writer& writer) {
  return writer.pack ? packed_layout(members()) : "0\tA.TXT\n1\tB.TXT\n";
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

class Replacement : public test_support::EncodingTest {
 protected:
  // Runs the writer in `cwd`.
  RunResult write_with(const Writer& writer, const std::string& cwd,
                       const RunOptions& options = RunOptions()) const {
    return writer.pack ? pack(writer_args(writer), cwd, options)
                       : run(writer_args(writer), cwd, options);
  }

  // Each writer's output when it replaces its target.
  std::string replaced_output(const Writer& writer) const {
    return writer.pack ? says.packed(members()) : says.header() + says.list_summary(2);
  }

  // Runs the writer in `box` and checks its status, its output and the
  // files it leaves: `before` with the target written, when `replaced`, or
  // `before` as it was after the refusal to replace it. A list that had
  // other bytes, or a link, is kept as the list's .bak, and told.
  void expect_written(const Writer& writer, const Sandbox& box, Tree before, bool replaced,
                      const RunOptions& options = RunOptions()) const {
    const RunResult result = write_with(writer, box.cwd(), options);
    EXPECT_EQ(replaced ? 0 : kExitFailed, result.status);
    const std::string refused = writer.pack
                                    ? says.pack_header() + says.cannot_create(writer.target)
                                    : says.header() + says.cannot_create_list(writer.target);
    const std::string target = std::string("work/") + writer.target;
    const auto earlier = before.find(target);
    const bool kept = replaced && !writer.pack && earlier != before.end() &&
                      !(earlier->second == file_node(written_bytes(writer)));
    const std::string kept_name = std::string(writer.target) + ".bak";
    EXPECT_EQ(
        replaced ? replaced_output(writer) + (kept ? says.kept_list(kept_name) : "") : refused,
        result.out);
    if (kept) {
      before["work/" + kept_name] = earlier->second;
    }
    if (replaced) {
      before[target] = file_node(written_bytes(writer));
    }
    EXPECT_EQ(before, tree_of(box.root()));
  }
};

// ---- Read-only targets --------------------------------------------------------------

// A regular file with no write bit is never replaced, even by root, who
// could write it; owned by another user or not. One with any write bit is.
// A link to a read-only file is not the file: the link is replaced.
TEST_P(Replacement, ReadOnlyFileIsKeptEvenByRoot) {
  struct Row {
    const char* label;
    unsigned mode;
    bool owned_by_nobody;
    bool replaced;
  };
  const Row rows[] = {
      {"0444", 0444, false, false},
      {"0400", 0400, false, false},
      {"0000", 0000, false, false},
      {"0555, execute bits only", 0555, false, false},
      {"0444 of nobody", 0444, true, false},
      {"0644", 0644, false, true},
      {"0200, a write bit only", 0200, false, true},
      {"0020 of nobody, the group's write bit", 020, true, true},
  };
  for (const Writer& writer : kWriters) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(writer.label) + ", " + row.label);
      if (row.owned_by_nobody && !running_as_root()) {
        continue;  // only root can give a file away
      }
      Sandbox box;
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      write_file(target, kEarlier);
      if (row.owned_by_nobody) {
        ASSERT_EQ(0, chown(target.c_str(), kNobody, kNogroup));
      }
      ASSERT_EQ(0, chmod(target.c_str(), row.mode));
      const Ownership before = ownership_of(target);
      expect_written(writer, box, tree_of(box.root()), row.replaced);
      EXPECT_EQ(before, ownership_of(target));
    }
  }
}

TEST_P(Replacement, LinkToAReadOnlyFileIsReplaced) {
  const test_support::ScopedUmask mask(022);
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.label);
    Sandbox box;
    write_inputs(box.cwd());
    write_file(box.root() + "/RO", kEarlier);
    ASSERT_EQ(0, chmod((box.root() + "/RO").c_str(), 0444));
    make_link("../RO", box.file(writer.target));
    expect_written(writer, box, tree_of(box.root()), true);
    EXPECT_EQ((Ownership{0644, geteuid(), getegid()}), ownership_of(box.file(writer.target)));
    EXPECT_EQ((Ownership{0444, geteuid(), getegid()}), ownership_of(box.root() + "/RO"));
  }
}

// ---- Mode and owner -------------------------------------------------------------------

// The new file takes the mode, owner and group of the regular file it
// replaces, set bits included; in place of anything else it has a new
// file's mode and the run's owner. Another name of the old file keeps the
// old bytes. Run as root, against files of nobody.
TEST_P(Replacement, ReplacedFileKeepsModeAndOwner) {
  if (!running_as_root()) {
    GTEST_SKIP() << "the owner cases need root, to give files to nobody";
  }
  const test_support::ScopedUmask mask(027);  // a new file's mode: 0640
  enum class Kind { kNothing, kFile, kHardLink, kLink };
  struct Row {
    const char* label;
    Kind kind;
    Ownership old;
    Ownership result;
  };
  const Row rows[] = {
      {"nothing", Kind::kNothing, {}, {0640, 0, 0}},
      {"nobody's 0640 file", Kind::kFile, {0640, kNobody, kNogroup}, {0640, kNobody, kNogroup}},
      {"root's 0604 file", Kind::kFile, {0604, 0, 0}, {0604, 0, 0}},
      {"nobody's 0600 file of group users",
       Kind::kFile,
       {0600, kNobody, kUsers},
       {0600, kNobody, kUsers}},
      {"nobody's 06775 file", Kind::kFile, {06775, kNobody, kNogroup}, {06775, kNobody, kNogroup}},
      {"a second name of nobody's 0664 file",
       Kind::kHardLink,
       {0664, kNobody, kNogroup},
       {0664, kNobody, kNogroup}},
      {"a link to nobody's 0666 file", Kind::kLink, {0666, kNobody, kNogroup}, {0640, 0, 0}},
  };
  for (const Writer& writer : kWriters) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(writer.label) + ", " + row.label);
      Sandbox box;
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      // What the old file is, wherever it stands: at the name, or beside
      // the current directory for a link.
      const std::string old = row.kind == Kind::kLink ? box.root() + "/OLD" : target;
      if (row.kind != Kind::kNothing) {
        write_file(old, kEarlier);
      }
      if (row.kind != Kind::kNothing) {
        ASSERT_EQ(0, chown(old.c_str(), row.old.owner, row.old.group));
        ASSERT_EQ(0, chmod(old.c_str(), row.old.mode));
      }
      if (row.kind == Kind::kHardLink) {
        ASSERT_EQ(0, link(old.c_str(), box.file("KEPT").c_str()));
      }
      if (row.kind == Kind::kLink) {
        make_link("../OLD", target);
      }
      expect_written(writer, box, tree_of(box.root()), true);
      EXPECT_EQ(row.result, ownership_of(target));
      if (row.kind == Kind::kLink || row.kind == Kind::kHardLink) {
        EXPECT_EQ(row.old, ownership_of(row.kind == Kind::kLink ? old : box.file("KEPT")));
      }
    }
  }
}

// ---- Nodes of another kind ---------------------------------------------------------

// Makes a UNIX socket node at `path`, bound and never listened on. Returns
// false when it cannot.
bool make_socket_node(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool made =
      fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return made;
}

// Nothing but a regular file or a link is replaced: a FIFO, a socket or a
// device at the name is refused as "cannot create", and stays as it was,
// its mode too; a link to one of them is a link, replaced as any link is.
TEST_P(Replacement, NodeOfAnotherKindIsRefused) {
  enum class Kind { kFifo, kSocket, kCharDevice, kBlockDevice };
  struct Row {
    const char* label;
    Kind kind;
    bool through_link;  // the node is beside the current directory, a link at the name
  };
  const Row rows[] = {
      {"a FIFO", Kind::kFifo, false},
      {"a socket", Kind::kSocket, false},
      {"a character device (1, 3)", Kind::kCharDevice, false},
      {"a block device (7, 0)", Kind::kBlockDevice, false},
      {"a link to a FIFO", Kind::kFifo, true},
      {"a link to a character device", Kind::kCharDevice, true},
  };
  for (const Writer& writer : kWriters) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(writer.label) + ", " + row.label);
      const bool device = row.kind == Kind::kCharDevice || row.kind == Kind::kBlockDevice;
      if (device && !running_as_root()) {
        continue;  // only root makes device nodes
      }
      Sandbox box;
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      const std::string node = row.through_link ? box.root() + "/NODE" : target;
      switch (row.kind) {
        case Kind::kFifo:
          ASSERT_EQ(0, mkfifo(node.c_str(), 0640));
          break;
        case Kind::kSocket:
          ASSERT_TRUE(make_socket_node(node));
          break;
        case Kind::kCharDevice:
          ASSERT_EQ(0, mknod(node.c_str(), S_IFCHR | 0640, makedev(1, 3)));
          break;
        case Kind::kBlockDevice:
          ASSERT_EQ(0, mknod(node.c_str(), S_IFBLK | 0640, makedev(7, 0)));
          break;
      }
      ASSERT_EQ(0, chmod(node.c_str(), 0640));
      if (row.through_link) {
        make_link("../NODE", target);
      }
      const Ownership before = ownership_of(node);
      expect_written(writer, box, tree_of(box.root()), row.through_link);
      EXPECT_EQ(before, ownership_of(node));
    }
  }
}

// As a user, the run may give the new file only its own owner, and a group
// it belongs to; a file it may not write is kept, whatever its write bits.
TEST_P(Replacement, AccessRuleAsAnUnprivilegedUser) {
  if (!running_as_root()) {
    GTEST_SKIP() << "setpriv needs root to run as nobody";
  }
  struct Row {
    const char* label;
    Ownership old;
    bool in_group_users;  // the run's groups: users, or none
    bool replaced;
    Ownership result;  // when replaced
  };
  const Row rows[] = {
      {"root's 0644 file", {0644, 0, 0}, false, false, {}},
      {"root's 0664 file of group users, not a member", {0664, 0, kUsers}, false, false, {}},
      {"nobody's 0444 file", {0444, kNobody, kNogroup}, false, false, {}},
      {"nobody's 0600 file", {0600, kNobody, kNogroup}, false, true, {0600, kNobody, kNogroup}},
      {"root's 0666 file: the owner cannot be given",
       {0666, 0, 0},
       false,
       true,
       {0666, kNobody, kNogroup}},
      {"root's 0664 file of group users, a member: the group is given",
       {0664, 0, kUsers},
       true,
       true,
       {0664, kNobody, kUsers}},
  };
  for (const Writer& writer : kWriters) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(writer.label) + ", " + row.label);
      Sandbox box;
      ASSERT_EQ(0, chmod(box.root().c_str(), 0755));
      ASSERT_EQ(0, chown(box.cwd().c_str(), kNobody, kNogroup));
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      write_file(target, kEarlier);
      ASSERT_EQ(0, chown(target.c_str(), row.old.owner, row.old.group));
      ASSERT_EQ(0, chmod(target.c_str(), row.old.mode));
      RunOptions options;
      options.command = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                         row.in_group_users ? "--groups=100" : "--clear-groups",
                         writer.pack ? ZORARC_PACK_BINARY : ZORARC_BINARY};
      expect_written(writer, box, tree_of(box.root()), row.replaced, options);
      EXPECT_EQ(row.replaced ? row.result : row.old, ownership_of(target));
    }
  }
}

// ---- Access ACL and extended attributes --------------------------------------------

// An ACL entry as the kernel's xattr form holds it: a tag, the rights
// (4 read, 2 write, 1 execute) and, for a named user or group, its id.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t rights;
  std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kNamedUser = 0x02;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

// The bytes of system.posix_acl_access or _default: version 2, then each
// entry little-endian, in the kernel's order (by tag, then id).
std::string acl_bytes(const std::vector<AclEntry>& entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.rights, 2);
    put(entry.id, 4);
  }
  return bytes;
}

// user::rw- user:nobody:rw- group::r-- mask::rw- other::---, the mode 0660
// it gives: the group bits are the mask, and the group may only read.
std::string nobody_may_write_acl() {
  return acl_bytes({{kUserObj, 6, kNoId},
                    {kNamedUser, 6, kNobody},
                    {kGroupObj, 4, kNoId},
                    {kAclMask, 6, kNoId},
                    {kAclOther, 0, kNoId}});
}

// A directory's default ACL that would give every new file in it to nobody.
std::string nobody_default_acl() {
  return acl_bytes({{kUserObj, 7, kNoId},
                    {kNamedUser, 7, kNobody},
                    {kGroupObj, 5, kNoId},
                    {kAclMask, 7, kNoId},
                    {kAclOther, 0, kNoId}});
}

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// Sets an attribute on `path` (never through a link); fails the test when
// it cannot.
void set_attribute(const std::string& path, const char* name, const std::string& value) {
  ASSERT_EQ(0, lsetxattr(path.c_str(), name, value.data(), value.size(), 0))
      << name << " on " << path << ": " << std::strerror(errno);
}

// The attributes of `path` that a replacement keeps or drops, by name: the
// access ACL and every user.*, trusted.* and security.* one that the test
// can read.
using Attributes = std::vector<std::pair<std::string, std::string>>;
Attributes attributes_of(const std::string& path) {
  Attributes found;
  char names[4096];
  const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const std::string name = names + at;
    char value[4096];
    const ssize_t length = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    if (name.rfind("security.selinux", 0) != 0 && length >= 0) {
      found.emplace_back(name, std::string(value, static_cast<std::size_t>(length)));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Whether the file system of `dir` holds attributes of the namespace of
// `name` (tmpfs holds user.* from Linux 6.6 on).
bool holds_attribute(const std::string& dir, const char* name) {
  const std::string probe = dir + "/.probe";
  write_file(probe, "");
  const bool held = lsetxattr(probe.c_str(), name, "x", 1, 0) == 0;
  unlink(probe.c_str());
  return held;
}

// Where the replaced files lie: the sandbox's own file system (ext4 on
// Debian's disks), or a tmpfs mounted on the current directory.
enum class FileSystem { kSandbox, kTmpfs };

const char* file_system_label(FileSystem system) {
  return system == FileSystem::kSandbox ? "the sandbox's file system" : "tmpfs";
}

// The attributes of one row: on the old file (the ACL, then the rest), on
// the directory (a default ACL), and what the new file has.
struct AttributeRow {
  const char* label;
  std::string acl;          // empty: none
  Attributes more;          // user.*, trusted.*, security.*
  std::string default_acl;  // of the current directory; empty: none
  bool root_only;
};

class KeptAttributes : public Replacement {
 protected:
  // Runs each writer over an old file with the row's attributes, on
  // `system`, and expects the new file to have exactly the old file's
  // attributes, mode, owner and group. Returns false, having run nothing,
  // when `system` cannot be had here.
  bool expect_kept(FileSystem system, const AttributeRow& row) const {
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(std::string(writer.label) + ", " + row.label + ", on " +
                   file_system_label(system));
      Sandbox box;
      std::unique_ptr<test_support::SmallDisk> disk;
      if (system == FileSystem::kTmpfs) {
        disk = std::make_unique<test_support::SmallDisk>(box.cwd(), "4m");
        if (!disk->mounted()) {
          return false;
        }
      }
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      write_file(target, kEarlier);
      EXPECT_EQ(0, chmod(target.c_str(), 0640));
      if (!row.acl.empty()) {
        set_attribute(target, kAccessAcl, row.acl);
      }
      for (const auto& attribute : row.more) {
        set_attribute(target, attribute.first.c_str(), attribute.second);
      }
      if (!row.default_acl.empty()) {
        set_attribute(box.cwd(), kDefaultAcl, row.default_acl);
      }
      const Ownership before = ownership_of(target);
      const Attributes kept = attributes_of(target);
      expect_written(writer, box, tree_of(box.root()), true);
      EXPECT_EQ(before, ownership_of(target));
      EXPECT_EQ(kept, attributes_of(target));
    }
    return true;
  }
};

// The new file has exactly the old file's access ACL, whose mask is its
// mode's group bits: not the mode alone, which would give the group the
// mask's rights and take nobody's away. Where the old file had none, an
// ACL that the directory's default ACL gave the new one is removed. On
// the sandbox's file system and on tmpfs.
TEST_P(KeptAttributes, ReplacedFileKeepsExactlyItsAccessAcl) {
  const AttributeRow rows[] = {
      {"nobody may write, the group only read", nobody_may_write_acl(), {}, "", false},
      {"no ACL, in a directory whose default ACL gives nobody all",
       "",
       {},
       nobody_default_acl(),
       false},
      {"an ACL of its own, in a directory with a default ACL",
       nobody_may_write_acl(),
       {},
       nobody_default_acl(),
       false},
      {"root: trusted.* and security.* too",
       nobody_may_write_acl(),
       {{"security.zorarc", "label"}, {"trusted.zorarc", "kept"}},
       "",
       true},
  };
  for (const FileSystem system : {FileSystem::kSandbox, FileSystem::kTmpfs}) {
    for (const AttributeRow& row : rows) {
      if (row.root_only && !running_as_root()) {
        continue;  // only root reads and sets trusted.*
      }
      if (!expect_kept(system, row)) {
        std::printf("[  NOTE    ] no tmpfs can be mounted here: its ACL rows are not run\n");
        break;
      }
    }
  }
}

// The user.* attributes go with the file's bytes, an empty one included.
// tmpfs holds them from Linux 6.6 on: the test is skipped below that.
TEST_P(KeptAttributes, ReplacedFileKeepsItsUserAttributes) {
  const AttributeRow row = {"user.* attributes",
                            "",
                            {{"user.empty", ""}, {"user.xdg.comment", "translated, part 1"}},
                            "",
                            false};
  EXPECT_TRUE(expect_kept(FileSystem::kSandbox, row));
  Sandbox box;
  test_support::SmallDisk disk(box.cwd(), "1m");
  if (!disk.mounted()) {
    GTEST_SKIP() << "no tmpfs can be mounted here: the user.* attributes on tmpfs are not tried";
  }
  if (!holds_attribute(box.cwd(), "user.probe")) {
    GTEST_SKIP() << "this kernel's tmpfs holds no user.* attributes (Linux 6.6 or later does)";
  }
  EXPECT_TRUE(expect_kept(FileSystem::kTmpfs, row));
}

// A user who may write the old file but not read it (the ACL gives nobody
// -w-) replaces it: the new file has the old ACL, and the user.* attribute
// that the user may not read is left behind rather than the run failing.
// The new file is the user's own: no user may give a file away.
TEST_P(KeptAttributes, UserWhoMayWriteButNotReadKeepsTheAcl) {
  if (!running_as_root()) {
    GTEST_SKIP() << "setpriv needs root to run as nobody";
  }
  const std::string write_only = acl_bytes({{kUserObj, 6, kNoId},
                                            {kNamedUser, 2, kNobody},
                                            {kGroupObj, 4, kNoId},
                                            {kAclMask, 6, kNoId},
                                            {kAclOther, 0, kNoId}});
  for (const FileSystem system : {FileSystem::kSandbox, FileSystem::kTmpfs}) {
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(std::string(writer.label) + ", on " + file_system_label(system));
      Sandbox box;
      ASSERT_EQ(0, chmod(box.root().c_str(), 0755));
      std::unique_ptr<test_support::SmallDisk> disk;
      if (system == FileSystem::kTmpfs) {
        disk = std::make_unique<test_support::SmallDisk>(box.cwd(), "4m");
        if (!disk->mounted()) {
          break;
        }
      }
      ASSERT_EQ(0, chown(box.cwd().c_str(), kNobody, kNogroup));
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      write_file(target, kEarlier);
      set_attribute(target, kAccessAcl, write_only);
      const bool user_attributes = holds_attribute(box.cwd(), "user.probe");
      if (user_attributes) {
        set_attribute(target, "user.xdg.comment", "not for nobody");
      }
      const Ownership before = ownership_of(target);
      RunOptions options;
      options.command = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                         writer.pack ? ZORARC_PACK_BINARY : ZORARC_BINARY};
      expect_written(writer, box, tree_of(box.root()), true, options);
      EXPECT_EQ((Ownership{before.mode, kNobody, kNogroup}), ownership_of(target));
      EXPECT_EQ((Attributes{{kAccessAcl, write_only}}), attributes_of(target));
    }
  }
}

// An attribute that cannot be set on the new file (the system refuses it)
// fails the replacement as a write does: the old file stays as it was,
// with its ACL, and no temporary file is left.
TEST_P(KeptAttributes, AttributeThatCannotBeSetKeepsTheOldFile) {
  struct Row {
    const char* label;
    std::string acl;
    std::string default_acl;
    long failing_call;
  };
  const Row rows[] = {
      {"the ACL refused", nobody_may_write_acl(), "", SYS_fsetxattr},
      {"the inherited ACL not removed", "", nobody_default_acl(), SYS_fremovexattr},
  };
  for (const Writer& writer : kWriters) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(writer.label) + ", " + row.label);
      Sandbox box;
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      write_file(target, kEarlier);
      if (!row.acl.empty()) {
        set_attribute(target, kAccessAcl, row.acl);
      }
      if (!row.default_acl.empty()) {
        set_attribute(box.cwd(), kDefaultAcl, row.default_acl);
      }
      const Tree before = tree_of(box.root());
      const Attributes kept = attributes_of(target);
      RunOptions options;
      options.failed_calls = {{row.failing_call, EIO}};
      const RunResult run = write_with(writer, box.cwd(), options);
      EXPECT_EQ(kExitFailed, run.status);
      const std::string whole = replaced_output(writer);
      const std::string summary = writer.pack ? says.pack_summary(2) : says.list_summary(2);
      EXPECT_EQ(whole.substr(0, whole.size() - summary.size()) + says.cannot_write(writer.target),
                run.out);
      EXPECT_EQ(before, tree_of(box.root()));
      EXPECT_EQ(kept, attributes_of(target));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, KeptAttributes,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

// ---- Flushing -------------------------------------------------------------------------

// zorarc-pack flushes the file that replaces an archive before the rename:
// with every fsync failing, the replacement fails as a write does, and the
// old archive and nothing else stays, named temporary file or not. A new
// archive and the list file are not flushed, so the same failure costs
// them nothing.
TEST_P(Replacement, ReplacingAnArchiveIsFlushedFirst) {
  struct Row {
    const char* label;
    const Writer& writer;
    bool earlier;  // a file has the name before
    bool named_temp;
    bool replaced;
  };
  const Row rows[] = {
      {"an archive over an archive", kWriters[1], true, false, false},
      {"an archive over an archive, named temporary file", kWriters[1], true, true, false},
      {"a new archive", kWriters[1], false, false, true},
      {"a list over a list", kWriters[0], true, false, true},
      {"a list over a list, named temporary file", kWriters[0], true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box;
    write_inputs(box.cwd());
    if (row.earlier) {
      write_file(box.file(row.writer.target), kEarlier);
    }
    const Tree before = tree_of(box.root());
    RunOptions options;
    options.failed_calls = {{SYS_fsync, EIO}};
    if (row.named_temp) {
      options.failed_calls.push_back({SYS_openat, EOPNOTSUPP, 2, O_TMPFILE});
    }
    if (row.replaced) {
      expect_written(row.writer, box, before, true, options);
      continue;
    }
    const RunResult run = write_with(row.writer, box.cwd(), options);
    EXPECT_EQ(kExitFailed, run.status);
    // Every member went in whole; the flush failed after.
    const std::string whole = says.packed(members());
    EXPECT_EQ(whole.substr(0, whole.size() - says.pack_summary(2).size()) +
                  says.cannot_write(row.writer.target),
              run.out);
    EXPECT_EQ(before, tree_of(box.root()));
  }
}

// ---- The temporary file --------------------------------------------------------------

// Where no unnamed temporary file can be had (a file system without
// O_TMPFILE, a kernel that takes it for O_DIRECTORY, no /proc to name it
// through), the named one does the same work: the same bytes, mode and
// owner, and nothing left beside them. Without /proc the open would
// succeed; only the check at that time can see that no name could follow.
TEST_P(Replacement, NamedTemporaryFileWhereNoUnnamedOneCanBeHad) {
  struct Row {
    const char* label;
    int tmpfile_error;  // 0: none
    bool proc_hidden;
  };
  const Row rows[] = {
      {"O_TMPFILE not supported", EOPNOTSUPP, false},
      {"O_TMPFILE taken for O_DIRECTORY", EISDIR, false},
      {"O_TMPFILE an unknown flag", EINVAL, false},
      {"no /proc", 0, true},
  };
  for (const Writer& writer : kWriters) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(writer.label) + ", " + row.label);
      if (row.proc_hidden && (!running_as_root() || kAddressSanitizer)) {
        continue;  // a mount namespace needs root; the sanitizer's runtime, /proc
      }
      Sandbox box;
      write_inputs(box.cwd());
      const std::string target = box.file(writer.target);
      write_file(target, kEarlier);
      ASSERT_EQ(0, chmod(target.c_str(), 0604));
      const Ownership before = ownership_of(target);
      RunOptions options;
      options.proc_hidden = row.proc_hidden;
      if (row.tmpfile_error != 0) {
        options.failed_calls = {{SYS_openat, row.tmpfile_error, 2, O_TMPFILE}};
      }
      expect_written(writer, box, tree_of(box.root()), true, options);
      EXPECT_EQ(before, ownership_of(target));
    }
  }
}

// ---- An empty pack ----------------------------------------------------------------------

// A pack with no member to store never replaces anything at its name: an
// archive, a link, a directory stay as they were. Into a name that nothing
// has, the empty archive is made. Every way a list can hold no member:
// the null device, an empty file, one of empty lines only, standard input
// at its end, a pipe from a command that found nothing, two of them.
TEST_P(Replacement, EmptyPackNeverReplacesAFile) {
  const std::string old = packed_layout({{"OLD", "the archive before"}});
  struct Input {
    const char* label;
    Args args;  // after the archive's name
    bool through_shell;
  };
  const Input inputs[] = {
      {"@/dev/null", {"@/dev/null"}, false},
      {"an empty list", {"@EMPTY.lst"}, false},
      {"a list of empty lines", {"@BLANK.lst"}, false},
      {"@/dev/stdin at its end", {"@/dev/stdin"}, false},
      {"@<(grep nomatch ...)", {}, true},
      {"two empty lists", {"@EMPTY.lst", "@BLANK.lst"}, false},
  };
  struct Target {
    const char* label;
    Tree at_name;  // what has the name O.ARC (and below it)
  };
  const Target targets[] = {
      {"nothing", {}},
      {"an archive", {{"O.ARC", file_node(old)}}},
      {"an empty file", {{"O.ARC", file_node("")}}},
      {"a link that leads nowhere", {{"O.ARC", link_node("NOWHERE")}}},
      {"a directory", {{"O.ARC", dir_node()}, {"O.ARC/kept", file_node("kept")}}},
      {"a named pipe", {{"O.ARC", pipe_node()}}},
  };
  for (const Input& input : inputs) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(input.label) + " into " + target.label);
      Sandbox box;
      write_file(box.file("EMPTY.lst"), "");
      write_file(box.file("BLANK.lst"), "\n\r\n\n");
      for (const auto& entry : target.at_name) {
        const std::string path = box.file(entry.first);
        if (entry.second.kind == test_support::Node::Kind::kDirectory) {
          make_dir(path);
        } else if (entry.second.kind == test_support::Node::Kind::kLink) {
          make_link(entry.second.bytes, path);
        } else if (entry.second.kind == test_support::Node::Kind::kPipe) {
          ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
        } else {
          write_file(path, entry.second.bytes);
        }
      }
      Tree expected = tree_of(box.root());
      RunOptions options;
      Args args = {"O.ARC"};
      args.insert(args.end(), input.args.begin(), input.args.end());
      if (input.through_shell) {
        options.command = {"/bin/bash", "-c", "exec \"$0\" O.ARC @<(grep nomatch /dev/null)",
                           ZORARC_PACK_BINARY};
        args.clear();
      }
      const RunResult run = pack(args, box.cwd(), options);
      if (target.at_name.empty()) {
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(says.pack_header() + says.pack_summary(0), run.out);
        expected["work/O.ARC"] = file_node(packed_layout({}));
      } else {
        EXPECT_EQ(kExitFailed, run.status);
        EXPECT_EQ(says.pack_header() + says.nothing_to_pack(), run.out);
      }
      EXPECT_EQ(expected, tree_of(box.root()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, Replacement,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
