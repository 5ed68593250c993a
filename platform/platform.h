// The few things zorarc needs from the operating system, behind one face:
// the process's surroundings and its console, the multibyte code page, the
// rule of which member names are safe, and the files it reads and writes.
// console.cpp and member_name.cpp hold what all systems share; platform/posix/
// and platform/windows/ the rest, a source per job: console.cpp (the console
// and the run's surroundings), files.cpp (identity, standard input and the
// archive's reads), member_files.cpp, replacement.cpp and input_files.cpp;
// entry.cpp, the system's entry, is linked into each program instead.
// The modules above include only this header.
#ifndef ZORARC_PLATFORM_PLATFORM_H_
#define ZORARC_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

// ---- Process and console -----------------------------------------------------

// The program's own main(), which each program defines. The system's entry
// (platform/posix/entry.cpp, platform/windows/entry.cpp), linked into every
// program, calls it with the command line: on POSIX as the system gives it;
// on Windows taken in UTF-16, whatever the ANSI code page, and handed on in
// UTF-8, so that every path the user types reaches the program whole (a
// UTF-16 unit that is half of no pair becomes U+FFFD, and such a path opens
// nothing). Returns the run's exit status.
int program_main(int argc, char** argv);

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
// way (console_print()), so every text argument says which it is.
enum class TextKind {
  kMemberName,  // a member's name as the archive stores it: code page 932 text
  kUserPath,    // a path as the user typed it (UTF-8 on Windows): the archive, a list file
  kPackInput,   // the path of an input of zorarc-pack: as typed on its command line, or
                // opened for a name a list gives (listed_input_path())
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
// nothing). A text argument shows at most kMaxShownTextBytes of its bytes,
// and each byte 0x00 to 0x1F and 0x7F of it as '?', so that no name can
// move the cursor, clear the screen or retitle the window. Each kind shows
// as it is to the user:
// - a member name (kMemberName) as code page 932 text. POSIX: where the
//   names are converted (member_local_name()), each of its characters
//   converted to the locale's codeset, and each byte that is not part of a
//   converted character as '?'; elsewhere its bytes. Windows: on a
//   console decoded from code page 932, whatever the console's code page
//   (a byte that is no character of it shows as the conversion's
//   replacement); to files and pipes its bytes as stored;
// - a path the user typed (kUserPath) and a pack input (kPackInput): on
//   POSIX their bytes, in the locale's codeset as typed; on Windows UTF-8,
//   which a console shows as typed, and which files and pipes get in code
//   page 932, with '?' for each character that code page 932 cannot hold
//   (no nearest character: a ¥ would become a backslash).
void console_print(const char* format, std::initializer_list<MessageArg> args = {});

// Writes ASCII bytes (progress figures, the release line) with the same
// flushing rule as console_print().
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

// UTF-8: a lead byte 0xC2 to 0xF4 and as many continuation bytes (0x80 to
// 0xBF) as it announces, when all of them follow; any other byte stands
// alone. No byte of a character is ASCII, so the rule only keeps characters
// whole where a text is cut.
inline std::size_t utf8_char_length(const char* text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < 0x80 || next > 0xBF) {
      return 1;
    }
  }
  return length;
}

// The rule of the paths the user types: on POSIX the locale's own (as
// begin_run() set it up), on Windows UTF-8, the command line as the entry
// hands it on.
CharLength system_char_length();

// The line end of the system's text files: CR LF on Windows, LF elsewhere.
extern const char kTextLineEnd[];

// ---- Member names ------------------------------------------------------------
//
// A member's name is code page 932 (Shift_JIS) text on every system: its
// stored bytes, which the archive holds. On each system it has a local
// name, the one it has wherever it meets the user as a file: the file that
// extraction creates and every directory of its path, its line in the list
// file, the mounted folder. zorarc-pack takes local names back and stores
// each under its code page 932 bytes (stored_member_name()).
//
// POSIX: where the messages are transcoded (begin_run(): UTF-8, or another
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

// Whether writing the member stored as `name` could place a file outside
// the current directory: its local name is an absolute path or has a
// parent-directory step. On POSIX only '/' separates, and no character of
// a codeset that the names are converted to hides a '/', a '.' or a NUL,
// so the verdict on the local name is that on the stored bytes. On Windows
// '/' and '\\' of the local name both separate (so the stored bytes split
// at code page 932's characters, a trail byte 0x5C no separator, and those
// of a name that is no code page 932 at the ANSI code page's, as the
// system splits them), and a drive prefix or other colon, a UNC or
// device path, a component of dots and spaces that Windows would read as
// "..", and a device name such as NUL or COM1 are unsafe as well. A name
// longer than kMaxStoredNameBytes, which only a packer's input can be (and
// which is then too long to store), is judged as its bytes.
bool is_unsafe_member_name(const char* name);

