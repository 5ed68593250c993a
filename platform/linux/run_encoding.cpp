// The run's encoding on Linux: the locale's codeset, read once, and what
// the messages and the member names make of it.
#include "platform/linux/run_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform/linux/member_names.h"

namespace {

RunEncoding& chosen() {
  static RunEncoding state{nullptr, nullptr, single_byte_length, {}};
  return state;
}

// Lower case, without '-' and '_': "UTF-8", "utf8" and "Utf_8" compare equal.
void normalize_codeset(const char* codeset, char* out, std::size_t out_size) {
  std::size_t n = 0;
  for (const char* p = codeset; *p != '\0' && n + 1 < out_size; ++p) {
    char c = *p;
    if (c == '-' || c == '_') {
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    out[n++] = c;
  }
  out[n] = '\0';
}

bool is_one_of(const char* normalized, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::strcmp(normalized, name) == 0) {
      return true;
    }
  }
  return false;
}

// Codesets whose terminals take the texts' own bytes: Shift_JIS under its
// names, and ASCII (the C and POSIX locales), which cannot show the texts at
// all and so passes them on unchanged.
bool takes_texts_unchanged(const char* normalized) {
  return is_one_of(normalized, {"", "shiftjis", "sjis", "cp932", "windows31j", "mskanji", "ascii",
                                "usascii", "ansix3.41968", "646"});
}

// Whether `codeset` keeps shift states: its bytes of a kana need a sequence
// to return to the first state, so that a text cut anywhere, or a name set
// amid ASCII, would be read in the wrong state.
bool keeps_shift_states(const char* codeset) {
  iconv_t converter = iconv_open(codeset, "CP932");
  if (converter == kNoConverter) {
    return false;
  }
  char kana[] = "\x82\xA0";  // あ
  char* in = kana;
  std::size_t in_left = 2;
  char out_bytes[32];
  char* out = out_bytes;
  std::size_t out_left = sizeof out_bytes;
  const bool converted = iconv(converter, &in, &in_left, &out, &out_left) != kIconvFailed;
  char* before_reset = out;
  const bool reset = iconv(converter, nullptr, nullptr, &out, &out_left) != kIconvFailed;
  iconv_close(converter);
  return converted && reset && out != before_reset;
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
// the locale stays "C"; the run still follows the codeset the name asks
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

}  // namespace

const char* name_codeset_of(const char* codeset) {
  char normalized[64];
  normalize_codeset(codeset, normalized, sizeof normalized);
  if (std::strcmp(normalized, "utf8") == 0) {
    return "UTF-8";
  }
  return is_one_of(normalized, {"eucjp", "ujis", "eucjpms"}) ? "EUC-JP-MS" : nullptr;
}

const RunEncoding& choose_run_encoding() {
  RunEncoding& run = chosen();
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    std::snprintf(run.codeset, sizeof run.codeset, "%s", name != nullptr ? name : "");
    run.char_length = MB_CUR_MAX > 1 ? locale_char_length : single_byte_length;
  } else {
    codeset_from_environment(run.codeset, sizeof run.codeset);
    run.char_length = single_byte_length;
  }
  char normalized[64];
  normalize_codeset(run.codeset, normalized, sizeof normalized);
  run.names = name_codeset_of(run.codeset);
  if (std::strcmp(normalized, "utf8") == 0) {
    run.messages = "UTF-8";
  } else if (takes_texts_unchanged(normalized) || keeps_shift_states(run.codeset)) {
    run.messages = nullptr;
  } else {
    run.messages = run.codeset;
  }
  convert_member_names();
  return run;
}

const char* catalogue_codeset_of(const RunEncoding& run) {
  if (run.messages != nullptr) {
    return run.messages;
  }
  char normalized[64];
  normalize_codeset(run.codeset, normalized, sizeof normalized);
  return is_one_of(normalized, {"shiftjis", "sjis", "cp932", "windows31j", "mskanji"}) ? "CP932"
                                                                                       : "ASCII";
}

const RunEncoding& run_encoding() { return chosen(); }
