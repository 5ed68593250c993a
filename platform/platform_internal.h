// What each system's source (platform_posix.cpp, platform_windows.cpp)
// supplies to the sources that all systems share (console.cpp,
// member_name.cpp). Nothing outside platform/ includes this header.
#ifndef ZORARC_PLATFORM_PLATFORM_INTERNAL_H_
#define ZORARC_PLATFORM_PLATFORM_INTERNAL_H_

#include <cstddef>

// ---- Console -----------------------------------------------------------------

// One stretch of a message, by where its bytes come from.
enum class PieceKind {
  kProgramText,  // the program's own text, as system_console_text() gave it
  kName,         // a name or a path (a %s argument), control bytes already replaced
  kAscii,        // digits and other ASCII the message adds
};

struct ConsolePiece {
  const char* bytes;
  std::size_t length;
  PieceKind kind;
};

struct ConsoleSetup {
  bool flush_each_message;  // standard output is a terminal or console
  bool stdout_was_closed;   // and had to be given the null device
};

// Sets up the process's descriptors and signals and standard output's
// encoding, before anything else is opened.
ConsoleSetup system_console_open(const char* const* texts, std::size_t text_count);

// `format` as the console gets it: transcoded, or `format` itself.
const char* system_console_text(const char* format);

// Writes the pieces of one message, in order. Returns false when writing
// failed.
bool system_console_emit(const ConsolePiece* pieces, int count);

// ---- Member names --------------------------------------------------------------

// Whether `byte` separates the components of a member name.
bool system_name_separator(unsigned char byte);

// The length of the character of a member name that starts at `text`: 2 for
// a double-byte character whose trail byte may look like a separator.
std::size_t system_name_char_length(const char* text);

// Whether a component of a member name, other than "..", names something
// other than a plain file or directory below the current one.
bool system_reserved_component(const char* component, std::size_t length);

#endif  // ZORARC_PLATFORM_PLATFORM_INTERNAL_H_
