// The record-table engine (module gdb_rec): packing of field values into
// stored records and back, key comparison, the sorted index with its
// free-slot list, and the operations of kernel/gdb_rec.h.
//
// Index layout: index[0 .. record_count - 1] are the slots in key order;
// index[record_count .. capacity - 1] are the free slots, the next one to
// use first. An insert takes index[record_count]; a delete puts its slot
// back there, so a freed slot is reused first.
//
// Stored records are outside data (they come back from the settings files):
// every read of a stored record is bounded by its size, a field that is not
// in the record reads as empty, and a record that cannot belong to the table
// is dropped at load with an error-log entry.
#include "kernel/gdb_rec.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "kernel/nvm_errlog.h"
#include "kernel/utl_assert.h"
#include "platform/plat_mem.h"
#include "text/syc_intf.h"
#include "text/uni_char.h"
#include "text/uni_cnvt.h"
#include "text/uni_coll.h"

namespace {

constexpr char kModule[] = "gdb_rec";
constexpr uint32_t kPackSize = GDB_RECORD_HEAD + GDB_MAX_FIELD_BYTES;  // 4099

std::atomic<GDB_store_fn> g_store{nullptr};

int store_record(NVM_tag tag, const void* data, uint32_t size, NVM_cursor* cursor) {
  GDB_store_fn fn = g_store.load();
  return fn != nullptr ? fn(tag, data, size, cursor) : NVM_set_tag(tag, data, size, cursor);
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- packing -------------------------------------------------------------------

// Bytes a caller's value takes when stored in a field: texts with their NUL,
// cut to fit as described in the header of this file's packing rules; other
// types exactly the field size. The cut text goes into out (room for size).
//   UTF-16: at most (size rounded down to even) bytes; a text that does not
//           fit keeps (size & ~1) / 2 - 1 characters and the NUL.
//   UTF-8:  at most size bytes; a text that does not fit is cut back to the
//           start of the character holding byte size - 1, where the NUL goes.
uint32_t pack_value(const GDB_field_desc& f, const void* value, uint8_t* out) {
  const uint32_t size = f.size;
  if (f.type == GDB_UTF16) {
    const uint32_t units = size / 2;  // the field's whole units
    if (units == 0) return 0;
    const auto* src = static_cast<const uint8_t*>(value);
    uint32_t n = 0;  // characters before the NUL, when it fits
    bool fits = false;
    for (; n < units; ++n) {
      if (src[2 * n] == 0 && src[2 * n + 1] == 0) {
        fits = true;
        break;
      }
    }
    if (!fits) n = units - 1;
    std::memcpy(out, src, 2 * n);
    out[2 * n] = 0;
    out[2 * n + 1] = 0;
    return 2 * (n + 1);
  }
  if (f.type == GDB_UTF8) {
    if (size == 0) return 0;
    const auto* src = static_cast<const char*>(value);
    uint32_t n = 0;
    while (n < size && src[n] != 0) ++n;
    if (n == size) {
      // Cut back to the start of the character holding byte size - 1.
      n = size - 1;
      for (int back = 0; back < 3 && n > 0 && (static_cast<uint8_t>(src[n]) & 0xC0) == 0x80; ++back) --n;
    }
    std::memcpy(out, src, n);
    out[n] = 0;
    return n + 1;
  }
  std::memcpy(out, value, size);
  return size;
}

// Packs the fields after the 4-byte header of buf (kPackSize bytes). Packing
// stops before the first field that would take the fields past 4095 bytes.
// Answers the record size.
uint32_t pack_record(const GDB_table* t, const void* const* fields, uint16_t slot, uint8_t* buf) {
  put16(buf, slot);
  put16(buf + 2, 0);
  uint32_t used = 0;
  for (int i = 0; i < t->field_count; ++i) {
    const GDB_field_desc& f = t->fields[i];
    // The value is cut into a scratch of the field size first, so that the
    // limit test sees its stored length.
    uint8_t scratch[GDB_MAX_FIELD_BYTES + 2];
    if (f.size > GDB_MAX_FIELD_BYTES) break;
    const uint32_t n = pack_value(f, fields[i], scratch);
    if (used + n > GDB_MAX_FIELD_BYTES) break;
    std::memcpy(buf + GDB_RECORD_HEAD + used, scratch, n);
    used += n;
  }
  return GDB_RECORD_HEAD + used;
}

// ---- unpacking -----------------------------------------------------------------

// One stored field: where it starts in the record's field bytes and how many
// of them it takes; absent when the record ends before it.
struct Span {
  uint32_t offset = 0;
  uint32_t length = 0;
  bool present = false;
  bool terminated = false;  // texts: the NUL lies inside the span
};

// Span of one field at offset of a record's field bytes (avail bytes).
Span field_span(const GDB_field_desc& f, const uint8_t* bytes, uint32_t offset, uint32_t avail) {
  Span s;
  s.offset = offset;
  if (offset >= avail) return s;
  const uint32_t left = avail - offset;
  if (f.type == GDB_UTF16) {
    const uint32_t span = std::min(f.size, left);
    uint32_t k = 0;
    for (; k + 1 < span; k += 2) {
      if (bytes[offset + k] == 0 && bytes[offset + k + 1] == 0) {
        s.length = k + 2;
        s.terminated = true;
        break;
      }
    }
    if (!s.terminated) s.length = span;
    s.present = true;
    return s;
  }
  if (f.type == GDB_UTF8) {
    const uint32_t span = std::min(f.size, left);
    const void* nul = std::memchr(bytes + offset, 0, span);
    if (nul != nullptr) {
      s.length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (bytes + offset)) + 1;
      s.terminated = true;
    } else {
      s.length = span;
    }
    s.present = true;
    return s;
  }
  if (left < f.size) return s;  // cut off inside a fixed field: absent
  s.length = f.size;
  s.present = true;
  return s;
}

// Copies one stored field into a caller buffer of (at least) the field
// size: texts terminated as packing would, absent fields empty (zero).
void copy_field(const GDB_field_desc& f, const uint8_t* bytes, const Span& s, uint8_t* out) {
  if (!s.present) {
    std::memset(out, 0, f.size);
    return;
  }
  if (f.type == GDB_UTF16) {
    if (f.size < 2) {
      std::memset(out, 0, f.size);
      return;
    }
    uint32_t chars = s.terminated ? s.length / 2 - 1 : s.length / 2;
    chars = std::min(chars, (f.size & ~1u) / 2 - 1);
    std::memcpy(out, bytes + s.offset, 2 * chars);
    out[2 * chars] = 0;
    out[2 * chars + 1] = 0;
    return;
  }
  if (f.type == GDB_UTF8) {
    if (f.size == 0) return;
    uint32_t n = s.terminated ? s.length - 1 : s.length;
    if (n >= f.size) {
      n = f.size - 1;
      const uint8_t* src = bytes + s.offset;
      for (int back = 0; back < 3 && n > 0 && (src[n] & 0xC0) == 0x80; ++back) --n;
    }
    std::memcpy(out, bytes + s.offset, n);
    out[n] = 0;
    return;
  }
  std::memcpy(out, bytes + s.offset, f.size);
}

// The field bytes of a stored record (after the header) and their count;
// false when the cursor is no longer a stored record or is shorter than the
// header.
bool record_bytes(NVM_cursor cursor, const uint8_t** bytes, uint32_t* avail) {
  if (cursor == nullptr) return false;
  const uint32_t size = NVM_get_record_size(cursor, kPackSize);
  if (size < GDB_RECORD_HEAD) return false;
  *bytes = static_cast<const uint8_t*>(cursor) + GDB_RECORD_HEAD;
  *avail = size - GDB_RECORD_HEAD;
  return true;
}

// Copies fields first .. last of a stored record into the buffers out[i]
// (out indexed by field number). Walks the fields from the first so each
// starts where the one before ended.
void unpack(const GDB_table* t, int first, int last, NVM_cursor cursor, void* const* out) {
  const uint8_t* bytes = nullptr;
  uint32_t avail = 0;
  if (!record_bytes(cursor, &bytes, &avail)) avail = 0;
  uint32_t offset = 0;
  for (int i = 0; i <= last && i < t->field_count; ++i) {
    const Span s = field_span(t->fields[i], bytes, offset, avail);
    if (i >= first) copy_field(t->fields[i], bytes, s, static_cast<uint8_t*>(out[i]));
    offset = s.present ? offset + s.length : avail;
  }
}

// ---- comparison ---------------------------------------------------------------

template <typename T>
int sign_of_difference(const void* a, const void* b) {
  T x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (y < x ? 1 : 0);
}

// UTF-8 text to UTF-16 in a new block of at most max_chars characters;
// NULL when memory is short.
char16_t* widen(const char* text, uint32_t max_chars) {
  const size_t bytes = (static_cast<size_t>(max_chars) + 1) * sizeof(char16_t);
  auto* out = static_cast<char16_t*>(plat::mem_alloc_zero(bytes));
  if (out == nullptr) return nullptr;
  int written = 0;
  UNI_utf8_to_utf16(text, static_cast<int>(bytes - sizeof(char16_t)), out, &written);
  out[max_chars] = 0;
  return out;
}

// Scratch for one key field's value: the field size, a terminator and
// alignment, zero-filled so a comparison over the field size stays inside.
struct KeyBuf {
  alignas(8) uint8_t bytes[GDB_MAX_FIELD_BYTES + 8];
};

// The keys as they would be stored (texts cut to their field) into bufs;
// so a key longer than its field matches the record it was stored in.
void normalise_keys(const GDB_table* t, const void* const* keys, KeyBuf* bufs) {
  for (int i = 0; i < t->key_count; ++i) {
    const GDB_field_desc& f = t->fields[i];
    std::memset(bufs[i].bytes, 0, f.size + 4);
    pack_value(f, keys[i], bufs[i].bytes);
  }
}

// Compares normalised keys with the stored keys of a record.
int compare_normalised(const GDB_table* t, KeyBuf* given, NVM_cursor cursor) {
  KeyBuf stored[GDB_MAX_KEYS];
  void* out[GDB_MAX_KEYS];
  for (int i = 0; i < t->key_count; ++i) {
    std::memset(stored[i].bytes, 0, t->fields[i].size + 4);
    out[i] = stored[i].bytes;
  }
  unpack(t, 0, t->key_count - 1, cursor, out);
  for (int i = 0; i < t->key_count; ++i) {
    const GDB_field_desc& f = t->fields[i];
    const bool descending = t->key_dirs != nullptr && t->key_dirs[i] != 0;
    const int r = descending ? GDB_field_compare(f.type, stored[i].bytes, given[i].bytes, f.size)
                             : GDB_field_compare(f.type, given[i].bytes, stored[i].bytes, f.size);
    if (r != 0) return r;
  }
  return 0;
}

// Binary search for the first position whose record compares >= the keys;
// true when the record there has equal keys. Lock held.
bool search(const GDB_table* t, KeyBuf* keys, uint16_t* position) {
  if (t->record_count == 0) {
    *position = 0;
    return false;
  }
  uint32_t lo = 0;
  uint32_t hi = t->record_count - 1u;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (compare_normalised(t, keys, t->records[t->index[mid]]) < 1) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  const int r = compare_normalised(t, keys, t->records[t->index[hi]]);
  *position = static_cast<uint16_t>(r > 0 ? hi + 1 : hi);
  return r == 0;
}

// ---- the index -------------------------------------------------------------------

// Puts the free slot at index[record_count] at a sorted position.
void index_insert_free_head(GDB_table* t, uint16_t position) {
  const uint16_t slot = t->index[t->record_count];
  std::memmove(&t->index[position + 1], &t->index[position],
               sizeof(uint16_t) * (t->record_count - position));
  t->index[position] = slot;
  ++t->record_count;
}

// Takes the sorted entry at a position out; its slot becomes the free head.
void index_remove_at(GDB_table* t, uint16_t position) {
  const uint16_t slot = t->index[position];
  std::memmove(&t->index[position], &t->index[position + 1],
               sizeof(uint16_t) * (t->record_count - position - 1));
  --t->record_count;
  t->index[t->record_count] = slot;
}

// Sorted position of a slot; -1 when it is not in the index.
int index_position(const GDB_table* t, uint16_t slot) {
  for (uint16_t i = 0; i < t->record_count; ++i) {
    if (t->index[i] == slot) return i;
  }
  return -1;
}

class TableLock {
 public:
  explicit TableLock(GDB_table* t) : t_(t) { TSK_sem_take(&t_->lock); }
  ~TableLock() { TSK_sem_give(&t_->lock); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
 private:
  GDB_table* t_;
};

void raise(int32_t id, GDB_table* t, const uint16_t* slot) {
  const GDB_report_data data{t, slot};
  SYC_report_with_data(id, &data);
}

bool slot_in_use(const GDB_table* t, uint16_t slot) {
  return slot < t->capacity && t->records[slot] != nullptr;
}

}  // namespace

// ---- comparators -------------------------------------------------------------

int GDB_field_compare(uint8_t type, const void* a, const void* b, uint32_t size) {
  switch (type) {
    case GDB_RAW:
      return std::memcmp(a, b, size);
    case GDB_I8:
      return *static_cast<const int8_t*>(a) - *static_cast<const int8_t*>(b);
    case GDB_I16:
      return sign_of_difference<int16_t>(a, b);
    case GDB_I32:
      return sign_of_difference<int32_t>(a, b);
    case GDB_U8:
      return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
    case GDB_U16:
      return sign_of_difference<uint16_t>(a, b);
    case GDB_U32:
      return sign_of_difference<uint32_t>(a, b);
    case GDB_FLOAT:
      return sign_of_difference<float>(a, b);
    case GDB_UTF16:
      return UNI_str_ncoll(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b),
                           static_cast<int>(size / 2), 1);
    case GDB_UTF8: {
      char16_t* wa = widen(static_cast<const char*>(a), size);
      char16_t* wb = wa != nullptr ? widen(static_cast<const char*>(b), size) : nullptr;
      int r = -1;
      if (wa != nullptr && wb != nullptr) r = UNI_str_ncoll(wa, wb, static_cast<int>(size), 1);
      plat::mem_free(wa);
      plat::mem_free(wb);
      return r;
    }
    default:
      UTL_assert_fatal(kModule, __LINE__);
  }
}

