// Mounted disks: mounting an image's partitions (header checks, the full and
// the packed directory readers), unmounting a slot, the directory search
// with its lookup cache, the disk description and the slot-role queries.
// Image bytes are untrusted: every count, shift and block number read from
// them is checked before it sizes a loop or addresses a sector.
#include <algorithm>
#include <cstring>

#include "map/files/fil_local.h"

namespace {

// Mounts the partitions of a slot's disk image, searches their directories and reports what they
// hold. FIL_mount_disk checks the image header, then hands each partition to mount_partition. That
// function checks the partition header and reads the directory with one of two readers: the full
// reader counts blocks and can mark a bitmap taken from a caller's word pool, and the packed
// reader finds the directory's end by binary search. FIL_remount_slot unmounts a slot, packs the
// remaining bitmaps together in the pool and drops the slot's open files and cached lookups.
// fil_dir_lookup_at adds a small least-recently-used cache of name and part to index hits in front
// of the linear directory scan in fil_dir_find.
constexpr char kImageSig[] = "DSKIMG";
constexpr char kImageSigD[] = "DSDIMG";
constexpr uint8_t kPartSig[8] = {'K', 'E', 'L', 'V', 'O', 'R', 0, 0};
constexpr uint16_t kPackedMark = 0xDEAD;
constexpr uint8_t kMaxBlockShift = 15;  // sectors per block must fit the u16 mask
constexpr uint8_t kDirCacheValid = 0x40;

// Both helpers read little-endian values byte by byte, so the alignment and byte order of the
// buffer do not matter.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool sig_is(const uint8_t* p, const char* sig) { return std::memcmp(p, sig, 6) == 0; }

// One bit per block, rounded up to whole 32-bit words: 100 blocks need 4 words, and 0 blocks need
// none.
uint32_t bitmap_words(const FIL_disk& d) { return (uint32_t(d.blocks) + 31) / 32; }

// Reads one sector of the partition (relative) into work; false on failure
// or when the sector lies beyond 32-bit sector numbers.
bool read_rel(int slot, const FIL_disk& d, uint32_t rel, uint8_t* work) {
  // The sum is formed in 64 bits so that a large first_sector plus an offset cannot wrap back into
  // the valid range.
  const uint64_t abs = uint64_t(d.first_sector) + rel;
  if (abs >= FIL_NO_SECTOR) return false;
  return FIL_disk_read(slot, static_cast<uint32_t>(abs), work, FIL_SECTOR) == FIL_OK;
}

// The description: 20 characters, then 30 more when that part is used;
// trailing spaces become zeros.
void take_description(FIL_disk& d, const uint8_t* ph) {
  std::memset(d.description, 0, sizeof d.description);
  std::memcpy(d.description, ph + 0x49, 20);
  if (ph[0x65] != 0) std::memcpy(d.description + 20, ph + 0x65, 30);
  // The loop walks back from the last of the 50 bytes and stops at the first byte that is neither
  // a space nor a zero. Interior spaces survive.
  for (int i = 49; i >= 0 && (d.description[i] == ' ' || d.description[i] == 0); --i) d.description[i] = 0;
}

struct ReaderResult {
  // Blocks below d.blocks that the directory references, counted once per reference, so a block
  // listed twice counts twice.
  uint32_t used_blocks = 0;
  // Number of leading directory sectors found in use.
  uint32_t dir_sectors = 0;
  // Cleared when a file's entries or blocks are not laid out one after another.
  bool contiguous = true;
};

// Full reader: every directory sector while its entry byte is 1; counts the
// blocks (marking the bitmap when there is one) and, without a bitmap,
// checks that every file lies in consecutive blocks.
bool read_full_directory(int slot, const FIL_disk& d, uint32_t limit, uint8_t* work, uint32_t* bitmap,
                         ReaderResult* out) {
  // The previous entry's name, part and last block are what the contiguity test compares against.
  // The run restarts at each part 0 entry.
  char prev_name[11] = {};
  int prev_part = -1;
  uint32_t prev_block = 0;
  bool run_started = false;
  uint32_t i = 0;
  for (; i < limit; ++i) {
    if (!read_rel(slot, d, d.dir_start + i, work)) return false;
    // The first sector whose entry byte is not 1 ends the directory, and its index becomes
    // dir_sectors.
    if (work[0] != 1) break;
    const char* name = reinterpret_cast<const char*>(work + 1);
    const int part = work[17];
    if (!bitmap) {
      if (part == 0) {
        run_started = false;
      } else if (std::memcmp(name, prev_name, 11) != 0 || part != prev_part + 1) {
        out->contiguous = false;
      }
    }
    for (uint32_t k = 0; k < FIL_BLOCKS_PER_ENTRY; ++k) {
      const uint16_t b = le16(work + 32 + 2 * k);
      if (b == FIL_NO_BLOCK) continue;
      // Out-of-range block numbers are neither counted nor set in the bitmap, so an image cannot
      // make the bitmap write past its words. They still take part in the contiguity check below.
      if (b < d.blocks) {
        ++out->used_blocks;
        if (bitmap) bitmap[b / 32] |= 1u << (b % 32);
      }
      if (!bitmap) {
        // Consecutive means each block is one more than the previous one, across all the entries
        // of a file. For example, 7, 8 and 9 pass, but 7 and 9 clear contiguous.
        if (run_started && b != prev_block + 1) out->contiguous = false;
        prev_block = b;
        run_started = true;
      }
    }
    std::memcpy(prev_name, name, 11);
    prev_part = part;
  }
  out->dir_sectors = i;
  return true;
}

// Packed reader: the directory has no gaps, so its end is the first entry
// whose first byte is 0, found by binary search.
bool read_packed_directory(int slot, const FIL_disk& d, uint32_t limit, uint8_t* work, ReaderResult* out) {
  // Invariant: entry lo-1 is in use and entry hi is either unused or the limit itself. Example
  // with limit 10 and entries 0 to 3 in use: mid 5 is unused, so hi becomes 5. Mid 3 is used, so
  // lo becomes 4. Mid 4 is unused, so hi becomes 4, and the result is 4 directory sectors.
  uint32_t lo = 1, hi = limit;  // entry 0 is known to be in use
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (!read_rel(slot, d, d.dir_start + mid, work)) return false;
    if (work[0] != 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  out->dir_sectors = lo;
  // The packed reader reads no block lists, so it counts every block as used.
  out->used_blocks = d.blocks;
  out->contiguous = true;
  return true;
}

// Mounts partition p of the slot into d; false leaves d to be cleared.
bool mount_partition(int slot, int p, const uint8_t* hdr, uint8_t* work, uint32_t* pool, uint32_t pool_words,
                     FIL_disk& d) {
  const FIL_container& c = fil_state();
  // Each partition has a 16-byte record in the image header. The first sector and the sector count
  // are read from offsets 8 and 12 of that record.
  const uint8_t* entry = hdr + 0x1BE + 16 * p;
  const uint32_t first = le32(entry + 8);
  const uint32_t sectors = le32(entry + 12);
  // An empty partition record fails the mount, and FIL_mount_disk stops at the first failure, so
  // partitions after an empty one are never mounted.
  if (sectors == 0) return false;

  std::memcpy(d.hdr08, hdr + 0x08, 2);
  std::memcpy(d.hdr0A, hdr + 0x0A, 2);
  d.hdr0E = hdr[0x0E];
  std::memcpy(d.part_number, hdr + 0x30, 9);
  d.hdr3B = hdr[0x3B];
  d.hdr3C = hdr[0x3C];
  d.hdr39 = le16(hdr + 0x39);
  d.hdr3D = hdr[0x3D];
  d.hdr3E = hdr[0x3E];
  d.hdr3F = hdr[0x3F];
  d.date20 = le16(hdr + 0x20);
  d.date22 = le16(hdr + 0x22);
  // slot and first_sector are set before the first read_rel, because read_rel uses them to address
  // the partition.
  d.slot = static_cast<uint16_t>(slot);
  d.first_sector = first;

  if (!read_rel(slot, d, 0, work)) return false;
  if (std::memcmp(work + 0x41, kPartSig, 8) != 0) return false;
  d.dir_start_byte = work[0x40];
  // A stored value of zero means the directory starts at sector 256.
  d.dir_start = work[0x40] ? work[0x40] : 256;
  d.sector_shift = work[0x61];
  d.block_shift = work[0x62];
  d.blocks = le16(work + 0x63);
  take_description(d, work);
  const bool packed = le16(work + 0x83) == kPackedMark;
  if (d.sector_shift != 9) return false;              // the sector size must be 512
  if (d.block_shift > kMaxBlockShift) return false;   // a block larger than 16 MB is no image
  d.sector_size = FIL_SECTOR;
  d.sector_mask = FIL_SECTOR - 1;
  // With a block_shift of 15 the mask is 0x7FFF, and the mask plus 1 is 32768, which still fits
  // the u16 sectors_per_block reported by FIL_get_disk_info.
  d.block_mask = static_cast<uint16_t>((1u << d.block_shift) - 1);
  d.sectors_per_entry = FIL_BLOCKS_PER_ENTRY << d.block_shift;
  d.bytes_per_entry = d.sectors_per_entry * FIL_SECTOR;

  // The first directory entry describes the header area, which ends with
  // the directory.
  if (!read_rel(slot, d, d.dir_start, work)) return false;
  if (work[0] != 1) return false;
  // The header area's byte size is converted to sectors, and the sectors before the directory are
  // subtracted. For example, 0x40000 bytes is 512 sectors, which leaves 256 directory sectors when
  // dir_start is 256.
  const int64_t computed = int64_t(le32(work + 12) >> d.sector_shift) - d.dir_start;
  // The limit is clamped to at least one sector and to at most the value that keeps dir_start +
  // dir_sectors within 0xFFFF, so it fits the u16 fields and FIL_open's u16 first_entry.
  const uint32_t limit = static_cast<uint32_t>(std::clamp<int64_t>(computed, 1, 0xFFFF - d.dir_start));
  const bool header_no_bitmap = (work[16] & 0x02) != 0;

  const uint32_t words = bitmap_words(d);
  // A bitmap is used only for an unpacked directory, when the pool has room, the slot allows
  // bitmaps and the header area's entry does not switch them off. Otherwise d.bitmap stays null.
  const bool keep_bitmap = !packed && pool && pool_words >= words && words > 0 && !c.slots[slot].no_bitmap &&
                           !header_no_bitmap;
  d.bitmap = nullptr;
  if (keep_bitmap) {
    d.bitmap = pool;
    std::memset(d.bitmap, 0, words * sizeof(uint32_t));
  }

  ReaderResult r;
  const bool ok = packed ? read_packed_directory(slot, d, limit, work, &r)
                         : read_full_directory(slot, d, limit, work, d.bitmap, &r);
  if (!ok) return false;
  // With a bitmap, dir_sectors is the whole limit and used_blocks stays 0. FIL_get_disk_info then
  // counts the bitmap bits instead.
  d.dir_sectors = static_cast<uint16_t>(limit);
  if (!d.bitmap) {
    // used_blocks counts references and can exceed 0xFFFF, so it is capped before it is narrowed
    // to 16 bits.
    d.used_blocks = static_cast<uint16_t>(std::min<uint32_t>(r.used_blocks, 0xFFFF));
    d.dir_sectors = static_cast<uint16_t>(r.dir_sectors);
    if (r.contiguous) d.flags |= FIL_DISK_CONTIGUOUS;
  }
  return true;
}

// Whether the stored name matches the pattern ('?' matches any character).
bool name_matches(const char pattern[11], const uint8_t* stored) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && static_cast<uint8_t>(pattern[i]) != stored[i]) return false;
  // A pattern made entirely of '?' matches every stored name, including one padded with spaces.
  return true;
}

}  // namespace

