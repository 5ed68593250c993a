// zorarc-pack.exe end to end under Wine, as on a Japanese Windows console:
// names holding 表 typed on the command line (UTF-8 to Wine, code page 932
// to the program, 0x95 0x5C in the archive), CR LF list files, the round
// trip with zorarc.exe, refusals as Shift_JIS CR LF messages, and inputs
// changed in place or unreadable while they are packed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/end_to_end.h"
#include "tests/support/mirror_mount.h"
#include "tests/wine/wine_support.h"

namespace {

using test_support::kExitFailed;
using test_support::list_dir;
using test_support::Member;
using test_support::member_bytes;
using test_support::packed_layout;
using test_support::pattern;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;
using wine_support::hyo;
using wine_support::hyo_sjis;
using wine_support::run_under_wine;

RunResult pack(const std::vector<std::string>& args, const std::string& cwd) {
  return run_under_wine(ZORARC_WINDOWS_PACK_EXE, args, cwd);
}

RunResult zorarc(const std::vector<std::string>& args, const std::string& cwd) {
  return run_under_wine(ZORARC_WINDOWS_EXE, args, cwd);
}

// What a pipe gets from the Windows programs: Shift_JIS, CR LF.
const test_support::Expected kSjis = test_support::Expected::windows_stream();

using WinePack = wine_support::WineSuite;

TEST_F(WinePack, Usage) {
  TempDir dir;
  const RunResult run = pack({}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kSjis.pack_header() + kSjis.pack_usage(), run.out);
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST_F(WinePack, NamesHoldingHyoAsTypedAreStoredInShiftJis) {
  TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file(hyo()).c_str(), 0755));
  write_file(dir.file(hyo() + ".TXT"), "hyo");
  write_file(dir.file(hyo() + "/A.TXT"), "below hyo");
  write_file(dir.file("B.TXT"), "beta");
  const std::vector<Member> members = {
      {hyo_sjis() + ".TXT", "hyo"}, {hyo_sjis() + "\\A.TXT", "below hyo"}, {"B.TXT", "beta"}};
  // The archive is 表\表.ARC: its temporary file goes beside it, in 表, and
  // not where the 0x5C of 表 would put it were it read as a separator.
  const std::string archive = hyo() + "\\" + hyo() + ".ARC";
  const RunResult run = pack({archive, hyo() + ".TXT", hyo() + "\\A.TXT", "B.TXT"}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kSjis.packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(dir.file(hyo() + "/" + hyo() + ".ARC")));
  EXPECT_EQ((std::vector<std::string>{"B.TXT", hyo(), hyo() + ".TXT"}), list_dir(dir.path()));
  EXPECT_EQ((std::vector<std::string>{"A.TXT", hyo() + ".ARC"}), list_dir(dir.file(hyo())));
}

TEST_F(WinePack, CrLfListIsPackedInOrderOfItsNumbers) {
  TempDir dir;
  write_file(dir.file(hyo() + ".TXT"), "hyo");
  write_file(dir.file("A.TXT"), "alpha");
  write_file(dir.file("B.BIN"), pattern(3000));
  write_file(dir.file("IN.lst"), "2\tB.BIN\r\n\r\n0\t" + hyo_sjis() + ".TXT\r\n1\tA.TXT\r\n");
  const std::vector<Member> members = {
      {hyo_sjis() + ".TXT", "hyo"}, {"A.TXT", "alpha"}, {"B.BIN", pattern(3000)}};
  const RunResult run = pack({"OUT.ARC", "@IN.lst"}, dir.path());
  EXPECT_EQ(0, run.status);
  // The progress figures of B.BIN, "( 0%)\r(34%)\r", end in a lone CR.
  EXPECT_EQ(kSjis.packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(dir.file("OUT.ARC")));
}

TEST_F(WinePack, RoundTripWithZorarc) {
  TempDir dir;
  const std::string original = packed_layout({{"A.TXT", "alpha"},
                                              {hyo_sjis() + ".TXT", "hyo"},
                                              {"ABCDEFGH.BIN", pattern(5000)},
                                              {"EMPTY", ""},
                                              {hyo_sjis() + "\x83\x5C", "hyo and so"}});
  write_file(dir.file("A.ARC"), original);
  ASSERT_EQ(0, zorarc({"A.ARC"}, dir.path()).status);
  ASSERT_EQ(0, zorarc({"A.ARC", "A.lst"}, dir.path()).status);
  const RunResult run = pack({"B.ARC", "@A.lst"}, dir.path());
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_EQ(original, read_file(dir.file("B.ARC")));
}

