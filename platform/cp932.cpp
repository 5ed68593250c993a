// Code page 932 read from the generated table: decoding by index, encoding
// by a binary search over the characters in order.
#include "platform/cp932.h"

#include "platform/code_page.h"
#include "platform/cp932_table.h"

namespace {

// The table's row of a lead byte: the leads 0x81-0x9F, then 0xE0-0xFC.
unsigned lead_row(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 0x1F; }

// `lead` must be a lead byte, which cp932_decode() checks before the call: lead_row() would turn
// another byte into a row outside the table. The trail needs no such check from the caller, as one
// outside the table's columns is refused here.
std::uint32_t pair_character(unsigned char lead, unsigned char trail) {
  if (trail < cp932_table::kFirstTrail || trail > cp932_table::kLastTrail) {
    return kNoCp932Character;
  }
  // One row of 189 cells per lead byte. For 82 A0 the row is 1 and the column 0xA0 - 0x40 = 96, so
  // the cell is 1 * 189 + 96 = 285.
  const std::uint16_t cell = cp932_table::kPairs[lead_row(lead) * cp932_table::kTrailCount +
                                                 (trail - cp932_table::kFirstTrail)];
  // The table's 16-bit mark has to be widened to the 32-bit one, or callers would take 0xFFFF for
  // a character.
  return cell == cp932_table::kNoCharacter ? kNoCp932Character : cell;
}

// The UTF-8 form of a character of the Basic Multilingual Plane, which every
// character of the code page is; its length.
std::size_t put_utf8(std::uint32_t character, char* out) {
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  if (character < 0x80) {
    bytes[0] = static_cast<unsigned char>(character);
    return 1;
  }
  if (character < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (character >> 6U));
    bytes[1] = static_cast<unsigned char>(0x80 | (character & 0x3FU));
    return 2;
  }
  // U+3042 gives E3 81 82: its top four bits, then two groups of six.
  bytes[0] = static_cast<unsigned char>(0xE0 | (character >> 12U));
  bytes[1] = static_cast<unsigned char>(0x80 | ((character >> 6U) & 0x3FU));
  bytes[2] = static_cast<unsigned char>(0x80 | (character & 0x3FU));
  return 3;
}

// The character of the UTF-8 at `text` (`length` bytes left) and in
// *consumed its length, or kNoCp932Character for what is not UTF-8: a
// character cut short, an overlong form, a surrogate, beyond U+10FFFF.
std::uint32_t take_utf8(const unsigned char* text, std::size_t length, std::size_t* consumed) {
  *consumed = 1;
  const unsigned lead = text[0];
  if (lead < 0x80) {
    return lead;
  }
  // C0 and C1 could begin only overlong forms, 80 to BF only continue a character, and F5 upward
  // would pass U+10FFFF, so none of them counts as a lead.
  const std::size_t count = lead >= 0xF0 && lead <= 0xF4   ? 4
                            : lead >= 0xE0 && lead <= 0xEF ? 3
                            : lead >= 0xC2 && lead <= 0xDF ? 2
                                                           : 0;
  // Comes before the loop, which reads count - 1 bytes beyond the lead.
  if (count == 0 || count > length) {
    return kNoCp932Character;
  }
  // Keeps the lead's payload bits: 0x1F of a two-byte form, 0x0F of three, 0x07 of four.
  std::uint32_t character = lead & (0x7FU >> count);
  for (std::size_t i = 1; i < count; ++i) {
    if (text[i] < 0x80 || text[i] > 0xBF) {
      return kNoCp932Character;
    }
    character = (character << 6U) | (text[i] & 0x3FU);
  }
  // The lead alone does not rule out every bad form: E0 9F BF passes the loop but yields 0x7FF,
  // below the 0x800 that three bytes must reach.
  const std::uint32_t smallest = count == 2 ? 0x80 : count == 3 ? 0x800 : 0x10000;
  if (character < smallest || character > 0x10FFFF ||
      (character >= 0xD800 && character <= 0xDFFF)) {
    return kNoCp932Character;
  }
  *consumed = count;
  return character;
}

}  // namespace