int FIL_mount_disk(int slot, uint8_t* work, uint32_t* pool, uint32_t pool_words) {
  // The lock is taken after these checks, so a bad slot or a null work buffer returns FIL_ERR
  // without locking.
  if (slot < 0 || slot >= FIL_SLOT_COUNT || !work) return FIL_ERR;
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  uint8_t hdr[FIL_SECTOR];
  if (FIL_disk_read(slot, 0, hdr, FIL_SECTOR) != FIL_OK) return FIL_ERR;
  // The header must carry one of the two image signatures at offset 0x10, and the 16-bit value at
  // 0x16 must equal FIL_SECTOR.
  if (!(sig_is(hdr + 0x10, kImageSig) || sig_is(hdr + 0x10, kImageSigD)) || le16(hdr + 0x16) != FIL_SECTOR)
    return FIL_ERR;
  // Disk index layout: partition p of a slot is disks[slot + FIL_SLOT_COUNT * p]. Every partition
  // of the slot is cleared first, so none from an earlier mount survives.
  for (int p = 0; p < FIL_PARTITIONS; ++p) std::memset(&c.disks[slot + FIL_SLOT_COUNT * p], 0, sizeof(FIL_disk));
  int mounted = 0;
  for (int p = 0; p < FIL_PARTITIONS; ++p) {
    FIL_disk& d = c.disks[slot + FIL_SLOT_COUNT * p];
    // The failed partition is zeroed and mounting stops, so the mounted partitions are always a
    // prefix: 0, then 0 and 1, and so on.
    if (!mount_partition(slot, p, hdr, work, pool, pool_words, d)) {
      std::memset(&d, 0, sizeof d);
      break;
    }
    d.mounted = 1;
    ++mounted;
    // The pool is consumed in mount order. Each bitmap-holding partition takes its words from the
    // front of what is left.
    if (d.bitmap) {
      pool += bitmap_words(d);
      pool_words -= bitmap_words(d);
    }
  }
  // The return value is the number of partitions mounted, which is 0 when the first partition
  // fails.
  return mounted;
}

