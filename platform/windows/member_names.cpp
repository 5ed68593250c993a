// Member names on Windows: the stored code page 932 bytes decoded to the
// name the file functions get (code page 932 whatever the ANSI code page,
// the ANSI code page for bytes that are no code page 932), the names of
// zorarc-pack's inputs encoded back, and the keys that tell which names are
// one file as NTFS reads them.
#include <cstring>
#include <cwchar>

#include "platform/code_page.h"
#include "platform/member_names.h"
#include "platform/member_path.h"
#include "platform/platform_internal.h"
#include "platform/windows/files.h"

namespace {

// The most UTF-16 units of a key: a local name's bytes are at least as many
// as its units.
constexpr std::size_t kMaxKeyUnits = kMaxNameKeyBytes / sizeof(wchar_t);

}  // namespace

std::size_t decoded_member_name(const char* name, std::size_t length, char* out,
                                std::size_t capacity) {
  WidePath wide{};
  const int bytes = static_cast<int>(length);
  int units = length == 0 ? 0
                          : MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, name,
                                                bytes, wide.text, kMaxWidePath - 1);
  if (units <= 0 && length > 0) {
    // No code page 932: what the ANSI functions make of the bytes, which is
    // where extraction always put such a member.
    units = MultiByteToWideChar(CP_ACP, 0, name, bytes, wide.text, kMaxWidePath - 1);
  }
  const int written = units > 0
                          ? WideCharToMultiByte(CP_UTF8, 0, wide.text, units, out,
                                                static_cast<int>(capacity) - 1, nullptr, nullptr)
                          : 0;
  out[written > 0 ? written : 0] = '\0';
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

bool system_name_separator(unsigned char byte) { return byte == '/' || byte == '\\'; }

std::size_t typed_name_unit(const char* text, std::size_t left) {
  return bounded_char_length(utf8_char_length, text, left);
}

bool system_local_name(const char* name, std::size_t length, char* local,
                       std::size_t* local_length) {
  *local_length = decoded_member_name(name, length, local, kMaxLocalNameBytes);
  return true;
}

int stored_member_name(const char* input, char* stored, std::size_t capacity, std::size_t* length) {
  WidePath wide{};
  if (!widen_path(input, &wide)) {
    return kStoredNameNotShiftJis;
  }
  // No nearest character (é is no e, ¥ no backslash) and no default one:
  // either would store another name than the one typed.
  BOOL lacking = FALSE;
  const int bytes = WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.text, -1,
                                        stored, static_cast<int>(capacity), nullptr, &lacking);
  if (bytes <= 0) {
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? kStoredNameTooLong
                                                       : kStoredNameNotShiftJis;
  }
  if (lacking != FALSE) {
    return kStoredNameNotShiftJis;
  }
  // A character whose code page 932 form decodes as another would come back
  // from extraction under that other name.
  WidePath back{};
  if (MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, stored, bytes, back.text,
                          kMaxWidePath) <= 0 ||
      std::wcscmp(back.text, wide.text) != 0) {
    return kStoredNameNotShiftJis;
  }
  *length = static_cast<std::size_t>(bytes) - 1;
  return kStoredNameMade;
}

std::size_t member_name_key(const MemberPath& path, char* key) {
  wchar_t units[kMaxKeyUnits];
  const int count =
      path.path_length == 0
          ? 0
          : MultiByteToWideChar(CP_UTF8, 0, path.path, static_cast<int>(path.path_length), units,
                                static_cast<int>(kMaxKeyUnits));
  const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * sizeof(wchar_t) : 0;
  std::memcpy(key, units, bytes);
  return bytes;
}

int compare_name_keys(const char* a, std::size_t a_length, const char* b, std::size_t b_length) {
  // The keys lie at any byte in the caller's block: copied to be read as units.
  wchar_t a_units[kMaxKeyUnits];
  wchar_t b_units[kMaxKeyUnits];
  std::memcpy(a_units, a, a_length);
  std::memcpy(b_units, b, b_length);
  // Ignoring case as NTFS does: by the system's table of upper case, letter
  // by letter, so that a and A, Ａ and ａ are one.
  const int order =
      CompareStringOrdinal(a_units, static_cast<int>(a_length / sizeof(wchar_t)), b_units,
                           static_cast<int>(b_length / sizeof(wchar_t)), TRUE);
  return order - CSTR_EQUAL;
}
