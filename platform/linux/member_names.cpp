// Member names on Linux: the stored code page 932 names converted to the
// codeset the run's encoding chose for them (UTF-8, EUC-JP-MS), the names of
// zorarc-pack's inputs converted back, names as messages show them, and
// the keys that tell which names are one file.
#include "platform/linux/member_names.h"

#include <cerrno>
#include <cstring>

#include "platform/code_page.h"
#include "platform/linux/run_encoding.h"
#include "platform/member_names.h"
#include "platform/member_path.h"
#include "platform/platform_internal.h"

namespace {

// The run's converters of names: one from code page 932, handed over by the
// console, and those back, opened only when a packer's input needs them.
struct NameConverters {
  iconv_t from_stored;  // CP932 to the codeset; kNoConverter while names stay bytes
  iconv_t to_stored;    // the codeset to CP932
  iconv_t decoder;      // the codeset to UCS-4, which tells a byte the codeset has not
  char codeset[64];
};

NameConverters& converters() {
  static NameConverters state{kNoConverter, kNoConverter, kNoConverter, {}};
  return state;
}

// Opens `*converter` from the run's codeset to `target`, unless it is open.
// Returns false when it cannot be had.
bool open_from_codeset(iconv_t* converter, const char* target) {
  if (*converter == kNoConverter) {
    *converter = iconv_open(target, converters().codeset);
  }
  return *converter != kNoConverter;
}

// Converts the `length` bytes at `text` with `converter`, handing each
// stretch of the result to `take(bytes, count)`, which returns false to
// stop. Returns true when every byte converted, none by a substitute, and
// `take` took all of it.
template <typename Take>
bool convert_text(iconv_t converter, const char* text, std::size_t length, Take take) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text);
  std::size_t in_left = length;
  bool flushed = false;
  while (!flushed) {
    char chunk[256];
    char* out = chunk;
    std::size_t out_left = sizeof chunk;
    std::size_t result = 0;
    if (in_left > 0) {
      result = iconv(converter, &in, &in_left, &out, &out_left);
    } else {
      // A codeset with shift states returns to its first one.
      result = iconv(converter, nullptr, nullptr, &out, &out_left);
      flushed = result != kIconvFailed;
    }
    if (result == kIconvFailed ? errno != E2BIG : result != 0) {
      return false;  // a byte that does not convert (or ends early), or a substitute
    }
    if (!take(chunk, static_cast<std::size_t>(out - chunk))) {
      return false;
    }
  }
  return true;
}

// Converts `text` whole into `out`, which holds `capacity` bytes, and
// NUL-terminates it. Returns false when a byte does not convert or the
// result does not fit; `out` then holds no name.
bool convert_into(iconv_t converter, const char* text, std::size_t length, char* out,
                  std::size_t capacity, std::size_t* converted) {
  std::size_t used = 0;
  const bool whole = convert_text(converter, text, length, [&](const char* bytes, std::size_t n) {
    if (capacity - used <= n) {
      return false;
    }
    std::memcpy(out + used, bytes, n);
    used += n;
    return true;
  });
  if (!whole) {
    return false;
  }
  out[used] = '\0';
  *converted = used;
  return true;
}

// Whether `text` converts with `converter` to exactly `expected`.
bool converts_to(iconv_t converter, const char* text, std::size_t length, const char* expected,
                 std::size_t expected_length) {
  std::size_t matched = 0;
  const bool whole = convert_text(converter, text, length, [&](const char* bytes, std::size_t n) {
    if (expected_length - matched < n || std::memcmp(expected + matched, bytes, n) != 0) {
      return false;
    }
    matched += n;
    return true;
  });
  return whole && matched == expected_length;
}

// Whether `text` is valid text of the run's codeset: iconv says EILSEQ
// alike for a byte sequence the codeset does not have and for a character
// that code page 932 lacks, and only the first keeps its bytes.
bool is_codeset_text(const char* text, std::size_t length) {
  NameConverters& state = converters();
  if (!open_from_codeset(&state.decoder, "UCS-4LE")) {
    return false;
  }
  return convert_text(state.decoder, text, length,
                      [](const char* /*bytes*/, std::size_t /*n*/) { return true; });
}

// Whether `text` is ASCII alone, which converts to itself both ways: code
// page 932 has it as ASCII, and names are converted only to a codeset that
// keeps it as it is, as the console makes sure (and every name of most
// archives is ASCII, which then costs no conversion).
bool is_ascii(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return false;
    }
  }
  return true;
}

// Copies `name` as it is. Returns kStoredNameMade or kStoredNameTooLong.
int keep_bytes(const char* name, std::size_t length, char* out, std::size_t capacity,
               std::size_t* kept) {
  if (length >= capacity) {
    return kStoredNameTooLong;
  }
  std::memcpy(out, name, length + 1);
  *kept = length;
  return kStoredNameMade;
}

// ---- Names as messages show them -------------------------------------------

// A name on its way to standard output, written when its buffer fills.
struct ShownName {
  std::FILE* out;
  bool ok;
  std::size_t used;
  char bytes[512];
};

