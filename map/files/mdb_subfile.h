// Sub-file handles of the map readers and the cached byte reader. A map
// reader opens a sub-file of a map by file name ("MAP00001.TRE"), the
// extension choosing which disk of the map's record holds it, and reads,
// seeks and closes through the handle; the bit readers take their read
// windows from it. Mode 0 handles are container files; mode 2 stands for a
// memory image (the program's one shared image record, which nothing on
// this device creates). Any other mode makes every operation fail.
//
// Who may call: the context that holds the handle; nothing here locks (the
// container serialises its own reads). Results: 0 ok, 1 failure, except
// where positions and counts are answered.
#pragma once
#include <cstdint>

#include "kernel/tsk_mem.h"

enum : uint32_t { MDB_MODE_FILE = 0, MDB_MODE_MEMORY = 2 };

struct MDB_subfile {
  void* ptr = nullptr;   // FIL_file* (mode 0) or the image's first byte (mode 2)
  uint32_t mode = MDB_MODE_FILE;
};

// The shared memory image: word 0 holds the image's size in bytes (mode-2
// reads stay inside it), then the memory handle, the address, the users.
struct MDB_mem_image {
  uint32_t words[4];
  TSK_mem_handle mem;
  void* address;
  uint32_t uses;
};
MDB_mem_image& MDB_mem_image_record();
// One user of the shared image lets go of it; the last frees it. Nothing
// unless image is the shared image's address.
void MDB_mem_image_release(void* image);

// Opens the named sub-file of a map: the extension's letters choose the
// kind (D elevation, G/T tree, TY style, L labels, M search index, NO nodes,
// N network, R region, S sort order) and the map database the disk. A name
// without a known extension is opened as "K:NAME" on its own (mode 0 only).
// 1 when the map has no such sub-file or it cannot be opened.
int MDB_subfile_open(int32_t map_index, MDB_subfile* sf, const char* name);
bool MDB_subfile_is_open(void* ptr, uint32_t mode);
// n bytes at offset (negative: the current position) into buffer.
int MDB_subfile_read(void* ptr, uint32_t mode, int32_t offset, void* buffer, uint32_t n);
// Mode 0: origin 0 from the start, 2 from the end, other from the position;
// answers the new position. Mode 2 answers offset. Otherwise -1.
int32_t MDB_subfile_seek(void* ptr, uint32_t mode, int32_t offset, int origin);
// Mode 0 the position, mode 2: 0, otherwise -1.
int32_t MDB_subfile_tell(void* ptr, uint32_t mode);
// Mode 0: the bytes readable at the position without another load (up to
// the end of the sector, never past the sub-file's end; 0 at the end), their
// address, and in *index (when given) the count of window bytes up to and
// including the byte at the position. Other modes: 0.
uint32_t MDB_subfile_window(void* ptr, uint32_t mode, const uint8_t** address, uint32_t* index);
int MDB_subfile_close(MDB_subfile* sf);

// The cached byte reader: fetches up to 255 bytes at a time into the
// caller's buffer; the cached bytes always end at the buffer's last byte.
struct MDB_cache {
  void* ptr;
  uint32_t mode;
  int32_t load;     // sub-file offset after the cached bytes
  int32_t end;      // the sub-file's length (mode 2: 0)
  uint8_t size;     // capacity, 1..255
  uint8_t index;    // next byte to deliver; size means empty
  uint8_t* buffer;  // the caller's, at least size bytes
  uint8_t filled;   // bytes of the last fill
};

// 1 when the handle is not open; else sets up an empty cache at start
// (size capped at 255; the handle's position moves to its end) and 0.
int MDB_cache_init(MDB_cache* c, void* ptr, uint32_t mode, int32_t start, uint8_t* buffer, uint16_t size);
// n bytes into out: 0, or 1 from a failing fill (bytes already delivered stay).
int MDB_cache_read(MDB_cache* c, void* out, uint16_t n);
// Moves to offset, keeping the cache when offset lies in the last fill.
int MDB_cache_seek(MDB_cache* c, int32_t offset);
