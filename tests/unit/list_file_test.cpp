// is_listable_name, write_list_file and read_selection.
#include "cli/list_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/pack_names.h"
#include "platform/input_files.h"
#include "tests/support/entry_table.h"
#include "tests/support/prelude.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"

namespace {

using test_support::text_line_end;

// A table of `count` entries named N0, N1, ... with nothing selected.
struct Entries {
  // Entry i takes names[i] where the list reaches that far and "N" plus its number beyond it, so
  // Entries(3, {"A"}) holds A, N1 and N2. The second argument matters where stored bytes are
  // checked; the selection tests leave it out, since entries are picked by number.
  explicit Entries(int n, const std::vector<std::string>& names = {}) : count(n) {
    for (int i = 0; i < count; ++i) {
      auto* entry = new ArchiveEntry();
      const std::string name = i < static_cast<int>(names.size())
                                   ? names[static_cast<std::size_t>(i)]
                                   : "N" + std::to_string(i);
      // copy() writes no NUL and at most kEntryNameBytes bytes. A shorter name therefore ends at
      // the bytes the new entry began with, which is why the entry is made with parentheses, and a
      // longer one would be cut without a word.
      name.copy(entry->name, kEntryNameBytes);
      // The raw pointer is handed over to the table here; Entries deletes nothing itself.
      table->slots[i] = entry;
    }
  }
  // The selected entry numbers, in order.
  std::vector<int> selected() const {
    // Any nonzero mark counts. The numbers come out ascending and once each, so a list naming 4, 1
    // and 4 again compares equal to {1, 4}.
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
      if (table->slots[i]->selected != 0) {
        numbers.push_back(i);
      }
    }
    return numbers;
  }

  test_support::OwnedTable table;
  int count;
};

// A name is listable when reading its line back takes it whole: no byte the
// reader splits at, nor another control byte.
TEST(IsListableName, OuterSpacesAndControlBytesAreNot) {
  struct Case {
    const char* label;
    std::string name;
    bool listable;
  };
  // The accepted edges are 0x21 and the bytes from 0x80 up; 0x7F and those below 0x20 are refused
  // wherever they stand, and a space at either end only. A space inside passes although
  // read_selection ends a name there, as its Grammar cases show.
  const Case cases[] = {
      {"plain", "A.TXT", true},
      {"thirteen bytes: the length is the format's rule", "ABCDEFGHI.TXT", true},
      {"Shift_JIS with a 0x5C trail byte", "\x95\x5C.TXT", true},
      {"bytes 0x80 and 0xFF", "\x80\xFF", true},
      {"the lowest printable byte", "!", true},
      {"a space inside, which the reader keeps", "END 1.TXT", true},
      {"spaces inside", "A  B C", true},
      {"a leading space", " AB", false},
      {"a trailing space", "AB ", false},
      {"a space alone", " ", false},
      {"a TAB", "A\tB", false},
      {"a LF", "A\nB", false},
      {"a CR at the end", "A\r", false},
      {"form feed and vertical tab", "\f\v", false},
      {"another control byte", "A\x01", false},
      {"DEL", "A\x7F", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.listable, is_listable_name(c.name.c_str()));
  }
}

// The name list mode gives a list, which the packer takes for a list whose
// '@' was forgotten.
TEST(IsListFileName, TheExtensionLstInAnyLetterCase) {
  struct Case {
    const char* path;
    bool list;
  };
  // What counts is a dot and the three letters at the very end of the path. A bare ".lst" passes
  // with nothing before the dot, while the last case ends in 0x5C, l, s, t: its dot stands two
  // bytes too early. A slash after the extension, or an lst in a directory part, does not count.
  const Case cases[] = {
      {"DATA.lst", true},      {"DATA.LST", true},
      {"D.Lst", true},         {"sub/DATA.lst", true},
      {".lst", true},          {"\x95\x5C.lst", true},
      {"DATA.lst.txt", false}, {"DATA.ls", false},
      {"DATA.lstx", false},    {"DATAlst", false},
      {"DATA.lst/", false},    {"lst.d/DATA", false},
      {"DATA.l\x01t", false},  {"DATA.\x95\x5Clst", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.list, is_list_file_name(c.path));
  }
}

