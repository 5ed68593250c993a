// Archive bytes in, list file out: load_directory() followed by
// write_list_file(), as list mode runs them.
#include <algorithm>
#include <cstring>
#include <string>

#include "archive/directory.h"
#include "cli/list_file.h"
#include "fuzz/fuzz_support.h"

namespace {

EntryTable g_table;
std::string g_archive_path;
std::string g_list_path;

// What the loader must return for these bytes: the stored count, or the
// failure it stands for. kArchiveNoMemory cannot be predicted and is accepted
// in place of a count.
int expected_result(const std::uint8_t* data, std::size_t size) {
  if (size < kCountBytes) {
    return kLoadShortRead;
  }
  const std::int32_t count = decode_int32(data);
  if (count < 0) {
    return kLoadNegativeCount;
  }
  if (count > kMaxEntries) {
    return kLoadTooMany;
  }
  const std::size_t directory_end =
      kCountBytes + static_cast<std::size_t>(kEntryBytes) * static_cast<std::size_t>(count);
  return size >= directory_end ? count : kLoadShortRead;
}

// Where entry i's 20 bytes start.
const std::uint8_t* stored_entry(const std::uint8_t* data, int i) {
  return data + kCountBytes + static_cast<std::size_t>(kEntryBytes) * static_cast<std::size_t>(i);
}

// The list file of a loaded directory, built from the archive's bytes.
std::string expected_list(const std::uint8_t* data, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const char*>(stored_entry(data, i));
    list += std::to_string(i);
    list += '\t';
    list.append(name, strnlen(name, kEntryNameBytes));
    list += '\n';
  }
  return list;
}

void check_entries(const std::uint8_t* data, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* stored = stored_entry(data, i);
    const ArchiveEntry* entry = g_table.slots[i];
    FUZZ_CHECK(entry != nullptr);
    FUZZ_CHECK(std::memcmp(entry->name, stored, kEntryNameBytes) == 0);
    FUZZ_CHECK(entry->name[kEntryNameBytes] == '\0');
    FUZZ_CHECK(entry->size == decode_int32(stored + kEntryNameBytes));
    FUZZ_CHECK(entry->offset == decode_int32(stored + kEntryNameBytes + 4));
    FUZZ_CHECK(entry->selected == 0);
  }
}

std::size_t line_feeds(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A failed load keeps no record: every slot that the stored count reaches
// is empty.
void check_nothing_kept(const std::uint8_t* data, std::size_t size) {
  const std::int32_t stored = size >= kCountBytes ? decode_int32(data) : 0;
  const int reached = stored < 0 ? 0 : stored > kMaxEntries ? kMaxEntries : stored;
  for (int i = 0; i < reached; ++i) {
    FUZZ_CHECK(g_table.slots[i] == nullptr);
  }
}

std::size_t name_line_feeds(int count) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) {
    total += line_feeds(g_table.slots[i]->name);
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string dir = fuzz_support::make_scratch_dir();
  g_archive_path = dir + "/fuzz.arc";
  g_list_path = dir + "/fuzz.lst";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::write_bytes(g_archive_path, data, size);
  std::FILE* archive = std::fopen(g_archive_path.c_str(), "rb");
  FUZZ_CHECK(archive != nullptr);
  const int result = load_directory(&g_table, archive);
  const int expected = expected_result(data, size);
  FUZZ_CHECK(result == expected || (expected > 0 && result == kArchiveNoMemory));
  if (result >= 0) {
    FUZZ_CHECK(result <= kMaxEntries);
    FUZZ_CHECK(std::ftell(archive) == kCountBytes + static_cast<long>(kEntryBytes) * result);
    check_entries(data, result);
    // The list of the run before is kept as the .bak, unless it is the same.
    const std::string kept_path = g_list_path + ".bak";
    const ListWriteResult written = write_list_file(g_list_path.c_str(), kept_path.c_str(),
                                                    &g_table, result, ListForm::kSystem);
    FUZZ_CHECK(written == ListWriteResult::kWritten || written == ListWriteResult::kWrittenKept);
    const std::string list = fuzz_support::read_bytes(g_list_path);
    // One line per entry; names are written as stored, so a line feed in a
    // name is the one way to more lines.
    FUZZ_CHECK(line_feeds(list) == static_cast<std::size_t>(result) + name_line_feeds(result));
    FUZZ_CHECK(list == expected_list(data, result));
    release_entries(&g_table, result);
  } else {
    check_nothing_kept(data, size);
  }
  std::fclose(archive);
  return 0;
}
