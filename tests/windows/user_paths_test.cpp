// The paths the user types, on Windows: UTF-8 inside the program, split
// into the parts that code page 932 gives their bytes, opened through UTF-16
// in folders of any language, and the names of pack inputs beside the files
// that extraction creates. Run at the ANSI code pages 932 and 1252, which
// ZORARC_TEST_CODE_PAGE names (tests/windows/CMakeLists.txt).

// Only the Win32 core, and no min and max macros.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/split_path.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempDir;

constexpr UINT kShiftJis = 932;

std::wstring wide_of(const std::string& text, UINT code_page) {
  std::wstring wide(text.size() + 1, L'\0');
  const int units =
      MultiByteToWideChar(code_page, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(units > 0 ? static_cast<std::size_t>(units - 1) : 0);
  return wide;
}

// `wide` in `code_page`; `lossy` (not for UTF-8) tells whether a character
// needed the default character, never a nearest one.
std::string narrow_of(const std::wstring& wide, UINT code_page, BOOL* lossy) {
  std::string text(wide.size() * 4 + 1, '\0');
  const int bytes =
      WideCharToMultiByte(code_page, code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.c_str(),
                          -1, &text[0], static_cast<int>(text.size()), nullptr, lossy);
  text.resize(bytes > 0 ? static_cast<std::size_t>(bytes - 1) : 0);
  return text;
}

std::string utf8_of(const std::string& bytes, UINT code_page) {
  return narrow_of(wide_of(bytes, code_page), CP_UTF8, nullptr);
}

struct Parts {
  std::string drive, dir, base, ext;
};

Parts split_of(const std::string& path, CharLength char_length) {
  char drive[kMaxDrivePart + 1];
  char dir[kMaxPathPart + 1];
  char base[kMaxPathPart + 1];
  char ext[kMaxPathPart + 1];
  split_path(path.c_str(), char_length, drive, dir, base, ext);
  return {drive, dir, base, ext};
}

TEST(UserPaths, RunAtTheCodePageAsked) {
  const char* wanted = std::getenv("ZORARC_TEST_CODE_PAGE");
  ASSERT_NE(nullptr, wanted) << "tests/windows/CMakeLists.txt names the code page";
  EXPECT_EQ(static_cast<UINT>(std::atoi(wanted)), GetACP());
}

// For every path that code page 932 holds, the program's split of its
// UTF-8 gives the parts that the code page 932 split gives its bytes, the
// 0x5C and 0x7C trail bytes of double-byte characters included, whatever
// the ANSI code page: the extension checked and the list name made.
TEST(UserPaths, SplitIsTheCodePage932Split) {
  const char* const paths[] = {
      "ゲーム\\表.ARC",
      "D:\\ゲーム\\ソフト.arc",
      "表\\表.lst",
      "C:表.ARC",
      "ソ.ｱｲ\\十.予.arc",  // half-width katakana: single bytes of code page 932
      "能\\ポ|\\ボ",       // 94 5C, 83 7C and 83 7B: no separator, no extension
      "ゲーム.tar.ARC",
      "ー.",
      ".ARC",
      "表",
      "ﾃﾞｰﾀ\\ﾌｧｲﾙ.ARC",
      "①\\㈱.ARC",  // NEC's row 13, in code page 932 only
      "表/ソ.Arc",
      "～\\∥.arc",  // FF5E and 2225, which code page 932 holds as 81 60 and 81 61
      "",
      "ゲーム\\",
      // The UTF-8 of ト ends in 0x88, a lead byte of code page 932, which
      // read so would hide the separator or the dot after it.
      "テスト\\データ.ARC",
      "ゲート.arc",
  };
  const CharLength utf8_rule = system_char_length();
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    BOOL lossy = FALSE;
    const std::string bytes = narrow_of(wide_of(path, CP_UTF8), kShiftJis, &lossy);
    ASSERT_FALSE(lossy) << "code page 932 holds the path";
    const Parts of_bytes = split_of(bytes, cp932_char_length);
    const Parts of_utf8 = split_of(path, utf8_rule);
    EXPECT_EQ(utf8_of(of_bytes.drive, kShiftJis), of_utf8.drive);
    EXPECT_EQ(utf8_of(of_bytes.dir, kShiftJis), of_utf8.dir);
    EXPECT_EQ(utf8_of(of_bytes.base, kShiftJis), of_utf8.base);
    EXPECT_EQ(utf8_of(of_bytes.ext, kShiftJis), of_utf8.ext);
    EXPECT_EQ(is_extension(of_bytes.ext.c_str(), ".arc"),
              is_extension(of_utf8.ext.c_str(), ".arc"));
  }
}

