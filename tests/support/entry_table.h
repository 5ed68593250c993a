// A directory table owned by a test: on the heap, since it is half a
// megabyte, and every record it still holds released when it goes.
#ifndef ZORARC_TESTS_SUPPORT_ENTRY_TABLE_H_
#define ZORARC_TESTS_SUPPORT_ENTRY_TABLE_H_

#include "archive/directory.h"

namespace test_support {

class OwnedTable {
 public:
  // Every slot empty.
  OwnedTable() : table_(new_entry_table()) {}
  // Released slot by slot, the empty ones too: whatever a load or a test
  // left in any of them goes.
  ~OwnedTable() { delete_entry_table(table_, kMaxEntries); }
  OwnedTable(const OwnedTable&) = delete;
  OwnedTable& operator=(const OwnedTable&) = delete;

  EntryTable* get() const { return table_; }
  EntryTable& operator*() const { return *table_; }
  EntryTable* operator->() const { return table_; }

  // The first slot that holds a record, or -1 when none does.
  int first_record() const {
    for (int i = 0; i < kMaxEntries; ++i) {
      if (table_->slots[i] != nullptr) {
        return i;
      }
    }
    return -1;
  }

 private:
  EntryTable* table_;
};

}  // namespace test_support

#endif  // ZORARC_TESTS_SUPPORT_ENTRY_TABLE_H_
