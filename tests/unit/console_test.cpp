// Messages as console_print() writes them: each conversion filled from its
// argument, text arguments of every kind with control bytes replaced and cut
// at a character boundary of their own encoding, member names converted
// where the locale converts them, under the locale a run starts in. Each case runs in a child
// process, whose standard output is a pipe the test reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/end_to_end.h"

namespace {

constexpr char kBracketed[] = "[%s]\n";
constexpr char kNumbers[] = "%d/%d %2.2f 100%%\n";
constexpr const char* kTexts[] = {kBracketed, kNumbers};

// What `print` writes in a run started under LC_ALL=`locale`.
std::string output_of(const std::string& locale, const std::function<void()>& print) {
  return test_support::output_of_child([&] {
    setenv("LC_ALL", locale.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    begin_run(kTexts, sizeof kTexts / sizeof kTexts[0]);
    print();
    return console_close() ? 0 : 1;
  });
}

std::string bracketed(const std::string& shown) { return "[" + shown + "]\n"; }

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

TEST(ConsolePrint, NumbersAndThePercentSign) {
  EXPECT_EQ("7/-3 1.00 100%\n", output_of("C", [] { console_print(kNumbers, {7, -3, 1.0}); }));
}

TEST(ConsolePrint, AnArgumentMissingOrOfAnotherTypeShowsNothing) {
  EXPECT_EQ("[]\n", output_of("C", [] { console_print(kBracketed); }));
  EXPECT_EQ("[]\n", output_of("C", [] { console_print(kBracketed, {5}); }));
  EXPECT_EQ("/  100%\n", output_of("C", [] { console_print(kNumbers, {user_path("x")}); }));
}

// Every kind of text, in a run whose locale is `locale`: the bytes a message
// shows for `text`.
struct TextCase {
  const char* label;
  const char* locale;
  TextKind kind;
  std::string text;
  std::string shown;
};

TEST(ConsolePrint, TextsShowTheirBytesControlBytesReplacedAndLongOnesCut) {
  const std::string hyo = "\x95\x5c";         // 表 in code page 932, its trail byte a backslash
  const std::string a_utf8 = "\xE3\x81\x82";  // あ in UTF-8
  const std::vector<TextCase> cases = {
      {"plain path", "C", TextKind::kUserPath, "DATA.ARC", "DATA.ARC"},
      {"control bytes", "C", TextKind::kPackInput, "a\x1b[2Jb\x7f\n", "a?[2Jb??"},
      {"exactly the limit", "C", TextKind::kUserPath, std::string(256, 'p'), std::string(256, 'p')},
      {"one byte over", "C", TextKind::kUserPath, std::string(257, 'p'),
       std::string(256, 'p') + "..."},
      {"a member name cut by code page 932, then converted", "C.UTF-8", TextKind::kMemberName,
       "x" + repeated(hyo, 200), "x" + repeated("\xE8\xA1\xA8", 127) + "..."},
      {"a member name as its bytes in C", "C", TextKind::kMemberName, "x" + repeated(hyo, 200),
       "x" + repeated(hyo, 127) + "..."},
      // Each byte that is no part of a converted character shows as '?':
      // 85 40 is a pair without a character, 81 before a space a lead byte
      // alone, and 0x80, 0xA0 and 0xFD no character at all.
      {"a member name that is not all code page 932", "C.UTF-8", TextKind::kMemberName,
       hyo + "\x85\x40\x81 \x80\xA0\xFD" + hyo + "\x95", "\xE8\xA1\xA8??? ???\xE8\xA1\xA8?"},
      {"a control byte amid a member name's characters", "C.UTF-8", TextKind::kMemberName,
       "\x1B" + hyo + "\x1B\x95", "?\xE8\xA1\xA8??"},
      {"a pack input stays its bytes", "C.UTF-8", TextKind::kPackInput, hyo + "\x80", hyo + "\x80"},
      {"a path by the locale's characters", "C.UTF-8", TextKind::kUserPath, repeated(a_utf8, 100),
       repeated(a_utf8, 85) + "..."},
      {"a pack input by the locale's characters", "C.UTF-8", TextKind::kPackInput,
       "ab" + repeated(a_utf8, 100), "ab" + repeated(a_utf8, 84) + "..."},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = output_of(
        c.locale, [&c] { console_print(kBracketed, {MessageArg(c.kind, c.text.c_str())}); });
    EXPECT_EQ(bracketed(c.shown), out);
  }
}

}  // namespace