// The names of a folder, as FindFirstFileW reads them, in UTF-8.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW item{};
  const HANDLE search = FindFirstFileW((wide_of(folder, CP_UTF8) + L"\\*").c_str(), &item);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::string name = narrow_of(item.cFileName, CP_UTF8, nullptr);
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (FindNextFileW(search, &item) != FALSE);
  FindClose(search);
  return test_support::sorted(names);
}

std::string read_stream(std::FILE* file) {
  std::string bytes;
  char chunk[256];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.append(chunk, got);
  }
  return bytes;
}

// Writes `bytes` to `path` as the archive is written: a replacement.
void write_replacing(const std::string& path, const std::string& bytes) {
  ReplacementFile file{};
  ASSERT_EQ(kReplaceOk, replacement_open(path.c_str(), Durability::kWhenReplacing, &file));
  replacement_write(&file, bytes.data(), bytes.size());
  ASSERT_EQ(kReplaceOk, replacement_commit(&file, path.c_str()));
}

// Every open of a user's path, in folders named in Japanese, Korean and
// Greek: the first alone is text of code page 932, none of code page 1252.
TEST(UserPaths, EveryOpenFindsFoldersOfAnyLanguage) {
  TempDir top;
  for (const std::string folder : {"ゲーム", "한국어", "Ελληνικά"}) {
    SCOPED_TRACE(folder);
    const std::string dir = top.path() + "\\" + folder;
    ASSERT_NE(FALSE, CreateDirectoryW(wide_of(dir, CP_UTF8).c_str(), nullptr));
    const std::string archive = dir + "\\" + folder + ".ARC";
    EXPECT_FALSE(replacement_target_exists(archive.c_str()));
    write_replacing(archive, "the first");
    write_replacing(archive, "the second");  // over the file: flushed, attributes taken
    EXPECT_TRUE(replacement_target_exists(archive.c_str()));
    EXPECT_EQ((std::vector<std::string>{folder + ".ARC"}), names_in(dir));

    FileIdentity by_path{};
    ASSERT_TRUE(path_identity(archive.c_str(), &by_path));
    std::FILE* stream = open_user_file(archive.c_str());
    ASSERT_NE(nullptr, stream);
    FileIdentity by_stream{};
    EXPECT_TRUE(file_identity(stream, &by_stream));
    EXPECT_TRUE(same_file(by_path, by_stream));
    EXPECT_EQ("the second", read_stream(stream));
    std::fclose(stream);

    InputFile input{};
    InputState by_input{};
    ASSERT_EQ(kInputOpened, open_input_file(archive.c_str(), &input, &by_input));
    close_input_file(&input);
    EXPECT_EQ(10, by_input.size);
    EXPECT_TRUE(same_file(by_path, by_input.identity));
    EXPECT_EQ(kInputOpened, inspect_input_file(archive.c_str(), &by_input));
    EXPECT_EQ(kInputNotRegular, inspect_input_file(dir.c_str(), &by_input));
  }
}

