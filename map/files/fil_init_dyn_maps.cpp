// Map image discovery and image slots (see fil_init_dyn_maps.h). Fixed slots
// keep an OS file of the platform; dynamic slots keep a file of the file
// layer in a movable-memory record, with a semaphore each that serialises
// seeking and reading. Storage regions 19 and 51 name the files of slots 3
// and 4; region 52, when open, binds a reopened dynamic slot to its file.
#include "map/files/fil_init_dyn_maps.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "kernel/gfs_rgn.h"
#include "kernel/nvm_errlog.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/utl_assert.h"
#include "map/files/fil_local.h"
#include "platform/plat_file.h"
#include "platform/plat_mem.h"
#include "platform/plat_registry.h"
#include "text/txt_text.h"

namespace {

// Builds the file layer's memory and slot table and ties each slot to the image file it reads.
// FIL_init allocates the sector cache region, the buckets and the read-ahead area, then fills the
// slot roles and flags. FIL_load_all scans volume 0 for dynamic images and opens every slot that
// is not closed. FIL_scan_volume and FIL_unload_volume add and remove dynamic records under the
// dynamic-map semaphore, and FIL_open_disk and FIL_set_disk_closed switch individual slots between
// open and closed. FIL_build_path finds each slot's image: dynamic slots from their record, slots
// 3 and 4 from a storage region and slots 0 to 2 by searching the storage cards. FIL_shutdown
// undoes all of this.
constexpr char kModule[] = "fil_init_dyn_maps";
constexpr uint32_t kPage = 4096;
constexpr uint32_t kEntriesOffset = 2198016;  // cache entries follow the sector buffers
constexpr uint32_t kTextUnknown = 8161;       // TXT_Unknown_STR
constexpr size_t kMaxPath = 260;

// Roles of the first six slots. FIL_init turns every slot from the first free role onward into a
// free slot, so the first dynamic slot is at most 5.
constexpr uint8_t kInitialRoles[6] = {FIL_ROLE_BASE, FIL_ROLE_PRELOAD1, FIL_ROLE_PRELOAD2,
                                      FIL_ROLE_REGION19, FIL_ROLE_MODULE, FIL_ROLE_FREE};
// {no bitmap, closed, internal} of slots 0..4.
constexpr uint8_t kInitialSlots[5][3] = {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}};
const char16_t* const kFixedNames[3] = {u"KMAPBMAP.IMG", u"KMAPPROM.IMG", u"KMAPPROM1.IMG"};
// Storage regions of slots 0..4.
constexpr uint32_t kSlotRegion[5] = {3, 49, 50, 19, 51};
constexpr uint32_t kBindRegion = 52;

// Case is folded for ASCII letters only. Other characters compare as they are.
char16_t fold(char16_t ch) { return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch; }

bool starts_with_nocase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (fold(text[i]) != fold(prefix[i])) return false;
  return true;
}

bool equal_nocase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && starts_with_nocase(a, b);
}

// Expects n of zero or more. Zero gives "0", and 12 gives "12".
std::u16string number_text(int n) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n > 0);
  return s;
}

std::u16string first_card() {
  auto cards = plat::storage_cards();
  return cards.empty() ? std::u16string() : cards.front();
}

