#include "cli/languages.h"

#include <cstring>

#include "cli/messages.h"
#include "platform/console.h"
#include "platform/cp932.h"

namespace {

// The most bytes of one language's name that is looked up.
constexpr std::size_t kMaxLanguageName = 32;

// Room for the program's own texts in UTF-8, where a catalogue lacks one.
constexpr std::size_t kOwnTextBytes = 16384;

struct OwnTexts {
  std::size_t used;
  char bytes[kOwnTextBytes];
};

OwnTexts& own_texts() {
  static OwnTexts texts;
  return texts;
}

// The program's own `text` in UTF-8, kept for the rest of the run; null
// when it does not fit.
const char* own_text_in_utf8(const char* text) {
  OwnTexts& own = own_texts();
  const std::size_t length = std::strlen(text);
  if (3 * length + 1 > sizeof own.bytes - own.used) {
    return nullptr;
  }
  char* out = own.bytes + own.used;
  std::size_t out_length = 0;
  if (!cp932_to_utf8(text, length, out, &out_length)) {
    return nullptr;
  }
  out[out_length] = '\0';
  own.used += out_length + 1;
  return out;
}

// Whether `name` is the program's own language, or asks for no translation.
bool keeps_own_texts(const char* name) {
  return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
         std::strcmp(name, "ja") == 0 || std::strncmp(name, "ja_", 3) == 0;
}

// The catalogue for one name of the list (`length` bytes at `entry`): whole,
// then its language alone. Sets *own when it is the program's own.
const Catalogue* catalogue_for_entry(const char* entry, std::size_t length, bool* own) {
  char name[kMaxLanguageName];
  std::size_t n = 0;
  while (n < length && n + 1 < sizeof name && entry[n] != '.' && entry[n] != '@') {
    name[n] = entry[n];
    ++n;
  }
  name[n] = '\0';
  *own = keeps_own_texts(name);
  if (*own || n == 0) {
    return nullptr;
  }
  const Catalogue* whole = catalogue_named(name);
  if (whole != nullptr) {
    return whole;
  }
  char* underscore = std::strchr(name, '_');
  if (underscore == nullptr) {
    return nullptr;
  }
  *underscore = '\0';
  return catalogue_named(name);
}

}  // namespace

const Catalogue* catalogue_for_languages(const char* languages) {
  if (languages[0] == '\0') {
    return nullptr;
  }
  const char* entry = languages;
  for (;;) {
    const char* end = std::strchr(entry, ':');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
    bool own = false;
    const Catalogue* catalogue = catalogue_for_entry(entry, length, &own);
    if (own || catalogue != nullptr) {
      return catalogue;
    }
    if (end == nullptr) {
      return catalogue_named(kFallbackLanguage);
    }
    entry = end + 1;
  }
}

bool catalogue_texts(const Catalogue* catalogue, const char** shown) {
  const Catalogue* fallback = catalogue_named(kFallbackLanguage);
  own_texts().used = 0;
  for (std::size_t i = 0; i < kProgramTextCount; ++i) {
    const char* text = catalogue_text(catalogue, kProgramTextIds[i]);
    if (text == nullptr) {
      text = catalogue_text(fallback, kProgramTextIds[i]);
    }
    if (text == nullptr) {
      text = own_text_in_utf8(kProgramTexts[i]);
    }
    if (text == nullptr) {
      return false;
    }
    shown[i] = text;
  }
  return true;
}

void choose_message_language() {
  char languages[256];
  user_languages(languages, sizeof languages);
  const Catalogue* catalogue = catalogue_for_languages(languages);
  const Catalogue* fallback = catalogue_named(kFallbackLanguage);
  for (const Catalogue* tried : {catalogue, fallback}) {
    if (tried == nullptr) {
      return;
    }
    const char* shown[kProgramTextCount];
    if (!catalogue_texts(tried, shown) ||
        console_show_texts(kProgramTexts, shown, kProgramTextCount)) {
      return;
    }
  }
}