TEST(WriteListFile, OneLinePerEntry) {
  TempDir dir;
  // The names differ in what could go wrong: one shorter than the field, one of twelve bytes, and
  // one whose second byte is 0x5C. The system form must give all three back byte for byte, so
  // nothing is escaped or converted.
  Entries entries(3, {"A.BIN", "ABCDEFGHIJKL", "\x95\x5C.TXT"});
  ASSERT_EQ(ListWriteResult::kWritten,
            write_list_file(dir.file("x.lst").c_str(), dir.file("x.lst.bak").c_str(),
                            entries.table.get(), 3, ListForm::kSystem));
  // The expected line end comes from the support code because the lists here are text files whose
  // line ends follow the platform.
  const std::string nl = text_line_end();
  EXPECT_EQ("0\tA.BIN" + nl + "1\tABCDEFGHIJKL" + nl + "2\t\x95\x5C.TXT" + nl,
            read_file(dir.file("x.lst")));
}

TEST(WriteListFile, EmptyArchiveGivesEmptyFileAndKeepsTheOldOne) {
  TempDir dir;
  write_file(dir.file("x.lst"), "old contents");
  // No entries means a list of no bytes, yet the file is still written. The earlier contents
  // differ from nothing at all, so they move to the .bak path and the result is kWrittenKept.
  Entries entries(0);
  ASSERT_EQ(ListWriteResult::kWrittenKept,
            write_list_file(dir.file("x.lst").c_str(), dir.file("x.lst.bak").c_str(),
                            entries.table.get(), 0, ListForm::kSystem));
  EXPECT_EQ("", read_file(dir.file("x.lst")));
  EXPECT_EQ("old contents", read_file(dir.file("x.lst.bak")));
}

// The earlier list is compared as the new one is written, a chunk at a
// time: a difference anywhere, even past the first chunk or in a byte
// after the new list's end, keeps it; the same bytes replace it.
TEST(WriteListFile, AnEarlierListIsKeptUnlessItHoldsTheSameBytes) {
  // With LF line ends this comes to 52,780 bytes: 37,780 digits, 10,000 for the TAB and the N of
  // the 5,000 lines, and 5,000 line ends.
  const std::string list =
      test_support::list_text(test_support::numbered_names("N", 5000), text_line_end());
  std::string late_change = list;
  // The third byte from the end is a digit with either line end, so the line structure stays
  // intact. Flipping its lowest bit turns a 9 into an 8: N4999 becomes N4989 before LF and N4998
  // before CR LF.
  late_change[list.size() - 3] ^= 1;
  struct Case {
    const char* what;
    std::string earlier;
    bool kept;
  };
  // The added line leaves an earlier file that matches the new list up to the new list's end, and
  // the shortened one is a prefix of it, three bytes less. A comparison that stopped at the
  // shorter of the two would take both for the same. An empty earlier file is still a file, and is
  // kept.
  const Case cases[] = {
      {"the same", list, false},
      {"a byte changed near the end", late_change, true},
      {"a line added", list + "5000\tN5000" + text_line_end(), true},
      {"the last line deleted", list.substr(0, list.size() - 3), true},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir.file("x.lst"), c.earlier);
    // A backup is there beforehand so that both outcomes show: it must survive when the lists are
    // the same, and give way to the earlier list when they differ.
    write_file(dir.file("x.lst.bak"), "older");
    Entries entries(5000);
    EXPECT_EQ(c.kept ? ListWriteResult::kWrittenKept : ListWriteResult::kWritten,
              write_list_file(dir.file("x.lst").c_str(), dir.file("x.lst.bak").c_str(),
                              entries.table.get(), 5000, ListForm::kSystem));
    EXPECT_EQ(list, read_file(dir.file("x.lst")));
    EXPECT_EQ(c.kept ? c.earlier : "older", read_file(dir.file("x.lst.bak")));
  }
}

