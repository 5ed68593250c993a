// The sandbox and the trees of what runs leave in it.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <stdexcept>

namespace test_support {

bool running_as_root() { return geteuid() == 0; }

// `root_` is declared before `cwd_`, so the temporary directory exists by the time the path of
// "work" is built from it.
Sandbox::Sandbox() : cwd_(root_.file("work")) { make_dir(cwd_); }

void make_link(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot make a link " + path);
  }
}

// umask() can only report the mask by replacing it, so the mask is 0 for a moment, for the whole
// process, until the second call restores it.
mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

ScopedUmask::ScopedUmask(mode_t mask) : saved_(umask(mask)) {}

ScopedUmask::~ScopedUmask() { umask(saved_); }

void PrintTo(const Node& node, std::ostream* out) {
  switch (node.kind) {
    case Node::Kind::kFile:
      *out << "file of " << node.bytes.size() << " bytes "
           << ::testing::PrintToString(node.bytes.substr(0, 64))
           << (node.bytes.size() > 64 ? "..." : "");
      break;
    case Node::Kind::kDirectory:
      *out << "directory";
      break;
    case Node::Kind::kLink:
      *out << "link to " << ::testing::PrintToString(node.bytes);
      break;
    case Node::Kind::kPipe:
      *out << "named pipe";
      break;
    case Node::Kind::kOther:
      *out << "device or socket";
      break;
  }
}

namespace {

// Adds what `dir` holds to `tree` and calls itself for each subdirectory, with `prefix` growing
// along: "b" found in "a" gets the key "a/b".
void add_tree(const std::string& dir, const std::string& prefix, Tree* tree) {
  for (const std::string& name : list_dir(dir)) {
    std::string path = dir;
    path.append("/").append(name);
    const std::string key = prefix + name;
    struct stat status {};
    // With lstat a link is recorded as itself, so one that points back up the tree cannot make the
    // recursion endless. A name that cannot be examined is left out.
    if (lstat(path.c_str(), &status) != 0) {
      continue;
    }
    if (S_ISREG(status.st_mode)) {
      (*tree)[key] = file_node(read_file(path));
    } else if (S_ISDIR(status.st_mode)) {
      (*tree)[key] = dir_node();
      add_tree(path, key + "/", tree);
    } else if (S_ISLNK(status.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t length = readlink(path.c_str(), target.data(), target.size());
      // readlink adds no terminating NUL and returns the length, so the buffer is cut to that; a
      // failed call leaves an empty target.
      target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
      (*tree)[key] = link_node(target);
    } else if (S_ISFIFO(status.st_mode)) {
      (*tree)[key] = pipe_node();
    } else {
      (*tree)[key] = {Node::Kind::kOther, ""};
    }
  }
}

}  // namespace

Tree tree_of(const std::string& dir) {
  Tree tree;
  add_tree(dir, "", &tree);
  return tree;
}

// A failed ASSERT or FAIL returns from this function alone, so make_tree goes on to its next node.
void make_node(const std::string& path, const Node& node) {
  switch (node.kind) {
    case Node::Kind::kFile:
      write_file(path, node.bytes);
      break;
    case Node::Kind::kDirectory:
      make_dir(path);
      break;
    case Node::Kind::kLink:
      make_link(node.bytes, path);
      break;
    case Node::Kind::kPipe:
      ASSERT_EQ(0, mkfifo(path.c_str(), 0666)) << path;
      break;
    case Node::Kind::kOther:
      FAIL() << "no such thing to make";
  }
}

void make_tree(const std::string& root, const Tree& tree) {
  // A directory's key is a prefix of the keys below it and so sorts first: "a" comes before "a/b".
  for (const auto& entry : tree) {
    make_node(root + "/" + entry.first, entry.second);
  }
}

void PrintTo(const Ownership& ownership, std::ostream* out) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", ownership.mode);
  *out << "mode " << mode << ", owner " << ownership.owner << ":" << ownership.group;
}

Ownership ownership_of(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    throw std::runtime_error("nothing at " + path);
  }
  // The mask drops the file type bits: a regular file's 0100644 becomes 0644.
  return {static_cast<unsigned>(status.st_mode & 07777), static_cast<unsigned>(status.st_uid),
          static_cast<unsigned>(status.st_gid)};
}

}  // namespace test_support
