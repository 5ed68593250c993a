// What each system's sources (platform/linux/, platform/windows/) supply to
// the sources that all systems share (console.cpp, member_name.cpp), and
// the component walk that member_name.cpp gives them back. Nothing above
// platform/ includes this header; its unit tests do.
#ifndef ZORARC_PLATFORM_PLATFORM_INTERNAL_H_
#define ZORARC_PLATFORM_PLATFORM_INTERNAL_H_

#include <cstddef>
#include <cstdint>

// ---- Whole transfers -----------------------------------------------------------

// Moves `length` bytes in steps, until all are moved or a step moves none (a
// file's end, or a failure): `step(done)` moves some of what is left after
// the first `done` bytes and returns how many, 0 or less for none. Returns
// how many bytes moved.
template <typename Step>
std::int64_t move_all(std::int64_t length, Step step) {
  std::int64_t done = 0;
  while (done < length) {
    const std::int64_t moved = step(done);
    if (moved <= 0) {
      break;
    }
    done += moved;
  }
  return done;
}

// ---- The run's surroundings --------------------------------------------------

// Whether the descriptor `fd` has a file (on Windows, a handle).
bool system_descriptor_is_open(int fd);

// Opens the null device for reading and writing. Returns its descriptor, or
// a negative number when it cannot.
int system_open_null_device();

// Makes descriptor `to` a copy of `from`, and closes `from`.
void system_move_descriptor(int from, int to);

// Makes a file size limit fail the write that crosses it instead of ending
// the run (Linux: SIGXFSZ ignored); nothing where no limit sends a signal.
void system_survive_file_size_limit();

// ---- Console -----------------------------------------------------------------

// One stretch of a message, by where its bytes come from.
enum class PieceKind {
  kProgramText,  // the program's own text, as system_console_text() gave it
  kMemberName,   // a %s argument of each kind (TextKind), control bytes already replaced
  kUserPath,
  kPackInput,
  kAscii,  // digits and other ASCII the message adds
};

struct ConsolePiece {
  const char* bytes;
  std::size_t length;
  PieceKind kind;
};

// Sets up standard output's encoding for the program's `texts`, once the
// standard descriptors have files; `stdout_was_closed` when standard output
// has just been given the null device. Returns whether standard output is a
// terminal or console, which gets each message at once.
bool system_console_open(const char* const* texts, std::size_t text_count, bool stdout_was_closed);

// `format` as the console gets it: transcoded, or `format` itself.
const char* system_console_text(const char* format);

// Writes the pieces of one message, in order. Returns false when writing
// failed.
bool system_console_emit(const ConsolePiece* pieces, int count);

// ---- Member names --------------------------------------------------------------

// Whether `byte` separates the components of a member name or a path.
bool system_name_separator(unsigned char byte);

// Whether a component of a member name, other than "..", names something
// other than a plain file or directory below the current one.
bool system_reserved_component(const char* component, std::size_t length);

// One component of a member name or a path: `length` bytes at `text`, not
// terminated; `last` when the name ends after it.
struct NameComponent {
  const char* text;
  std::size_t length;
  bool last;
};

// Where a walk over the components of a name stands.
struct ComponentWalk {
  const char* rest;  // where the next component starts; null after the last
};

// Starts a walk over the components of `name`: the stretches between the
// system's separators, each one byte. The walk reads bytes, which is exact
// for every name it is given: a member's local name (on Windows UTF-8) or a
// path, in whose encodings no byte of a character is a separator. A name gives one component more
// than it has separators, so an empty name, or a separator at its start, its end or beside another,
// gives empty components.
inline ComponentWalk walk_components(const char* name) { return {name}; }

// Gives the next component of the walk. Returns false when the last one is
// out.
bool next_component(ComponentWalk* walk, NameComponent* component);

// Where the last component of `path` (a local name or a path the user
// gave) starts: after its last separator, or at `path` itself when it has
// none.
const char* last_component(const char* path);

// Whether the last component of a member's name is empty or ".", so that
// the name stands for a directory and no file can be made of it: refused
// before any directory of the name is made.
bool names_no_file(const char* name);

// The local name of the member stored as `name` (member_local_name()),
// written to `local`, which holds kMaxLocalNameBytes; a name longer than
// kMaxStoredNameBytes, which is no entry's, is its own. Returns `local` or
// `name`.
const char* local_name_of(const char* name, char* local);

// Writes into `out` the components of `name` that are not empty or ".",
// joined by '/', NUL-terminated. Returns its length, which is at most
// that of `name`.
std::size_t collapsed_name(const char* name, char* out);

#endif  // ZORARC_PLATFORM_PLATFORM_INTERNAL_H_
