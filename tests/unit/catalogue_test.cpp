// The catalogues compiled in from po/*.po, and the choice among them: every
// entry of every catalogue translates a text of the table as it stands,
// with its conversions in order; English covers every text.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/catalogues.h"
#include "cli/languages.h"
#include "cli/messages.h"
#include "platform/cp932.h"

namespace {

// The conversions of a printf format, in order: "%s", "%d", "%2.2f", "%%".
std::vector<std::string> conversions(const char* format) {
  const std::string text = format;
  std::vector<std::string> found;
  for (std::size_t p = text.find('%'); p != std::string::npos; p = text.find('%', p)) {
    std::size_t end = text.find_first_not_of("0123456789.-+ #hlLqjzt", p + 1);
    end = end == std::string::npos ? text.size() : end + 1;
    found.push_back(text.substr(p, end - p));
    p = end;
  }
  return found;
}

bool is_ascii(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) {
      return false;
    }
  }
  return true;
}

// Whether `text` is UTF-8 throughout: every code it holds decodes, with no
// overlong form or surrogate (what a converter to code page 932 refuses
// for its own reasons aside).
bool is_utf8(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != '\0') {
    const unsigned char lead = *p;
    const int length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    if (length == 0) {
      return false;
    }
    for (int i = 1; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) {
        return false;
      }
    }
    if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F) ||
        (lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) {
      return false;
    }
    p += length;
  }
  return true;
}

// The index of the text `identifier` in the table, or kProgramTextCount.
std::size_t text_index(const char* identifier) {
  for (std::size_t i = 0; i < kProgramTextCount; ++i) {
    if (std::strcmp(kProgramTextIds[i], identifier) == 0) {
      return i;
    }
  }
  return kProgramTextCount;
}

std::string in_utf8(const char* cp932) {
  const std::size_t length = std::strlen(cp932);
  std::string out(3 * length, '\0');
  std::size_t out_length = 0;
  if (!cp932_to_utf8(cp932, length, &out[0], &out_length)) {
    return "(no code page 932 text)";
  }
  out.resize(out_length);
  return out;
}

TEST(Catalogues, EveryEntryTranslatesATextAsItStandsWithItsConversionsInOrder) {
  ASSERT_GT(kCatalogueCount, 0U);
  for (std::size_t c = 0; c < kCatalogueCount; ++c) {
    const Catalogue& catalogue = kCatalogues[c];
    SCOPED_TRACE(catalogue.language);
    std::set<std::string> seen;
    for (std::size_t e = 0; e < catalogue.count; ++e) {
      const CatalogueEntry& entry = catalogue.entries[e];
      SCOPED_TRACE(entry.identifier);
      EXPECT_TRUE(seen.insert(entry.identifier).second) << "translated twice";
      const std::size_t i = text_index(entry.identifier);
      ASSERT_LT(i, kProgramTextCount) << "no text of this identifier";
      EXPECT_EQ(in_utf8(kProgramTexts[i]), entry.original)
          << "the text has changed since it was translated";
      EXPECT_EQ(conversions(kProgramTexts[i]), conversions(entry.text));
      EXPECT_TRUE(is_utf8(entry.text));
      EXPECT_STRNE("", entry.text);
    }
  }
}

TEST(Catalogues, EnglishTranslatesEveryTextButThoseOfAsciiAlone) {
  const Catalogue* english = catalogue_named(kFallbackLanguage);
  ASSERT_NE(nullptr, english);
  for (std::size_t i = 0; i < kProgramTextCount; ++i) {
    SCOPED_TRACE(kProgramTextIds[i]);
    const char* text = catalogue_text(english, kProgramTextIds[i]);
    if (is_ascii(kProgramTexts[i])) {
      EXPECT_EQ(nullptr, text) << "a text of ASCII alone stays as it is";
    } else {
      EXPECT_NE(nullptr, text) << "no English form: add one to po/en.po";
    }
  }
}

// The program's own texts, the line ends of the banners included, stay as
// they are where a catalogue's take their place: each text's translation,
// and the ASCII ones as themselves.
TEST(Catalogues, TheShownTextsAreTheTranslationsAndTheAsciiTextsThemselves) {
  const Catalogue* english = catalogue_named(kFallbackLanguage);
  ASSERT_NE(nullptr, english);
  const char* shown[kProgramTextCount];
  ASSERT_TRUE(catalogue_texts(english, shown));
  EXPECT_STREQ("\nZOR ARC extraction tool for Win32\n", shown[text_index("kTitle")]);
  EXPECT_STREQ(kBanner, shown[text_index("kBanner")]);
  EXPECT_STREQ("\n", shown[text_index("kBlankLine")]);
  EXPECT_STREQ("Extracting %s (%d/%d)...\n", shown[text_index("kExtracting")]);
}

TEST(Catalogues, TheUsersLanguagesChooseTheCatalogue) {
  const Catalogue* english = catalogue_named("en");
  ASSERT_NE(nullptr, english);
  const struct {
    const char* languages;
    const Catalogue* catalogue;  // null: the program's own texts
  } cases[] = {
      {"", nullptr},
      {"C", nullptr},
      {"POSIX", nullptr},
      {"ja", nullptr},
      {"ja_JP.UTF-8", nullptr},
      {"ja_JP.SJIS", nullptr},
      {"en", english},
      {"en_US.UTF-8", english},
      {"en_GB.ISO-8859-1@euro", english},
      // Any other language gets English, whether it has a catalogue or not.
      {"fr_FR.UTF-8", english},
      {"zh_CN", english},
      {"xx", english},
      // A list is read in order, up to the first name that has texts.
      {"xx:ja", nullptr},
      {"xx:en:ja", english},
      {"ja:en", nullptr},
      {":ja", nullptr},
      {"jp", english},  // a country, not the language
      {"japanese", english},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languages);
    EXPECT_EQ(c.catalogue, catalogue_for_languages(c.languages));
  }
}

}  // namespace
