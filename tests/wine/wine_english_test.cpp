// zorarc.exe and zorarc-pack.exe on English Windows, standard output a
// pipe: Wine under an English locale, ANSI code page 1252, whose user
// interface language is English. The messages are the English texts, in
// code page 932 bytes like every text to a pipe (English is ASCII); the
// banner and the progress figures stay. LANGUAGE chooses over the
// interface's language, either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/end_to_end.h"
#include "tests/wine/wine_support.h"

namespace {

using test_support::Expected;
using test_support::file_node;
using test_support::packed_layout;
using test_support::TempDir;
using test_support::Tree;
using test_support::tree_of;
using test_support::write_file;

// Runs `exe` under Wine with `args` in `cwd`, under LC_ALL and LANG
// `locale`, and LANGUAGE `language` where it is not empty.
test_support::RunResult run_in(const std::string& locale, const std::string& language,
                               const std::string& exe, const std::vector<std::string>& args,
                               const std::string& cwd) {
  test_support::RunOptions options = wine_support::wine_options(exe);
  options.locale = locale;
  std::vector<std::string> environment;
  for (const std::string& variable : options.environment) {
    if (variable.rfind("LANG=", 0) != 0 && variable.rfind("LANGUAGE=", 0) != 0) {
      environment.push_back(variable);
    }
  }
  environment.push_back("LANG=" + locale);
  if (!language.empty()) {
    environment.push_back("LANGUAGE=" + language);
  }
  options.environment = environment;
  return test_support::run_zorarc(args, cwd, options);
}

test_support::RunResult run_english(const std::string& exe, const std::vector<std::string>& args,
                                    const std::string& cwd) {
  return run_in("en_US.UTF-8", "", exe, args, cwd);
}

const Expected& says() {
  static const Expected expected = Expected::windows_stream_in_english();
  return expected;
}

using WineEnglish = wine_support::WineSuite;

TEST_F(WineEnglish, UsageOfBothPrograms) {
  TempDir dir;
  const auto zorarc = run_english(ZORARC_WINDOWS_EXE, {}, dir.path());
  EXPECT_EQ(0, zorarc.status);
  EXPECT_EQ(says().header() + says().usage(), zorarc.out);
  const auto pack = run_english(ZORARC_WINDOWS_PACK_EXE, {"--help"}, dir.path());
  EXPECT_EQ(0, pack.status);
  EXPECT_EQ(says().pack_header() + says().pack_help(), pack.out);
}

// List, extract and pack back, as a user on English Windows goes round:
// English progress and summaries, the members as they were.
TEST_F(WineEnglish, RoundTripIsToldInEnglish) {
  const std::string archive = packed_layout({{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  TempDir dir;
  write_file(dir.file("G.ARC"), archive);
  const auto listed = run_english(ZORARC_WINDOWS_EXE, {"G.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(says().header() + says().list_summary(2), listed.out);
  const auto extracted = run_english(ZORARC_WINDOWS_EXE, {"G.ARC", "G.lst"}, dir.path());
  EXPECT_EQ(0, extracted.status);
  EXPECT_EQ(says().header() + says().extracting("A.TXT", 0, 2) + says().done() +
                says().extracting("B.TXT", 1, 2) + says().done() + says().extract_summary(2),
            extracted.out);
  const auto packed = run_english(ZORARC_WINDOWS_PACK_EXE, {"BACK.ARC", "@G.lst"}, dir.path());
  EXPECT_EQ(0, packed.status);
  EXPECT_EQ(says().packed({{"A.TXT", "alpha"}, {"B.TXT", "beta"}}), packed.out);
  EXPECT_EQ(archive, test_support::read_file(dir.file("BACK.ARC")));
}

// The list's form, told in English: a name that keeps the list in stored
// bytes, and a list saved as UTF-8 without its mark.
TEST_F(WineEnglish, ListFormsAreToldInEnglish) {
  TempDir dir;
  write_file(dir.file("N.ARC"), packed_layout({{"A.TXT", "alpha"}, {"\xED\x40", "nec"}}));
  const auto listed = run_english(ZORARC_WINDOWS_EXE, {"N.ARC"}, dir.path());
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(says().header() + says().list_summary(2) + says().list_in_shift_jis(1, "\xED\x40"),
            listed.out);
  write_file(dir.file("IN.lst"), "0\tA.TXT\r\n1\tÄ.TXT\r\n");
  const auto packed = run_english(ZORARC_WINDOWS_PACK_EXE, {"OUT.ARC", "@IN.lst"}, dir.path());
  EXPECT_EQ(test_support::kExitFailed, packed.status);
  EXPECT_EQ(says().pack_header() + says().list_without_mark("IN.lst"), packed.out);
}

TEST_F(WineEnglish, FailuresAreToldInEnglish) {
  TempDir dir;
  const auto not_arc = run_english(ZORARC_WINDOWS_EXE, {"DATA.DAT"}, dir.path());
  EXPECT_EQ(test_support::kExitFailed, not_arc.status);
  EXPECT_EQ(says().header() + says().not_arc(), not_arc.out);
  const auto missing = run_english(ZORARC_WINDOWS_EXE, {"NO.ARC"}, dir.path());
  EXPECT_EQ(test_support::kExitFailed, missing.status);
  EXPECT_EQ(says().header() + says().cannot_open("NO.ARC"), missing.out);
  EXPECT_EQ(Tree{}, tree_of(dir.path()));
}

// LANGUAGE comes before the interface's language: Japanese on English
// Windows, English on Japanese Windows.
TEST_F(WineEnglish, LanguageChoosesOverTheInterface) {
  TempDir dir;
  const auto japanese = run_in("en_US.UTF-8", "ja", ZORARC_WINDOWS_EXE, {}, dir.path());
  const Expected japanese_says = Expected::windows_stream();
  EXPECT_EQ(japanese_says.header() + japanese_says.usage(), japanese.out);
  const auto english = run_in("ja_JP.UTF-8", "en", ZORARC_WINDOWS_EXE, {}, dir.path());
  EXPECT_EQ(says().header() + says().usage(), english.out);
  const auto japanese_ui = run_in("ja_JP.UTF-8", "", ZORARC_WINDOWS_EXE, {}, dir.path());
  EXPECT_EQ(japanese_says.header() + japanese_says.usage(), japanese_ui.out);
}

}  // namespace
