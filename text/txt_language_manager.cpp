// The language manager: scans "A:/Windows/" for language files, keeps the
// record list, selects the UI language and loads the files of the selected
// variant into the text table.
//
// A variant is a language number with a display name (desc). Of the files
// of one variant and type whose lang equals their desc and names the
// language as the last row of its number does, only the newest version is
// listed. A file whose header cannot be read is left out (and logged).
// Selecting by number takes the variant whose desc equals its lang.
#include <cstring>
#include <memory>
#include <string>

#include "kernel/gfs_intf.h"
#include "kernel/nvm_errlog.h"
#include "platform/plat_types.h"
#include "text/syc_region.h"
#include "text/txt_lang_local.h"
#include "text/txt_text.h"
#include "text/uni_char.h"
#include "text/uni_scanf.h"

namespace {

constexpr int kFolderUnits = 11;  // "A:/Windows/"
constexpr int kFileNameRoom = 40;

// Language number and secondary code of a lang value: the first row whose
// name matches without regard to case.
void look_up_language(TXT_language_record* r) {
  for (int i = 0; i < TXT_language_table_size; ++i) {
    if (UNI_str_icmp(TXT_language_table[i].name, r->lang) == 0) {
      r->number = TXT_language_table[i].number;
      r->code = TXT_language_table[i].code;
      return;
    }
  }
}

void look_up_type(TXT_language_record* r) {
  for (int i = 0; i < TXT_file_type_table_size; ++i) {
    if (UNI_str_icmp(TXT_file_type_table[i].name, r->type_name) == 0) {
      r->type = TXT_file_type_table[i].type;
      return;
    }
  }
}

// The name in the last row of a language number.
const char16_t* last_name_of(uint8_t number) {
  const char16_t* name = nullptr;
  for (int i = 0; i < TXT_language_table_size; ++i)
    if (TXT_language_table[i].number == number) name = TXT_language_table[i].name;
  return name;
}

// A version text as an integer: the decimal number times 100, truncated.
int version_of(const char16_t* ver) { return static_cast<int>(UNI_atof(ver) * 100.0); }

// A variant file names its language as the table's last name of the number
// and uses it for both lang and desc; such files are versions of each other.
bool is_versioned(const TXT_language_record& r) {
  if (r.number > TXT_LANG_MAX) return false;
  const char16_t* last = last_name_of(r.number);
  return UNI_str_cmp(r.lang, r.desc) == 0 && last != nullptr && UNI_str_icmp(r.desc, last) == 0;
}

// Records of one variant and type. (Matching by number and type alone would
// let a versioned file replace, or be dropped for, another variant of its
// language, such as a regional one found first.)
bool same_variant(const TXT_language_record& a, const TXT_language_record& b) {
  return a.number == b.number && a.type == b.type && UNI_str_cmp(a.desc, b.desc) == 0;
}

// Reads the header of the file at path into r; false (logged) when the
// file is no usable language file.
bool read_header(const std::u16string& path, TXT_language_record* r) {
  std::memset(r, 0, sizeof *r);
  r->number = TXT_LANG_UNKNOWN;
  r->code = 1;
  r->type = 0;
  const size_t name_units = path.size() > kFolderUnits ? path.size() - kFolderUnits : 0;
  if (name_units == 0 || name_units >= kFileNameRoom) {
    NVM_errlog_printf("Language file %s: name too long, skipped", plat::to_utf8(path).c_str());
    return false;
  }
  if (!TXT_read_file(path.c_str(), 0, 0, true, r)) {
    NVM_errlog_printf("Language file %s: header unreadable, skipped", plat::to_utf8(path).c_str());
    return false;
  }
  txt_copy_field(r->file_name, kFileNameRoom, path.c_str() + kFolderUnits);
  look_up_language(r);
  look_up_type(r);
  return true;
}

// The next language file after prev (the folder itself to begin), or false
// at the end of the search.
bool next_file(const std::u16string& prev, std::u16string* path) {
  TSK_mem_handle slot = nullptr;
  if (GFS_find_files(prev.c_str(), u"*.gtt", TXT_LANG_FOLDER, 1, &slot) != 1) return false;
  *path = static_cast<const char16_t*>(TSK_mem_lock(slot));
  TSK_mem_free(&slot);
  return true;
}

// Carries the current variant over into the new list: finds the current
// record's types in the old and the new list, carries over the types that
// vanished and answers whether the current language's files changed. The
// new current index goes to *current.
bool keep_current(const TXT_language_record* old_list, int old_count, int old_index, TXT_language_record* work,
                  int* n, int* current) {
  if (old_index < 0 || old_index >= old_count) return false;
  const TXT_language_record cur = old_list[old_index];
  bool changed = false;
  bool primary_in_new = false;
  for (uint8_t type = 0; type < TXT_TYPE_COUNT; ++type) {
    const int o = TXT_find_record(cur.number, type, cur.desc, old_list, old_count);
    const int w = TXT_find_record(cur.number, type, cur.desc, work, *n);
    if (type == 0 && w >= 0) {
      *current = w;
      primary_in_new = true;
    }
    if (o >= 0 && w < 0) {
      if (*n < TXT_MAX_RECORDS) {
        work[(*n)++] = old_list[o];
        if (type == 0) {
          *current = *n - 1;
          g_txt_mgr.reselect = true;
        }
      }
    } else if (w >= 0 && (o < 0 || UNI_str_cmp(old_list[o].ver, work[w].ver) != 0)) {
      changed = true;
    }
  }
  return changed && primary_in_new;
}

// Orders the records by type, then language number; the current index
// follows its record.
void sort_records(TXT_language_record* work, int n, int* current) {
  for (int i = 0; i < n; ++i) {
    int best = i;
    for (int j = i + 1; j < n; ++j) {
      const TXT_language_record& a = work[j];
      const TXT_language_record& b = work[best];
      if (a.type < b.type || (a.type == b.type && a.number < b.number)) best = j;
    }
    if (best == i) continue;
    std::swap(work[i], work[best]);
    if (*current == i) {
      *current = best;
    } else if (*current == best) {
      *current = i;
    }
  }
}

// Scans when nothing was scanned yet.
void ensure_scanned() {
  if (g_txt_mgr.scanned.load()) return;
  TXT_scan_language_files();
  g_txt_mgr.scanned.store(true);
  TXT_set_files_scanned(true);
}

// Loads and makes current a valid primary record, then rescans when a
// vanished file was carried over. True once it is current.
bool select_index(int index) {
  if (index == g_txt_mgr.index.load()) return true;
  TXT_load_language(index);
  g_txt_mgr.index.store(index);
  g_txt_mgr.language.store(TXT_get_record_language(index));
  if (g_txt_mgr.reselect) {
    g_txt_mgr.reselect = false;
    TXT_scan_language_files();
  }
  return true;
}

// A selection by number after the first one.
bool select_number(uint8_t number) {
  ensure_scanned();
  int index;
  {
    std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
    index = TXT_find_record(number, 0, nullptr, txt_records(), g_txt_mgr.count);
    if (index < 0) return false;
    if (index >= g_txt_mgr.primary) return true;
  }
  return select_index(index);
}

}  // namespace

