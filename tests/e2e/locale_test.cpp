// The locale end to end: the encoding of the messages and of the member
// names, and how an archive path is split into the list file's name, under
// the C and POSIX locales, UTF-8, Shift_JIS and EUC-JP locales, and locales
// that are named but not installed. Paths are bytes, never converted.
//
// ja_JP.SJIS and ja_JP.eucJP are seldom installed: CTest's generated_locales
// test (tests/make-locales.sh) makes them first, in the directory that
// ZORARC_TEST_LOCPATH names, and the runs get it as LOCPATH.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/prelude.h"

namespace {

using test_support::generated_locales;

class Locales : public ::testing::Test {
 protected:
  void SetUp() override { test_support::expect_generated_locales(); }

  static test_support::RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                                     const std::vector<std::string>& environment) {
    RunOptions options;
    options.locale = "";
    options.environment = environment;
    options.environment.push_back("LOCPATH=" + generated_locales());
    return test_support::run_zorarc(args, cwd, options);
  }
};

// A locale as a user's environment gives it. Its language chooses the
// texts: C, POSIX and Japanese keep the program's own, any other (xx) gets
// English, in any codeset that can hold it.
struct Setting {
  const char* label;
  std::vector<std::string> environment;
  const char* encoding;       // of the messages
  bool shift_jis_lead_bytes;  // whether a Shift_JIS trail byte stays with its lead byte
  bool english;               // whether the messages are English
};

std::vector<Setting> settings() {
  return {
      {"C", {"LC_ALL=C"}, "CP932", false, false},
      {"POSIX", {"LC_ALL=POSIX"}, "CP932", false, false},
      {"C.UTF-8", {"LC_ALL=C.UTF-8"}, "UTF-8", false, false},
      {"ja_JP.SJIS", {"LC_ALL=ja_JP.SJIS"}, "CP932", true, false},
      {"ja_JP.SJIS through LANG alone", {"LANG=ja_JP.SJIS"}, "CP932", true, false},
      {"ja_JP.eucJP", {"LC_ALL=ja_JP.eucJP"}, "EUC-JP", false, false},
      // Not installed: setlocale fails, the codeset comes from the name.
      {"ja_YY.UTF-8", {"LC_ALL=ja_YY.UTF-8"}, "UTF-8", false, false},
      {"xx_YY.UTF-8", {"LC_ALL=xx_YY.UTF-8"}, "UTF-8", false, true},
      {"xx_YY.UTF-8 through LANG alone", {"LANG=xx_YY.UTF-8"}, "UTF-8", false, true},
      {"xx_YY.UTF-8 through LC_CTYPE alone", {"LC_CTYPE=xx_YY.UTF-8"}, "UTF-8", false, false},
      {"xx_YY.utf8@euro in LC_CTYPE, LC_ALL empty",
       {"LC_ALL=", "LC_CTYPE=xx_YY.utf8@euro", "LANG=C"},
       "UTF-8",
       false,
       false},
      {"xx_YY.eucJP", {"LC_ALL=xx_YY.eucJP"}, "EUC-JP", false, true},
      {"ja_YY.ISO-8859-1, which cannot hold the texts",
       {"LC_ALL=ja_YY.ISO-8859-1"},
       "CP932",
       false,
       false},
      // English needs ASCII alone; the names are converted as the Japanese
      // texts decide, here not at all.
      {"xx_YY.ISO-8859-1, which holds the English texts",
       {"LC_ALL=xx_YY.ISO-8859-1"},
       "CP932",
       false,
       true},
      // Names, numbers and figures are printed as ASCII amid the texts: a
      // codeset must keep ASCII as it is to take them, English or not.
      {"xx_YY.UTF-16, which widens ASCII", {"LANG=xx_YY.UTF-16"}, "CP932", false, false},
      {"xx_YY.IBM939, an EBCDIC codeset", {"LANG=xx_YY.IBM939"}, "CP932", false, true},
      {"xx_YY.GB18030, which keeps ASCII", {"LANG=xx_YY.GB18030"}, "GB18030", false, true},
      {"xx_YY.GBK, which keeps ASCII", {"LANG=xx_YY.GBK"}, "GBK", false, true},
      // Shift states would reach the names amid ASCII: the texts' own bytes,
      // or English, which is ASCII.
      {"xx_YY.ISO-2022-JP-3, which keeps shift states",
       {"LC_ALL=xx_YY.ISO-2022-JP-3"},
       "CP932",
       false,
       true},
      {"ja_YY.ISO-2022-JP-3, which keeps shift states",
       {"LC_ALL=ja_YY.ISO-2022-JP-3"},
       "CP932",
       false,
       false},
      {"LC_ALL=C before LANG=xx_YY.UTF-8", {"LC_ALL=C", "LANG=xx_YY.UTF-8"}, "CP932", false, false},
      // LANGUAGE comes first, except in the C locale.
      {"LANGUAGE=ja in xx_YY.UTF-8", {"LANG=xx_YY.UTF-8", "LANGUAGE=ja"}, "UTF-8", false, false},
      {"LANGUAGE=xx in C.UTF-8", {"LC_ALL=C.UTF-8", "LANGUAGE=xx"}, "UTF-8", false, false},
      {"LC_MESSAGES before LANG", {"LC_MESSAGES=xx_YY", "LANG=ja_JP.UTF-8"}, "UTF-8", false, true},
  };
}

