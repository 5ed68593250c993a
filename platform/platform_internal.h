// What each system's sources (platform/linux/, platform/windows/) supply to
// the sources that all systems share (console.cpp, member_name.cpp,
// member_path.cpp), and where a path's last component starts. Nothing
// above platform/ includes this header; its unit tests do.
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

// console_show_texts() on this system.
bool system_console_show(const char* const* texts, const char* const* shown,
                         std::size_t text_count);

// `format` as the console gets it: the text shown in its place
// (console_show_texts()), transcoded, or `format` itself.
const char* system_console_text(const char* format);

// Writes the pieces of one message, in order. Returns false when writing
// failed.
bool system_console_emit(const ConsolePiece* pieces, int count);

// ---- Member names --------------------------------------------------------------

// Whether `byte` separates the components of a path the user gives.
bool system_name_separator(unsigned char byte);

// Where the last component of `path` (a path the user gave) starts: after
// its last separator, or at `path` itself when it has none.
const char* last_component(const char* path);

// Writes the local name of the member stored as `name`, `length` bytes
// (at most kMaxStoredNameBytes), into `local`, which holds
// kMaxLocalNameBytes, NUL-terminated, and its length into `*local_length`
// (member_local_name()). Returns true when it is converted text, false
// when it is the stored bytes.
bool system_local_name(const char* name, std::size_t length, char* local,
                       std::size_t* local_length);

#endif  // ZORARC_PLATFORM_PLATFORM_INTERNAL_H_
