// The locales of the end-to-end tests: the two console encodings that
// every suite runs under, and the Shift_JIS, EUC-JP and English locales
// that CTest generates for the tests.
#ifndef ZORARC_TESTS_SUPPORT_LOCALES_H_
#define ZORARC_TESTS_SUPPORT_LOCALES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// The console locales that every end-to-end test runs under: LC_ALL=C
// (Shift_JIS bytes), LC_ALL=C.UTF-8 (UTF-8), both with the Japanese texts,
// and kEnglishLocale (UTF-8, English).
const std::vector<std::string>& console_locales();

// The locale of the runs in English: UTF-8, the messages from the English
// catalogue. A run under it gets LOCPATH, the generated locales.
constexpr char kEnglishLocale[] = "en_US.UTF-8";

// A name for a test instance run under `locale`: "ShiftJis", "Utf8" or
// "English".
std::string locale_label(const std::string& locale);

// Where CTest's test generated_locales (tests/make-locales.sh) made
// ja_JP.SJIS, ja_JP.eucJP and en_US.UTF-8, which a machine seldom has
// installed: the directory that ZORARC_TEST_LOCPATH names, or "" when it is
// not set.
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
