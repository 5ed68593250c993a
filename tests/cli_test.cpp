// The driver end to end, under both console encodings: usage, the archive
// name check, every failure message with its exit status, list mode, and the
// list argument of extract mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/test_support.h"
#include "tools/arc_writer.h"

namespace {

using test_support::encoding_name;
using test_support::kExitFailed;
using test_support::list_dir;
using test_support::make_dir;
using test_support::Member;
using test_support::member_bytes;
using test_support::read_file;
using test_support::Sandbox;
using test_support::sorted;
using test_support::write_file;

using Driver = test_support::EncodingTest;
using Names = std::vector<std::string>;

// Runs the driver as a user would, and checks it from outside. Each case starts in a fresh
// sandbox, writes the archive and whatever else it needs there, and passes the arguments to run
// with the sandbox's work directory as current directory. It then compares the exit status, the
// whole output and the directory listing, so a stray file fails a test as surely as a wrong
// message. Expected texts pass through output or text before they are compared, while the contents
// of list files are compared as raw bytes.
const char kUsage[] =
    "\n"
    "Usege: アーカイブ内ファイルのリスト出力   zorarc <arcfile>\n"
    "       アーカイブ内ファイルの取り出し     zorarc <arcfile> <listfile>\n"
    "       (リストファイルに '*' を指定すると全ファイル展開)\n";
const char kNotArc[] = "このファイルの拡張子は.arcではありません.\n";
const char kLoadFailed[] = "ファイルリストの読み込みに失敗しました.\n";

std::string list_summary(int count) {
  return "\n全部で" + std::to_string(count) + "個のファイルがあります.\n";
}

// Three members; the list shows them as kSmallList.
std::string small_archive() {
  // C.TXT is empty on purpose: a member without data still takes a number and a line in the list.
  return test_support::build_archive(
      {{"A.TXT", member_bytes(10, 1)}, {"B.BIN", member_bytes(1500, 2)}, {"C.TXT", ""}});
}
const char kSmallList[] = "0\tA.TXT\n1\tB.BIN\n2\tC.TXT\n";

// `count` entries named E0, E1, ..., all empty, and the list of them.
std::string archive_of_count(int count) {
  // The count comes first, as four bytes, then one directory entry for each name. With no data to
  // store, even the largest count needs nothing after the directory.
  std::string bytes;
  arc_writer::put_int32(&bytes, count);
  for (int i = 0; i < count; ++i) {
    arc_writer::put_entry(&bytes, "E" + std::to_string(i), 0, 0);
  }
  return bytes;
}
// For a count of 2 this gives "0\tE0\n1\tE1\n"; for 0 it gives an empty text.
std::string list_of_count(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += std::to_string(i) + "\tE" + std::to_string(i) + "\n";
  }
  return list;
}

TEST_P(Driver, NoArgumentPrintsUsage) {
  Sandbox box;
  const auto result = run({}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(kUsage), result.out);
  EXPECT_EQ(Names{}, list_dir(box.cwd()));
}

