// The packer's list reader: the input is a list file, read by
// parse_pack_list() from memory and by read_pack_list() from a file, and
// held to a reading of its own: after a byte-order mark at the very start,
// every line but the empty ones is at most 1,024 bytes of digits, blanks
// and the name (the rest of the line without the blanks that end it, and
// without a CR before the LF), else the first other line is named; with
// no such line, a number given twice is named; otherwise the lines come
// out in ascending order of their numbers.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/list_file.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string g_list_path;

struct Reading {
  PackListResult result = PackListResult::kRead;
  int bad_line = 0;                                      // with kBadLine
  std::vector<std::pair<long long, std::string>> lines;  // in file order
};

// A number is digits alone, and fits a signed 32-bit value.
bool read_number(const std::string& digits, long long* value) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const std::size_t first = digits.find_first_not_of('0');
  const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
  if (significant.size() > 10 || (significant.size() == 10 && significant > "2147483647")) {
    return false;
  }
  *value = std::stoll(significant);
  return true;
}

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

// Cuts a line into its number and name. Returns false when it is no
// "<digits><blanks><name><blanks>" of at most 1,024 bytes.
bool read_line(const std::string& line, long long* number, std::string* name) {
  const std::size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
  if (line.size() > 1024 || digits == line.size() || !is_blank(line[digits]) ||
      line.find('\0') != std::string::npos || !read_number(line.substr(0, digits), number)) {
    return false;
  }
  std::size_t start = digits;
  while (start < line.size() && is_blank(line[start])) {
    ++start;
  }
  std::size_t end = line.size();
  while (end > start && is_blank(line[end - 1])) {
    --end;
  }
  *name = line.substr(start, end - start);
  return true;
}

Reading read_independently(const std::string& text) {
  Reading reading;
  std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int line_number = 0;
  while (start < text.size()) {
    ++line_number;
    // A line ends in LF, CR LF or a CR alone.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    start = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    if (line.empty()) {
      continue;
    }
    if (reading.lines.size() == static_cast<std::size_t>(kMaxEntries)) {
      reading.result = PackListResult::kTooMany;
      return reading;
    }
    long long number = 0;
    std::string name;
    if (!read_line(line, &number, &name)) {
      reading.result = PackListResult::kBadLine;
      reading.bad_line = line_number;
      return reading;
    }
    reading.lines.emplace_back(number, name);
  }
  return reading;
}

// The numbers that more than one line gives.
std::vector<long long> repeated_numbers(const Reading& reading) {
  std::vector<long long> numbers;
  numbers.reserve(reading.lines.size());
  for (const auto& line : reading.lines) {
    numbers.push_back(line.first);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<long long> repeated;
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] == numbers[i - 1] && (repeated.empty() || repeated.back() != numbers[i])) {
      repeated.push_back(numbers[i]);
    }
  }
  return repeated;
}

void check_against(const Reading& expected, PackListResult result, int detail,
                   const PackList& list) {
  const std::vector<long long> repeated = repeated_numbers(expected);
  if (expected.result != PackListResult::kRead) {
    FUZZ_CHECK(result == expected.result);
    if (result == PackListResult::kBadLine) {
      FUZZ_CHECK(detail == expected.bad_line);
    }
    return;
  }
  if (!repeated.empty()) {
    FUZZ_CHECK(result == PackListResult::kDuplicate);
    FUZZ_CHECK(std::find(repeated.begin(), repeated.end(), detail) != repeated.end());
    return;
  }
  FUZZ_CHECK(result == PackListResult::kRead);
  FUZZ_CHECK(list.count == static_cast<int>(expected.lines.size()));
  std::vector<std::pair<long long, std::string>> sorted = expected.lines;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < list.count; ++i) {
    const auto& line = sorted[static_cast<std::size_t>(i)];
    FUZZ_CHECK(list.lines[i].number == line.first);
    FUZZ_CHECK(line.second == list.lines[i].name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  g_list_path = fuzz_support::make_scratch_dir() + "/pack.lst";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Reading expected = read_independently(text);

  // A byte past the end that is no line end shows whether the parser looks
  // beyond the text.
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\x7F');
  PackList list{};
  int detail = -1;
  const PackListResult result = parse_pack_list(bytes.data(), size, &list, &detail);
  check_against(expected, result, detail, list);
  release_pack_list(&list);

  fuzz_support::write_bytes(g_list_path, data, size);
  PackList read{};
  int read_detail = -1;
  const PackListResult read_result = read_pack_list(g_list_path.c_str(), &read, &read_detail);
  check_against(expected, read_result, read_detail, read);
  release_pack_list(&read);
  return 0;
}
