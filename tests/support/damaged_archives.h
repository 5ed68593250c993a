// Damaged archives that more than one suite runs: built field by field
// (tools/arc_writer.h), since no writer would make them.
#ifndef ZORARC_TESTS_SUPPORT_DAMAGED_ARCHIVES_H_
#define ZORARC_TESTS_SUPPORT_DAMAGED_ARCHIVES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/arc_writer.h"

namespace test_support {

struct UnloadableArchive {
  const char* label;
  std::string bytes;
};

// Archives whose directory cannot be loaded: each gives the one message
// "ファイルリストの読み込みに失敗しました.", status -1 and no file, in list
// mode and in extract mode alike, on every system.
inline std::vector<UnloadableArchive> unloadable_archives() {
  using arc_writer::archive_of;
  using arc_writer::count_only;
  using arc_writer::put_entry;
  std::string in_name = count_only(1) + "ABCDE";
  std::string in_size = count_only(1);
  put_entry(&in_size, "NAME", 0, 0);
  std::string in_offset = in_size.substr(0, 4 + 12 + 4 + 2);
  in_size.resize(4 + 12 + 2);
  std::string second_cut = archive_of({{"A", 1, 44}, {"B", 1, 44}}, "");
  second_cut.resize(second_cut.size() - 1);
  std::string at_limit = count_only(65535);  // with far fewer entries stored
  put_entry(&at_limit, "A", 0, 0);
  // One entry more than a table holds, every one of them there: a loader
  // that read them before checking the count would write past its table.
  std::vector<arc_writer::Field> over_limit(65536, {"E", 0, 0});
  return {
      {"empty file", ""},
      {"one byte", std::string(1, '\x01')},
      {"two bytes", std::string("\x01\x00", 2)},
      {"three bytes", std::string("\x01\x00\x00", 3)},
      {"count 1 and no directory", count_only(1)},
      {"count -1", count_only(-1)},
      {"count -65,536 with entries after it", count_only(-65536) + std::string(40, 'x')},
      {"count with only the top bit", count_only(INT32_MIN)},
      {"count 65,536", count_only(65536)},
      {"count 65,536 with every entry", archive_of(over_limit, "")},
      {"count 0x7FFFFFFF", count_only(0x7FFFFFFF)},
      {"count 65,535 with one entry", at_limit},
      {"directory ends inside a name", in_name},
      {"directory ends inside a size", in_size},
      {"directory ends inside an offset", in_offset},
      {"the second entry one byte short", second_cut},
  };
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_DAMAGED_ARCHIVES_H_