// Whether a component of a name, `length` bytes at `component`, is empty or
// ".": one that the system skips when it resolves a path, and that names
// no directory of its own.
bool is_current_directory(const char* component, std::size_t length);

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
// into `stored` and their length into `*length`. POSIX, where the names
// are converted: `input` converted from the locale's codeset, or, when it
// is not valid text of the codeset, its bytes as they are (so that a name
// that extraction kept as bytes comes back as it was, and bytes that are
// valid text, such as E3 81 82 in UTF-8, are converted like any other
// text). Elsewhere on POSIX, the bytes as they are. Windows, where `input`
// is UTF-8: its code page 932 form, whatever the ANSI code page
// (WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS)); a character that code
// page 932 lacks is never given its nearest one (é is no e, ¥ no
// backslash) nor the default one: such a name is kStoredNameNotShiftJis.
// No stored form is more than twice as long as its input: a capacity of
// 2 * strlen(input) + 1 always holds it.
// Returns kStoredNameMade, kStoredNameNotShiftJis or kStoredNameTooLong.
int stored_member_name(const char* input, char* stored, std::size_t capacity, std::size_t* length);

// The most bytes member_name_key() writes, its NUL included: room for a
// key of two bytes for every byte of a local name.
constexpr std::size_t kMaxNameKeyBytes = 2 * kMaxLocalNameBytes;

// Writes into `key` the form of the local name of the member stored as
// `name` that every name of the same file on this system has, and no
// other: two names are one file exactly when compare_name_keys() finds
// their keys equal, so that a sort by it brings them together. POSIX: the
// components that are not empty or ".", joined by '/'. Windows: the local
// name in UTF-16, the dots and spaces at the end of each component dropped
// and the components left empty with them, joined by '\\'; its comparison
// ignores case as NTFS does, so that A and a, A.TXT and A.TXT., Ａ and ａ
// are one name, and so are two codes that decode to one character (ED40,
// FA5C). Returns the key's length in bytes; a key may hold NULs.
// REQUIRES: `name` has at most kMaxStoredNameBytes bytes; `key` holds
// kMaxNameKeyBytes.
std::size_t member_name_key(const char* name, char* key);

// Orders two keys that member_name_key() made, `a_length` and `b_length`
// bytes: a total order, in which two keys are equal exactly when their
// names are one file. POSIX: by their bytes, a key before the longer ones
// it begins. Windows: CompareStringOrdinal() ignoring case, on their units.
// Returns <0, 0 or >0.
int compare_name_keys(const char* a, std::size_t a_length, const char* b, std::size_t b_length);

// ---- Names of pack inputs ---------------------------------------------------
//
// An input of zorarc-pack has two names: the path its file is opened under
// and the bytes its entry stores. A typed input is a path, stored under
// stored_member_name(); a name that a list gives is the same on POSIX,
// where zorarc's list file shows names as extraction creates them, and on
// Windows an entry's bytes, as zorarc's list file holds them there, unless
// the list begins with a UTF-8 byte-order mark (the list reader tells).

// Whether the lists of this system hold names as the bytes to store: zorarc
// writes its list file so, and zorarc-pack reads each name of a list
// without a byte-order mark so, opened under listed_input_path() (Windows).
// Otherwise a list's name is local text, stored under stored_member_name()
// and opened as it is (POSIX, and on Windows a list that starts with a
// UTF-8 byte-order mark, whose names are UTF-8 as typed ones are).
bool listed_names_are_stored();

// The room listed_input_path() needs for a name of `length` bytes: each
// byte may become three, as a half-width katakana byte does in UTF-8.
constexpr std::size_t listed_path_capacity(std::size_t length) { return 3 * length + 1; }

// Writes into `path`, NUL-terminated, the path of the file that a list
// names `name`: the file that extraction creates for a member of that name,
// so that a list that zorarc wrote finds the files it extracted. POSIX: the
// name's bytes. Windows: the name decoded as a member's local name is
// (member_local_name(), at any length), in UTF-8.
// REQUIRES: `path` holds listed_path_capacity(strlen(name)) bytes.
void listed_input_path(const char* name, char* path);

// ---- Files -------------------------------------------------------------------
//
// Every path the user gives, and every name beside one that the run makes
// (the archive, list files, the inputs, a replacement's temporary file), is
// opened through the functions of this header: on POSIX they take its
// bytes, on Windows its UTF-8 converted to UTF-16 for the system's W
// functions, so that a folder of any language opens whatever the ANSI code
// page. On Windows a path that is no valid UTF-8, or too long for the
// conversion (kMaxWidePath, platform/windows/files.h), names no file.

// What tells two names of one file apart from two files: device and inode
// on POSIX, volume serial and file index on Windows.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// Opens the file `path` for reading as bytes (Windows: in binary mode, so
// that neither a CR LF nor a 0x1A is read as a text stream reads it).
// Returns null when it cannot.
std::FILE* open_user_file(const char* path);

// Standard input, to be read as a byte stream (a list given as "-"): on
// Windows switched to binary mode first, since a text-mode stream ends at
// a 0x1A byte. It is never opened by a path, and stays open.
std::FILE* standard_input();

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

constexpr int kMemberCreated = 0;  // the file is open for writing, empty
// A directory of the name is something else (a file, a pipe) or cannot be
// made, the name is a device or pipe, or the open failed.
constexpr int kMemberCannotCreate = -1;
constexpr int kMemberIsArchive = -2;    // the name is the archive being read
constexpr int kMemberThroughLink = -3;  // a directory of the name is a link

