// The ways the end-to-end tables run the programs, and the suites that run
// a table once per way: the built Linux programs under each console
// encoding (LC_ALL=C, Shift_JIS; LC_ALL=C.UTF-8), and the Windows build
// under Wine with its standard output a pipe (code page 932, CR LF). A row
// says what each system makes of its case where the two differ, so that a
// new case is one row that runs everywhere. POSIX only: Wine runs from here.
#ifndef ZORARC_TESTS_SUPPORT_RUNNERS_H_
#define ZORARC_TESTS_SUPPORT_RUNNERS_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/run_program.h"

namespace test_support {

enum class System { kLinux, kWindows };
enum class Program { kZorarc, kPack };

// Runs `program` with `args` in `cwd` and `options`, whose command the
// runner sets (and, under Wine, the locale and environment too).
using RunFunction = RunResult (*)(Program program, const std::vector<std::string>& args,
                                  const std::string& cwd, const RunOptions& options);

struct Runner {
  const char* label;   // the test instance's name
  System system;       // whose programs run, and so which column of a row
  std::string locale;  // LC_ALL of a native run; "" under Wine, which keeps the leg's
  RunFunction run;
};

void PrintTo(const Runner& runner, std::ostream* out);

// The built Linux programs under each console encoding.
const std::vector<Runner>& native_runners();

// The Windows build under Wine; defined by the Wine tests' support
// (tests/wine/wine_support.cpp), which the Wine build links.
const std::vector<Runner>& wine_runners();

// The runners of this build of a shared table: Wine's in the Wine tests'
// build, which compiles the table with ZORARC_TEST_UNDER_WINE, the native
// ones elsewhere.
inline const std::vector<Runner>& table_runners() {
#ifdef ZORARC_TEST_UNDER_WINE
  return wine_runners();
#else
  return native_runners();
#endif
}

// The instance name for INSTANTIATE_TEST_SUITE_P.
inline std::string runner_name(const ::testing::TestParamInfo<Runner>& info) {
  return info.param.label;
}

// A table run once per runner:
// INSTANTIATE_TEST_SUITE_P(Runners, T, ValuesIn(table_runners()), runner_name).
// The same calls as an EncodingTest's, so that a table moves between the two
// unchanged.
class RunnerTest : public ::testing::TestWithParam<Runner> {
 protected:
  RunnerTest();

  System system() const { return GetParam().system; }
  bool windows() const { return system() == System::kWindows; }

  // The column of a row for this runner's system.
  template <typename T>
  const T& on_system(const T& on_linux, const T& on_windows) const {
    return windows() ? on_windows : on_linux;
  }

  // A run's whole output: the banner and title, then `body`, which is in
  // this run's encoding already (made with `says`).
  std::string output(const std::string& body) const { return says.header() + body; }

  // Runs zorarc, or zorarc-pack, as this runner does; `options.locale` is
  // replaced by the runner's.
  RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                RunOptions options = RunOptions()) const {
    options.locale = GetParam().locale;
    return GetParam().run(Program::kZorarc, args, cwd, options);
  }
  RunResult pack(const std::vector<std::string>& args, const std::string& cwd,
                 RunOptions options = RunOptions()) const {
    options.locale = GetParam().locale;
    return GetParam().run(Program::kPack, args, cwd, options);
  }

  // A text file as the programs write it (a list), from its lines ended
  // by "\n": CR LF on Windows.
  std::string text_file(const std::string& lines) const { return windows() ? crlf(lines) : lines; }

  // What the programs print in this runner's encoding and line ends.
  const Expected says;
};

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_RUNNERS_H_
