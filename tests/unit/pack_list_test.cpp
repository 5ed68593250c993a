// The packer's list: parse_pack_list on texts in memory, read_pack_list on
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/list_file.h"
#include "platform/input_files.h"
#include "tests/support/prelude.h"
#include "tests/support/test_data.h"
#include "tests/support/test_support.h"

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// What a read gave: the result, its detail, and the lines in list order.
struct Parsed {
  PackListResult result;
  int detail;
  Lines lines;
};

Lines lines_of(const PackList& list) {
  Lines lines;
  lines.reserve(static_cast<std::size_t>(list.count));
  for (int i = 0; i < list.count; ++i) {
    lines.emplace_back(list.lines[i].number, list.lines[i].name);
  }
  return lines;
}

Parsed parse(const std::string& text) {
  // A byte past the text that is no line end shows a read beyond it.
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\x7F');
  PackList list{};
  int detail = -1;
  const PackListResult result = parse_pack_list(bytes.data(), text.size(), &list, &detail);
  Parsed parsed{result, detail, result == PackListResult::kRead ? lines_of(list) : Lines{}};
  release_pack_list(&list);
  return parsed;
}

Parsed read(const std::string& path) {
  PackList list{};
  int detail = -1;
  const PackListResult result = read_pack_list(path.c_str(), &list, &detail);
  Parsed parsed{result, detail, result == PackListResult::kRead ? lines_of(list) : Lines{}};
  release_pack_list(&list);
  return parsed;
}

// `count` lines "<i>\tM<i>", LF-terminated.
std::string numbered_lines(int count) {
  return test_support::list_text(test_support::numbered_names("M", count));
}

TEST(ParsePackList, LinesTakenInOrderOfTheirNumbers) {
  struct Case {
    const char* label;
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"as list mode writes it",
       "0\tA.TXT\n1\tB.TXT\n2\tsub/C\n",
       {{0, "A.TXT"}, {1, "B.TXT"}, {2, "sub/C"}}},
      {"CR LF line ends", "0\tA.TXT\r\n1\tB.TXT\r\n", {{0, "A.TXT"}, {1, "B.TXT"}}},
      {"no line end after the last line", "0\tA\n1\tB", {{0, "A"}, {1, "B"}}},
      {"a CR before the end of the text", "0\tA\r", {{0, "A"}}},
      {"lines deleted leave gaps", "0\tA\n3\tD\n", {{0, "A"}, {3, "D"}}},
      {"a line added with a new number", "0\tA\n1\tB\n7\tNEW\n", {{0, "A"}, {1, "B"}, {7, "NEW"}}},
      {"ascending whatever the file order", "7\tC\n0\tA\n3\tB\n", {{0, "A"}, {3, "B"}, {7, "C"}}},
      {"empty lines, LF and CR LF, anywhere", "\n\n0\tA\r\n\r\n\n1\tB\n\n", {{0, "A"}, {1, "B"}}},
      {"empty text", "", {}},
      {"only empty lines", "\n\r\n\n", {}},
      {"leading zeros", "007\tX\n", {{7, "X"}}},
      {"the largest number", "2147483647\tX\n", {{2147483647, "X"}}},
      // The name is the rest of the line, whatever it holds; whether it can
      // be stored is the packer's to say.
      {"a name with a space and a TAB", "0\tA B\tC\n", {{0, "A B\tC"}}},
      {"an empty name", "0\t\n", {{0, ""}}},
      {"Shift_JIS names with a 0x5C trail byte",
       "0\t\x95\x5C.TXT\n1\t\x83\x5C\n",
       {{0, "\x95\x5C.TXT"}, {1, "\x83\x5C"}}},
      // An editor that turns TABs into spaces, or leaves blanks at the end
      // of a line, gives the same list.
      {"a space for the TAB", "0 A.TXT\n", {{0, "A.TXT"}}},
      {"runs of spaces and TABs", "0  \t A.TXT\n12\t\tB\n", {{0, "A.TXT"}, {12, "B"}}},
      {"blanks after the name", "0\tA.TXT \t\n1 B \r\n", {{0, "A.TXT"}, {1, "B"}}},
      {"blanks inside a name are kept, those after it dropped", "0\tA B\tC \t\n", {{0, "A B\tC"}}},
      {"only blanks after the number: an empty name", "0 \t \r\n", {{0, ""}}},
      {"other white space after the name is the name's", "0\tA\v\f\n", {{0, "A\v\f"}}},
      // As Notepad writes "UTF-8 with BOM".
      {"a byte-order mark at the very start",
       "\xEF\xBB\xBF"
       "0\tA\r\n1\tB\r\n",
       {{0, "A"}, {1, "B"}}},
      {"a byte-order mark and an empty line",
       "\xEF\xBB\xBF\r\n"
       "0\tA\r\n",
       {{0, "A"}}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Parsed parsed = parse(c.text);
    ASSERT_EQ(PackListResult::kRead, parsed.result);
    EXPECT_EQ(c.lines, parsed.lines);
  }
}

