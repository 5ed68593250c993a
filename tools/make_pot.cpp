// Writes po/zorarc.pot, the template of the catalogues, to standard output
// from the one table of texts (cli/messages.def): each text that holds
// more than ASCII, its identifier as the msgctxt and its Japanese as the
// msgid, in UTF-8. A text of ASCII alone (a banner, the empty line) is
// shown as it is in every language, so it is no entry.
//   make_pot > po/zorarc.pot
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/messages.h"
#include "platform/cp932.h"

namespace {

bool is_ascii(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) {
      return false;
    }
  }
  return true;
}

// A PO string's body: C's escapes for the backslash, the quote, TAB and LF.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A field as msgfmt writes one: on its own line when the text holds a line
// end before its last character, then a piece per line.
void print_field(const char* keyword, const std::string& text) {
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string::npos || first_end + 1 == text.size()) {
    std::printf("%s \"%s\"\n", keyword, escaped(text).c_str());
    return;
  }
  std::printf("%s \"\"\n", keyword);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    std::printf("\"%s\"\n", escaped(text.substr(start, stop - start)).c_str());
    start = stop;
  }
}

}  // namespace

int main() {
  std::printf(
      "# The texts of zorarc, zorarc-pack and zorarc-mount, to translate.\n"
      "# Made from cli/messages.def by tools/make_pot.cpp: do not edit.\n"
      "# A language is one file po/LANGUAGE.po, made from this one:\n"
      "#   msginit -i po/zorarc.pot -o po/LANGUAGE.po -l LANGUAGE\n"
      "# Each translation keeps its text's %% conversions, in the same order.\n"
      "#\n"
      "#, fuzzy\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Project-Id-Version: zorarc\\n\"\n"
      "\"Report-Msgid-Bugs-To: \\n\"\n"
      "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
      "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
      "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
      "\"Language: \\n\"\n"
      "\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n");
  for (std::size_t i = 0; i < kProgramTextCount; ++i) {
    const char* text = kProgramTexts[i];
    if (is_ascii(text)) {
      continue;
    }
    const std::size_t length = std::strlen(text);
    std::string utf8(3 * length, '\0');
    std::size_t utf8_length = 0;
    if (!cp932_to_utf8(text, length, &utf8[0], &utf8_length)) {
      std::fprintf(stderr, "make_pot: %s is no code page 932 text\n", kProgramTextIds[i]);
      return 1;
    }
    utf8.resize(utf8_length);
    std::printf("\n");
    if (std::strchr(text, '%') != nullptr) {
      std::printf("#, c-format\n");
    }
    std::printf("msgctxt \"%s\"\n", kProgramTextIds[i]);
    print_field("msgid", utf8);
    std::printf("msgstr \"\"\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
