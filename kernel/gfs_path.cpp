// Program paths of the file layer: the volume table ("0:" the device root,
// "1:" the storage cards, "A:" both), the expansion of a program path into
// real candidate paths, numeric volume prefixes, the program-data folder on a
// storage card, folder creation, and the mapping of platform errors to the
// layer's result codes.
#include <cstring>

#include "kernel/gfs_intf.h"
#include "kernel/gfs_local.h"
#include "kernel/tsk_mem.h"
#include "text/uni_char.h"

namespace {

using std::u16string;
using std::u16string_view;

// One volume of the program's path syntax: its identifier and match length.
struct GFS_volume {
  char16_t id;
  int match_length;
};

// Entry 0: the device's root file system; entry 1: the storage cards.
constexpr GFS_volume GFS_volume_table[2] = {{u'0', 1}, {u'1', 1}};

// True when the path starts with the volume's identifier followed by ':'.
// The ':' is required so that a relative name that merely begins with a
// digit ("1.gpx") is not taken for a volume.
bool volume_applies(u16string_view path, const GFS_volume& vol) {
  size_t n = static_cast<size_t>(vol.match_length);
  return path.size() > n && gfs_local::fold(path[0]) == gfs_local::fold(vol.id) && path[n] == u':';
}

// The program's folder: the program file's path up to and including its last
// separator (empty when it has none).
u16string program_folder() {
  u16string prog = plat::program_path();
  size_t sep = gfs_local::last_sep(prog);
  return sep == u16string::npos ? u16string() : prog.substr(0, sep + 1);
}

bool exists(const u16string& path) { return plat::path_info(path, nullptr); }

}  // namespace

namespace gfs_local {

char16_t fold(char16_t c) { return static_cast<char16_t>(UNI_to_upper(c)); }

bool same_text(u16string_view a, u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

size_t last_sep(u16string_view path) {
  size_t b = path.rfind(u'\\'), f = path.rfind(u'/');
  if (b == u16string_view::npos) return f;
  if (f == u16string_view::npos) return b;
  return b > f ? b : f;
}

TSK_mem_handle new_text(u16string_view text, uint32_t flags) {
  uint32_t bytes = static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t));
  TSK_mem_handle h = TSK_mem_alloc(bytes, flags);
  if (!h) return nullptr;
  void* data = TSK_mem_lock(h);
  if (!data || TSK_mem_size(h) < bytes) {  // a smaller block is of no use for a text
    TSK_mem_unlock(h);
    TSK_mem_free(&h);
    return nullptr;
  }
  std::memcpy(data, text.data(), text.size() * sizeof(char16_t));
  static_cast<char16_t*>(data)[text.size()] = u'\0';
  TSK_mem_unlock(h);
  return h;
}

}  // namespace gfs_local

// Expansion: an A-path takes the root and then every card where the path
// exists; "0:" the root alone; "1:" the cards alone; anything else the path
// (without a drive prefix) and the same under the program's folder.
int GFS_expand_path(std::vector<u16string>& out, const char16_t* path, bool existing_only) {
  if (!path) return 0;
  const size_t first = out.size();
  u16string_view p(path);
  bool a_path = p.size() >= 2 && gfs_local::fold(p[0]) == u'A' && p[1] == u':';
  bool applied = false;
  for (int v = 0; v < 2; ++v) {
    const GFS_volume& vol = GFS_volume_table[v];
    if (!a_path && !volume_applies(p, vol)) continue;
    applied = true;
    u16string_view rest = p.substr(2);
    if (vol.id == u'0') {
      out.emplace_back(rest);
      if (!a_path) break;  // a "0:" path stops after the root
    } else {
      for (const u16string& card : plat::storage_cards()) {
        if (card.empty()) continue;
        u16string cand = card;
        // "1:poi" names poi on the card, not a sibling folder "<card>poi".
        if (!rest.empty() && !gfs_local::is_sep(rest[0])) cand += u'\\';
        cand += rest;
        if (exists(cand)) out.push_back(std::move(cand));
      }
    }
  }
  if (!applied) {
    u16string cand(p.find(u':') != u16string_view::npos ? p.substr(p.size() >= 2 ? 2 : p.size()) : p);
    out.push_back(cand);
    out.push_back(program_folder() + cand);
  }
  if (existing_only) {
    size_t keep = first;
    for (size_t i = first; i < out.size(); ++i)
      if (exists(out[i])) {
        if (keep != i) out[keep] = std::move(out[i]);
        ++keep;
      }
    out.resize(keep);
  }
  return static_cast<int>(out.size() - first);
}

// "N:/" with one to three digits and N below 256.
int GFS_parse_volume(const char16_t* path, const char16_t** rest) {
  if (!path) return -1;
  int n = 0, digits = 0;
  while (path[digits] >= u'0' && path[digits] <= u'9') {
    if (++digits > 3) return -1;
    n = n * 10 + (path[digits - 1] - u'0');
  }
  if (digits == 0 || path[digits] != u':' || path[digits + 1] != u'/' || n >= 256) return -1;
  if (rest) *rest = path + digits + 2;
  return n;
}

int GFS_get_volume_info(int /*volume*/, GFS_volume_info* info) {
  if (info) *info = GFS_volume_info{0, 0, 0};
  return GFS_OK;
}

// The first card (in the platform's order) that holds a "Kelvor" folder.
int GFS_find_card_path(const char16_t* path, char16_t* buf, uint32_t buf_chars) {
  u16string_view p(path ? path : u"");
  u16string result;
  for (const u16string& card : plat::storage_cards()) {
    if (card.empty()) continue;
    if (exists(card + u"\\Kelvor")) {
      result = card;
      break;
    }
  }
  if (!p.empty() && !gfs_local::is_sep(p[0])) result += u'\\';
  result += p;
  plat::dir_create(result);  // one level; an existing folder is fine
  if (!buf || buf_chars < result.size() + 1) return GFS_ERR_FAILED;
  std::memcpy(buf, result.c_str(), (result.size() + 1) * sizeof(char16_t));
  return GFS_OK;
}

// Creates every folder of the path from the root down; each level's failure
// (it exists, say) is ignored. The later of the two separators splits, so
// mixed separators still create every level.
void GFS_create_dir_path(const char16_t* path) {
  if (!path || !*path) return;
  u16string_view p(path);
  for (size_t i = 1; i < p.size(); ++i)
    if (gfs_local::is_sep(p[i]) && !gfs_local::is_sep(p[i - 1])) plat::dir_create(p.substr(0, i));
  plat::dir_create(p);
}

int GFS_map_os_error(uint32_t os_error) {
  switch (os_error) {
    case plat::kErrFileNotFound: return GFS_ERR_NOT_FOUND;
    case plat::kErrInvalidHandle: return GFS_ERR_BAD_HANDLE;
    case plat::kErrPathNotFound: return GFS_ERR_NO_PATH;
    case plat::kErrTooManyOpen: return GFS_ERR_TOO_MANY_OPEN;
    case plat::kErrAccessDenied: return GFS_ERR_ACCESS_DENIED;
    case plat::kErrCurrentDirectory: return GFS_ERR_CURRENT_DIR;
    case plat::kErrWriteProtect: return GFS_ERR_WRITE_PROTECT;
    default: return GFS_ERR_FAILED;
  }
}
