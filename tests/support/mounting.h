// The mount tests' helpers: the built zorarc-mount run in the foreground
// as a child process, its folder unmounted and the process waited for
// however a test ends, and what the process did.
#ifndef ZORARC_TESTS_SUPPORT_MOUNTING_H_
#define ZORARC_TESTS_SUPPORT_MOUNTING_H_

#include <string>
#include <vector>

#include "tests/support/end_to_end.h"

namespace test_support {

// The built zorarc-mount, and the shipped sample archive.
std::string mount_binary();
std::string sample_archive();

// Whether `path` is the root of a FUSE mount.
bool is_fuse_mount(const std::string& path);

// Runs fusermount3 with `args`. Returns its exit status.
int fusermount(const std::vector<std::string>& args);

// How MountedFolder runs zorarc-mount, beyond the archive.
struct MountSetup {
  std::string cwd = "/";
  std::string locale = "C";
  std::vector<std::string> options;  // before the archive, such as {"-o", "nonempty"}
  // The mount point as the program is given it: empty for a fresh empty
  // directory of the folder's own, named by its absolute path; else a path
  // relative to `cwd`, which the test has made.
  std::string point;
};

// `zorarc-mount -f <archive> <mount point>` in `cwd`, under LC_ALL=`locale`,
// on a fresh empty directory of its own (or as `setup` says).
class MountedFolder {
 public:
  // Waits until the folder is mounted or the program has ended.
  explicit MountedFolder(const std::string& archive, const std::string& cwd = "/",
                         const std::string& locale = "C");
  MountedFolder(const std::string& archive, const MountSetup& setup);
  // Unmounts, and waits for the program, unless finish() has.
  ~MountedFolder();
  MountedFolder(const MountedFolder&) = delete;
  MountedFolder& operator=(const MountedFolder&) = delete;

  // Whether the folder was mounted (and not yet unmounted by finish()).
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  int pid() const { return pid_; }

  // Unmounts the folder (fusermount3 -u, and -u -z should it be busy) and
  // waits for the program to end; one killed after 20 s has status 137.
  // Returns what the program did.
  const RunResult& finish();

  // Waits for the program to end by itself (after a signal the test sent),
  // unmounting nothing, and returns what it did; finish() then unmounts
  // whatever it left mounted.
  const RunResult& wait_for_exit();

 private:
  TempDir root_;
  std::string path_;
  int pid_ = -1;
  bool mounted_ = false;
  bool finished_ = false;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  RunResult result_{-1, {}, {}};

  void wait_for_end();
};

// Runs the built zorarc-mount with `args` in `cwd` under LC_ALL=`locale`
// and waits for it: for the command lines that end at once, and for the
// background form, whose parent ends once the folder is mounted.
RunResult run_mount(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& locale = "C");

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_MOUNTING_H_