// ---- set-up and load -----------------------------------------------------------

void GDB_rec_set_store_hook(GDB_store_fn fn) { g_store.store(fn); }

void GDB_rec_init_table(GDB_table* table, uint16_t db_id, uint8_t field_count, uint8_t key_count,
                        uint16_t capacity, const GDB_field_desc* descs, const uint8_t* key_dirs,
                        NVM_cursor* records, uint16_t* index, uint8_t owner_byte,
                        uint32_t owner_word, int16_t owner_value, uint8_t unique) {
  if (key_count > GDB_MAX_KEYS) UTL_assert_fatal(kModule, 1741);
  table->field_count = field_count;
  table->key_count = key_count;
  table->first_key = 0;
  table->record_count = 0;
  table->capacity = capacity;
  table->db_id = db_id;
  table->fields = descs;
  table->key_dirs = key_dirs;
  table->records = records;
  table->index = index;
  table->owner_byte = owner_byte;
  table->owner_word = owner_word;
  table->owner_value = owner_value;
  table->unique = unique;
  for (uint16_t s = 0; s < capacity; ++s) {
    records[s] = nullptr;
    index[s] = s;
  }
  TSK_sem_create(&table->lock);
}

void GDB_rec_load(GDB_table* table) {
  TableLock hold(table);
  GDB_table* t = table;
  std::fill(t->records, t->records + t->capacity, nullptr);
  t->record_count = 0;
  NVM_cursor cursor = nullptr;
  for (int size; (size = NVM_get_tag(t->db_id, &cursor)) >= 0;) {
    const char* fault = nullptr;
    uint16_t slot = GDB_NO_SLOT;
    if (static_cast<uint32_t>(size) < GDB_RECORD_HEAD) {
      fault = "shorter than its header";
    } else {
      slot = get16(static_cast<const uint8_t*>(cursor));
      if (slot >= t->capacity) {
        fault = "slot beyond the capacity";
      } else if (t->record_count >= t->capacity) {
        fault = "table full";
      } else if (t->records[slot] != nullptr) {
        fault = "slot taken twice";
      }
    }
    if (fault != nullptr) {
      // The walk goes on from a deleted record: it keeps its place until
      // the store's next flush.
      NVM_errlog_printf("gdb_rec: tag %u: record (slot %u, %d bytes) deleted: %s",
                        static_cast<unsigned>(t->db_id), static_cast<unsigned>(slot), size, fault);
      NVM_delete_record(cursor);
      continue;
    }
    t->records[slot] = cursor;
    // Enter the slot into the index at its key position: the free head is
    // made this slot first.
    KeyBuf keys[GDB_MAX_KEYS];
    void* out[GDB_MAX_KEYS];
    for (int i = 0; i < t->key_count; ++i) out[i] = keys[i].bytes;
    for (int i = 0; i < t->key_count; ++i) std::memset(keys[i].bytes, 0, t->fields[i].size + 4);
    unpack(t, 0, t->key_count - 1, cursor, out);
    uint16_t position = 0;
    search(t, keys, &position);
    t->index[t->record_count] = slot;
    index_insert_free_head(t, position);
  }
  // The free-slot list: every slot without a record, ascending.
  uint16_t n = t->record_count;
  for (uint16_t s = 0; s < t->capacity; ++s) {
    if (t->records[s] == nullptr) t->index[n++] = s;
  }
}