// The name after the last separator of a path.
std::u16string_view file_part(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  // A path with no separator is returned whole.
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

// Frees a dynamic slot's record (closing its file when the slot owns it)
// and makes the slot free again.
void free_dynamic(int slot) {
  FIL_container& c = fil_state();
  FIL_dyn_image* rec = fil_dyn_record(slot);
  if (rec) {
    // The record's semaphore is taken so that no seek or read is using the file while it is
    // closed. The semaphore is deleted only after it is given back.
    TSK_sem_take(&c.dyn_sem[slot]);
    if (rec->owns_file && rec->file) GFS_close(rec->file);
    TSK_sem_give(&c.dyn_sem[slot]);
    TSK_sem_delete(&c.dyn_sem[slot]);
    plat::CsGuard g(fil_lock());
    TSK_mem_free(&c.dyn[slot]);
  }
  // Role and slot flags are reset even when the slot had no record.
  plat::CsGuard g(fil_lock());
  c.roles[slot] = FIL_ROLE_FREE;
  c.slots[slot] = FIL_slot_entry{1, 0, 0, 0, nullptr};
}

// Makes a new record for a dynamic slot (replacing any other).
bool new_dynamic(int slot, GFS_handle file, uint8_t volume, std::u16string_view path, bool owns) {
  FIL_container& c = fil_state();
  // Paths longer than kMaxPath are refused before anything is allocated, which keeps the copy
  // below within the record.
  if (path.size() > kMaxPath) return false;
  TSK_mem_handle h = TSK_mem_alloc(sizeof(FIL_dyn_image), TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
  auto* rec = static_cast<FIL_dyn_image*>(TSK_mem_lock(h));
  if (!rec) {
    TSK_mem_free(&h);
    return false;
  }
  std::memset(rec, 0, sizeof *rec);
  rec->file = file;
  rec->volume = volume;
  rec->owns_file = owns ? 1 : 0;
  std::copy(path.begin(), path.end(), rec->path);
  // The semaphore is created before the record is published under the lock, so other code never
  // sees a record without one.
  TSK_sem_create(&c.dyn_sem[slot]);
  plat::CsGuard g(fil_lock());
  c.dyn[slot] = h;
  c.roles[slot] = FIL_ROLE_DYNAMIC;
  // Dynamic images from volume 0 are flagged as internal.
  c.slots[slot] = FIL_slot_entry{1, 0, static_cast<uint8_t>(volume == 0), 0, nullptr};
  c.last_dynamic = std::max(c.last_dynamic, slot);
  return true;
}

// The highest slot that holds a dynamic image, else the first dynamic slot.
void settle_last_dynamic() {
  FIL_container& c = fil_state();
  plat::CsGuard g(fil_lock());
  c.last_dynamic = c.first_dynamic;
  for (int s = c.first_dynamic; s < FIL_SLOT_COUNT; ++s)
    if (c.dyn[s]) c.last_dynamic = s;
}

// Holds the dynamic-map semaphore and the calling task's delete lock.
class DynMapHold {
 public:
  DynMapHold() {
    TSK_sem_take(&fil_state().dyn_map_sem);
    // TSK_protect_end is called only when TSK_protect_begin reported success. The destructor
    // undoes the two steps in reverse order.
    protected_ = TSK_protect_begin() != 0;
  }
  ~DynMapHold() {
    if (protected_) TSK_protect_end();
    TSK_sem_give(&fil_state().dyn_map_sem);
  }
  DynMapHold(const DynMapHold&) = delete;
  DynMapHold& operator=(const DynMapHold&) = delete;

 private:
  bool protected_ = false;
};

void release_memory(FIL_container& c) {
  // The cache is detached before the memory it points into is freed, and the read-ahead
  // descriptors are reset so none points into the freed area.
  FIL_cache_setup(nullptr, 0, nullptr, 0, nullptr);
  plat::mem_free(c.cache_region);
  plat::mem_free(c.bucket_mem);
  plat::mem_free(c.read_ahead_area);
  c.cache_region = nullptr;
  c.bucket_mem = nullptr;
  c.read_ahead_area = nullptr;
  for (auto& ra : c.read_ahead) ra = FIL_read_ahead{};
}

}  // namespace

FIL_dyn_image* fil_dyn_record(int slot) {
  if (slot < 0 || slot >= FIL_SLOT_COUNT) return nullptr;
  TSK_mem_handle h;
  {
    // The handle is read under the lock, but locked outside it. A null handle in the table means
    // the slot holds no record.
    plat::CsGuard g(fil_lock());
    h = fil_state().dyn[slot];
  }
  return static_cast<FIL_dyn_image*>(TSK_mem_lock(h));
}

void FIL_init() {
  FIL_container& c = fil_state();
  // Calling FIL_init again first shuts down everything the earlier call built.
  if (c.initialised) FIL_shutdown();

  // 1. The sector cache: 4292 buffers, then the entries, in one zeroed region.
  const uint32_t entries_end = kEntriesOffset + FIL_CACHE_ENTRIES * FIL_cache_entry_size();
  // The region is rounded up to whole 4096-byte pages. For example, 2,300,000 bytes becomes 562
  // pages, which is 2,301,952 bytes.
  const uint32_t region = (std::max(FIL_CACHE_REGION_BYTES, entries_end) + kPage - 1) / kPage * kPage;
  c.cache_region = static_cast<uint8_t*>(plat::mem_alloc_zero(region));
  c.bucket_mem = static_cast<FIL_cache_entry**>(plat::mem_alloc_zero(sizeof(FIL_cache_entry*) << FIL_HASH_BITS));
  if (!c.cache_region || !c.bucket_mem) {
    // Whatever did get allocated is freed before the out-of-memory assertion.
    release_memory(c);
    UTL_assert_no_memory(kModule, 332);
  }

  // 2. The slot table: fixed slots 0..4, dynamic from the first free role on.
  {
    plat::CsGuard g(fil_lock());
    std::memset(c.roles, 0, sizeof c.roles);
    std::memcpy(c.roles, kInitialRoles, sizeof kInitialRoles);
    int first = FIL_SLOT_COUNT;
    // first stays FIL_SLOT_COUNT only if no slot has the free role.
    for (int s = 0; s < FIL_SLOT_COUNT && first == FIL_SLOT_COUNT; ++s)
      if (c.roles[s] == FIL_ROLE_FREE) first = s;
    c.first_dynamic = c.last_dynamic = first;
    for (int s = 0; s < FIL_SLOT_COUNT; ++s) {
      c.slots[s] = FIL_slot_entry{1, 0, 0, 0, nullptr};
      if (s < 5) {
        c.slots[s].no_bitmap = kInitialSlots[s][0];
        c.slots[s].closed = kInitialSlots[s][1];
        c.slots[s].internal = kInitialSlots[s][2];
      }
      if (s >= first) c.roles[s] = FIL_ROLE_FREE;
      c.dyn[s] = nullptr;
    }
    for (auto& f : c.fixed) f = FIL_fixed_image{};
  }

  // 3. The container: 196 handles and directory-cache entries, the cache
  //    with 2^13 buckets, no bitmap pool.
  auto* entries = reinterpret_cast<FIL_cache_entry*>(c.cache_region + kEntriesOffset);
  FIL_cache_setup(entries, FIL_CACHE_ENTRIES, c.cache_region, FIL_HASH_BITS, c.bucket_mem);
  c.pool = nullptr;
  c.pool_words = 0;
  FIL_reset();
  FIL_reset_stats();

  // 4. The dynamic-map semaphore.
  TSK_sem_create(&c.dyn_map_sem);

  // 5. The read-ahead buffers of slots 0..4.
  c.read_ahead_area = static_cast<uint8_t*>(plat::mem_alloc_zero(FIL_READ_AHEAD_AREA));
  if (!c.read_ahead_area) UTL_assert_fatal(kModule, 401);
  // Each fixed slot gets its own FIL_READ_AHEAD-sized piece of the area, one after another.
  for (int s = 0; s < FIL_FIXED_SLOTS; ++s) c.read_ahead[s] = FIL_read_ahead{c.read_ahead_area + s * FIL_READ_AHEAD};

  // The internal folder is read here, before FIL_build_path uses it to skip that card.
  FIL_get_internal_folder(&c.internal_folder);
  c.initialised = true;
}

void FIL_load_all() {
  FIL_container& c = fil_state();
  if (!c.initialised) return;
  FIL_scan_volume(0);
  for (int s = 0; s < FIL_SLOT_COUNT; ++s) {
    bool closed;
    {
      plat::CsGuard g(fil_lock());
      // The hardware layer never maps a storage region into memory here, so
      // every image is read from its file.
      c.slots[s].memory = nullptr;
      closed = c.slots[s].closed != 0;
    }
    // A closed slot is still passed to FIL_open_disk, with open set to false, so it ends up
    // unmounted.
    FIL_open_disk(s, !closed);
  }
}

int FIL_scan_volume(int volume) {
  if (volume < 0 || volume > FIL_MAX_VOLUME) UTL_assert_fatal(kModule, 512);
  FIL_container& c = fil_state();
  if (!c.initialised) return 0;
  DynMapHold hold;
  const std::u16string card = first_card();
  if (card.empty()) return 0;
  // The search folder is "<volume>:<first card>\Map\". Without any storage card, nothing is
  // scanned and the result is 0.
  const std::u16string folder = number_text(volume) + u":" + card + u"\\Map\\";
  GFS_find* find = nullptr;
  if (GFS_find_open(folder.c_str(), 1, &find) != GFS_OK) return 0;
  int added = 0;
  GFS_find_entry entry;
  while (GFS_find_next(find, u"*.img", &entry) == 0) {
    std::u16string name = static_cast<const char16_t*>(TSK_mem_lock(entry.name));
    // The found name is copied before its handle is freed.
    TSK_mem_free(&entry.name);
    int slot = c.first_dynamic;
    while (slot < FIL_SLOT_COUNT && fil_dyn_record(slot)) ++slot;
    if (slot >= FIL_SLOT_COUNT) break;  // no free slot left: the rest stay unloaded
    const std::u16string path = folder + name;
    bool known = false;
    // Paths already held by a dynamic slot are compared case-insensitively and skipped, so a
    // rescan adds only new images.
    for (int s = c.first_dynamic; s < FIL_SLOT_COUNT && !known; ++s)
      if (FIL_dyn_image* rec = fil_dyn_record(s)) known = equal_nocase(rec->path, path);
    if (known || path.size() > kMaxPath) continue;
    GFS_handle file = GFS_INVALID_HANDLE;
    if (GFS_open(path.c_str(), GFS_OPEN_READ, &file) != GFS_OK) continue;
    GFS_file_info info{};
    // Folders matching *.img are skipped. If new_dynamic fails, the file opened here is closed.
    if (GFS_get_file_info(file, &info) != GFS_OK || (info.attributes & GFS_ATTR_FOLDER) ||
        !new_dynamic(slot, file, static_cast<uint8_t>(volume), path, true)) {
      GFS_close(file);
      continue;
    }
    ++added;
  }
  GFS_find_close(find);
  // 0 means no scan was made, and 1 + n means the scan ran and added n images.
  return 1 + added;
}

int FIL_unload_volume(int volume) {
  if (volume < 0 || volume > FIL_MAX_VOLUME) return 0;
  FIL_container& c = fil_state();
  if (!c.initialised) return 0;
  DynMapHold hold;
  int unloaded = 0;
  for (int s = c.first_dynamic; s < FIL_SLOT_COUNT; ++s) {
    FIL_dyn_image* rec = fil_dyn_record(s);
    if (!rec || rec->volume != volume) continue;
    // The slot is unmounted, which closes its files and drops its cached sectors, before its
    // record and file are freed.
    FIL_remount_slot(s, false, nullptr);
    free_dynamic(s);
    ++unloaded;
  }
  settle_last_dynamic();
  bool any_left = false;
  for (int s = c.first_dynamic; s < FIL_SLOT_COUNT; ++s) any_left = any_left || fil_dyn_record(s) != nullptr;
  // A negative count signals that no dynamic image is left. For example, unloading the last two
  // gives -2, and unloading none with none present gives 0.
  return any_left ? unloaded : -unloaded;
}

void FIL_close_fixed_image(int slot) {
  if (slot < 0 || slot >= FIL_FIXED_SLOTS) return;
  plat::CsGuard g(fil_lock());
  FIL_container& c = fil_state();
  FIL_fixed_image& img = c.fixed[slot];
  if (!img.file) return;
  try {
    // Open files of the slot are closed only when the image was mapped in memory. Exceptions from
    // the platform are logged, not passed on.
    if (img.memory) {
      fil_close_slot_files(slot);
      img.memory = nullptr;
    }
    plat::file_close(img.file);
  } catch (const std::exception&) {
    NVM_errlog_printf("Exception closing disk index %d", slot);
  }
  img.file = nullptr;
  // The slot's read-ahead buffer is marked empty, so no stale data from the closed file is served.
  c.read_ahead[slot].first = FIL_NO_SECTOR;
  c.read_ahead[slot].valid = 0;
}

void FIL_open_disk(int slot, bool open) {
  FIL_container& c = fil_state();
  if (slot < 0 || slot >= FIL_SLOT_COUNT || !c.initialised) return;
  const int role = FIL_get_slot_role(slot);
  // A call for the first dynamic slot remounts or unmounts every dynamic record instead.
  if (slot == c.first_dynamic) {
    // The first dynamic slot stands for all of them.
    for (int s = c.first_dynamic; s < FIL_SLOT_COUNT; ++s)
      if (fil_dyn_record(s)) FIL_remount_slot(s, open, nullptr);
    return;
  }
  if (role == FIL_ROLE_DYNAMIC) {
    if (!open) {
      FIL_remount_slot(slot, false, nullptr);
      DynMapHold hold;
      free_dynamic(slot);
      settle_last_dynamic();
      return;
    }
    FIL_remount_slot(slot, true, nullptr);
    // When storage region 52 has a file with a path, the slot's record is replaced with one that
    // reads that file without owning it. The volume comes from a leading digit of the path, or 0.
    GFS_handle bound = GFS_rgn_get_file(kBindRegion);
    TSK_mem_handle path_mem = nullptr;
    if (bound && GFS_get_path(bound, &path_mem) == GFS_OK) {
      std::u16string path = static_cast<const char16_t*>(TSK_mem_lock(path_mem));
      TSK_mem_free(&path_mem);
      const uint8_t volume = (!path.empty() && path[0] >= u'0' && path[0] <= u'9') ? path[0] - u'0' : 0;
      DynMapHold hold;
      free_dynamic(slot);
      new_dynamic(slot, bound, volume, path, false);
    }
    return;
  }
  // Free slots and slots beyond the fixed range stop here.
  if (role == FIL_ROLE_FREE || slot >= FIL_FIXED_SLOTS) return;

  FIL_close_fixed_image(slot);
  if (open) {
    std::u16string path;
    if (FIL_build_path(slot, &path, false)) {
      try {
        // A failed open is expected to throw. The catch then leaves the slot without a file, and
        // the mount below fails.
        plat::File* f = plat::file_open(path, plat::kRead, plat::Disposition::OpenExisting);
        plat::CsGuard g(fil_lock());
        c.fixed[slot].file = f;
        c.fixed[slot].path = path;
      } catch (const std::exception&) {
        NVM_errlog_printf("Exception loading file %s for disk %d", plat::to_utf8(path).c_str(), slot);
        plat::CsGuard g(fil_lock());
        c.fixed[slot].file = nullptr;
        c.fixed[slot].memory = nullptr;
      }
    }
  }
  {
    plat::CsGuard g(fil_lock());
    if (c.slots[slot].closed) c.slots[slot].memory = nullptr;
  }
  FIL_remount_slot(slot, open, nullptr);
  // If opening was asked for but partition 0 did not mount, the image file is closed again.
  if (open && !FIL_disk_mounted(slot)) FIL_close_fixed_image(slot);
}

void FIL_set_disk_closed(int slot, int closed) {
  FIL_container& c = fil_state();
  if (!c.initialised) return;
  // A slot of FIL_SLOT_COUNT or more applies the change to every slot. A negative slot makes to 0
  // or less, so no slot changes.
  const int from = slot >= FIL_SLOT_COUNT ? 0 : slot;
  const int to = slot >= FIL_SLOT_COUNT ? FIL_SLOT_COUNT : slot + 1;
  for (int s = std::max(from, 0); s < to; ++s) {
    {
      plat::CsGuard g(fil_lock());
      c.slots[s].closed = closed ? 1 : 0;
    }
    FIL_open_disk(s, closed == 0);
  }
}

int FIL_build_path(int slot, std::u16string* out, bool folder_only) {
  out->clear();
  if (slot < 0 || slot >= FIL_SLOT_COUNT) return 0;
  FIL_container& c = fil_state();
  try {
    const int role = FIL_get_slot_role(slot);
    if (role == FIL_ROLE_DYNAMIC) {
      FIL_dyn_image* rec = fil_dyn_record(slot);
      if (!rec) return 0;
      *out = u"\\" + first_card() + u"\\Map";
      if (!folder_only) *out += u"\\" + std::u16string(file_part(rec->path));
      return 1;
    }
    if (slot >= FIL_FIXED_SLOTS || role == FIL_ROLE_FREE) return 0;
    if (slot >= 3) {
      TSK_mem_handle mem = nullptr;
      GFS_handle file = GFS_rgn_get_file(kSlotRegion[slot]);
      if (!file || GFS_get_path(file, &mem) != GFS_OK) return 0;
      *out = static_cast<const char16_t*>(TSK_mem_lock(mem));
      TSK_mem_free(&mem);
      // With folder_only, the file name is cut off and the trailing separator is kept.
      if (folder_only) out->resize(out->size() - file_part(*out).size());
      return out->empty() ? 0 : 1;
    }
    std::u16string first_folder;
    for (const std::u16string& card : plat::storage_cards()) {
      // Cards are searched in order, skipping the internal folder. The first card holding
      // "\System\<fixed name>" wins.
      if (card.empty() || equal_nocase(card, c.internal_folder)) continue;
      const std::u16string file = u"\\" + card + u"\\System\\" + kFixedNames[slot];
      if (first_folder.empty()) first_folder = card;
      if (plat::path_exists(file)) {
        *out = folder_only ? u"\\" + card : file;
        return 1;
      }
    }
    // Slot 0 alone falls back to the first candidate card, even when its file does not exist
    // there.
    if (slot == 0 && !first_folder.empty()) {
      *out = folder_only ? u"\\" + first_folder : u"\\" + first_folder + u"\\System\\" + kFixedNames[0];
      return 1;
    }
    return 0;
  } catch (const std::exception&) {
    NVM_errlog_printf("Exception building filename for disk %d", slot);
    out->clear();
    return 0;
  }
}

int FIL_get_disk_path(int slot, std::u16string* out, bool folder_only) {
  return FIL_build_path(slot, out, folder_only);
}

int FIL_get_disk_location(int slot, char16_t* out, uint32_t max_len) {
  if (!out || max_len == 0) return 0;
  std::u16string folder;
  const int found = FIL_build_path(slot, &folder, true);
  const std::u16string text = found ? folder : std::u16string(TXT_get_text(kTextUnknown));
  // The text is cut to max_len - 1 characters and always zero-terminated. The unknown text is used
  // when no path is found, and then 0 is returned.
  const size_t n = std::min<size_t>(text.size(), max_len - 1);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), out);
  out[n] = 0;
  return found ? 1 : 0;
}