void FIL_remount_slot(int slot, bool mount, uint8_t* work) {
  if (slot < 0 || slot >= FIL_SLOT_COUNT) return;
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  for (int p = 0; p < FIL_PARTITIONS; ++p) std::memset(&c.disks[slot + FIL_SLOT_COUNT * p], 0, sizeof(FIL_disk));
  // The bitmaps of the disks that stay mounted move to the front of the pool.
  uint32_t used = 0;
  // Bitmaps are moved in ascending disk index order. memmove is used because the source and
  // destination can overlap when a bitmap slides toward the front.
  for (int i = 0; i < FIL_DISK_COUNT; ++i) {
    FIL_disk& d = c.disks[i];
    if (!d.mounted || !d.bitmap) continue;
    const uint32_t words = bitmap_words(d);
    if (d.bitmap != c.pool + used) std::memmove(c.pool + used, d.bitmap, words * sizeof(uint32_t));
    d.bitmap = c.pool + used;
    used += words;
  }
  fil_close_slot_files(slot);
  for (auto& e : c.dircache)
    if ((e.flags & kDirCacheValid) && e.disk % FIL_SLOT_COUNT == slot) e.flags = 0;
  fil_cache_drop_slot(slot);
  if (mount) {
    uint8_t local[FIL_SECTOR];
    // Only the part of the pool after the compacted bitmaps is offered to the new mount. A null
    // pool or a full pool passes no pool words, so the mount proceeds without a bitmap.
    FIL_mount_disk(slot, work ? work : local, c.pool ? c.pool + used : nullptr,
                   c.pool_words > used ? c.pool_words - used : 0);
  }
}