// A marked list holds each name as its text in UTF-8, after the mark, and
// zorarc reads it back by its numbers. An earlier list is dropped only when
// it holds these bytes, the mark included: the list of another form is kept.
TEST(WriteListFile, AMarkedListHoldsTheNamesAsUtf8) {
  // The third name mixes a two-byte character with a half-width katakana of one byte. The fourth
  // is a user-defined code of code page 932, which becomes U+E000 in the private use area, the
  // bytes EE 80 80.
  Entries entries(4, {"A.BIN", "\x95\x5C.TXT", "\x83\x5C\xB1", "\xF0\x40"});
  const std::string nl = text_line_end();
  // The mark is a literal of its own because a hexadecimal escape runs on over following digits:
  // "\xBF0" would be read as one escape, not as the byte BF and a 0.
  const std::string marked =
      "\xEF\xBB\xBF"
      "0\tA.BIN" +
      nl + "1\t表.TXT" + nl + "2\tソｱ" + nl + "3\t\xEE\x80\x80" + nl;
  const std::string unmarked =
      "0\tA.BIN" + nl + "1\t\x95\x5C.TXT" + nl + "2\t\x83\x5C\xB1" + nl + "3\t\xF0\x40" + nl;
  struct Case {
    const char* what;
    std::string earlier;  // "" for none
    ListWriteResult result;
  };
  // substr(3) takes off the three bytes of the mark, leaving the same text; that alone is enough
  // for the earlier list to be kept.
  const Case cases[] = {
      {"no earlier list", "", ListWriteResult::kWritten},
      {"the same", marked, ListWriteResult::kWritten},
      {"without the mark", marked.substr(3), ListWriteResult::kWrittenKept},
      {"in stored bytes", unmarked, ListWriteResult::kWrittenKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Here an empty string means that no file is made, unlike the comparison test above, where it
    // makes a file of no bytes.
    if (!c.earlier.empty()) {
      write_file(dir.file("x.lst"), c.earlier);
    }
    EXPECT_EQ(c.result, write_list_file(dir.file("x.lst").c_str(), dir.file("x.lst.bak").c_str(),
                                        entries.table.get(), 4, ListForm::kMarkedUtf8));
    EXPECT_EQ(marked, read_file(dir.file("x.lst")));
    EXPECT_EQ(c.result == ListWriteResult::kWrittenKept, file_exists(dir.file("x.lst.bak")));
    // The fresh table's names are N0 to N3, which match none of the names in the list. All four
    // entries being marked shows that the numbers alone decide.
    Entries read_back(4);
    // Neither -1 can be a result of a good read, so the checks on these fields fail if
    // read_selection leaves one unwritten.
    SelectionRead read{-1, -1};
    ASSERT_EQ(SelectionResult::kRead,
              read_selection(dir.file("x.lst").c_str(), read_back.table.get(), 4, &read));
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), read_back.selected());
    EXPECT_EQ(0, read.stopped_at_line);
  }
}

TEST(WriteListFile, AMarkedListOfAnEmptyArchiveIsTheMarkAlone) {
  TempDir dir;
  // The mark is written even with no entries, so this file has three bytes where the system form
  // has none.
  Entries entries(0);
  ASSERT_EQ(ListWriteResult::kWritten,
            write_list_file(dir.file("x.lst").c_str(), dir.file("x.lst.bak").c_str(),
                            entries.table.get(), 0, ListForm::kMarkedUtf8));
  EXPECT_EQ("\xEF\xBB\xBF", read_file(dir.file("x.lst")));
}

// Where lists are not marked (Linux, Windows at code page 932), every
// archive's list is of the system's form.
TEST(ChooseListForm, TheSystemsFormWhereListsAreNotMarked) {
  // On a system that marks its lists, the form depends on more than this test expects, so it is
  // skipped rather than failed.
  if (lists_are_marked_utf8()) {
    GTEST_SKIP() << "the Wine tables at code page 1252 check the marked lists";
  }
  Entries entries(3, {"A.BIN", "\x95\x5C.TXT", "\xED\x40"});
  // The starting 5 is no expected answer: the -1 checked below has to come from the call.
  int not_text = 5;
  EXPECT_EQ(ListForm::kSystem, choose_list_form(entries.table.get(), 3, &not_text));
  EXPECT_EQ(-1, not_text);
}

