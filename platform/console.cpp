// The console code that all systems share: the start of the run (the
// standard descriptors' policy), expanding a message into its pieces, the
// buffering of standard output, and keeping track of whether everything
// printed got out.
#include <cstdio>
#include <cstring>

#include "platform/code_page.h"
#include "platform/console.h"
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

PieceKind piece_kind_of(TextKind kind) {
  switch (kind) {
    case TextKind::kMemberName:
      return PieceKind::kMemberName;
    case TextKind::kPackInput:
      return PieceKind::kPackInput;
    case TextKind::kUserPath:
      break;
  }
  return PieceKind::kUserPath;
}

// How many bytes of `text` a message shows: all of it, or as many whole
// characters as fit in kMaxShownTextBytes, by the rule of the text's own
// encoding (code page 932 for a member's name, the system's for the rest).
std::size_t shown_length(const char* text, TextKind kind, bool* cut) {
  // A text that fits is shown whole, and its characters need no walk.
  const std::size_t whole = strnlen(text, kMaxShownTextBytes + 1);
  if (whole <= kMaxShownTextBytes) {
    *cut = false;
    return whole;
  }
  const CharLength char_length =
      kind == TextKind::kMemberName ? cp932_char_length : system_char_length();
  std::size_t length = 0;
  while (text[length] != '\0') {
    const std::size_t next = length + char_length(text + length);
    if (next > kMaxShownTextBytes) {
      *cut = true;
      return length;
    }
    length = next;
  }
  *cut = false;
  return length;
}

constexpr char kCutMark[] = "...";

// A text argument: runs of printable bytes as they are, each control byte
// as the replacement, and the mark where it is cut.
void add_text(Message* message, const char* text, TextKind kind) {
  bool cut = false;
  const char* end = text + shown_length(text, kind, &cut);
  const PieceKind piece_kind = piece_kind_of(kind);
  const char* run = text;
  for (const char* p = text; p != end; ++p) {
    if (is_control_byte(static_cast<unsigned char>(*p))) {
      add_piece(message, run, static_cast<std::size_t>(p - run), piece_kind);
      add_piece(message, kReplacement, 1, PieceKind::kAscii);
      run = p + 1;
    }
  }
  add_piece(message, run, static_cast<std::size_t>(end - run), piece_kind);
  if (cut) {
    add_piece(message, kCutMark, sizeof kCutMark - 1, PieceKind::kAscii);
  }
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
  while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '.' || *p == 'l' ||
         (*p >= '1' && *p <= '9')) {
    ++p;
  }
  return p;
}

// Fills the conversion that starts at `percent` and ends at `letter` from
// `arg` (null when the arguments ran out).
void add_conversion(Message* message, const char* percent, const char* letter,
                    const MessageArg* arg) {
  // An integer is formatted as the long long it is held in, whatever
  // length the text gives it ("%d", "%lld").
  char conversion[16] = {};
  std::size_t conversion_length = 0;
  for (const char* p = percent; p < letter && conversion_length + 4 < sizeof conversion; ++p) {
    if (*p != 'l') {
      conversion[conversion_length++] = *p;
    }
  }
  if (*letter == 'd') {
    conversion[conversion_length++] = 'l';
    conversion[conversion_length++] = 'l';
  }
  conversion[conversion_length] = *letter;
  const MessageArg::Type wanted = *letter == 's'   ? MessageArg::Type::kText
                                  : *letter == 'd' ? MessageArg::Type::kInteger
                                                   : MessageArg::Type::kReal;
  if (arg == nullptr || arg->type != wanted) {
    return;
  }
  switch (wanted) {
    case MessageArg::Type::kText:
      add_text(message, arg->text, arg->kind);
      break;
    case MessageArg::Type::kInteger:
      add_number(message, conversion, arg->integer);
      break;
    case MessageArg::Type::kReal:
      add_number(message, conversion, arg->real);
      break;
  }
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

bool console_show_texts(const char* const* texts, const char* const* shown,
                        std::size_t text_count) {
  return text_count <= kMaxProgramTexts && system_console_show(texts, shown, text_count);
}

void console_print(const char* format, std::initializer_list<MessageArg> args) {
  Message message{};
  const MessageArg* next_arg = args.begin();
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
    if (*letter == '%') {
      add_piece(&message, letter, 1, PieceKind::kAscii);
    } else if (*letter == 's' || *letter == 'd' || *letter == 'f') {
      add_conversion(&message, p, letter, next_arg != args.end() ? next_arg++ : nullptr);
    }
    p = (*letter != '\0') ? letter + 1 : letter;
    run = p;
  }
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
