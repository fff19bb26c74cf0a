// Character classes and case mapping (module uni_props) over the constant
// three-stage property tables of text/uni_props_data.cpp. A record holds the
// general category (bits 0-4), whether an upper/lower-case mapping exists
// (bits 16/17), a signed 9-bit case delta (bits 18-26, -1 escapes to the
// special cases below) and the bidirectional class (bits 27-30, 15 escapes).
#include "text/uni_char.h"

#include "kernel/utl_assert.h"

extern const uint16_t UNI_props_stage1[2048];
extern const uint16_t UNI_props_stage2[];
extern const uint32_t UNI_props_stage3[];

namespace {

constexpr uint32_t kHasUpper = 1u << 16;
constexpr uint32_t kHasLower = 1u << 17;
constexpr int kDeltaEscape = -1;
constexpr int kBidiEscape = 15;
constexpr uint32_t kScanEnd = 0xFFFFFFFFu;  // end-of-input value of the scan engine

// The property record of a BMP character: three table reads.
inline uint32_t record(uint32_t c) {
  return UNI_props_stage3[UNI_props_stage2[UNI_props_stage1[c >> 5] | ((c >> 1) & 15)] | (c & 1)];
}

// The signed 9-bit delta of a record.
inline int record_delta(uint32_t rec) {
  int d = static_cast<int>((rec >> 18) & 0x1FF);
  return (d & 0x100) ? d - 0x200 : d;
}

// Mappings too far for 9 bits, or not expressible as one delta: lower case.
int lower_special(uint32_t c) {
  switch (c) {
    case 0x0130: return -199;   // to U+0069
    case 0x2126: return -7517;  // OHM SIGN to U+03C9
    case 0x212A: return -8383;  // KELVIN SIGN to U+006B
    case 0x212B: return -8262;  // ANGSTROM SIGN to U+00E5
    case 0x1FBC: case 0x1FCC: case 0x1FFC: return -9;
    default: break;
  }
  if ((c >= 0x1F88 && c <= 0x1F8F) || (c >= 0x1F98 && c <= 0x1F9F) || (c >= 0x1FA8 && c <= 0x1FAF))
    return -8;
  return 0;
}

// The same for upper case; other escaped characters stay unchanged.
int upper_special(uint32_t c) {
  switch (c) {
    case 0x00B5: return 743;    // MICRO SIGN to U+039C
    case 0x017F: return -300;   // LONG S to U+0053
    case 0x1FBE: return -7205;  // to U+0399
    case 0x1FB3: case 0x1FC3: case 0x1FF3: return 9;
    default: break;
  }
  if ((c >= 0x1F80 && c <= 0x1F87) || (c >= 0x1F90 && c <= 0x1F97) || (c >= 0x1FA0 && c <= 0x1FA7))
    return 8;
  return 0;
}

// c + delta, or c unchanged when the result would leave the BMP or a
// negative delta would reach 0.
inline uint32_t apply_delta(uint32_t c, int delta) {
  int64_t r = static_cast<int64_t>(c) + delta;
  if ((delta < 0 && r == 0) || r < 0 || r > 0xFFFF) return c;
  return static_cast<uint32_t>(r);
}

// Category without the range check, for the class tests of BMP values.
inline int category_of(uint32_t c) {
  return c > 0xFFFF ? UNI_CAT_NOT_BMP : static_cast<int>(record(c) & 0x1F);
}

}  // namespace

int UNI_get_category(uint32_t c) {
  if (c > 0xFFFF) {
    if (c != kScanEnd) UTL_assert_fatal(__FILE__, __LINE__);
    return UNI_CAT_NOT_BMP;
  }
  return static_cast<int>(record(c) & 0x1F);
}

int UNI_get_bidi_class(uint32_t c) {
  if (c > 0xFFFF) {
    UTL_assert_fatal(__FILE__, __LINE__);
    return UNI_BIDI_NONE;
  }
  int cls = static_cast<int>((record(c) >> 27) & 15);
  if (cls != kBidiEscape) return cls;
  switch (c) {
    case 0x202A: return UNI_BIDI_LRE;
    case 0x202B: return UNI_BIDI_RLE;
    case 0x202C: return UNI_BIDI_PDF;
    case 0x202D: return UNI_BIDI_LRO;
    case 0x202E: return UNI_BIDI_RLO;
    default: return UNI_BIDI_NONE;
  }
}

bool UNI_is_alpha(uint32_t c) {
  int cat = category_of(c);
  return cat >= UNI_CAT_Lu && cat <= UNI_CAT_Lo;
}

bool UNI_is_alnum(uint32_t c) {
  int cat = category_of(c);
  return (cat >= UNI_CAT_Lu && cat <= UNI_CAT_Lo) || cat == UNI_CAT_Nd;
}

bool UNI_is_digit(uint32_t c) { return category_of(c) == UNI_CAT_Nd; }
bool UNI_is_upper(uint32_t c) { return category_of(c) == UNI_CAT_Lu; }
bool UNI_is_lower(uint32_t c) { return category_of(c) == UNI_CAT_Ll; }
bool UNI_is_ascii(uint32_t c) { return c < 128; }

bool UNI_is_space(uint32_t c) {
  int cat = category_of(c);
  return cat == UNI_CAT_Zs || cat == UNI_CAT_Zl || cat == UNI_CAT_Zp ||
         (cat == UNI_CAT_Cc && c >= 9 && c <= 13);
}

int UNI_get_lower_delta(uint32_t c) {
  if (c > 0xFFFF) {
    UTL_assert_fatal(__FILE__, __LINE__);
    return 0;
  }
  uint32_t rec = record(c);
  if (!(rec & kHasLower)) return 0;
  int d = record_delta(rec);
  return d == kDeltaEscape ? lower_special(c) : d;
}

int UNI_get_upper_delta(uint32_t c) {
  if (c > 0xFFFF) {
    UTL_assert_fatal(__FILE__, __LINE__);
    return 0;
  }
  uint32_t rec = record(c);
  if (!(rec & kHasUpper)) return 0;
  int d = record_delta(rec);
  return d == kDeltaEscape ? upper_special(c) : -d;
}

uint32_t UNI_to_lower(uint32_t c) { return apply_delta(c, UNI_get_lower_delta(c)); }
uint32_t UNI_to_upper(uint32_t c) { return apply_delta(c, UNI_get_upper_delta(c)); }
