// Shared by the Wine tests.
#include "tests/wine/wine_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/runners.h"

namespace wine_support {

// Builds the command, locale and environment for running a Windows program under Wine, then hands
// them to test_support::run_zorarc. Settings come from the calling process's environment, which
// expect_wine_environment checks for a prefix and a Japanese locale. An unset variable and an
// empty one both read as "" here.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::string> wine_environment() {
  std::vector<std::string> variables;
  variables.reserve(6);
  for (const char* name :
       {"LANG", "LANGUAGE", "LOCPATH", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"}) {
    const char* value = std::getenv(name);
    if (value != nullptr) {
      variables.push_back(std::string(name) + "=" + value);
    }
  }
  return variables;
}

test_support::RunOptions wine_options(const std::string& exe) {
  test_support::RunOptions options;
  // LC_ALL travels in this field; wine_environment does not list it.
  options.locale = environment_value("LC_ALL");
  options.command = {"/usr/bin/wine", exe};
  options.environment = wine_environment();
  return options;
}

namespace {

// Wine at a high load now and then starts no program at all: status 1 and
// nothing on standard output, which neither program gives (their statuses
// are 0 and 255, and the banner comes first). Such a run is run again, at
// most twice, and said so on standard error.
test_support::RunResult run_wine(const std::vector<std::string>& args, const std::string& cwd,
                                 const test_support::RunOptions& options) {
  test_support::RunResult result = test_support::run_zorarc(args, cwd, options);
  for (int again = 0; again < 2 && result.status == 1 && result.out.empty(); ++again) {
    std::fprintf(stderr, "wine started nothing (status 1, no output: %s); running it again\n",
                 result.err.c_str());
    result = test_support::run_zorarc(args, cwd, options);
  }
  return result;
}

}  // namespace

test_support::RunResult run_under_wine(const std::string& exe, const std::vector<std::string>& args,
                                       const std::string& cwd, const std::string& stdin_text) {
  test_support::RunOptions options = wine_options(exe);
  options.stdin_text = stdin_text;
  return run_wine(args, cwd, options);
}

namespace {

// The Windows build's zorarc.exe or zorarc-pack.exe under Wine, with the
// test's options but for the command, the locale and Wine's environment.
test_support::RunResult run_windows_program(test_support::Program program,
                                            const std::vector<std::string>& args,
                                            const std::string& cwd,
                                            const test_support::RunOptions& given) {
  expect_wine_environment();
  test_support::RunOptions options = given;
  const test_support::RunOptions wine = wine_options(
      program == test_support::Program::kPack ? ZORARC_WINDOWS_PACK_EXE : ZORARC_WINDOWS_EXE);
  options.locale = wine.locale;
  options.command = wine.command;
  options.environment.insert(options.environment.end(), wine.environment.begin(),
                             wine.environment.end());
  return run_wine(args, cwd, options);
}

}  // namespace

const test_support::Expected& says() {
  static const test_support::Expected expected = test_support::Expected::windows_stream();
  return expected;
}

std::string windows_path(const std::string& linux_path) {
  std::string out = "Z:";
  for (const char c : linux_path) {
    // "/tmp/a" becomes "Z:\tmp\a". Going byte by byte is sound for UTF-8, whose multibyte
    // characters never contain the byte of '/'.
    out += (c == '/') ? '\\' : c;
  }
  return out;
}

void expect_wine_environment() {
  ASSERT_NE("", environment_value("WINEPREFIX"))
      << "run through tests/legs/windows.sh, which sets up Wine";
  if (environment_value("ZORARC_TEST_CODE_PAGE").empty()) {
    ASSERT_EQ(0U, environment_value("LC_ALL").rfind("ja_JP", 0))
        << "Wine needs a Japanese locale for code page 932";
  }
}

}  // namespace wine_support

namespace test_support {

const std::vector<Runner>& wine_runners() {
  static const std::vector<Runner> runners = {
      {"Wine", System::kWindows, "", wine_support::run_windows_program}};
  return runners;
}

}  // namespace test_support
