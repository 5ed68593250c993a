// What the Linux sources of the platform layer share about member names:
// the converter that the console hands over once it has chosen the
// locale's codeset, and a name as a message shows it. Nothing outside
// platform/linux/ includes this header.
#ifndef ZORARC_PLATFORM_LINUX_MEMBER_NAMES_H_
#define ZORARC_PLATFORM_LINUX_MEMBER_NAMES_H_

#include <iconv.h>

#include <cstddef>
#include <cstdio>

// Makes `from_cp932`, a converter from CP932 to `codeset`, the one the
// run converts member names with, and keeps it open; until then (and in a
// run that never calls this) every name stays its bytes.
void convert_member_names(iconv_t from_cp932, const char* codeset);

// Writes `length` bytes of a member's stored name to `out` as a message
// shows them: where the names are converted, each code page 932 character
// converted, and each byte that is not part of a converted character as
// '?'; otherwise the bytes themselves. Returns false when writing failed.
// REQUIRES: no control byte among them (the console has replaced those).
bool write_shown_member_name(const char* bytes, std::size_t length, std::FILE* out);

#endif  // ZORARC_PLATFORM_LINUX_MEMBER_NAMES_H_
