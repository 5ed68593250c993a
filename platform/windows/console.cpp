// The console and the run's surroundings on Windows: a console written in
// UTF-16 whatever its code page (member names decoded from code page 932
// like the texts), files and pipes in Shift_JIS through the text-mode
// stream (the user's paths converted to it from UTF-8, member names as
// stored), and the NUL device for closed descriptors.
#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/platform_internal.h"
#include "platform/windows/files.h"

// ---- The run's surroundings ----------------------------------------------------

bool system_descriptor_is_open(int fd) { return _get_osfhandle(fd) >= 0; }

int system_open_null_device() { return _open("NUL", _O_RDWR | _O_BINARY); }

void system_move_descriptor(int from, int to) {
  _dup2(from, to);
  _close(from);
}

// No signal ends a run at a file size limit.
void system_survive_file_size_limit() {}

// ---- Console -----------------------------------------------------------------

namespace {

// Messages on the way to the console, in UTF-16: one write per message, or
// per block of progress figures.
struct WideMessage {
  std::size_t used;
  wchar_t text[16384];
};

// The console standard output is, and its message under way.
struct WideConsole {
  HANDLE handle;  // null when standard output is no console
  WideMessage message;
};

WideConsole& wide_console() {
  static WideConsole console;
  return console;
}

// The texts of a catalogue, UTF-8, shown in place of the program's own
// (console_show_texts()); none until it gives them.
struct ShownTexts {
  std::size_t count;
  const char* originals[kMaxProgramTexts];
  const char* shown[kMaxProgramTexts];
};

ShownTexts& shown_texts() {
  static ShownTexts texts;
  return texts;
}

// Consoles before Windows 8 refuse a write whose data outgrows their 64 KiB
// heap: a longer message goes out in several calls, none of which splits a
// surrogate pair.
constexpr std::size_t kMaxConsoleCall = 8192;

bool write_wide(HANDLE console, WideMessage* message) {
  const wchar_t* p = message->text;
  std::size_t left = message->used;
  message->used = 0;
  while (left > 0) {
    std::size_t want = std::min(left, kMaxConsoleCall);
    if (want < left && IS_HIGH_SURROGATE(p[want - 1])) {
      --want;
    }
    DWORD written = 0;
    if (WriteConsoleW(console, p, static_cast<DWORD>(want), &written, nullptr) == FALSE ||
        written == 0) {
      return false;
    }
    p += written;
    left -= written;
  }
  return true;
}

// How the bytes of a piece are read: their code page, and its characters.
struct PieceEncoding {
  UINT code_page;
  CharLength char_length;
};

PieceEncoding encoding_of(PieceKind kind) {
  switch (kind) {
    case PieceKind::kProgramText:
      if (shown_texts().count > 0) {
        break;  // a catalogue's text is UTF-8
      }
      return {kShiftJisCodePage, cp932_char_length};
    case PieceKind::kMemberName:
      // A member's name is code page 932 text, as the program's own are,
      // whatever the console's code page.
      return {kShiftJisCodePage, cp932_char_length};
    case PieceKind::kUserPath:
    case PieceKind::kPackInput:
    case PieceKind::kAscii:
      break;
  }
  return {CP_UTF8, utf8_char_length};  // the paths as the entry gave them; ASCII alike
}

// The longest stretch of `bytes` (at most `most` of them) that ends on a
// character boundary by `char_length`.
std::size_t whole_characters(const char* bytes, std::size_t length, std::size_t most,
                             CharLength char_length) {
  if (length <= most) {
    return length;
  }
  std::size_t n = 0;
  while (n < most) {
    const std::size_t step = std::min(char_length(bytes + n), length - n);
    if (n + step > most) {
      break;
    }
    n += step;
  }
  return n > 0 ? n : 1;
}

// The most bytes converted in one call.
constexpr std::size_t kSlice = 1024;

// Converts `bytes` of `encoding` and appends them, each LF as CR LF; a byte
// that is no character of the page becomes the conversion's replacement.
bool add_wide(HANDLE console, WideMessage* message, const char* bytes, std::size_t length,
              const PieceEncoding& encoding) {
  while (length > 0) {
    const std::size_t slice = whole_characters(bytes, length, kSlice, encoding.char_length);
    // Room for every byte as a character and a CR before each LF.
    if (sizeof message->text / sizeof message->text[0] - message->used < 2 * slice &&
        !write_wide(console, message)) {
      return false;
    }
    wchar_t converted[kSlice];
    const int n = MultiByteToWideChar(encoding.code_page, 0, bytes, static_cast<int>(slice),
                                      converted, static_cast<int>(kSlice));
    for (int i = 0; i < n; ++i) {
      if (converted[i] == L'\n') {
        message->text[message->used++] = L'\r';
      }
      message->text[message->used++] = converted[i];
    }
    bytes += slice;
    length -= slice;
  }
  return true;
}

bool emit_to_console(WideConsole* console, const ConsolePiece* pieces, int count) {
  for (int i = 0; i < count; ++i) {
    if (!add_wide(console->handle, &console->message, pieces[i].bytes, pieces[i].length,
                  encoding_of(pieces[i].kind))) {
      return false;
    }
  }
  return write_wide(console->handle, &console->message);
}

bool write_bytes(const char* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, stdout) == length;
}

