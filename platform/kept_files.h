// A file that a replacement would drop, kept under another name instead:
// the edited list that list mode keeps as <list>.bak. The earlier file is
// read for a comparison only where it is a regular file, and is moved by a
// rename, never copied and never written through.
#ifndef ZORARC_PLATFORM_KEPT_FILES_H_
#define ZORARC_PLATFORM_KEPT_FILES_H_

#include <cstdint>

// A regular file open for reading, to be compared with new bytes.
struct EarlierFile {
  std::intptr_t handle;
};

// Opens the regular file at `path` for reading, never through a symbolic
// link (Windows: a reparse point) and without waiting on a FIFO. Returns
// false when there is no regular file of that name that the run may read.
bool open_earlier_file(const char* path, EarlierFile* file);

// Reads up to `length` bytes from where the last read ended. Returns the
// number read: 0 at the end of the file, -1 on a read error.
std::int64_t read_earlier_bytes(EarlierFile* file, char* buffer, std::int64_t length);

void close_earlier_file(EarlierFile* file);

constexpr int kKeptOk = 0;
constexpr int kKeptNothingToKeep = -1;  // `path` holds no regular file or link: a directory,
                                        // a FIFO, a socket or a device, which are never moved
constexpr int kKeptCannotKeep = -2;     // `kept_path` is a directory, a FIFO, a socket or a
                                        // device, or the rename failed

// Renames what has the name `path`, a regular file or a symbolic link
// (Windows: a link or junction), to `kept_path`, replacing a regular file
// or a link there. Returns kKeptOk, kKeptNothingToKeep or kKeptCannotKeep;
// on failure both names are left as they were.
int keep_earlier_file(const char* path, const char* kept_path);

#endif  // ZORARC_PLATFORM_KEPT_FILES_H_
