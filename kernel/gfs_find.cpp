// Directory searches of the file layer: a search record over the first
// existing candidate of a folder (GFS_find_open / next / close), and the
// collection of matching paths into caller slots across every candidate of a
// folder, resumable after the last path an earlier call returned.
#include <string>
#include <vector>

#include "kernel/gfs_intf.h"
#include "kernel/gfs_local.h"
#include "kernel/utl_assert.h"

using std::u16string;

// The folder being searched and the platform's matches, read on demand.
struct GFS_find {
  u16string folder;                    // real folder path, ending in a separator
  bool started = false;                // the platform search has run
  std::vector<plat::FileInfo> matches;
  size_t next = 0;
};

int GFS_find_open(const char16_t* folder, int mode, GFS_find** find) {
  if (find) *find = nullptr;
  std::vector<u16string> cands;
  if (!folder || GFS_expand_path(cands, folder, true) == 0) return GFS_ERR_NO_PATH;
  if (mode != 1 || !find) return GFS_ERR_FAILED;
  plat::FileInfo info;
  if (!plat::path_info(cands.front(), &info) || !(info.attributes & plat::kAttrFolder)) return GFS_ERR_FAILED;
  *find = new GFS_find;
  (*find)->folder = cands.front();
  return GFS_OK;
}

// The first call searches the folder for the pattern; later calls hand out
// the remaining matches of that search (their pattern is not looked at).
int GFS_find_next(GFS_find* find, const char16_t* pattern, GFS_find_entry* entry) {
  if (!find || !pattern || !*pattern) return GFS_ERR_FAILED;
  if (!find->started) {
    find->started = true;
    if (!plat::find_files(find->folder + pattern, &find->matches)) find->matches.clear();
  }
  if (find->next >= find->matches.size()) return GFS_ERR_FAILED;
  const u16string& name = find->matches[find->next++].name;
  if (entry) entry->name = gfs_local::new_text(name, 0);
  return GFS_OK;
}

void GFS_find_close(GFS_find* find) { delete find; }

int GFS_store_path(const char16_t* path, int count, TSK_mem_handle* slots) {
  if (!path || !slots) return 0;
  for (int i = 0; i < count; ++i) {
    if (slots[i]) continue;
    TSK_mem_handle h = gfs_local::new_text(path, TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
    if (!h) return 0;
    slots[i] = h;
    return 1;
  }
  return 0;
}

// The matches of every candidate folder form one list, in candidate order.
// A resumed call goes on after the last entry of that list whose path equals
// `first`, so the matches of later candidates (the storage cards of an "A:"
// folder) are delivered too, and a name found on several candidates (same
// program path) cannot make a caller that pages through the list loop.
int GFS_find_files(const char16_t* first, const char16_t* pattern, const char16_t* folder, int count,
                   TSK_mem_handle* slots) {
  const char16_t* dir = folder ? folder : first;
  if (!dir || !pattern || !*pattern || !slots || count <= 0) return 0;
  std::vector<u16string> cands;
  GFS_expand_path(cands, dir, false);
  std::vector<u16string> names;
  for (const u16string& cand : cands) {
    std::vector<plat::FileInfo> matches;
    if (!plat::find_files(cand + pattern, &matches)) continue;
    for (plat::FileInfo& m : matches) names.push_back(std::move(m.name));
  }
  size_t i = 0;
  if (folder && first && !gfs_local::same_text(first, folder)) {
    size_t last = names.size();
    for (size_t j = 0; j < names.size(); ++j)
      if (gfs_local::same_text(dir + names[j], first)) last = j;
    if (last == names.size()) return 0;  // the last path is not among the matches
    i = last + 1;
  }
  if (i >= names.size()) return 0;
  for (int s = 0; s < count; ++s)
    if (slots[s]) UTL_assert_fatal("gfs_intf", 675);
  int stored = 0;
  for (; i < names.size() && stored < count; ++i) {
    u16string path = dir + names[i];
    if (!GFS_store_path(path.c_str(), count, slots)) break;
    ++stored;
  }
  return stored;
}
