// The container's sector cache and module state. Each cache entry holds one
// 512-byte image sector keyed by (sector, slot), hashed by the sector's low
// bits, and sits on exactly one of three lists:
//   free    - holds nothing;
//   in use  - one or more handles (or a directory walk) hold it;
//   idle    - valid but unused, most recently released first.
// A miss takes a free entry, else the least recently released idle one (it
// leaves its hash chain), else fails. Every function here runs under the
// container lock.
#include <cstring>

#include "map/files/fil_local.h"

namespace {

enum : uint8_t { kOnNone = 0, kOnFree = 1, kOnInUse = 2, kOnIdle = 3 };

FIL_list& list_of(FIL_container& c, uint8_t which) {
  return which == kOnFree ? c.free_list : which == kOnInUse ? c.in_use : c.idle;
}

void unlink(FIL_container& c, FIL_cache_entry* e) {
  if (e->list == kOnNone) return;
  FIL_list& l = list_of(c, e->list);
  (e->prev ? e->prev->next : l.head) = e->next;
  (e->next ? e->next->prev : l.tail) = e->prev;
  e->next = e->prev = nullptr;
  --l.count;
  e->list = kOnNone;
}

void push_front(FIL_container& c, FIL_cache_entry* e, uint8_t which) {
  FIL_list& l = list_of(c, which);
  e->prev = nullptr;
  e->next = l.head;
  (l.head ? l.head->prev : l.tail) = e;
  l.head = e;
  ++l.count;
  e->list = which;
}

uint32_t bucket_of(const FIL_container& c, uint32_t sector) { return sector & ((1u << c.hash_bits) - 1); }

void hash_remove(FIL_container& c, FIL_cache_entry* e) {
  if (e->sector == FIL_NO_SECTOR || !c.buckets) return;
  FIL_cache_entry** p = &c.buckets[bucket_of(c, e->sector)];
  while (*p && *p != e) p = &(*p)->hash_next;
  if (*p) *p = e->hash_next;
  e->hash_next = nullptr;
  e->sector = FIL_NO_SECTOR;
}

FIL_cache_entry* hash_find(FIL_container& c, uint32_t sector, uint16_t slot) {
  if (!c.buckets) return nullptr;
  for (FIL_cache_entry* e = c.buckets[bucket_of(c, sector)]; e; e = e->hash_next)
    if (e->sector == sector && e->slot == slot) return e;
  return nullptr;
}

// Makes the entry free (it must have no users).
void make_free(FIL_container& c, FIL_cache_entry* e) {
  unlink(c, e);
  hash_remove(c, e);
  e->users = 0;
  push_front(c, e, kOnFree);
}

}  // namespace

FIL_container& fil_state() {
  static FIL_container* c = new FIL_container();  // lives for the program
  return *c;
}

plat::CriticalSection& fil_lock() {
  static plat::CriticalSection* cs = new plat::CriticalSection();
  return *cs;
}

uint32_t FIL_cache_entry_size() { return sizeof(FIL_cache_entry); }

void FIL_cache_setup(FIL_cache_entry* entries, uint32_t count, uint8_t* buffer_area, uint32_t hash_bits,
                     FIL_cache_entry** buckets) {
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  c.entries = entries;
  c.entry_count = entries ? count : 0;
  c.hash_bits = hash_bits;
  c.buckets = buckets;
  for (uint32_t i = 0; i < c.entry_count; ++i) {
    std::memset(&entries[i], 0, sizeof(FIL_cache_entry));
    entries[i].sector = FIL_NO_SECTOR;
    entries[i].buffer = buffer_area ? buffer_area + size_t(i) * FIL_SECTOR : nullptr;
  }
}

void FIL_reset() {
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  std::memset(c.disks, 0, sizeof c.disks);
  std::memset(c.files, 0, sizeof c.files);
  std::memset(c.dircache, 0, sizeof c.dircache);
  c.dircache_clock = 0;
  c.free_list = c.in_use = c.idle = FIL_list{};
  if (c.buckets) std::memset(c.buckets, 0, sizeof(FIL_cache_entry*) << c.hash_bits);
  for (uint32_t i = c.entry_count; i-- > 0;) {
    FIL_cache_entry* e = &c.entries[i];
    e->list = kOnNone;
    e->hash_next = nullptr;
    e->sector = FIL_NO_SECTOR;
    e->users = 0;
    push_front(c, e, kOnFree);
  }
}

