// The POSIX input files: the runs that close inputs together close every
// file of the run and no other descriptor, whatever lies between them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/input_files.h"
#include "tests/support/prelude.h"
#include "tests/support/test_support.h"

namespace {

bool is_open(std::intptr_t fd) { return fcntl(static_cast<int>(fd), F_GETFD) != -1; }

InputFile opened(const std::string& path) {
  InputFile file{-1};
  InputState state{};
  EXPECT_EQ(kInputOpened, open_input_file(path.c_str(), &file, &state));
  return file;
}

TEST(InputRuns, CloseTheirFilesAndNoOther) {
  TempDir dir;
  write_file(dir.file("A"), "alpha");
  // Three descriptors in a row; the middle one is not an input of the run.
  InputFile first = opened(dir.file("A"));
  const int between = open(dir.file("A").c_str(), O_RDONLY | O_CLOEXEC);
  InputFile third = opened(dir.file("A"));
  ASSERT_EQ(first.handle + 1, between);
  ASSERT_EQ(first.handle + 2, third.handle);

  InputRun run = kNoInputRun;
  close_input_later(&run, &first);
  close_input_later(&run, &third);  // does not follow: the run of `first` is closed
  EXPECT_FALSE(is_open(first.handle));
  EXPECT_TRUE(is_open(between));
  EXPECT_TRUE(is_open(third.handle));
  close_input_run(&run);
  EXPECT_FALSE(is_open(third.handle));
  EXPECT_TRUE(is_open(between));
  close(between);

  // Files opened one after another are closed together, each of them.
  InputFile files[4];
  for (InputFile& file : files) {
    file = opened(dir.file("A"));
  }
  for (InputFile& file : files) {
    close_input_later(&run, &file);
  }
  for (const InputFile& file : files) {
    EXPECT_TRUE(is_open(file.handle));
  }
  close_input_run(&run);
  for (const InputFile& file : files) {
    EXPECT_FALSE(is_open(file.handle));
  }
  // A closed run is empty: the descriptor numbers it held, taken again by
  // other files, are not its own.
  const int reused = open(dir.file("A").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(files[0].handle, reused);
  close_input_run(&run);
  EXPECT_TRUE(is_open(reused));
  close(reused);
}

}  // namespace
