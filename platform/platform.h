// The few things zorarc needs from the operating system, behind one face:
// the process's surroundings and its console, the multibyte code page, the
// rule of which member names are safe, and the files it reads and writes.
// console.cpp and member_name.cpp hold what all systems share; platform/posix/
// and platform/windows/ the rest, a source per job: console.cpp (the console
// and the run's surroundings), files.cpp (identity and the archive's reads),
// member_files.cpp, replacement.cpp and input_files.cpp. The modules above
// include only this header.
#ifndef ZORARC_PLATFORM_PLATFORM_H_
#define ZORARC_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

// ---- Process and console -----------------------------------------------------

// The most texts begin_run() takes: a program with more gets none of them
// transcoded.
constexpr std::size_t kMaxProgramTexts = 64;

// Sets up the run, first thing in main(): standard descriptors that are
// closed get the null device (so that no file the run opens takes their
// place), a file size limit arrives as a failed write instead of a signal,
// and standard output gets its encoding and buffering. `texts` are all the
// program's own texts (Shift_JIS printf formats), `text_count` of them:
// every message printed is one of them.
// REQUIRES: text_count <= kMaxProgramTexts.
//
// POSIX: the messages are transcoded to the locale's codeset when it is
// UTF-8, or another codeset that holds every text; otherwise (the C locale,
// Shift_JIS) they are the texts' own bytes. Windows: a console gets every
// message as UTF-16, whatever its code page; files and pipes get Shift_JIS
// with CR LF line ends. A terminal gets each message at once; files and
// pipes are written in large blocks.
void begin_run(const char* const* texts, std::size_t text_count);

// What a message's %s argument holds. Each system shows each kind its own
// way, so every text argument says which it is.
enum class TextKind {
  kMemberName,  // a member's name as the archive stores it: code page 932 text
  kUserPath,    // a path as the user typed it: the archive, a list file
  kPackInput,   // an input of zorarc-pack, typed on its command line or read from a list
};

// One argument of a message: a text of some kind for %s, an int for %d, a
// double for %2.2f. Numbers convert implicitly; a text is made with
// member_name(), user_path() or pack_input(), never from a bare pointer.
struct MessageArg {
  enum class Type { kText, kInteger, kReal };

  // Implicit, so that a number reads as itself at the call.
  MessageArg(int value)
      : type(Type::kInteger), kind(TextKind::kUserPath), text(nullptr), integer(value), real(0) {}
  MessageArg(double value)
      : type(Type::kReal), kind(TextKind::kUserPath), text(nullptr), integer(0), real(value) {}
  MessageArg(TextKind text_kind, const char* bytes)
      : type(Type::kText), kind(text_kind), text(bytes), integer(0), real(0) {}

  Type type;
  TextKind kind;
  const char* text;  // NUL-terminated
  int integer;
  double real;
};

inline MessageArg member_name(const char* name) { return {TextKind::kMemberName, name}; }
inline MessageArg user_path(const char* path) { return {TextKind::kUserPath, path}; }
inline MessageArg pack_input(const char* path) { return {TextKind::kPackInput, path}; }

// The most bytes of one text argument that a message shows: a longer one is
// cut at the last character boundary within them and followed by "...", so
// that no name or path makes a message of megabytes.
constexpr std::size_t kMaxShownTextBytes = 256;

// Prints one message. `format` is one of the texts given to begin_run();
// its only conversions are %s, %d, %2.2f and %%, filled from `args` in
// order (a conversion whose argument is missing or of another type shows
// nothing). A text argument is printed as its bytes, at most
// kMaxShownTextBytes of them, except that each byte 0x00 to 0x1F and 0x7F
// shows as '?', so that no name can move the cursor, clear the screen or
// retitle the window.
void console_print(const char* format, std::initializer_list<MessageArg> args = {});

// Writes ASCII bytes (progress figures) with the same flushing rule as
// console_print().
void console_write(const char* bytes, std::size_t length);

// Writes out what standard output still holds. Returns false when any
// output of the run was lost: standard output was closed at the start, or a
// write, the final flush or the close failed. The run's status is then a
// failure, whatever else happened.
bool console_close();

// A byte that a terminal takes as a command rather than a character: 0x00 to
// 0x1F and 0x7F.
inline bool is_control_byte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// ---- Multibyte code page ---------------------------------------------------

// The length in bytes of the character that starts at `text` (which is not
// at its terminating NUL): 2 or more for a multibyte character whose bytes
// must stay together, so that none of them is read as a separator or a dot;
// 1 for any other byte, a byte that starts no valid character included.
using CharLength = std::size_t (*)(const char* text);

// Code page 932 (Shift_JIS): a lead byte 0x81 to 0x9F or 0xE0 to 0xFC and the
// byte after it, which may be 0x5C, the value of a backslash. A lead byte
// that ends the text stands alone.
inline bool cp932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
inline std::size_t cp932_char_length(const char* text) {
  return (cp932_lead_byte(static_cast<unsigned char>(text[0])) && text[1] != '\0') ? 2 : 1;
}

// Single bytes only: no byte hides another.
inline std::size_t single_byte_length(const char* /*text*/) { return 1; }

// The rule of the system's multibyte code page: on POSIX the locale's own
// (as begin_run() set it up), on Windows the ANSI code page's lead bytes.
CharLength system_char_length();

// The line end of the system's text files: CR LF on Windows, LF elsewhere.
extern const char kTextLineEnd[];

