// Writing and reading list files.
#include "cli/list_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/split_path.h"
#include "platform/console.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/input_files.h"
#include "platform/kept_files.h"
#include "platform/member_names.h"
#include "platform/replacement.h"

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

// ---- Writing ---------------------------------------------------------------

// Appends an entry's stored name, at most kEntryNameBytes bytes, without
// its NUL.
std::size_t copy_name(const char* name, char* out) {
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    out[length] = name[length];
  }
  return length;
}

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

// The UTF-8 byte-order mark that editors may write at the start of a text.
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// Appends an entry's name as a list of `form` holds it; `out` needs room
// for kMaxLocalNameBytes - 1 bytes.
std::size_t listed_name(const char* name, ListForm form, char* out) {
  if (form == ListForm::kMarkedUtf8) {
    std::size_t length = 0;
    // choose_list_form() has made sure that the name converts.
    cp932_to_utf8(name, std::strlen(name), out, &length);
    return length;
  }
  return listed_names_are_stored() ? copy_name(name, out) : member_local_name(name, out);
}

// The list that had the name before, compared with the new one as it is
// written.
struct EarlierList {
  bool exists;  // something has the name
  bool open;    // a regular file, still open and equal so far
  EarlierFile file;
};

void start_comparing(const char* list_name, EarlierList* earlier) {
  earlier->exists = replacement_target_exists(list_name);
  earlier->open = earlier->exists && open_earlier_file(list_name, &earlier->file);
}

void stop_comparing(EarlierList* earlier) {
  if (earlier->open) {
    close_earlier_file(&earlier->file);
    earlier->open = false;
  }
}

// Reads as many bytes of the earlier list as `length`, and stops comparing
// at the first that differs.
void compare_with_earlier(EarlierList* earlier, const char* bytes, std::size_t length) {
  char read[kChunkBytes];
  std::size_t compared = 0;
  while (earlier->open && compared < length) {
    const auto want = static_cast<std::int64_t>(length - compared);
    const std::int64_t got = read_earlier_bytes(&earlier->file, read, want);
    if (got <= 0 || std::memcmp(read, bytes + compared, static_cast<std::size_t>(got)) != 0) {
      stop_comparing(earlier);
      return;
    }
    compared += static_cast<std::size_t>(got);
  }
}

// Whether whatever had the name may go: nothing was there, or a regular
// file that held the new list's bytes and no more.
bool finish_comparing(EarlierList* earlier) {
  if (!earlier->exists) {
    return true;
  }
  char extra = '\0';
  const bool same = earlier->open && read_earlier_bytes(&earlier->file, &extra, 1) == 0;
  stop_comparing(earlier);
  return same;
}

// ---- Reading ------------------------------------------------------------------

// A byte source over a stream, a chunk at a time, or over bytes already in
// memory, that counts lines.
struct ListReader {
  std::FILE* file;             // null when `bytes` holds them all
  const unsigned char* bytes;  // `chunk`, or the bytes in memory
  std::size_t position;
  std::size_t length;
  int line;  // of the byte at `position`, from 1
  // The last byte passed was a CR: an LF right after it ends the same line.
  bool after_cr;
  unsigned char chunk[kChunkBytes];
};

void start_reading_file(ListReader* reader, std::FILE* file) {
  reader->file = file;
  reader->bytes = reader->chunk;
  reader->position = 0;
  reader->length = 0;
  reader->line = 1;
  reader->after_cr = false;
}

void start_reading_memory(ListReader* reader, const char* text, std::size_t length) {
  reader->file = nullptr;
  reader->bytes = reinterpret_cast<const unsigned char*>(text);
  reader->position = 0;
  reader->length = length;
  reader->line = 1;
  reader->after_cr = false;
}

constexpr int kEnd = -1;  // what peek_byte() gives at the end of the file

int peek_byte(ListReader* reader) {
  if (reader->position == reader->length) {
    if (reader->file == nullptr) {
      return kEnd;
    }
    reader->length = std::fread(reader->chunk, 1, sizeof reader->chunk, reader->file);
    reader->position = 0;
    if (reader->length == 0) {
      return kEnd;
    }
  }
  return reader->bytes[reader->position];
}

// Passes the byte at the position, counting lines: a line ends in LF, CR
// LF or a CR alone (as an old Mac editor saves it), all alike.
// REQUIRES: peek_byte() has just returned a byte, not kEnd.
void advance(ListReader* reader) {
  const unsigned char byte = reader->bytes[reader->position];
  if (byte == '\r' || (byte == '\n' && !reader->after_cr)) {
    ++reader->line;
  }
  reader->after_cr = byte == '\r';
  ++reader->position;
}

