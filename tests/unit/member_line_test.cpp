// A member's screen line on its own: the figures it writes to standard
// output for a member's size, the `done` values it is given and the way the
// copy ends, with the closing line of a member copied whole.
#include "cli/member_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/test_support.h"

namespace {

enum class Call { kCopied, kEndedEarly, kWriteFailed, kFinished };

struct Step {
  Call call;
  std::int64_t done;
};

// Runs the meter over `steps` and returns what it wrote.
std::string figures_of(std::int64_t size, const std::vector<Step>& steps) {
  return test_support::standard_output_of([&] {
    MemberLine line{};
    member_line_progress(&line, 0, size);
    for (const Step& step : steps) {
      switch (step.call) {
        case Call::kCopied:
          member_line_progress(&line, step.done, size);
          break;
        case Call::kEndedEarly:
          member_line_ended_early(&line, step.done);
          break;
        case Call::kWriteFailed:
          member_line_write_failed(&line, step.done);
          break;
        case Call::kFinished:
          member_line_whole(&line);
          break;
      }
    }
  });
}

// `size` copied in calls of `block` bytes.
std::vector<Step> copied_in_blocks(std::int64_t size, std::int64_t block) {
  std::vector<Step> steps;
  for (std::int64_t done = block; done < size + block; done += block) {
    steps.push_back({Call::kCopied, done < size ? done : size});
  }
  return steps;
}

// `size` copied whole in calls of `block` bytes, and finished.
std::vector<Step> finished_in_blocks(std::int64_t size, std::int64_t block) {
  std::vector<Step> steps = copied_in_blocks(size, block);
  steps.push_back({Call::kFinished, size});
  return steps;
}

TEST(MemberLine, Figures) {
  struct Case {
    const char* label;
    std::int64_t size;
    std::vector<Step> steps;
    std::string figures;
  };
  const Case cases[] = {
      // Copied whole: a figure for each 1024-byte step but the one that
      // finishes the member, whatever blocks the bytes come in.
      {"1 byte", 1, {{Call::kCopied, 1}}, ""},
      {"1024 bytes: one step, which finishes", 1024, {{Call::kCopied, 1024}}, ""},
      {"1025 bytes", 1025, {{Call::kCopied, 1025}}, "( 0%)\r"},
      {"1025 bytes a byte at a time", 1025, copied_in_blocks(1025, 1), "( 0%)\r"},
      {"3000 bytes at once", 3000, {{Call::kCopied, 3000}}, "( 0%)\r(34%)\r"},
      {"3000 bytes in blocks of 1000", 3000, copied_in_blocks(3000, 1000), "( 0%)\r(34%)\r"},
      {"3000 bytes in blocks that end on the steps",
       3000,
       {{Call::kCopied, 1024}, {Call::kCopied, 2048}, {Call::kCopied, 3000}},
       "( 0%)\r(34%)\r"},
      {"a figure once its step has begun", 3000, {{Call::kCopied, 1025}}, "( 0%)\r(34%)\r"},
      {"halves round to even: 2.5 shows 2, 7.5 shows 8",
       40960,
       {{Call::kCopied, 4096}},
       "( 0%)\r( 2%)\r( 5%)\r( 8%)\r"},
      {"the last figure may round to 100", 205825, finished_in_blocks(205825, 205825),
       test_support::progress_lines(205825, 205825)},
      {"more figures than one write holds", 4 << 20, finished_in_blocks(4 << 20, 1 << 20),
       test_support::progress_lines(4 << 20, 4 << 20)},
      // Finished: the closing line overwrites the last figure.
      {"3000 bytes finished", 3000, finished_in_blocks(3000, 3000), "( 0%)\r(34%)\r(100%)\n"},
      {"an empty member finished", 0, {{Call::kFinished, 0}}, "(100%)\n"},
      // Ended early: the short last step shows too.
      {"ended inside the third step", 3000, {{Call::kEndedEarly, 2500}}, "( 0%)\r(34%)\r(68%)\r"},
      {"ended on a step's boundary", 3000, {{Call::kEndedEarly, 2048}}, "( 0%)\r(34%)\r"},
      {"ended before any byte", 3000, {{Call::kEndedEarly, 0}}, ""},
      {"ended after a block",
       3000,
       {{Call::kCopied, 1024}, {Call::kEndedEarly, 1500}},
       "( 0%)\r(34%)\r"},
      // A write failed: only the steps that reached the file whole.
      {"failed inside the first step", 3000, {{Call::kWriteFailed, 500}}, ""},
      {"failed after the first step", 3000, {{Call::kWriteFailed, 1024}}, "( 0%)\r"},
      {"failed inside the second step", 3000, {{Call::kWriteFailed, 1500}}, "( 0%)\r"},
      {"failed after two steps", 3000, {{Call::kWriteFailed, 2048}}, "( 0%)\r(34%)\r"},
      {"failed in the step that would finish",
       3000,
       {{Call::kWriteFailed, 2999}},
       "( 0%)\r(34%)\r"},
      {"failed after a block",
       3000,
       {{Call::kCopied, 1024}, {Call::kWriteFailed, 2048}},
       "( 0%)\r(34%)\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.figures, figures_of(c.size, c.steps));
  }
}

}  // namespace