void FIL_delete_lock() {
  // The lock object lives for the program; nothing is left to delete. The
  // hook exists so that power-down mirrors FIL_reset's creation.
}

int fil_cache_acquire(int slot, uint32_t image_sector, FIL_cache_entry** out) {
  FIL_container& c = fil_state();
  *out = nullptr;
  FIL_cache_entry* e = hash_find(c, image_sector, static_cast<uint16_t>(slot));
  if (e) {
    ++c.stats.cache_hits;
  } else {
    ++c.stats.cache_misses;
    e = c.free_list.head ? c.free_list.head : c.idle.tail;
    if (!e || !e->buffer) return FIL_ERR;
    unlink(c, e);
    hash_remove(c, e);
    int rc = FIL_ERR;
    try {
      rc = FIL_disk_read(slot, image_sector, e->buffer, FIL_SECTOR);
    } catch (...) {
      // A task ended during the read's retries: the entry goes back free.
      push_front(c, e, kOnFree);
      throw;
    }
    if (rc != FIL_OK) {
      // Nothing half-read stays findable.
      push_front(c, e, kOnFree);
      return rc;
    }
    e->sector = image_sector;
    e->slot = static_cast<uint16_t>(slot);
    e->users = 0;
    FIL_cache_entry** b = &c.buckets[bucket_of(c, image_sector)];
    e->hash_next = *b;
    *b = e;
  }
  if (e->users++ == 0) {
    unlink(c, e);
    push_front(c, e, kOnInUse);
  }
  *out = e;
  return FIL_OK;
}

void fil_cache_put(FIL_cache_entry* e) {
  if (!e) return;
  FIL_container& c = fil_state();
  if (e->users > 0 && --e->users == 0) {
    unlink(c, e);
    if (e->sector == FIL_NO_SECTOR)
      push_front(c, e, kOnFree);
    else
      push_front(c, e, kOnIdle);
  }
}

void fil_cache_drop_slot(int slot) {
  FIL_container& c = fil_state();
  for (uint32_t i = 0; i < c.entry_count; ++i) {
    FIL_cache_entry* e = &c.entries[i];
    if (e->sector != FIL_NO_SECTOR && e->slot == slot && e->users == 0) make_free(c, e);
  }
}

int FIL_get_sector(FIL_file* f, uint32_t sector, bool read) {
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  FIL_release_sector(f, false);
  if (f->disk >= FIL_DISK_COUNT) return FIL_ERR;
  const FIL_disk& d = c.disks[f->disk];
  const uint64_t abs = uint64_t(d.first_sector) + sector;
  if (abs >= FIL_NO_SECTOR) return FIL_ERR;
  // Read-only container: every sector handed out is read, so no entry is
  // ever keyed to a sector it does not hold.
  (void)read;
  FIL_cache_entry* e = nullptr;
  int rc = fil_cache_acquire(d.slot, static_cast<uint32_t>(abs), &e);
  if (rc != FIL_OK) return rc;
  f->cache_entry = e;
  f->buffer = e->buffer;
  f->current_sector = static_cast<uint32_t>(abs);
  return FIL_OK;
}

int FIL_release_sector(FIL_file* f, bool write) {
  plat::CsGuard g(fil_lock());
  if (!f->buffer) return FIL_OK;
  if (write) return FIL_write_sector(f);
  fil_cache_put(f->cache_entry);
  f->cache_entry = nullptr;
  f->buffer = nullptr;
  f->flags &= static_cast<uint8_t>(~FIL_FLAG_CHANGED);
  return FIL_OK;
}

void FIL_get_stats(FIL_stats* out) {
  plat::CsGuard g(fil_lock());
  *out = fil_state().stats;
}

void FIL_reset_stats() {
  plat::CsGuard g(fil_lock());
  fil_state().stats = FIL_stats{};
}

void FIL_cache_counts(uint32_t* free_count, uint32_t* in_use, uint32_t* idle) {
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  if (free_count) *free_count = c.free_list.count;
  if (in_use) *in_use = c.in_use.count;
  if (idle) *idle = c.idle.count;
}

bool FIL_cache_holds(int slot, uint32_t image_sector) {
  plat::CsGuard g(fil_lock());
  return hash_find(fil_state(), image_sector, static_cast<uint16_t>(slot)) != nullptr;
}
