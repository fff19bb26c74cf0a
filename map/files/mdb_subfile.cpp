// Sub-file handles and the cached byte reader (see mdb_subfile.h).
#include "map/files/mdb_subfile.h"

#include <cstring>
#include <string>

#include "kernel/utl_bits.h"
#include "map/db/mdb_map_records.h"
#include "map/files/fil_intf.h"

namespace {

// Returned by kind_of when the extension names no kind; MDB_subfile_open then opens the name as
// given, with no disk prefix.
constexpr int kNoKind = -1;

FIL_file* as_file(void* ptr) { return static_cast<FIL_file*>(ptr); }

bool file_open(void* ptr) { return ptr && (as_file(ptr)->flags & FIL_FLAG_OPEN); }

// The sub-file kind named by the extension's first (and second) letter.
int kind_of(const char* name) {
  // Only the first dot counts, so in "A.B.TRE" the letters after it are 'B' and '.', not "TRE".
  const char* dot = std::strchr(name, '.');
  if (!dot || !dot[1]) return kNoKind;
  const char16_t a = UTL_char_upper(static_cast<unsigned char>(dot[1]));
  // A one-letter extension leaves b as 0, so ".T" gives the tree kind and ".N" the network kind,
  // the same as ".TRE" and ".NET".
  const char16_t b = dot[2] ? UTL_char_upper(static_cast<unsigned char>(dot[2])) : u'\0';
  switch (a) {
    case u'D': return MDB_KIND_DEM;
    case u'G': return MDB_KIND_TRE;
    case u'T': return b == u'Y' ? MDB_KIND_TYP : MDB_KIND_TRE;
    case u'L': return MDB_KIND_LBL;
    case u'M': return MDB_KIND_MDR;
    case u'N': return b == u'O' ? MDB_KIND_NOD : MDB_KIND_NET;
    case u'R': return MDB_KIND_RGN;
    case u'S': return MDB_KIND_SRT;
    default: return kNoKind;
  }
}

// The disk that holds the kind for the map (MDB_NO_DISK none).
uint16_t disk_of(int32_t map_index, int kind) {
  // The style kind takes its disk from the style entry, not from the map record.
  if (kind == MDB_KIND_TYP) {
    const MDB_style_entry* s = MDB_get_style_entry(map_index);
    return s ? s->disk : MDB_NO_DISK;
  }
  const uint32_t id = static_cast<uint32_t>(map_index);
  // The search index kind, and any kind of an index id, go through the index entry; only the
  // search index and sort order kinds have a disk there, so every other kind of an index id
  // answers MDB_NO_DISK.
  if (kind == MDB_KIND_MDR || MDB_is_index_id(id)) {
    const MDB_index_entry* e = MDB_get_index_entry(id);
    if (!e) return MDB_NO_DISK;
    if (kind == MDB_KIND_MDR) return e->mdr_disk;
    if (kind == MDB_KIND_SRT) return e->srt_disk;
    return MDB_NO_DISK;
  }
  const MDB_map_record* r = MDB_get_map_record(map_index);
  // The kind indexes the record's disk table directly; kind_of's results are the only callers'
  // values, and kNoKind never reaches here.
  return r ? r->disk[kind] : MDB_NO_DISK;
}

// Mode-2 bytes [offset, offset + n) of the shared image, or null.
const uint8_t* image_bytes(void* ptr, int64_t offset, uint32_t n) {
  const MDB_mem_image& img = MDB_mem_image_record();
  // The sum is formed in 64 bits so a large n cannot wrap past the size check: with an image of
  // 100 bytes, offset 90 and n 10 pass, n 11 gives null.
  if (!ptr || ptr != img.address || offset < 0 || uint64_t(offset) + n > img.words[0]) return nullptr;
  return static_cast<const uint8_t*>(ptr) + offset;
}

}  // namespace

MDB_mem_image& MDB_mem_image_record() {
  // Zero-initialised once, so until an image is set up its address is null and every mode-2 read
  // and release finds nothing.
  static MDB_mem_image record{};
  return record;
}

void MDB_mem_image_release(void* image) {
  MDB_mem_image& img = MDB_mem_image_record();
  if (!image || image != img.address) return;
  // A count of 2 drops to 1 and the image stays; a count of 1 or 0 leads to the free.
  if (img.uses > 0 && --img.uses > 0) return;
  TSK_mem_free(&img.mem);
  // Clearing the address makes a later release of the same pointer return at the address test
  // instead of freeing twice.
  std::memset(&img, 0, sizeof img);
}

int MDB_subfile_open(int32_t map_index, MDB_subfile* sf, const char* name) {
  if (!sf || !name) return 1;
  const int kind = kind_of(name);
  FIL_file* f = nullptr;
  if (kind == kNoKind) {
    // The handle's mode is left as it is, so an unknown extension opens only for a handle already
    // in mode 0.
    if (sf->mode != MDB_MODE_FILE) return 1;
    if (FIL_open(&f, name, FIL_NO_ENTRY) != FIL_OK) return 1;
    sf->ptr = f;
    return 0;
  }
  // A known kind always makes the handle mode 0, even when the open then fails.
  sf->mode = MDB_MODE_FILE;
  const uint16_t disk = disk_of(map_index, kind);
  if (disk == MDB_NO_DISK) return 1;
  // Disk 3 and "MAP00001.TRE" give "3:MAP00001.TRE".
  const std::string full = std::to_string(disk) + ":" + name;
  if (FIL_open(&f, full.c_str(), FIL_NO_ENTRY) != FIL_OK) return 1;
  sf->ptr = f;
  return 0;
}

bool MDB_subfile_is_open(void* ptr, uint32_t mode) {
  if (mode == MDB_MODE_FILE) return file_open(ptr);
  // Mode 2 keeps no open state; a non-null pointer counts as open.
  if (mode == MDB_MODE_MEMORY) return ptr != nullptr;
  return false;
}