// A list holds the bytes to store where the system's lists do (Windows),
// unless a byte-order mark starts it: what an editor saved as "UTF-8 with
// BOM" is text, whatever the system, from a file as from memory.
TEST(ParsePackList, AByteOrderMarkMakesTheNamesText) {
  struct Case {
    const char* label;
    std::string text;
    bool mark;
  };
  const Case cases[] = {
      {"no mark", "0\t\x95\x5C.TXT\r\n", false},
      {"empty", "", false},
      {"a mark",
       "\xEF\xBB\xBF"
       "0\t表.TXT\r\n",
       true},
      {"a mark alone", "\xEF\xBB\xBF", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const bool stored = !c.mark && listed_names_are_stored();
    PackList list{};
    int detail = 0;
    ASSERT_EQ(PackListResult::kRead, parse_pack_list(c.text.data(), c.text.size(), &list, &detail));
    EXPECT_EQ(stored, list.names_stored);
    release_pack_list(&list);
    write_file(dir.file("IN.lst"), c.text);
    ASSERT_EQ(PackListResult::kRead, read_pack_list(dir.file("IN.lst").c_str(), &list, &detail));
    EXPECT_EQ(stored, list.names_stored);
    release_pack_list(&list);
  }
}

// A list without a mark whose names are UTF-8 beyond ASCII was saved
// without the mark that would say so: refused where lists are marked
// (Windows at a code page other than 932), read as any list elsewhere.
TEST(ParsePackList, UnmarkedUtf8IsRefusedWhereListsAreMarked) {
  struct Case {
    const char* label;
    std::string text;
    bool utf8;  // UTF-8 beyond ASCII
  };
  const Case cases[] = {
      {"UTF-8", "0\tA.TXT\r\n1\t表.TXT\r\n", true},
      {"ASCII", "0\tA.TXT\r\n", false},
      {"Shift_JIS", "0\tA.TXT\r\n1\t\x95\x5C.TXT\r\n", false},
      {"UTF-8 but one Shift_JIS name", "0\t表.TXT\r\n1\t\x95\x5C.TXT\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const bool refused = c.utf8 && lists_are_marked_utf8();
    const Parsed parsed = parse(c.text);
    EXPECT_EQ(refused ? PackListResult::kUnmarkedUtf8 : PackListResult::kRead, parsed.result);
    const std::string marked = "\xEF\xBB\xBF" + c.text;
    EXPECT_EQ(PackListResult::kRead, parse(marked).result);
  }
}

TEST(ParsePackList, BadLineIsNamedByItsNumberFromOne) {
  struct Case {
    const char* label;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"no blank after the number", "0\tA\n1B\n", 2},
      {"a number alone", "0\tA\n1\n", 2},
      {"no number", "\tA\n", 1},
      {"a name first", "A\t0\n", 1},
      {"a plus sign", "+1\tA\n", 1},
      {"a minus sign", "-1\tA\n", 1},
      {"minus zero", "-0\tA\n", 1},
      {"text after the number", "0x\tA\n", 1},
      {"a space before the number", " 0\tA\n", 1},
      {"a TAB before the number", "\t0\tA\n", 1},
      {"a vertical tab is no blank", "0\vA\n", 1},
      {"a CR is no blank", "0\rA\n", 1},
      {"a CR inside a name ends its line", "0\tA\rB\n", 2},
      {"a number beyond 32 bits", "2147483648\tA\n", 1},
      {"a NUL in the name", std::string("0\tA\0B\n", 6), 1},
      {"a NUL alone", std::string("0\tA\n\0\n", 6), 2},
      {"white space that is not a line end", "0\tA\n \n", 2},
      {"empty lines count", "0\tA\n\n\nx\n", 4},
      {"CR LF lines count", "0\tA\r\n\r\nx\r\n", 3},
      {"the first of two bad lines", "0\tA\nx\ny\n", 2},
      {"a bad line after a repeated number", "0\tA\n0\tB\nx\n", 3},
      {"a bad last line without its line end", "0\tA\n1", 2},
      {"a byte-order mark after the start",
       "0\tA\n\xEF\xBB\xBF"
       "1\tB\n",
       2},
      {"two byte-order marks",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "0\tA\n",
       1},
      {"a byte-order mark cut short", "\xEF\xBB\n0\tA\n", 1},
      {"a UTF-16 byte-order mark", std::string("\xFF\xFE\x30\x00", 4), 1},
      {"a line too long after good ones", "0\tA\n\n1\t" + std::string(1100, 'n') + "\n", 3},
      {"a line far too long, with no line end", std::string(300000, 'n'), 1},
      {"NULs without end, as a device gives them", std::string(5000, '\0'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Parsed parsed = parse(c.text);
    EXPECT_EQ(PackListResult::kBadLine, parsed.result);
    EXPECT_EQ(c.line, parsed.detail);
  }
}

// A line ends in LF, CR LF or a CR alone (an old Mac editor's), all alike
// and mixed in one list: the same lines, and a bad line named by the same
// number, as zorarc's reader counts it.
TEST(ParsePackList, LineEndsLfCrLfAndCrAloneAlike) {
  const char* const ends[] = {"\n", "\r\n", "\r"};
  const auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) {
      text += line;
      text += end;
    }
    return text;
  };
  for (const char* end : ends) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    const Parsed good = parse(joined({"2\tB.TXT", "", "0\tA.TXT"}, end));
    EXPECT_EQ(PackListResult::kRead, good.result);
    EXPECT_EQ((Lines{{0, "A.TXT"}, {2, "B.TXT"}}), good.lines);
    const Parsed bad = parse(joined({"0\tA.TXT", "", "1\tB.TXT", "x"}, end));
    EXPECT_EQ(PackListResult::kBadLine, bad.result);
    EXPECT_EQ(4, bad.detail);
  }
  const Parsed mixed = parse("0\tA\r1\tB\r\n2\tC\n\r\rx\n");
  EXPECT_EQ(PackListResult::kBadLine, mixed.result);
  EXPECT_EQ(6, mixed.detail);
  const Parsed cr_at_end = parse("0\tA\r1\tB\r");
  EXPECT_EQ((Lines{{0, "A"}, {1, "B"}}), cr_at_end.lines);
}

