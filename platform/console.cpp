// The console code that all systems share: the start of the run (the
// standard descriptors' policy), expanding a message into its pieces, the
// buffering of standard output, and keeping track of whether everything
// printed got out.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct ConsoleState {
  bool flush_each_message;
  bool stdout_was_closed;
  bool failed;
};

ConsoleState& console_state() {
  static ConsoleState state;
  return state;
}

// Full buffering for pipes and files: a run that extracts many small members
// would otherwise make a write per progress line. Global, as stdout holds it
// until the end of the run.
char g_stdout_buffer[1 << 16];

// A standard descriptor (0, 1 or 2) that is closed gets the null device, so
// that the archive or a member never takes its place (a file opened gets the
// lowest free descriptor) and receives the messages. Returns whether `fd`
// was closed.
bool give_null_device_if_closed(int fd) {
  if (system_descriptor_is_open(fd)) {
    return false;
  }
  const int null_fd = system_open_null_device();
  if (null_fd >= 0 && null_fd != fd) {
    system_move_descriptor(null_fd, fd);
  }
  return true;
}

constexpr char kReplacement[] = "?";

// The pieces of one message, written out whenever the array fills (only a
// name full of control bytes can fill it).
struct Message {
  ConsolePiece pieces[32];
  int count;
  char digits[4][12];
  int digits_used;
};

void emit(Message* message) {
  if (message->count > 0 && !system_console_emit(message->pieces, message->count)) {
    console_state().failed = true;
  }
  message->count = 0;
  message->digits_used = 0;
}

void add_piece(Message* message, const char* bytes, std::size_t length, PieceKind kind) {
  if (length == 0) {
    return;
  }
  if (message->count == static_cast<int>(sizeof message->pieces / sizeof message->pieces[0])) {
    emit(message);
  }
  message->pieces[message->count++] = {bytes, length, kind};
}

// A name or path: runs of printable bytes as they are, each control byte as
// the replacement.
void add_name(Message* message, const char* name) {
  const char* run = name;
  const char* p = name;
  for (; *p != '\0'; ++p) {
    if (is_control_byte(static_cast<unsigned char>(*p))) {
      add_piece(message, run, static_cast<std::size_t>(p - run), PieceKind::kName);
      add_piece(message, kReplacement, 1, PieceKind::kAscii);
      run = p + 1;
    }
  }
  add_piece(message, run, static_cast<std::size_t>(p - run), PieceKind::kName);
}

// A number, formatted by `conversion` ("%d", "%2.2f"): it is ASCII in every
// encoding.
template <typename Number>
void add_number(Message* message, const char* conversion, Number value) {
  if (message->digits_used ==
      static_cast<int>(sizeof message->digits / sizeof message->digits[0])) {
    emit(message);
  }
  char* out = message->digits[message->digits_used++];
  const int length = std::snprintf(out, sizeof message->digits[0], conversion, value);
  if (length > 0) {
    add_piece(message, out, static_cast<std::size_t>(length), PieceKind::kAscii);
  }
}

// Where the conversion that starts at `percent` ends: after its flags, width
// and precision, at its letter (or at the text's end).
const char* conversion_letter(const char* percent) {
  const char* p = percent + 1;
  while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '.' ||
         (*p >= '1' && *p <= '9')) {
    ++p;
  }
  return p;
}

void flush_if_terminal() {
  if (console_state().flush_each_message && std::fflush(stdout) != 0) {
    console_state().failed = true;
  }
}

}  // namespace

void begin_run(const char* const* texts, std::size_t text_count) {
  // Before anything else is opened.
  give_null_device_if_closed(0);
  const bool stdout_was_closed = give_null_device_if_closed(1);
  give_null_device_if_closed(2);
  system_survive_file_size_limit();
  const bool flush_each_message = system_console_open(texts, text_count, stdout_was_closed);
  console_state() = {flush_each_message, stdout_was_closed, false};
  if (!flush_each_message) {
    std::setvbuf(stdout, g_stdout_buffer, _IOFBF, sizeof g_stdout_buffer);
  }
}

// printf-style on purpose: the texts are printf formats, checked by the
// compiler through the format attribute.
void console_printf(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  std::va_list args;
  va_start(args, format);
  Message message{};
  const char* text = system_console_text(format);
  const char* run = text;
  const char* p = text;
  while (*p != '\0') {
    if (*p != '%') {
      ++p;
      continue;
    }
    add_piece(&message, run, static_cast<std::size_t>(p - run), PieceKind::kProgramText);
    const char* letter = conversion_letter(p);
    char conversion[16] = {};
    const auto conversion_length = static_cast<std::size_t>(letter - p + 1);
    if (*letter != '\0' && conversion_length < sizeof conversion) {
      std::memcpy(conversion, p, conversion_length);
    }
    switch (*letter) {
      case 's':
        add_name(&message, va_arg(args, const char*));
        break;
      case 'd':
        add_number(&message, conversion, va_arg(args, int));
        break;
      case 'f':
        add_number(&message, conversion, va_arg(args, double));
        break;
      case '%':
        add_piece(&message, letter, 1, PieceKind::kAscii);
        break;
      default:  // no conversion the program's texts use
        break;
    }
    p = (*letter != '\0') ? letter + 1 : letter;
    run = p;
  }
  va_end(args);
  add_piece(&message, run, static_cast<std::size_t>(p - run), PieceKind::kProgramText);
  emit(&message);
  flush_if_terminal();
}

void console_write(const char* bytes, std::size_t length) {
  const ConsolePiece piece{bytes, length, PieceKind::kAscii};
  if (length > 0 && !system_console_emit(&piece, 1)) {
    console_state().failed = true;
  }
  flush_if_terminal();
}

bool console_close() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    console_state().failed = true;
  }
  if (std::fclose(stdout) != 0) {
    console_state().failed = true;
  }
  const ConsoleState& state = console_state();
  return !state.failed && !state.stdout_was_closed;
}