// The list file lands in the current directory under the archive's base
// name, as the locale's own multibyte rule splits the path: no locale but
// a Shift_JIS one hides a '\\' in a character, and no character of any
// hides a '/' or a '.'.
TEST_F(Locales, MessagesAndListNamesFollowTheLocale) {
  struct Path {
    const char* label;
    std::string typed;           // the archive's path as given, from the current directory
    std::string list;            // the list file's name
    std::string shift_jis_list;  // the same under a Shift_JIS locale
  };
  const std::string a_utf8 = "\xE3\x81\x82";  // あ: its last byte is a Shift_JIS lead byte
  const std::string hyo_utf8 = "\xE8\xA1\xA8";
  const std::string a_sjis = "\x82\xA0";
  const std::string hyo_sjis = "\x95\x5C";  // 表: its trail byte is a backslash
  const Path paths[] = {
      {"ASCII", "X.ARC", "X.lst", "X.lst"},
      {"UTF-8", a_utf8 + ".arc", a_utf8 + ".lst", a_utf8 + ".lst"},
      {"UTF-8 in a UTF-8 directory", a_utf8 + "/X.ARC", "X.lst", "X.lst"},
      {"UTF-8 表", hyo_utf8 + ".ARC", hyo_utf8 + ".lst", hyo_utf8 + ".lst"},
      {"Shift_JIS", a_sjis + ".arc", a_sjis + ".lst", a_sjis + ".lst"},
      {"Shift_JIS 表", hyo_sjis + ".ARC", ".lst", hyo_sjis + ".lst"},
  };
  const std::string archive = packed_layout({{"A.TXT", "a"}});
  for (const Setting& setting : settings()) {
    SCOPED_TRACE(setting.label);
    const Expected says(setting.encoding, setting.english);
    for (const Path& path : paths) {
      SCOPED_TRACE(path.label);
      Sandbox box;
      Tree expected;
      const std::size_t slash = path.typed.find('/');
      if (slash != std::string::npos) {
        make_dir(box.file(path.typed.substr(0, slash)));
        expected[path.typed.substr(0, slash)] = dir_node();
      }
      write_file(box.file(path.typed), archive);
      expected[path.typed] = file_node(archive);
      const auto result = run({path.typed}, box.cwd(), setting.environment);
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(says.header() + says.list_summary(1), result.out);
      expected[setting.shift_jis_lead_bytes ? path.shift_jis_list : path.list] =
          file_node("0\tA.TXT\n");
      EXPECT_EQ(expected, tree_of(box.cwd()));
    }
  }
}

// A member's name is converted only in UTF-8 and EUC-JP (through
// EUC-JP-MS): shown and created there in that encoding, and everywhere else
// as its bytes, whatever the messages' encoding.
TEST_F(Locales, NamesFollowTheMessagesEncoding) {
  const std::string name = "\x95\x5C.TXT";
  const std::string archive = packed_layout({{name, "hyo"}});
  for (const Setting& setting : settings()) {
    SCOPED_TRACE(setting.label);
    const Expected says(setting.encoding, setting.english);
    Sandbox box;
    write_file(box.file("X.ARC"), archive);
    const auto result = run({"X.ARC", "*"}, box.cwd(), setting.environment);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(says.header() + says.extracting(name, 0, 1) + kDone + says.extract_summary(1),
              result.out);
    EXPECT_EQ((Tree{{"X.ARC", file_node(archive)}, {says.local(name), file_node("hyo")}}),
              tree_of(box.cwd()));
  }
}

// -x reads a pattern by the characters of the names it is matched
// against: where names convert, the locale's codeset's (a converted 表 is
// one character, whatever its bytes); elsewhere code page 932's, the
// stored bytes' own, so that 表's trail byte is no separator.
TEST_F(Locales, PatternsTakeTheNamesCharacters) {
  const std::string name = "\x95\x5C.TXT";
  const std::string archive = packed_layout({{name, "hyo"}, {"\x95\x5C\x95\x5C.TXT", "two"}});
  for (const Setting& setting : settings()) {
    SCOPED_TRACE(setting.label);
    const Expected says(setting.encoding, setting.english);
    for (const std::string& pattern : {std::string("?.TXT"), says.local(name)}) {
      SCOPED_TRACE(pattern);
      Sandbox box;
      write_file(box.file("X.ARC"), archive);
      const auto result = run({"-x", "X.ARC", pattern}, box.cwd(), setting.environment);
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(says.header() + says.extracting(name, 0, 2) + kDone + says.extract_summary(1),
                result.out);
      EXPECT_EQ((Tree{{"X.ARC", file_node(archive)}, {says.local(name), file_node("hyo")}}),
                tree_of(box.cwd()));
    }
  }
}

}  // namespace
