// The bytes that the tests and the fuzzing seeds put in files: members'
// contents, numbered names, and list files as zorarc's list mode writes
// them. Plain functions of the standard library, so that every build has
// them: native, Windows, Wine and the seed generator.
#ifndef ZORARC_TESTS_SUPPORT_TEST_DATA_H_
#define ZORARC_TESTS_SUPPORT_TEST_DATA_H_

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// `size` bytes that hold every byte value (NUL, CR, LF and 0x1A among them)
// in an order that depends on `seed`, so that members differ from each other.
inline std::string member_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  const std::size_t shift = static_cast<std::size_t>(seed) * 31U;
  for (std::size_t i = 0; i < size; ++i) {
    // An odd multiplier walks all 256 values in each run of 256 bytes; the
    // run number shifts the walk so that runs differ too.
    bytes[i] = static_cast<char>((i * 167U + (i >> 8U) + shift) & 0xFFU);
  }
  return bytes;
}

// `size` bytes of the letters a to z over and over: contents that read
// as text where a failure prints them.
inline std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('a' + i % 26U);
  }
  return bytes;
}

// `count` names `prefix`0, `prefix`1, ...
inline std::vector<std::string> numbered_names(const std::string& prefix, int count) {
  std::vector<std::string> names;
  names.reserve(count > 0 ? static_cast<std::size_t>(count) : 0U);
  for (int i = 0; i < count; ++i) {
    names.push_back(prefix + std::to_string(i));
  }
  return names;
}

// The list file of entries named `names`, as list mode writes it: per
// entry its number from 0, a TAB, its name and `line_end`.
inline std::string list_text(const std::vector<std::string>& names,
                             const std::string& line_end = "\n") {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += std::to_string(i) + "\t" + names[i] + line_end;
  }
  return list;
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_TEST_DATA_H_