// Skips a byte-order mark at the very start. The first chunk holds the
// first three bytes unless the file is shorter: fread() fills all it is
// asked for but at the end of the stream. Returns whether there was one.
bool skip_byte_order_mark(ListReader* reader) {
  if (peek_byte(reader) != kEnd && reader->length - reader->position >= sizeof kByteOrderMark &&
      std::memcmp(reader->bytes + reader->position, kByteOrderMark, sizeof kByteOrderMark) == 0) {
    reader->position += sizeof kByteOrderMark;
    return true;
  }
  return false;
}

// The stream of a list argument, read as bytes: standard input for "-",
// otherwise the file of that name. Null when it cannot be opened.
std::FILE* open_list(const char* path) {
  return std::strcmp(path, "-") == 0 ? standard_input() : open_user_file(path);
}

// Closes a list's stream. Standard input stays open: the descriptor would
// otherwise go to the next file the run opens (platform/console.h, begin_run()).
// Returns false when the stream had a read error.
bool close_list(std::FILE* file) {
  const bool read_whole = std::ferror(file) == 0;
  if (file != stdin) {
    std::fclose(file);
  }
  return read_whole;
}

// ---- Reading a selection ---------------------------------------------------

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

// One line of a packer's list: its bytes without the line end.
struct ListLine {
  char bytes[kMaxPackListLine + 1];  // room to tell a line that is too long
  std::size_t length;
  bool too_long;  // more than kMaxPackListLine bytes; the rest is not read
};

bool is_line_end(int byte) { return byte == '\n' || byte == '\r'; }

// Reads the next line and its line end: LF, CR LF or a CR alone, as
// zorarc's reader counts them. Returns false at the end of the file.
bool next_line(ListReader* reader, ListLine* line) {
  int byte = peek_byte(reader);
  if (byte == kEnd) {
    return false;
  }
  line->length = 0;
  line->too_long = false;
  while (byte != kEnd && !is_line_end(byte)) {
    if (line->length == sizeof line->bytes) {
      line->too_long = true;  // reading stops at this line: no need to find its end
      return true;
    }
    line->bytes[line->length++] = static_cast<char>(byte);
    advance(reader);
    byte = peek_byte(reader);
  }
  const bool cr = byte == '\r';
  if (byte != kEnd) {
    advance(reader);
  }
  if (cr && peek_byte(reader) == '\n') {
    advance(reader);  // the LF of a CR LF
  }
  line->too_long = line->length > kMaxPackListLine;
  return true;
}

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

// The number at the start of a line: digits only, at most INT32_MAX.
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

// Where a line's name lies: `length` bytes from `start`.
struct NamePlace {
  std::size_t start;
  std::size_t length;
};

// Parses "<digits><blanks><name><blanks>". Returns false when the line is
// not of that form.
bool parse_pack_line(const ListLine& line, int* number, NamePlace* name) {
  const char* bytes = line.bytes;
  const std::size_t digits = parse_line_number(bytes, line.length, number);
  if (digits == 0 || digits == line.length || !is_blank(bytes[digits])) {
    return false;
  }
  if (std::memchr(bytes, '\0', line.length) != nullptr) {
    return false;  // a name the file system could not be given
  }
  std::size_t start = digits;
  while (start < line.length && is_blank(bytes[start])) {
    ++start;
  }
  std::size_t end = line.length;
  while (end > start && is_blank(bytes[end - 1])) {
    --end;
  }
  *name = {start, end - start};
  return true;
}

// Grows `*block` to hold at least `wanted` elements, doubling its capacity
// from `first`. Returns false when it cannot; `*block` is then as it was.
template <typename T>
bool reserve(T** block, std::size_t* capacity, std::size_t wanted, std::size_t first) {
  if (wanted <= *capacity) {
    return true;
  }
  std::size_t grown = *capacity == 0 ? first : *capacity;
  while (grown < wanted) {
    grown *= 2;
  }
  void* moved = std::realloc(*block, grown * sizeof(T));
  if (moved == nullptr) {
    return false;
  }
  *block = static_cast<T*>(moved);
  *capacity = grown;
  return true;
}

// A line of the list as read: its name by its offset in the names, which
// move as they grow.
struct ReadLine {
  int number;
  std::size_t name_offset;
};

// The lines read so far, and their names back to back.
struct ListBuilder {
  ReadLine* lines;
  std::size_t lines_capacity;
  std::size_t count;
  char* names;
  std::size_t names_used;
  std::size_t names_capacity;
};

// Appends a line. Returns false when it cannot be held.
bool add_line(ListBuilder* builder, int number, const char* name, std::size_t name_length) {
  if (!reserve(&builder->lines, &builder->lines_capacity, builder->count + 1, 256) ||
      !reserve(&builder->names, &builder->names_capacity, builder->names_used + name_length + 1,
               kChunkBytes)) {
    return false;
  }
  std::memcpy(builder->names + builder->names_used, name, name_length);
  builder->names[builder->names_used + name_length] = '\0';
  builder->lines[builder->count++] = {number, builder->names_used};
  builder->names_used += name_length + 1;
  return true;
}

