// The locales of the end-to-end tests: the two console encodings that
// every suite runs under, and the Shift_JIS and EUC-JP locales that CTest
// generates for the locale tests.
#ifndef ZORARC_TESTS_SUPPORT_LOCALES_H_
#define ZORARC_TESTS_SUPPORT_LOCALES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// The two console encodings that every end-to-end test runs under: LC_ALL=C
// (Shift_JIS bytes) and LC_ALL=C.UTF-8 (UTF-8).
const std::vector<std::string>& console_locales();

// A name for a test instance run under `locale`: "ShiftJis" or "Utf8".
std::string locale_label(const std::string& locale);

// Where CTest's test generated_locales (tests/make-locales.sh) made
// ja_JP.SJIS and ja_JP.eucJP, which a machine seldom has installed: the
// directory that ZORARC_TEST_LOCPATH names, or "" when it is not set.
std::string generated_locales();

// Whether `name` loads from the generated locales with `codeset`.
bool locale_loads(const std::string& name, const std::string& codeset);

// Fails the test unless both generated locales load, saying why.
void expect_generated_locales();

// The instance name for INSTANTIATE_TEST_SUITE_P.
inline std::string encoding_name(const ::testing::TestParamInfo<std::string>& info) {
  return locale_label(info.param);
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_LOCALES_H_
