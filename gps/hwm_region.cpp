// Whole-or-nothing reads of storage regions for the device link's users
// (see hwm_region.h).
#include "gps/hwm_region.h"

#include "kernel/gfs_rgn.h"

// The region layer answers the bytes it delivered (file bytes, then the 0xFF
// fill up to the region's allocated size); anything short is a failure here.
int HWM_region_read(uint32_t region, uint32_t offset, uint32_t length, void* buffer) {
  if (length == 0) return HWM_REGION_OK;
  if (buffer == nullptr) return HWM_REGION_SHORT;
  const uint32_t got = GFS_rgn_read(region, offset, length, buffer);
  return got == length ? HWM_REGION_OK : HWM_REGION_SHORT;
}
