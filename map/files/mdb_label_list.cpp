// Lists of an object's labels in several languages: the walk over a list
// (the object's own label first), entry n, the entry of the selected map
// language, and the entry that names a given label.
#include <cstring>

#include "map/files/mdb_label_svc.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_srt.h"
#include "map/files/mdb_rgn_lists.h"
#include "map/files/mdb_rgn_lists_local.h"

namespace {

// Each stored entry is one 4-byte little-endian word; the length-prefixed list holds one header
// byte, then these words.
constexpr uint32_t kEntrySize = 4;
// In the header byte the low 6 bits give the default label's language and bit 6 says entry words
// follow; in an entry word bit 31 marks the last entry and bit 30 the fill flag.
constexpr uint8_t kHeaderLanguage = 0x3F;
constexpr uint8_t kHeaderEntries = 0x40;
constexpr uint32_t kLast = 0x80000000u;
constexpr uint32_t kFill = 0x40000000u;
constexpr uint32_t kTextSize = 151;       // label texts compared by find
constexpr int kCompareLevel = 2;

// Entry word bits 0-21 hold the label, 22-23 the kind and 24-29 the language. For example,
// 0x81400005 gives label 5, kind 1, language 1, no fill, and is the last entry.
MDB_label_entry entry_of(uint32_t v) {
  MDB_label_entry e{};
  e.label = static_cast<int32_t>(v & 0x3FFFFF);
  e.kind = static_cast<uint8_t>((v >> 22) & 3);
  e.language = static_cast<uint8_t>((v >> 24) & 0x3F);
  e.fill = (v & kFill) ? MDB_LABEL_FILL : 0;
  return e;
}

// Entry n of the list, counting the default as 0: 0, 3 past the end, or a
// read error.
int entry_at(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, uint32_t n, MDB_label_entry* out) {
  // The walk starts over on each call, so entry n costs n + 1 reads; a list shorter than n ends
  // with the 3 from MDB_label_list_next.
  MDB_label_list list{};
  if (const int rc = MDB_label_list_open(ctx, offset, default_label, &list)) return rc;
  for (uint32_t i = 0;; ++i) {
    uint32_t got = 0;
    if (const int rc = MDB_label_list_next(ctx, &list, out, 1, &got)) return rc;
    if (i == n) return 0;
  }
}

}  // namespace

// For example, offset 100 whose length prefix takes 1 byte and holds 9 gives start 101 and end
// 110, with the header at 101 and entries at 102-105 and 106-109.
int MDB_label_list_open(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, MDB_label_list* list) {
  if (ctx == nullptr || list == nullptr) return 1;
  list->default_label = default_label;
  list->language = 0;
  list->next = -1;
  list->end = -1;
  // An offset of -1 means there is no stored list, so the walk yields only the default label, if
  // any.
  if (offset == -1) return 0;
  uint32_t length = 0, size = 0;
  if (const int rc = mdb_rgnl::read_varlen(ctx, offset, &length, &size)) return rc;
  const int64_t start = int64_t(offset) + size;
  const int64_t end = start + length;
  if (end > 0x7FFFFFFF) return 1;
  list->end = static_cast<int32_t>(end);
  if (length == 0) return 0;
  uint8_t header = 0;
  if (const int rc = mdb_rgnl::read(ctx, start, &header, 1)) return rc;
  list->language = header & kHeaderLanguage;
  // Without bit 6 the list only supplies the default label's language, and next stays -1.
  if (header & kHeaderEntries) list->next = static_cast<int32_t>(start + 1);
  return 0;
}

