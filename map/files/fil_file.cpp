// Container file handles: opening a sub-file of a mounted disk by name,
// reading it sector by sector through the sector cache, the direct read
// span for the bit readers, and closing. A file's sectors are found through
// its directory entries (one entry per 240 blocks), or, on a disk whose
// files all lie in consecutive blocks, from its first block alone.
#include <algorithm>
#include <cstring>

#include "kernel/nvm_errlog.h"
#include "map/files/fil_local.h"

namespace {

// Opens files stored on a mounted disk and reads them through the shared sector cache. FIL_open
// parses a "disk:name" text, finds the file's part 0 directory entry through fil_dir_lookup_at and
// takes the size and starting point from that entry. FIL_read and FIL_get_read_span both call
// FIL_load_file_sector, which maps a file sector to a partition sector. On a contiguous disk it
// adds the sector to the first block. On other disks it looks up the directory entry for that part
// and its block table, and takes a shortcut when the new sector lies in the block already
// buffered. Writing is refused, and handles come from a fixed table released by FIL_close or
// fil_close_slot_files.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The first handle that is not open, zeroed and flagged open.
FIL_file* file_alloc() {
  // Returns null when every handle in the table is open. Callers hold fil_lock, since nothing here
  // locks.
  for (FIL_file& f : fil_state().files) {
    if (f.flags & FIL_FLAG_OPEN) continue;
    std::memset(&f, 0, sizeof f);
    f.flags = FIL_FLAG_OPEN;
    f.first_entry = FIL_NO_ENTRY;
    f.buffered_sector = FIL_NO_SECTOR;
    return &f;
  }
  return nullptr;
}

// Gives the handle back: its sector released, the open flag cleared.
void file_release(FIL_file* f) {
  // Any held sector is released without being written back.
  FIL_release_sector(f, false);
  f->flags = 0;
  f->buffered_sector = FIL_NO_SECTOR;
}

// Only digits, capital letters, '?' and '_' are allowed. Lowercase letters are raised to capitals
// before this check, and '?' acts as a wildcard in name_matches.
bool name_char(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '?' || c == '_'; }

// "K:NAME.EXT": disk index (<= 3 digits, below 396), then an 8.3 name in
// capitals; false for anything else.
bool parse_name(const char* text, uint16_t* disk, char name[11]) {
  if (!text) return false;
  const char* p = text;
  uint32_t n = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 3) return false;
    n = n * 10 + static_cast<uint32_t>(*p++ - '0');
  }
  if (digits == 0 || *p++ != ':' || n >= FIL_DISK_COUNT) return false;
  // The 11-byte name is padded with spaces. For example, "2:abc.de" gives disk 2 and "ABC     DE
  // ". An empty base name is accepted, as in "2:.X".
  std::memset(name, ' ', 11);
  int len = 0;
  for (; *p && *p != '.'; ++p) {
    char c = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
    if (len >= 8 || !name_char(c)) return false;
    name[len++] = c;
  }
  if (*p == '.') {
    ++p;
    len = 0;
    for (; *p; ++p) {
      char c = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
      if (len >= 3 || !name_char(c)) return false;
      name[8 + len++] = c;
    }
  }
  *disk = static_cast<uint16_t>(n);
  return true;
}

// Holds a directory sector of the disk (partition-relative) for reading.
int hold_dir_sector(const FIL_disk& d, uint32_t rel, FIL_cache_entry** e) {
  // As with fil_disk's read_rel, the sum is formed in 64 bits to catch sectors past the 32-bit
  // range. A successful acquire must be paired with fil_cache_put.
  const uint64_t abs = uint64_t(d.first_sector) + rel;
  if (abs >= FIL_NO_SECTOR) return FIL_ERR;
  return fil_cache_acquire(d.slot, static_cast<uint32_t>(abs), e);
}

}  // namespace

void fil_close_slot_files(int slot) {
  // Matches the disk index layout slot + FIL_SLOT_COUNT * partition, so handles on every partition
  // of the slot are closed.
  for (FIL_file& f : fil_state().files)
    if ((f.flags & FIL_FLAG_OPEN) && f.disk % FIL_SLOT_COUNT == slot) file_release(&f);
}

int FIL_write_sector(FIL_file* f) {
  (void)f;
  return FIL_ERR;
}

