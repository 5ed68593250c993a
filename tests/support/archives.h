// The former name of the tests' one archive builder, packed_layout
// (tests/support/layout.h), kept only until tests/extract_selected_test.cpp
// calls it by its own name; nothing else may include this header.
#ifndef ZORARC_TESTS_SUPPORT_ARCHIVES_H_
#define ZORARC_TESTS_SUPPORT_ARCHIVES_H_

#include <string>
#include <vector>

#include "tests/support/layout.h"

namespace test_support {

inline std::string build_archive(const std::vector<Member>& members) {
  return packed_layout(members);
}

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_ARCHIVES_H_