// Creates or truncates the file of the member stored as `name` in the
// current directory for writing, under its local name (member_local_name()),
// and makes the directories of that name. Every directory of the name must
// be a real directory below the current
// one, never a symbolic link (Windows: a reparse point) even one that leads
// back inside; those that are missing are made, one by one, each inside the
// one before it (POSIX: mode 0777 less the umask), and stay made whatever
// becomes of the file. A link in the last component is replaced, not
// followed, and so is a regular file of more than one name (hard links),
// whose other names keep their bytes; a file of one name is truncated in
// place and keeps its mode and owner. A file that is the archive itself (by
// identity, whatever the spelling) is left untouched and kMemberIsArchive
// returned. Devices and pipes of the name are refused.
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
// the name held (a file, a link to anything) is untouched, and a link is
// replaced by the new file rather than written through. Nothing but a
// regular file or a link is replaced (may_replace_node()).
//
// A regular file at the name (as lstat sees it, never through a link) is
// read-only when no write permission bit is set on it, whoever runs (root
// included), or when the run may not open it for writing (Windows: its
// read-only attribute); such a file is never replaced. The new file takes
// the mode, owner and group of the regular file it replaces, as far as the
// run may set them (Windows: its hidden, system and archive attributes);
// in place of anything else it has the mode of a file newly created.
// POSIX: it takes exactly the replaced file's access ACL, none where that
// had none (entries inherited from the directory's default ACL are
// removed), and its user.* attributes, those the run may read (root: also
// trusted.* and security.*), read from the name without following a link;
// should any of them not be set, the replacement fails as a write does.
// Windows: it has the DACL its folder gives a new file.
//
// No temporary file outlives the run. POSIX: where the file system allows,
// it has no name until the commit links it beside `path` and renames it
// over `path` with the ending signals held, so that not even SIGKILL or a
// power cut leaves it (but in the instant between the two). Elsewhere it is
// a named file, which the handler of every signal whose default action
// ends the run (and that is at its default action) removes first. Windows:
// the file is deleted when its handle closes, however the run ends, until
// the commit renames it through that handle.
struct ReplacementFile {
  std::intptr_t handle;
  bool write_failed;
  bool named_at_commit;  // the file has no lasting name before the commit
  bool flush;            // made durable before the rename and after it
  bool replaces_file;    // a regular file has the name: `owner` and `group` are its own
  std::uint32_t mode;    // POSIX: the mode it gets; Windows: the attributes it takes
  std::int64_t owner;    // POSIX only
  std::int64_t group;
  // POSIX only: the extended attributes the new file takes from the file it
  // replaces, each a NUL-terminated name, a 4-byte length and the value
  // (null: none), and whether one of them is its access ACL.
  char* attributes;
  std::size_t attributes_size;
  bool has_access_acl;
  char temp_path[4096];
};

// How far a replacement guards against a crash of the system.
enum class Durability {
  kNone,           // a crash soon after may leave the name empty: for a file
                   // the run can write again from what it read (the list)
  kWhenReplacing,  // when something has the name, the new file's bytes reach
                   // the disk before the rename, and the rename after it,
                   // so that a crash leaves the old file or the new one
};

constexpr int kReplaceOk = 0;             // done: created, or committed
constexpr int kReplaceCannotCreate = -1;  // no temporary file, or `path` is a
                                          // read-only file or no node to replace
constexpr int kReplaceCannotWrite = -2;   // a write, the flush, the close or the rename failed

// Whether anything has the name `path`, which a replacement would take the
// place of: a file, a directory, a link wherever it leads, a pipe.
bool replacement_target_exists(const char* path);

// Whether a replacement may take the place of what has the name `path`:
// nothing, a regular file, or a symbolic link wherever it leads (POSIX, as
// lstat sees it; Windows: a link or junction). A directory, a FIFO, a
// socket or a device is never replaced: it is no file of the run's to drop
// (Windows: a name that opens a device or a pipe, such as NUL.ARC, and
// whatever is no disk file). replacement_open() refuses the same.
bool may_replace_node(const char* path);

// Creates the temporary file for replacing `path`.
// Returns kReplaceOk or kReplaceCannotCreate: the latter also when
// may_replace_node() is false.
int replacement_open(const char* path, Durability durability, ReplacementFile* file);

// Appends `length` bytes. A failure is remembered for replacement_commit().
void replacement_write(ReplacementFile* file, const char* bytes, std::size_t length);

// Gives the file its mode and owner, flushes it as its durability asks,
// closes it and renames it over `path`. On any failure the temporary file
// is removed and `path` is left as it was.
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

// Opens `path` for reading, as open_input_file() does, but reads nothing of
// its state: for an input that inspect_input_file() looked up, which the
// caller then holds to that state by read_input_state() after its last
// byte, so that a file changed or replaced in between, or no regular file,
// is found there. Returns kInputOpened or kInputCannotOpen.
int reopen_input_file(const char* path, InputFile* file);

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
