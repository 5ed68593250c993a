// Writing and reading list files.
#include "cli/list_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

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

// ---- Reading a selection ---------------------------------------------------

// A byte source over a stream, a chunk at a time, that counts lines.
struct ListReader {
  std::FILE* file;
  std::size_t position;
  std::size_t length;
  int line;  // of the byte at `position`, from 1
  unsigned char chunk[kChunkBytes];
};

constexpr int kEnd = -1;  // what peek_byte() gives at the end of the file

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

// REQUIRES: peek_byte() has just returned a byte, not kEnd.
void advance(ListReader* reader) {
  if (reader->chunk[reader->position] == '\n') {
    ++reader->line;
  }
  ++reader->position;
}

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
void mark_listed_entries(ListReader* reader, EntryTable* table, int count, SelectionRead* read) {
  for (;;) {
    skip_spaces(reader);
    if (peek_byte(reader) == kEnd) {
      return;  // the end, where the next number would start
    }
    const int number_line = reader->line;
    ListNumber number{};
    if (!read_number(reader, count, &number)) {
      read->stopped_at_line = number_line;
      return;
    }
    skip_spaces(reader);
    if (!skip_token(reader)) {
      read->stopped_at_line = number_line;  // a number without its name
      return;
    }
    if (number.in_range) {
      table->slots[number.value]->selected = 1;
    } else {
      ++read->unknown_numbers;
    }
  }
}

// ---- Reading a packer's list ------------------------------------------------

// Reads a whole file into memory, with room for a terminating NUL.
// Returns the buffer (free() it), or null when the file cannot be opened,
// read or held.
char* read_whole_file(const char* path, std::size_t* length) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return nullptr;
  }
  std::size_t capacity = kChunkBytes;
  std::size_t used = 0;
  auto* bytes = static_cast<char*>(std::malloc(capacity));
  while (bytes != nullptr) {
    used += std::fread(bytes + used, 1, capacity - used - 1, file);
    if (used < capacity - 1) {
      break;
    }
    auto* grown = static_cast<char*>(std::realloc(bytes, capacity * 2));
    if (grown == nullptr) {
      std::free(bytes);
      bytes = nullptr;
      break;
    }
    bytes = grown;
    capacity *= 2;
  }
  const bool read_whole = bytes != nullptr && std::ferror(file) == 0;
  std::fclose(file);
  if (!read_whole) {
    std::free(bytes);
    return nullptr;
  }
  bytes[used] = '\0';
  *length = used;
  return bytes;
}

// Reads the number at the start of a line: digits only, at most INT32_MAX.
// Returns the bytes it took, or 0 when there is no such number.
std::size_t parse_line_number(const char* line, std::size_t length, int* number) {
  std::size_t n = 0;
  long long value = 0;
  while (n < length && is_digit(static_cast<unsigned char>(line[n]))) {
    value = value * 10 + (line[n] - '0');
    if (value > 2147483647LL) {
      return 0;
    }
    ++n;
  }
  *number = static_cast<int>(value);
  return n;
}

// Cuts one line (`length` bytes from `line`, its line end not included) into
// a number and a name. Returns false when it is not "<digits>\t<name>".
bool parse_pack_line(char* line, std::size_t length, PackListLine* out) {
  int number = 0;
  const std::size_t digits = parse_line_number(line, length, &number);
  if (digits == 0 || digits == length || line[digits] != '\t') {
    return false;
  }
  if (std::memchr(line, '\0', length) != nullptr) {
    return false;  // a name the file system could not be given
  }
  line[length] = '\0';
  out->number = number;
  out->name = line + digits + 1;
  return true;
}

int compare_numbers(const void* a, const void* b) {
  const int x = static_cast<const PackListLine*>(a)->number;
  const int y = static_cast<const PackListLine*>(b)->number;
  return (x > y) - (x < y);
}

std::size_t count_line_ends(const char* text, std::size_t length) {
  std::size_t lines = 0;
  for (const char* p = text;
       (p = static_cast<const char*>(
            std::memchr(p, '\n', length - static_cast<std::size_t>(p - text)))) != nullptr;
       ++p) {
    ++lines;
  }
  return lines;
}

}  // namespace

bool is_listable_name(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (is_control_byte(byte) || byte == ' ') {
      return false;
    }
  }
  return true;
}