void flush_shown(ShownName* shown) {
  shown->ok = std::fwrite(shown->bytes, 1, shown->used, shown->out) == shown->used && shown->ok;
  shown->used = 0;
}

void append_shown(ShownName* shown, const char* bytes, std::size_t length) {
  if (sizeof shown->bytes - shown->used < length) {
    flush_shown(shown);
  }
  std::memcpy(shown->bytes + shown->used, bytes, length);
  shown->used += length;
}

// One character converted, or a '?' for each of its bytes.
void append_character(ShownName* shown, iconv_t converter, const char* text, std::size_t length) {
  char converted[32];
  std::size_t converted_length = 0;
  if (convert_into(converter, text, length, converted, sizeof converted, &converted_length)) {
    append_shown(shown, converted, converted_length);
    return;
  }
  for (std::size_t i = 0; i < length; ++i) {
    append_shown(shown, "?", 1);
  }
}

}  // namespace

void convert_member_names() {
  NameConverters& state = converters();
  const char* codeset = run_encoding().names;
  if (codeset == nullptr || state.from_stored != kNoConverter) {
    return;
  }
  state.from_stored = iconv_open(codeset, "CP932");
  std::snprintf(state.codeset, sizeof state.codeset, "%s", codeset);
}

bool write_shown_member_name(const char* bytes, std::size_t length, std::FILE* out) {
  const iconv_t converter = converters().from_stored;
  if (converter == kNoConverter || is_ascii(bytes, length)) {
    return std::fwrite(bytes, 1, length, out) == length;
  }
  ShownName shown{out, true, 0, {}};
  // A name that converts whole, the common case, takes one conversion.
  std::size_t converted = 0;
  if (convert_into(converter, bytes, length, shown.bytes, sizeof shown.bytes, &converted)) {
    shown.used = converted;
  } else {
    for (std::size_t at = 0; at < length;) {
      const std::size_t unit = cp932_unit(bytes + at, length - at);
      append_character(&shown, converter, bytes + at, unit);
      at += unit;
    }
  }
  flush_shown(&shown);
  return shown.ok;
}

bool system_name_separator(unsigned char byte) { return byte == '/'; }

namespace {

// EUC-JP's characters: SS2 (0x8E) and a byte, SS3 (0x8F) and two, or two
// bytes of 0xA1 to 0xFE.
std::size_t euc_jp_unit(const char* text, std::size_t left) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead == 0x8F ? 3 : (lead == 0x8E || lead >= 0xA1) ? 2 : 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= left || static_cast<unsigned char>(text[i]) < 0xA1) {
      return 1;
    }
  }
  return length;
}

}  // namespace

std::size_t typed_name_unit(const char* text, std::size_t left) {
  // The codeset the names convert to (run_encoding.h), whatever the C
  // library's locale could be set to.
  if (converters().from_stored == kNoConverter) {
    return cp932_unit(text, left);
  }
  if (std::strcmp(converters().codeset, "UTF-8") == 0) {
    return bounded_char_length(utf8_char_length, text, left);
  }
  return euc_jp_unit(text, left);
}

bool system_local_name(const char* name, std::size_t length, char* local,
                       std::size_t* local_length) {
  const iconv_t converter = converters().from_stored;
  if (converter != kNoConverter && !is_ascii(name, length) &&
      convert_into(converter, name, length, local, kMaxLocalNameBytes, local_length)) {
    return true;
  }
  // Not code page 932, a character the codeset lacks, or no conversion.
  keep_bytes(name, length, local, kMaxLocalNameBytes, local_length);
  return false;
}

int stored_member_name(const char* input, char* stored, std::size_t capacity, std::size_t* length) {
  NameConverters& state = converters();
  const std::size_t input_length = std::strlen(input);
  if (state.from_stored == kNoConverter || is_ascii(input, input_length)) {
    return keep_bytes(input, input_length, stored, capacity, length);
  }
  if (!open_from_codeset(&state.to_stored, "CP932")) {
    return kStoredNameNotShiftJis;
  }
  if (convert_into(state.to_stored, input, input_length, stored, capacity, length)) {
    // glibc maps some characters to code page 932 one way only (¥ to a
    // backslash): such a name would come back as another.
    return converts_to(state.from_stored, stored, *length, input, input_length)
               ? kStoredNameMade
               : kStoredNameNotShiftJis;
  }
  if (!is_codeset_text(input, input_length)) {
    return keep_bytes(input, input_length, stored, capacity, length);
  }
  // Text the codeset holds: a character code page 932 lacks, or no room.
  std::size_t needed = 0;
  const bool converts =
      convert_text(state.to_stored, input, input_length, [&](const char* /*bytes*/, std::size_t n) {
        needed += n;
        return true;
      });
  return converts && needed >= capacity ? kStoredNameTooLong : kStoredNameNotShiftJis;
}

std::size_t member_name_key(const MemberPath& path, char* key) {
  std::memcpy(key, path.path, path.path_length);
  return path.path_length;
}

int compare_name_keys(const char* a, std::size_t a_length, const char* b, std::size_t b_length) {
  return compare_byte_strings(a, a_length, b, b_length);
}
