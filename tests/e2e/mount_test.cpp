// zorarc-mount's folder, mounted for real: what it shows against what
// extraction writes, its attributes, reads of every kind, the writes it
// refuses, and an archive that changes underneath.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/format.h"
#include "tests/support/mounting.h"
#include "tests/support/prelude.h"

namespace {

using arc_writer::archive_of;
using arc_writer::data_start;
using test_support::MountedFolder;

// Every path of a tree, in order.
std::vector<std::string> paths_of(const Tree& tree) {
  // The order is that of the Tree's own iteration. The caller compares the result directly with a
  // sorted list, so that order must stay the sorted one.
  std::vector<std::string> paths;
  for (const auto& item : tree) {
    paths.push_back(item.first);
  }
  return paths;
}

// std::system gives a wait status, not an exit code. A diff that finds differences exits with 1,
// which WEXITSTATUS takes out of the status; a command ended by a signal gives -1, so it can't
// pass for the 0 that callers expect.
int run_command(const std::string& command) {
  const int status = std::system(command.c_str());  // NOLINT(cert-env33-c): the test's own tools
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An archive, what the folder must show of it, and the directories that
// extraction needs made first where it does not make them itself.
struct FolderCase {
  const char* what;
  std::string archive;
  std::vector<std::string> shown;  // every path in the folder, sorted
  std::vector<std::string> directories;
  // One value serves both sides, because names are converted by locale: an extraction in one
  // locale and a mount in another would differ in their names alone.
  std::string locale = "C";  // of the extraction and the mount
};

// Builds the table for ShowsWhatExtractionWrites. Cases made with packed_layout take sizes and
// offsets from the members themselves. Those made with archive_of state each size and offset
// outright, so an entry can claim data that the archive does not hold.
std::vector<FolderCase> folder_cases() {
  const std::string sample = test_support::read_file(test_support::sample_archive());
  std::vector<Member> many;
  // Sizes run 0, 1, 2, 3, 4 and start again, so empty members lie among the others throughout the
  // large archive.
  for (unsigned i = 0; i < 65535; ++i) {
    many.push_back({"M" + std::to_string(i), member_bytes(i % 5, i)});
  }
  // Kept in the order of creation here and sorted in the table, since the two orders differ: as
  // strings, "M10" comes before "M2".
  std::vector<std::string> many_paths;
  many_paths.reserve(many.size());
  for (const Member& member : many) {
    many_paths.push_back(member.name);
  }
  // Eight bytes shared by three entries in "data that ends early". WHOLE takes "abc"; CUT asks for
  // 10 bytes from the fourth on, where 5 are left; BEYOND starts 100 bytes after the data's start,
  // past its end. All three names must still be shown.
  const std::string early = "abcdefgh";
  // Each row lists its paths by hand. Comparing the folder with the extraction alone would let
  // through a mistake that both make in the same way.
  return {
      {"the sample", sample, {"FRUIT.CSV", "NOTES.TXT", "README.TXT"}, {}},
      {"names with 0x5C trail bytes",
       packed_layout(
           {{"\x95\x5C.TXT", "hyou"}, {"\x83\x5C", "so"}, {"\x83\x5C\x83\x74\x83g", "soft"}}),
       {"\x83\x5C", "\x83\x5C\x83\x74\x83g", "\x95\x5C.TXT"},
       {}},
      {"directory parts",
       packed_layout({{"sub/A.TXT", "a"}, {"C", "c"}, {"sub/deep/B", "b"}, {"sub//D", "d"}}),
       {"C", "sub", "sub/A.TXT", "sub/D", "sub/deep", "sub/deep/B"},
       {"sub", "sub/deep"}},
      {"duplicates, the last shown",
       packed_layout({{"SAME", "first"}, {"OTHER", "o"}, {"SAME", "second"}, {"SAME", "third!"}}),
       {"OTHER", "SAME"},
       {}},
      {"unsafe names left out",
       packed_layout({{"/abs", "x"}, {"../up", "x"}, {"a/../b", "x"}, {"OK", "ok"}, {"..", "x"}}),
       {"OK"},
       {}},
      {"data that ends early",
       archive_of({{"WHOLE", 3, data_start(3)},
                   {"CUT", 10, data_start(3) + 3},
                   {"BEYOND", 4, data_start(3) + 100}},
                  early),
       {"BEYOND", "CUT", "WHOLE"},
       {}},
      {"zero-size members",
       archive_of({{"EMPTY", 0, data_start(3)},
                   {"AT-END", 0, data_start(3) + 2},
                   {"FULL", 2, data_start(3)}},
                  "xy"),
       {"AT-END", "EMPTY", "FULL"},
       {}},
      {"negative sizes and offsets",
       archive_of({{"NEGSIZE", -5, data_start(2)}, {"NEGOFF", 3, -1}}, "abc"),
       {"NEGOFF", "NEGSIZE"},
       {}},
      {"65,535 entries", packed_layout(many), test_support::sorted(many_paths), {}},
      // Names as extraction gives them in UTF-8: converted, directories
      // too; two codes of one character one file, the later shown; bytes
      // that are no code page 932 as they are.
      {"converted names",
       packed_layout({{"\x95\x5C.TXT", "hyou"},
                      {"\x83\x5C\x83\x74\x83g/\x94\x5C", "nou"},
                      {"\xED\x40", "nec"},
                      {"\xFA\x5C", "ibm"},
                      {"\x80\xA0", "bytes"}}),
       test_support::sorted({"\xE8\xA1\xA8.TXT", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88",
                             "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\x83\xBD", "\xE7\xBA\x8A",
                             "\x80\xA0"}),
       {},
       "C.UTF-8"},
  };
}

// Extracts and mounts the same archive, then compares the two trees in three ways: diff reads both
// as an outside program, the paths are held against the hand-written list, and the Tree comparison
// covers the nodes themselves.
TEST(MountedFolder, ShowsWhatExtractionWrites) {
  for (const FolderCase& c : folder_cases()) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    // The archive lies in the sandbox's root and not in its working directory, which is compared
    // whole with the folder: there, T.arc would count as a difference.
    const std::string archive = box.root() + "/T.arc";
    test_support::write_file(archive, c.archive);
    for (const std::string& dir : c.directories) {
      test_support::make_dir(box.file(dir));
    }
    test_support::RunOptions options;
    options.locale = c.locale;
    test_support::run_zorarc({archive, "*"}, box.cwd(), options);
    MountedFolder folder(archive, "/", c.locale);
    ASSERT_TRUE(folder.mounted());
    // diff exits with 0 only when it finds no difference; 1 means differences and 2 means trouble,
    // such as a file it could not read. The quotes keep the shell from splitting the paths.
    EXPECT_EQ(run_command("diff -r '" + folder.path() + "' '" + box.cwd() + "'"), 0);
    const Tree shown = tree_of(folder.path());
    EXPECT_EQ(paths_of(shown), c.shown);
    EXPECT_TRUE(shown == tree_of(box.cwd())) << "the folder differs from the extracted files";
    // Must come after the last look at the folder, since finish() ends the mount. The program has
    // to leave with status 0 and have printed nothing.
    EXPECT_EQ(folder.finish().status, 0);
    EXPECT_EQ(folder.finish().out, "");
  }
}

// A file and a directory of one name: extraction stops there, the folder
// shows the directory.
TEST(MountedFolder, DirectoryWinsOverFileOfItsName) {
  test_support::TempDir dir;
  const std::string archive = dir.file("T.arc");
  // Both orders are tried: the file "a" comes before the entry that makes "a" a directory, while
  // "c/d" makes the directory "c" before the file of that name arrives.
  test_support::write_file(
      archive, packed_layout({{"a", "file"}, {"a/b", "inner"}, {"c/d", "x"}, {"c", "file"}}));
  MountedFolder folder(archive);
  ASSERT_TRUE(folder.mounted());
  const Tree shown = tree_of(folder.path());
  const Tree expected = {{"a", test_support::dir_node()},
                         {"a/b", test_support::file_node("inner")},
                         {"c", test_support::dir_node()},
                         {"c/d", test_support::file_node("x")}};
  EXPECT_EQ(shown, expected);
}

// Gives each test one archive in a temporary folder and one mount of it. A test calls mount()
// first, then reads through file() and may change archive_ underneath.
class MountedArchive : public ::testing::Test {
 protected:
  // Has to return void, because the ASSERT_ macros leave the function with a plain return.
  void mount(const std::vector<Member>& members) {
    // Kept so that tests can compare what they read with the members, or build the archive's
    // expected bytes again.
    members_ = members;
    test_support::write_file(archive_, packed_layout(members));
    // A time that no clock of the test's gives: the archive's own.
    const timespec times[2] = {{981173106, 500000000}, {981173106, 500000000}};
    // Set after the write, which would give the file the current time, and before the mount, whose
    // files are expected to show this time.
    ASSERT_EQ(utimensat(AT_FDCWD, archive_.c_str(), times, 0), 0);
    folder_ = std::make_unique<MountedFolder>(archive_);
    ASSERT_TRUE(folder_->mounted());
  }

