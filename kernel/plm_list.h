// Growable arrays of pointers used by the kernel and the UI. The list does
// not own its items. PLM_UniquePtrList refuses an item already present
// unless duplicates are allowed. Neither list locks: its owner guards it.
#pragma once
#include <cstdint>

class PLM_PtrList {
 public:
  // growth: slots added or removed at a time; 0 means 4.
  explicit PLM_PtrList(uint16_t growth = 4);
  virtual ~PLM_PtrList();
  PLM_PtrList(const PLM_PtrList&) = delete;
  PLM_PtrList& operator=(const PLM_PtrList&) = delete;

  // Appends; 1, or 0 (with a fatal assertion report) when the array cannot
  // grow. A failed growth keeps the items already held.
  int Add(void* item);
  // Inserts at index 0; 1 or 0 as Add.
  int AddHead(void* item);
  // 0 when index >= count; else removes it (later items move down) and 1.
  int RemoveAt(uint16_t index);
  // Removes the first equal item; 1 when found.
  int Remove(void* item);
  // Index of the first equal item, 0xFFFF when absent.
  uint16_t Find(void* item) const;
  // Frees the array; capacity and count become 0.
  void RemoveAll();
  uint16_t GetCount() const { return count_; }
  uint32_t GetCapacity() const { return capacity_; }
  // No range test: callers pass index < count (GetFirst/GetLast: non-empty).
  void* GetAt(uint16_t index) const { return items_[index]; }
  void** GetItemAddress(uint16_t index) const { return &items_[index]; }
  void* GetFirst() const { return items_[0]; }
  void* GetLast() const { return items_[count_ - 1]; }

 private:
  uint32_t capacity_ = 0;
  uint16_t growth_ = 4;
  uint16_t count_ = 0;
  void** items_ = nullptr;
};

class PLM_UniquePtrList : public PLM_PtrList {
 public:
  explicit PLM_UniquePtrList(bool allow_duplicates = false);
  // Without duplicates: 0 when the item is already in the list; else as PLM_PtrList::Add.
  int Add(void* item);

 private:
  uint8_t allow_duplicates_;
};
