// Bit fields at any offset (against a bit-by-bit model), the last-match
// table look-up and the upper-casing of one character.
#include "kernel/utl_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernel/tsk_except.h"
#include "support/sandbox.h"

namespace {

bool bit(const std::vector<uint8_t>& v, uint32_t n) { return (v[n / 8] >> (n % 8)) & 1; }
void set_bit(std::vector<uint8_t>& v, uint32_t n, bool b) {
  if (b) v[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
  else v[n / 8] &= static_cast<uint8_t>(~(1u << (n % 8)));
}

TEST(UtlBits, WorkedValues) {
  const uint8_t src[2] = {0xC0, 0x07};
  uint8_t out[1] = {0xAA};
  UTL_bits_get(src, 6, 5, out);
  EXPECT_EQ(out[0], 0x1F);

  uint8_t dst[2] = {0x00, 0xF8};
  const uint8_t field[1] = {0x1F};
  UTL_bits_put(dst, 6, 5, field);
  EXPECT_EQ(dst[0], 0xC0);
  EXPECT_EQ(dst[1], 0xFF);

  // Byte-aligned fields are copied straight.
  const uint8_t bytes[4] = {1, 2, 3, 4};
  uint8_t copy[2] = {0, 0};
  UTL_bits_get(bytes, 8, 16, copy);
  EXPECT_EQ(copy[0], 2);
  EXPECT_EQ(copy[1], 3);
}

// Every offset and count up to 40 bits, against the bit-by-bit model; get
// reads no byte outside the field and put touches no bit outside it.
TEST(UtlBits, AgreeWithBitModel) {
  std::mt19937 rng(3);
  for (uint32_t offset = 0; offset < 24; ++offset) {
    for (uint32_t count = 1; count <= 40; ++count) {
      std::vector<uint8_t> src(9), field(6), dst(9);
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      for (auto& b : field) b = static_cast<uint8_t>(rng());
      for (auto& b : dst) b = static_cast<uint8_t>(rng());

      // get: only the field's bytes are handed over.
      uint32_t first = offset / 8, last = (offset + count - 1) / 8;
      std::vector<uint8_t> window(src.begin() + first, src.begin() + last + 1);
      std::vector<uint8_t> got(6, 0xA5);
      UTL_bits_get(window.data(), offset % 8, count, got.data());
      for (uint32_t k = 0; k < count; ++k)
        ASSERT_EQ(bit(got, k), bit(src, offset + k)) << offset << "/" << count << " bit " << k;
      for (uint32_t k = count; k < (count + 7) / 8 * 8; ++k) ASSERT_FALSE(bit(got, k));

      // put
      std::vector<uint8_t> expected = dst;
      for (uint32_t k = 0; k < count; ++k) set_bit(expected, offset + k, bit(field, k));
      UTL_bits_put(dst.data(), offset, count, field.data());
      ASSERT_EQ(dst, expected) << offset << "/" << count;
    }
  }
}

struct Entry {
  uint16_t key;
  uint16_t value;
};

TEST(UtlTable, LastMatchWins) {
  const Entry table[7] = {{1, 10}, {2, 20}, {5, 30}, {3, 40}, {4, 50}, {5, 60}, {6, 70}};
  uint16_t key = 5;
  EXPECT_EQ(UTL_table_find(&key, 2, table, sizeof(Entry), 7, -1), 5);
  key = 1;
  EXPECT_EQ(UTL_table_find(&key, 2, table, sizeof(Entry), 7, -1), 0);
  key = 9;
  EXPECT_EQ(UTL_table_find(&key, 2, table, sizeof(Entry), 7, 99), 99);
  // The key compares only its first key-size bytes.
  const Entry wide_key{6, 12345};
  EXPECT_EQ(UTL_table_find(&wide_key, 2, table, sizeof(Entry), 7, -1), 6);
  EXPECT_EQ(UTL_table_find(&wide_key, 4, table, sizeof(Entry), 7, -1), -1);
}

class UtlTableErrors : public vektest::PlatformSandbox {};

TEST_F(UtlTableErrors, MissingKeyAsserts) {
  const Entry table[2] = {{1, 10}, {2, 20}};
  uint16_t key = 2;
  EXPECT_EQ(UTL_table_find_assert(&key, 2, table, sizeof(Entry), 2, __FILE__, __LINE__), 1);
  key = 3;
  EXPECT_THROW(UTL_table_find_assert(&key, 2, table, sizeof(Entry), 2, __FILE__, __LINE__), TSK_assertion);
}

TEST(UtlCharUpper, LettersAndOthers) {
  const std::pair<char16_t, char16_t> cases[] = {
      {u'a', u'A'},         {u'Z', u'Z'},         {u'5', u'5'},         {0xE9, 0xC9},  // é -> É
      {0xE0, 0xC0},         {0xFE, 0xDE},         {0xF7, 0xF7},         // ÷ is no letter
      {0xFF, 0x178},        {0xDF, 0xDF},         // ß has no single upper case
      {0x3B1, 0x391},       {0x430, 0x410},       {0x4E3, 0x4E2},       // Cyrillic И with macron
      {0x1E1, 0x1E0},       {0x4E2D, 0x4E2D},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UTL_char_upper(in), out) << std::hex << int(in);
}

}  // namespace
