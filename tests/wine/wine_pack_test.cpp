// zorarc-pack.exe end to end under Wine, as on a Japanese Windows console:
// names holding 表 typed on the command line (UTF-8 to Wine, code page 932
// to the program, 0x95 0x5C in the archive), CR LF list files and those an
// editor saves (--help and --version are in wine_e2e_test.cpp), the round
// trip with zorarc.exe, refusals as Shift_JIS CR LF messages, read-only
// targets kept, nodes of another kind refused, no temporary file left by a
// run that is killed, inputs changed in place or unreadable while they
// are packed, and -u.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/mirror_mount.h"
#include "tests/support/prelude.h"
#include "tests/wine/wine_support.h"

namespace {

using wine_support::hyo;
using wine_support::hyo_sjis;
using wine_support::run_under_wine;

RunResult pack(const std::vector<std::string>& args, const std::string& cwd) {
  return run_under_wine(ZORARC_WINDOWS_PACK_EXE, args, cwd);
}

RunResult zorarc(const std::vector<std::string>& args, const std::string& cwd) {
  return run_under_wine(ZORARC_WINDOWS_EXE, args, cwd);
}

using wine_support::says;

using WinePack = wine_support::WineSuite;

TEST_F(WinePack, Usage) {
  TempDir dir;
  const RunResult run = pack({}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says().pack_header() + says().pack_usage(), run.out);
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

// Over an existing archive, a member that no new one has by name is not
// dropped unasked; names are one here whatever the letters' case.
TEST_F(WinePack, PackingOverAnArchiveNeverDropsMembersUnasked) {
  const std::string old = packed_layout({{"A.TXT", "old a"}, {"B.TXT", "old b"}});
  const std::vector<Member> a = {{"A.TXT", "alpha"}};
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string refusal;         // after the banner; empty when packed
    std::vector<Member> packed;  // what OLD.ARC then holds
  };
  const Case cases[] = {
      {"one member would go",
       {"OLD.ARC", "A.TXT"},
       says().members_would_go("OLD.ARC", 1, "B.TXT"),
       {}},
      {"kept in another case",
       {"OLD.ARC", "a.txt", "b.txt"},
       "",
       {{"a.txt", "alpha"}, {"b.txt", "beta"}}},
      {"--replace drops members", {"--replace", "OLD.ARC", "A.TXT"}, "", a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    write_file(dir.file("B.TXT"), "beta");
    write_file(dir.file("OLD.ARC"), old);
    const RunResult run = pack(c.args, dir.path());
    if (c.refusal.empty()) {
      EXPECT_EQ(0, run.status);
      EXPECT_EQ(says().packed(c.packed), run.out);
      EXPECT_EQ(packed_layout(c.packed), read_file(dir.file("OLD.ARC")));
    } else {
      EXPECT_EQ(kExitFailed, run.status);
      EXPECT_EQ(says().pack_header() + c.refusal, run.out);
      EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
    }
  }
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
  EXPECT_EQ(says().packed(members), run.out);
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
  EXPECT_EQ(says().packed(members), run.out);
  EXPECT_EQ(packed_layout(members), read_file(dir.file("OUT.ARC")));
}

// As Notepad saves a list: "UTF-8 with BOM", CR LF, and the TABs an editor
// turned into spaces.
TEST_F(WinePack, ListAsAnEditorSavesIt) {
  TempDir dir;
  const std::string list =
      "\xEF\xBB\xBF"
      "1    B.BIN  \r\n0 A.TXT\r\n";
  write_file(dir.file("A.TXT"), "alpha");
  write_file(dir.file("B.BIN"), pattern(3000));
  write_file(dir.file("IN.lst"), list);
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {"B.BIN", pattern(3000)}};
  const RunResult run = pack({"OUT.ARC", "@IN.lst"}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says().packed(members), run.out);
  const test_support::Tree tree = {{"A.TXT", file_node("alpha")},
                                   {"B.BIN", file_node(pattern(3000))},
                                   {"IN.lst", file_node(list)},
                                   {"OUT.ARC", file_node(packed_layout(members))}};
  EXPECT_EQ(tree, test_support::tree_of(dir.path()));
}

// "@-" reads the list from standard input, as bytes: CR LF and the mark
// as in a file.
TEST_F(WinePack, ListFromStandardInput) {
  TempDir dir;
  write_file(dir.file("A.TXT"), "alpha");
  write_file(dir.file("B.BIN"), pattern(3000));
  const std::vector<Member> members = {{"A.TXT", "alpha"}, {"B.BIN", pattern(3000)}};
  const RunResult run =
      wine_support::run_under_wine(ZORARC_WINDOWS_PACK_EXE, {"OUT.ARC", "@-"}, dir.path(),
                                   "\xEF\xBB\xBF"
                                   "1\tB.BIN\r\n0 A.TXT\r\n");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(says().packed(members), run.out);
  const test_support::Tree tree = {{"A.TXT", file_node("alpha")},
                                   {"B.BIN", file_node(pattern(3000))},
                                   {"OUT.ARC", file_node(packed_layout(members))}};
  EXPECT_EQ(tree, test_support::tree_of(dir.path()));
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
      {"not .arc", {"OUT.DAT", "A.TXT"}, says().not_arc()},
      {"a trailing space", {"OLD.ARC", "A "}, says().bad_name("A ")},
      {"a parent step with a backslash",
       {"OLD.ARC", "..\\A.TXT"},
       says().unsafe_to_store("..\\A.TXT")},
      {"a device name", {"OLD.ARC", "NUL"}, says().unsafe_to_store("NUL")},
      {"a drive", {"OLD.ARC", "C:A.TXT"}, says().unsafe_to_store("C:A.TXT")},
      {"an absolute path", {"OLD.ARC", "C:\\A.TXT"}, says().unsafe_to_store("C:\\A.TXT")},
      {"13 bytes", {"OLD.ARC", "ABCDEFGHI.TXT"}, says().name_too_long("ABCDEFGHI.TXT")},
      {"a list without its @", {"OLD.ARC", "GOOD.lst"}, says().list_given_as_file("GOOD.lst")},
      {"the archive in another letter case",
       {"OLD.ARC", "A.TXT", "old.arc"},
       says().packing_itself("old.arc")},
      // A folder is an input: this one holds nothing to pack.
      {"an empty folder", {"OLD.ARC", hyo()}, says().nothing_to_pack()},
      {"missing file holding hyo",
       {"OLD.ARC", hyo() + ".NO"},
       says().cannot_open(hyo_sjis() + ".NO")},
      {"a bad line of a CR LF list", {"OLD.ARC", "@BAD.lst"}, says().list_bad_line("BAD.lst", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    write_file(dir.file("A B"), "a space");
    ASSERT_EQ(0, mkdir(dir.file(hyo()).c_str(), 0755));
    const std::string old = packed_layout({{"OLD", "the archive before"}});
    write_file(dir.file("OLD.ARC"), old);
    write_file(dir.file("BAD.lst"), "0\tA.TXT\r\n1x A B\r\n");
    write_file(dir.file("GOOD.lst"), "0\tA.TXT\r\n");
    const std::vector<std::string> before = list_dir(dir.path());
    // Over the old archive by request: each refusal is the input's own.
    std::vector<std::string> args = {"--replace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = pack(args, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(says().pack_header() + c.message, run.out);
    EXPECT_EQ(before, list_dir(dir.path()));
    EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
  }
}

// A file that Wine shows as read-only (no write bit: the read-only
// attribute) is not replaced, the archive nor the list file; one with a
// write bit is.
TEST_F(WinePack, ReadOnlyTargetIsKept) {
  const std::string old = packed_layout({{"OLD", "the archive before"}});
  struct Case {
    const char* label;
    bool pack;  // else zorarc lists SRC.ARC into SRC.lst
    unsigned mode;
    bool replaced;
  };
  const Case cases[] = {
      {"archive 0444", true, 0444, false},
      {"archive 0644", true, 0644, true},
      {"list 0444", false, 0444, false},
      {"list 0644", false, 0644, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    write_file(dir.file("SRC.ARC"), packed_layout({{"A.TXT", "alpha"}}));
    const std::string target = c.pack ? "OLD.ARC" : "SRC.lst";
    write_file(dir.file(target), old);
    ASSERT_EQ(0, chmod(dir.file(target).c_str(), c.mode));
    const RunResult run = c.pack ? pack({"--replace", "OLD.ARC", "A.TXT"}, dir.path())
                                 : zorarc({"SRC.ARC"}, dir.path());
    EXPECT_EQ(c.replaced ? 0 : kExitFailed, run.status);
    if (c.replaced) {
      EXPECT_EQ(c.pack ? packed_layout({{"A.TXT", "alpha"}}) : "0\tA.TXT\r\n",
                read_file(dir.file(target)));
    } else {
      EXPECT_EQ(c.pack ? says().pack_header() + says().cannot_create("OLD.ARC")
                       : says().header() + says().cannot_create_list("SRC.lst"),
                run.out);
      EXPECT_EQ(old, read_file(dir.file(target)));
    }
    // A list replaced had other bytes: it is kept as the list's .bak.
    const bool kept = c.replaced && !c.pack;
    EXPECT_EQ(kept ? test_support::sorted({"A.TXT", "SRC.ARC", target, target + ".bak"})
                   : test_support::sorted({"A.TXT", "SRC.ARC", target}),
              list_dir(dir.path()));
  }
}

// Nothing but a file or a link is replaced: a FIFO or a device at the
// archive's name or the list's (as Wine shows a Linux node) is refused as
// "cannot create" and stays, and so is a name that Windows opens as a
// device, NUL.ARC.
TEST_F(WinePack, NodeOfAnotherKindIsRefused) {
  enum class Node { kFifo, kDevice, kDeviceName };
  struct Case {
    const char* label;
    bool pack;  // else zorarc lists NUL.ARC, or SRC.ARC into SRC.lst
    Node node;
  };
  const Case cases[] = {
      {"archive: a FIFO", true, Node::kFifo},
      {"archive: a character device", true, Node::kDevice},
      {"archive: NUL.ARC", true, Node::kDeviceName},
      {"list: a FIFO", false, Node::kFifo},
      {"list: a character device", false, Node::kDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.node == Node::kDevice && geteuid() != 0) {
      continue;  // only root makes device nodes
    }
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    write_file(dir.file("SRC.ARC"), packed_layout({{"A.TXT", "alpha"}}));
    const std::string target =
        c.node == Node::kDeviceName ? "NUL.ARC" : (c.pack ? "OLD.ARC" : "SRC.lst");
    if (c.node == Node::kFifo) {
      ASSERT_EQ(0, mkfifo(dir.file(target).c_str(), 0644));
    } else if (c.node == Node::kDevice) {
      ASSERT_EQ(0, mknod(dir.file(target).c_str(), S_IFCHR | 0644, makedev(1, 3)));
    }
    const std::vector<std::string> before = list_dir(dir.path());
    const RunResult run =
        c.pack ? pack({target, "A.TXT"}, dir.path()) : zorarc({"SRC.ARC"}, dir.path());
    EXPECT_EQ(kExitFailed, run.status);
    EXPECT_EQ(c.pack ? says().pack_header() + says().cannot_create(target)
                     : says().header() + says().cannot_create_list(target),
              run.out);
    EXPECT_EQ(before, list_dir(dir.path()));
  }
}

// Whether a name of the directory is a temporary file of a replacement.
// Whether `dir` holds a temporary file of the packer, with bytes in it
// when `written` is set.
bool has_temporary(const std::string& dir, bool written = false) {
  for (const std::string& name : list_dir(dir)) {
    struct stat status {};
    if (name.rfind(".zorarc-", 0) == 0 &&
        (!written || (stat(std::string(dir).append("/").append(name).c_str(), &status) == 0 &&
                      status.st_size > 0))) {
      return true;
    }
  }
  return false;
}

// Waits up to `seconds` for `done` to hold.
template <typename Done>
bool wait_for(int seconds, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A run ended hard in the middle (its process killed, as taskkill /F does)
// leaves no temporary file: it was marked for deletion, and the system
// deletes it when the handle goes. The old archive stays.
TEST_F(WinePack, KilledRunLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string old = packed_layout({{"OLD", "the archive before"}});
  write_file(dir.file("OLD.ARC"), old);
  write_file(dir.file("BIG"), "");
  ASSERT_EQ(0, truncate(dir.file("BIG").c_str(), std::int64_t{1} << 30));
  test_support::RunningProgram run({"--replace", "OLD.ARC", "BIG"}, dir.path(),
                                   wine_support::wine_options(ZORARC_WINDOWS_PACK_EXE));
  // The temporary file has its name while it is written; the output is
  // left unread, so that the run waits on its pipe with the file open. Its
  // first bytes come after it is marked for deletion, which a kill between
  // its creation and the mark would find undone.
  ASSERT_TRUE(wait_for(60, [&] { return has_temporary(dir.path(), true); }));
  run.send(SIGKILL);
  EXPECT_EQ(128 + SIGKILL, run.finish());
  EXPECT_TRUE(wait_for(20, [&] { return !has_temporary(dir.path()); }))
      << "the temporary file outlived the killed run";
  EXPECT_EQ((std::vector<std::string>{"BIG", "OLD.ARC"}), list_dir(dir.path()));
  EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
}

// Whether Windows shows the file `name` in `dir` as hidden, as attrib
// prints its attributes before its path.
bool shown_hidden(const std::string& dir, const std::string& name) {
  const RunResult run = wine_support::run_under_wine("cmd", {"/c", "attrib", name}, dir);
  const std::string flags =
      run.out.substr(0, run.out.find(':') == std::string::npos ? 0 : run.out.find(':') - 1);
  return flags.find('H') != std::string::npos;
}

// The new archive takes the hidden attribute of the archive it replaces,
// and a new one has none. (Wine keeps the system and archive attributes
// of its own: only the hidden one can be set and cleared here.)
TEST_F(WinePack, ReplacedArchiveKeepsItsHiddenAttribute) {
  TempDir dir;
  write_file(dir.file("A.TXT"), "alpha");
  write_file(dir.file("HIDDEN.ARC"), "old");
  write_file(dir.file("SHOWN.ARC"), "old");
  ASSERT_EQ(
      0,
      wine_support::run_under_wine("cmd", {"/c", "attrib", "+h", "HIDDEN.ARC"}, dir.path()).status);
  ASSERT_TRUE(shown_hidden(dir.path(), "HIDDEN.ARC"));
  for (const char* name : {"HIDDEN.ARC", "SHOWN.ARC", "NEW.ARC"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, pack({"--replace", name, "A.TXT"}, dir.path()).status);
    EXPECT_EQ(packed_layout({{"A.TXT", "alpha"}}), read_file(dir.file(name)));
    EXPECT_EQ(std::string(name) == "HIDDEN.ARC", shown_hidden(dir.path(), name));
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
  const std::string started = says().pack_header() + says().packing("A.TXT", 0, 2) + says().done() +
                              says().packing(input, 1, 2);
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
      run = pack({"--replace", "OLD.ARC", "A.TXT", input}, dir.path());
    }
    EXPECT_FALSE(reads.act_failed);
    switch (c.outcome) {
      case Outcome::kPacked:
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(says().packed(members), run.out);
        EXPECT_EQ(packed_layout(members), read_file(dir.file("OLD.ARC")));
        break;
      case Outcome::kChanged: {
        EXPECT_EQ(kExitFailed, run.status);
        const std::string whole = says().whole_member_lines(kSize);
        const std::string figures = whole.substr(0, whole.size() - says().done().size());
        EXPECT_EQ(started + figures + says().changed(input), run.out);
        EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
        break;
      }
      case Outcome::kUnreadable:
        EXPECT_EQ(kExitFailed, run.status);
        EXPECT_EQ(started + says().text(test_support::progress_lines(kSize, reads.first_failed)) +
                      says().cannot_read(input),
                  run.out);
        EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));
        break;
    }
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "M", "OLD.ARC"}), list_dir(dir.path()));
    EXPECT_EQ((std::vector<std::string>{"B.BIN"}), list_dir(source.path()));
  }
}

