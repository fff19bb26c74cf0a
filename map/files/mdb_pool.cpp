// The fixed-size record pool over a caller's block, the string hash, the
// 4-bit table look-up and the memory-handle slot release (see mdb_pool.h).
#include "map/files/mdb_pool.h"

#include <algorithm>
#include <cstring>

#include "map/files/mdb_subfile.h"

namespace {

// The two chain words of record n: word 0 the previous free record, word 1
// the next. Records need not be aligned, so the words are copied.
uint32_t word(const MDB_pool* p, uint32_t n, int w) {
  uint32_t v;
  std::memcpy(&v, p->memory + size_t{n} * p->record_size + 4u * w, 4);
  return v;
}
void set_word(MDB_pool* p, uint32_t n, int w, uint32_t v) {
  std::memcpy(p->memory + size_t{n} * p->record_size + 4u * w, &v, 4);
}

bool in_use(const MDB_pool* p, uint32_t n) { return (p->memory[n / 8] >> (n % 8)) & 1; }
void mark(MDB_pool* p, uint32_t n, bool used) {
  const auto bit = static_cast<uint8_t>(1u << (n % 8));
  if (used)
    p->memory[n / 8] |= bit;
  else
    p->memory[n / 8] &= static_cast<uint8_t>(~bit);
}

void note_low_water(MDB_pool* p) { p->low_water = std::min(p->low_water, p->free_count); }

}  // namespace

int MDB_pool_init(MDB_pool* pool, void* memory, uint32_t byte_size, uint32_t record_size) {
  *pool = MDB_pool{};
  const uint32_t r = std::max<uint32_t>(record_size, 8);
  if (byte_size / 2 < r) return MDB_POOL_TOO_SMALL;
  if (memory == nullptr) return MDB_POOL_NO_MEMORY;
  const uint32_t n = byte_size / r;
  const uint32_t bitmap_bytes = (n + 7) / 8;
  const uint32_t f = (bitmap_bytes + r - 1) / r;
  pool->memory = static_cast<uint8_t*>(memory);
  pool->byte_size = byte_size;
  pool->record_size = r;
  pool->record_count = n;
  pool->first_usable = f;
  pool->free_count = pool->low_water = n - f;

  std::memset(pool->memory, 0, size_t{f} * r);
  for (uint32_t k = 0; k < f; ++k) mark(pool, k, true);
  for (uint32_t k = f; k < n; ++k) {
    set_word(pool, k, 0, k == f ? 0 : k - 1);
    set_word(pool, k, 1, k + 1 < n ? k + 1 : 0);
  }
  pool->head = f < n ? f : 0;
  return MDB_POOL_OK;
}

void* MDB_pool_alloc(MDB_pool* pool) {
  const uint32_t n = pool->head;
  if (n == 0) return nullptr;
  mark(pool, n, true);
  const uint32_t next = word(pool, n, 1);
  pool->head = next;
  if (next != 0) set_word(pool, next, 0, 0);
  --pool->free_count;
  note_low_water(pool);
  return pool->memory + size_t{n} * pool->record_size;
}

// Only addresses of the pool's own records after the bitmap are given back:
// anything else would chain foreign memory, or the bitmap itself, into the
// free list. An empty chain has head 0, whose first word is bitmap bytes and
// is therefore left untouched.
uint32_t MDB_pool_free(MDB_pool* pool, const void* record) {
  if (pool->memory == nullptr || record == nullptr) return 0;
  const auto base = reinterpret_cast<uintptr_t>(pool->memory);
  const auto at = reinterpret_cast<uintptr_t>(record);
  const uintptr_t first = base + uintptr_t{pool->first_usable} * pool->record_size;
  const uintptr_t end = base + uintptr_t{pool->record_count} * pool->record_size;
  if (at < first || at >= end) return 0;
  const auto n = static_cast<uint32_t>((at - base) / pool->record_size);
  if (!in_use(pool, n)) return n;
  set_word(pool, n, 0, 0);
  set_word(pool, n, 1, pool->head);
  if (pool->head != 0) set_word(pool, pool->head, 0, n);
  pool->head = n;
  ++pool->free_count;
  mark(pool, n, false);
  return n;
}

int MDB_pool_truncate(MDB_pool* pool, uint32_t new_byte_size) {
  if (new_byte_size > pool->byte_size) return MDB_POOL_NO_MEMORY;
  if (pool->record_size == 0) return MDB_POOL_TOO_SMALL;
  const uint32_t b = new_byte_size / pool->record_size;
  const uint32_t used = pool->record_count - pool->free_count;
  if (b < used) return MDB_POOL_TOO_SMALL;
  for (uint32_t k = b; k < pool->record_count; ++k)
    if (in_use(pool, k)) return MDB_POOL_TOO_SMALL;

  // Unlink every free record at or beyond the new end. The walk is bounded
  // by the record count, so a chain broken by a stray write cannot loop.
  uint32_t removed = 0;
  uint32_t cur = pool->head;
  for (uint32_t steps = 0; cur != 0 && steps < pool->record_count; ++steps) {
    const uint32_t next = word(pool, cur, 1);
    if (cur >= b) {
      const uint32_t prev = word(pool, cur, 0);
      if (cur == pool->head) {
        pool->head = next;
        if (next != 0) set_word(pool, next, 0, 0);
      } else {
        if (prev != 0) set_word(pool, prev, 1, next);
        if (next != 0) set_word(pool, next, 0, prev);
      }
      ++removed;
    }
    cur = next;
  }
  pool->byte_size = new_byte_size;
  pool->free_count -= std::min(removed, pool->free_count);
  pool->record_count = b;
  note_low_water(pool);
  return MDB_POOL_OK;
}

uint32_t MDB_hash_string(const char* text) {
  uint32_t h = 5381;
  if (text == nullptr) return h;
  for (const char* p = text; *p; ++p) h = h * 33 + static_cast<uint8_t>(*p);
  return h;
}

uint8_t MDB_nibble_lookup(const MDB_nibble_tables* tables, void* sf_ptr, uint32_t sf_mode, uint32_t key,
                          int table) {
  if (tables == nullptr || table < 0 || table > 2) return 0;
  const MDB_nibble_table& t = tables->table[table];
  const uint32_t w = t.width & 0x1F;
  const uint32_t mask = w == 31 ? 0xFFFFFFFFu : w == 0 ? 0x7FFFFFu : (1u << (w + 1)) - 1;
  const uint32_t k = key & mask;
  const uint32_t pos = k / 2;
  if (pos >= t.size) return 0;
  uint8_t byte = 0;
  if (t.mem != nullptr) {
    // A loaded table shorter than its stated size answers 0 past its end.
    if (pos >= TSK_mem_size(t.mem)) return 0;
    const auto* data = static_cast<const uint8_t*>(TSK_mem_lock(t.mem));
    byte = data[pos];
    TSK_mem_unlock(t.mem);
  } else {
    const uint64_t at = uint64_t{t.offset} + pos;
    if (at > 0x7FFFFFFFu) return 0;
    if (MDB_subfile_read(sf_ptr, sf_mode, static_cast<int32_t>(at), &byte, 1) != 0) return 0;
  }
  return k % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : byte;
}

void MDB_release_slot(MDB_mem_slots* record, int slot) {
  if (record == nullptr || slot < 0 || slot > 2) return;
  TSK_mem_free(&record->slot[slot]);
}