// A line holds at most kMaxPackListLine bytes before its line end, so that
// no file given as a list, however long its lines, is read whole.
TEST(ParsePackList, LongestLine) {
  struct Case {
    std::size_t length;  // of the line, its line end not counted
    const char* line_end;
    bool read;
  };
  const Case cases[] = {
      {kMaxPackListLine, "\n", true},        {kMaxPackListLine, "\r\n", true},
      {kMaxPackListLine, "", true},          {kMaxPackListLine, "\r", true},
      {kMaxPackListLine + 1, "\n", false},   {kMaxPackListLine + 1, "\r\n", false},
      {kMaxPackListLine + 1, "", false},     {kMaxPackListLine + 1, "\r", false},
      {kMaxPackListLine + 2, "\r\n", false},
  };
  for (const Case& c : cases) {
    const std::string name(c.length - 2, 'n');
    // A line end of LF takes a line after it; a CR alone ends a line only
    // at the end of the text.
    const bool last = std::string(c.line_end).find('\n') == std::string::npos;
    for (const std::string& before : {std::string(), std::string("\xEF\xBB\xBF")}) {
      SCOPED_TRACE(std::to_string(c.length) + " bytes, line end " +
                   testing::PrintToString(std::string(c.line_end)) +
                   (before.empty() ? "" : ", after a byte-order mark"));
      std::string text = before;
      text.append(last ? "1\tB\n" : "").append("0\t").append(name).append(c.line_end);
      text.append(last ? "" : "1\tB\n");
      const Parsed parsed = parse(text);
      if (c.read) {
        ASSERT_EQ(PackListResult::kRead, parsed.result);
        EXPECT_EQ((Lines{{0, name}, {1, "B"}}), parsed.lines);
      } else {
        EXPECT_EQ(PackListResult::kBadLine, parsed.result);
        EXPECT_EQ(last ? 2 : 1, parsed.detail);
      }
    }
  }
}