int FIL_image_kind(int slot) {
  if (slot < 0 || slot >= FIL_SLOT_COUNT) return 0;
  // 22 bytes is exactly enough to hold the 6-byte signature at offset 0x10.
  uint8_t hdr[22];
  plat::CsGuard g(fil_lock());
  if (FIL_disk_read(slot, 0, hdr, sizeof hdr) != FIL_OK) return 0;
  // Returns 1 or 2 for the two image signatures and 0 for anything else, including a failed read.
  if (sig_is(hdr + 0x10, kImageSig)) return 1;
  if (sig_is(hdr + 0x10, kImageSigD)) return 2;
  return 0;
}

bool FIL_disk_mounted(int slot) {
  if (slot < 0 || slot >= FIL_SLOT_COUNT) return false;
  plat::CsGuard g(fil_lock());
  // disks[slot] is partition 0 of the slot, and it is mounted whenever any partition of the slot
  // is.
  return fil_state().disks[slot].mounted != 0;
}

int FIL_get_disk_info(int disk, FIL_disk_info* info) {
  if (disk < 0 || disk >= FIL_DISK_COUNT || !info) return FIL_ERR;
  plat::CsGuard g(fil_lock());
  const FIL_disk& d = fil_state().disks[disk];
  if (!d.mounted) return FIL_ERR;
  std::memset(info, 0, sizeof *info);
  info->sector_size = d.sector_size;
  info->sectors_per_block = static_cast<uint16_t>(d.block_mask + 1);
  info->blocks = d.blocks;
  info->used_blocks = d.used_blocks;
  // With a bitmap, used_blocks is 0 after mounting, so the count is taken from the set bits
  // instead.
  if (d.used_blocks == 0 && d.bitmap) {
    uint32_t n = 0;
    for (uint32_t w = 0; w < bitmap_words(d); ++w) n += static_cast<uint32_t>(__builtin_popcount(d.bitmap[w]));
    info->used_blocks = static_cast<uint16_t>(n);
  }
  std::memcpy(info->hdr08, d.hdr08, 2);
  std::memcpy(info->hdr0A, d.hdr0A, 2);
  info->hdr0E = d.hdr0E;
  info->dir_start = d.dir_start_byte;
  std::memcpy(info->part_number, d.part_number, 9);
  info->hdr3B = d.hdr3B;
  info->hdr3C = d.hdr3C;
  info->hdr39 = d.hdr39;
  info->hdr3D = d.hdr3D;
  info->hdr3E = d.hdr3E;
  info->hdr3F = d.hdr3F;
  // Each date is packed into 16 bits: the month is in the top four bits, the day in the next five,
  // and the year past 2000 in the low seven.
  info->month1 = static_cast<uint8_t>(d.date20 >> 12);
  info->day1 = static_cast<uint8_t>((d.date20 >> 7) & 0x1F);
  info->year1 = static_cast<uint16_t>(2000 + (d.date20 & 0x7F));
  info->month2 = static_cast<uint8_t>(d.date22 >> 12);
  info->day2 = static_cast<uint8_t>((d.date22 >> 7) & 0x1F);
  info->year2 = static_cast<uint16_t>(2000 + (d.date22 & 0x7F));
  std::memcpy(info->description, d.description, sizeof info->description);
  return FIL_OK;
}

