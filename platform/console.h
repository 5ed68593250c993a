// The process's surroundings and its console: the program's entry, the
// start of the run, and every message printed, each one of the program's
// own texts. platform/console.cpp holds what all systems share, each
// system's console.cpp the rest.
#ifndef ZORARC_PLATFORM_CONSOLE_H_
#define ZORARC_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <initializer_list>

#include "platform/code_page.h"

// The program's own main(), which each program defines. The system's entry
// (platform/linux/entry.cpp, platform/windows/entry.cpp), linked into every
// program, calls it with the command line: on Linux as the system gives it;
// on Windows taken in UTF-16, whatever the ANSI code page, and handed on in
// UTF-8, so that every path the user types reaches the program whole (a
// UTF-16 unit that is half of no pair becomes U+FFFD, and such a path opens
// nothing). Returns the run's exit status.
int program_main(int argc, char** argv);

// The most texts begin_run() takes: a program with more gets none of them
// transcoded.
constexpr std::size_t kMaxProgramTexts = 128;

// Sets up the run, first thing in main(): standard descriptors that are
// closed get the null device (so that no file the run opens takes their
// place), a file size limit arrives as a failed write instead of a signal,
// and standard output gets its encoding and buffering. `texts` are all the
// program's own texts (Shift_JIS printf formats), `text_count` of them:
// every message printed is one of them.
// REQUIRES: text_count <= kMaxProgramTexts.
//
// Linux: the messages are transcoded to the locale's codeset when it is
// UTF-8, or another codeset that holds every text; otherwise (the C locale,
// Shift_JIS) they are the texts' own bytes. Windows: a console gets every
// message as UTF-16, whatever its code page; files and pipes get Shift_JIS
// with CR LF line ends. A terminal gets each message at once; files and
// pipes are written in large blocks.
void begin_run(const char* const* texts, std::size_t text_count);

// The languages the user asks the messages in, most wanted first, as
// gettext reads them: written into `out` (`size` bytes), NUL-terminated, as
// a list of locale or language names that ':' separates ("en_US.UTF-8",
// "fr:de"). Linux: LANGUAGE, unless the locale is C or POSIX (the first of
// LC_ALL, LC_MESSAGES and LANG that is set, or none), then that locale's
// name; "" in the C and POSIX locales, which keep the program's own
// texts. Windows: LANGUAGE, then the language of the user's interface
// (GetUserDefaultUILanguage()) as its ISO 639 name ("ja", "en").
void user_languages(char* out, std::size_t size);

// From now on console_print() prints, for each of the program's `texts`
// (as begin_run() got them), the text `shown` gives in its place: UTF-8
// text of the same conversions, in the console's encoding. Returns false,
// and changes nothing, when the console's encoding cannot hold every one
// of them whole. Whether member names are converted stays as begin_run()
// chose it.
// REQUIRES: begin_run() has run; text_count <= kMaxProgramTexts; every
// text in `shown` lives until the run ends.
bool console_show_texts(const char* const* texts, const char* const* shown, std::size_t text_count);

// What a message's %s argument holds. Each system shows each kind its own
// way (console_print()), so every text argument says which it is.
enum class TextKind {
  kMemberName,  // a member's name as the archive stores it: code page 932 text
  kUserPath,    // a path as the user typed it (UTF-8 on Windows): the archive, a list file
  kPackInput,   // the path of an input of zorarc-pack: as typed on its command line, or
                // opened for a name a list gives (listed_input_path())
};

// One argument of a message: a text of some kind for %s, an integer for %d
// (an int) or %lld (a long long), a double for %2.2f. Numbers convert implicitly; a text is made
// with member_name(), user_path() or pack_input(), never from a bare pointer.
struct MessageArg {
  enum class Type { kText, kInteger, kReal };

  // Implicit, so that a number reads as itself at the call.
  MessageArg(int value)
      : type(Type::kInteger), kind(TextKind::kUserPath), text(nullptr), integer(value), real(0) {}
  MessageArg(long long value)
      : type(Type::kInteger), kind(TextKind::kUserPath), text(nullptr), integer(value), real(0) {}
  MessageArg(double value)
      : type(Type::kReal), kind(TextKind::kUserPath), text(nullptr), integer(0), real(value) {}
  MessageArg(TextKind text_kind, const char* bytes)
      : type(Type::kText), kind(text_kind), text(bytes), integer(0), real(0) {}

  Type type;
  TextKind kind;
  const char* text;  // NUL-terminated
  long long integer;
  double real;
};

inline MessageArg member_name(const char* name) { return {TextKind::kMemberName, name}; }
inline MessageArg user_path(const char* path) { return {TextKind::kUserPath, path}; }
inline MessageArg pack_input(const char* path) { return {TextKind::kPackInput, path}; }

// The most bytes of one text argument that a message shows: a longer one is
// cut at the last character boundary within them and followed by "...", so
// that no name or path makes a message of megabytes.
constexpr std::size_t kMaxShownTextBytes = 256;

// Prints one message. `format` is one of the texts given to begin_run();
// its only conversions are %s, %d, %lld, %2.2f and %%, filled from `args` in
// order (a conversion whose argument is missing or of another type shows
// nothing). A text argument shows at most kMaxShownTextBytes of its bytes,
// and each byte 0x00 to 0x1F and 0x7F of it as '?', so that no name can
// move the cursor, clear the screen or retitle the window. Each kind shows
// as it is to the user:
// - a member name (kMemberName) as code page 932 text. Linux: where the
//   names are converted (member_local_name()), each of its characters
//   converted to the locale's codeset, and each byte that is not part of a
//   converted character as '?'; elsewhere its bytes. Windows: on a
//   console decoded from code page 932, whatever the console's code page
//   (a byte that is no character of it shows as the conversion's
//   replacement); to files and pipes its bytes as stored;
// - a path the user typed (kUserPath) and a pack input (kPackInput): on
//   Linux their bytes, in the locale's codeset as typed; on Windows UTF-8,
//   which a console shows as typed, and which files and pipes get in code
//   page 932, with '?' for each character that code page 932 cannot hold
//   (no nearest character: a ¥ would become a backslash).
void console_print(const char* format, std::initializer_list<MessageArg> args = {});

// Writes ASCII bytes (progress figures, the release line) with the same
// flushing rule as console_print().
void console_write(const char* bytes, std::size_t length);

// The last words of a run whose console window closes with it, before
// console_close(): where the console is the program's own (no other
// process shares it, GetConsoleProcessList(): started from Explorer, or
// an archive dropped on its icon), and both standard output and standard
// input are that console, prints `prompt` (one of the program's texts)
// and waits until the user presses Enter, so that the window stays open
// to be read. A console that cmd or PowerShell shares, a file or a pipe,
// and Linux, where a terminal outlives the program, get nothing.
void wait_if_console_closes(const char* prompt);

// Writes out what standard output still holds. Returns false when any
// output of the run was lost: standard output was closed at the start, or a
// write, the final flush or the close failed. The run's status is then a
// failure, whatever else happened.
bool console_close();

// A byte that a terminal takes as a command rather than a character: 0x00 to
// 0x1F and 0x7F.
inline bool is_control_byte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The rule of the paths the user types: on Linux the locale's own (as
// begin_run() set it up), on Windows UTF-8, the command line as the entry
// hands it on.
CharLength system_char_length();

// Whether `argument` is the system's own way to ask a program for its
// usage, besides the options every program takes: "/?" on Windows, as its
// own commands read it; nothing on Linux, where it is a path.
bool is_system_help_request(const char* argument);

#endif  // ZORARC_PLATFORM_CONSOLE_H_
