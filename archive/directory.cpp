// Directory loading.
#include "archive/directory.h"

#include <cstring>
#include <new>

bool read_entry_count(std::FILE* archive, std::int32_t* count) {
  unsigned char bytes[kCountBytes];
  if (std::fread(bytes, 1, sizeof bytes, archive) != sizeof bytes) {
    return false;
  }
  *count = decode_int32(bytes);
  return true;
}

int load_directory(EntryTable* table, std::FILE* archive) {
  std::int32_t count = 0;
  if (!read_entry_count(archive, &count)) {
    return kLoadShortRead;
  }
  if (count > kMaxEntries) {
    return kLoadTooMany;
  }
  if (count <= 0) {
    return count;
  }
  for (int i = 0; i < count; ++i) {
    auto* entry = new (std::nothrow) ArchiveEntry();
    if (entry == nullptr) {
      release_entries(table, i);
      return kLoadNoMemory;
    }
    table->slots[i] = entry;
    unsigned char bytes[kEntryBytes];
    if (std::fread(bytes, 1, sizeof bytes, archive) != sizeof bytes) {
      return kLoadShortRead;
    }
    std::memcpy(entry->name, bytes, kEntryNameBytes);
    entry->name[kEntryNameBytes] = '\0';
    entry->size = decode_int32(bytes + kEntrySizeField);
    entry->offset = decode_int32(bytes + kEntryOffsetField);
    entry->selected = 0;
  }
  return count;
}

void release_entries(EntryTable* table, int count) {
  for (int i = 0; i < count; ++i) {
    delete table->slots[i];
    table->slots[i] = nullptr;
  }
}