TEST_P(Driver, ArchiveNameMustEndInArcBeforeAnythingIsOpened) {
  struct Case {
    const char* path;
    bool accepted;
  };
  // Every refused path names a readable archive, so a check made after
  // opening would list it.
  const Case cases[] = {
      {"DATA.arc", true},   {"DATA.ARC", true},      {"DATA.Arc", true},
      {"DATA.DAT", false},  {"DATA", false},         {"DATA.AR", false},
      {"DATA.ARCX", false}, {"DATA.ARC.OLD", false}, {"old.arc/DATA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Sandbox box;
    const std::string path = c.path;
    // The first path component is what appears in the current directory. For "old.arc/DATA" that
    // is the directory "old.arc", which must be made before the file; without a slash, find
    // returns npos and top is the whole path.
    const std::string top = path.substr(0, path.find('/'));
    if (top != path) {
      make_dir(box.file(top));
    }
    write_file(box.file(path), small_archive());
    const auto result = run({path}, box.cwd());
    if (c.accepted) {
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(output(list_summary(3)), result.out);
      EXPECT_EQ(sorted({"DATA.lst", top}), list_dir(box.cwd()));
      // The list's extension is lower case however the archive's is typed: DATA.ARC and DATA.arc
      // both give DATA.lst.
      EXPECT_EQ(kSmallList, read_file(box.file("DATA.lst")));
    } else {
      EXPECT_EQ(kExitFailed, result.status);
      EXPECT_EQ(output(kNotArc), result.out);
      // A refusal must come before the list file is created, so the archive stays alone.
      EXPECT_EQ(Names{top}, list_dir(box.cwd()));
    }
  }
}

TEST_P(Driver, MissingArchiveIsNamedExactlyAsTyped) {
  // The dot segments, the doubled slash and the mixed case would show any tidying of the path
  // before it is printed.
  const char* const paths[] = {
      "MISSING.ARC", "./nodir/MISSING.arc", "../work//MISSING.Arc",
      "\x95\x5C.ARC",  // Shift_JIS bytes, printed unconverted in either encoding
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    Sandbox box;
    const auto result = run({path}, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    // The path is joined on between the converted pieces, so its bytes are expected exactly as
    // they were passed.
    EXPECT_EQ(output("") + text("ファイル[") + path + text("]をオープンできません.\n"), result.out);
    EXPECT_EQ(Names{}, list_dir(box.cwd()));
  }
}

TEST_P(Driver, DirectoryThatCannotBeLoadedIsOneMessage) {
  // The count promises two entries and the first is whole, but the second lacks its last two
  // bytes. A loader that checked only the earlier reads would accept it.
  std::string cut_in_offset = archive_of_count(2);
  cut_in_offset.resize(cut_in_offset.size() - 2);
  struct Case {
    const char* label;
    std::string bytes;
  };
  // Binary rows give their length because they hold NUL bytes: without it "\x00\x00\x00\x80" would
  // become an empty string and merely repeat the first row. Counts are little-endian, so that row
  // is the lowest 32-bit integer, and negative counts must be refused before they are used as a
  // size.
  const Case cases[] = {
      {"empty file", ""},
      {"count cut short", std::string("\x01\x00", 2)},
      {"count 1 and no directory", archive_of_count(1).substr(0, 4)},
      {"last offset cut short", cut_in_offset},
      {"count -1", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"count with only the top bit", std::string("\x00\x00\x00\x80", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("DATA.ARC"), c.bytes);
    const auto result = run({"DATA.ARC"}, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(kLoadFailed), result.out);
    EXPECT_EQ(Names{"DATA.ARC"}, list_dir(box.cwd()));
  }
  SCOPED_TRACE("the archive is a directory");
  Sandbox box;
  make_dir(box.file("DATA.ARC"));
  // This one runs in extract mode, which must report a failed load with the same message as list
  // mode.
  const auto result = run({"DATA.ARC", "*"}, box.cwd());
  EXPECT_EQ(kExitFailed, result.status);
  EXPECT_EQ(output(kLoadFailed), result.out);
  EXPECT_EQ(Names{"DATA.ARC"}, list_dir(box.cwd()));
}

TEST_P(Driver, CountLimitIs65535) {
  struct Case {
    int count;
    bool lists;
  };
  // The archive of 65536 really holds all its entries, so only the limit can refuse it, not a
  // short read. An archive of 0 entries is valid and gives an empty list with status 0.
  const Case cases[] = {{0, true}, {65535, true}, {65536, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Sandbox box;
    write_file(box.file("DATA.ARC"), archive_of_count(c.count));
    const auto result = run({"DATA.ARC"}, box.cwd());
    if (c.lists) {
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(output(list_summary(c.count)), result.out);
      EXPECT_EQ(list_of_count(c.count), read_file(box.file("DATA.lst")));
    } else {
      EXPECT_EQ(kExitFailed, result.status);
      EXPECT_EQ(output(kLoadFailed), result.out);
      EXPECT_EQ(Names{"DATA.ARC"}, list_dir(box.cwd()));
    }
  }
}

TEST_P(Driver, ListModeWritesBaseNameListInCurrentDirectory) {
  // TWELVE.BYTES fills its name field with 12 characters, so the reader must stop at the field's
  // end without finding a NUL. SHORT has its NUL inside the field, and the explicit length 11 (5 +
  // 1 + 5) keeps the bytes after it in the string.
  const std::string archive = test_support::build_archive({
      {"A.TXT", "a"},
      {"TWELVE.BYTES", "full name field, no NUL"},
      {std::string("SHORT\0junk!", 11), "the name ends at its NUL"},
      {"\x95\x5C.TXT", "Shift_JIS name bytes"},
      {"", "an empty name"},
  });
  const std::string expected_list = "0\tA.TXT\n1\tTWELVE.BYTES\n2\tSHORT\n3\t\x95\x5C.TXT\n4\t\n";
  struct Case {
    const char* label;
    const char* place;  // where the archive lies, from the sandbox root
    const char* arg;    // as typed; a leading '/' stands for the sandbox root
    Names cwd_after;
  };
  const Case cases[] = {
      {"relative path to another directory", "arcs/DATA.ARC", "../arcs/DATA.ARC", {"DATA.lst"}},
      {"absolute path", "arcs/DATA.ARC", "/arcs/DATA.ARC", {"DATA.lst"}},
      // Backslashes separate directories too, so a drive and a Windows
      // directory are cut off the base name.
      {"drive and directory",
       "work/D:\\GAME\\DATA.ARC",
       "D:\\GAME\\DATA.ARC",
       {"D:\\GAME\\DATA.ARC", "DATA.lst"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const std::string place = c.place;
    if (place.compare(0, 5, "arcs/") == 0) {
      make_dir(box.root() + "/arcs");
    }
    // On POSIX the backslashes are ordinary characters, so the third case makes one file in work
    // whose name is the whole Windows path.
    write_file(box.root() + "/" + place, archive);
    // The earlier list begins with the expected text and goes on past it, so writing over it
    // without dropping the rest would leave a tail that the comparison catches.
    write_file(box.file("DATA.lst"), expected_list + "an older, longer list to be replaced\n");
    const std::string arg = c.arg[0] == '/' ? box.root() + c.arg : c.arg;
    const auto result = run({arg}, box.cwd());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(output(list_summary(5)), result.out);
    EXPECT_EQ(expected_list, read_file(box.file("DATA.lst")));
    EXPECT_EQ(c.cwd_after, list_dir(box.cwd()));
    EXPECT_EQ(archive, read_file(box.root() + "/" + place));
    if (place.compare(0, 5, "arcs/") == 0) {
      // The list belongs in the current directory, not beside the archive, so arcs must gain
      // nothing.
      EXPECT_EQ(Names{"DATA.ARC"}, list_dir(box.root() + "/arcs"));
      EXPECT_EQ((Names{"arcs", "work"}), list_dir(box.root()));
    }
  }
}

// 表 is 0x95 0x5C in Shift_JIS: its trail byte is a backslash in every
// locale whose codeset is not Shift_JIS, the C locale and UTF-8 among them.
TEST_P(Driver, ListNameFollowsTheLeadBytesOfTheLocale) {
  Sandbox box;
  write_file(box.file("\x95\x5C.ARC"), small_archive());
  const auto result = run({"\x95\x5C.ARC"}, box.cwd());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(output(list_summary(3)), result.out);
  // The trail byte counts as a directory separator, so the base name starts after it: ".ARC" is
  // left, and its list is ".lst".
  const std::string list_name = ".lst";
  EXPECT_EQ(kSmallList, read_file(box.file(list_name)));
  EXPECT_EQ(sorted({list_name, "\x95\x5C.ARC"}), list_dir(box.cwd()));
}

// A list that cannot be written whole leaves an earlier one as it was, and
// no temporary file behind.
TEST_P(Driver, ListFileThatCannotBeWritten) {
  struct Case {
    const char* label;
    bool directory_in_the_way;
    std::int64_t file_size_limit;
    const char* message;
  };
  // The small list is 24 bytes long, so a limit of 10 stops it inside its second line. The limit
  // is passed only to run; the test writes its own files without it.
  const Case cases[] = {
      {"cannot be created", true, -1, "ARCファイル[DATA.lst]をオープンできません.\n"},
      {"cannot be written whole", false, 10, "ファイル[DATA.lst]に書き込めません.\n"},
  };
  const std::string earlier = "an earlier list, longer than ten bytes\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("DATA.ARC"), small_archive());
    if (c.directory_in_the_way) {
      make_dir(box.file("DATA.lst"));
    } else {
      write_file(box.file("DATA.lst"), earlier);
    }
    const auto result = run({"DATA.ARC"}, box.cwd(), c.file_size_limit);
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(c.message), result.out);
    // Both cases expect the same two names, since DATA.lst is there beforehand either as the
    // directory or as the earlier list.
    EXPECT_EQ((Names{"DATA.ARC", "DATA.lst"}), list_dir(box.cwd()));
    if (!c.directory_in_the_way) {
      EXPECT_EQ(earlier, read_file(box.file("DATA.lst")));
    }
  }
}

TEST_P(Driver, ListArgumentThatCannotBeReadIsNamedAsTyped) {
  const std::vector<Names> cases = {
      {"NOLIST.lst"},
      {"nodir/SEL.lst"},
      {"\x95\x5C.lst"},
      {"NOLIST.lst", "THIRD"},  // a third argument is not a list, though it names one
      {"DIR"},                  // opens on POSIX, but cannot be read
  };
  for (const Names& tail : cases) {
    SCOPED_TRACE(tail.back());
    Sandbox box;
    write_file(box.file("T.ARC"), small_archive());
    // THIRD is a valid list, so a driver that fell back to the third argument would extract
    // members and fail the listing check.
    write_file(box.file("THIRD"), kSmallList);
    make_dir(box.file("DIR"));
    Names args = {"T.ARC"};
    args.insert(args.end(), tail.begin(), tail.end());
    const auto result = run(args, box.cwd());
    EXPECT_EQ(kExitFailed, result.status);
    // The message names tail[0], the argument in the list's place, even when more arguments
    // follow.
    EXPECT_EQ(output("") + text("リストファイル[") + tail[0] + text("]をオープンできません.\n"),
              result.out);
    EXPECT_EQ((Names{"DIR", "T.ARC", "THIRD"}), list_dir(box.cwd()));
  }
}

TEST_P(Driver, NumbersTheArchiveLacksAreToldOnceBeforeExtraction) {
  struct Case {
    const char* label;
    const char* list;
    std::string body;
    Names cwd_after;
  };
  // The archive has numbers 0 to 2, so 5, -1, 99999999999999999999 and 3 make the four unknown
  // ones. The long number is too big for 64 bits, yet must count as unknown without ending the
  // read, since the 2 after it is still extracted. In the second case the name A.TXT exists, but
  // the number 3 decides, so nothing comes out.
  const Case cases[] = {
      {"some unknown",
       "0\tA.TXT\n5\tX\n-1\tY\n99999999999999999999\tZ\n2\tC.TXT\n3\tW\n",
       "リストファイルの番号のうち4個はアーカイブにありません.\n"
       "A.TXTを取り出しています(0/3)...\n(100%)\n"
       "C.TXTを取り出しています(2/3)...\n(100%)\n"
       "\n全部で2個のファイルを出力しました.\n",
       {"A.TXT", "C.TXT", "SEL.lst", "T.ARC"}},
      {"all unknown",
       "3\tA.TXT\n",
       "リストファイルの番号のうち1個はアーカイブにありません.\n"
       "\n全部で0個のファイルを出力しました.\n",
       {"SEL.lst", "T.ARC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    write_file(box.file("T.ARC"), small_archive());
    write_file(box.file("SEL.lst"), c.list);
    const auto result = run({"T.ARC", "SEL.lst"}, box.cwd());
    // Any unknown number makes the run a failure, even when the other members were extracted.
    EXPECT_EQ(kExitFailed, result.status);
    EXPECT_EQ(output(c.body), result.out);
    EXPECT_EQ(c.cwd_after, list_dir(box.cwd()));
  }
}

// Every TEST_P above runs once for each locale listed here, so expectations must hold under all of
// them.
INSTANTIATE_TEST_SUITE_P(Encodings, Driver, ::testing::ValuesIn(test_support::console_locales()),
                         encoding_name);

}  // namespace