bool FIL_part_number_text(const uint8_t pn[9], char16_t out[27]) {
  // Twelve 6-bit characters from the top of byte 8 down to the bottom of byte 0.
  int ch[12];
  for (int i = 0; i < 12; ++i) {
    // Character i occupies bits low to low+5 of the 72-bit number, with bit 0 being bit 0 of byte
    // 0. For i = 0 that is bits 66 to 71, the top six bits of byte 8. For i = 11 it is bits 0 to
    // 5.
    const int low = 66 - 6 * i;
    int v = 0;
    // Bits are gathered from the highest bit down, so the bit at low+5 becomes the most
    // significant bit of the value.
    for (int b = 5; b >= 0; --b) v = v << 1 | ((pn[(low + b) / 8] >> ((low + b) % 8)) & 1);
    ch[i] = v;
  }
  std::u16string text;
  // When the ninth character's value is 39, the text is built from "006-", five characters, a dash
  // and two characters, which is 12 characters in all. Each value plus 32 gives a character
  // between 32 and 95.
  if (ch[8] == 39) {
    text = u"006-";
    for (int i = 0; i < 5; ++i) text += static_cast<char16_t>(ch[i] + 32);
    text += u'-';
    text += static_cast<char16_t>(ch[5] + 32);
    text += static_cast<char16_t>(ch[6] + 32);
  } else {
    for (int i = 0; i < 12; ++i) text += static_cast<char16_t>(ch[i] + 32);
    // Twelve-character texts that do not start with "006" or "010" are discarded, and the function
    // then returns false with out all zeros.
    if (text.compare(0, 3, u"006") != 0 && text.compare(0, 3, u"010") != 0) text.clear();
  }
  // Both forms are at most 12 characters, so the 27-element output is always zero-terminated.
  std::memset(out, 0, 27 * sizeof(char16_t));
  std::copy(text.begin(), text.end(), out);
  return !text.empty();
}