int MDB_label_list_next(MDB_map_ctx* ctx, MDB_label_list* list, MDB_label_entry* out, uint32_t capacity,
                        uint32_t* count) {
  if (ctx == nullptr || list == nullptr || out == nullptr || count == nullptr || capacity == 0) return 1;
  // Slots this call leaves unwritten read as all-ones bytes, so their label is -1.
  std::memset(out, 0xFF, sizeof(MDB_label_entry) * capacity);
  *count = 0;
  while (*count < capacity) {
    // The default label comes out once and first, with the header's language and kind 0; clearing
    // it moves later calls on to the stored entries.
    if (list->default_label != -1) {
      MDB_label_entry& e = out[(*count)++];
      e = MDB_label_entry{};
      e.language = list->language;
      e.label = list->default_label;
      list->default_label = -1;
      continue;
    }
    // An entry that does not fit before the list's end ends the list, as
    // the last-entry mark would.
    if (list->next < 0 || int64_t(list->next) + kEntrySize > list->end) {
      list->next = -1;
      break;
    }
    uint8_t b[kEntrySize];
    if (const int rc = mdb_rgnl::read(ctx, list->next, b, kEntrySize)) return rc;
    const uint32_t v = mdb_rgnl::le(b, kEntrySize);
    out[(*count)++] = entry_of(v);
    list->next = (v & kLast) ? -1 : list->next + static_cast<int32_t>(kEntrySize);
  }
  // The answer is 3 only when this call produced nothing; a partly filled batch answers 0, and the
  // following call answers 3.
  return *count == 0 ? 3 : 0;
}

int MDB_label_list_get(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, int32_t* label, uint32_t n) {
  if (ctx == nullptr || label == nullptr) return 1;
  MDB_label_entry e{};
  if (const int rc = entry_at(ctx, offset, default_label, n, &e)) return rc;
  *label = e.label;
  return 0;
}

int MDB_label_list_pick_language(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, int32_t* label,
                                 uint32_t* index) {
  if (ctx == nullptr || label == nullptr || index == nullptr) return 1;
  *label = default_label;
  *index = 0;
  // Only entries of kind 0 or 1 in the selected language count. When none matches, the walk's 3 is
  // returned while *label still holds default_label and *index 0.
  const uint8_t wanted = MDB_get_map_language();
  MDB_label_list list{};
  if (const int rc = MDB_label_list_open(ctx, offset, default_label, &list)) return rc;
  for (uint32_t i = 0;; ++i) {
    MDB_label_entry e{};
    uint32_t got = 0;
    const int rc = MDB_label_list_next(ctx, &list, &e, 1, &got);
    if (rc != 0) return rc;
    if (e.language == wanted && e.kind <= 1) {
      *label = e.label;
      *index = i;
      return 0;
    }
  }
}

int MDB_label_list_find(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, int32_t label,
                        uint32_t* index) {
  if (ctx == nullptr || index == nullptr) return 1;
  MDB_label_list list{};
  if (const int rc = MDB_label_list_open(ctx, offset, default_label, &list)) return rc;
  for (uint32_t i = 0;; ++i) {
    MDB_label_entry e{};
    uint32_t got = 0;
    const int rc = MDB_label_list_next(ctx, &list, &e, 1, &got);
    // The first pass matches label numbers; reaching the end falls through to comparing texts,
    // while read errors are returned.
    if (rc == 3) break;
    if (rc != 0) return rc;
    if (e.label == label) {
      *index = i;
      return 0;
    }
  }

  // No entry has the label itself: compare the texts.
  char wanted[kTextSize] = {};
  if (const int rc = MDB_get_object_label(ctx, label, MDB_LABEL_REF_OFFSET, wanted, kTextSize, MDB_LABEL_MODE_FULL)) return rc;
  wanted[kTextSize - 1] = 0;
  if (wanted[0] == 0) return 3;  // an empty text names nothing to look for
  // The first walk used up the list state, so the list is reopened from its start.
  if (const int rc = MDB_label_list_open(ctx, offset, default_label, &list)) return rc;
  for (uint32_t i = 0;; ++i) {
    MDB_label_entry e{};
    uint32_t got = 0;
    const int rc = MDB_label_list_next(ctx, &list, &e, 1, &got);
    if (rc != 0) return rc;
    char text[kTextSize] = {};
    // An entry whose text cannot be read is skipped rather than ending the search; the walk's 3 at
    // the end is returned as not found.
    if (MDB_get_object_label(ctx, e.label, MDB_LABEL_REF_OFFSET, text, kTextSize, MDB_LABEL_MODE_FULL) != 0) continue;
    text[kTextSize - 1] = 0;
    // The first entry whose text sorts equal at kCompareLevel gives the index.
    if (MDB_srt_compare(&ctx->srt, wanted, text, -1, kCompareLevel) == 0) {
      *index = i;
      return 0;
    }
  }
}
