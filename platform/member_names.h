// Member names: a member's stored bytes, its local name on this system, and
// the stored name of a packer's input; where a member lands, and the key
// under which two names are one file, are platform/member_path.h's. Each
// system's member_names.cpp holds them.
#ifndef ZORARC_PLATFORM_MEMBER_NAMES_H_
#define ZORARC_PLATFORM_MEMBER_NAMES_H_

#include <cstddef>

// A member's name is code page 932 (Shift_JIS) text on every system: its
// stored bytes, which the archive holds. On each system it has a local
// name, the one it has wherever it meets the user as a file: the file that
// extraction creates and every directory of its path, its line in the list
// file, the mounted folder. zorarc-pack takes local names back and stores
// each under its code page 932 bytes (stored_member_name()).
//
// Linux: where the messages are transcoded (begin_run(): UTF-8, or another
// codeset that keeps ASCII and holds every program text), the names are
// converted as well, by glibc's CP932 converter to and from the locale's
// codeset. A name that is not valid code page 932 as a whole (glibc
// refuses, among others, the single bytes 0x80, 0xA0 and 0xFD to 0xFF), or
// that holds a character the codeset lacks, keeps its bytes as its local
// name. In the C and POSIX locales and in Shift_JIS ones, every local name
// is the stored bytes.
//
// Windows: the local name is the name decoded from code page 932, at every
// ANSI code page (held as UTF-8 inside the program, as UTF-16 for the file
// functions, which create the member and check each directory of it). A
// name that is not valid code page 932 (what MultiByteToWideChar(932,
// MB_ERR_INVALID_CHARS) refuses) is its bytes read in the ANSI code page,
// as the ANSI file functions read them: the file it always had. The list
// file is the exception: it holds the stored bytes (listed_names_are_stored()).

// The most bytes of a stored name: an entry's name field.
constexpr std::size_t kMaxStoredNameBytes = 12;

// The most bytes member_local_name() writes, its NUL included: room for
// every stored byte to become four, as a half-width katakana byte does in
// GB18030 (three in UTF-8). A conversion that would not fit keeps the
// stored bytes.
constexpr std::size_t kMaxLocalNameBytes = 4 * kMaxStoredNameBytes + 1;

// The local name of the member stored as `name`. Writes it, NUL-terminated,
// into `local` and returns its length.
// REQUIRES: `name` has at most kMaxStoredNameBytes bytes; `local` holds
// kMaxLocalNameBytes.
std::size_t member_local_name(const char* name, char* local);

// What stored_member_name() made of a name.
constexpr int kStoredNameMade = 0;
// The name holds a character that code page 932 cannot hold, or its code
// page 932 bytes do not convert back to the same text: glibc maps ¥, ‾,
// 〜, ∥ and − (and a few more, such as ¢ and —) to code page 932 one way
// only, so that ¥ would come back as a backslash.
constexpr int kStoredNameNotShiftJis = -1;
// The stored form has more than `capacity` - 1 bytes.
constexpr int kStoredNameTooLong = -2;

// The bytes that zorarc-pack stores for an input named `input` (as typed,
// or as a list gives it): the code page 932 form of the local name, which
// member_local_name() turns back into `input`. Writes them, NUL-terminated,
// into `stored` and their length into `*length`. Linux, where the names
// are converted: `input` converted from the locale's codeset, or, when it
// is not valid text of the codeset, its bytes as they are (so that a name
// that extraction kept as bytes comes back as it was, and bytes that are
// valid text, such as E3 81 82 in UTF-8, are converted like any other
// text). Elsewhere on Linux, the bytes as they are. Windows, where `input`
// is UTF-8: its code page 932 form, whatever the ANSI code page
// (WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS)); a character that code
// page 932 lacks is never given its nearest one (é is no e, ¥ no
// backslash) nor the default one: such a name is kStoredNameNotShiftJis.
// No stored form is more than twice as long as its input: a capacity of
// 2 * strlen(input) + 1 always holds it.
// Returns kStoredNameMade, kStoredNameNotShiftJis or kStoredNameTooLong.
int stored_member_name(const char* input, char* stored, std::size_t capacity, std::size_t* length);

// The length of the character at `text`, of which `left` (at least 1)
// bytes remain, in text that the user types to name members (a pattern of
// zorarc -x): where names are converted, a character of the run's codeset;
// elsewhere on Linux the stored bytes' code page 932 (cp932_unit()); on
// Windows UTF-8. At least 1, at most `left`.
std::size_t typed_name_unit(const char* text, std::size_t left);

#endif  // ZORARC_PLATFORM_MEMBER_NAMES_H_
