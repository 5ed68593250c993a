// The standard outputs that the end-to-end tests give a run, besides the
// pipe they read: closed, a full device, a terminal that has hung up, a
// pipe that nobody reads.
#ifndef ZORARC_TESTS_SUPPORT_STANDARD_OUTPUT_H_
#define ZORARC_TESTS_SUPPORT_STANDARD_OUTPUT_H_

#include <vector>

#include "tests/support/end_to_end.h"

namespace test_support {

enum class StandardOutput {
  kPipe,
  kClosed,  // with the descriptors that `closed` names
  kDevFull,
  kHungUpTerminal,
  kReaderGone,
  kReaderGoneSigpipeIgnored
};

// Run options for `output`, with the descriptors `closed` closed.
inline RunOptions output_options(StandardOutput output, const std::vector<int>& closed) {
  RunOptions options;
  options.closed_descriptors = closed;
  options.stdout_path = output == StandardOutput::kDevFull ? "/dev/full" : "";
  options.stdout_terminal_hung_up = output == StandardOutput::kHungUpTerminal;
  options.stdout_reader_gone =
      output == StandardOutput::kReaderGone || output == StandardOutput::kReaderGoneSigpipeIgnored;
  options.sigpipe_ignored = output == StandardOutput::kReaderGoneSigpipeIgnored;
  return options;
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_STANDARD_OUTPUT_H_
