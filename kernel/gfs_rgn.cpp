// Numbered storage regions over files. States of a region number:
//   absent  -> GFS_rgn_open  -> open with a file (0) or open without one (3);
//   open    -> GFS_rgn_close -> absent, its slot free for the next open.
// The region map gives each present number its slot; of the 32 slots the
// next open takes a free one (closed earlier, else never used). The
// region-table semaphore serialises open and close; each slot's semaphore
// serialises the reads and size queries of its region. Readers look at the
// map without the table semaphore, so its present flags and the slots' file
// handles are atomics.
#include "kernel/gfs_rgn.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "kernel/gfs_local.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_sem.h"
#include "kernel/utl_assert.h"

namespace {

struct GFS_rgn_slot {
  uint8_t read_only = 0;              // the file could only be opened for reading
  uint8_t in_use = 0;
  uint8_t kind = 0;                   // passed to the volume query
  TSK_sem sem;                        // guards reads and size queries
  std::atomic<GFS_handle> file{nullptr};  // null when the file was absent at open
  TSK_mem_handle path = nullptr;      // copy of the path when the file was absent
};

struct GFS_rgn_entry {
  std::atomic<uint8_t> present{0};  // set last on open (release), cleared first on close
  std::atomic<uint8_t> slot{0};
};

struct GFS_rgn_state {
  TSK_sem table_sem;
  std::atomic<bool> ready{false};
  GFS_rgn_entry map[GFS_RGN_COUNT];
  uint8_t used_slots = 0;  // high-water mark of slots ever used
  GFS_rgn_slot slots[GFS_RGN_SLOTS];
};

GFS_rgn_state g_rgn;

// Holds the region-table semaphore and the caller's delete lock for an open
// or close, and gives both back however the block is left.
class TableGuard {
 public:
  TableGuard() { TSK_sem_take(&g_rgn.table_sem); }
  ~TableGuard() {
    if (protected_) TSK_protect_end();
    TSK_sem_give(&g_rgn.table_sem);
  }
  void protect() { protected_ = TSK_protect_begin(); }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;
 private:
  int protected_ = 0;
};

void clear_slot(GFS_rgn_slot& s) {
  s.read_only = 0;
  s.in_use = 0;
  s.kind = 0;  // the semaphore was deleted (its lock block is null)
  s.file.store(nullptr, std::memory_order_relaxed);
  s.path = nullptr;
}

// The extra size a volume adds to a region's allocation: the product of the
// two counts of the volume query, taken only when it answers 0.
uint64_t volume_extra(uint8_t kind) {
  GFS_volume_info vi{};
  if (GFS_get_volume_info(kind, &vi) != GFS_OK) return 0;
  return static_cast<uint64_t>(vi.extra_blocks) * vi.extra_block_size;
}

// The slot of a present region, or null (also for numbers outside 0..254).
GFS_rgn_slot* present_slot(uint32_t n) {
  if (n >= GFS_RGN_COUNT || !g_rgn.ready.load(std::memory_order_acquire)) return nullptr;
  if (!g_rgn.map[n].present.load(std::memory_order_acquire)) return nullptr;
  return &g_rgn.slots[g_rgn.map[n].slot.load(std::memory_order_relaxed)];
}

// Takes the slot semaphore of region n; false when the region went away
// before the semaphore was had (a close running at the same time).
bool take_slot(uint32_t n, GFS_rgn_slot* s) {
  if (TSK_sem_take(&s->sem) != 0) return false;
  if (present_slot(n) != s) {
    TSK_sem_give(&s->sem);
    return false;
  }
  return true;
}

}  // namespace

uint32_t GFS_rgn_fill_count(uint32_t offset, uint32_t length, uint64_t file_size, uint64_t allocated) {
  uint64_t end = std::min<uint64_t>(uint64_t{offset} + length, allocated);
  uint64_t start = std::max<uint64_t>(std::min<uint64_t>(offset, allocated), file_size);
  return end > start ? static_cast<uint32_t>(end - start) : 0;
}

// Files and semaphores still open from an earlier start (tests start the
// layer repeatedly) are given back; everything else is simply cleared.
void GFS_rgn_init() {
  g_rgn.ready.store(false, std::memory_order_release);
  for (GFS_rgn_entry& e : g_rgn.map) {
    e.present.store(0, std::memory_order_relaxed);
    e.slot.store(0, std::memory_order_relaxed);
  }
  g_rgn.used_slots = 0;
  for (GFS_rgn_slot& s : g_rgn.slots) {
    if (GFS_handle f = s.file.load(std::memory_order_relaxed)) GFS_close(f);
    if (s.in_use) TSK_sem_delete(&s.sem);
    clear_slot(s);
  }
  TSK_sem_create(&g_rgn.table_sem);
  g_rgn.ready.store(true, std::memory_order_release);
}

