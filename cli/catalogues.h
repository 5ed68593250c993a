// The catalogues of the programs' texts in other languages than their own
// Japanese: one per file po/LANGUAGE.po, which cmake/po_catalogues.cmake
// turns into these tables at build time, so that no run reads a file or
// calls gettext. Each is plain data, for any front end.
#ifndef ZORARC_CLI_CATALOGUES_H_
#define ZORARC_CLI_CATALOGUES_H_

#include <cstddef>

// One translated text. All three are NUL-terminated UTF-8.
struct CatalogueEntry {
  const char* identifier;  // the text's identifier (msgctxt): kTitle, kExtracting, ...
  const char* original;    // the Japanese text it translates (msgid)
  const char* text;        // the translation (msgstr)
};

struct Catalogue {
  const char* language;  // the file's name without ".po": "en", "pt_BR"
  const CatalogueEntry* entries;
  std::size_t count;
};

// Every catalogue, in the order of their languages' names.
extern const Catalogue kCatalogues[];
extern const std::size_t kCatalogueCount;

// The catalogue of `language`, exactly as its file is named, or null.
const Catalogue* catalogue_named(const char* language);

// The translation of the text `identifier` in `catalogue`, or null.
const char* catalogue_text(const Catalogue* catalogue, const char* identifier);

#endif  // ZORARC_CLI_CATALOGUES_H_
