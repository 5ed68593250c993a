// Shared by the tests that run a Windows build's zorarc.exe and
// zorarc-pack.exe under Wine from the native build: Wine's environment,
// the runs, Windows spellings of Linux paths and the name 表. What the
// programs write is in tests/support/expected_texts.h.
#ifndef ZORARC_TESTS_WINE_WINE_SUPPORT_H_
#define ZORARC_TESTS_WINE_WINE_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/end_to_end.h"
#include "tests/support/expected_texts.h"

namespace wine_support {

// 表 as Linux file names and a Linux command line hold it (UTF-8), and as
// the archive, the list file and the Windows program see it (code page
// 932): its trail byte is a backslash.
inline std::string hyo() { return "表"; }
inline std::string hyo_sjis() { return "\x95\x5C"; }

// The variable's value, or "" when it is not set.
std::string environment_value(const char* name);

// The variables of the calling environment that Wine runs under, as
// "NAME=value": the locale and the messages' language, the prefix and
// Wine's own settings.
std::vector<std::string> wine_environment();

// The options of a run of the Windows program `exe` under Wine.
test_support::RunOptions wine_options(const std::string& exe);

// Runs the Windows program `exe` under Wine with `args` in `cwd`, its
// standard output a pipe, and its standard input a pipe holding
// `stdin_text` (test_support::RunOptions), or the null device when that is
// empty. Arguments are UTF-8, as a Linux shell passes them; Wine hands them
// to the program in code page 932. The program's exit status -1 is
// test_support::kExitFailed.
test_support::RunResult run_under_wine(const std::string& exe, const std::vector<std::string>& args,
                                       const std::string& cwd, const std::string& stdin_text = "");

// What a run prints to a pipe: Shift_JIS, CR LF.
const test_support::Expected& says();

// The Windows spelling of a Linux path, on Wine's drive Z:.
std::string windows_path(const std::string& linux_path);

// Fails the test suite unless the environment is the one that
// tests/legs/windows.sh sets up: a started WINEPREFIX and a Japanese locale,
// so that Wine's ANSI code page is 932, or the locale of the page that
// ZORARC_TEST_CODE_PAGE names (tests/wine/CMakeLists.txt).
void expect_wine_environment();

// A suite of runs under Wine, which checks the environment first.
class WineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { expect_wine_environment(); }
};

}  // namespace wine_support

#endif  // ZORARC_TESTS_WINE_WINE_SUPPORT_H_
