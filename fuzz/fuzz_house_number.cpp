// libFuzzer target: house-number parsing and printing on arbitrary input.
// The first byte chooses the candidate capacity (0 to 8); the rest is the
// typed text, read once as narrow text and once as wide text (two bytes a
// character). Every candidate is printed back, into buffers of every size
// up to the longest text. The parser must answer between 1 and the
// capacity candidates (0 for capacity 0), the printer must stay inside its
// buffer, terminate it and never print more than 15 characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "map/files/mdb_house_number.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void print_all(const MDB_house_number* c, int n) {
  for (int i = 0; i < n; ++i) {
    for (size_t size = 0; size <= MDB_HN_TEXT_MAX + 1; ++size) {
      // Exactly `size` bytes on the heap, so that a write past it is caught.
      char* buf = new char[size == 0 ? 1 : size];
      buf[0] = 'x';
      MDB_format_house_number(buf, size, c[i].number, c[i].style);
      if (size == 0) {
        check(buf[0] == 'x');
      } else {
        const size_t len = strnlen(buf, size);
        check(len < size && len <= MDB_HN_TEXT_MAX);
      }
      delete[] buf;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int capacity = data[0] % 9;
  MDB_house_number cands[8];

  const std::string narrow(reinterpret_cast<const char*>(data + 1), size - 1);
  int n = MDB_parse_house_number(narrow.c_str(), cands, capacity);
  check(capacity == 0 ? n == 0 : n >= 1 && n <= capacity);
  print_all(cands, n);

  std::u16string wide;
  for (size_t i = 1; i + 1 < size; i += 2) {
    const char16_t ch = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (ch == 0) break;
    wide.push_back(ch);
  }
  n = MDB_parse_house_number(wide.c_str(), cands, capacity);
  check(capacity == 0 ? n == 0 : n >= 1 && n <= capacity);
  print_all(cands, n);

  // The raw bytes as a (number, style) too.
  if (size >= 6) {
    MDB_house_number raw{data[1], static_cast<int32_t>(uint32_t(data[2]) | uint32_t(data[3]) << 8 |
                                                       uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24)};
    print_all(&raw, 1);
  }
  return 0;
}