ListWriteResult write_list_file(const char* list_name, const EntryTable* table, int count) {
  ReplacementFile file{};
  // Not flushed: a list lost in a crash is written again from the archive.
  if (replacement_open(list_name, Durability::kNone, &file) != kReplaceOk) {
    return ListWriteResult::kCannotCreate;
  }
  // A line is at most 11 digits, a TAB, 12 name bytes and a line end.
  char chunk[kChunkBytes];
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (sizeof chunk - used < 32) {
      replacement_write(&file, chunk, used);
      used = 0;
    }
    const ArchiveEntry* entry = table->slots[i];
    used += format_decimal(i, chunk + used);
    chunk[used++] = '\t';
    const std::size_t name_length = std::strlen(entry->name);
    std::memcpy(chunk + used, entry->name, name_length);
    used += name_length;
    for (const char* end = kTextLineEnd; *end != '\0'; ++end) {
      chunk[used++] = *end;
    }
  }
  replacement_write(&file, chunk, used);
  return replacement_commit(&file, list_name) == kReplaceOk ? ListWriteResult::kWritten
                                                            : ListWriteResult::kCannotWrite;
}

SelectionResult read_selection(const char* argument, EntryTable* table, int count,
                               SelectionRead* read) {
  read->unknown_numbers = 0;
  read->stopped_at_line = 0;
  if (argument[0] == '*') {
    for (int i = 0; i < count; ++i) {
      table->slots[i]->selected = 1;
    }
    return SelectionResult::kRead;
  }
  std::FILE* file = std::fopen(argument, "r");
  if (file == nullptr) {
    return SelectionResult::kCannotRead;
  }
  ListReader reader;
  reader.file = file;
  reader.position = 0;
  reader.length = 0;
  reader.line = 1;
  mark_listed_entries(&reader, table, count, read);
  // A read error looks like the end of the list to the reader; without this
  // check a directory given as the list (which POSIX lets fopen open) would
  // select nothing and the run would report success.
  const bool read_whole = std::ferror(file) == 0;
  std::fclose(file);
  return read_whole ? SelectionResult::kRead : SelectionResult::kCannotRead;
}

PackListResult parse_pack_list(char* text, std::size_t length, PackList* list, int* detail) {
  list->text = nullptr;
  list->lines = nullptr;
  list->count = 0;
  // Every line but the empty ones is an entry; more lines than an archive
  // can hold are refused before anything is allocated for them.
  const std::size_t most_lines = count_line_ends(text, length) + 1;
  const std::size_t capacity = most_lines < kMaxEntries + 1 ? most_lines : kMaxEntries + 1;
  list->lines = static_cast<PackListLine*>(std::malloc(capacity * sizeof(PackListLine)));
  if (list->lines == nullptr) {
    return PackListResult::kCannotRead;
  }
  int line_number = 0;
  for (std::size_t start = 0; start < length;) {
    ++line_number;
    const auto* newline = static_cast<char*>(std::memchr(text + start, '\n', length - start));
    const std::size_t end = newline != nullptr ? static_cast<std::size_t>(newline - text) : length;
    std::size_t line_length = end - start;
    if (line_length > 0 && text[start + line_length - 1] == '\r') {
      --line_length;
    }
    char* line = text + start;
    start = end + 1;
    if (line_length == 0) {
      continue;
    }
    if (static_cast<std::size_t>(list->count) == kMaxEntries) {
      return PackListResult::kTooMany;
    }
    if (!parse_pack_line(line, line_length, &list->lines[list->count])) {
      *detail = line_number;
      return PackListResult::kBadLine;
    }
    ++list->count;
  }
  std::qsort(list->lines, static_cast<std::size_t>(list->count), sizeof(PackListLine),
             compare_numbers);
  for (int i = 1; i < list->count; ++i) {
    if (list->lines[i].number == list->lines[i - 1].number) {
      *detail = list->lines[i].number;
      return PackListResult::kDuplicate;
    }
  }
  return PackListResult::kRead;
}

PackListResult read_pack_list(const char* path, PackList* list, int* detail) {
  std::size_t length = 0;
  char* text = read_whole_file(path, &length);
  if (text == nullptr) {
    list->text = nullptr;
    list->lines = nullptr;
    list->count = 0;
    return PackListResult::kCannotRead;
  }
  const PackListResult result = parse_pack_list(text, length, list, detail);
  list->text = text;
  return result;
}

void release_pack_list(PackList* list) {
  release_pack_list_lines(list);
  std::free(list->text);
  list->text = nullptr;
}

void release_pack_list_lines(PackList* list) {
  std::free(list->lines);
  list->lines = nullptr;
  list->count = 0;
}