TEST(WriteListFile, LargeTableCrossesBufferBoundaries) {
  TempDir dir;
  // Same size as in the comparison test, but with no earlier list, so this checks the plain
  // writing path alone.
  Entries entries(5000);
  ASSERT_EQ(ListWriteResult::kWritten,
            write_list_file(dir.file("x.lst").c_str(), dir.file("x.lst.bak").c_str(),
                            entries.table.get(), 5000, ListForm::kSystem));
  EXPECT_EQ(test_support::list_text(test_support::numbered_names("N", 5000), text_line_end()),
            read_file(dir.file("x.lst")));
}

TEST(WriteListFile, CannotCreate) {
  TempDir dir;
  Entries entries(1);
  EXPECT_EQ(
      ListWriteResult::kCannotCreate,
      write_list_file(dir.file("missing/x.lst").c_str(), dir.file("missing/x.lst.bak").c_str(),
                      entries.table.get(), 1, ListForm::kSystem));
}

TEST(ReadSelection, Grammar) {
  struct Case {
    const char* label;
    std::string list;
    std::vector<int> selected;
    int unknown;
    int stopped_at_line;  // 0: read to the end
  };
  const std::string long_name(1500, 'n');
  const Case cases[] = {
      {"as written by list mode", "0\tN0\n1\tN1\n2\tN2\n3\tN3\n4\tN4\n", {0, 1, 2, 3, 4}, 0, 0},
      {"a deleted line", "0\tN0\n2\tN2\n4\tN4\n", {0, 2, 4}, 0, 0},
      {"CR LF line ends", "1\tN1\r\n3\tN3\r\n", {1, 3}, 0, 0},
      {"names are not compared", "2\tWHATEVER\n", {2}, 0, 0},
      {"order and repeats do not matter", "4\tN4\n1\tN1\n4\tN4\n", {1, 4}, 0, 0},
      {"empty file", "", {}, 0, 0},
      {"white space only", " \n\t\r\n", {}, 0, 0},
      {"two pairs on one line", "0 a 3 b\n", {0, 3}, 0, 0},
      {"a line with only a number takes the next token", "1\n2\tN2\n3\tN3\n", {1}, 0, 2},
      {"number and name with no space between", "2N2\n", {2}, 0, 0},
      {"explicit plus sign", "+3\tN3\n", {3}, 0, 0},
      {"minus zero is zero", "-0\tN0\n", {0}, 0, 0},
      {"no name before the end", "1\tN1\n2", {1}, 0, 2},
      {"a name with a space ends the list", "0\tA B\n1\tN1\n", {0}, 0, 1},
      {"a name with a space whose rest is a number", "0\tA 2\n1\tN1\n", {0, 2}, 0, 2},
      {"a token that is no number ends the list", "1\tN1\nx\tN2\n3\tN3\n", {1}, 0, 2},
      {"a sign without digits ends the list", "1\tN1\n-\tN2\n3\tN3\n", {1}, 0, 2},
      {"negative number is unknown", "-1\tX\n2\tN2\n", {2}, 1, 0},
      {"number equal to the count is unknown", "5\tX\n0\tN0\n", {0}, 1, 0},
      {"number beyond int is unknown", "99999999999999999999\tX\n1\tN1\n", {1}, 1, 0},
      {"very negative number is unknown", "-99999999999999999999\tX\n", {}, 1, 0},
      {"1,500-byte name is consumed whole", "1\t" + long_name + "\n3\tN3\n", {1, 3}, 0, 0},
      {"leading zeros", "0003\tN3\n", {3}, 0, 0},
      {"form feed and vertical tab are white space", "1\f\vN1\v2\tN2", {1, 2}, 0, 0},
      // As Notepad writes "UTF-8 with BOM"; lines still count from 1.
      {"a byte-order mark at the very start is skipped",
       "\xEF\xBB\xBF"
       "1\tN1\r\n3\tN3\r\nx\r\n",
       {1, 3},
       0,
       3},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}, 0, 0},
      {"a byte-order mark before white space", "\xEF\xBB\xBF\n\n2\tN2\n", {2}, 0, 0},
      {"a byte-order mark anywhere else ends the list",
       "1\tN1\n\xEF\xBB\xBF"
       "2\tN2\n",
       {1},
       0,
       2},
      {"two byte-order marks end it at once",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "2\tN2\n",
       {},
       0,
       1},
      {"a byte-order mark cut short", "\xEF\xBB\n2\tN2\n", {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("sel.lst"), c.list);
    // Five entries make 0 to 4 the valid numbers, which is why 5 counts as unknown.
    Entries entries(5);
    SelectionRead read{-1, -1};
    // Stopping early is still kRead: the marks made before that point stay, and just
    // stopped_at_line tells that the rest was not taken.
    ASSERT_EQ(SelectionResult::kRead,
              read_selection(dir.file("sel.lst").c_str(), entries.table.get(), 5, &read));
    EXPECT_EQ(c.selected, entries.selected());
    EXPECT_EQ(c.unknown, read.unknown_numbers);
    EXPECT_EQ(c.stopped_at_line, read.stopped_at_line);
  }
}