void TXT_init() {
  txt_free_buffers();
  {
    std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
    TSK_mem_free(&g_txt_mgr.list);
    g_txt_mgr.count = 0;
    g_txt_mgr.primary = 1;
  }
  txt_set_list(&TXT_builtin_record(), 1, 1);
  g_txt_mgr.language.store(TXT_LANG_NONE);
  g_txt_mgr.index.store(-1);
  g_txt_mgr.scanned.store(false);
  g_txt_mgr.reselect = false;
  g_txt_mgr.installed = false;
  TXT_reset();
  TXT_set_language_source(&txt_current_language);
}

void TXT_shutdown() {
  if (g_txt_mgr.installed) {
    TXT_clear_texts();
    TXT_fill_empty_with_builtin();
  }
  txt_free_buffers();
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  TSK_mem_free(&g_txt_mgr.list);
  g_txt_mgr.count = 0;
  g_txt_mgr.primary = 1;
}

bool TXT_select_language(uint8_t number) {
  if (!g_txt_mgr.installed) {
    TXT_install_builtin();
    g_txt_mgr.installed = true;
    g_txt_mgr.index.store(0);
    g_txt_mgr.language.store(0);
    const uint8_t sku = SYC_get_sku_language();
    if (sku != 0) select_number(sku);
    return g_txt_mgr.language.load() == number;
  }
  return select_number(number);
}