// ---- Member names ------------------------------------------------------------

// Whether writing a member under `name` could place a file outside the
// current directory: an absolute path or a parent-directory step. On Windows
// '/' and '\\' both separate (but not a '\\' that is the trail byte of a
// double-byte character), and a drive prefix or other colon, a UNC or device
// path, a component of dots and spaces that Windows would read as "..", and
// a device name such as NUL or COM1 are unsafe as well.
bool is_unsafe_member_name(const char* name);

// ---- Files -------------------------------------------------------------------

// What tells two names of one file apart from two files: device and inode
// on POSIX, volume serial and file index on Windows.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// Reads the identity of an open stream. Returns false when it cannot.
bool file_identity(std::FILE* file, FileIdentity* identity);

// Reads the identity of the file that `path` names (following links).
// Returns false when there is none.
bool path_identity(const char* path, FileIdentity* identity);

// Reads the length of an open stream's file. Returns false when it cannot.
bool file_size(std::FILE* file, std::int64_t* size);

// Reads up to `length` bytes of `archive`, from its byte `offset`, into
// `buffer`; the stream's own position is not used. Returns the number of
// bytes read, which is less than `length` only when the archive ends first
// (a read error ends it too).
// REQUIRES: offset >= 0, length >= 0, `buffer` holds `length` bytes.
std::int64_t read_archive_bytes(std::FILE* archive, std::int64_t offset, char* buffer,
                                std::int64_t length);

// ---- Member files ------------------------------------------------------------

// An output file for one member, written from the archive.
struct MemberFile {
  std::intptr_t handle;
};

constexpr int kMemberCreated = 0;        // the file is open for writing, empty
constexpr int kMemberCannotCreate = -1;  // no directory there, a device or pipe, or a failed open
constexpr int kMemberIsArchive = -2;     // the name is the archive being read
constexpr int kMemberThroughLink = -3;   // a directory of the name is a link

// Creates or truncates the file `name` in the current directory for writing.
// Every directory of the name must be a real directory below the current
// one, never a symbolic link (Windows: a reparse point) even one that leads
// back inside; a link in the last component is replaced, not followed. A
// file that is the archive itself (by identity, whatever the spelling) is
// left untouched and kMemberIsArchive returned. Devices and pipes of the
// name are refused.
// REQUIRES: !is_unsafe_member_name(name).
int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file);

// Appends `length` bytes to `file`. Returns how many reached it: `length`,
// or fewer when writing failed (a full disk, a file size limit).
std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length);

// Closes the file. Returns false when the last of its bytes could not be
// written.
bool close_member_file(MemberFile* file);

// ---- Files replaced whole --------------------------------------------------

// A file written under a temporary name in the directory of the file it is
// to replace, and renamed over it only once complete: until then, whatever
// the name held (a file, a link to anything, a pipe) is untouched, and a
// link is replaced by the new file rather than written through. On POSIX a
// signal that ends the run meanwhile (hang-up, interrupt, a broken pipe,
// termination, each at its default action) removes the temporary file first.
// Windows does not: a run ended by Ctrl+C, or by its console closing, leaves
// the temporary file beside `path`.
struct ReplacementFile {
  std::intptr_t handle;
  bool write_failed;
  char temp_path[4096];
};

constexpr int kReplaceOk = 0;             // done: created, or committed
constexpr int kReplaceCannotCreate = -1;  // no temporary file, or `path` is a directory
constexpr int kReplaceCannotWrite = -2;   // a write, the close or the rename failed

// Creates the temporary file for replacing `path`.
// Returns kReplaceOk or kReplaceCannotCreate.
int replacement_open(const char* path, ReplacementFile* file);

// Appends `length` bytes. A failure is remembered for replacement_commit().
void replacement_write(ReplacementFile* file, const char* bytes, std::size_t length);

// Closes the file and renames it over `path`. On any failure the temporary
// file is removed and `path` is left as it was.
// Returns kReplaceOk or kReplaceCannotWrite.
int replacement_commit(ReplacementFile* file, const char* path);

// Closes and removes the temporary file.
void replacement_abandon(ReplacementFile* file);

// ---- Input files -----------------------------------------------------------

// A file read whole, front to back, to be packed.
struct InputFile {
  std::intptr_t handle;
};

// The times that the system moves whenever a file is written or its
// attributes change. POSIX: the modification and status change times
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

// Opens `path` for reading, and reads its state.
int open_input_file(const char* path, InputFile* file, InputState* state);

// Reads the state of the file that `path` names, and whether it may be read,
// without opening it: what open_input_file() checks.
// Returns kInputOpened, kInputCannotOpen or kInputNotRegular.
int inspect_input_file(const char* path, InputState* state);

// Reads up to `length` bytes, with a single read where the system allows.
// Returns the number read: 0 at the end of the file, -1 on a read error.
std::int64_t read_input_bytes(InputFile* file, char* buffer, std::int64_t length);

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
// POSIX the soft limit of open descriptors is raised towards what that
// takes, as far as the hard limit allows, with room kept for the run's other
// files.
int reserve_open_inputs(int wanted);

// Should an open still find no descriptor left (kInputNoDescriptor), as
// many held inputs as this are closed again: room for the rest of the run,
// the archive's temporary file and the inputs opened again one at a time.
constexpr int kInputsGivenBack = 4;

#endif  // ZORARC_PLATFORM_PLATFORM_H_
