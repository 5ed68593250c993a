// A directory table owned by a test: on the heap, since it is half a
// megabyte, and every record it still holds released when it goes.
#ifndef ZORARC_TESTS_SUPPORT_ENTRY_TABLE_H_
#define ZORARC_TESTS_SUPPORT_ENTRY_TABLE_H_

#include <memory>

#include "archive/directory.h"

namespace test_support {

class OwnedTable {
 public:
  // Every slot empty.
  OwnedTable() : table_(new EntryTable()) {}
  // Released slot by slot, the empty ones too: whatever a load or a test
  // left in any of them goes.
  ~OwnedTable() { release_entries(table_.get(), kMaxEntries); }
  OwnedTable(const OwnedTable&) = delete;
  OwnedTable& operator=(const OwnedTable&) = delete;

  EntryTable* get() const { return table_.get(); }
  EntryTable& operator*() const { return *table_; }
  EntryTable* operator->() const { return table_.get(); }

 private:
  std::unique_ptr<EntryTable> table_;
};

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_ENTRY_TABLE_H_