bool TXT_select_record(int index) {
  ensure_scanned();
  if (index < 0) return false;
  {
    std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
    if (index >= g_txt_mgr.primary) return false;
  }
  return select_index(index);
}

bool TXT_select_language_named(uint8_t number, const char16_t* name) {
  if (!g_txt_mgr.scanned.load()) {
    ensure_scanned();
    if (TXT_get_language_count() > 0 && g_txt_mgr.index.load() != 0) TXT_load_language(0);
  }
  return TXT_select_record(TXT_find_language_record(number, name));
}

void TXT_scan_language_files() {
  std::unique_ptr<TXT_language_record[]> work(new TXT_language_record[TXT_MAX_RECORDS + 1]);
  work[0] = TXT_builtin_record();
  int n = 1;
  std::u16string prev = TXT_LANG_FOLDER;
  std::u16string path;
  while (n < TXT_MAX_RECORDS && next_file(prev, &path)) {
    prev = path;
    TXT_language_record& r = work[n];
    if (!read_header(path, &r)) continue;
    if (r.number != TXT_LANG_UNKNOWN && is_versioned(r)) {
      int j = 0;
      while (j < n && !same_variant(work[j], r)) ++j;
      if (j < n) {
        if (version_of(work[j].ver) < version_of(r.ver)) work[j] = r;
        continue;
      }
    }
    ++n;
  }

  // The current variant, looked up in the old list and the new one.
  int current = g_txt_mgr.index.load();
  bool changed = false;
  if (g_txt_mgr.language.load() != 0 && g_txt_mgr.language.load() != TXT_LANG_NONE) {
    std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
    if (const TXT_language_record* old_list = txt_records())
      changed = keep_current(old_list, g_txt_mgr.count, current, work.get(), &n, &current);
  }
  sort_records(work.get(), n, &current);
  int primary = 0;
  while (primary < n && work[primary].type == 0) ++primary;
  if (!txt_set_list(work.get(), n, primary)) return;
  g_txt_mgr.index.store(current);
  if (changed) TXT_load_language(current);
}

void TXT_load_language(int index) {
  TXT_clear_texts();
  txt_free_buffers();
  TXT_language_record cur;
  if (index > 0 && TXT_get_record(index, &cur)) {
    if (TXT_hash_index* tags = TXT_hash_build(TXT_get_tag_table(), TXT_ID_COUNT)) {
      for (uint8_t type = 0; type < TXT_TYPE_COUNT; ++type) {
        int found;
        TXT_language_record file;
        {
          std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
          found = TXT_find_record(cur.number, type, cur.desc, txt_records(), g_txt_mgr.count);
          if (found > 0) file = txt_records()[found];
        }
        if (found <= 0) continue;
        const std::u16string path = std::u16string(TXT_LANG_FOLDER) + file.file_name;
        TXT_read_file(path.c_str(), type, TXT_ID_COUNT, false, nullptr);
      }
      TXT_hash_free(tags);
    }
  }
  TXT_fill_empty_with_builtin();
}
