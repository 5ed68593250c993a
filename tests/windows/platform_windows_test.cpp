// The Windows platform layer: how member names are walked, and member files
// checked against the archive by identity. Run with the ANSI code page 932.

// Only the Win32 core, and no min and max macros.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/member_files.h"
#include "platform/member_path.h"
#include "platform/platform_internal.h"
#include "tests/support/prelude.h"
#include "tests/support/test_support.h"

namespace {

using test_support::InDirectory;

TEST(WindowsPlatform, RunsWithAnsiCodePage932) {
  // The cases below about double-byte characters mean nothing otherwise.
  ASSERT_EQ(932U, GetACP());
}

// Paths are walked in UTF-8, as the entry hands them on: no byte of a
// character is a separator.
TEST(WindowsPlatform, PathsAreWalkedAsUtf8) {
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char pair[] = {static_cast<char>(byte), '\x5C', '\0'};
    EXPECT_EQ(pair + 2, last_component(pair));
    EXPECT_EQ(1U, system_char_length()(pair));
  }
  EXPECT_EQ(3U, system_char_length()("\xE8\xA1\xA8"));
}

// Creates the file of the member stored as `name`, in the current directory.
int create_member(const char* name, const FileIdentity* archive, MemberFile* file) {
  MemberPath path;
  member_path(name, kSystemNameRules, &path);
  EXPECT_EQ(PathVerdict::kLands, path.verdict) << name;
  return create_member_file(path, archive, file);
}

// The archive, open for reading as the tool holds it.
struct OpenArchive {
  explicit OpenArchive(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {}
  ~OpenArchive() {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  std::FILE* file;
};

TEST(WindowsPlatform, NoSpellingOfTheArchiveTruncatesIt) {
  TempDir dir;
  const std::string bytes = "archive bytes";
  write_file(dir.file("DATA.ARC"), bytes);
  OpenArchive archive(dir.file("DATA.ARC"));
  ASSERT_NE(nullptr, archive.file);
  FileIdentity identity{};
  ASSERT_TRUE(file_identity(archive.file, &identity));
  const InDirectory in_dir(dir.path());
  for (const char* spelling :
       {"DATA.ARC", "data.arc", "Data.Arc", ".\\DATA.ARC", "DATA.ARC.", "data.arc "}) {
    SCOPED_TRACE(spelling);
    MemberFile file{};
    EXPECT_EQ(kMemberIsArchive, create_member(spelling, &identity, &file));
  }
  EXPECT_EQ(bytes, read_file(dir.file("DATA.ARC")));
}

TEST(WindowsPlatform, MemberFilesAreCreatedOrTruncated) {
  TempDir dir;
  write_file(dir.file("ARC.ARC"), "0123456789");
  write_file(dir.file("OLD.TXT"), "old contents, longer than the new");
  OpenArchive archive(dir.file("ARC.ARC"));
  FileIdentity identity{};
  ASSERT_TRUE(file_identity(archive.file, &identity));
  const InDirectory in_dir(dir.path());
  for (const char* name : {"OLD.TXT", "NEW.TXT"}) {
    SCOPED_TRACE(name);
    MemberFile file{};
    ASSERT_EQ(kMemberCreated, create_member(name, &identity, &file));
    char bytes[4];
    ASSERT_EQ(4, read_archive_bytes(archive.file, 3, bytes, 4));
    EXPECT_EQ(4, write_member_bytes(&file, bytes, 4));
    EXPECT_TRUE(close_member_file(&file));
    EXPECT_EQ("3456", read_file(dir.file(name)));
  }
  // Missing folders are made, with either separator; a file in the way of
  // one is not.
  MemberFile file{};
  ASSERT_EQ(kMemberCreated, create_member("md\\dp/X.TXT", &identity, &file));
  EXPECT_TRUE(close_member_file(&file));
  EXPECT_EQ("", read_file(dir.file("md/dp/X.TXT")));
  EXPECT_EQ(kMemberCannotCreate, create_member("OLD.TXT/X.TXT", &identity, &file));
}

TEST(WindowsPlatform, ReadsStopAtTheEndOfTheArchive) {
  TempDir dir;
  // Over 2 MiB, so that reads start beyond the first megabyte.
  std::string bytes;
  bytes.reserve(5 << 19);
  for (int i = 0; i < (5 << 19); ++i) {
    bytes.push_back(static_cast<char>('a' + i % 23));
  }
  write_file(dir.file("BIG.ARC"), bytes);
  OpenArchive archive(dir.file("BIG.ARC"));
  struct Case {
    const char* label;
    std::int64_t offset;
    std::int64_t length;
    std::int64_t expected;
  };
  const auto size = static_cast<std::int64_t>(bytes.size());
  const Case cases[] = {
      {"all of it", 0, size, size},
      {"from inside the second megabyte", 1500000, 700000, 700000},
      {"running past the end", 100, size, size - 100},
      {"starting past the end", size + 10, 5, 0},
      {"nothing", 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string buffer(static_cast<std::size_t>(c.length), '\0');
    const std::int64_t got = read_archive_bytes(archive.file, c.offset, &buffer[0], c.length);
    EXPECT_EQ(c.expected, got);
    const auto start = static_cast<std::size_t>(std::min(c.offset, size));
    EXPECT_TRUE(bytes.substr(start, static_cast<std::size_t>(c.expected)) ==
                buffer.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(got, 0))));
    MemberFile file{};
    const InDirectory in_dir(dir.path());
    ASSERT_EQ(kMemberCreated, create_member("OUT", nullptr, &file));
    EXPECT_EQ(got, write_member_bytes(&file, buffer.data(), got));
    ASSERT_TRUE(close_member_file(&file));
    EXPECT_TRUE(bytes.substr(start, static_cast<std::size_t>(c.expected)) ==
                read_file(dir.file("OUT")));
  }
}

// A marked list holds each name as the UTF-8 of its code page 932 text
// wherever that text comes back as its bytes by the generated table
// (is_cp932_text()); zorarc-pack stores such a name through the system's
// conversions, and extraction names its file so. Every code the table
// passes must then decode to the same character on Windows and encode
// back to the same code, or a member would not come back byte for byte.
TEST(WindowsPlatform, CodePage932TextConvertsAsTheTableSays) {
  int checked = 0;
  for (unsigned code = 1; code <= 0xFFFF; ++code) {
    unsigned char bytes[2] = {static_cast<unsigned char>(code >> 8U),
                              static_cast<unsigned char>(code & 0xFFU)};
    const unsigned char* text = code < 0x100 ? bytes + 1 : bytes;
    const int length = code < 0x100 ? 1 : 2;
    const char* chars = reinterpret_cast<const char*>(text);
    std::size_t consumed = 0;
    if (!is_cp932_text(chars, static_cast<std::size_t>(length)) ||
        (length == 2 && (cp932_decode(text, 2, &consumed), consumed != 2))) {
      continue;  // no text, or two codes of one byte each
    }
    SCOPED_TRACE(code);
    wchar_t wide[2] = {};
    ASSERT_EQ(1, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, chars, length, wide, 2));
    EXPECT_EQ(cp932_decode(text, static_cast<std::size_t>(length), &consumed),
              static_cast<std::uint32_t>(wide[0]));
    char back[4] = {};
    BOOL lacking = FALSE;
    ASSERT_EQ(length,
              WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, 1, back, 4, nullptr, &lacking));
    EXPECT_FALSE(lacking);
    EXPECT_EQ(0, std::memcmp(back, chars, static_cast<std::size_t>(length)));
    ++checked;
  }
  EXPECT_GT(checked, 7000);
}

}  // namespace