// A path (UTF-8) as files and pipes get it: in Shift_JIS like the texts
// around it, each character that code page 932 cannot hold as '?', never as
// its nearest character (a ¥ made a backslash would change the path).
bool write_path_in_shift_jis(const char* bytes, std::size_t length) {
  bool ok = true;
  while (length > 0) {
    const std::size_t slice = whole_characters(bytes, length, kSlice, utf8_char_length);
    wchar_t wide[kSlice];
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(slice), wide,
                                          static_cast<int>(kSlice));
    // A UTF-16 unit is at most two bytes of code page 932.
    char converted[2 * kSlice];
    const int n = units > 0 ? WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide,
                                                  units, converted, sizeof converted, "?", nullptr)
                            : 0;
    ok = write_bytes(converted, static_cast<std::size_t>(n > 0 ? n : 0)) && ok;
    bytes += slice;
    length -= slice;
  }
  return ok;
}

// Files and pipes: Shift_JIS through the text-mode stream, which makes each
// LF a CR LF and leaves the progress figures' lone CR as it is. The texts
// are Shift_JIS (a catalogue's converted from UTF-8 as the paths are), and
// a member's name goes as its bytes.
bool emit_to_stream(const ConsolePiece* pieces, int count) {
  const bool utf8_texts = shown_texts().count > 0;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const ConsolePiece& piece = pieces[i];
    const bool path = piece.kind == PieceKind::kUserPath || piece.kind == PieceKind::kPackInput ||
                      (piece.kind == PieceKind::kProgramText && utf8_texts);
    ok = (path ? write_path_in_shift_jis(piece.bytes, piece.length)
               : write_bytes(piece.bytes, piece.length)) &&
         ok;
  }
  return ok;
}

}  // namespace

bool system_console_open(const char* const* /*texts*/, std::size_t /*text_count*/,
                         bool stdout_was_closed) {
  // A process started without standard output has a stream without a
  // descriptor, which the null device on descriptor 1 does not mend.
  if (stdout_was_closed && _fileno(stdout) < 0) {
    std::freopen("NUL", "w", stdout);
  }
  const std::intptr_t handle = _get_osfhandle(_fileno(stdout));
  DWORD mode = 0;
  WideConsole& console = wide_console();
  if (handle >= 0 && GetConsoleMode(as_handle(handle), &mode) != FALSE) {
    console.handle = as_handle(handle);
  }
  return console.handle != nullptr || _isatty(_fileno(stdout)) != 0;
}

// Every text has a form on a console (UTF-16) and in a stream (Shift_JIS,
// '?' for what it lacks).
bool system_console_show(const char* const* texts, const char* const* shown,
                         std::size_t text_count) {
  ShownTexts& out = shown_texts();
  for (std::size_t i = 0; i < text_count; ++i) {
    out.originals[i] = texts[i];
    out.shown[i] = shown[i];
  }
  out.count = text_count;
  return true;
}

const char* system_console_text(const char* format) {
  const ShownTexts& texts = shown_texts();
  for (std::size_t i = 0; i < texts.count; ++i) {
    if (texts.originals[i] == format) {
      return texts.shown[i];
    }
  }
  return format;
}

void user_languages(char* out, std::size_t size) {
  if (size == 0) {
    return;
  }
  out[0] = '\0';
  wchar_t languages[256];
  const DWORD length = GetEnvironmentVariableW(L"LANGUAGE", languages, 256);
  if (length > 0 && length < 256) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, languages, static_cast<int>(length), out,
                                      static_cast<int>(size) - 1, nullptr, nullptr);
    out[n > 0 ? n : 0] = '\0';
    return;
  }
  const LANGID language = GetUserDefaultUILanguage();
  wchar_t name[16];
  if (GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SISO639LANGNAME, name, 16) > 0) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, name, -1, out, static_cast<int>(size), nullptr, nullptr);
    if (n <= 0) {
      out[0] = '\0';
    }
  }
  if (out[0] == '\0') {
    std::snprintf(out, size, "%s", PRIMARYLANGID(language) == LANG_JAPANESE ? "ja" : "en");
  }
}

namespace {

// Whether no other process shares the console: cmd, PowerShell and a
// console program that started this one all do.
bool console_is_own() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

// Reads the console's input until a line end: a line typed and Enter, as
// the console's line mode reads it; or none more can be read.
void read_to_enter(HANDLE input) {
  wchar_t typed[64];
  DWORD got = 0;
  while (ReadConsoleW(input, typed, 64, &got, nullptr) != FALSE && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      if (typed[i] == L'\r' || typed[i] == L'\n') {
        return;
      }
    }
  }
}

}  // namespace

void wait_if_console_closes(const char* prompt) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (wide_console().handle == nullptr || input == nullptr || input == INVALID_HANDLE_VALUE ||
      GetConsoleMode(input, &mode) == FALSE || !console_is_own()) {
    return;
  }
  console_print(prompt);
  // Line mode, echoed, whatever the console was left in.
  SetConsoleMode(input, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  read_to_enter(input);
}

bool system_console_emit(const ConsolePiece* pieces, int count) {
  WideConsole& console = wide_console();
  return console.handle != nullptr ? emit_to_console(&console, pieces, count)
                                   : emit_to_stream(pieces, count);
}

// The paths the user types are UTF-8 inside the program (entry.cpp).
CharLength system_char_length() { return utf8_char_length; }

bool is_system_help_request(const char* argument) {
  return argument[0] == '/' && argument[1] == '?' && argument[2] == '\0';
}