int FIL_find_slot_of_role(int role) {
  plat::CsGuard g(fil_lock());
  const FIL_container& c = fil_state();
  // When no dynamic slot exists, FIL_SLOT_COUNT is the not-found value, the same value the role
  // search returns.
  if (role == FIL_ROLE_DYNAMIC) return c.first_dynamic < FIL_SLOT_COUNT ? c.first_dynamic : FIL_SLOT_COUNT;
  // FIL_ROLE_ALIAS49 is looked up as FIL_ROLE_PRELOAD1.
  if (role == FIL_ROLE_ALIAS49) role = FIL_ROLE_PRELOAD1;
  for (int s = 0; s < FIL_SLOT_COUNT; ++s)
    if (c.roles[s] == role) return s;
  return FIL_SLOT_COUNT;
}

int FIL_get_slot_role(int slot) {
  if (slot < 0 || slot >= FIL_SLOT_COUNT) return FIL_ROLE_FREE;
  plat::CsGuard g(fil_lock());
  return fil_state().roles[slot];
}

int FIL_get_dynamic_range(int* first, int* last) {
  plat::CsGuard g(fil_lock());
  const FIL_container& c = fil_state();
  // The outputs are written only when first_dynamic is above 0. Otherwise the caller's values are
  // left unchanged.
  if (c.first_dynamic > 0) {
    if (first) *first = c.first_dynamic;
    if (last) *last = c.last_dynamic;
  }
  // Returns 1 when any slot from first_dynamic upward holds a dynamic record, and 0 otherwise.
  for (int s = c.first_dynamic; s > 0 && s < FIL_SLOT_COUNT; ++s)
    if (c.dyn[s]) return 1;
  return 0;
}

int FIL_slot_count() { return FIL_SLOT_COUNT; }

bool FIL_is_card_slot(int slot) { return slot >= 0 && slot <= 2; }

int fil_dir_find(int disk, const char name[11], uint32_t start, uint16_t part, bool restart, uint32_t* found) {
  if (disk < 0 || disk >= FIL_DISK_COUNT) return FIL_ERR;
  plat::CsGuard g(fil_lock());
  const FIL_disk& d = fil_state().disks[disk];
  if (!d.mounted) return FIL_ERR;
  // end is the first sector after the directory, measured from the partition start like dir_start.
  const uint32_t end = d.dir_start + d.dir_sectors;
  // Reads one directory sector: -1 unreadable, 0 not in use, 1 in use, 2 match.
  auto look = [&](uint32_t idx) -> int {
    FIL_cache_entry* e = nullptr;
    const uint64_t abs = uint64_t(d.first_sector) + idx;
    // Every successful fil_cache_acquire is matched by the fil_cache_put below, so no path leaves
    // the cache entry held.
    if (abs >= FIL_NO_SECTOR || fil_cache_acquire(d.slot, static_cast<uint32_t>(abs), &e) != FIL_OK) return -1;
    int r = 0;
    if (e->buffer[0] == 1) {
      r = 1;
      // A match needs both the name pattern and the part byte at offset 17, unless part is
      // FIL_ANY_PART.
      if (name_matches(name, e->buffer + 1) && (part == FIL_ANY_PART || e->buffer[17] == part)) r = 2;
    }
    fil_cache_put(e);
    return r;
  };
  uint32_t idx = std::max(start, d.dir_start);
  // Restart checks the hinted index alone first, and then scans the whole directory from its
  // start. Without restart, the scan continues from the hint onward and never looks back.
  if (restart) {
    if (start >= d.dir_start && start < end) {
      const int r = look(start);
      if (r < 0) return FIL_ERR;
      if (r == 2) {
        *found = start;
        return FIL_OK;
      }
    }
    idx = d.dir_start;
  }
  for (; idx < end; ++idx) {
    const int r = look(idx);
    if (r < 0) return FIL_ERR;
    if (r == 0) break;  // the directory ends at the first entry not in use
    if (r == 2) {
      *found = idx;
      return FIL_OK;
    }
  }
  return FIL_ERR_NOT_FOUND;
}

