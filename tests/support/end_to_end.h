// The end-to-end tests' helpers, one header for every such suite: the
// sandbox and its tree (sandbox.h), the runs of the built programs
// (run_program.h), the locales (locales.h), the tables that run on every
// runner, Wine's too (runners.h), and the suites that run once per console
// encoding. POSIX only: the Windows programs' end-to-end tests
// run them under Wine from here (tests/wine/). Includes what every such
// suite uses besides: the files (test_support.h), the expected texts, the
// archives (layout.h) and the members' bytes (test_data.h).
#ifndef ZORARC_TESTS_SUPPORT_END_TO_END_H_
#define ZORARC_TESTS_SUPPORT_END_TO_END_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/layout.h"
#include "tests/support/locales.h"
#include "tests/support/run_program.h"
#include "tests/support/runners.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"

namespace test_support {

// A test run once per console encoding, the locale being its parameter:
// INSTANTIATE_TEST_SUITE_P(Encodings, T, ValuesIn(console_locales()), ...).
class EncodingTest : public ::testing::TestWithParam<std::string> {
 protected:
  EncodingTest() : says(Expected::for_locale(GetParam())) {}

  // A run's whole output: the banner and title, then `body`, which is in
  // this run's encoding already (made with `says`).
  std::string output(const std::string& body) const { return says.header() + body; }

  // Runs zorarc under this run's locale; `options.locale` is replaced.
  RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                RunOptions options = RunOptions()) const {
    options.locale = GetParam();
    return run_zorarc(args, cwd, options);
  }

  // Runs zorarc-pack likewise.
  RunResult pack(const std::vector<std::string>& args, const std::string& cwd,
                 RunOptions options = RunOptions()) const {
    options.locale = GetParam();
    return run_pack(args, cwd, options);
  }

  // What the tool prints in this run's encoding.
  const Expected says;
};

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_END_TO_END_H_
