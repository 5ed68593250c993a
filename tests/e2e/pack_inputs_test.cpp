// zorarc-pack's inputs end to end, under both console encodings: an input
// changed in place while it is packed, and one whose reads fail, told apart
// from an archive that cannot be written. Each ends the run with its one
// message, status -1 and every file as it was, the input as the change left
// it. The input is served by a FUSE mount of the test's own
// (mirror_mount.h): its read at a chosen offset waits while the test changes
// the file behind it, or fails, so that nothing races the clock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/mirror_mount.h"
#include "tests/support/prelude.h"

namespace {

using test_support::progress_lines;

using PackInputs = test_support::EncodingTest;

// The input on the mount, several reads long, and where the changes made
// while it is copied are made: its first read at or after its first MiB.
constexpr std::int64_t kInputBytes = 3 << 20;
constexpr std::int64_t kWithinTheCopy = 1 << 20;
constexpr char kInput[] = "M/B.BIN";

// The bytes the input holds before, and after a rewrite in place.
std::string old_bytes() { return member_bytes(kInputBytes, 2); }
std::string new_bytes() { return member_bytes(kInputBytes, 9); }

// The figures of a copy that reached the input's last byte, without the
// "(100%)" line that only a member stored whole gets.
std::string figures_of_whole_copy() {
  const std::string lines = progress_lines(kInputBytes, kInputBytes);
  return lines.substr(0, lines.size() - std::string(kDone).size());
}

// ---- What the test does to the input, from the read that waits ----------------

// Each returns 0, or a negative errno that fails the read it runs from and
// every read after it.
using Act = int (*)(const std::string& path);

int rewrite_in_place(const std::string& path) {
  test_support::overwrite_file(path, new_bytes());
  test_support::set_time_forward(path);
  return 0;
}

int set_time_forward(const std::string& path) {
  test_support::set_time_forward(path);
  return 0;
}

// Rewritten, and its modification time put back as it was: the change time
// alone tells.
int rewrite_keeping_time(const std::string& path) {
  struct stat before {};
  if (stat(path.c_str(), &before) != 0) {
    return -EIO;
  }
  test_support::wait_past_change_time(path);
  test_support::overwrite_file(path, new_bytes());
  const timespec times[2] = {before.st_atim, before.st_mtim};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : -EIO;
}

int change_mode(const std::string& path) {
  test_support::wait_past_change_time(path);
  return chmod(path.c_str(), 0600) == 0 ? 0 : -EIO;
}

int fail_reads(const std::string& /*path*/) { return -EIO; }

int leave_alone(const std::string& /*path*/) { return 0; }

enum class Outcome { kPacked, kChanged, kUnreadable, kCannotWrite };

TEST_P(PackInputs, ChangedOrUnreadableInputsAreRefusedAndToldApart) {
  struct Case {
    const char* label;
    std::int64_t at;  // `act` runs from the input's first read at or after this
    Act act;
    std::int64_t file_size_limit;
    Outcome outcome;
    bool rewritten;  // the input is left holding the new bytes
  };
  const Case cases[] = {
      {"unchanged", 0, leave_alone, -1, Outcome::kPacked, false},
      {"rewritten in place at its size", kWithinTheCopy, rewrite_in_place, -1, Outcome::kChanged,
       true},
      {"its modification time set forward", kWithinTheCopy, set_time_forward, -1, Outcome::kChanged,
       false},
      {"rewritten, its modification time put back", kWithinTheCopy, rewrite_keeping_time, -1,
       Outcome::kChanged, true},
      {"its mode changed", kWithinTheCopy, change_mode, -1, Outcome::kChanged, false},
      {"a read fails at its first byte", 0, fail_reads, -1, Outcome::kUnreadable, false},
      {"a read fails after its first MiB", kWithinTheCopy, fail_reads, -1, Outcome::kUnreadable,
       false},
      {"its reads work, the archive's writes fail", 0, leave_alone, 100000, Outcome::kCannotWrite,
       false},
  };
  // Held open from its check to its copy, or looked up in the check and
  // opened again for the copy, where no descriptor can be spared.
  const std::int64_t open_file_limits[] = {-1, 64};
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {kInput, old_bytes()}};
  const std::string old_archive = packed_layout({{"OLD", "the archive before"}});
  std::string not_run;
  for (const std::int64_t open_file_limit : open_file_limits) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (open_file_limit < 0 ? ", held" : ", looked up"));
      Sandbox box;
      write_file(box.file("A.TXT"), "alpha");
      write_file(box.file("OLD.ARC"), old_archive);
      make_dir(box.file("M"));
      make_dir(box.root() + "/src");
      const std::string source = box.root() + "/src/B.BIN";
      write_file(source, old_bytes());
      Tree expected = tree_of(box.root());
      mirror_mount::ReadRecord reads;
      RunResult run{};
      {
        const Act act = c.act;
        mirror_mount::MirrorMount mount(
            box.root() + "/src", box.file("M"),
            mirror_mount::act_at(
                "/B.BIN", c.at, [act, source] { return act(source); }, &reads));
        if (!mount.mounted()) {
          not_run += std::string(" ") + c.label;
          continue;
        }
        RunOptions options;
        options.file_size_limit = c.file_size_limit;
        options.open_file_limit = open_file_limit;
        run = pack({"--replace", "OLD.ARC", "A.TXT", kInput}, box.cwd(), options);
      }
      EXPECT_FALSE(reads.act_failed);
      const std::string started =
          says.pack_header() + says.packing("A.TXT", 0, 2) + kDone + says.packing(kInput, 1, 2);
      switch (c.outcome) {
        case Outcome::kPacked:
          EXPECT_EQ(0, run.status);
          EXPECT_EQ(says.packed(members), run.out);
          expected["work/OLD.ARC"] = file_node(packed_layout(members));
          break;
        case Outcome::kChanged:
          EXPECT_EQ(kExitFailed, run.status);
          EXPECT_EQ(started + figures_of_whole_copy() + says.changed(kInput), run.out);
          break;
        case Outcome::kUnreadable:
          // The figures of the bytes read before the read that failed.
          EXPECT_EQ(kExitFailed, run.status);
          EXPECT_EQ(
              started + progress_lines(kInputBytes, reads.first_failed) + says.cannot_read(kInput),
              run.out);
          break;
        case Outcome::kCannotWrite:
          // The figures of the bytes read into the buffer whose write failed.
          EXPECT_EQ(kExitFailed, run.status);
          EXPECT_EQ(started + progress_lines(kInputBytes, reads.served_end) +
                        says.cannot_write("OLD.ARC"),
                    run.out);
          break;
      }
      if (c.rewritten) {
        expected["src/B.BIN"] = file_node(new_bytes());
      }
      EXPECT_EQ(expected, tree_of(box.root()));
    }
  }
  if (!not_run.empty()) {
    GTEST_SKIP() << "no FUSE file system can be mounted here (needs /dev/fuse and mount "
                    "rights); not run:"
                 << not_run;
  }
}

