// The console and the run's surroundings on Linux: the program's texts
// transcoded by iconv to the codeset the run's encoding chose, and the
// locale's multibyte rule; the null device for closed descriptors, and
// SIGXFSZ ignored.
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/linux/member_names.h"
#include "platform/linux/run_encoding.h"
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
// it gets them, and the locale's multibyte rule for paths; and the texts of
// a catalogue shown in their place, where console_show_texts() gave some.
struct Encoding {
  Translations translations;
  CharLength char_length;
  Translations shown;
};

Encoding& encoding() {
  static Encoding state{{}, single_byte_length, {}};
  return state;
}

// Transcodes `text` into the arena, as what the console gets for `key`.
// Returns false when it cannot be had whole, without loss.
bool translate_text(iconv_t converter, const char* key, const char* text, Translations* out) {
  char* in_ptr = const_cast<char*>(text);
  std::size_t in_left = std::strlen(text);
  char* out_ptr = out->bytes + out->used;
  std::size_t out_left = sizeof out->bytes - out->used - 1;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  const std::size_t irreversible = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  if (irreversible != 0 || in_left != 0) {
    return false;  // a byte it cannot convert, or converted with a substitute
  }
  if (iconv(converter, nullptr, nullptr, &out_ptr, &out_left) == kIconvFailed) {
    return false;
  }
  *out_ptr = '\0';
  out->originals[out->count] = key;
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
// leaves them all untranslated, so that no run mixes two encodings.
void translate_texts(const char* codeset, const char* const* texts, std::size_t text_count,
                     Translations* out) {
  out->active = false;
  out->count = 0;
  out->used = 0;
  if (text_count > kMaxProgramTexts) {
    return;
  }
  iconv_t converter = iconv_open(codeset, "CP932");
  if (converter == kNoConverter) {
    return;
  }
  bool all = keeps_ascii(converter);
  for (std::size_t i = 0; i < text_count && all; ++i) {
    all = translate_text(converter, texts[i], texts[i], out);
  }
  out->active = all;
  iconv_close(converter);
}

bool write_bytes(const char* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, stdout) == length;
}

}  // namespace

bool system_console_open(const char* const* texts, std::size_t text_count,
                         bool /*stdout_was_closed*/) {
  const RunEncoding& run = choose_run_encoding();
  encoding().char_length = run.char_length;
  encoding().translations.active = false;
  if (run.messages != nullptr) {
    translate_texts(run.messages, texts, text_count, &encoding().translations);
  }
  return isatty(STDOUT_FILENO) != 0;
}

bool system_console_show(const char* const* texts, const char* const* shown,
                         std::size_t text_count) {
  Translations& out = encoding().shown;
  const char* codeset = catalogue_codeset_of(run_encoding());
  if (std::strcmp(codeset, "UTF-8") == 0) {
    for (std::size_t i = 0; i < text_count; ++i) {
      out.originals[i] = texts[i];
      out.translated[i] = shown[i];
    }
    out.count = text_count;
    out.active = true;
    return true;
  }
  iconv_t converter = iconv_open(codeset, "UTF-8");
  if (converter == kNoConverter) {
    return false;
  }
  Translations converted{};
  bool all = keeps_ascii(converter);
  for (std::size_t i = 0; i < text_count && all; ++i) {
    all = translate_text(converter, texts[i], shown[i], &converted);
  }
  iconv_close(converter);
  if (all) {
    // The copy's texts are its own bytes, not those of the frame that made
    // them.
    out = converted;
    for (std::size_t i = 0; i < out.count; ++i) {
      out.translated[i] = out.bytes + (converted.translated[i] - converted.bytes);
    }
    out.active = true;
  }
  return all;
}

namespace {

// The transcoding of `format` that `translations` holds, or null.
const char* translation_of(const Translations& translations, const char* format) {
  if (!translations.active) {
    return nullptr;
  }
  for (std::size_t i = 0; i < translations.count; ++i) {
    if (translations.originals[i] == format) {
      return translations.translated[i];
    }
  }
  return nullptr;
}

// Whether a locale's name is the C or POSIX locale's, whatever its codeset.
bool is_c_locale(const char* name) {
  return name[0] == '\0' || std::strcmp(name, "POSIX") == 0 || std::strcmp(name, "C") == 0 ||
         std::strncmp(name, "C.", 2) == 0 || std::strncmp(name, "C@", 2) == 0;
}

// The value of an environment variable, or "" when it is not set.
const char* environment_value(const char* variable) {
  const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
  return value != nullptr ? value : "";
}

}  // namespace

const char* system_console_text(const char* format) {
  const char* shown = translation_of(encoding().shown, format);
  if (shown != nullptr) {
    return shown;
  }
  const char* translated = translation_of(encoding().translations, format);
  return translated != nullptr ? translated : format;
}

void user_languages(char* out, std::size_t size) {
  const char* locale = "";
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = environment_value(variable);
    if (locale[0] != '\0') {
      break;
    }
  }
  const char* languages = environment_value("LANGUAGE");
  const char* chosen = is_c_locale(locale) ? "" : languages[0] != '\0' ? languages : locale;
  std::snprintf(out, size, "%s", chosen);
}

// A terminal stays when the program ends.
void wait_if_console_closes(const char* /*prompt*/) {}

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

bool is_system_help_request(const char* /*argument*/) { return false; }