TEST_F(WinePack, RefusalsAreShiftJisCrLfMessages) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"not .arc", {"OUT.DAT", "A.TXT"}, kSjis.not_arc()},
      {"a space", {"OLD.ARC", "A B"}, kSjis.bad_name("A B")},
      {"a parent step with a backslash", {"OLD.ARC", "..\\A.TXT"}, kSjis.bad_name("..\\A.TXT")},
      {"a device name", {"OLD.ARC", "NUL"}, kSjis.bad_name("NUL")},
      {"a drive", {"OLD.ARC", "C:A.TXT"}, kSjis.bad_name("C:A.TXT")},
      {"the archive in another letter case",
       {"OLD.ARC", "A.TXT", "old.arc"},
       kSjis.packing_itself("old.arc")},
      {"a directory", {"OLD.ARC", hyo()}, kSjis.not_regular(hyo_sjis())},
      {"missing file holding hyo",
       {"OLD.ARC", hyo() + ".NO"},
       kSjis.cannot_open(hyo_sjis() + ".NO")},
      {"a bad line of a CR LF list", {"OLD.ARC", "@BAD.lst"}, kSjis.list_bad_line("BAD.lst", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    write_file(dir.file("A B"), "a space");
    ASSERT_EQ(0, mkdir(dir.file(hyo()).c_str(), 0755));
    const std::string old = packed_layout({{"OLD", "the archive before"}});
    write_file(dir.file("OLD.ARC"), old);
    write_file(dir.file("BAD.lst"), "0\tA.TXT\r\n1 A B\r\n");
    const std::vector<std::string> before = list_dir(dir.path());
    const RunResult run = pack(c.args, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(kSjis.pack_header() + c.message, run.out);
    EXPECT_EQ(before, list_dir(dir.path()));
    EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
  }
}

// Windows holds an input to its size and last write time, which
// GetFileInformationByHandle gives: a rewrite in place is refused, a change
// of mode alone (which moves no write time) is not, and a read that fails
// is told apart from a change. The input is served by a FUSE mount of the
// test's own (mirror_mount.h), whose read after the first MiB waits while
// the test changes the file behind it.
TEST_F(WinePack, InputChangedInPlaceOrUnreadable) {
  constexpr std::int64_t kSize = 3 << 20;
  const std::string old_bytes = member_bytes(kSize, 2);
  const std::string new_bytes = member_bytes(kSize, 9);
  enum class Outcome { kPacked, kChanged, kUnreadable };
  struct Case {
    const char* label;
    std::function<int(const std::string& path)> act;
    Outcome outcome;
  };
  const Case cases[] = {
      {"rewritten in place at its size",
       [&](const std::string& path) {
         test_support::overwrite_file(path, new_bytes);
         test_support::set_time_forward(path);
         return 0;
       },
       Outcome::kChanged},
      {"its mode changed", [](const std::string& path) { return chmod(path.c_str(), 0600); },
       Outcome::kPacked},
      {"a read fails", [](const std::string& /*path*/) { return -EIO; }, Outcome::kUnreadable},
  };
  const std::string input = "M\\B.BIN";
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {input, old_bytes}};
  const std::string old = packed_layout({{"OLD", "the archive before"}});
  const std::string started = kSjis.pack_header() + kSjis.packing("A.TXT", 0, 2) + kSjis.done() +
                              kSjis.packing(input, 1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    TempDir source;
    write_file(dir.file("A.TXT"), "alpha");
    write_file(dir.file("OLD.ARC"), old);
    ASSERT_EQ(0, mkdir(dir.file("M").c_str(), 0755));
    const std::string path = source.file("B.BIN");
    write_file(path, old_bytes);
    mirror_mount::ReadRecord reads;
    RunResult run{};
    {
      mirror_mount::MirrorMount mount(source.path(), dir.file("M"),
                                      mirror_mount::act_at(
                                          "/B.BIN", 1 << 20, [&] { return c.act(path); }, &reads));
      if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs /dev/fuse and mount "
                        "rights)";
      }
      run = pack({"OLD.ARC", "A.TXT", input}, dir.path());
    }
    EXPECT_FALSE(reads.act_failed);
    switch (c.outcome) {
      case Outcome::kPacked:
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(kSjis.packed(members), run.out);
        EXPECT_EQ(packed_layout(members), read_file(dir.file("OLD.ARC")));
        break;
      case Outcome::kChanged: {
        EXPECT_EQ(kExitFailed, run.status);
        const std::string whole = kSjis.whole_member_lines(kSize);
        const std::string figures = whole.substr(0, whole.size() - kSjis.done().size());
        EXPECT_EQ(started + figures + kSjis.changed(input), run.out);
        EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
        break;
      }
      case Outcome::kUnreadable:
        EXPECT_EQ(kExitFailed, run.status);
        EXPECT_EQ(started + kSjis.text(test_support::progress_lines(kSize, reads.first_failed)) +
                      kSjis.cannot_read(input),
                  run.out);
        EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
        break;
    }
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "M", "OLD.ARC"}), list_dir(dir.path()));
    EXPECT_EQ((std::vector<std::string>{"B.BIN"}), list_dir(source.path()));
  }
}

}  // namespace
