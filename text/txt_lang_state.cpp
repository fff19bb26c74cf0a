// The language manager's tables and what the rest of the program reads of
// it: the language and file-type tables, the built-in record, the record
// list with its getters, and the record search. Scanning and loading are in
// txt_language_manager.cpp, the file reader in txt_read.cpp.
#include <cstring>

#include "kernel/utl_assert.h"
#include "text/txt_lang_local.h"
#include "text/txt_text.h"
#include "text/uni_char.h"

// The one module record that this file and the manager's files share. Its defaults (no list,
// primary 1, language none, index -1) hold until TXT_init sets them again.
TXT_manager_state g_txt_mgr;

// Rows in this order: the names of one number are adjacent, and the last
// name of a number is the one a variant's desc is compared with.
const TXT_language_row TXT_language_table[] = {
    {0, 0, u"American"},
    {0, 0, u"English"},
    {0, 0, u"American English"},
    {0, 0, u"American_English"},
    {12, 4, u"Czech"},
    {12, 4, u"Čeština"},
    {12, 4, u"Česky"},
    {6, 5, u"Danish"},
    {6, 5, u"Dansk"},
    {1, 9, u"German"},
    {1, 9, u"Deutsch"},
    {17, 11, u"Greek"},
    {17, 11, u"Ελληνικά"},
    {4, 23, u"Spanish"},
    {4, 23, u"Espanol"},
    {4, 23, u"Español"},
    {2, 8, u"French"},
    {2, 8, u"Français"},
    {2, 8, u"Francais"},
    {18, 3, u"Croatian"},
    {18, 3, u"Hrvatski"},
    {3, 13, u"Italian"},
    {3, 13, u"Italiano"},
    {13, 12, u"Hungarian"},
    {13, 12, u"Magyar"},
    {8, 6, u"Dutch"},
    {8, 6, u"Nederlands"},
    {9, 15, u"Norwegian"},
    {9, 15, u"Norsk"},
    {11, 16, u"Polish"},
    {11, 16, u"Polski"},
    {7, 17, u"Portuguese"},
    {7, 17, u"Português"},
    {15, 21, u"Slovak"},
    {15, 21, u"Slovakian"},
    {15, 21, u"Slovenčina"},
    {14, 22, u"Slovenian"},
    {14, 22, u"Slovenščina"},
    {10, 7, u"Finnish"},
    {10, 7, u"Suomi"},
    {5, 24, u"Swedish"},
    {5, 24, u"Svenska"},
    {19, 25, u"Turkish"},
    {19, 25, u"Türkçe"},
    {16, 19, u"Russian"},
    {16, 19, u"Русский"},
    {20, 27, u"Arabic"},
    {20, 27, u"العربية"},
    {21, 2, u"Bulgarian"},
    {21, 2, u"Balgarski"},
    {21, 2, u"Български"},
    {22, 14, u"Lithuanian"},
    {22, 14, u"Lietuvių"},
    {23, 20, u"Serbian"},
    {23, 20, u"Srpski"},
    {23, 20, u"српски"},
    {24, 26, u"Latviešu"},
    {24, 26, u"Latvian"},
    {25, 31, u"Chinese"},
    {25, 31, u"简体中文"},
    {26, 33, u"Taiwanese"},
    {26, 33, u"繁體中文"},
    {28, 34, u"Thai"},
    {29, 0, u"дкраїнДька мова"},
    {29, 0, u"Ukrainian"},
    {27, 0, u"עברית"},
    {27, 0, u"Hebrew"},
    {30, 33, u"Cantonese"},
    {30, 33, u"繁體中文-香港"},
};
const int TXT_language_table_size = sizeof TXT_language_table / sizeof TXT_language_table[0];
// Fails the build if rows are added or removed without the expected count of 69 being changed as
// well.
static_assert(sizeof TXT_language_table / sizeof TXT_language_table[0] == 69);

// Maps type names, which the manager compares without regard to case, to type numbers 0 to 3. The
// short names are other spellings of the same types.
const TXT_file_type_row TXT_file_type_table[] = {
    {u"Primary", 0}, {u"User", 1}, {u"Guidance", 2}, {u"Gdnc", 2}, {u"Traffic", 3}, {u"Trf", 3},
};
const int TXT_file_type_table_size = sizeof TXT_file_type_table / sizeof TXT_file_type_table[0];

