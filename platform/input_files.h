// The inputs of zorarc-pack: the names a list gives them, and the files
// read whole, front to back, under the run's budget of open descriptors.
#ifndef ZORARC_PLATFORM_INPUT_FILES_H_
#define ZORARC_PLATFORM_INPUT_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

// An input of zorarc-pack has two names: the path its file is opened under
// and the bytes its entry stores. A typed input is a path, stored under
// stored_member_name(); a name that a list gives is the same on Linux,
// where zorarc's list file shows names as extraction creates them, and on
// Windows an entry's bytes, as zorarc's list file holds them there, unless
// the list begins with a UTF-8 byte-order mark (the list reader tells).

// Whether the lists of this system hold names as the bytes to store: zorarc
// writes its list file so, and zorarc-pack reads each name of a list
// without a byte-order mark so, opened under listed_input_path() (Windows).
// Otherwise a list's name is local text, stored under stored_member_name()
// and opened as it is (Linux, and on Windows a list that starts with a
// UTF-8 byte-order mark, whose names are UTF-8 as typed ones are).
bool listed_names_are_stored();

// Whether zorarc writes its list file as UTF-8 text after a byte-order
// mark, each name its code page 932 text, wherever every name of the
// archive is such text: Windows at an ANSI code page other than 932, whose
// editors read a file without a mark in that code page, so that Notepad
// would show every Japanese name garbled and could save no new one. Such a
// list is read back as any list with a mark. zorarc-pack then refuses a
// list without a mark that is UTF-8 with bytes beyond ASCII: one saved as
// UTF-8 without its mark, whose names would otherwise be read as stored
// bytes. Linux, and Windows at code page 932: false, and the lists are as
// listed_names_are_stored() says.
bool lists_are_marked_utf8();

// The room listed_input_path() needs for a name of `length` bytes: each
// byte may become three, as a half-width katakana byte does in UTF-8.
constexpr std::size_t listed_path_capacity(std::size_t length) { return 3 * length + 1; }

// Writes into `path`, NUL-terminated, the path of the file that a list
// names `name`: the file that extraction creates for a member of that name,
// so that a list that zorarc wrote finds the files it extracted. Linux: the
// name's bytes. Windows: the name decoded as a member's local name is
// (member_local_name(), at any length), in UTF-8.
// REQUIRES: `path` holds listed_path_capacity(strlen(name)) bytes.
void listed_input_path(const char* name, char* path);

// ---- Input files ------------------------------------------------------------

// A file read whole, front to back, to be packed.
struct InputFile {
  std::intptr_t handle;
};

// The times that the system moves whenever a file is written or its
// attributes change. Linux: the modification and status change times
// (st_mtim, st_ctim) in nanoseconds since the epoch, wrapping at 2^64, which
// keeps times apart over a billion years; Windows: the last write time in
// 100-nanosecond steps, and 0 for the change time, which
// GetFileInformationByHandle does not give. They move in the clock's ticks:
// a write within the tick of an earlier reading leaves them as they were.
struct InputTimes {
  std::uint64_t modified;
  std::uint64_t changed;
};

inline bool same_times(const InputTimes& a, const InputTimes& b) {
  return a.modified == b.modified && a.changed == b.changed;
}

// What says that an input is the file that was checked, as it was then.
struct InputState {
  std::int64_t size;
  FileIdentity identity;
  InputTimes times;
};

constexpr int kInputOpened = 0;         // a regular file the run may read
constexpr int kInputCannotOpen = -1;    // missing or unreadable
constexpr int kInputNotRegular = -2;    // a directory, device or pipe
constexpr int kInputNoDescriptor = -3;  // the run holds as many files open as it may
constexpr int kInputIsLink = -4;        // a symbolic link (Windows: a link or junction)

// The inputs' paths are named from the input root: the current directory
// unless set_input_root() named another (platform/input_folders.h). The
// archive's own (inspect_user_file(), open_input_file_here(),
// inspect_input_here()) are named from the current directory.

// Opens `path` for reading, and reads its state.
int open_input_file(const char* path, InputFile* file, InputState* state);

// Opens `path` for reading, as open_input_file() does, but reads nothing of
// its state: for an input that inspect_input_file() looked up, which the
// caller then holds to that state by read_input_state() after its last
// byte, so that a file changed or replaced in between, or no regular file,
// is found there. Returns kInputOpened, kInputCannotOpen or
// kInputNoDescriptor.
int reopen_input_file(const char* path, InputFile* file);

// Reads the state of the file that `path` names, and whether it may be read,
// without opening it: what open_input_file() checks.
// Returns kInputOpened, kInputCannotOpen or kInputNotRegular.
int inspect_input_file(const char* path, InputState* state);

// The same for a path named from the current directory whatever the input
// root (platform/input_folders.h): the archive's own.
int inspect_user_file(const char* path, InputState* state);

// Opens the input `path` as a stream of bytes, for a file argument read as
// a list to tell whether its '@' was forgotten. Returns null when it
// cannot.
std::FILE* open_input_stream(const char* path);

// Opens `path` for reading as open_input_file() does, but never through a
// link that `path` itself names (kInputIsLink): the file read is then the
// file that a replacement of `path` takes the place of, as an archive
// updated in place must be.
int open_input_file_here(const char* path, InputFile* file, InputState* state);

// Reads the state of what `path` itself names, as open_input_file_here()
// judges it: kInputOpened with `state`, kInputIsLink, kInputNotRegular or
// kInputCannotOpen.
int inspect_input_here(const char* path, InputState* state);

// Reads up to `length` bytes, with a single read where the system allows.
// Returns the number read: 0 at the end of the file, -1 on a read error.
std::int64_t read_input_bytes(InputFile* file, char* buffer, std::int64_t length);

// Reads up to `length` bytes from the file's byte `offset`, until they are
// all in or the file ends; a read error ends it too. Returns how many. The
// file's own position is not used.
// REQUIRES: offset >= 0, length >= 0.
std::int64_t read_input_at(InputFile* file, std::int64_t offset, char* buffer, std::int64_t length);

// Reads the state of an open input as it is now. Returns false when it
// cannot.
bool read_input_state(InputFile* file, InputState* state);

void close_input_file(InputFile* file);

// Inputs closed together once read: a run of files opened one after another
// costs one call where the system allows (Linux: close_range over their
// consecutive descriptors) instead of one each; elsewhere each is closed at
// once. Only files of the run are ever closed.
struct InputRun {
  std::intptr_t first;
  std::intptr_t last;  // below `first`: no file in the run
};

constexpr InputRun kNoInputRun = {0, -1};

// Adds `file` to the run; when it does not follow the run's last file, the
// run is closed first and a new one begins with it.
void close_input_later(InputRun* run, InputFile* file);

// Closes the files of the run, which is then empty.
void close_input_run(InputRun* run);

// How many input files the run may hold open at once, up to `wanted`: on
// Linux the soft limit of open descriptors is raised towards what that
// takes, as far as the hard limit allows, with room kept for the run's other
// files.
int reserve_open_inputs(int wanted);

// Should an open still find no descriptor left (kInputNoDescriptor), as
// many held inputs as this are closed again: room for the rest of the run,
// the archive's temporary file and the inputs opened again one at a time.
constexpr int kInputsGivenBack = 4;

#endif  // ZORARC_PLATFORM_INPUT_FILES_H_