// ---- field buffers ---------------------------------------------------------------

TSK_mem_handle GDB_rec_alloc_fields(GDB_table* table, void** fields) {
  uint32_t total = 0;
  for (int i = 0; i < table->field_count; ++i) total += (table->fields[i].size & ~3u) + 4;
  TSK_mem_handle h = TSK_mem_alloc(total, TSK_MEM_MAY_FAIL);
  if (h == nullptr || TSK_mem_size(h) < total || TSK_mem_lock(h) == nullptr) {
    TSK_mem_free(&h);
    UTL_assert_fatal(kModule, 891);
  }
  auto* p = static_cast<uint8_t*>(TSK_mem_lock(h));
  std::memset(p, 0, total);
  for (int i = 0; i < table->field_count; ++i) {
    fields[i] = p;
    p += (table->fields[i].size & ~3u) + 4;
  }
  return h;
}

void GDB_rec_free_fields(TSK_mem_handle* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  TSK_mem_unlock(*handle);
  TSK_mem_free(handle);
}

// ---- queries ------------------------------------------------------------------------

uint16_t GDB_rec_get_count(GDB_table* table) {
  TableLock hold(table);
  return table->record_count;
}

uint16_t GDB_rec_get_slot(GDB_table* table, uint16_t position) {
  TableLock hold(table);
  return position < table->record_count ? table->index[position] : GDB_NO_SLOT;
}

