// Splitting an archive path into drive, directory, base name and extension.
#ifndef ZORARC_CLI_SPLIT_PATH_H_
#define ZORARC_CLI_SPLIT_PATH_H_

#include <cstddef>

#include "platform/platform.h"

// Longest part that split_path() keeps; longer parts are cut.
constexpr std::size_t kMaxPathPart = 255;
constexpr std::size_t kMaxDrivePart = 2;

// Splits `path` into its drive ("D:"), directory (up to and including the
// last '/' or '\\'), base name and extension (from the last dot of the file
// part, the dot included). A byte for which `is_lead_byte` holds is taken
// together with the byte after it, so neither can end the directory or start
// the extension. Each output is a NUL-terminated string; `drive` needs room
// for kMaxDrivePart + 1 bytes, the others for kMaxPathPart + 1. Any output
// may be null.
void split_path(const char* path, LeadByteTest is_lead_byte, char* drive, char* dir, char* base,
                char* ext);

#endif  // ZORARC_CLI_SPLIT_PATH_H_
