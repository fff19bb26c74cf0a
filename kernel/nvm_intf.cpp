// The record operations of the settings store: walk, read, append, replace
// and delete records through cursors. Every operation runs under the store
// lock; a changed record marks its file dirty and, for the tags that matter
// most, asks the "NVM flush" task for a flush. Deleted records keep their
// place (and their sequence number) until the next flush frees them.
#include <algorithm>
#include <cstring>

#include "kernel/nvm_errlog.h"
#include "kernel/nvm_local.h"
#include "platform/plat_mem.h"

namespace {

// The stored record of a cursor, or NULL when the cursor is not a stored
// record. The tag and sequence number go through the out pointers.
NVM_record* find_record(NVM_cursor cursor, NVM_tag* tag, uint32_t* seq) {
  NVM_state& st = NVM_st();
  auto it = st.index.find(cursor);
  if (it == st.index.end()) return nullptr;
  auto entry = st.tags.find(it->second.first);
  if (entry == st.tags.end()) return nullptr;
  auto rec = entry->second.records.find(it->second.second);
  if (rec == entry->second.records.end()) return nullptr;
  if (tag != nullptr) *tag = it->second.first;
  if (seq != nullptr) *seq = it->second.second;
  return &rec->second;
}

}  // namespace

int NVM_get_tag(NVM_tag tag, NVM_cursor* cursor) {
  if (cursor == nullptr) NVM_fatal(1519);
  return NVM_read_tag(tag, nullptr, 0, cursor);
}

int NVM_read_tag(NVM_tag tag, void* buffer, uint32_t size, NVM_cursor* cursor) {
  NVM_lock_hold hold;
  NVM_state& st = NVM_st();
  uint32_t from = 0;
  if (cursor != nullptr && *cursor != nullptr) {
    auto it = st.index.find(*cursor);
    if (it == st.index.end()) return -1;
    // Nothing follows the largest sequence number (the walk must not wrap).
    if (it->second.second == UINT32_MAX) {
      *cursor = nullptr;
      return -1;
    }
    from = it->second.second + 1;
  }
  if (cursor != nullptr) *cursor = nullptr;
  auto entry = st.tags.find(tag);
  if (entry == st.tags.end()) return -1;
  auto& records = entry->second.records;
  for (auto it = records.lower_bound(from); it != records.end(); ++it) {
    const NVM_record& rec = it->second;
    if (rec.deleted) continue;
    if (buffer != nullptr) std::memcpy(buffer, rec.data, std::min<uint32_t>(size, rec.size));
    if (cursor != nullptr) *cursor = rec.data;
    return rec.size;
  }
  return -1;
}

int NVM_set_tag(NVM_tag tag, const void* data, uint32_t size, NVM_cursor* cursor) {
  NVM_lock_hold hold;
  NVM_state& st = NVM_st();
  const NVM_cursor current = cursor != nullptr ? *cursor : nullptr;
  NVM_record* old = nullptr;
  if (current != nullptr) {
    NVM_tag old_tag = 0;
    old = find_record(current, &old_tag, nullptr);
    if (old == nullptr) NVM_fatal(1683);
    if (old_tag != tag) {
      NVM_errlog_printf("NVM Error, trying to replace tag %d with tag %d", old_tag, tag);
      NVM_fatal(1691);
    }
  }
  if (size == 0 || size > NVM_MAX_RECORD) NVM_fatal(1700);
  if (data == nullptr) NVM_fatal(1701);

  bool changed = false;
  const void* stored = nullptr;
  auto entry_it = st.tags.find(tag);
  if (entry_it == st.tags.end()) {
    // First record of a tag never stored: sequence 0.
    if (current != nullptr) NVM_fatal(1709);
    uint8_t* block = NVM_copy_block(data, size, 1713);
    NVM_tag_entry& entry = st.tags[tag];
    entry.last_seq = 0;
    entry.records[0] = NVM_record{block, static_cast<uint16_t>(size), 0};
    st.index[block] = {tag, 0};
    stored = block;
    changed = true;
  } else if (old != nullptr) {
    // Replacing (a deleted record comes back to life).
    const auto key = st.index[current];
    old->deleted = 0;
    if (old->size == size) {
      if (std::memcmp(old->data, data, size) != 0) {
        std::memcpy(old->data, data, size);
        changed = true;
      }
    } else {
      uint8_t* block = NVM_copy_block(data, size, 1774);
      st.index.erase(current);
      plat::mem_free(old->data);
      old->data = block;
      old->size = static_cast<uint16_t>(size);
      st.index[block] = key;
      changed = true;
    }
    stored = old->data;
  } else {
    // Appending after the last sequence number used, also when every
    // earlier record has been deleted and freed.
    NVM_tag_entry& entry = entry_it->second;
    uint8_t* block = NVM_copy_block(data, size, 1786);
    const uint32_t seq = entry.last_seq + 1;
    entry.last_seq = seq;
    entry.records[seq] = NVM_record{block, static_cast<uint16_t>(size), 0};
    st.index[block] = {tag, seq};
    stored = block;
    changed = true;
  }
  if (cursor != nullptr) *cursor = stored;
  if (!changed) return 1;
  NVM_mark_dirty_tag(tag);
  if (NVM_flush_on_set(tag)) NVM_request_flush();
  return 0;
}

void NVM_delete_record(NVM_cursor cursor) {
  if (cursor == nullptr) return;
  NVM_lock_hold hold;
  NVM_state& st = NVM_st();
  auto it = st.index.find(cursor);
  if (it == st.index.end()) NVM_fatal(1089);
  const NVM_tag tag = it->second.first;
  auto entry = st.tags.find(tag);
  if (entry == st.tags.end()) NVM_fatal(1039);
  auto rec = entry->second.records.find(it->second.second);
  if (rec == entry->second.records.end()) NVM_fatal(1046);
  if (rec->second.data != cursor) NVM_fatal(1048);
  rec->second.deleted = 1;
  NVM_mark_dirty_tag(tag);
  if (NVM_flush_on_delete(tag)) NVM_request_flush();
}

uint32_t NVM_get_record_size(NVM_cursor cursor, uint32_t maximum) {
  NVM_lock_hold hold;
  const NVM_record* rec = find_record(cursor, nullptr, nullptr);
  if (rec == nullptr) return 0;
  return std::min<uint32_t>(maximum, rec->size);
}

// The walk goes on from each deleted record: deleted records keep their
// place until the flush.
void NVM_delete_tags(const NVM_tag* tags, int count) {
  NVM_lock_hold hold;
  for (int i = 0; i < count; ++i) {
    NVM_cursor cursor = nullptr;
    while (NVM_get_tag(tags[i], &cursor) >= 0) NVM_delete_record(cursor);
  }
}

void NVM_discard_all(int) {
  NVM_lock_hold hold;
  NVM_state& st = NVM_st();
  for (auto& [tag, entry] : st.tags) {
    for (auto& [seq, rec] : entry.records) plat::mem_free(rec.data);
  }
  st.tags.clear();
  st.index.clear();
  for (uint8_t& d : st.dirty) d = 1;
}
