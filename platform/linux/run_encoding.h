// How a run on Linux meets its locale's codeset, chosen once at its start:
// what the messages are transcoded to, and whether member names convert.
// The console and the member names both read this one choice. Nothing
// outside platform/linux/ includes this header; its unit tests do.
#ifndef ZORARC_PLATFORM_LINUX_RUN_ENCODING_H_
#define ZORARC_PLATFORM_LINUX_RUN_ENCODING_H_

#include "platform/code_page.h"

struct RunEncoding {
  // The iconv codeset that the program's texts are transcoded to, or null
  // for the texts' own Shift_JIS bytes (the console then checks that every
  // text converts whole and that ASCII stays as it is).
  const char* messages;
  // The iconv codeset that member names convert to and from, or null where
  // they keep their bytes both ways.
  const char* names;
  CharLength char_length;  // the locale's multibyte rule, for paths
  char codeset[64];        // the codeset as the locale names it
};

// Names convert only to codesets in which every code page 932 character
// comes back whole and none holds a separator byte: UTF-8, and EUC-JP in
// Microsoft's form, which glibc's EUC-JP-MS converts (plain EUC-JP loses
// 2,160 codes). `codeset` is compared in lower case without '-' and '_':
// "utf8", "eucjp", "ujis" and "eucjpms". Returns "UTF-8", "EUC-JP-MS" or
// null, for GBK, GB18030 and every other codeset, which keep names as
// their bytes, as the C locale does.
const char* name_codeset_of(const char* codeset);

// Chooses the run's encoding from the locale: the codeset that
// nl_langinfo(CODESET) gives, or, where the locale is named but not
// installed, the one its name asks for. Messages are transcoded to UTF-8,
// or to any other codeset but Shift_JIS and ASCII ones, unless it keeps
// shift states (ISO-2022-JP), which gets the texts' own bytes. Sets the
// locale's LC_CTYPE; called once, by the console's start.
const RunEncoding& choose_run_encoding();

// The iconv codeset that a text in UTF-8 (a catalogue's) is transcoded to
// for the console of `run`: the messages' codeset; where the program's
// texts go out as their own bytes, CP932 for a Shift_JIS codeset and ASCII
// for any other (the C and POSIX locales, a codeset with shift states, a
// locale that names none).
const char* catalogue_codeset_of(const RunEncoding& run);

// What choose_run_encoding() chose; before it, or in a run that never
// calls it, no text is transcoded and names keep their bytes.
const RunEncoding& run_encoding();

#endif  // ZORARC_PLATFORM_LINUX_RUN_ENCODING_H_
