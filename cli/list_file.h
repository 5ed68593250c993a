// The list file: the directory carried out to the user, and the user's
// choice of entries carried back in; and the list a packer reads to know
// what to put in an archive, in the same format.
//
// Format: one line per entry, in entry-number order from 0, each the entry
// number in decimal, a TAB, the entry's name as the system's lists hold it
// (listed_names_are_stored(): on Windows its stored bytes; elsewhere its
// local name, member_local_name(), in the locale's codeset on Linux where
// names are converted) and the system's line end (LF, or CR LF on
// Windows). No header, no trailer; an empty archive gives an empty file.
// Where lists_are_marked_utf8() (platform/input_files.h), the list is
// instead UTF-8 after a byte-order mark, each name its code page 932 text,
// unless a name is not such text (choose_list_form()); an empty archive
// then gives the mark alone, which an editor keeps for the names typed.
#ifndef ZORARC_CLI_LIST_FILE_H_
#define ZORARC_CLI_LIST_FILE_H_

#include <cstddef>

#include "archive/directory.h"

// What a name must be to stand in a list's line: is_listable_name()
// (archive/pack_names.h), which the packer's rules include.

// How write_list_file() ended.
enum class ListWriteResult {
  kWritten,       // the whole list is in place under its name
  kWrittenKept,   // so, and the earlier list, which differed, is kept as `kept_name`
  kCannotCreate,  // no file can be created there, or the name is no file to replace
  kNoDescriptor,  // no file can be created: the run holds as many open as it may
  kCannotKeep,    // `kept_name` is no file to replace (a directory, a FIFO, a socket,
                  // a device), or the earlier list could not be renamed to it
  kCannotWrite,   // writing, closing or putting it in place failed
};

// How a list file holds its entries' names.
enum class ListForm {
  kSystem,      // as the system's lists hold them: no mark, the form above
  kMarkedUtf8,  // a UTF-8 byte-order mark first, each name its code page 932
                // text in UTF-8
};

// The form of the list of entries 0 to count - 1 of `table`: kMarkedUtf8
// where lists_are_marked_utf8() and every name is code page 932 text that
// comes back from UTF-8 as its bytes (is_cp932_text()); kSystem otherwise.
// `*not_text` is then the number of the first entry whose name is not such
// text where it kept the list from UTF-8, else -1.
ListForm choose_list_form(const EntryTable* table, int count, int* not_text);

// Writes the lines of entries 0 to count - 1 of `table` to `list_name`, in
// `form`,
// replacing whatever had that name only once the whole list is written; on
// failure an earlier file of that name is left as it was. What had the
// name is dropped only when it is a regular file with the new list's
// bytes; any other regular file, and a link, is renamed to `kept_name`
// first (replacing a regular file or a link there), so that a list the user
// edited is never lost. The earlier file is read for the comparison only
// when it is a regular file, never through a link; it is compared with
// the bytes written, the mark included.
ListWriteResult write_list_file(const char* list_name, const char* kept_name,
                                const EntryTable* table, int count, ListForm form);

// What read_selection() found besides the marks.
struct SelectionRead {
  int unknown_numbers;  // numbers outside 0 to count - 1, which touch nothing
  int stopped_at_line;  // 0 when the file was read to its end; else the line
                        // (from 1) where the token that could not be read starts
};

// How read_selection() ended.
enum class SelectionResult {
  kRead,          // the marks are made; `read` says what else was found
  kCannotRead,    // the file cannot be opened or read to its end; the marks
                  // then made are not to be used
  kNoDescriptor,  // the file cannot be opened: the run holds as many open as it may
};

// Marks the entries that `argument` selects: every entry when it begins with
// '*', otherwise the entries whose numbers the list file of that name gives
// ("-": standard input, read to its end and left open). The file is read as
// bytes (a CR is white space, and a 0x1A a byte like any other), in
// white-space-separated pairs of a number and a name, after a UTF-8
// byte-order mark at its very start, which is skipped; the first place
// where a pair cannot be read ends it (a number that ends the file without
// its name counts as that place), whose line is counted with LF, CR LF and
// a CR alone as line ends. Only the number counts; a name is consumed
// whole, however long.
SelectionResult read_selection(const char* argument, EntryTable* table, int count,
                               SelectionRead* read);

// Whether `path` ends in the extension ".lst", in any ASCII letter case: the
// name list mode gives a list file.
bool is_list_file_name(const char* path);

// Whether `path` is a list file's name (is_list_file_name()) or that name
// followed by ".bak" (in any ASCII letter case), the name list mode keeps
// an edited list under.
bool is_list_or_kept_list_name(const char* path);

// ---- The packer's list --------------------------------------------------------

// The most bytes of a line of the packer's list, its line end not counted:
// a longer line is a bad line, so that whatever file is given as a list (a
// device, a file of one endless line) is read in memory bounded by its
// entries.
constexpr std::size_t kMaxPackListLine = 1024;

// One line of a packer's list.
struct PackListLine {
  int number;        // the entry number the line gives
  const char* name;  // NUL-terminated, in the list's `names`
};

// A packer's list, its lines in ascending order of their numbers.
struct PackList {
  char* names;          // the lines' names back to back, each NUL-terminated
  PackListLine* lines;  // `count` lines
  int count;
  // The names are the bytes to store (listed_names_are_stored(), and no
  // byte-order mark began the list), rather than local text.
  bool names_stored;
};

// How read_pack_list() and parse_pack_list() ended.
enum class PackListResult {
  kRead,          // `list` holds the lines
  kCannotRead,    // the file cannot be opened or read, or its lines not held
  kNoDescriptor,  // the file cannot be opened: the run holds as many open as it may
  kBadLine,       // a line that is not a number, blanks and a name, or is longer
                  // than kMaxPackListLine; `detail` is its line number, from 1
  kDuplicate,     // a number given on two lines; `detail` is the number
  kTooMany,       // more lines than an archive has entries
  kUnmarkedUtf8,  // no byte-order mark, where lists_are_marked_utf8(), and the names
                  // are UTF-8 with some byte beyond ASCII: text saved without its mark
};

// Reads the packer's list `path` ("-": standard input, left open) a line at
// a time. A UTF-8 byte-order mark at its very start is skipped, and makes
// the names text rather than stored bytes (`names_stored`). Each line
// is a number in decimal (digits only, at most INT32_MAX), one or more
// blanks (spaces or TABs) and the name: the rest of the line but for the
// blanks that end it, which may be empty, and in which any other byte is
// kept for the packer to refuse. Lines end in LF, CR LF or a CR alone, as
// read_selection() counts them; empty lines are ignored. Reading stops at
// the first bad line. A list without a mark whose names are UTF-8 beyond
// ASCII, where lists_are_marked_utf8(), is kUnmarkedUtf8. Whatever the
// result, release `list` with
// release_pack_list().
PackListResult read_pack_list(const char* path, PackList* list, int* detail);

// The same for a file argument read to tell whether it is a list whose '@'
// was forgotten: an input, named from the input root (open_input_stream()).
PackListResult read_input_pack_list(const char* path, PackList* list, int* detail);

// The same for the `length` bytes at `text`, which the list does not keep.
PackListResult parse_pack_list(const char* text, std::size_t length, PackList* list, int* detail);

void release_pack_list(PackList* list);

// Frees the lines alone, once their names have been taken elsewhere: the
// names stay until release_pack_list().
void release_pack_list_lines(PackList* list);

#endif  // ZORARC_CLI_LIST_FILE_H_