// Hands the lines and names over to `list`. Returns false when the lines
// cannot be held; `list` then owns the names alone.
bool hand_over(ListBuilder* builder, PackList* list) {
  list->names = builder->names;
  list->lines = static_cast<PackListLine*>(
      std::malloc((builder->count > 0 ? builder->count : 1) * sizeof(PackListLine)));
  if (list->lines != nullptr) {
    for (std::size_t i = 0; i < builder->count; ++i) {
      list->lines[i] = {builder->lines[i].number, builder->names + builder->lines[i].name_offset};
    }
    list->count = static_cast<int>(builder->count);
  }
  std::free(builder->lines);
  return list->lines != nullptr;
}

int compare_numbers(const void* a, const void* b) {
  const int x = static_cast<const PackListLine*>(a)->number;
  const int y = static_cast<const PackListLine*>(b)->number;
  return (x > y) - (x < y);
}

// Reads every line of `reader` into `builder`, up to the first that is
// refused.
PackListResult read_pack_lines(ListReader* reader, ListBuilder* builder, int* detail) {
  ListLine line;
  for (int number_of_line = reader->line; next_line(reader, &line); number_of_line = reader->line) {
    if (line.length == 0 && !line.too_long) {
      continue;
    }
    if (builder->count == static_cast<std::size_t>(kMaxEntries)) {
      return PackListResult::kTooMany;
    }
    int number = 0;
    NamePlace name{};
    if (line.too_long || !parse_pack_line(line, &number, &name)) {
      *detail = number_of_line;
      return PackListResult::kBadLine;
    }
    if (!add_line(builder, number, line.bytes + name.start, name.length)) {
      return PackListResult::kCannotRead;
    }
  }
  return PackListResult::kRead;
}

// Whether the names of `list` are UTF-8 with some byte beyond ASCII: text
// that an editor saved as UTF-8 without the mark that would say so. Code
// page 932 names of some length are hardly ever UTF-8 too.
bool names_are_unmarked_utf8(const PackList& list) {
  bool beyond_ascii = false;
  for (int i = 0; i < list.count; ++i) {
    const char* name = list.lines[i].name;
    const std::size_t length = std::strlen(name);
    if (!is_utf8(name, length)) {
      return false;
    }
    for (std::size_t at = 0; at < length && !beyond_ascii; ++at) {
      beyond_ascii = static_cast<unsigned char>(name[at]) >= 0x80;
    }
  }
  return beyond_ascii;
}

