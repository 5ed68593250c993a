// The paths the user types, on Windows: UTF-8 inside the program, split
// into the parts that code page 932 gives their bytes, opened through UTF-16
// in folders of any language; member names decoded from code page 932, the
// names of pack inputs beside the files that extraction creates, and the
// names that are one file. Run at the ANSI code pages 932 and 1252, which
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
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/input_files.h"
#include "platform/member_files.h"
#include "platform/member_names.h"
#include "platform/member_path.h"
#include "platform/replacement.h"
#include "tests/support/prelude.h"
#include "tests/support/test_support.h"

namespace {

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
  EXPECT_EQ(std::to_string(GetACP()), wanted);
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
    const std::string name = folder + ".ARC";
    const std::string archive = std::string(dir).append("\\").append(name);
    EXPECT_FALSE(replacement_target_exists(archive.c_str()));
    write_replacing(archive, "the first");
    write_replacing(archive, "the second");  // over the file: flushed, attributes taken
    EXPECT_TRUE(replacement_target_exists(archive.c_str()));
    EXPECT_EQ((std::vector<std::string>{name}), names_in(dir));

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
  const test_support::InDirectory in_top(top.path());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string& member = name;
    MemberPath landing;
    member_path(name.c_str(), kSystemNameRules, &landing);
    MemberFile created{};
    ASSERT_EQ(kMemberCreated, create_member_file(landing, nullptr, &created));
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

// A typed path is stored in code page 932 whatever the ANSI code page (at
// 932 and 1252 alike, 表.TXT is 95 5C 2E 54 58 54), and comes back from the
// stored name as the path that was typed. A path with a character that code
// page 932 lacks has no name: not its nearest character (é is no e, ¥ no
// backslash), nor the default one.
TEST(UserPaths, TypedPathsAreStoredInCodePage932) {
  struct Case {
    std::string path;
    std::string stored;  // "" when refused
  };
  const Case cases[] = {
      {"A.TXT", "A.TXT"},
      {"表.TXT", "\x95\x5C.TXT"},
      {"ゲーム\\A.TXT", "\x83\x51\x81\x5B\x83\x80\\A.TXT"},
      {"ｱ.TXT", "\xB1.TXT"},
      {"é.TXT", ""},
      {"한.TXT", ""},
      {"¥.TXT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string name(2 * c.path.size() + 1, '\0');
    std::size_t length = 0;
    const int made = stored_member_name(c.path.c_str(), &name[0], name.size(), &length);
    if (c.stored.empty()) {
      EXPECT_EQ(kStoredNameNotShiftJis, made);
      continue;
    }
    ASSERT_EQ(kStoredNameMade, made);
    EXPECT_EQ(c.stored, name.substr(0, length));
    std::string back(listed_path_capacity(length), '\0');
    listed_input_path(name.c_str(), &back[0]);
    EXPECT_STREQ(c.path.c_str(), back.c_str());
  }
  std::string room(4, '\0');
  std::size_t length = 0;
  EXPECT_EQ(kStoredNameTooLong, stored_member_name("表表.TXT", &room[0], room.size(), &length));
}

std::string local_of(const std::string& name) {
  char local[kMaxLocalNameBytes];
  return std::string(local, member_local_name(name.c_str(), local));
}

// A member's local name is its code page 932 text at every ANSI code page;
// bytes that are no code page 932 (a lead byte with no trail byte, here)
// are read as the ANSI functions read them, in the ANSI code page.
TEST(UserPaths, MemberNamesAreCodePage932AtEveryPage) {
  EXPECT_EQ("表.TXT", local_of("\x95\x5C.TXT"));
  EXPECT_EQ("ソフト.DAT", local_of("\x83\x5C\x83\x74\x83\x67.DAT"));
  EXPECT_EQ("能\\ｱ", local_of("\x94\x5C\x5C\xB1"));
  EXPECT_EQ(utf8_of("A\x83", CP_ACP), local_of("A\x83"));
  EXPECT_EQ("", local_of(""));
}

// The unsafe-name rule splits a name where the system will: at code page
// 932's characters for a valid name, so that 表's trail byte is no
// separator at any page, and at the ANSI code page's for one that is not,
// which the ANSI functions split so: at 1252 the 0x5C after 0x95 is a
// separator there, and "..", a step up.
TEST(UserPaths, UnsafeNamesAreJudgedAsTheSystemSplitsThem) {
  const bool at_932 = GetACP() == kShiftJis;
  struct Case {
    std::string name;
    bool unsafe;
  };
  const Case cases[] = {
      {"\x95\x5C..", false},           {"\x95\x5C..\\A", false}, {"\x95\x5C\\..\\A", true},
      {"\x95\x5C..\x5C\x81", !at_932},  // no code page 932: a lead byte ends it
      {"\x81\x5C..", false},            // ＼ and two dots
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.unsafe, member_path_verdict(c.name.c_str()) == PathVerdict::kUnsafe);
  }
}

std::string key_of(const std::string& name) {
  MemberPath path;
  member_path(name.c_str(), kSystemNameRules, &path);
  char key[kMaxNameKeyBytes];
  return std::string(key, member_name_key(path, key));
}

// Names that NTFS reads as one file are one name, at every page: letters in
// either case (full-width ones too), the dots and spaces that end a
// component, and two codes of one character.
TEST(UserPaths, NamesOfOneFileByNtfsFolding) {
  struct Case {
    std::string a;
    std::string b;
    bool one_file;
  };
  const Case cases[] = {
      {"a.txt", "A.TXT", true},
      {"A.TXT", "A.TXT.", true},
      {"A.TXT", "A.TXT . ", true},
      {"sub.\\a", "SUB\\A", true},
      {"sub/a", "sub\\a", true},
      {"\x82\x60", "\x82\x81", true},  // Ａ and ａ
      {"\xED\x40", "\xFA\x5C", true},  // 纊, NEC's and IBM's
      {"\x95\x5C", "\x95\x5C.", true},
      {"\x83\x5C", "\x83\x5C\x5C", true},  // ソ, and ソ and a separator
      {"A.TXT", ".A.TXT", false},
      {"\x83\x41", "\x83\x40", false},  // ア and ァ
      {"\xB1", "\x83\x41", false},      // ｱ and ア
      {"a b", "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    const std::string a = key_of(c.a);
    const std::string b = key_of(c.b);
    EXPECT_EQ(c.one_file, compare_name_keys(a.data(), a.size(), b.data(), b.size()) == 0);
    EXPECT_EQ(-compare_name_keys(a.data(), a.size(), b.data(), b.size()) > 0,
              compare_name_keys(b.data(), b.size(), a.data(), a.size()) > 0);
  }
}

}  // namespace
