// The list file: the directory carried out to the user, and the user's
// choice of entries carried back in.
//
// Format: one line per entry, in entry-number order from 0, each the entry
// number in decimal, a TAB, the entry's name and a line end ("%d\t%s\n"
// through a text stream). No header, no trailer; an empty archive gives an
// empty file.
#ifndef ZORARC_CLI_LIST_FILE_H_
#define ZORARC_CLI_LIST_FILE_H_

#include "archive/directory.h"

constexpr int kListOk = 0;
constexpr int kListCannotOpen = -1;   // the file could not be created or opened
constexpr int kListCannotWrite = -2;  // writing or closing the file failed

// Longest name token read back from a list file; longer tokens are consumed
// whole and still count as a name.
constexpr int kMaxListToken = 1023;

// Creates or truncates `list_name` and writes the lines of entries 0 to
// count - 1 of `table`.
// Returns kListOk, kListCannotOpen or kListCannotWrite.
int write_list_file(const char* list_name, const EntryTable* table, int count);

// Marks the entries that `argument` selects: every entry when it begins with
// '*', otherwise the entries whose numbers the list file of that name gives.
// The file is read as white-space-separated pairs of a number and a name; the
// first place where a pair cannot be read ends it. Only the number counts.
// Numbers outside 0 to count - 1 touch nothing; `unknown_numbers` receives
// how many there were.
// Returns kListOk, or kListCannotOpen when the file cannot be opened or read
// to its end (the marks then made are not to be used).
int read_selection(const char* argument, EntryTable* table, int count, int* unknown_numbers);

#endif  // ZORARC_CLI_LIST_FILE_H_
