// The tag index (module txt_hash): an open-addressing table from a text's tag
// to its id, built while a language file is read and freed after. Slots hold
// id + 1 (0 = empty); a tag's home slot is the low 16 bits of its ELF hash
// modulo the slot count, collisions step forward with wrap-around, and the
// longest step count seen bounds every lookup. One index is current at a time.
#include <cstring>

#include "kernel/utl_assert.h"
#include "platform/plat_mem.h"
#include "text/txt_text.h"
#include "text/uni_char.h"

namespace {

constexpr uint32_t kSlotCount = 21699;

uint32_t home_slot(const char16_t* tag) { return (UTL_hash_text(0, tag) & 0xFFFF) % kSlotCount; }

}  // namespace

struct TXT_hash_index {
  const char16_t* const* tags;
  uint16_t longest_probe;
  uint16_t slots[kSlotCount];
};

namespace {
TXT_hash_index* g_current = nullptr;
}  // namespace

uint32_t UTL_hash_text(uint32_t seed, const char16_t* text) {
  uint32_t h = seed;
  if (text) {
    for (; *text; ++text) {
      const uint8_t bytes[2] = {static_cast<uint8_t>(*text & 0xFF), static_cast<uint8_t>(*text >> 8)};
      for (uint8_t b : bytes) {
        h = (h << 4) + b;
        uint32_t g = h & 0xF0000000u;
        if (g) h = (h ^ (g >> 24)) & ~g;
      }
    }
  }
  return h & 0x7FFFFFFFu;
}

TXT_hash_index* TXT_hash_build(const char16_t* const* tags, int count) {
  auto* index = static_cast<TXT_hash_index*>(plat::mem_alloc_zero(sizeof(TXT_hash_index)));
  if (!index) return nullptr;
  index->tags = tags;
  g_current = index;
  for (int id = 0; id < count; ++id) TXT_hash_add(tags[id], static_cast<uint16_t>(id));
  return index;
}

void TXT_hash_add(const char16_t* tag, uint16_t id) {
  TXT_hash_index* index = g_current;
  if (!index) {
    UTL_assert_fatal(__FILE__, __LINE__);
    return;
  }
  uint32_t slot = home_slot(tag);
  uint32_t steps = 0;
  while (index->slots[slot] != 0) {
    if (++steps == kSlotCount) {  // every slot taken: nowhere to put it
      UTL_assert_fatal(__FILE__, __LINE__);
      return;
    }
    slot = slot + 1 == kSlotCount ? 0 : slot + 1;
  }
  index->slots[slot] = static_cast<uint16_t>(id + 1);
  if (steps > index->longest_probe) index->longest_probe = static_cast<uint16_t>(steps);
}

uint16_t TXT_hash_find(const char16_t* tag) {
  TXT_hash_index* index = g_current;
  if (!index) {
    UTL_assert_fatal(__FILE__, __LINE__);
    return TXT_ID_NONE;
  }
  uint32_t slot = home_slot(tag);
  for (uint32_t i = 0; i <= index->longest_probe; ++i) {
    uint16_t entry = index->slots[slot];
    if (entry != 0 && UNI_str_cmp(index->tags[entry - 1], tag) == 0)
      return static_cast<uint16_t>(entry - 1);
    slot = slot + 1 == kSlotCount ? 0 : slot + 1;
  }
  return TXT_ID_NONE;
}

uint16_t TXT_hash_longest_probe(const TXT_hash_index* index) { return index ? index->longest_probe : 0; }

void TXT_hash_free(TXT_hash_index* index) {
  if (index == g_current) g_current = nullptr;
  plat::mem_free(index);
}