int FIL_find_slot_by_path(const char16_t* path) {
  if (!path) return FIL_SLOT_COUNT;
  const std::u16string_view want(path);
  // Slot 0 is never matched. The first slot whose image path starts with the given text, ignoring
  // case, is returned.
  for (int s = 1; s < FIL_SLOT_COUNT; ++s) {
    std::u16string image;
    if (FIL_build_path(s, &image, false) && starts_with_nocase(image, want)) return s;
  }
  return FIL_SLOT_COUNT;
}

int64_t FIL_get_image_size(int slot) {
  if (slot < 0 || slot >= FIL_SLOT_COUNT) return -1;
  FIL_container& c = fil_state();
  if (FIL_get_slot_role(slot) == FIL_ROLE_DYNAMIC) {
    FIL_dyn_image* rec = fil_dyn_record(slot);
    GFS_file_info info{};
    if (!rec || GFS_get_file_info(rec->file, &info) != GFS_OK) return -1;
    return static_cast<int64_t>(info.size);
  }
  if (slot >= FIL_FIXED_SLOTS) return -1;
  plat::CsGuard g(fil_lock());
  if (!c.fixed[slot].file) return -1;
  return plat::file_size(c.fixed[slot].file);
}

int FIL_read_mps(int disk, TSK_mem_handle* data, uint32_t* size) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  // Only disks 0 to 9 can be named with the single digit written into the name below.
  if (disk < 0 || disk > 9 || !data || !size) return 0;
  // The '?' characters match any stored base name, including one padded with spaces, so the first
  // file with extension MPS is opened.
  char name[] = "0:????????.MPS";
  name[0] = static_cast<char>('0' + disk);
  FIL_file* f = nullptr;
  if (FIL_open(&f, name, FIL_NO_ENTRY) != FIL_OK) return 0;
  const uint32_t n = f->size;
  // An empty file gives 0, and no memory is allocated for it.
  if (n == 0) {
    FIL_close(f);
    return 0;
  }
  TSK_mem_handle h = TSK_mem_alloc(n, TSK_MEM_MAY_FAIL);
  void* p = TSK_mem_lock(h);
  if (!p || FIL_read(f, p, n) != FIL_OK) {
    TSK_mem_free(&h);
    FIL_close(f);
    return 0;
  }
  FIL_close(f);
  *data = h;
  *size = n;
  return 1;
}

