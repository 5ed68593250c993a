// The languages the user asks for, as the environment gives them, and a
// catalogue's texts shown in place of the program's own in the console's
// encoding. Each case runs in a child process of its own environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/end_to_end.h"

namespace {

constexpr char kOwn[] = "\x83t\x83@\x83\x43\x83\x8B[%s] %d\n";  // ファイル[%s] %d
constexpr const char* kTexts[] = {kOwn};

// Clears the variables that name a locale or a language, then sets `set`.
void set_environment(const std::vector<std::string>& set) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"}) {
    unsetenv(name);  // NOLINT(concurrency-mt-unsafe)
  }
  for (const std::string& variable : set) {
    const std::size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(),  // NOLINT(concurrency-mt-unsafe)
           variable.substr(equals + 1).c_str(), 1);
  }
}

TEST(UserLanguages, FollowGettextsOrderOutsideTheCLocale) {
  const struct {
    const char* label;
    std::vector<std::string> environment;
    const char* languages;
  } cases[] = {
      {"nothing set", {}, ""},
      {"C", {"LANG=C"}, ""},
      {"POSIX", {"LC_ALL=POSIX"}, ""},
      {"C.UTF-8", {"LC_ALL=C.UTF-8"}, ""},
      {"LANGUAGE in the C locale", {"LANGUAGE=en", "LANG=C.UTF-8"}, ""},
      {"LANGUAGE with no locale", {"LANGUAGE=en"}, ""},
      {"LANG", {"LANG=en_US.UTF-8"}, "en_US.UTF-8"},
      {"LC_MESSAGES before LANG", {"LC_MESSAGES=fr_FR", "LANG=en_US.UTF-8"}, "fr_FR"},
      {"LC_ALL before LC_MESSAGES", {"LC_ALL=de_DE", "LC_MESSAGES=fr_FR"}, "de_DE"},
      {"LC_ALL=C before LANG", {"LC_ALL=C", "LANG=en_US.UTF-8"}, ""},
      {"an empty LC_ALL is not set", {"LC_ALL=", "LANG=en_US.UTF-8"}, "en_US.UTF-8"},
      {"LC_CTYPE names no language", {"LC_CTYPE=en_US.UTF-8"}, ""},
      {"LANGUAGE before the locale", {"LANGUAGE=ja:en", "LANG=en_US.UTF-8"}, "ja:en"},
      {"an empty LANGUAGE", {"LANGUAGE=", "LANG=fr_FR.UTF-8"}, "fr_FR.UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = test_support::output_of_child([&] {
      set_environment(c.environment);
      char languages[64];
      user_languages(languages, sizeof languages);
      std::fputs(languages, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    });
    EXPECT_EQ(c.languages, out);
  }
}

// What a run started under LC_ALL=`locale` prints of kOwn, with `shown` in
// its place, and whether the console took it.
std::string shown_under(const std::string& locale, const char* shown) {
  return test_support::output_of_child([&] {
    set_environment({"LC_ALL=" + locale});
    begin_run(kTexts, 1);
    const char* shown_texts[] = {shown};
    const bool taken = console_show_texts(kTexts, shown_texts, 1);
    console_print(kOwn, {user_path("a"), 7});
    console_print(taken ? "taken\n" : "refused\n");
    return console_close() ? 0 : 1;
  });
}

TEST(ShownTexts, ComeInTheConsolesEncodingOrNotAtAll) {
  const struct {
    const char* locale;
    const char* shown;
    std::string out;
  } cases[] = {
      {"C.UTF-8", "File [%s] %d\n", "File [a] 7\ntaken\n"},
      {"C.UTF-8", "Fichier « %s » %d\n", "Fichier « a » 7\ntaken\n"},
      // ASCII, and a codeset named but not installed, ISO-8859-1.
      {"C", "File [%s] %d\n", "File [a] 7\ntaken\n"},
      {"xx_YY.ISO-8859-1", "Fichier « %s » %d\n", "Fichier \xAB a \xBB 7\ntaken\n"},
      // What the codeset cannot hold leaves the program's own texts.
      {"C", "Fichier « %s » %d\n", "\x83t\x83@\x83\x43\x83\x8B[a] 7\nrefused\n"},
      {"xx_YY.UTF-16", "File [%s] %d\n", "\x83t\x83@\x83\x43\x83\x8B[a] 7\nrefused\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ": " + c.shown);
    EXPECT_EQ(c.out, shown_under(c.locale, c.shown));
  }
}

}  // namespace
