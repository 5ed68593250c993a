// Writing and reading list files.
#include "cli/list_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

// ---- Writing ---------------------------------------------------------------

// Appends `value` in decimal; `out` needs room for 11 bytes.
std::size_t format_decimal(int value, char* out) {
  char digits[10];
  std::size_t n = 0;
  auto magnitude = static_cast<unsigned int>(value);
  if (value < 0) {
    magnitude = 0U - magnitude;
  }
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) {
    out[length++] = '-';
  }
  while (n > 0) {
    out[length++] = digits[--n];
  }
  return length;
}

// ---- Reading ---------------------------------------------------------------

// A byte source over a text stream, a chunk at a time.
struct ListReader {
  std::FILE* file;
  std::size_t position;
  std::size_t length;
  unsigned char chunk[kChunkBytes];
};

constexpr int kEnd = -1;

int peek_byte(ListReader* reader) {
  if (reader->position == reader->length) {
    reader->length = std::fread(reader->chunk, 1, sizeof reader->chunk, reader->file);
    reader->position = 0;
    if (reader->length == 0) {
      return kEnd;
    }
  }
  return reader->chunk[reader->position];
}

void advance(ListReader* reader) { ++reader->position; }

// White space as the C locale's isspace() has it.
bool is_space(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

bool is_digit(int byte) { return byte >= '0' && byte <= '9'; }

void skip_spaces(ListReader* reader) {
  while (is_space(peek_byte(reader))) {
    advance(reader);
  }
}

// An entry number as read from the file: `in_range` is false when it lies
// outside 0 to `count` - 1, however large it is.
struct ListNumber {
  bool in_range;
  int value;
};

// Reads a decimal integer with an optional sign. Returns false when no digit
// follows, which ends the list.
bool read_number(ListReader* reader, int count, ListNumber* number) {
  bool negative = false;
  int byte = peek_byte(reader);
  if (byte == '+' || byte == '-') {
    negative = (byte == '-');
    advance(reader);
    byte = peek_byte(reader);
  }
  if (!is_digit(byte)) {
    return false;
  }
  // Accumulate only while the value can still be an entry number, so that no
  // number of any length can overflow.
  long long value = 0;
  bool too_large = false;
  while (is_digit(byte)) {
    if (!too_large) {
      value = value * 10 + (byte - '0');
      too_large = value >= count;
    }
    advance(reader);
    byte = peek_byte(reader);
  }
  const bool is_zero = !too_large && value == 0;
  number->in_range = !too_large && (!negative || is_zero);
  number->value = number->in_range ? static_cast<int>(value) : -1;
  return true;
}

// Consumes one token of non-white-space bytes, however long. Returns false
// when there is none before the end of the file.
bool skip_token(ListReader* reader) {
  int byte = peek_byte(reader);
  if (byte == kEnd) {
    return false;
  }
  while (byte != kEnd && !is_space(byte)) {
    advance(reader);
    byte = peek_byte(reader);
  }
  return true;
}

// Reads every pair of the list and marks the entries it names.
int mark_listed_entries(ListReader* reader, EntryTable* table, int count) {
  int unknown = 0;
  for (;;) {
    skip_spaces(reader);
    ListNumber number{};
    if (!read_number(reader, count, &number)) {
      break;
    }
    skip_spaces(reader);
    if (!skip_token(reader)) {
      break;
    }
    if (number.in_range) {
      table->slots[number.value]->selected = 1;
    } else {
      ++unknown;
    }
  }
  return unknown;
}

}  // namespace

int write_list_file(const char* list_name, const EntryTable* table, int count) {
  std::FILE* file = std::fopen(list_name, "w");
  if (file == nullptr) {
    return kListCannotOpen;
  }
  bool ok = true;
  // A line is at most 11 digits, a TAB, 12 name bytes and a line feed.
  char chunk[kChunkBytes];
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (sizeof chunk - used < 32) {
      ok = ok && std::fwrite(chunk, 1, used, file) == used;
      used = 0;
    }
    const ArchiveEntry* entry = table->slots[i];
    used += format_decimal(i, chunk + used);
    chunk[used++] = '\t';
    const std::size_t name_length = std::strlen(entry->name);
    std::memcpy(chunk + used, entry->name, name_length);
    used += name_length;
    chunk[used++] = '\n';
  }
  ok = ok && std::fwrite(chunk, 1, used, file) == used;
  ok = (std::fclose(file) == 0) && ok;
  return ok ? kListOk : kListCannotWrite;
}

int read_selection(const char* argument, EntryTable* table, int count, int* unknown_numbers) {
  *unknown_numbers = 0;
  if (argument[0] == '*') {
    for (int i = 0; i < count; ++i) {
      table->slots[i]->selected = 1;
    }
    return kListOk;
  }
  std::FILE* file = std::fopen(argument, "r");
  if (file == nullptr) {
    return kListCannotOpen;
  }
  ListReader reader;
  reader.file = file;
  reader.position = 0;
  reader.length = 0;
  *unknown_numbers = mark_listed_entries(&reader, table, count);
  // A read error looks like the end of the list to the reader; without this
  // check a directory given as the list (which POSIX lets fopen open) would
  // select nothing and the run would report success.
  const bool read_whole = std::ferror(file) == 0;
  std::fclose(file);
  return read_whole ? kListOk : kListCannotOpen;
}