int GDB_rec_find(GDB_table* table, int mode, const void* const* keys, uint16_t* position) {
  if (mode != 0) return GDB_FAILED;
  KeyBuf given[GDB_MAX_KEYS];
  normalise_keys(table, keys, given);
  TableLock hold(table);
  uint16_t pos = 0;
  const bool found = search(table, given, &pos);
  if (position != nullptr) *position = found ? pos : GDB_NO_SLOT;
  return found ? GDB_OK : GDB_NOT_FOUND;
}

int GDB_rec_compare_keys(GDB_table* table, const void* const* keys, uint16_t slot) {
  KeyBuf given[GDB_MAX_KEYS];
  normalise_keys(table, keys, given);
  TableLock hold(table);
  const NVM_cursor cursor = slot < table->capacity ? table->records[slot] : nullptr;
  return compare_normalised(table, given, cursor);
}

int GDB_rec_read(GDB_table* table, uint16_t slot, void* const* fields) {
  TableLock hold(table);
  if (!slot_in_use(table, slot)) return GDB_EMPTY;
  unpack(table, 0, table->field_count - 1, table->records[slot], fields);
  return GDB_OK;
}

int GDB_rec_read_field(GDB_table* table, uint16_t slot, void* buffer, uint8_t field) {
  TableLock hold(table);
  if (!slot_in_use(table, slot) || field >= table->field_count) return GDB_EMPTY;
  void* out[256] = {};
  out[field] = buffer;
  unpack(table, field, field, table->records[slot], out);
  return GDB_OK;
}

