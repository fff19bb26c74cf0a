// The current UI text language number (0..30, 31 none), as the system
// services read it. The language manager installs its source with
// TXT_set_language_source when it is built; until then the language is 0,
// the built-in English texts.
#pragma once
#include <atomic>
#include <cstdint>

using TXT_language_source = uint8_t (*)();

inline uint8_t TXT_least_language() { return 0; }
inline std::atomic<TXT_language_source> g_txt_language_source{&TXT_least_language};

// Installs the language manager's source; NULL restores the least one.
inline void TXT_set_language_source(TXT_language_source source) {
  g_txt_language_source.store(source != nullptr ? source : &TXT_least_language);
}

inline uint8_t TXT_get_language() { return g_txt_language_source.load()(); }
