// Where a member lands, and what its name is on a system: one value made
// from the stored bytes once, which extraction, the mounted folder, the
// packer's same-name check and the list file all read, so that no two of
// them can disagree about a name.
#ifndef ZORARC_PLATFORM_MEMBER_PATH_H_
#define ZORARC_PLATFORM_MEMBER_PATH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/member_names.h"

// The rules of names that a member path is judged by.
enum class NameRules {
  kLinux,    // '/' and '\\' separate; ".." and an absolute path are unsafe
  kWindows,  // Linux's, and drives, streams, device names and the dots and
             // spaces Windows drops from the end of each component
  kAny,      // both at once, for a front end that cannot know where its
             // files will land: unsafe, or naming no file, on either system
};

// The rules of the system this program runs on.
#ifdef _WIN32
constexpr NameRules kSystemNameRules = NameRules::kWindows;
#else
constexpr NameRules kSystemNameRules = NameRules::kLinux;
#endif

// What becomes of a member written under its name.
enum class PathVerdict {
  kLands,        // a file below the current directory, at MemberPath::path
  kUnsafe,       // it could be written outside the current directory, or
                 // names a device or a stream rather than a file
  kNamesNoFile,  // empty, or its last component is empty or "." (on Windows
                 // after its closing dots and spaces are dropped): a folder
};

// The most components a member path keeps: every other byte a separator.
constexpr std::size_t kMaxPathComponents = kMaxLocalNameBytes / 2 + 1;

// One kept component, `length` bytes at `start` in MemberPath::path.
struct PathComponent {
  std::uint8_t start;
  std::uint8_t length;
};

struct MemberPath {
  PathVerdict verdict;
  // The local name, NUL-terminated: the name as the system's files show it,
  // its separators as stored (what the list file holds). Under the
  // system's own rules, member_local_name(); under other rules the name's
  // code page 932 text in UTF-8, or its bytes when it is no code page 932.
  // Empty for a name longer than kMaxStoredNameBytes, which is judged as
  // its bytes.
  char local[kMaxLocalNameBytes];
  std::size_t local_length;
  // Whether `local` is text converted from the stored bytes, whose
  // characters are those the user types (typed_name_unit()), rather than
  // the stored bytes themselves, read by code page 932's characters.
  bool local_is_text;
  // Where it lands, NUL-terminated: the components that name a directory
  // or the file (not empty, not "."; on Windows without their closing dots
  // and spaces), joined by '/'. The packer's same-name key is made of it.
  char path[kMaxLocalNameBytes];
  std::size_t path_length;
  PathComponent components[kMaxPathComponents];
  std::size_t component_count;
};

// Judges the member stored as `name` (NUL-terminated, of any length: a
// packer's input may be longer than an entry holds) by `rules`, and gives
// its local name and where it lands. The name's separators are '/' and
// every 0x5C that is not the trail byte of a code page 932 character, on
// every system: of a local name that is the stored bytes, by code page
// 932's characters; of a converted one, every '\\' (no character of UTF-8
// or EUC-JP holds the byte).
void member_path(const char* name, NameRules rules, MemberPath* path);

// Whether `name`, `length` bytes, is a plain name, the common case:
// 1 to 12 bytes of ASCII letters, digits, '_' and '-', with at most one
// '.' between two of them (and under Windows' rules no device name). A
// plain name is its own local name on every system, and member_path()
// lands it as one component, the name itself: a caller may take that
// without the general walk.
bool is_plain_member_name(const char* name, std::size_t length, NameRules rules);

// member_path() of a plain name (is_plain_member_name()), made without its
// general walk. Returns false, leaving `path` as it was, for any other
// name, which member_path() must judge.
bool plain_member_path(const char* name, std::size_t length, NameRules rules, MemberPath* path);

// The verdict alone, for a caller that needs nothing else: what
// member_path() says of `name` by the system's own rules.
PathVerdict member_path_verdict(const char* name);

// Writes into `folder` the path of the directory that holds the first
// `components` components of `path`: those components alone, and the
// verdict kLands; the local name is left empty.
// REQUIRES: 0 < components <= path.component_count.
void member_path_folder(const MemberPath& path, std::size_t components, MemberPath* folder);

// Where extraction puts the file of the member whose local name is `name`
// (as a list of local names gives it, which zorarc-pack reads back), when
// that is not `name` itself: on Linux, a name with a backslash that
// separates lands at its path with '/' there (Windows reads the backslash
// itself). Writes that path, NUL-terminated, into
// `path`, which holds strlen(name) + 1 bytes, and returns true; returns
// false when the file is at `name`, or the name stores no member that
// lands (the packer then judges it).
bool local_name_lands_elsewhere(const char* name, char* path);

// ---- Same-name keys ------------------------------------------------------------

// The most bytes member_name_key() writes: room for a key of two bytes for
// every byte of a path.
constexpr std::size_t kMaxNameKeyBytes = 2 * kMaxLocalNameBytes;

// Writes into `key` the form of the path (member_path() by the system's own
// rules) that every name of the same file on this system has, and no
// other: two names are one file exactly when compare_name_keys() finds
// their keys equal, so that a sort by it brings them together. POSIX: the
// path's bytes. Windows: the path in UTF-16, compared ignoring case as NTFS
// does, so that A and a, A.TXT and A.TXT., Ａ and ａ are one name, and so
// are two codes that decode to one character (ED40, FA5C). Returns the
// key's length in bytes; a key may hold NULs.
// REQUIRES: `key` holds kMaxNameKeyBytes.
std::size_t member_name_key(const MemberPath& path, char* key);

// Orders two keys that member_name_key() made, `a_length` and `b_length`
// bytes: a total order, in which two keys are equal exactly when their
// names are one file. POSIX: by their bytes (compare_byte_strings()).
// Windows: CompareStringOrdinal() ignoring case, on their units.
// Returns <0, 0 or >0.
int compare_name_keys(const char* a, std::size_t a_length, const char* b, std::size_t b_length);

// Orders two characters, of a local name or of text the user types (as
// typed_name_unit() measures them), as the same-name key orders names of
// them: POSIX by their bytes; Windows ignoring case as NTFS does, so that
// a pattern's `a` is a name's `A`. Returns <0, 0 or >0.
int compare_name_characters(const char* a, std::size_t a_length, const char* b,
                            std::size_t b_length);

// Orders two strings of bytes by their unsigned bytes, a string before the
// longer ones it begins. Returns <0, 0 or >0.
inline int compare_byte_strings(const char* a, std::size_t a_length, const char* b,
                                std::size_t b_length) {
  const int common = std::memcmp(a, b, a_length < b_length ? a_length : b_length);
  if (common != 0) {
    return common;
  }
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

#endif  // ZORARC_PLATFORM_MEMBER_PATH_H_
