// Map texts by code page: in-place conversion, indexing, deletion, length,
// wide-text helpers, cross-code-page comparison and the direction letter of
// road labels (see mdb_cnvt_str_cp.h).
#include "map/files/mdb_cnvt_str_cp.h"

#include <cstring>

#include "kernel/utl_assert.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_road.h"
#include "map/files/mdb_srt.h"
#include "text/uni_char.h"
#include "text/uni_cnvt.h"
#include "text/uni_coll.h"

namespace {

constexpr const char* kModule = "mdb_cnvt_str_cp";

// The label code page stands for UTF-16 wherever a text is handled.
int normal_cp(int code_page) { return code_page == MDB_LABEL_CODE_PAGE ? UNI_CP_UTF16 : code_page; }

// The empty text of a code page in a buffer of size bytes.
void make_empty(void* text, int size, int code_page) {
  const int unit = code_page == UNI_CP_UTF16 ? 2 : code_page == UNI_CP_UTF32 ? 4 : 1;
  if (size >= unit) std::memset(text, 0, static_cast<size_t>(unit));
}

// A text converted to UTF-16 into a buffer of 151 bytes, as the comparison
// takes it; a code page the text layer does not know gives the empty text.
struct WideCopy {
  static constexpr int kBytes = 151;
  char16_t units[(kBytes + 1) / 2] = {};
  WideCopy(const void* text, int code_page) {
    if (text == nullptr || !UNI_is_code_page_supported(code_page)) return;
    UNI_cnvt_to_utf16(text, code_page, kBytes, units, nullptr);
  }
};

// The direction texts by code, in code page 1252.
constexpr const char* kDirectionText[13] = {"", " N", " S", " E", " W", " N", " S", " E", " O",
                                            " N", " S", " E", " O"};

}  // namespace

// A code page the text layer has no table for would stop the program in the
// converter; it comes from the map's own header, so it is refused here.
int MDB_str_to_internal(void* text, int size, int code_page) {
  if (text == nullptr) return 1;
  const int cp = normal_cp(code_page);
  if (cp == UNI_CP_UTF16) return 0;
  if (!UNI_is_code_page_supported(cp)) {
    make_empty(text, size, UNI_CP_UTF16);
    return 1;
  }
  UNI_cnvt_to_utf16(text, cp, size, static_cast<char16_t*>(text), nullptr);
  return 0;
}

int MDB_str_from_internal(void* text, int size, int code_page) {
  if (text == nullptr) return 1;
  const int cp = normal_cp(code_page);
  if (cp == UNI_CP_UTF16) return 0;
  if (!UNI_is_code_page_supported(cp)) {
    make_empty(text, size, cp);
    return 1;
  }
  UNI_cnvt_from_utf16(static_cast<const char16_t*>(text), cp, size, text, nullptr);
  return 0;
}

int32_t MDB_cp_char_at(const void* text, int index, int code_page) {
  switch (normal_cp(code_page)) {
    case UNI_CP_UTF8: UTL_assert_fatal(kModule, __LINE__);
    case UNI_CP_UTF16: return static_cast<const char16_t*>(text)[index];
    case UNI_CP_UTF32: return static_cast<int32_t>(static_cast<const char32_t*>(text)[index]);
    default: return static_cast<int8_t>(static_cast<const char*>(text)[index]);
  }
}

void MDB_cp_delete_chars(const MDB_srt_ctx* srt, void* text, int a, int b, int count, int code_page) {
  if (b <= a) UTL_assert_fatal(kModule, __LINE__);
  const int cp = normal_cp(code_page);
  auto* bytes = static_cast<char*>(text);
  const int srt_cp = srt != nullptr ? (srt->code_page != 0 ? srt->code_page : 1252) : -1;
  if (srt != nullptr && srt_cp == cp) {
    char* at_a = const_cast<char*>(MDB_srt_skip_chars(srt, bytes, a));
    const char* at_b = MDB_srt_skip_chars(srt, bytes, b);
    const char* end = at_b;
    for (int i = 0; i < count; ++i) end = MDB_srt_skip_chars(srt, end, 1);
    std::memmove(at_a, at_b, static_cast<size_t>(end - at_b) + 1);
    return;
  }
  size_t unit = 1;
  switch (cp) {
    case UNI_CP_UTF8: UTL_assert_fatal(kModule, __LINE__);
    case UNI_CP_UTF16: unit = 2; break;
    case UNI_CP_UTF32: unit = 4; break;
    default: break;
  }
  if (count <= 0) return;
  std::memmove(bytes + unit * static_cast<size_t>(a), bytes + unit * static_cast<size_t>(b),
               unit * static_cast<size_t>(count));
}

int MDB_str_length_cp(const void* text, int code_page) {
  switch (normal_cp(code_page)) {
    case UNI_CP_UTF16: return UNI_str_len(static_cast<const char16_t*>(text));
    case UNI_CP_UTF32: return UNI_str32_len(static_cast<const char32_t*>(text));
    default: return static_cast<int>(std::strlen(static_cast<const char*>(text)));
  }
}

int MDB_label_code_page() { return MDB_LABEL_CODE_PAGE; }

void MDB_wstr_upper(char16_t* text) { UNI_str_upper_copy(text, text); }

bool MDB_wstr_is_end(const char16_t* text, int index) { return text[index] == 0; }

void MDB_wstr_cut(char16_t* text, int index) { text[index] = 0; }

// Terminating at the last whole unit also for destinations of 2 or 3
// bytes, which would otherwise be left without a terminator.
void MDB_wstr_copy(char16_t* dst, const char16_t* src, int size) {
  if (dst == nullptr || size < 2) return;
  const int units = size / 2;
  UNI_str_ncpy(dst, src, units);
  dst[units - 1] = 0;
}

int MDB_str_compare_cp(const MDB_srt_ctx*, const void* a, int cp_a, const void* b, int cp_b, int count) {
  const WideCopy wa(a, normal_cp(cp_a));
  const WideCopy wb(b, normal_cp(cp_b));
  const int r = UNI_str_ncoll(wa.units, wb.units, count, 0);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int MDB_label_add_direction(MDB_map_ctx* ctx, const MDB_label_ref* ref, char16_t* text, int size,
                            int code_page) {
  if (normal_cp(code_page) != UNI_CP_UTF16 || ctx == nullptr || ref == nullptr || text == nullptr) return 0;
  if (ref->road == -1 || ref->label == -1) return 0;
  const int len = UNI_str_len(text);
  if (len == 0 || len >= size - 3) return 0;

  MDB_road_rec road{};
  road.id = ref->road;
  if (MDB_read_object(ctx, &road, false, nullptr, 0) != 0) return 0;
  int code = 0;
  for (int i = 0; i < MDB_ROAD_LABELS && road.labels[i].offset != -1; ++i) {
    if (road.labels[i].offset == ref->label) {
      code = road.label_nibbles[i];
      break;
    }
  }
  if (code <= 0 || code >= 13) return 0;
  char16_t letter[8] = {};
  UNI_cnvt_to_utf16(kDirectionText[code], 1252, sizeof letter, letter, nullptr);
  UNI_str_ncat(text, letter, size - len - 1);
  return 1;
}