int GFS_rgn_open(uint8_t kind, uint32_t n, const char16_t* path) {
  if (n >= GFS_RGN_COUNT || !path || !g_rgn.ready.load(std::memory_order_acquire)) return GFS_RGN_FAILED;
  {
    TableGuard guard;
    if (g_rgn.map[n].present.load(std::memory_order_relaxed)) return GFS_RGN_ALREADY_OPEN;
    int slot = -1;
    for (int i = 0; i < g_rgn.used_slots && slot < 0; ++i)
      if (!g_rgn.slots[i].in_use) slot = i;
    if (slot < 0 && g_rgn.used_slots < GFS_RGN_SLOTS) slot = g_rgn.used_slots;
    if (slot >= 0) {
      guard.protect();
      GFS_rgn_slot& s = g_rgn.slots[slot];
      s.kind = kind;
      s.read_only = 0;
      s.path = nullptr;
      g_rgn.map[n].slot.store(static_cast<uint8_t>(slot), std::memory_order_relaxed);

      GFS_handle file = nullptr;
      int err = GFS_open(path, GFS_OPEN_READ | GFS_OPEN_WRITE, &file);
      if (err != GFS_OK) {
        s.read_only = 1;
        err = GFS_open(path, GFS_OPEN_READ, &file);
      }
      if (err != GFS_OK && err != GFS_ERR_NOT_FOUND && err != GFS_ERR_NO_PATH) return GFS_RGN_FAILED;
      if (err != GFS_OK) {
        s.read_only = 0;
        s.path = gfs_local::new_text(path, TSK_MEM_GLOBAL);
      }
      s.file.store(file, std::memory_order_relaxed);
      TSK_sem_create(&s.sem);
      if (slot == g_rgn.used_slots) ++g_rgn.used_slots;
      s.in_use = 1;
      g_rgn.map[n].present.store(1, std::memory_order_release);
      return err == GFS_OK ? GFS_RGN_OPENED : GFS_RGN_NO_FILE;
    }
  }
  // Every slot is in use: the table semaphore is given back before the
  // report, which does not return for a fatal assertion.
  UTL_assert_report("gfs_rgn", 373, UTL_ASSERT_FATAL);
  return GFS_RGN_FAILED;
}

void GFS_rgn_close(uint32_t n) {
  if (n >= GFS_RGN_COUNT || !g_rgn.ready.load(std::memory_order_acquire)) return;
  TableGuard guard;
  if (!g_rgn.map[n].present.load(std::memory_order_relaxed)) return;
  guard.protect();
  g_rgn.map[n].present.store(0, std::memory_order_release);
  GFS_rgn_slot& s = g_rgn.slots[g_rgn.map[n].slot.load(std::memory_order_relaxed)];
  TSK_sem_take(&s.sem);
  if (GFS_handle f = s.file.exchange(nullptr)) GFS_close(f);
  if (s.path) TSK_mem_free(&s.path);
  TSK_sem_give(&s.sem);
  TSK_sem_delete(&s.sem);
  clear_slot(s);
}

void GFS_rgn_close_all() {
  for (uint32_t n = 0; n < GFS_RGN_COUNT; ++n) GFS_rgn_close(n);
}

// Reads the file's bytes, then fills with 0xFF the part of the request that
// lies between the end of the file and the allocated size. The fill follows
// only a read that delivered every file byte asked for, so it never lands
// where file data belongs.
uint32_t GFS_rgn_read(uint32_t n, uint32_t offset, uint32_t length, void* buffer) {
  GFS_rgn_slot* s = present_slot(n);
  if (!s || !buffer || !take_slot(n, s)) return 0;
  GFS_handle file = s->file.load(std::memory_order_relaxed);
  uint32_t got = 0;
  if (file) {
    bool placed = GFS_tell(file) == offset || GFS_seek(file, offset, 0, GFS_SEEK_SET) == GFS_OK;
    if (placed) got = GFS_read(file, buffer, length);
  }
  GFS_file_info info{};
  if (file) GFS_get_file_info(file, &info);
  uint32_t filled = 0;
  if (uint64_t{offset} + length > info.size) {
    uint64_t allocated = uint64_t{info.block_count} * 512 + volume_extra(s->kind);
    uint64_t file_part = offset < info.size ? info.size - offset : 0;
    if (got == file_part) {
      filled = GFS_rgn_fill_count(offset, length, info.size, allocated);
      std::memset(static_cast<unsigned char*>(buffer) + got, 0xFF, filled);
    }
  }
  TSK_sem_give(&s->sem);
  return got + filled;
}

uint64_t GFS_rgn_get_size(uint32_t n, int exact) {
  GFS_rgn_slot* s = present_slot(n);
  if (!s || !take_slot(n, s)) return 0;
  uint64_t size = 0;
  GFS_handle file = s->file.load(std::memory_order_relaxed);
  GFS_file_info info{};
  if (file && GFS_get_file_info(file, &info) == GFS_OK)
    size = exact ? info.size : uint64_t{info.block_count} * 512 + volume_extra(s->kind);
  TSK_sem_give(&s->sem);
  return size;
}

GFS_handle GFS_rgn_get_file(uint32_t n) {
  GFS_rgn_slot* s = present_slot(n);
  return s ? s->file.load(std::memory_order_acquire) : nullptr;
}
