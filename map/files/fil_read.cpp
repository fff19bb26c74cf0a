// Raw sector reads from the image files. Fixed images (slots 0 to 4) are
// read through an 8-sector read-ahead buffer per slot, with up to eight
// attempts: each failure is logged, the file closed, and after 500 ms opened
// again (storage cards that hiccup recover this way). Dynamic images are
// read through the file layer under the slot's own semaphore, since the
// file's position is shared. Runs under the container lock.
#include <cstring>

#include "kernel/nvm_errlog.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/utl_assert.h"
#include "map/files/fil_local.h"
#include "platform/plat_clock.h"
#include "platform/plat_file.h"

namespace {

constexpr int kAttempts = 8;
constexpr uint32_t kRetryWaitMs = 500;
constexpr uint32_t kGroupSectors = FIL_READ_AHEAD / FIL_SECTOR;

enum class Outcome { Ok, Failed, PastEnd };

// One attempt through the read-ahead buffer. PastEnd: the image file ends
// before the wanted bytes (no retry can help).
Outcome read_through_buffer(plat::File* file, int slot, uint32_t sector, void* buffer, uint32_t count) {
  FIL_container& c = fil_state();
  FIL_read_ahead& ra = c.read_ahead[slot];
  const uint32_t group = sector & ~(kGroupSectors - 1);
  const uint32_t offset = (sector - group) * FIL_SECTOR;
  if (ra.first != group) {
    ra.first = FIL_NO_SECTOR;
    ra.valid = 0;
    if (!file || !ra.data) return Outcome::Failed;
    ++c.stats.image_reads;
    if (plat::file_seek(file, int64_t(group) * FIL_SECTOR, plat::Whence::Begin) < 0) return Outcome::Failed;
    uint32_t done = 0;
    if (!plat::file_read(file, ra.data, FIL_READ_AHEAD, &done)) return Outcome::Failed;
    c.stats.image_read_bytes += done;
    ra.first = group;
    ra.valid = done;
  }
  if (offset + count > ra.valid) return Outcome::PastEnd;
  std::memcpy(buffer, ra.data + offset, count);
  return Outcome::Ok;
}

int read_dynamic(int slot, uint32_t sector, void* buffer, uint32_t count) {
  FIL_container& c = fil_state();
  FIL_dyn_image* rec = fil_dyn_record(slot);
  if (slot < c.first_dynamic || slot > c.last_dynamic || !rec) UTL_assert_fatal("fil_init_dyn_maps", 1412);
  TSK_sem_take(&c.dyn_sem[slot]);
  int rc = FIL_ERR;
  const uint64_t pos = uint64_t(sector) * FIL_SECTOR;
  if (GFS_tell(rec->file) == pos ||
      GFS_seek(rec->file, static_cast<uint32_t>(pos), static_cast<int32_t>(pos >> 32), GFS_SEEK_SET) == GFS_OK) {
    ++c.stats.image_reads;
    const uint32_t n = GFS_read(rec->file, buffer, count);
    c.stats.image_read_bytes += n;
    if (n == count) rc = FIL_OK;
  }
  TSK_sem_give(&c.dyn_sem[slot]);
  return rc;
}

int read_fixed_with_retries(int slot, uint32_t sector, void* buffer, uint32_t count) {
  FIL_fixed_image& img = fil_state().fixed[slot];
  uint32_t code = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const Outcome o = read_through_buffer(img.file, slot, sector, buffer, count);
    if (o == Outcome::Ok) {
      if (attempt > 1) NVM_errlog_printf("Read disk %d OK after retry %d times", slot, attempt);
      return FIL_OK;
    }
    if (o == Outcome::PastEnd) {
      // The image is shorter than its own directory says: a truncated file,
      // not a medium error, so it is not retried.
      NVM_errlog_printf("ReadFile from disk %d failed with error code %d.", slot,
                        static_cast<int>(plat::kErrHandleEof));
      return FIL_ERR;
    }
    code = plat::last_error();
    NVM_errlog_printf("ReadFile try %d from disk %d failed with error code %d.", attempt, slot,
                      static_cast<int>(code));
    if (img.file) plat::file_close(img.file);
    img.file = nullptr;
    TSK_check_exit();
    plat::sleep_ms(kRetryWaitMs);
    img.file = plat::file_open(img.path, plat::kRead, plat::Disposition::OpenExisting);
    if (!img.file)
      NVM_errlog_printf("Failed to reopen disk %d with error code %d.", slot, static_cast<int>(plat::last_error()));
  }
  NVM_errlog_printf("ReadFile from disk %d failed with error code %d.", slot, static_cast<int>(code));
  return FIL_ERR;
}

}  // namespace

int FIL_read_fixed_sector(plat::File* file, int slot, uint32_t sector, void* buffer, uint32_t count) {
  if (count > FIL_SECTOR) UTL_assert_fatal("fil_init_dyn_maps", 1489);
  if (slot < 0 || slot >= FIL_FIXED_SLOTS) return FIL_ERR;
  plat::CsGuard g(fil_lock());
  return read_through_buffer(file, slot, sector, buffer, count) == Outcome::Ok ? FIL_OK : FIL_ERR;
}

int FIL_disk_read(int slot, uint32_t sector, void* buffer, uint32_t count) {
  if (slot < 0 || slot >= FIL_SLOT_COUNT || count > FIL_SECTOR || !buffer) return FIL_ERR;
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  const uint8_t role = c.roles[slot];
  if (role == FIL_ROLE_DYNAMIC) return read_dynamic(slot, sector, buffer, count);
  if (role == FIL_ROLE_FREE || slot >= FIL_FIXED_SLOTS) return FIL_ERR;
  if (!c.fixed[slot].file) return FIL_ERR_NOT_FOUND;
  return read_fixed_with_retries(slot, sector, buffer, count);
}
