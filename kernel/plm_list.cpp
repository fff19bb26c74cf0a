// Growable pointer lists. The array grows and shrinks by the growth step;
// items are not owned. A failed growth reports a fatal assertion and keeps
// the items already held (a list emptied by a passing memory shortage would
// lose the caller's objects).
#include "kernel/plm_list.h"

#include <cstring>

#include "kernel/utl_assert.h"
#include "platform/plat_mem.h"

PLM_PtrList::PLM_PtrList(uint16_t growth) : growth_(growth ? growth : 4) {}

PLM_PtrList::~PLM_PtrList() { plat::mem_free(items_); }

int PLM_PtrList::Add(void* item) {
  if (count_ >= capacity_) {
    // Counts are 16-bit: a list never holds more than 0xFFFF items.
    uint32_t grown = capacity_ + growth_;
    void** bigger = grown <= 0xFFFF
                        ? static_cast<void**>(plat::mem_realloc(items_, grown * sizeof(void*)))
                        : nullptr;
    if (!bigger) {
      UTL_assert_report("PLM_PtrList", 211, UTL_ASSERT_FATAL);
      return 0;
    }
    items_ = bigger;
    capacity_ = grown;
  }
  items_[count_++] = item;
  return 1;
}

int PLM_PtrList::AddHead(void* item) {
  if (!Add(item)) return 0;
  std::memmove(items_ + 1, items_, (count_ - 1) * sizeof(void*));
  items_[0] = item;
  return 1;
}

int PLM_PtrList::RemoveAt(uint16_t index) {
  if (index >= count_) return 0;
  std::memmove(items_ + index, items_ + index + 1, (count_ - index - 1) * sizeof(void*));
  --count_;
  // Give back one growth step once a whole step is free; an emptied list
  // keeps its array.
  if (count_ != 0 && count_ + growth_ == capacity_) {
    uint32_t smaller = capacity_ - growth_;
    if (smaller == 0) {
      UTL_assert_report("PLM_PtrList", 311, UTL_ASSERT_FATAL);
      return 1;
    }
    void** shrunk = static_cast<void**>(plat::mem_realloc(items_, smaller * sizeof(void*)));
    if (!shrunk) {
      UTL_assert_report("PLM_PtrList", 313, UTL_ASSERT_FATAL);
      return 1;
    }
    items_ = shrunk;
    capacity_ = smaller;
  }
  return 1;
}

int PLM_PtrList::Remove(void* item) {
  uint16_t i = Find(item);
  return i == 0xFFFF ? 0 : RemoveAt(i);
}

uint16_t PLM_PtrList::Find(void* item) const {
  for (uint16_t i = 0; i < count_; ++i)
    if (items_[i] == item) return i;
  return 0xFFFF;
}

void PLM_PtrList::RemoveAll() {
  plat::mem_free(items_);
  items_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

PLM_UniquePtrList::PLM_UniquePtrList(bool allow_duplicates)
    : PLM_PtrList(8), allow_duplicates_(allow_duplicates ? 1 : 0) {}

int PLM_UniquePtrList::Add(void* item) {
  if (!allow_duplicates_ && Find(item) != 0xFFFF) return 0;
  return PLM_PtrList::Add(item);
}
