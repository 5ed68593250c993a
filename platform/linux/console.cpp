// The console and the run's surroundings on Linux: the locale's codeset,
// which iconv transcodes the program's texts and the member names into, and
// its multibyte rule; the null device for closed descriptors, and SIGXFSZ
// ignored.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/linux/member_names.h"
#include "platform/platform_internal.h"

// ---- The run's surroundings ----------------------------------------------------

bool system_descriptor_is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int system_open_null_device() { return open("/dev/null", O_RDWR | O_NOCTTY); }

void system_move_descriptor(int from, int to) {
  dup2(from, to);
  close(from);
}

void system_survive_file_size_limit() { signal(SIGXFSZ, SIG_IGN); }

// ---- Console -----------------------------------------------------------------

namespace {

// The texts as the console gets them, transcoded once at the start.
constexpr std::size_t kTranslationBytes = 16384;

struct Translations {
  bool active;
  std::size_t count;
  const char* originals[kMaxProgramTexts];
  const char* translated[kMaxProgramTexts];
  std::size_t used;
  char bytes[kTranslationBytes];
};

// The console's encoding, chosen once at the start of the run: the texts as
// it gets them, and the locale's multibyte rule for paths.
struct Encoding {
  Translations translations;
  CharLength char_length;
};

Encoding& encoding() {
  static Encoding state{{}, single_byte_length};
  return state;
}

// Upper case, without '-' and '_': "utf8", "UTF-8" and "Utf_8" compare equal.
void normalize_codeset(const char* codeset, char* out, std::size_t out_size) {
  std::size_t n = 0;
  for (const char* p = codeset; *p != '\0' && n + 1 < out_size; ++p) {
    char c = *p;
    if (c == '-' || c == '_') {
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    out[n++] = c;
  }
  out[n] = '\0';
}

// Codesets whose terminals take the texts' own bytes: Shift_JIS under its
// names, and ASCII (the C and POSIX locales), which cannot show the texts at
// all and so passes them on unchanged.
bool takes_texts_unchanged(const char* normalized) {
  static const char* const kNames[] = {
      "",        "SHIFTJIS", "SJIS",    "CP932",        "WINDOWS31J",
      "MSKANJI", "ASCII",    "USASCII", "ANSIX3.41968", "646"};
  for (const char* name : kNames) {
    if (std::strcmp(normalized, name) == 0) {
      return true;
    }
  }
  return false;
}

// Transcodes one text into the arena. Returns false when it cannot be had
// whole, without loss.
bool translate_text(iconv_t converter, const char* text, Translations* out) {
  char* in_ptr = const_cast<char*>(text);
  std::size_t in_left = std::strlen(text);
  char* out_ptr = out->bytes + out->used;
  std::size_t out_left = sizeof out->bytes - out->used - 1;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  const std::size_t irreversible = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  if (irreversible != 0 || in_left != 0) {
    return false;  // a byte it cannot convert, or converted with a substitute
  }
  if (iconv(converter, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    return false;
  }
  *out_ptr = '\0';
  out->originals[out->count] = text;
  out->translated[out->count] = out->bytes + out->used;
  ++out->count;
  out->used = static_cast<std::size_t>(out_ptr + 1 - out->bytes);
  return true;
}

// Names, numbers and progress figures are written as their bytes amid the
// texts, so a codeset must keep ASCII as it is to take the texts: not one
// that widens it (UTF-16, UTF-32, whose NUL bytes would also cut a text
// short) or moves it (EBCDIC).
bool keeps_ascii(iconv_t converter) {
  char ascii[128];
  std::size_t n = 0;
  ascii[n++] = '\t';
  ascii[n++] = '\n';
  ascii[n++] = '\r';
  for (char c = ' '; c <= '~'; ++c) {
    ascii[n++] = c;
  }
  char converted[sizeof ascii * 4];
  char* in_ptr = ascii;
  std::size_t in_left = n;
  char* out_ptr = converted;
  std::size_t out_left = sizeof converted;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  const std::size_t irreversible = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  const auto length = static_cast<std::size_t>(out_ptr - converted);
  return irreversible == 0 && in_left == 0 && length == n && std::memcmp(converted, ascii, n) == 0;
}

// Transcodes every text to `codeset`; any text that does not convert whole
// leaves them all untranslated, so that no run mixes two encodings. Where
// the texts are transcoded, the member names are converted too, by the
// same converter.
void translate_texts(const char* codeset, const char* const* texts, std::size_t text_count,
                     Translations* out) {
  out->active = false;
  out->count = 0;
  out->used = 0;
  if (text_count > kMaxProgramTexts) {
    return;
  }
  iconv_t converter = iconv_open(codeset, "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return;
  }
  bool all = keeps_ascii(converter);
  for (std::size_t i = 0; i < text_count && all; ++i) {
    all = translate_text(converter, texts[i], out);
  }
  out->active = all;
  if (all) {
    convert_member_names(converter, codeset);
  } else {
    iconv_close(converter);
  }
}

// The codeset a locale name asks for: the part after the dot, before any '@'.
void codeset_of_locale_name(const char* name, char* out, std::size_t out_size) {
  out[0] = '\0';
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) {
    return;
  }
  std::size_t n = 0;
  for (const char* p = dot + 1; *p != '\0' && *p != '@' && n + 1 < out_size; ++p) {
    out[n++] = *p;
  }
  out[n] = '\0';
}

// Where the user's locale is named but not installed, setlocale() fails and
// the locale stays "C"; the messages still follow the codeset the name asks
// for, the first non-empty of LC_ALL, LC_CTYPE and LANG as setlocale would
// have read it.
void codeset_from_environment(char* out, std::size_t out_size) {
  out[0] = '\0';
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
    if (value != nullptr && value[0] != '\0') {
      codeset_of_locale_name(value, out, out_size);
      return;
    }
  }
}

// The locale's own rule: a byte that starts a valid character of two or more
// bytes takes the rest of it along.
std::size_t locale_char_length(const char* text) {
  std::mbstate_t state{};
  const std::size_t length = std::mbrlen(text, MB_CUR_MAX, &state);
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
      length == 0) {
    return 1;
  }
  return length;
}

