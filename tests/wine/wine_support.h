// Running a Windows build's programs under Wine from the end-to-end tests,
// in the environment tests/legs/windows.sh sets up: a Japanese locale, for
// ANSI code page 932, and a started WINEPREFIX.
#ifndef ZORARC_TESTS_WINE_WINE_SUPPORT_H_
#define ZORARC_TESTS_WINE_WINE_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace wine_support {

inline std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Runs `exe` under Wine with `args` in `cwd`. Arguments are UTF-8, as a
// Linux shell passes them; Wine hands them to the program in code page 932.
// The exit status of the program's -1 is 255.
inline test_support::RunResult run_under_wine(const char* exe, const std::vector<std::string>& args,
                                              const std::string& cwd) {
  test_support::RunOptions options;
  options.locale = environment_value("LC_ALL");
  options.command = {"/usr/bin/wine", exe};
  for (const char* name : {"LANG", "LOCPATH", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"}) {
    if (std::getenv(name) != nullptr) {
      options.environment.push_back(std::string(name) + "=" + environment_value(name));
    }
  }
  return test_support::run_zorarc(args, cwd, options);
}

// A suite that stops at once where Wine is not set up as the leg sets it up.
class WineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE("", environment_value("WINEPREFIX"))
        << "run through tests/legs/windows.sh, which sets up Wine";
    ASSERT_EQ(0U, environment_value("LC_ALL").rfind("ja_JP", 0))
        << "Wine needs a Japanese locale for code page 932";
  }
};

}  // namespace wine_support

#endif  // ZORARC_TESTS_WINE_WINE_SUPPORT_H_