  // An empty name stands for the folder itself, as used for the root's attributes and listing.
  // folder_ is null until mount() has run.
  std::string file(const std::string& name) const { return folder_->file(name); }

  // The order of these members matters. archive_ is initialised from dir_, so dir_ must be
  // declared first; folder_ comes last and is therefore destroyed first, while the temporary
  // folder and the archive still exist.
  test_support::TempDir dir_;
  std::string archive_ = dir_.file("T.arc");
  std::vector<Member> members_;
  std::unique_ptr<MountedFolder> folder_;
};

// Holds every attribute stat gives for files and directories against a table, then checks the
// errors for paths that lead nowhere.
TEST_F(MountedArchive, ModesSizesOwnerAndTimes) {
  mount({{"A.TXT", "hello"}, {"EMPTY", ""}, {"sub/B", member_bytes(70000, 1)}, {"sub/x/C", "c"}});
  struct Case {
    const char* path;
    mode_t mode;
    off_t size;
    nlink_t links;
  };
  // A directory's link count is 2 plus its direct subdirectories. The root holds "sub" and "sub"
  // holds "x", so both have 3; "sub/x" holds only a file and has 2.
  const Case cases[] = {
      {"", S_IFDIR | 0555, 0, 3},          {"A.TXT", S_IFREG | 0444, 5, 1},
      {"EMPTY", S_IFREG | 0444, 0, 1},     {"sub", S_IFDIR | 0555, 0, 3},
      {"sub/B", S_IFREG | 0444, 70000, 1}, {"sub/x", S_IFDIR | 0555, 0, 2},
      {"sub/x/C", S_IFREG | 0444, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    struct stat status {};
    ASSERT_EQ(stat(file(c.path).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode, c.mode);
    EXPECT_EQ(status.st_size, c.size);
    EXPECT_EQ(status.st_nlink, c.links);
    EXPECT_EQ(status.st_uid, getuid());
    EXPECT_EQ(status.st_gid, getgid());
    // utimensat sets access and modification times but cannot set a change time. The archive's own
    // st_ctim is therefore a different one, and the mounted files must show the set time in that
    // field too.
    for (const timespec& time : {status.st_atim, status.st_mtim, status.st_ctim}) {
      EXPECT_EQ(time.tv_sec, 981173106);
      EXPECT_EQ(time.tv_nsec, 500000000);
    }
  }
  struct stat missing {};
  EXPECT_EQ(stat(file("NONE").c_str(), &missing), -1);
  EXPECT_EQ(errno, ENOENT);
  // Differs from the missing name above: "A.TXT" exists but is a regular file, so walking through
  // it must give ENOTDIR and not ENOENT.
  EXPECT_EQ(stat(file("A.TXT/x").c_str(), &missing), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

// Follows one descriptor's position through seeks and reads, where every step depends on the one
// before it.
TEST_F(MountedArchive, SeeksAndReadsAnywhere) {
  const std::string bytes = member_bytes(300000, 7);
  mount({{"BIG", bytes}});
  const int fd = open(file("BIG").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 300000);
  EXPECT_EQ(lseek(fd, 123457, SEEK_SET), 123457);
  char buffer[1000];
  ASSERT_EQ(read(fd, buffer, sizeof buffer), 1000);
  EXPECT_EQ(std::string(buffer, 1000), bytes.substr(123457, 1000));
  // The read moved the position from 123457 to 124457, so ten bytes back is 124447. This shows
  // that the read advanced by exactly what it returned.
  EXPECT_EQ(lseek(fd, -10, SEEK_CUR), 124447);
  ASSERT_EQ(read(fd, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), bytes.substr(124447, 10));
  EXPECT_EQ(lseek(fd, -3, SEEK_END), 299997);
  EXPECT_EQ(read(fd, buffer, sizeof buffer), 3) << "a read stops at the file's end";
  EXPECT_EQ(read(fd, buffer, sizeof buffer), 0);
  // pread takes its own offset and leaves the descriptor's position alone. A start past the end is
  // no error: it gives 0 bytes, as at the end itself.
  EXPECT_EQ(pread(fd, buffer, 5, 400000), 0) << "beyond the end";
  close(fd);
}

// Two threads share each of four members, each through a descriptor of its own, and check every
// read against the bytes in memory.
TEST_F(MountedArchive, EightThreadsReadAtRandom) {
  std::vector<Member> members;
  for (unsigned i = 0; i < 4; ++i) {
    // The sizes differ by 4099 bytes from one member to the next, so an answer taken from the
    // wrong member can show in the length as well as in the bytes.
    members.push_back({"M" + std::to_string(i), member_bytes(1500000 + 4099 * i, i)});
  }
  mount(members);
  // The threads only count, in atomics; the main thread judges the totals after joining them all.
  std::atomic<int> wrong{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  readers.reserve(8);
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      // A fixed seed for each thread, 1 for the first and 7920 for the second, so the threads draw
      // different sequences and each run repeats them.
      std::mt19937 random(static_cast<unsigned>(t) * 7919U + 1U);
      const Member& member = members_[static_cast<std::size_t>(t % 4)];
      const int fd = open(file(member.name).c_str(), O_RDONLY);
      if (fd < 0) {
        ++wrong;
        return;
      }
      std::vector<char> buffer(300000);
      const auto size = static_cast<long>(member.data.size());
      for (int i = 0; i < 200; ++i) {
        // Offsets reach 100 bytes past the end, so some reads cross the end or start beyond it.
        const long offset = std::uniform_int_distribution<long>(0, size + 100)(random);
        const long length = std::uniform_int_distribution<long>(1, 300000)(random);
        const ssize_t got = pread(fd, buffer.data(), static_cast<std::size_t>(length), offset);
        // The count that pread must return. With 50 bytes left and 1000 asked for it is 50; from
        // 100 bytes past the end, size - offset is -100 and the outer max makes it 0.
        const long expected = std::max(0L, std::min(length, size - offset));
        // Both clamps are needed: a failed pread's -1 would turn into a huge string length, and
        // substr throws when its start lies beyond the member's size.
        if (got != expected ||
            std::string(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0))) !=
                member.data.substr(static_cast<std::size_t>(std::min(offset, size)),
                                   static_cast<std::size_t>(expected))) {
          ++wrong;
        }
        ++reads;
      }
      close(fd);
    });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  // 8 threads of 200 reads each. A thread that could not open its file adds none, so it shows here
  // as well as in the count of wrong answers.
  EXPECT_EQ(reads.load(), 1600);
  EXPECT_EQ(wrong.load(), 0);
}

// The names of `directory` and their types as getdents64 gives them into a
// buffer of `size` bytes, "." and ".." included, in the order given.
std::vector<std::pair<std::string, unsigned char>> listed(const std::string& directory,
                                                          std::size_t size) {
  std::vector<std::pair<std::string, unsigned char>> names;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return names;
  }
  std::vector<char> buffer(size);
  for (;;) {
    // Returns the number of bytes filled with whole records, 0 at the directory's end and -1 on an
    // error. The last two both end the loop, so after an error the list is merely short and fails
    // the caller's comparison.
    const ssize_t got = getdents64(fd, buffer.data(), buffer.size());
    if (got <= 0) {
      break;
    }
    for (ssize_t at = 0; at < got;) {
      dirent64 entry{};
      // A record is only as long as its name needs, often far shorter than a dirent64. Copying a
      // full struct for the last record would read past the bytes received, hence the smaller of
      // the two sizes.
      std::memcpy(&entry, buffer.data() + at,
                  std::min(sizeof entry, static_cast<std::size_t>(got - at)));
      names.emplace_back(entry.d_name, entry.d_type);
      // Records vary in length, so the next one is found from d_reclen and not from the struct's
      // size.
      at += entry.d_reclen;
    }
  }
  close(fd);
  return names;
}

// A directory of more names than the largest reply holds, read with
// buffers from a few entries (a request for each few) to more than a
// request may ask for; the first reply of each listing gives attributes
// too, and is shorter.
TEST_F(MountedArchive, ListsEveryNameOnceWhateverTheBufferSize) {
  std::vector<Member> members;
  std::vector<std::string> names;
  for (int i = 0; i < kMaxEntries; ++i) {
    names.push_back("N" + std::to_string(i));
    members.push_back({names.back(), ""});
  }
  // Only the last member has contents, so reading it at the end of the test shows that the highest
  // entry leads to its own data.
  members.back().data = "last";
  mount(members);
  // The listing must begin with the two dot entries and go on in sorted order. Order, types and
  // the absence of duplicates are all checked by one comparison of the lists.
  std::vector<std::pair<std::string, unsigned char>> expected = {{".", DT_DIR}, {"..", DT_DIR}};
  for (const std::string& name : test_support::sorted(names)) {
    expected.emplace_back(name, DT_REG);
  }
  struct Case {
    const char* what;
    std::size_t size;
  };
  const Case cases[] = {
      {"a few entries a call", 256},
      {"the C library's least buffer", 32 << 10},
      {"the most that a request asks for", 1 << 20},
      {"more than that", 4 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(listed(folder_->path(), c.size) == expected);
  }
  // A place kept with telldir() leads back to the same name, far past the
  // first reply.
  DIR* directory = opendir(folder_->path().c_str());
  ASSERT_NE(directory, nullptr);
  long place = -1;
  // The count is tested before readdir() is called, so exactly 40,000 entries are consumed and the
  // next call gives the entry after them. `place` is taken after each entry and so points at the
  // one that follows.
  for (int i = 0; i < 40000 && readdir(directory) != nullptr; ++i) {
    place = telldir(directory);
  }
  const dirent* next = readdir(directory);
  ASSERT_NE(next, nullptr);
  // Copied because the entry belongs to the directory stream and a later readdir() may overwrite
  // it.
  const std::string after = next->d_name;
  seekdir(directory, place);
  next = readdir(directory);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->d_name, after);
  // The two dot entries are counted among the 40,000 read, just as they hold the first two places
  // in `expected`, so the index needs no correction.
  EXPECT_EQ(after, expected[40000].first);
  closedir(directory);
  EXPECT_EQ(test_support::read_file(file(names.back())), "last");
}

TEST_F(MountedArchive, MapsAMember) {
  // A size that is no multiple of a page: the last page is the member's
  // tail and zeros.
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kMapped = 4 * kPage;
  // 3 * 4096 + 17 is 12,305 bytes. The mapping of four pages is 16,384 bytes long, so its last
  // page holds 17 bytes of the member and 4,079 zeros.
  const std::string bytes = member_bytes(3 * kPage + 17, 3);
  // PAD puts three bytes ahead of MAPPED, so the member's data does not start where the archive's
  // data does. Pages of the member must be counted from its own first byte.
  mount({{"PAD", "xyz"}, {"MAPPED", bytes}});
  const int fd = open(file("MAPPED").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* map = mmap(nullptr, kMapped, PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  const char* mapped = static_cast<const char*>(map);
  EXPECT_EQ(std::string(mapped, bytes.size()), bytes);
  EXPECT_EQ(std::string(mapped + bytes.size(), kMapped - bytes.size()),
            std::string(kMapped - bytes.size(), '\0'));
  munmap(map, kMapped);
  // Maps the second page alone. The offset given to mmap has to be a multiple of the page size,
  // and the bytes must be those from 4096 on.
  void* shared = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 4096);
  ASSERT_NE(shared, MAP_FAILED);
  EXPECT_EQ(std::string(static_cast<const char*>(shared), 4096), bytes.substr(4096, 4096));
  munmap(shared, 4096);
  EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED)
      << "a file open for reading cannot be mapped for writing";
  close(fd);
}

// Tries every change on names that exist, names that don't and a directory that isn't empty. The
// answer must be EROFS in each case, not an error about the target such as ENOTEMPTY for rmdir.
TEST_F(MountedArchive, RefusesEveryChangeWithErofs) {
  mount({{"A.TXT", "hello"}, {"sub/B", "b"}});
  const std::string a = file("A.TXT");
  const std::string sub = file("sub");
  const std::string fresh = file("NEW");
  struct Case {
    const char* what;
    // Returns what the system call returned, so -1 with errno set is the expected outcome for
    // calls that open a file as well as for the rest.
    std::function<int()> change;
  };
  const Case cases[] = {
      {"open for writing", [&] { return open(a.c_str(), O_WRONLY); }},
      {"open for reading and writing", [&] { return open(a.c_str(), O_RDWR); }},
      {"open to truncate", [&] { return open(a.c_str(), O_RDONLY | O_TRUNC); }},
      {"create", [&] { return open(fresh.c_str(), O_WRONLY | O_CREAT, 0644); }},
      {"create in a directory",
       [&] { return open((sub + "/NEW").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); }},
      {"mkdir", [&] { return mkdir(fresh.c_str(), 0755); }},
      {"rmdir", [&] { return rmdir(sub.c_str()); }},
      {"unlink", [&] { return unlink(a.c_str()); }},
      {"rename", [&] { return rename(a.c_str(), fresh.c_str()); }},
      {"rename into a directory", [&] { return rename(a.c_str(), (sub + "/A.TXT").c_str()); }},
      {"link", [&] { return link(a.c_str(), fresh.c_str()); }},
      {"symlink", [&] { return symlink("A.TXT", fresh.c_str()); }},
      {"mkfifo", [&] { return mkfifo(fresh.c_str(), 0644); }},
      {"chmod", [&] { return chmod(a.c_str(), 0644); }},
      {"chown", [&] { return chown(a.c_str(), getuid(), getgid()); }},
      {"truncate", [&] { return truncate(a.c_str(), 0); }},
      {"utimes", [&] { return utimensat(AT_FDCWD, a.c_str(), nullptr, 0); }},
      {"setxattr", [&] { return setxattr(a.c_str(), "user.x", "1", 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that the EROFS left by the one before cannot be taken for this
    // one's.
    errno = 0;
    EXPECT_EQ(c.change(), -1);
    EXPECT_EQ(errno, EROFS);
  }
  EXPECT_EQ(test_support::tree_of(folder_->path()),
            (Tree{{"A.TXT", test_support::file_node("hello")},
                  {"sub", test_support::dir_node()},
                  {"sub/B", test_support::file_node("b")}}));
  // The folder looking unchanged is not enough: the archive itself must still be byte for byte
  // what mount() wrote.
  EXPECT_EQ(test_support::read_file(archive_), packed_layout(members_));
}

// Reads `fd` to its end or its first error. Returns the bytes read, and
// in `error` the errno of the read that failed, or 0 at the end.
std::string read_until_error(int fd, int* error) {
  std::string bytes;
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) {
      *error = n < 0 ? errno : 0;
      return bytes;
    }
    // Short reads are simply joined, so the result does not depend on how the file is divided into
    // replies.
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

// Cuts the archive after mounting but before any member is read, so none of the contents can come
// from the page cache.
TEST_F(MountedArchive, TruncatedArchiveGivesEioBeforeTheFirstRead) {
  const std::string first = member_bytes(50000, 1);
  const std::string second = member_bytes(50000, 2);
  const std::string third = member_bytes(50000, 3);
  mount({{"FIRST", first}, {"SECOND", second}, {"THIRD", third}});
  // The cut falls inside SECOND, 20,000 bytes in; THIRD lies wholly beyond.
  const auto cut = static_cast<off_t>(data_start(3) + 50000 + 20000);
  ASSERT_EQ(truncate(archive_.c_str(), cut), 0);
  EXPECT_EQ(test_support::read_file(file("FIRST")), first);
  struct Case {
    const char* name;
    const std::string& data;
    std::size_t held;  // what the archive still has of it
  };
  const Case cases[] = {{"SECOND", second, 20000}, {"THIRD", third, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open(file(c.name).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int error = 0;
    const std::string got = read_until_error(fd, &error);
    EXPECT_EQ(error, EIO) << "the file's end is never reached early";
    // An upper bound and not an exact count, because a read that spans the cut may fail as a whole
    // and give none of the bytes before it.
    EXPECT_LE(got.size(), c.held);
    EXPECT_EQ(got, c.data.substr(0, got.size())) << "only the member's own bytes";
    char byte = 0;
    errno = 0;
    // Asks straight for the member's last byte, which lies beyond the cut for both members. It
    // must be an error, not the 0 that would mean the end of the file.
    EXPECT_EQ(pread(fd, &byte, 1, 49999), -1);
    EXPECT_EQ(errno, EIO);
    close(fd);
  }
  struct stat status {};
  ASSERT_EQ(stat(file("SECOND").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 50000) << "sizes are those of the archive as mounted";
}

TEST_F(MountedArchive, RewrittenInPlaceShowsTheNewBytes) {
  mount({{"A", "old bytes"}, {"B", "unchanged"}});
  const int fd = open(archive_.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // data_start(2) is where the data of a two-entry archive begins, so this replaces the first
  // three bytes of A. The length stays the same and B is not touched.
  ASSERT_EQ(pwrite(fd, "new", 3, static_cast<off_t>(data_start(2))), 3);
  close(fd);
  EXPECT_EQ(test_support::read_file(file("A")), "new bytes");
  EXPECT_EQ(test_support::read_file(file("B")), "unchanged");
}

// Overwrites the archive's bytes from `offset` with `bytes`, in place, and
// gives it times that no clock of the test's gives.
void rewrite_in_place(const std::string& archive, std::size_t offset, const std::string& bytes,
                      const timespec& when) {
  const int fd = open(archive.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  const timespec times[2] = {when, when};
  // Comes after the write, which sets the modification time itself and would replace the one given
  // here.
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
}

// Opens the file anew on each call. A failed open or read gives an empty string and a read at the
// end a shorter one, so callers can compare the result directly or try again.
std::string read_at(const std::string& path, std::size_t offset, std::size_t length) {
  const int fd = open(path.c_str(), O_RDONLY);
  std::string bytes(length, '\0');
  const ssize_t got = fd < 0 ? -1 : pread(fd, bytes.data(), length, static_cast<off_t>(offset));
  if (fd >= 0) {
    close(fd);
  }
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// Once a read has found the archive rewritten, every file shows its new
// times, and pages the kernel had cached before give the new bytes too.
TEST_F(MountedArchive, RewrittenInPlaceShowsNewTimesAndDropsOldPages) {
  const std::string big = member_bytes(1 << 20, 5);
  mount({{"BIG", big}, {"sub/SMALL", "small"}});
  EXPECT_EQ(read_at(file("BIG"), 0, 100), big.substr(0, 100)) << "the first page cached";
  const std::string fresh = member_bytes(1 << 20, 6);
  // The new bytes cover BIG exactly, so the directory and SMALL stay as they were.
  rewrite_in_place(archive_, data_start(2), fresh, {1234567890, 250000000});
  struct stat archive_status {};
  // Taken after the rewrite, because the archive's change time is set by the system and can only
  // be learned by asking for it.
  ASSERT_EQ(stat(archive_.c_str(), &archive_status), 0);
  EXPECT_EQ(read_at(file("BIG"), 900000, 100), fresh.substr(900000, 100)) << "a page never read";
  // The read that found the change dropped its own file's attributes before
  // it answered; the other nodes' go in a thread of the mount's, soon after.
  const auto shows_new_times = [&](const char* path) {
    struct stat status {};
    return stat(file(path).c_str(), &status) == 0 && status.st_mtim.tv_sec == 1234567890 &&
           status.st_mtim.tv_nsec == 250000000 &&
           status.st_ctim.tv_sec == archive_status.st_ctim.tv_sec &&
           status.st_ctim.tv_nsec == archive_status.st_ctim.tv_nsec;
  };
  EXPECT_TRUE(shows_new_times("BIG"));
  for (const char* path : {"sub/SMALL", "sub", ""}) {
    SCOPED_TRACE(path);
    bool shown = shows_new_times(path);
    // Waits for the mount's thread, at most 2,500 sleeps of 2 ms, about five seconds, and stops as
    // soon as the new times appear.
    for (int tries = 0; tries < 2500 && !shown; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      shown = shows_new_times(path);
    }
    EXPECT_TRUE(shown);
  }
  // The mount drops the cached pages in a thread of its own, soon after.
  std::string first;
  // Every try reads the first page again, which the kernel may still answer with the old bytes
  // until the mount has dropped it.
  for (int tries = 0; tries < 2500 && first != fresh.substr(0, 100); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    first = read_at(file("BIG"), 0, 100);
  }
  EXPECT_EQ(first, fresh.substr(0, 100));
  EXPECT_EQ(test_support::read_file(file("BIG")), fresh);
}

// A folder listed often enough for the kernel to keep its listing lists
// the archive's new names once a read has found the directory rewritten.
TEST_F(MountedArchive, AKeptListingGoesWhenTheDirectoryIsRewritten) {
  mount({{"A", "a"}, {"B", "b"}});
  const std::vector<std::string> before = {"A", "B"};
  // Repeated so that the kernel has a listing to keep; with a single one, the test might never
  // meet a kept listing.
  for (int listing = 0; listing < 3; ++listing) {
    ASSERT_EQ(list_dir(file("")), before);
  }
  // The first entry's name starts right after the count, so this one byte renames A to C. The
  // sorted listing then changes from A, B to B, C.
  rewrite_in_place(archive_, kCountBytes, "C", {1234567890, 0});
  // This read is what lets the mount find the rewrite. Listing alone could be answered by the
  // kernel without asking the mount.
  EXPECT_EQ(test_support::read_file(file("B")), "b");
  const std::vector<std::string> after = {"B", "C"};
  std::vector<std::string> names = list_dir(file(""));
  for (int tries = 0; tries < 2500 && names != after; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    names = list_dir(file(""));
  }
  EXPECT_EQ(names, after);
}

// A packer that checks its inputs' times refuses a file whose archive was
// rewritten while it read, rather than store old cached pages and new bytes
// together.
TEST_F(MountedArchive, PackingFromTheFolderWhileTheArchiveIsRewrittenIsRefused) {
  const std::string big = member_bytes(4 << 20, 7);
  mount({{"BIG", big}});
  EXPECT_EQ(read_at(file("BIG"), 0, 4096), big.substr(0, 4096)) << "the first pages cached";
  // Replaces the whole member while its first page is still cached with old bytes, so a packer
  // reading from the start could meet both kinds.
  rewrite_in_place(archive_, data_start(1), member_bytes(4 << 20, 8), {1234567890, 0});
  // The output goes beside the archive, since the folder itself refuses new files.
  const std::string out = dir_.file("OUT.arc");
  const test_support::RunResult run = test_support::run_pack({out, "BIG"}, folder_->path());
  EXPECT_EQ(run.status, test_support::kExitFailed);
  const test_support::Expected says = test_support::Expected::for_locale("C");
  EXPECT_NE(run.out.find(says.changed("BIG")), std::string::npos) << run.out;
  // A refused run must not leave a partial archive behind.
  EXPECT_FALSE(test_support::file_exists(out));
}

TEST_F(MountedArchive, ReplacedByRenameKeepsServingTheOldFile) {
  mount({{"A", "old archive"}, {"sub/B", "old b"}});
  const std::string replacement = dir_.file("NEW.arc");
  // The new A has the same 11 bytes in length as the old one, so only the contents can tell which
  // archive is being served.
  test_support::write_file(replacement, packed_layout({{"A", "a new one!!"}, {"C", "c"}}));
  ASSERT_EQ(rename(replacement.c_str(), archive_.c_str()), 0);
  EXPECT_EQ(test_support::read_file(file("A")), "old archive");
  EXPECT_EQ(test_support::read_file(file("sub/B")), "old b");
  // C exists only in the replacement, so finding it would mean that the mount had followed the
  // path to the new file.
  EXPECT_FALSE(test_support::file_exists(file("C")));
}

// Tries both ways of unmounting with a descriptor open: the plain one must be refused and the lazy
// one must leave the descriptor usable.
TEST_F(MountedArchive, UnmountingWhileAFileIsOpen) {
  mount({{"A", member_bytes(100000, 4)}});
  const int fd = open(file("A").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(test_support::fusermount({"-u", folder_->path()}), 0) << "busy: the mount stays";
  EXPECT_TRUE(test_support::is_fuse_mount(folder_->path()));
  char buffer[10];
  ASSERT_EQ(pread(fd, buffer, 10, 5000), 10);
  EXPECT_EQ(std::string(buffer, 10), members_[0].data.substr(5000, 10));
  // Detached: the name goes at once, the open file is served until closed.
  EXPECT_EQ(test_support::fusermount({"-u", "-z", folder_->path()}), 0);
  EXPECT_FALSE(test_support::is_fuse_mount(folder_->path()));
  ASSERT_EQ(pread(fd, buffer, 10, 90000), 10);
  EXPECT_EQ(std::string(buffer, 10), members_[0].data.substr(90000, 10));
  // Has to come before finish(): the detached mount lives on for this descriptor, and the program
  // can't end while it is open.
  close(fd);
  EXPECT_EQ(folder_->finish().status, 0) << "the program ends once the last file is closed";
}

}  // namespace