// ---- changes ------------------------------------------------------------------------

int GDB_rec_insert(GDB_table* table, const void* const* fields, uint16_t* slot) {
  GDB_table* t = table;
  uint16_t new_slot = GDB_NO_SLOT;
  int result = GDB_FAILED;
  bool full = false;
  KeyBuf given[GDB_MAX_KEYS];
  normalise_keys(t, fields, given);
  // The packing buffer belongs to this call, so inserts and updates of
  // different tables on different threads never share one.
  auto* buf = static_cast<uint8_t*>(plat::mem_alloc(kPackSize));
  if (buf == nullptr) {
    if (slot != nullptr) *slot = GDB_NO_SLOT;
    return GDB_FAILED;
  }
  {
    TableLock hold(t);
    uint16_t position = 0;
    if (search(t, given, &position) && t->unique) {
      new_slot = t->index[position];
      result = GDB_DUPLICATE;
    } else if (t->record_count == t->capacity) {
      result = GDB_FULL;
    } else {
      const uint16_t free_slot = t->index[t->record_count];
      const uint32_t size = pack_record(t, fields, free_slot, buf);
      index_insert_free_head(t, position);
      NVM_cursor cursor = nullptr;
      store_record(t->db_id, buf, size, &cursor);
      if (cursor != nullptr) {
        t->records[free_slot] = cursor;
        new_slot = free_slot;
        result = GDB_OK;
      } else {
        // The store kept nothing: the slot goes back to the free head.
        index_remove_at(t, position);
      }
    }
    full = t->record_count == t->capacity;
  }
  plat::mem_free(buf);
  if (slot != nullptr) *slot = new_slot;
  if (full) raise(GDB_REPORT_FULL, t, &new_slot);
  if (result == GDB_OK) raise(GDB_REPORT_INSERTED, t, &new_slot);
  return result;
}

