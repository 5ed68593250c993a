// A small tmpfs for the tests that need a full or read-only disk.
#ifndef ZORARC_TESTS_SUPPORT_SMALL_DISK_H_
#define ZORARC_TESTS_SUPPORT_SMALL_DISK_H_

#include <sys/mount.h>

#include <string>

namespace test_support {

// A small tmpfs mounted on a directory, where the machine lets the tests
// mount one (root, or a user namespace that allows it).
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const char* size)
      : path_(path),
        mounted_(mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       (std::string("size=") + size).c_str()) == 0) {}
  ~SmallDisk() {
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

  bool make_read_only() {
    return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                 nullptr) == 0;
  }

 private:
  std::string path_;
  bool mounted_;
};

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_SMALL_DISK_H_