// Copies at most room - 1 units and zero-fills the rest, so for any room of at least 1 the field
// ends in a terminator with no stale units left behind. A null text gives an all-zero field. For
// example, room 4 with "Primary" stores "Pri" and one zero.
void txt_copy_field(char16_t* field, int room, const char16_t* text) {
  int n = 0;
  if (text != nullptr)
    for (; n < room - 1 && text[n] != 0; ++n) field[n] = text[n];
  for (int i = n; i < room; ++i) field[i] = 0;
}

namespace {

TXT_language_record make_builtin() {
  TXT_language_record r;
  // Zeroes every field first, so the fields not set below, such as pnum and ver, start out empty.
  std::memset(&r, 0, sizeof r);
  r.number = 0;
  r.code = 0;
  r.type = 0;
  r.code_page = 1252;
  r.sort = 0;
  r.font_id = 1252;
  txt_copy_field(r.lang, 20, u"American English");
  txt_copy_field(r.desc, 20, u"American English");
  txt_copy_field(r.type_name, 20, u"Primary");
  // The keyboard fields take 43 units, the same room the file reader uses for them; the name
  // fields take 20.
  txt_copy_field(r.upperkbrd, 43, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  txt_copy_field(r.lowerkbrd, 43, u"abcdefghijklmnopqrstuvwxyz");
  txt_copy_field(r.maplang, 20, u"American English");
  txt_copy_field(r.gdnclang, 20, u"American English");
  return r;
}

// The list's record at index, or the built-in record for index 0 when no
// list was made yet; null outside the list. Lock held.
const TXT_language_record* record_at(int index) {
  // Needs the lock held, as txt_records does. With no list, only index 0 resolves, to the built-in
  // record. With a list, the end record at index count is never returned.
  TXT_language_record* list = txt_records();
  if (list == nullptr) return index == 0 ? &TXT_builtin_record() : nullptr;
  return index >= 0 && index < g_txt_mgr.count ? &list[index] : nullptr;
}

}  // namespace

const TXT_language_record& TXT_builtin_record() {
  // A function-local static, built once on the first call. The reference stays valid for the rest
  // of the program.
  static const TXT_language_record builtin = make_builtin();
  return builtin;
}

TXT_language_record* txt_records() {
  return static_cast<TXT_language_record*>(TSK_mem_lock(g_txt_mgr.list));
}

bool txt_set_list(const TXT_language_record* records, int count, int primary) {
  // The extra record is the end record; for example, a count of 3 allocates room for 4 records.
  const uint32_t bytes = static_cast<uint32_t>(count + 1) * sizeof(TXT_language_record);
  TSK_mem_handle block = TSK_mem_alloc(bytes, TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
  // A block smaller than asked also counts as failure. In either case the block is freed and the
  // old list stays in place.
  if (block == nullptr || TSK_mem_size(block) < bytes) {
    TSK_mem_free(&block);
    return false;
  }
  // The new block is filled before the lock is taken, so readers only ever see a complete list.
  // The old list is freed under the lock, while no reader is using its records.
  auto* list = static_cast<TXT_language_record*>(TSK_mem_lock(block));
  std::memcpy(list, records, static_cast<size_t>(count) * sizeof(TXT_language_record));
  std::memset(&list[count], 0, sizeof(TXT_language_record));
  // The zeroed record after the last copied one gets number TXT_LANG_NONE and marks the end of the
  // list.
  list[count].number = TXT_LANG_NONE;
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  TSK_mem_free(&g_txt_mgr.list);
  g_txt_mgr.list = block;
  g_txt_mgr.count = count;
  g_txt_mgr.primary = primary;
  return true;
}

// Before the scan, only index 0 (the built-in record) is valid. After it, the index must be below
// both primary (the number of type-0 records, which sorting puts first) and count.
bool txt_index_valid(int index) {
  if (index < 0) return false;
  if (!g_txt_mgr.scanned.load()) return index == 0;
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  return index < g_txt_mgr.primary && index < g_txt_mgr.count;
}

// Makes two passes. The first looks for number, type and a desc equal to name; when name is null,
// it looks for a record whose desc equals its own lang. The second pass runs only when a name was
// given and the number is known, and takes the first record of that number and type. With a null
// name there is no fallback, so the result is -1 when no record's desc equals its lang.
int TXT_find_record(uint8_t number, uint8_t type, const char16_t* name, const TXT_language_record* records,
                    int count) {
  if (records == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    const TXT_language_record& r = records[i];
    if (r.number != number || r.type != type) continue;
    if (UNI_str_cmp(r.desc, name != nullptr ? name : r.lang) == 0) return i;
  }
  if (name != nullptr && number != TXT_LANG_UNKNOWN)
    for (int i = 0; i < count; ++i)
      if (records[i].number == number && records[i].type == type) return i;
  return -1;
}

int TXT_find_language_record(uint8_t number, const char16_t* name) {
  // Numbers of TXT_LANG_NONE and above give 0, and so does any number other than 0 before the
  // scan. An empty name is treated as null, which selects the record whose desc equals its lang.
  // The result can still be -1 when nothing matches.
  if (number >= TXT_LANG_NONE) return 0;
  if (!g_txt_mgr.scanned.load() && number != 0) return 0;
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  const TXT_language_record* list = txt_records();
  if (list == nullptr) return 0;
  return TXT_find_record(number, 0, name != nullptr && *name != 0 ? name : nullptr, list, g_txt_mgr.count);
}

uint8_t txt_current_language() { return g_txt_mgr.language.load(); }
int TXT_get_language_index() { return g_txt_mgr.index.load(); }

// Returns primary, the number of selectable type-0 records, not the full record count.
int TXT_get_language_count() {
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  return g_txt_mgr.primary;
}

// Falls back to code 1, the same default that read_header writes, when the current index cannot be
// selected or has no record.
uint8_t TXT_get_language_code() {
  const int index = g_txt_mgr.index.load();
  if (!txt_index_valid(index)) return 1;
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  const TXT_language_record* r = record_at(index);
  return r != nullptr ? r->code : 1;
}

uint8_t TXT_get_record_language(int index) {
  if (!txt_index_valid(index)) return TXT_LANG_NONE;
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  const TXT_language_record* r = record_at(index);
  return r != nullptr ? r->number : TXT_LANG_NONE;
}

// Any index that cannot be selected now yields the TXT_ID_MISSING text in place of a name.
const char16_t* TXT_get_record_name(int index) {
  if (txt_index_valid(index)) {
    std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
    if (const TXT_language_record* r = record_at(index)) return r->desc;
  }
  return TXT_get_text(TXT_ID_MISSING);
}

// Numbers above TXT_LANG_MAX stop the program. The lookup takes the record whose desc equals its
// lang; without a list, only number 0 resolves. An index of -1 falls through to the missing text.
const char16_t* TXT_get_language_name(uint8_t number) {
  if (number > TXT_LANG_MAX) UTL_assert_fatal("txt_language_manager", __LINE__);
  int index;
  {
    std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
    const TXT_language_record* list = txt_records();
    index = list != nullptr ? TXT_find_record(number, 0, nullptr, list, g_txt_mgr.count) : (number == 0 ? 0 : -1);
  }
  return TXT_get_record_name(index);
}

// Before the scan, only number 0 has a code page, the built-in record's 1252. The result 0 means
// none.
uint16_t TXT_get_code_page(uint8_t number) {
  if (!g_txt_mgr.scanned.load()) return number == 0 ? 1252 : 0;
  if (number > TXT_LANG_MAX) return 0;
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  const TXT_language_record* list = txt_records();
  const int index = TXT_find_record(number, 0, nullptr, list, g_txt_mgr.count);
  return index >= 0 ? list[index].code_page : 0;
}

// Walks record_at from 0 until it returns null, so it checks every record of every type, or only
// the built-in record when there is no list. The first match's index goes to *index when index is
// not null.
bool TXT_has_language(uint8_t number, int* index) {
  if (number >= TXT_LANG_UNKNOWN) UTL_assert_fatal("txt_language_manager", __LINE__);
  if (number == TXT_LANG_NONE) return false;
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  for (int i = 0;; ++i) {
    const TXT_language_record* r = record_at(i);
    if (r == nullptr) return false;
    if (r->number == number) {
      if (index != nullptr) *index = i;
      return true;
    }
  }
}

int TXT_get_label_record() { return 0; }

// Copies the record under the lock, so the caller's copy stays usable after the list is replaced.
// Unlike the getters above, the index does not have to be selectable.
bool TXT_get_record(int index, TXT_language_record* out) {
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  const TXT_language_record* r = record_at(index);
  if (r == nullptr) return false;
  *out = *r;
  return true;
}

int TXT_get_record_count() {
  std::lock_guard<std::mutex> hold(g_txt_mgr.list_lock);
  // With no list, the built-in record still counts as one.
  return g_txt_mgr.list != nullptr ? g_txt_mgr.count : 1;
}

// Also resets used, so the next full read appends from the start of a fresh buffer.
void txt_free_buffers() {
  for (TXT_text_buffer& b : g_txt_mgr.buffers) {
    TSK_mem_free(&b.block);
    b.used = 0;
  }
}
