// Map image discovery and the image slots: which image files fill the 99
// slots of the container, opening and closing them, and keeping the slots
// in step with storage cards that come and go.
//   slots 0-2  fixed images "KMAPBMAP.IMG", "KMAPPROM.IMG", "KMAPPROM1.IMG"
//              in "\System\" of a storage card (not the internal storage);
//   slot 3     the file of storage region 19;   slot 4  stays closed;
//   slots 5-98 dynamic: every "*.img" in "\Map\" of the first storage card
//              (volume 0) gets the lowest free one.
// Life cycle: FIL_init (power-up phase 1) -> FIL_load_all (phase 2, and the
// map list reload after a storage change) -> FIL_unload_volume /
// FIL_set_disk_closed on card changes -> FIL_shutdown (power-down).
//
// Who may call: any thread. Scans and unloads run under the dynamic-map
// semaphore; mounting under the container lock.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/tsk_mem.h"

inline constexpr uint32_t FIL_CACHE_REGION_BYTES = 2300512;  // sector buffers and cache entries
inline constexpr uint32_t FIL_READ_AHEAD_AREA = 20480;        // five 4096-byte read-ahead buffers
inline constexpr int FIL_MAX_VOLUME = 13;

// Power-up phase 1: the sector cache's memory, the slot table, the container
// tables and lock, the dynamic-map semaphore and the read-ahead buffers.
// Running out of memory is fatal.
void FIL_init();
// Scans volume 0 for dynamic images, then opens (or, for slots flagged
// closed, closes) every slot.
void FIL_load_all();
// Adds every "*.img" of "<volume>:<first card>\Map\" not yet in a dynamic
// slot. 0 when the folder cannot be opened, else 1 + the images added. A
// volume above 13 is a fatal assertion.
int FIL_scan_volume(int volume);
// Unmounts and closes every dynamic image on the volume. Answers the number
// unloaded, negated when no dynamic image is left at all.
int FIL_unload_volume(int volume);
// Opens (mounts) or closes (unmounts) the slot's image. The first dynamic
// slot stands for all dynamic slots.
void FIL_open_disk(int slot, bool open);
// closed 1 closes the slot's image and keeps it closed over a reload, 0
// opens it again; a slot of 99 or more means every slot.
void FIL_set_disk_closed(int slot, int closed);
// Closes a fixed slot's image file (its read-ahead buffer emptied).
void FIL_close_fixed_image(int slot);
// The device path of the slot's image (or its folder): 1 and the path, 0
// when the slot has none.
int FIL_build_path(int slot, std::u16string* out, bool folder_only);
int FIL_get_disk_path(int slot, std::u16string* out, bool folder_only);
// The folder of the slot's image, at most max_len - 1 characters and a NUL:
// 1; or 0 with the UI text "Unknown".
int FIL_get_disk_location(int slot, char16_t* out, uint32_t max_len);
// The first slot 1..98 whose image path begins with path (no case); 99 none.
int FIL_find_slot_by_path(const char16_t* path);
// Size of the slot's image file; -1 when the slot has no open file.
int64_t FIL_get_image_size(int slot);
// The first ".MPS" file of disk 0..9, whole, in a new memory handle the
// caller frees: 1; 0 when missing, empty or unreadable (nothing allocated).
int FIL_read_mps(int disk, TSK_mem_handle* data, uint32_t* size);
// The internal storage folder's name from the registry ("FolderName" of
// "Drivers\BuiltIn\FlshDrv\", else "Folder" of the Nand, then PocketStore
// storage profiles): whether one was found.
bool FIL_get_internal_folder(std::u16string* out);
// Power-down: closes every slot and releases the container's memory.
void FIL_shutdown();
