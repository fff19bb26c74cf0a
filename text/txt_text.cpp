// The text table: the text of every UI text id in the selected language.
// States: not installed -> installed (TXT_install_builtin, on the first
// language selection). Until then TXT_get_text waits in 5 ms sleeps. Entries
// are atomics: the language manager rewrites them while other threads read
// them without a lock. An entry is briefly empty while a language loads; a
// reader then gets the built-in English text, never a null pointer.
#include "text/txt_text.h"

#include <atomic>

#include "kernel/tsk_timr.h"

extern const char16_t* const TXT_builtin_tags[TXT_ID_COUNT];
extern const char16_t* const TXT_builtin_texts[TXT_ID_COUNT];

namespace {

constexpr uint32_t kWaitStepMs = 5;

struct TextState {
  std::atomic<const char16_t*> table[TXT_ID_COUNT] = {};
  std::atomic<bool> installed{false};
  std::atomic<bool> scanned{false};
};
TextState g_text;

}  // namespace

const char16_t* TXT_get_text(uint32_t id) {
  while (!g_text.installed.load(std::memory_order_acquire)) TSK_sleep(kWaitStepMs);
  if (id >= static_cast<uint32_t>(TXT_ID_COUNT)) return u"";
  const char16_t* text = g_text.table[id].load(std::memory_order_acquire);
  return text ? text : TXT_builtin_texts[id];
}

bool TXT_is_ready() {
  return g_text.installed.load(std::memory_order_acquire) &&
         g_text.scanned.load(std::memory_order_acquire);
}

const char16_t* TXT_get_tag(uint32_t id) {
  return id < static_cast<uint32_t>(TXT_ID_COUNT) ? TXT_builtin_tags[id] : nullptr;
}

const char16_t* const* TXT_get_tag_table() { return TXT_builtin_tags; }

const char16_t* TXT_get_builtin_text(uint32_t id) {
  return id < static_cast<uint32_t>(TXT_ID_COUNT) ? TXT_builtin_texts[id] : u"";
}

void TXT_install_builtin() {
  for (int id = 0; id < TXT_ID_COUNT; ++id)
    g_text.table[id].store(TXT_builtin_texts[id], std::memory_order_release);
  g_text.installed.store(true, std::memory_order_release);
}

void TXT_clear_texts() {
  for (auto& entry : g_text.table) entry.store(nullptr, std::memory_order_release);
}

void TXT_set_text(uint32_t id, const char16_t* text) {
  if (id < static_cast<uint32_t>(TXT_ID_COUNT))
    g_text.table[id].store(text, std::memory_order_release);
}

void TXT_fill_empty_with_builtin() {
  for (int id = 0; id < TXT_ID_COUNT; ++id)
    if (!g_text.table[id].load(std::memory_order_acquire))
      g_text.table[id].store(TXT_builtin_texts[id], std::memory_order_release);
}

void TXT_set_files_scanned(bool scanned) {
  g_text.scanned.store(scanned, std::memory_order_release);
}

void TXT_reset() {
  g_text.installed.store(false, std::memory_order_release);
  g_text.scanned.store(false, std::memory_order_release);
  TXT_clear_texts();
}