// Without a mount of its own: a kernel file whose every read fails (EIO
// from /proc/self/mem, the packer's own memory at address 0, which no
// process maps), reached through a link.
TEST_P(PackInputs, KernelFileWhoseReadFails) {
  struct stat status {};
  if (stat("/proc/self/mem", &status) != 0 || !S_ISREG(status.st_mode)) {
    GTEST_SKIP() << "this system has no /proc/self/mem";
  }
  Sandbox box;
  write_file(box.file("A.TXT"), "alpha");
  write_file(box.file("OLD.ARC"), packed_layout({{"OLD", "the archive before"}}));
  test_support::make_link("/proc/self/mem", box.file("MEM"));
  const Tree before = tree_of(box.root());
  const RunResult run = pack({"--replace", "OLD.ARC", "A.TXT", "MEM"}, box.cwd());
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(says.pack_header() + says.packing("A.TXT", 0, 2) + kDone + says.packing("MEM", 1, 2) +
                says.cannot_read("MEM"),
            run.out);
  EXPECT_EQ(before, tree_of(box.root()));
}

// ---- The archive that -u reads, changed while an input is copied ----------------

// The old archive: its first member is replaced by the input, its second
// is copied after it.
const std::vector<Member>& old_members() {
  static const std::vector<Member> members = {{kInput, "old first"}, {"TAIL", "the old tail"}};
  return members;
}

