// libFuzzer target over the language-file reader. The first input byte
// chooses the read: even, the header only (into a language record); odd, a
// full read whose texts go into the text buffer of type 0 and the text
// table. The rest of the input is the file. Outside files must give true or
// false, never a crash, a read past a buffer or an assertion.
#include <cstddef>
#include <cstdint>

#include "text/txt_lang.h"
#include "text/txt_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    TXT_install_builtin();
    return TXT_hash_build(TXT_get_tag_table(), TXT_ID_COUNT) != nullptr;  // stays the current index
  }();
  if (!ready || size == 0) return 0;
  const bool header_only = (data[0] & 1) == 0;
  TXT_language_record record{};
  TXT_read_bytes(data + 1, size - 1, 0, TXT_ID_COUNT, header_only, &record);
  // The entries point into the buffer that the next full read frees.
  if (!header_only) TXT_clear_texts();
  return 0;
}
