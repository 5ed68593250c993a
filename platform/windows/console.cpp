// The console and the run's surroundings on Windows: a console written in
// UTF-16 whatever its code page, files and pipes in Shift_JIS through the
// text-mode stream, and the NUL device for closed descriptors.
#include <fcntl.h>

#include <algorithm>

#include "platform/platform.h"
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

// The code page of the program's own texts.
constexpr UINT kShiftJisCodePage = 932;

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

// The longest stretch of `bytes` (at most `most` of them) that ends on a
// character boundary of `code_page`.
std::size_t whole_characters(const char* bytes, std::size_t length, std::size_t most,
                             UINT code_page) {
  if (length <= most) {
    return length;
  }
  std::size_t n = 0;
  while (n < most) {
    const bool pair =
        IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[n])) != FALSE && n + 1 < length;
    const std::size_t step = pair ? 2 : 1;
    if (n + step > most) {
      break;
    }
    n += step;
  }
  return n > 0 ? n : 1;
}

// Converts `bytes` of `code_page` and appends them, each LF as CR LF; a byte
// that is no character of the page becomes the conversion's replacement.
bool add_wide(HANDLE console, WideMessage* message, const char* bytes, std::size_t length,
              UINT code_page) {
  constexpr std::size_t kSlice = 1024;
  while (length > 0) {
    const std::size_t slice = whole_characters(bytes, length, kSlice, code_page);
    // Room for every byte as a character and a CR before each LF.
    if (sizeof message->text / sizeof message->text[0] - message->used < 2 * slice &&
        !write_wide(console, message)) {
      return false;
    }
    wchar_t converted[kSlice];
    const int n = MultiByteToWideChar(code_page, 0, bytes, static_cast<int>(slice), converted,
                                      static_cast<int>(kSlice));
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

UINT code_page_of(PieceKind kind) {
  // The program's texts are Shift_JIS; names and paths come in the ANSI code
  // page, the one the file functions read them in.
  return kind == PieceKind::kProgramText ? kShiftJisCodePage : CP_ACP;
}

bool emit_to_console(WideConsole* console, const ConsolePiece* pieces, int count) {
  for (int i = 0; i < count; ++i) {
    if (!add_wide(console->handle, &console->message, pieces[i].bytes, pieces[i].length,
                  code_page_of(pieces[i].kind))) {
      return false;
    }
  }
  return write_wide(console->handle, &console->message);
}

// Files and pipes: the bytes through the text-mode stream, which makes each
// LF a CR LF and leaves the progress figures' lone CR as it is.
bool emit_to_stream(const ConsolePiece* pieces, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    ok = std::fwrite(pieces[i].bytes, 1, pieces[i].length, stdout) == pieces[i].length && ok;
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

const char* system_console_text(const char* format) { return format; }

bool system_console_emit(const ConsolePiece* pieces, int count) {
  WideConsole& console = wide_console();
  return console.handle != nullptr ? emit_to_console(&console, pieces, count)
                                   : emit_to_stream(pieces, count);
}

// Paths are in the ANSI code page whatever the console shows.
CharLength system_char_length() { return ansi_char_length; }
