// Member names in runs that convert them, on POSIX: the local name of a
// stored name, the stored name of an input, and the unsafe-name verdict,
// which must be that of the stored bytes. A run converts names once
// begin_run() has chosen the locale's codeset, so each case runs in a child
// process started under its locale, which sends its results back through a
// pipe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/linux/run_encoding.h"
#include "platform/member_names.h"
#include "platform/member_path.h"
#include "tests/support/end_to_end.h"

namespace {

// What `work` returns in a run started under LC_ALL=`locale`.
std::string in_run(const std::string& locale, const std::function<std::string()>& work) {
  return test_support::output_of_child([&] {
    setenv("LC_ALL", locale.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    begin_run(nullptr, 0);
    const std::string result = work();
    return std::fwrite(result.data(), 1, result.size(), stdout) == result.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
  });
}

std::string local_name(const std::string& stored) {
  char local[kMaxLocalNameBytes];
  const std::size_t length = member_local_name(stored.c_str(), local);
  return std::string(local, length);
}

constexpr char kHyo[] = "\x95\x5C";  // 表, its trail byte a backslash

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

struct LocalCase {
  const char* label;
  const char* locale;
  std::string stored;
  std::string local;
};

// GB18030 is named but not installed: its codeset comes from the name, as
// the messages' does, and it makes a half-width katakana byte four.
TEST(LocalNames, ConvertedWhereTheMessagesAreAndKeptWhereTheyCannotBe) {
  const std::string hyo = kHyo;
  const std::string katakana(12, '\xB1');  // ｱ twelve times
  const LocalCase cases[] = {
      {"C: bytes", "C", hyo + ".TXT", hyo + ".TXT"},
      {"UTF-8", "C.UTF-8", hyo + ".TXT", "\xE8\xA1\xA8.TXT"},
      {"UTF-8, a directory part", "C.UTF-8", "d/" + hyo, "d/\xE8\xA1\xA8"},
      {"UTF-8, twelve katakana", "C.UTF-8", katakana, repeated("\xEF\xBD\xB1", 12)},
      {"UTF-8, a lead byte that ends the name", "C.UTF-8", "A\x95", "A\x95"},
      {"UTF-8, no code page 932 at all", "C.UTF-8", "\x80\xA0\xFD", "\x80\xA0\xFD"},
      {"UTF-8, a control character converts", "C.UTF-8", "\x1B" + hyo, "\x1B\xE8\xA1\xA8"},
      {"EUC-JP, through EUC-JP-MS, which has NEC row 13", "xx_YY.eucJP", "\x87\x40", "\xAD\xA1"},
      {"ujis, the same", "xx_YY.ujis", "\x87\x40", "\xAD\xA1"},
      {"EUC-JP-MS", "xx_YY.eucJP-ms", hyo, "\xC9\xBD"},
      // Codesets that read some code page 932 codes as others, or make
      // characters of 0x5C inside: names keep their bytes both ways.
      {"GB18030: bytes", "xx_YY.GB18030", katakana, katakana},
      {"GBK: bytes", "xx_YY.GBK", "\xD6\xD0.TXT", "\xD6\xD0.TXT"},
      {"a codeset that cannot hold the texts: bytes", "xx_YY.ISO-8859-1", hyo, hyo},
      {"a codeset with shift states: bytes", "xx_YY.ISO-2022-JP-3",
       "\xB1\xAF"
       "X",
       "\xB1\xAF"
       "X"},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.local, in_run(c.locale, [&c] { return local_name(c.stored); }));
  }
}

// The verdict on the local name is the verdict on the stored bytes: only
// '/' separates, and no character of a converted name hides a '/' or a '.'.
TEST(LocalNames, TheUnsafeVerdictIsThatOfTheStoredBytes) {
  const std::string hyo = kHyo;
  const std::vector<std::string> names = {
      hyo + ".TXT", hyo + "/..",         "../" + hyo, "/" + hyo,   hyo + "/" + hyo,
      hyo + "..",   "\x83\x5C/../x",     "\x81\x2F",  "\x81/..",   "\xB1/../\xB2",
      "..\x95",     std::string(1, '.'), "\x80/..",   "\x1B/../A", "a/\x95\x5C\x2E\x2E",
  };
  auto verdicts = [&names] {
    std::string out;
    for (const std::string& name : names) {
      out += member_path_verdict(name.c_str()) == PathVerdict::kUnsafe ? 'U' : '-';
    }
    return out;
  };
  const std::string expected = "-UUU--U-UU--UU-";
  EXPECT_EQ(expected, in_run("C", verdicts));
  EXPECT_EQ(expected, in_run("C.UTF-8", verdicts));
  EXPECT_EQ(expected, in_run("xx_YY.GB18030", verdicts));
}

// Names convert only where every code page 932 character comes back whole
// and none holds a separator byte, whatever the spelling of the codeset.
TEST(RunEncoding, NamesConvertToUtf8AndEucJpAlone) {
  const struct {
    const char* codeset;
    const char* names;
  } cases[] = {
      {"UTF-8", "UTF-8"},        {"utf8", "UTF-8"},           {"Utf_8", "UTF-8"},
      {"EUC-JP", "EUC-JP-MS"},   {"eucJP", "EUC-JP-MS"},      {"ujis", "EUC-JP-MS"},
      {"eucJP-ms", "EUC-JP-MS"}, {"EUC_JP_MS", "EUC-JP-MS"},  {"GBK", nullptr},
      {"GB18030", nullptr},      {"ISO-2022-JP", nullptr},    {"ISO-8859-1", nullptr},
      {"SHIFT_JIS", nullptr},    {"ANSI_X3.4-1968", nullptr}, {"", nullptr},
      {"UTF-16", nullptr},       {"eucKR", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset);
    const char* names = name_codeset_of(c.codeset);
    EXPECT_STREQ(c.names == nullptr ? "(bytes)" : c.names, names == nullptr ? "(bytes)" : names);
  }
}

struct StoredCase {
  const char* label;
  const char* locale;
  std::string input;
  std::size_t capacity;
  int result;
  std::string stored;
};

std::string stored_name(const StoredCase& c) {
  std::string stored(c.capacity, '\x7F');
  std::size_t length = 0;
  const int result = stored_member_name(c.input.c_str(), &stored[0], c.capacity, &length);
  return std::to_string(result) + ":" + (result == kStoredNameMade ? stored.substr(0, length) : "");
}

TEST(StoredNames, TheCodePage932FormOfAnInput) {
  const std::string hyo = kHyo;
  const StoredCase cases[] = {
      {"C: bytes", "C", "\xE8\xA1\xA8", 7, kStoredNameMade, "\xE8\xA1\xA8"},
      {"UTF-8 text", "C.UTF-8", "\xE8\xA1\xA8.TXT", 15, kStoredNameMade, hyo + ".TXT"},
      {"UTF-8, not text: the bytes", "C.UTF-8", "\x95\x5C.TXT", 13, kStoredNameMade,
       "\x95\x5C.TXT"},
      {"UTF-8, an empty name", "C.UTF-8", "", 1, kStoredNameMade, ""},
      {"UTF-8, a character that code page 932 lacks", "C.UTF-8", "\xC3\xA9", 5,
       kStoredNameNotShiftJis, ""},
      {"UTF-8, the yen sign, which would come back a backslash", "C.UTF-8", "\xC2\xA5", 5,
       kStoredNameNotShiftJis, ""},
      {"UTF-8, the fullwidth yen sign, which comes back", "C.UTF-8", "\xEF\xBF\xA5", 7,
       kStoredNameMade, "\x81\x8F"},
      {"UTF-8, room for all but the NUL", "C.UTF-8", "\xE8\xA1\xA8\xE8\xA1\xA8", 4,
       kStoredNameTooLong, ""},
      {"UTF-8, kept bytes without the room", "C.UTF-8", "\x80\x80", 2, kStoredNameTooLong, ""},
      // Text of a codeset that names do not convert to keeps its bytes, as
      // extraction there keeps the stored bytes.
      {"GB18030: the bytes", "xx_YY.GB18030", "\xB1\xED", 5, kStoredNameMade, "\xB1\xED"},
      {"GBK: the bytes", "xx_YY.GBK", "\xD6\xD0.TXT", 7, kStoredNameMade, "\xD6\xD0.TXT"},
      {"EUC-JP text, through EUC-JP-MS", "xx_YY.eucJP", "\xAD\xA1", 3, kStoredNameMade, "\x87\x40"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(std::to_string(c.result) + ":" + c.stored,
              in_run(c.locale, [&c] { return stored_name(c); }));
  }
}

}  // namespace