int fil_dir_lookup_at(int disk, const char name[11], uint32_t start, uint16_t part, bool restart,
                      uint32_t* found) {
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  FIL_dircache_entry* hit = nullptr;
  if (part != FIL_ANY_PART) {
    for (auto& e : c.dircache) {
      if ((e.flags & kDirCacheValid) && e.disk == disk && e.part == part && std::memcmp(e.name, name, 11) == 0) {
        hit = &e;
        start = e.index;
        e.stamp = ++c.dircache_clock;
        break;
      }
    }
  }
  const int rc = fil_dir_find(disk, name, start, part, restart, found);
  if (rc == FIL_OK && !hit && part != FIL_ANY_PART && *found <= 0xFFFF) {
    // The victim is the first invalid entry or, when all are valid, the one with the smallest
    // stamp. Indices above 0xFFFF are never cached, because the index field is 16 bits.
    FIL_dircache_entry* victim = &c.dircache[0];
    for (auto& e : c.dircache) {
      if (!(e.flags & kDirCacheValid)) {
        victim = &e;
        break;
      }
      if (e.stamp < victim->stamp) victim = &e;
    }
    std::memcpy(victim->name, name, 11);
    victim->flags = kDirCacheValid;
    victim->part = static_cast<uint8_t>(part);
    victim->index = static_cast<uint16_t>(*found);
    victim->disk = static_cast<uint16_t>(disk);
    victim->stamp = ++c.dircache_clock;
  }
  return rc;
}

// Searches the directory without the lookup cache and, on success, stores the found index in
// f->start as the next starting point.
int FIL_dir_search(FIL_file* f, uint16_t part, bool restart) {
  uint32_t found = 0;
  const int rc = fil_dir_find(f->disk, f->name, f->start, part, restart, &found);
  if (rc == FIL_OK) f->start = found;
  return rc;
}

// Same as FIL_dir_search, but routed through the name and part lookup cache.
int FIL_dir_lookup(FIL_file* f, uint16_t part, bool restart) {
  uint32_t found = 0;
  const int rc = fil_dir_lookup_at(f->disk, f->name, f->start, part, restart, &found);
  if (rc == FIL_OK) f->start = found;
  return rc;
}

int FIL_dir_find_free(FIL_file* f) {
  if (f->disk >= FIL_DISK_COUNT) return FIL_ERR;
  plat::CsGuard g(fil_lock());
  const FIL_disk& d = fil_state().disks[f->disk];
  if (!d.mounted) return FIL_ERR;
  // Returns the index of the first directory sector within dir_sectors whose entry byte is not 1,
  // or FIL_ERR when all of them are in use or a read fails.
  for (uint32_t idx = d.dir_start; idx < d.dir_start + d.dir_sectors; ++idx) {
    FIL_cache_entry* e = nullptr;
    if (fil_cache_acquire(d.slot, d.first_sector + idx, &e) != FIL_OK) return FIL_ERR;
    const bool used = e->buffer[0] == 1;
    fil_cache_put(e);
    if (!used) return static_cast<int>(idx);
  }
  return FIL_ERR;
}

int FIL_dir_create_entry(FIL_file* f, uint16_t part) {
  (void)part;
  // The free index is only checked for. The result then depends on FIL_write_sector, which in
  // fil_file.cpp always returns FIL_ERR.
  if (FIL_dir_find_free(f) < 0) return FIL_ERR;
  return FIL_write_sector(f);
}