void choose_encoding(const char* const* texts, std::size_t text_count, Encoding* out) {
  char codeset[64];
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    std::snprintf(codeset, sizeof codeset, "%s", name != nullptr ? name : "");
    out->char_length = MB_CUR_MAX > 1 ? locale_char_length : single_byte_length;
  } else {
    codeset_from_environment(codeset, sizeof codeset);
    out->char_length = single_byte_length;
  }
  char normalized[64];
  normalize_codeset(codeset, normalized, sizeof normalized);
  if (std::strcmp(normalized, "UTF8") == 0) {
    translate_texts("UTF-8", texts, text_count, &out->translations);
  } else if (!takes_texts_unchanged(normalized)) {
    translate_texts(codeset, texts, text_count, &out->translations);
  } else {
    out->translations.active = false;
  }
}

bool write_bytes(const char* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, stdout) == length;
}

}  // namespace

bool system_console_open(const char* const* texts, std::size_t text_count,
                         bool /*stdout_was_closed*/) {
  choose_encoding(texts, text_count, &encoding());
  return isatty(STDOUT_FILENO) != 0;
}

const char* system_console_text(const char* format) {
  const Translations& translations = encoding().translations;
  if (!translations.active) {
    return format;
  }
  for (std::size_t i = 0; i < translations.count; ++i) {
    if (translations.originals[i] == format) {
      return translations.translated[i];
    }
  }
  return format;
}

bool system_console_emit(const ConsolePiece* pieces, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const ConsolePiece& piece = pieces[i];
    ok = (piece.kind == PieceKind::kMemberName
              ? write_shown_member_name(piece.bytes, piece.length, stdout)
              : write_bytes(piece.bytes, piece.length)) &&
         ok;
  }
  return ok;
}

CharLength system_char_length() { return encoding().char_length; }