// The code page 932 bytes of ゲーム are no UTF-8: as a path they name no
// file, although the folder of that name, read in code page 932, is there.
TEST(UserPaths, BytesThatAreNoUtf8NameNoFile) {
  TempDir top;
  const std::string dir = top.path() + "\\ゲーム";
  ASSERT_NE(FALSE, CreateDirectoryW(wide_of(dir, CP_UTF8).c_str(), nullptr));
  const std::string archive = dir + "\\X.ARC";
  write_replacing(archive, "x");
  const std::string bytes = top.path() + "\\\x83\x51\x81\x5B\x83\x80\\X.ARC";
  FileIdentity identity{};
  InputState state{};
  InputFile input{};
  ReplacementFile file{};
  EXPECT_EQ(nullptr, open_user_file(bytes.c_str()));
  EXPECT_FALSE(path_identity(bytes.c_str(), &identity));
  EXPECT_EQ(kInputCannotOpen, open_input_file(bytes.c_str(), &input, &state));
  EXPECT_EQ(kInputCannotOpen, inspect_input_file(bytes.c_str(), &state));
  EXPECT_FALSE(replacement_target_exists(bytes.c_str()));
  EXPECT_EQ(kReplaceCannotCreate, replacement_open(bytes.c_str(), Durability::kNone, &file));
  EXPECT_EQ((std::vector<std::string>{"X.ARC"}), names_in(dir));
}

// A name that a list gives opens the file that extraction created for a
// member of that name, whatever the ANSI code page makes of its bytes (at
// 1252, 表's 0x5C is a separator and ソフト's 0x83 an ƒ), and bytes that are
// no character of the page alike.
TEST(UserPaths, ListedNamesOpenTheFilesExtractionCreates) {
  TempDir top;
  const std::string names[] = {"\x95\x5C.TXT", "\x83\x5C\x83\x74\x83\x67.DAT", "\xB1.TXT",
                               "\x83.TXT", "\x81\x40\x88\x9F"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string member = top.path() + "\\" + name;
    MemberFile created{};
    ASSERT_EQ(kMemberCreated, create_member_file(member.c_str(), nullptr, &created));
    EXPECT_EQ(static_cast<std::int64_t>(name.size()),
              write_member_bytes(&created, name.data(), static_cast<std::int64_t>(name.size())));
    ASSERT_TRUE(close_member_file(&created));
    std::string path(listed_path_capacity(member.size()), '\0');
    listed_input_path(member.c_str(), &path[0]);
    InputFile input{};
    InputState state{};
    ASSERT_EQ(kInputOpened, open_input_file(path.c_str(), &input, &state));
    std::string read(name.size(), '\0');
    EXPECT_EQ(static_cast<std::int64_t>(name.size()),
              read_input_bytes(&input, &read[0], static_cast<std::int64_t>(name.size())));
    close_input_file(&input);
    EXPECT_EQ(name, read);
  }
}

// A typed path is stored as the ANSI code page has it, and what the page
// holds comes back from the stored name as the path that was typed (at 932,
// 表.TXT is 95 5C 2E 54 58 54). A path with a character the page lacks has
// no name: not its nearest character (é at 932 is no e), nor a '?'.
TEST(UserPaths, TypedPathsAreStoredInTheAnsiCodePage) {
  for (const std::string path : {"A.TXT", "表.TXT", "ゲーム\\A.TXT", "é.TXT", "한.TXT"}) {
    SCOPED_TRACE(path);
    std::string name(2 * path.size() + 1, '\0');
    std::size_t length = 0;
    const bool made =
        stored_member_name(path.c_str(), &name[0], name.size(), &length) == kStoredNameMade;
    BOOL lossy = FALSE;
    const std::string in_page = narrow_of(wide_of(path, CP_UTF8), CP_ACP, &lossy);
    EXPECT_EQ(lossy == FALSE, made);
    if (!made) {
      continue;
    }
    EXPECT_STREQ(in_page.c_str(), name.c_str());
    std::string back(listed_path_capacity(name.size()), '\0');
    listed_input_path(name.c_str(), &back[0]);
    EXPECT_STREQ(path.c_str(), back.c_str());
  }
  std::string name(16, '\0');
  std::size_t length = 0;
  EXPECT_EQ(GetACP() == kShiftJis ? kStoredNameMade : kStoredNameNotShiftJis,
            stored_member_name("表.TXT", &name[0], name.size(), &length));
  if (GetACP() == kShiftJis) {
    EXPECT_STREQ("\x95\x5C.TXT", name.c_str());
  }
}

}  // namespace