// Reads the list of `reader` into `list`, in ascending order of its numbers.
PackListResult read_pack_list_from(ListReader* reader, PackList* list, int* detail) {
  list->names = nullptr;
  list->lines = nullptr;
  list->count = 0;
  // What an editor saves with a mark is UTF-8 text, whatever the system's
  // lists hold.
  list->names_stored = !skip_byte_order_mark(reader) && listed_names_are_stored();
  ListBuilder builder{};
  const PackListResult result = read_pack_lines(reader, &builder, detail);
  if (!hand_over(&builder, list)) {
    return PackListResult::kCannotRead;
  }
  if (result != PackListResult::kRead) {
    return result;
  }
  if (list->names_stored && lists_are_marked_utf8() && names_are_unmarked_utf8(*list)) {
    return PackListResult::kUnmarkedUtf8;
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

}  // namespace

ListForm choose_list_form(const EntryTable* table, int count, int* not_text) {
  *not_text = -1;
  if (!lists_are_marked_utf8()) {
    return ListForm::kSystem;
  }
  for (int i = 0; i < count; ++i) {
    const char* name = table->slots[i]->name;
    if (!is_cp932_text(name, std::strlen(name))) {
      *not_text = i;
      return ListForm::kSystem;
    }
  }
  return ListForm::kMarkedUtf8;
}

ListWriteResult write_list_file(const char* list_name, const char* kept_name,
                                const EntryTable* table, int count, ListForm form) {
  ReplacementFile file{};
  // Not flushed: a list lost in a crash is written again from the archive.
  if (replacement_open(list_name, Durability::kNone, &file) != kReplaceOk) {
    return open_lacked_descriptor() ? ListWriteResult::kNoDescriptor
                                    : ListWriteResult::kCannotCreate;
  }
  EarlierList earlier{};
  start_comparing(list_name, &earlier);
  // A line is at most 11 digits, a TAB, a local name and a line end.
  constexpr std::size_t kMaxLineBytes = 11 + 1 + (kMaxLocalNameBytes - 1) + 2;
  char chunk[kChunkBytes];
  std::size_t used = 0;
  if (form == ListForm::kMarkedUtf8) {
    std::memcpy(chunk, kByteOrderMark, sizeof kByteOrderMark);
    used = sizeof kByteOrderMark;
  }
  for (int i = 0; i < count; ++i) {
    if (sizeof chunk - used < kMaxLineBytes) {
      replacement_write(&file, chunk, used);
      compare_with_earlier(&earlier, chunk, used);
      used = 0;
    }
    used += format_decimal(i, chunk + used);
    chunk[used++] = '\t';
    used += listed_name(table->slots[i]->name, form, chunk + used);
    for (const char* end = kTextLineEnd; *end != '\0'; ++end) {
      chunk[used++] = *end;
    }
  }
  replacement_write(&file, chunk, used);
  compare_with_earlier(&earlier, chunk, used);
  const bool kept = !finish_comparing(&earlier);
  // A list that could not be written whole keeps nothing: the earlier one
  // stays at its name.
  if (file.write_failed) {
    replacement_abandon(&file);
    return ListWriteResult::kCannotWrite;
  }
  if (kept) {
    const int result = keep_earlier_file(list_name, kept_name);
    if (result != kKeptOk) {
      replacement_abandon(&file);
      return result == kKeptNothingToKeep ? ListWriteResult::kCannotCreate
                                          : ListWriteResult::kCannotKeep;
    }
  }
  if (replacement_commit(&file, list_name) != kReplaceOk) {
    if (kept) {
      keep_earlier_file(kept_name, list_name);  // back where it was
    }
    return ListWriteResult::kCannotWrite;
  }
  return kept ? ListWriteResult::kWrittenKept : ListWriteResult::kWritten;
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
  std::FILE* file = open_list(argument);
  if (file == nullptr) {
    return open_lacked_descriptor() ? SelectionResult::kNoDescriptor : SelectionResult::kCannotRead;
  }
  ListReader reader;
  start_reading_file(&reader, file);
  skip_byte_order_mark(&reader);
  mark_listed_entries(&reader, table, count, read);
  // A read error looks like the end of the list to the reader; without this
  // check a directory given as the list (which POSIX lets fopen open) would
  // select nothing and the run would report success.
  return close_list(file) ? SelectionResult::kRead : SelectionResult::kCannotRead;
}

bool is_list_file_name(const char* path) {
  char ext[kMaxPathPart + 1];
  split_path(path, system_char_length(), nullptr, nullptr, nullptr, ext);
  return is_extension(ext, ".lst");
}

bool is_list_or_kept_list_name(const char* path) {
  constexpr char kKept[] = ".bak";
  constexpr std::size_t kKeptLength = sizeof kKept - 1;
  const std::size_t length = std::strlen(path);
  if (length < kKeptLength || !is_extension(path + length - kKeptLength, kKept)) {
    return is_list_file_name(path);
  }
  char base[kMaxPathPart + 1];
  if (length - kKeptLength >= sizeof base) {
    return false;
  }
  std::memcpy(base, path, length - kKeptLength);
  base[length - kKeptLength] = '\0';
  return is_list_file_name(base);
}

PackListResult parse_pack_list(const char* text, std::size_t length, PackList* list, int* detail) {
  ListReader reader;
  start_reading_memory(&reader, text, length);
  return read_pack_list_from(&reader, list, detail);
}

namespace {

// read_pack_list() of the stream `file` (null: it could not be opened),
// which it closes.
PackListResult read_pack_list_file(std::FILE* file, PackList* list, int* detail) {
  if (file == nullptr) {
    list->names = nullptr;
    list->lines = nullptr;
    list->count = 0;
    list->names_stored = false;
    return open_lacked_descriptor() ? PackListResult::kNoDescriptor : PackListResult::kCannotRead;
  }
  ListReader reader;
  start_reading_file(&reader, file);
  const PackListResult result = read_pack_list_from(&reader, list, detail);
  // A read error ends the lines early: what was read is not the list.
  return close_list(file) || result != PackListResult::kRead ? result : PackListResult::kCannotRead;
}

}  // namespace

PackListResult read_pack_list(const char* path, PackList* list, int* detail) {
  return read_pack_list_file(open_list(path), list, detail);
}

PackListResult read_input_pack_list(const char* path, PackList* list, int* detail) {
  return read_pack_list_file(open_input_stream(path), list, detail);
}

void release_pack_list(PackList* list) {
  release_pack_list_lines(list);
  std::free(list->names);
  list->names = nullptr;
}

void release_pack_list_lines(PackList* list) {
  std::free(list->lines);
  list->lines = nullptr;
  list->count = 0;
}
