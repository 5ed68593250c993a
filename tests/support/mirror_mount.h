// A FUSE file system of the tests' own: the files of a directory shown
// read-only under a mount point, every read served from the file itself
// after a hook that may act first or fail it. A thread of the test's process
// serves the mount, so the hook runs while the program under test waits in
// its read: the test changes an input at a chosen point of its copy, or
// makes a read fail there, without racing the clock.
#ifndef ZORARC_TESTS_SUPPORT_MIRROR_MOUNT_H_
#define ZORARC_TESTS_SUPPORT_MIRROR_MOUNT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct fuse;  // libfuse's, kept out of the tests' view

namespace mirror_mount {

// Runs before each read of the file `name` (its path below the directory,
// "/B.BIN") of up to `size` bytes from `offset`. Returns 0 to serve the read,
// or a negative errno (-EIO) to fail it.
using ReadHook = std::function<int(const std::string& name, std::int64_t offset, std::size_t size)>;

// What a mount saw of one file's reads.
struct ReadRecord {
  std::int64_t first_failed = -1;  // the offset of the first read failed, -1 if none
  std::int64_t served_end = 0;     // the end of the furthest read served
  bool act_failed = false;         // `act` threw: the change it makes was not made
};

// A hook for the file `name` alone: `act` runs once, from its first read at
// or after `at`, and returns 0, or a negative errno that fails that read and
// every read after it, as a failing disk would. Every read is recorded in
// `*record`, which is to be read once the mount is gone.
ReadHook act_at(std::string name, std::int64_t at, std::function<int()> act, ReadRecord* record);

class MirrorMount {
 public:
  // Mounts the files of `source` on `mount_point`, an empty directory, where
  // the machine lets the tests mount one (root with /dev/fuse). Attributes
  // are never cached, so a stat through the mount shows the file's own
  // times; reads bypass the page cache and reach the hook one request at a
  // time, in order, each from where the program's read stands.
  MirrorMount(std::string source, const std::string& mount_point, ReadHook hook);
  ~MirrorMount();
  MirrorMount(const MirrorMount&) = delete;
  MirrorMount& operator=(const MirrorMount&) = delete;

  bool mounted() const { return mounted_; }

  // What the file system's callbacks see; public for them alone.
  struct Served {
    std::string source;
    ReadHook hook;
  };

 private:
  Served served_;
  struct fuse* fuse_ = nullptr;
  bool mounted_ = false;
  std::thread loop_;
};

}  // namespace mirror_mount

#endif  // ZORARC_TESTS_SUPPORT_MIRROR_MOUNT_H_