int FIL_open(FIL_file** out, const char* name, uint16_t start) {
  if (out) *out = nullptr;
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  FIL_file* f = file_alloc();
  if (!f) return FIL_ERR;
  uint16_t disk = 0;
  // parse_name rejects disk numbers at or above FIL_DISK_COUNT before disks[disk] is indexed.
  if (!out || !parse_name(name, &disk, f->name) || !c.disks[disk].mounted) {
    file_release(f);
    return FIL_ERR;
  }
  const FIL_disk& d = c.disks[disk];
  f->disk = disk;
  uint32_t found = 0;
  // The first entry is searched as part 0. FIL_NO_ENTRY as start means search from the directory's
  // first sector.
  int rc = fil_dir_lookup_at(disk, f->name, start == FIL_NO_ENTRY ? d.dir_start : start, 0, false, &found);
  if (rc != FIL_OK) {
    file_release(f);
    return rc;
  }
  FIL_cache_entry* e = nullptr;
  rc = hold_dir_sector(d, found, &e);
  if (rc != FIL_OK) {
    file_release(f);
    return rc;
  }
  // The stored name replaces the pattern, so a wildcard open is pinned to the file actually found.
  // Later part lookups and cache keys use this exact name.
  std::memcpy(f->name, e->buffer + 1, 11);
  f->flags = static_cast<uint8_t>(FIL_FLAG_OPEN | (e->buffer[16] & FIL_FLAG_DIR_MASK));
  f->size = le32(e->buffer + 12);
  f->position = 0;
  f->first_entry = static_cast<uint16_t>(found);
  f->start = found;
  // On a contiguous disk, start becomes the partition sector of the file's first block. Otherwise
  // it stays the directory index.
  if (d.flags & FIL_DISK_CONTIGUOUS) f->start = uint32_t(le16(e->buffer + 32)) << d.block_shift;
  fil_cache_put(e);
  *out = f;
  return FIL_OK;
}

int FIL_load_file_sector(FIL_file* f, uint32_t file_sector) {
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  if (f->disk >= FIL_DISK_COUNT) return FIL_ERR;
  const FIL_disk& d = c.disks[f->disk];
  if (!d.mounted) return FIL_ERR;
  const uint32_t prev = f->buffered_sector;
  const uint32_t prev_rel = f->current_sector - d.first_sector;
  // buffered_sector is cleared before the release, so a failed release or lookup never leaves the
  // handle claiming a sector it does not hold.
  f->buffered_sector = FIL_NO_SECTOR;
  // A changed sector is written back on release, as FIL_FLAG_CHANGED requests.
  int rc = FIL_release_sector(f, (f->flags & FIL_FLAG_CHANGED) != 0);
  if (rc != FIL_OK) return rc;

  uint64_t rel;
  if (d.flags & FIL_DISK_CONTIGUOUS) {
    rel = uint64_t(f->start) + file_sector;
  } else {
    const uint32_t part = file_sector / d.sectors_per_entry;
    const uint32_t s = file_sector % d.sectors_per_entry;
    // Shortcut: if the previous sector lies in the same entry and the same block, the offset is
    // applied directly. For example, with 8 sectors per block, moving from file sector 10 to 13
    // stays in block 1, so rel = prev_rel + 3.
    if (prev != FIL_NO_SECTOR && prev / d.sectors_per_entry == part &&
        ((prev % d.sectors_per_entry) >> d.block_shift) == (s >> d.block_shift)) {
      rel = uint64_t(prev_rel) + file_sector - prev;
    } else {
      if (part > 0xFF) return FIL_ERR;  // parts are numbered by one byte
      uint32_t found = 0;
      // The part's entry is expected near first_entry + part. With restart, that index is tried
      // first, and then the whole directory is scanned.
      rc = fil_dir_lookup_at(f->disk, f->name, uint32_t(f->first_entry) + part, static_cast<uint16_t>(part), true,
                             &found);
      // A missing part goes to FIL_dir_create_entry, whose result depends on FIL_write_sector.
      if (rc == FIL_ERR_NOT_FOUND) return FIL_dir_create_entry(f, static_cast<uint16_t>(part));
      if (rc != FIL_OK) return rc;
      FIL_cache_entry* e = nullptr;
      rc = hold_dir_sector(d, found, &e);
      if (rc != FIL_OK) return rc;
      const uint16_t block = le16(e->buffer + 32 + 2 * (s >> d.block_shift));
      fil_cache_put(e);
      // A missing block would have to be allocated and written: refused.
      if (block == FIL_NO_BLOCK) return FIL_ERR;
      // For example, with block_shift 3 and s = 21, the block table slot is 2 and the offset
      // within the block is 5. If that block is 100, rel = 5 + 800 = 805.
      rel = (s & d.block_mask) + (uint64_t(block) << d.block_shift);
    }
  }
  // Sectors outside the partition's blocks belong to nothing in this file.
  if (rel >= (uint64_t(d.blocks) << d.block_shift)) return FIL_ERR;
  rc = FIL_get_sector(f, static_cast<uint32_t>(rel), true);
  if (rc != FIL_OK) return rc;
  f->buffered_sector = file_sector;
  return FIL_OK;
}

