// List-file bytes in: read_selection() on a table whose entry count comes
// from the first two bytes (below 128, or near the limit when the top bit of
// the second is set); the rest is the list file, which may begin with a
// byte-order mark.
#include <algorithm>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "cli/list_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// Slots below the count point into one array of records; the others are
// null, so that a mark beyond the count faults at once.
EntryTable g_table;
ArchiveEntry* g_records;

int count_of(const std::uint8_t* data) {
  const int low = data[0] & 0x7F;
  return (data[1] & 0x80U) != 0 ? kMaxEntries - low : low;
}
std::string g_list_path;

bool is_space(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// What the list selects: the entries it marks (in list order, with repeats)
// and how many numbers lie outside 0 to count - 1. Numbers are compared as
// digit strings, so that no length of number matters.
struct Selection {
  std::vector<int> marked;
  int unknown = 0;
  int stopped_at_line = 0;  // where reading stopped short of the end; 0 at the end
};

int line_of(const std::string& list, std::size_t at) {
  // A line ends in LF, CR LF or a CR alone: each CR ends one, and each LF
  // that no CR comes right before.
  int line = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (list[i] == '\r' || (list[i] == '\n' && (i == 0 || list[i - 1] != '\r'))) {
      ++line;
    }
  }
  return line;
}

// Whether the digit string (leading zeros allowed) stands for a value below
// `count`; the value is stored when it does.
bool below_count(const std::string& digits, int count, int* value) {
  const std::size_t first = digits.find_first_not_of('0');
  const std::string significant = (first == std::string::npos) ? "" : digits.substr(first);
  if (significant.size() > 6) {
    return false;
  }
  const int number = significant.empty() ? 0 : std::stoi(significant);
  *value = number;
  return number < count;
}

Selection expected_selection(const std::string& list, int count) {
  Selection selection;
  // A byte-order mark at the very start is no token.
  std::size_t at = list.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const auto skip_spaces = [&] {
    while (at < list.size() && is_space(list[at])) {
      ++at;
    }
  };
  for (;;) {
    skip_spaces();
    if (at == list.size()) {
      break;  // the end, where the next number would start
    }
    const std::size_t token_start = at;
    bool negative = false;
    if (at < list.size() && (list[at] == '+' || list[at] == '-')) {
      negative = list[at] == '-';
      ++at;
    }
    const std::size_t digits_start = at;
    while (at < list.size() && is_digit(list[at])) {
      ++at;
    }
    if (at == digits_start) {
      selection.stopped_at_line = line_of(list, token_start);
      break;
    }
    const std::string digits = list.substr(digits_start, at - digits_start);
    skip_spaces();
    if (at == list.size()) {
      selection.stopped_at_line = line_of(list, token_start);  // a number without a name
      break;
    }
    while (at < list.size() && !is_space(list[at])) {
      ++at;
    }
    int value = 0;
    if (below_count(digits, count, &value) && (!negative || value == 0)) {
      selection.marked.push_back(value);
    } else {
      ++selection.unknown;
    }
  }
  return selection;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  g_list_path = fuzz_support::make_scratch_dir() + "/fuzz.lst";
  g_records = new ArchiveEntry[kMaxEntries]();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const int count = count_of(data);
  for (int i = 0; i < count; ++i) {
    g_table.slots[i] = &g_records[i];
  }
  const std::string list(reinterpret_cast<const char*>(data + 2), size - 2);
  fuzz_support::write_bytes(g_list_path, data + 2, size - 2);

  SelectionRead read{-1, -1};
  FUZZ_CHECK(read_selection(g_list_path.c_str(), &g_table, count, &read) == SelectionResult::kRead);
  const Selection expected = expected_selection(list, count);
  FUZZ_CHECK(read.unknown_numbers == expected.unknown);
  FUZZ_CHECK(read.stopped_at_line == expected.stopped_at_line);
  for (const int number : expected.marked) {
    FUZZ_CHECK(g_records[number].selected == 1);
  }
  for (const int number : expected.marked) {
    g_records[number].selected = 0;
  }
  // Nothing else may be marked.
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK(g_records[i].selected == 0);
    g_table.slots[i] = nullptr;
  }
  return 0;
}