bool FIL_get_internal_folder(std::u16string* out) {
  out->clear();
  static const struct {
    const char16_t* key;
    const char16_t* value;
  } kPlaces[] = {
      {u"Drivers\\BuiltIn\\FlshDrv\\", u"FolderName"},
      {u"System\\StorageManager\\Profiles\\Nand", u"Folder"},
      {u"System\\StorageManager\\Profiles\\PocketStore", u"Folder"},
  };
  // The first registry place holding a non-empty string wins, cut to kMaxPath characters.
  for (const auto& p : kPlaces) {
    plat::RegValue v;
    if (plat::reg_get(plat::Hive::LocalMachine, p.key, p.value, &v) && v.type == plat::RegType::String &&
        !v.text.empty()) {
      *out = v.text.substr(0, kMaxPath);
      return true;
    }
  }
  return false;
}

void FIL_shutdown() {
  FIL_container& c = fil_state();
  if (!c.initialised) return;
  // Each slot is unmounted before its image is released: a dynamic record is freed, or a fixed
  // image file is closed.
  for (int s = 0; s < FIL_SLOT_COUNT; ++s) {
    if (fil_dyn_record(s)) {
      FIL_remount_slot(s, false, nullptr);
      free_dynamic(s);
    } else if (s < FIL_FIXED_SLOTS) {
      FIL_remount_slot(s, false, nullptr);
      FIL_close_fixed_image(s);
    }
  }
  TSK_sem_delete(&c.dyn_map_sem);
  FIL_delete_lock();
  {
    plat::CsGuard g(fil_lock());
    FIL_reset();
    // The cache is reset before the memory behind it is released.
    release_memory(c);
    c.initialised = false;
  }
}
