// The end-to-end tests' sandbox: a temporary directory whose "work" is
// the current directory of the runs, and everything a run leaves in it,
// made and read back as a tree of nodes, with their modes and owners. POSIX
// only.
#ifndef ZORARC_TESTS_SUPPORT_SANDBOX_H_
#define ZORARC_TESTS_SUPPORT_SANDBOX_H_

#include <sys/types.h>

#include <map>
#include <ostream>
#include <string>

#include "tests/support/test_support.h"

namespace test_support {

// The user and group nobody and nogroup, to whom a test that runs as root
// gives files, and as whom it runs a tool that permissions must stop.
constexpr unsigned kNobody = 65534;
constexpr unsigned kNogroup = 65534;

// Whether the tests run as root, which may give files away and run tools
// as nobody; any other user keeps its own files.
bool running_as_root();

// A TempDir whose subdirectory "work" is the current directory of the runs,
// so that a file written outside the current directory shows up beside it.
class Sandbox {
 public:
  Sandbox();

  const std::string& root() const { return root_.path(); }
  const std::string& cwd() const { return cwd_; }
  std::string file(const std::string& name) const { return cwd_ + "/" + name; }

 private:
  TempDir root_;
  std::string cwd_;
};

// A symbolic link at `path` to `target`; throws std::runtime_error when it
// cannot be made.
void make_link(const std::string& target, const std::string& path);

// The process's file mode creation mask, left as it was.
mode_t current_umask();

// The file mode creation mask set to `mask` for as long as the object
// lives, and set back when it goes, however the test ends: an ASSERT that
// fails returns early.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// ---- Everything a directory holds ------------------------------------------

// One thing in a directory, as a run may leave it: a regular file and its
// bytes, a directory, a symbolic link and its target, or a named pipe.
struct Node {
  enum class Kind { kFile, kDirectory, kLink, kPipe, kOther };
  Kind kind;
  std::string bytes;  // a file's bytes, a link's target
};

inline Node file_node(const std::string& bytes) { return {Node::Kind::kFile, bytes}; }
inline Node dir_node() { return {Node::Kind::kDirectory, ""}; }
inline Node link_node(const std::string& target) { return {Node::Kind::kLink, target}; }
inline Node pipe_node() { return {Node::Kind::kPipe, ""}; }

inline bool operator==(const Node& a, const Node& b) {
  return a.kind == b.kind && a.bytes == b.bytes;
}

// Shows a file's first bytes and its length, so that a failure does not
// print megabytes.
void PrintTo(const Node& node, std::ostream* out);

// Every path below a directory (from it, without a leading "./"), links not
// followed.
using Tree = std::map<std::string, Node>;
Tree tree_of(const std::string& dir);

// Makes `node` at `path`: a file, a directory, a link or a named pipe; what
// cannot be made fails the test.
void make_node(const std::string& path, const Node& node);

// Makes every node of `tree` below `root`, parents first (the map's order).
void make_tree(const std::string& root, const Tree& tree);

// A file's permission bits, owner and group, as lstat gives them.
struct Ownership {
  unsigned mode;  // st_mode & 07777
  unsigned owner;
  unsigned group;
};

inline bool operator==(const Ownership& a, const Ownership& b) {
  return a.mode == b.mode && a.owner == b.owner && a.group == b.group;
}

void PrintTo(const Ownership& ownership, std::ostream* out);

// Throws std::runtime_error when nothing has the name.
Ownership ownership_of(const std::string& path);

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_SANDBOX_H_
