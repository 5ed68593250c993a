// The few things zorarc needs from the operating system, behind one face:
// console encoding and output, the lead bytes of the multibyte code page,
// and file identity. platform_posix.cpp and platform_windows.cpp implement
// it; the modules above include only this header.
#ifndef ZORARC_PLATFORM_PLATFORM_H_
#define ZORARC_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <cstdio>

// ---- Console ---------------------------------------------------------------

// How the program's own texts reach the console.
enum class ConsoleEncoding {
  kShiftJis,  // the texts' bytes unchanged
  kUtf8,      // the texts transcoded once to UTF-8
};

// Sets up standard output for the run: picks the encoding (POSIX: UTF-8 when
// the user's locale codeset is UTF-8, Shift_JIS otherwise; Windows: UTF-16
// through the console API when standard output is a console, whatever its
// code page, and Shift_JIS for files and pipes) and the buffering (a flush
// after every message on a terminal or console, full buffering elsewhere).
// Call once, before the first message.
void console_open();

// The encoding chosen by console_open(); on Windows, the one of files and
// pipes.
ConsoleEncoding console_encoding();

// Prints one message. `format` is one of the program's own texts, a
// Shift_JIS printf format; it is transcoded to the console encoding. On POSIX
// the arguments are not (paths and entry names are printed as the bytes they
// are). A Windows console gets the message as UTF-16: the text converted from
// code page 932, each %s argument from the ANSI code page, and a byte that is
// no character of its code page shown as the replacement character. On a
// terminal or console the message is shown at once.
// REQUIRES: `format` has static storage duration (on POSIX its translation is
// cached by address); on Windows its conversions are %s, %d, %f and %%.
void console_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Writes bytes that need no transcoding (ASCII progress figures), with the
// same flushing rule as console_printf(); a Windows console gets them in one
// write.
void console_write(const char* bytes, std::size_t length);

// ---- Multibyte code page ---------------------------------------------------

// Tells whether `byte` starts a double-byte character, so that the byte after
// it must not be read as a separator or a dot.
using LeadByteTest = bool (*)(unsigned char byte);

// Code page 932 (Shift_JIS): 0x81 to 0x9F and 0xE0 to 0xFC.
inline bool cp932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Code pages in which no byte leads a pair (single-byte text and UTF-8, whose
// multibyte sequences never hold '/', '\\' or '.').
inline bool no_lead_byte(unsigned char /*byte*/) { return false; }

// The test for the system's multibyte code page as console_open() found it.
LeadByteTest system_lead_byte_test();

// ---- Member files ------------------------------------------------------------

// What tells two names of one file apart from two files: device and inode
// on POSIX, volume serial and file index on Windows.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

// Reads the identity of an open stream. Returns false when it cannot.
bool file_identity(std::FILE* file, FileIdentity* identity);

// Whether writing a member under `name` could place a file outside the
// current directory: an absolute path or a parent-directory step. On Windows
// '/' and '\\' both separate (but not a '\\' that is the trail byte of a
// double-byte character), and a drive prefix or other colon, a UNC or device
// path, and a device name such as NUL or COM1 are unsafe as well.
bool is_unsafe_member_name(const char* name);

// An output file for one member, written from the archive.
struct MemberFile {
  std::intptr_t handle;
};

constexpr int kMemberCreated = 0;
constexpr int kMemberCannotCreate = -1;
constexpr int kMemberIsArchive = -2;  // the name is the archive being read

// Creates or truncates the file `name` in the current directory for writing;
// on POSIX a symbolic link of that name is replaced, not followed.
// A file that is the archive itself (by identity, whatever the spelling) is
// left untouched and kMemberIsArchive returned.
int create_member_file(const char* name, const FileIdentity* archive, MemberFile* file);

// Reads up to `length` bytes of `archive`, from its byte `offset`, into
// `buffer`; the stream's own position is not used. Returns the number of
// bytes read, which is less than `length` only when the archive ends first
// (a read error ends it too).
// REQUIRES: offset >= 0, length >= 0, `buffer` holds `length` bytes.
std::int64_t read_archive_bytes(std::FILE* archive, std::int64_t offset, char* buffer,
                                std::int64_t length);

// Appends `length` bytes to `file`. Returns how many reached it: `length`,
// or fewer when writing failed (a full disk, a file size limit).
std::int64_t write_member_bytes(MemberFile* file, const char* bytes, std::int64_t length);

// Closes the file. Returns false when the last of its bytes could not be
// written.
bool close_member_file(MemberFile* file);

#endif  // ZORARC_PLATFORM_PLATFORM_H_