int MDB_subfile_read(void* ptr, uint32_t mode, int32_t offset, void* buffer, uint32_t n) {
  if (mode == MDB_MODE_FILE) {
    if (!file_open(ptr)) return 1;
    if (offset >= 0) as_file(ptr)->position = static_cast<uint32_t>(offset);
    return FIL_read(as_file(ptr), buffer, n) == FIL_OK ? 0 : 1;
  }
  if (mode == MDB_MODE_MEMORY) {
    const uint8_t* src = image_bytes(ptr, offset, n);
    // A zero-length read with no buffer succeeds; bytes outside the image fail without copying.
    if (!src || (n && !buffer)) return 1;
    std::memcpy(buffer, src, n);
    return 0;
  }
  return 1;
}

int32_t MDB_subfile_seek(void* ptr, uint32_t mode, int32_t offset, int origin) {
  // Mode 2 keeps no position, so seek echoes the offset and tell answers 0.
  if (mode == MDB_MODE_MEMORY) return offset;
  if (mode != MDB_MODE_FILE || !file_open(ptr)) return -1;
  FIL_file* f = as_file(ptr);
  // Offsets are added as unsigned, so origin 2 with -4 lands 4 bytes before the end; origin 2 with
  // 0 answers the size, which the cache and the TRE reader use.
  if (origin == 0)
    f->position = static_cast<uint32_t>(offset);
  else if (origin == 2)
    f->position = f->size + static_cast<uint32_t>(offset);
  else
    f->position += static_cast<uint32_t>(offset);
  return static_cast<int32_t>(f->position);
}

int32_t MDB_subfile_tell(void* ptr, uint32_t mode) {
  if (mode == MDB_MODE_MEMORY) return 0;
  if (mode != MDB_MODE_FILE || !file_open(ptr)) return -1;
  return static_cast<int32_t>(as_file(ptr)->position);
}

uint32_t MDB_subfile_window(void* ptr, uint32_t mode, const uint8_t** address, uint32_t* index) {
  *address = nullptr;
  if (index) *index = 0;
  if (mode != MDB_MODE_FILE || !file_open(ptr)) return 0;
  return FIL_get_read_span(as_file(ptr), address, index);
}

int MDB_subfile_close(MDB_subfile* sf) {
  if (!sf) return 1;
  if (sf->mode == MDB_MODE_FILE) {
    if (!sf->ptr) return 1;
    return FIL_close(as_file(sf->ptr)) == FIL_OK ? 0 : 1;
  }
  // Clearing the pointer makes a second close of a mode-2 handle answer 1.
  if (sf->mode == MDB_MODE_MEMORY && sf->ptr) {
    MDB_mem_image_release(sf->ptr);
    sf->ptr = nullptr;
    return 0;
  }
  return 1;
}

int MDB_cache_init(MDB_cache* c, void* ptr, uint32_t mode, int32_t start, uint8_t* buffer, uint16_t size) {
  if (!MDB_subfile_is_open(ptr, mode)) return 1;
  c->ptr = ptr;
  c->mode = mode;
  c->load = start;
  c->buffer = buffer;
  c->end = mode == MDB_MODE_FILE ? MDB_subfile_seek(ptr, mode, 0, 2) : 0;
  // A size of 300 becomes 255 and 0 becomes 1; index equal to size marks the cache empty, so the
  // first read fills it.
  c->size = static_cast<uint8_t>(size > 255 ? 255 : size == 0 ? 1 : size);
  c->index = c->size;
  c->filled = 0;
  return 0;
}

int MDB_cache_read(MDB_cache* c, void* out, uint16_t n) {
  auto* dst = static_cast<uint8_t*>(out);
  while (n > 0) {
    if (c->index >= c->size) {
      uint32_t d;
      // The last fill is cut to the bytes left: size 16, load 90, end 100 gives d 10, placed at
      // buffer[6..15]. At the end d becomes 1 and the read past the end fails.
      if (int64_t(c->load) + c->size < c->end) {
        d = c->size;
      } else {
        d = static_cast<uint8_t>(static_cast<uint32_t>(c->end - c->load));
        if (d == 0) d = 1;
      }
      // A fill never runs outside the caller's buffer; past the sub-file's
      // end the container refuses it anyway.
      if (d > c->size) return 1;
      // Fills are placed at the buffer's tail so the cached bytes always end at buffer[size-1],
      // which the seek arithmetic relies on.
      c->index = static_cast<uint8_t>(c->size - d);
      c->filled = static_cast<uint8_t>(d);
      const int rc = MDB_subfile_read(c->ptr, c->mode, c->load, c->buffer + c->index, d);
      // Load advances even on a failed fill; the cache is then emptied, while bytes already copied
      // to out stay.
      c->load += static_cast<int32_t>(d);
      if (rc != 0) {
        c->index = c->size;
        c->filled = 0;
        return 1;
      }
    }
    while (n > 0 && c->index < c->size) {
      *dst++ = c->buffer[c->index++];
      --n;
    }
  }
  return 0;
}

int MDB_cache_seek(MDB_cache* c, int32_t offset) {
  // The last fill holds offsets [load - filled, load).
  const int64_t first = int64_t(c->load) - c->filled;
  if (c->filled > 0 && offset >= first && offset < c->load) {
    // Size 16, load 100, filled 10: buffer[6] holds offset 90, so a seek to 95 sets index 11.
    c->index = static_cast<uint8_t>(offset + c->size - c->load);
  } else {
    // Anywhere else the cache is emptied and the next read fills from the new offset.
    c->load = offset;
    c->index = c->size;
    c->filled = 0;
  }
  return 0;
}
