// Directory loading.
#include "archive/directory.h"

#include <cstdlib>
#include <new>

namespace {

// Reads the entry's 20 bytes before its record is allocated, so that a
// directory cut short leaves nothing behind for that entry.
int load_entry(std::FILE* archive, ArchiveEntry** slot) {
  unsigned char bytes[kEntryBytes];
  if (std::fread(bytes, 1, sizeof bytes, archive) != sizeof bytes) {
    return kLoadShortRead;
  }
  auto* entry = new (std::nothrow) ArchiveEntry();
  if (entry == nullptr) {
    return kArchiveNoMemory;
  }
  decode_entry(bytes, entry);
  *slot = entry;
  return 0;
}

}  // namespace

// calloc: a large block comes as zero pages that take memory only once
// written, so only the slots in use cost any.
EntryTable* new_entry_table() {
  return static_cast<EntryTable*>(std::calloc(1, sizeof(EntryTable)));
}

void delete_entry_table(EntryTable* table, int count) {
  if (table != nullptr) {
    release_entries(table, count);
    std::free(table);
  }
}

bool read_entry_count(std::FILE* archive, std::int32_t* count) {
  unsigned char bytes[kCountBytes];
  if (std::fread(bytes, 1, sizeof bytes, archive) != sizeof bytes) {
    return false;
  }
  *count = decode_int32(bytes);
  return true;
}

int load_directory(EntryTable* table, std::FILE* archive) {
  unsigned char head[kCountBytes];
  const int count = parse_entry_count(head, std::fread(head, 1, sizeof head, archive));
  if (count < 0) {
    return count;
  }
  for (int i = 0; i < count; ++i) {
    const int loaded = load_entry(archive, &table->slots[i]);
    if (loaded != 0) {
      release_entries(table, i);
      return loaded;
    }
  }
  return count;
}

void release_entries(EntryTable* table, int count) {
  for (int i = 0; i < count; ++i) {
    delete table->slots[i];
    table->slots[i] = nullptr;
  }
}
