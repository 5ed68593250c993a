// The console encodings and the generated locales.
#include "tests/support/locales.h"

#include <langinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "tests/support/expected_texts.h"

namespace test_support {

std::string generated_locales() {
  const char* dir = std::getenv("ZORARC_TEST_LOCPATH");  // NOLINT(concurrency-mt-unsafe)
  return dir != nullptr ? dir : "";
}

// Asked in a child process, which leaves the test's own locale and
// environment alone (and, ending with _exit, the C library's allocations
// for LOCPATH too, which it never frees).
bool locale_loads(const std::string& name, const std::string& codeset) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("LOCPATH", generated_locales().c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr);
    _exit(locale != nullptr && codeset == nl_langinfo_l(CODESET, locale) ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void expect_generated_locales() {
  ASSERT_NE("", generated_locales())
      << "ZORARC_TEST_LOCPATH is not set: run the tests through ctest, whose test "
         "generated_locales makes ja_JP.SJIS, ja_JP.eucJP and en_US.UTF-8 first";
  ASSERT_TRUE(locale_loads("ja_JP.SJIS", "SHIFT_JIS"))
      << "ja_JP.SJIS does not load from " << generated_locales();
  ASSERT_TRUE(locale_loads("ja_JP.eucJP", "EUC-JP"))
      << "ja_JP.eucJP does not load from " << generated_locales();
  ASSERT_TRUE(locale_loads(kEnglishLocale, "UTF-8"))
      << kEnglishLocale << " does not load from " << generated_locales();
}

const std::vector<std::string>& console_locales() {
  static const std::vector<std::string> locales = {"C", "C.UTF-8", kEnglishLocale};
  return locales;
}

std::string locale_label(const std::string& locale) {
  const Expected expected = Expected::for_locale(locale);
  return expected.english() ? "English" : expected.encoding() == "UTF-8" ? "Utf8" : "ShiftJis";
}

}  // namespace test_support
