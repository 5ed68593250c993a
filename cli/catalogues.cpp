/*
 * Finds a language's catalogue, then a text in it, by linear search with exact, case-sensitive
 * matches.
 */
#include "cli/catalogues.h"

#include <cstring>

const Catalogue* catalogue_named(const char* language) {
  for (std::size_t i = 0; i < kCatalogueCount; ++i) {
    if (std::strcmp(kCatalogues[i].language, language) == 0) {
      return &kCatalogues[i];
    }
  }
  return nullptr;
}

const char* catalogue_text(const Catalogue* catalogue, const char* identifier) {
  // Lets a failed catalogue_named() result be passed straight in: it simply finds no text.
  if (catalogue == nullptr) {
    return nullptr;
  }
  for (std::size_t i = 0; i < catalogue->count; ++i) {
    if (std::strcmp(catalogue->entries[i].identifier, identifier) == 0) {
      return catalogue->entries[i].text;
    }
  }
  return nullptr;
}