int GDB_rec_update(GDB_table* table, uint16_t slot, const void* const* fields) {
  GDB_table* t = table;
  int result = GDB_FAILED;
  KeyBuf given[GDB_MAX_KEYS];
  normalise_keys(t, fields, given);
  auto* buf = static_cast<uint8_t*>(plat::mem_alloc(kPackSize));
  if (buf == nullptr) return GDB_FAILED;
  {
    TableLock hold(t);
    if (!slot_in_use(t, slot)) {
      result = GDB_EMPTY;
    } else {
      const int old_position = index_position(t, slot);
      if (old_position < 0) UTL_assert_fatal(kModule, 1604);
      int new_position = old_position;
      bool moved = false;
      bool refused = false;
      if (compare_normalised(t, given, t->records[slot]) != 0) {
        uint16_t position = 0;
        if (search(t, given, &position) && t->unique) {
          refused = true;
          result = GDB_DUPLICATE;
        } else {
          index_remove_at(t, static_cast<uint16_t>(old_position));
          search(t, given, &position);
          if (t->index[t->record_count] != slot) UTL_assert_fatal(kModule, 1610);
          index_insert_free_head(t, position);
          new_position = position;
          moved = true;
        }
      }
      if (!refused) {
        const uint32_t size = pack_record(t, fields, slot, buf);
        NVM_cursor cursor = t->records[slot];
        store_record(t->db_id, buf, size, &cursor);
        if (cursor != nullptr) {
          t->records[slot] = cursor;
          result = GDB_OK;
        } else if (moved) {
          // The record keeps its old keys: back to its old place.
          index_remove_at(t, static_cast<uint16_t>(new_position));
          index_insert_free_head(t, static_cast<uint16_t>(old_position));
        }
      }
    }
  }
  plat::mem_free(buf);
  if (result == GDB_OK) raise(GDB_REPORT_UPDATED, t, &slot);
  return result;
}

void GDB_rec_delete(GDB_table* table, uint16_t slot) {
  GDB_table* t = table;
  raise(GDB_REPORT_DELETING, t, &slot);
  TableLock hold(t);
  if (slot >= t->capacity) return;
  const int position = index_position(t, slot);
  if (position < 0) return;
  index_remove_at(t, static_cast<uint16_t>(position));
  NVM_delete_record(t->records[slot]);
  t->records[slot] = nullptr;
}
