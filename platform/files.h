// The files the run opens by a path the user gives: the archive, list
// files and standard input, their identity, size and reads.
#ifndef ZORARC_PLATFORM_FILES_H_
#define ZORARC_PLATFORM_FILES_H_

#include <cstdint>
#include <cstdio>

// Every path the user gives, and every name beside one that the run makes
// (the archive, list files, the inputs, a replacement's temporary file), is
// opened through the functions of this header: on Linux they take its
// bytes, on Windows its UTF-8 converted to UTF-16 for the system's W
// functions, so that a folder of any language opens whatever the ANSI code
// page. On Windows a path that is no valid UTF-8, or too long for the
// conversion (kMaxWidePath, platform/windows/files.h), names no file.

// What tells two names of one file apart from two files: device and inode
// on Linux, volume serial and file index on Windows.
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

// Whether the open that has just failed (open_user_file(), or the creation
// of a replacement's temporary file) found no descriptor left: the run
// holds as many files open as the system lets it (Linux: EMFILE or ENFILE;
// Windows: the C runtime's EMFILE, or ERROR_TOO_MANY_OPEN_FILES). Asked
// right after the failure, before anything else is called.
bool open_lacked_descriptor();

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

// The line end of the system's text files: CR LF on Windows, LF elsewhere.
extern const char kTextLineEnd[];

#endif  // ZORARC_PLATFORM_FILES_H_