std::uint32_t cp932_decode(const unsigned char* bytes, std::size_t length, std::size_t* consumed) {
  *consumed = 1;
  if (cp932_lead_byte(bytes[0])) {
    if (length < 2) {
      return kNoCp932Character;
    }
    const std::uint32_t character = pair_character(bytes[0], bytes[1]);
    if (character != kNoCp932Character) {
      *consumed = 2;
    }
    return character;
  }
  const std::uint16_t cell = cp932_table::kSingle[bytes[0]];
  return cell == cp932_table::kNoCharacter ? kNoCp932Character : cell;
}

// A binary search over the half-open range from `low` to `high`, which relies on the table
// ascending by character. Its entries are 16 bits wide, so a character above U+FFFF moves `low` up
// to the end and gets 0.
std::size_t cp932_encode(std::uint32_t character, unsigned char bytes[2]) {
  std::size_t low = 0;
  std::size_t high = cp932_table::kEncodingCount;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::uint32_t found = cp932_table::kEncoding[middle * 2];
    if (found == character) {
      const unsigned code = cp932_table::kEncoding[middle * 2 + 1];
      // The size of the code tells its length: 0x41 is written as one byte, 0x82A0 as 82 then A0.
      if (code < 0x100) {
        bytes[0] = static_cast<unsigned char>(code);
        return 1;
      }
      bytes[0] = static_cast<unsigned char>(code >> 8U);
      bytes[1] = static_cast<unsigned char>(code & 0xFFU);
      return 2;
    }
    if (found < character) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return 0;
}

// The room of three bytes per input byte is needed in full by half-width katakana: the single byte
// B1 is U+FF71, written as EF BD B1. An empty text succeeds with length 0.
bool cp932_to_utf8(const char* text, std::size_t length, char* utf8, std::size_t* utf8_length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < length) {
    std::size_t consumed = 0;
    const std::uint32_t character = cp932_decode(bytes + at, length - at, &consumed);
    if (character == kNoCp932Character) {
      return false;
    }
    written += put_utf8(character, utf8 + written);
    at += consumed;
  }
  *utf8_length = written;
  return true;
}

bool utf8_to_cp932(const char* text, std::size_t length, char* cp932, std::size_t* cp932_length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < length) {
    std::size_t consumed = 0;
    const std::uint32_t character = take_utf8(bytes + at, length - at, &consumed);
    unsigned char code[2];
    const std::size_t code_length =
        character == kNoCp932Character ? 0 : cp932_encode(character, code);
    // Covers both failures, bytes that are not UTF-8 and a character without a code, before
    // anything of this character is written.
    if (code_length == 0) {
      return false;
    }
    for (std::size_t i = 0; i < code_length; ++i) {
      cp932[written + i] = static_cast<char>(code[i]);
    }
    written += code_length;
    at += consumed;
  }
  *cp932_length = written;
  return true;
}

bool is_cp932_text(const char* text, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t at = 0;
  while (at < length) {
    std::size_t consumed = 0;
    const std::uint32_t character = cp932_decode(bytes + at, length - at, &consumed);
    unsigned char code[2];
    // The order matters: `code` is filled only when cp932_encode() returns 1 or 2, and `consumed`
    // is never 0, so equal lengths prove that the bytes compared next were set.
    if (character == kNoCp932Character || cp932_encode(character, code) != consumed ||
        code[0] != bytes[at] || (consumed == 2 && code[1] != bytes[at + 1])) {
      return false;
    }
    at += consumed;
  }
  return true;
}

// Asks only about the form, not the code page's table, so a character that utf8_to_cp932() refuses
// for want of a code still passes here.
bool is_utf8(const char* text, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t at = 0;
  while (at < length) {
    std::size_t consumed = 0;
    if (take_utf8(bytes + at, length - at, &consumed) == kNoCp932Character) {
      return false;
    }
    at += consumed;
  }
  return true;
}
