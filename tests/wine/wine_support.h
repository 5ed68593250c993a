// Shared by the tests that run a Windows build's zorarc.exe under Wine from
// the native build: Wine's environment and Windows spellings of Linux paths.
// What the program writes is in tests/support/expected_texts.h.
#ifndef ZORARC_TESTS_WINE_WINE_SUPPORT_H_
#define ZORARC_TESTS_WINE_WINE_SUPPORT_H_

#include <string>
#include <vector>

namespace wine_support {

// The variable's value, or "" when it is not set.
std::string environment_value(const char* name);

// The variables of the calling environment that Wine runs under, as
// "NAME=value": the locale, the prefix and Wine's own settings.
std::vector<std::string> wine_environment();

// The Windows spelling of a Linux path, on Wine's drive Z:.
std::string windows_path(const std::string& linux_path);

// Fails the test suite unless the environment is the one that
// tests/legs/windows.sh sets up: a started WINEPREFIX and a Japanese locale,
// so that Wine's ANSI code page is 932.
void expect_wine_environment();

}  // namespace wine_support

#endif  // ZORARC_TESTS_WINE_WINE_SUPPORT_H_
