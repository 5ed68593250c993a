// What the Linux sources of the platform layer share about member names:
// iconv's failure value, the start of the names' conversion once the run's
// encoding is chosen, and a name as a message shows it. Nothing outside
// platform/linux/ includes this header.
#ifndef ZORARC_PLATFORM_LINUX_MEMBER_NAMES_H_
#define ZORARC_PLATFORM_LINUX_MEMBER_NAMES_H_

#include <iconv.h>

#include <cstddef>
#include <cstdio>

// iconv's failure value, for iconv_t and for its counts.
const auto kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

// Opens the converters of member names to and from the codeset that the
// run's encoding chose for them (run_encoding.h), if any, and keeps them
// open; until then (and in a run that never calls this) every name stays
// its bytes.
void convert_member_names();

// Writes `length` bytes of a member's stored name to `out` as a message
// shows them: where the names are converted, each code page 932 character
// converted, and each byte that is not part of a converted character as
// '?'; otherwise the bytes themselves. Returns false when writing failed.
// REQUIRES: no control byte among them (the console has replaced those).
bool write_shown_member_name(const char* bytes, std::size_t length, std::FILE* out);

#endif  // ZORARC_PLATFORM_LINUX_MEMBER_NAMES_H_
