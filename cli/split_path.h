// Splitting an archive path into drive, directory, base name and extension.
#ifndef ZORARC_CLI_SPLIT_PATH_H_
#define ZORARC_CLI_SPLIT_PATH_H_

#include <cstddef>

#include "platform/code_page.h"

// Longest part that split_path() keeps; longer parts are cut. Room for a
// component of 255 UTF-16 units, the most Windows holds, in UTF-8 (each
// unit at most three bytes), so that the base name and the extension of any
// file that exists are whole, on Windows as on POSIX (255 bytes).
constexpr std::size_t kMaxPathPart = std::size_t{3} * 255;
constexpr std::size_t kMaxDrivePart = 2;

// Splits `path` into its drive ("D:"), directory (up to and including the
// last '/' or '\\'), base name and extension (from the last dot of the file
// part, the dot included). The path is scanned a character at a time, as
// `char_length` measures them, so that no byte inside a multibyte character
// can end the directory or start the extension. Each output is a NUL-terminated string; `drive`
// needs room for kMaxDrivePart + 1 bytes, the others for kMaxPathPart + 1. Any output may be null.
void split_path(const char* path, CharLength char_length, char* drive, char* dir, char* base,
                char* ext);

// Whether `ext`, an extension as split_path() gives it, is `wanted` (a dot
// and lower-case ASCII letters, ".arc") in any ASCII letter case, and no
// other letters: the check must not depend on the locale.
bool is_extension(const char* ext, const char* wanted);

// Whether `path`'s extension, as split_path() finds it with the system's
// character rule, is ".arc" in any ASCII letter case.
bool has_arc_extension(const char* path);

#endif  // ZORARC_CLI_SPLIT_PATH_H_