int FIL_read(FIL_file* f, void* buffer, uint32_t count) {
  plat::CsGuard g(fil_lock());
  if (!f || !(f->flags & FIL_FLAG_OPEN)) return FIL_ERR;
  // A read that would run past the end fails as a whole before any byte is copied. A count of 0
  // succeeds even with a null buffer.
  if (uint64_t(f->position) + count > f->size) return FIL_ERR_PAST_END;
  if (count > 0 && !buffer) {
    NVM_errlog_printf(
        "Failed memcpy of %d bytes to sector buffer at 0x%08X from offset %d on disk %d. "
        "The global sector buffer address is 0x%08X with %d buffers.",
        static_cast<int>(count), 0u, static_cast<int>(f->position), f->disk,
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(fil_state().entries ? fil_state().entries[0].buffer
                                                                                 : nullptr)),
        FIL_CACHE_ENTRIES);
    return FIL_ERR;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  // If a sector load fails partway through, the bytes already copied stay in the buffer and
  // position has already moved past them.
  while (count > 0) {
    const uint32_t fs = f->position / FIL_SECTOR;
    if (f->buffered_sector != fs || !f->buffer) {
      const int rc = FIL_load_file_sector(f, fs);
      if (rc != FIL_OK) return rc;
    }
    const uint32_t off = f->position % FIL_SECTOR;
    const uint32_t n = std::min(FIL_SECTOR - off, count);
    std::memcpy(out, f->buffer + off, n);
    out += n;
    f->position += n;
    count -= n;
  }
  return FIL_OK;
}

// Gives direct access to the buffered sector at the current position without advancing it. For
// example, at position 700 of a 1000-byte file, off is 188, *index is 189 and the span is min(324,
// 300) = 300.
uint32_t FIL_get_read_span(FIL_file* f, const uint8_t** ptr, uint32_t* index) {
  *ptr = nullptr;
  if (index) *index = 0;
  // The result is 0 both at the end of the file and when the sector cannot be loaded, with *ptr
  // null in both cases.
  if (!f || !(f->flags & FIL_FLAG_OPEN) || f->position >= f->size) return 0;
  const uint32_t fs = f->position / FIL_SECTOR;
  if (f->buffered_sector != fs || !f->buffer) {
    plat::CsGuard g(fil_lock());
    if (FIL_load_file_sector(f, fs) != FIL_OK) return 0;
  }
  const uint32_t off = f->position % FIL_SECTOR;
  *ptr = f->buffer + off;
  if (index) *index = off + 1;
  return std::min(FIL_SECTOR - off, f->size - f->position);
}

int FIL_close(FIL_file* f) {
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  if (!f || !(f->flags & FIL_FLAG_OPEN)) return FIL_ERR;
  f->buffered_sector = FIL_NO_SECTOR;
  int result = FIL_release_sector(f, (f->flags & FIL_FLAG_CHANGED) != 0);
  if (!(f->flags & FIL_FLAG_READ_ONLY) && f->first_entry != FIL_NO_ENTRY && f->disk < FIL_DISK_COUNT &&
      c.disks[f->disk].mounted) {
    // A size that differs from the directory's would have to be written back.
    const FIL_disk& d = c.disks[f->disk];
    uint32_t found = 0;
    // The file's part 0 entry is searched again from the directory start, and its stored size is
    // compared with the handle's size.
    if (fil_dir_find(f->disk, f->name, d.dir_start, 0, false, &found) == FIL_OK) {
      FIL_cache_entry* e = nullptr;
      if (hold_dir_sector(d, found, &e) == FIL_OK) {
        const bool differs = le32(e->buffer + 12) != f->size;
        fil_cache_put(e);
        // Only a close that has succeeded so far tries the write-back. FIL_write_sector returns
        // FIL_ERR, so a changed size makes the close fail.
        if (differs && result == FIL_OK) result = FIL_write_sector(f);
      }
    }
  }
  file_release(f);
  return result;
}

int FIL_get_file_name(const FIL_file* f, char out[9]) {
  if (!f || !(f->flags & FIL_FLAG_OPEN)) return FIL_ERR;
  int n = 0;
  // Copies the base name up to its first space, with at most 8 characters. out needs room for 9
  // characters, including the terminating zero.
  while (n < 8 && f->name[n] != ' ') {
    out[n] = f->name[n];
    ++n;
  }
  out[n] = 0;
  return FIL_OK;
}
