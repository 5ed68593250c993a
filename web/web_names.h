// The page's reading of member names: the text a name shows as and where it
// lands, for a page that cannot know on which system its files will land,
// so that a separator of either system separates.
#ifndef ZORARC_WEB_WEB_NAMES_H_
#define ZORARC_WEB_WEB_NAMES_H_

#include <cstddef>

// Room for a name's text or path in UTF-8, its NUL included: every stored
// byte may become three (U+FFFD for a byte that starts no character), and
// the decoding stops where four more bytes would not fit.
constexpr std::size_t kWebTextBytes = 40;

// The stored name `name` as text, UTF-8: its code page 932 characters, and
// U+FFFD for each byte that starts none. Returns its length.
std::size_t web_name_text(const char* name, char* text);

// Where the member stored as `name` lands below the folder it is taken out
// into: its text's components that are not empty or ".", joined by '/'.
std::size_t web_name_path(const char* name, char* path);

// Whether the name's last component is empty or ".".
bool web_names_no_file(const char* name);

// Decodes `length` bytes of code page 932 text into UTF-8 at `text`, which
// holds `capacity` bytes, NUL included: U+FFFD for each byte that starts no
// character, line ends as they are; as much as fits. Returns the length
// written.
std::size_t web_decode_text(const char* bytes, std::size_t length, char* text,
                            std::size_t capacity);

#endif  // ZORARC_WEB_WEB_NAMES_H_
