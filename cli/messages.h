// The messages of all three programs, in one table (cli/messages.def),
// printed through console_print(), which transcodes them for the console.
//
// The console finds a text's transcoding by its address, so each text is an
// inline variable: one address in the whole program, whichever source
// prints it and whichever gave the table to begin_run().
#ifndef ZORARC_CLI_MESSAGES_H_
#define ZORARC_CLI_MESSAGES_H_

#include <cstddef>

#include "platform/console.h"

// The version shown in the banners, as "%2.2f".
inline constexpr double kVersion = 1.0;

#define ZORARC_TEXT(identifier, text) inline constexpr char identifier[] = text;
#include "cli/messages.def"
#undef ZORARC_TEXT

// Every text above, for begin_run().
inline constexpr const char* kProgramTexts[] = {
#define ZORARC_TEXT(identifier, text) identifier,
#include "cli/messages.def"
#undef ZORARC_TEXT
};
inline constexpr std::size_t kProgramTextCount = sizeof kProgramTexts / sizeof kProgramTexts[0];

// Each text's identifier, in the same order: the msgctxt that names it in
// the catalogues (po/*.po).
inline constexpr const char* kProgramTextIds[] = {
#define ZORARC_TEXT(identifier, text) #identifier,
#include "cli/messages.def"
#undef ZORARC_TEXT
};
static_assert(sizeof kProgramTextIds / sizeof kProgramTextIds[0] == kProgramTextCount,
              "one identifier per text");
static_assert(kProgramTextCount <= kMaxProgramTexts, "begin_run() takes no more texts");

#endif  // ZORARC_CLI_MESSAGES_H_
