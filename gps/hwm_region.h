// The device link's reads of numbered storage regions: a whole-or-nothing
// read over the kernel's region reader, for callers (tagged bitmaps, the
// position-shift module) that need every byte they ask for.
//
// Who may call: any thread (the region layer serialises reads of one region).
#pragma once
#include <cstdint>

// Results of HWM_region_read.
enum : int {
  HWM_REGION_OK = 0,
  HWM_REGION_SHORT = 11,   // the region delivered fewer bytes than asked for
};

// Reads length bytes at offset of storage region `region` into buffer: 0
// when all of them were delivered, 11 otherwise (region not open, a read
// past the region's end, a failed read, a null buffer with a length).
int HWM_region_read(uint32_t region, uint32_t offset, uint32_t length, void* buffer);
