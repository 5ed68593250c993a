// Which language the messages are printed in: the program's own Japanese
// texts, or a catalogue's (cli/catalogues.h), by the languages the user
// asks for (user_languages()).
#ifndef ZORARC_CLI_LANGUAGES_H_
#define ZORARC_CLI_LANGUAGES_H_

#include <cstddef>

#include "cli/catalogues.h"

// The catalogue of the language every other language falls back on.
constexpr char kFallbackLanguage[] = "en";

// The catalogue for `languages`, a list that ':' separates, most wanted
// first, of locale or language names ("en_US.UTF-8", "fr:de"), as
// user_languages() gives it. Each name, without its codeset and modifier,
// is looked up whole, then by its language alone ("pt_BR", then "pt"); the
// first that has a catalogue gives it. Japanese ("ja", "ja_JP"), "C" and
// "POSIX" give null: the program's own texts; so does an empty list. A
// list none of whose names has a catalogue gives English, as any other
// language does.
const Catalogue* catalogue_for_languages(const char* languages);

// Fills `shown` with the form in `catalogue` of each of the program's texts
// (kProgramTexts, in order), in UTF-8: its translation; where the catalogue
// has none, the English one; where that is missing too (a text of ASCII
// alone, which no catalogue holds: a banner, the empty line), the text
// itself in UTF-8. Returns false when one has no form (a text that is no
// code page 932, or no room left for the texts themselves).
// REQUIRES: `shown` holds kProgramTextCount pointers. The texts made here
// last until the next call.
bool catalogue_texts(const Catalogue* catalogue, const char** shown);

// Shows the messages of the run in the language the user asks for. The
// console keeps the program's own texts where it cannot show a catalogue
// whole, after trying English.
// REQUIRES: begin_run() has run.
void choose_message_language();

#endif  // ZORARC_CLI_LANGUAGES_H_