TEST(ParsePackList, NumberGivenTwice) {
  struct Case {
    const char* label;
    std::string text;
    int number;
  };
  const Case cases[] = {
      {"same name", "0\tA\n1\tB\n0\tA\n", 0},
      {"other name", "4\tA\n4\tB\n", 4},
      {"spelled with a leading zero", "5\tA\n05\tB\n", 5},
      {"far apart", "9\tA\n" + numbered_lines(9) + "9\tB\n", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Parsed parsed = parse(c.text);
    EXPECT_EQ(PackListResult::kDuplicate, parsed.result);
    EXPECT_EQ(c.number, parsed.detail);
  }
}

TEST(ParsePackList, AtMostAnArchiveFullOfLines) {
  const Parsed full = parse(numbered_lines(kMaxEntries) + "\n\n");
  ASSERT_EQ(PackListResult::kRead, full.result);
  ASSERT_EQ(static_cast<std::size_t>(kMaxEntries), full.lines.size());
  EXPECT_EQ(std::make_pair(kMaxEntries - 1, "M" + std::to_string(kMaxEntries - 1)),
            full.lines.back());

  EXPECT_EQ(PackListResult::kTooMany, parse(numbered_lines(kMaxEntries + 1)).result);
}

// Lines "<i>\t<name>" with `line_end`, `length` bytes in all, the names
// 500 bytes long but the last; `lines` receives them.
std::string lines_of_length(std::size_t length, const std::string& line_end, Lines* lines) {
  std::string text;
  for (int i = 0;; ++i) {
    const std::string head = std::to_string(i) + "\t";
    const std::size_t left = length - text.size() - head.size() - line_end.size();
    const std::string name(left > 1000 ? 500 : left, static_cast<char>('a' + i % 26));
    text.append(head).append(name).append(line_end);
    lines->emplace_back(i, name);
    if (left <= 1000) {
      return text;
    }
  }
}

TEST(ReadPackList, FilesOfEveryLengthReadWhole) {
  // Lengths about the reader's 64 KiB chunks, so that a line, and a CR LF,
  // lies across the end of a chunk: the file is read in full, or its last
  // lines would come out missing or cut.
  for (const std::size_t length : {std::size_t{1} << 16, (std::size_t{1} << 16) - 1,
                                   (std::size_t{1} << 16) + 1, std::size_t{300000}}) {
    for (const std::string& line_end : {std::string("\n"), std::string("\r\n")}) {
      SCOPED_TRACE(std::to_string(length) + (line_end.size() == 2 ? " with CR LF" : " with LF"));
      Lines lines;
      const std::string text = lines_of_length(length, line_end, &lines);
      ASSERT_EQ(length, text.size());
      TempDir dir;
      write_file(dir.file("L.lst"), text);
      const Parsed parsed = read(dir.file("L.lst"));
      ASSERT_EQ(PackListResult::kRead, parsed.result);
      EXPECT_EQ(lines, parsed.lines);
    }
  }
}

// A line too long is named by its number wherever it lies, beyond the
// first chunk too.
TEST(ReadPackList, LineTooLongBeyondTheFirstChunk) {
  Lines lines;
  const std::string good = lines_of_length(100000, "\n", &lines);
  TempDir dir;
  write_file(dir.file("L.lst"), good + std::string(3000000, 'n') + "\n");
  const Parsed parsed = read(dir.file("L.lst"));
  EXPECT_EQ(PackListResult::kBadLine, parsed.result);
  EXPECT_EQ(static_cast<int>(lines.size()) + 1, parsed.detail);
}

TEST(ReadPackList, FileThatCannotBeRead) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("DIR.lst"));
  for (const std::string& path : {dir.file("NONE.lst"), dir.file("DIR.lst")}) {
    SCOPED_TRACE(path);
    const Parsed parsed = read(path);
    EXPECT_EQ(PackListResult::kCannotRead, parsed.result);
  }
}

}  // namespace