// LF, CR LF and a CR alone end a line alike, mixed in one list too: the
// line where reading stops is the one an editor shows.
TEST(ReadSelection, LineEndsLfCrLfAndCrAloneAlike) {
  struct Case {
    const char* label;
    std::string list;
  };
  const Case cases[] = {
      {"LF", "1\tN1\n\n3\tN3\nx\n"},
      {"CR LF", "1\tN1\r\n\r\n3\tN3\r\nx\r\n"},
      {"a CR alone", "1\tN1\r\r3\tN3\rx\r"},
      {"mixed", "1\tN1\r\n\r3\tN3\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("sel.lst"), c.list);
    Entries entries(5);
    SelectionRead read{-1, -1};
    ASSERT_EQ(SelectionResult::kRead,
              read_selection(dir.file("sel.lst").c_str(), entries.table.get(), 5, &read));
    EXPECT_EQ((std::vector<int>{1, 3}), entries.selected());
    EXPECT_EQ(4, read.stopped_at_line);
  }
}

TEST(ReadSelection, StarSelectsEverythingWithoutOpeningAFile) {
  // The first byte decides: "*.lst" is no pattern and what follows the star is ignored. None of
  // these names a file made here, yet the result is kRead.
  for (const char* argument : {"*", "*.lst", "*no such file"}) {
    SCOPED_TRACE(argument);
    Entries entries(4);
    SelectionRead read{-1, -1};
    ASSERT_EQ(SelectionResult::kRead, read_selection(argument, entries.table.get(), 4, &read));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), entries.selected());
    EXPECT_EQ(0, read.unknown_numbers);
    EXPECT_EQ(0, read.stopped_at_line);
  }
}

TEST(ReadSelection, EmptyArchiveMarksNothing) {
  TempDir dir;
  write_file(dir.file("sel.lst"), "0\tA\n");
  // With no entries even number 0 is out of range, so it is counted as unknown and no slot is
  // touched.
  Entries entries(0);
  SelectionRead read{};
  ASSERT_EQ(SelectionResult::kRead,
            read_selection(dir.file("sel.lst").c_str(), entries.table.get(), 0, &read));
  EXPECT_EQ(1, read.unknown_numbers);
}

TEST(ReadSelection, MissingFile) {
  TempDir dir;
  Entries entries(1);
  SelectionRead read{};
  EXPECT_EQ(SelectionResult::kCannotRead,
            read_selection(dir.file("none.lst").c_str(), entries.table.get(), 1, &read));
}

TEST(ReadSelection, ListFileLongerThanOneReadChunk) {
  TempDir dir;
  std::string list;
  // Even numbers only, so a digit lost or split at a chunk's edge would mark a wrong entry or
  // change the count. The list comes to 158,890 bytes.
  for (int i = 0; i < 20000; i += 2) {
    list += std::to_string(i) + "\tNAME" + std::to_string(i) + "\r\n";
  }
  write_file(dir.file("sel.lst"), list);
  Entries entries(20000);
  SelectionRead read{};
  ASSERT_EQ(SelectionResult::kRead,
            read_selection(dir.file("sel.lst").c_str(), entries.table.get(), 20000, &read));
  const std::vector<int> selected = entries.selected();
  // This has to stop the test on a wrong size, since back() on an empty vector is undefined.
  ASSERT_EQ(10000U, selected.size());
  EXPECT_EQ(19998, selected.back());
  EXPECT_EQ(0, read.unknown_numbers);
}

}  // namespace