int rewrite_keeping_size_and_time(const std::string& archive) {
  struct stat before {};
  if (stat(archive.c_str(), &before) != 0) {
    return -EIO;
  }
  test_support::wait_past_change_time(archive);
  std::vector<Member> other = old_members();
  other[1].data = "the new tail";
  test_support::overwrite_file(archive, packed_layout(other));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  return utimensat(AT_FDCWD, archive.c_str(), times, 0) == 0 ? 0 : -EIO;
}

int cut_short(const std::string& archive) { return truncate(archive.c_str(), 30) == 0 ? 0 : -EIO; }

int replace_by_another(const std::string& archive) {
  const std::string other = archive + ".new";
  write_file(other, packed_layout(old_members()));
  return rename(other.c_str(), archive.c_str()) == 0 ? 0 : -EIO;
}

// -u holds the old archive to its state as an input is held: a change to
// it, or another file put at its name, while an input is copied refuses
// the update.
TEST_P(PackInputs, AnArchiveChangedDuringAnUpdateIsRefused) {
  struct Case {
    const char* label;
    Act act;  // on the old archive, from the input's first read past its first MiB
    bool changed;
  };
  const Case cases[] = {
      {"left alone", leave_alone, false},
      {"rewritten at its size, its modification time put back", rewrite_keeping_size_and_time,
       true},
      {"cut short before its last member is copied", cut_short, true},
      {"another archive renamed onto its name", replace_by_another, true},
  };
  std::string not_run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    make_dir(box.file("M"));
    make_dir(box.root() + "/src");
    write_file(box.root() + "/src/B.BIN", old_bytes());
    const std::string archive = box.file("OLD.ARC");
    write_file(archive, packed_layout(old_members()));
    RunResult run{};
    mirror_mount::ReadRecord reads;
    {
      const Act act = c.act;
      mirror_mount::MirrorMount mount(
          box.root() + "/src", box.file("M"),
          mirror_mount::act_at(
              "/B.BIN", kWithinTheCopy, [act, archive] { return act(archive); }, &reads));
      if (!mount.mounted()) {
        not_run += std::string(" ") + c.label;
        continue;
      }
      run = pack({"-u", "OLD.ARC", kInput}, box.cwd());
    }
    EXPECT_FALSE(reads.act_failed);
    const std::string stored =
        says.pack_header() + says.packing(kInput, 0, 2) + says.whole_member_lines(kInputBytes);
    if (c.changed) {
      EXPECT_EQ(kExitFailed, run.status);
      EXPECT_EQ(stored + says.changed("OLD.ARC"), run.out);
      EXPECT_NE(packed_layout({{kInput, old_bytes()}, old_members()[1]}), read_file(archive));
    } else {
      EXPECT_EQ(0, run.status);
      EXPECT_EQ(stored + says.update_summary(2, 1, 0), run.out);
      EXPECT_EQ(packed_layout({{kInput, old_bytes()}, old_members()[1]}), read_file(archive));
    }
  }
  if (!not_run.empty()) {
    GTEST_SKIP() << "no FUSE file system can be mounted here; not run:" << not_run;
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, PackInputs,
                         ::testing::ValuesIn(test_support::console_locales()), encoding_name);

}  // namespace