// -u under Wine: the inputs replace the members of their names as Windows
// reads names, so that letters of another case and either separator
// replace a member, which keeps its stored name; the old archive is
// closed before the rename, which Windows needs.
TEST_F(WinePack, UpdateInPlace) {
  const std::string old = packed_layout({{"A.TXT", "old a"}, {"sub\\X.TXT", "old x"}});
  struct Case {
    const char* label;
    std::vector<std::string> args;  // after the program's name
    std::string out;                // after the banner
    std::vector<Member> packed;     // what OLD.ARC then holds; empty when refused
  };
  const auto line = [](const std::string& path, int number, int count, std::int64_t size) {
    return says().packing(path, number, count) + says().whole_member_lines(size);
  };
  const Case cases[] = {
      {"another letter case replaces a member, its stored name kept",
       {"-u", "OLD.ARC", "a.txt"},
       line("a.txt", 0, 2, 5) + says().update_summary(2, 1, 0),
       {{"A.TXT", "alpha"}, {"sub\\X.TXT", "old x"}}},
      {"either separator",
       {"-u", "OLD.ARC", "SUB/x.txt"},
       line("SUB/x.txt", 1, 2, 7) + says().update_summary(2, 1, 0),
       {{"A.TXT", "old a"}, {"sub\\X.TXT", "x below"}}},
      {"a new name appended, from a CR LF list",
       {"-u", "OLD.ARC", "@NEW.lst"},
       line("B.TXT", 2, 3, 4) + says().update_summary(3, 0, 1),
       {{"A.TXT", "old a"}, {"sub\\X.TXT", "old x"}, {"B.TXT", "beta"}}},
      {"-u with --replace",
       {"-u", "--replace", "OLD.ARC", "A.TXT"},
       says().options_together("-u", "--replace"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("A.TXT"), "alpha");
    write_file(dir.file("B.TXT"), "beta");
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    write_file(dir.file("sub/X.TXT"), "x below");
    write_file(dir.file("NEW.lst"), "0\tB.TXT\r\n");
    write_file(dir.file("OLD.ARC"), old);
    const RunResult run = pack(c.args, dir.path());
    EXPECT_EQ(c.packed.empty() ? kExitFailed : 0, run.status);
    EXPECT_EQ(says().pack_header() + c.out, run.out);
    EXPECT_EQ(c.packed.empty() ? old : packed_layout(c.packed), read_file(dir.file("OLD.ARC")));
  }
}

// Two members that Windows reads as one name: an input of that name
// refuses the update, naming both; with no archive, -u makes one.
TEST_F(WinePack, UpdateRefusesAnInputOfTwoMembers) {
  TempDir dir;
  write_file(dir.file("A.TXT"), "alpha");
  const std::string old = packed_layout({{"A.TXT", "one"}, {"a.txt", "two"}});
  write_file(dir.file("OLD.ARC"), old);
  const RunResult run = pack({"-u", "OLD.ARC", "A.TXT"}, dir.path());
  EXPECT_EQ(kExitFailed, run.status);
  EXPECT_EQ(says().pack_header() + says().update_two_members("A.TXT", "OLD.ARC", "A.TXT", "a.txt"),
            run.out);
  EXPECT_EQ(old, read_file(dir.file("OLD.ARC")));

  const RunResult made = pack({"-u", "NEW.ARC", "A.TXT"}, dir.path());
  EXPECT_EQ(0, made.status);
  EXPECT_EQ(says().packed({{"A.TXT", "alpha"}}), made.out);
  EXPECT_EQ(packed_layout({{"A.TXT", "alpha"}}), read_file(dir.file("NEW.ARC")));
}

}  // namespace
