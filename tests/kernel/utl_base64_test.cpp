// Incremental Base64: the RFC 4648 vectors, input in pieces, skipped
// characters, and the end of an open group.
#include "kernel/utl_base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string encode(const std::string& data, bool line_feed, size_t piece = 0) {
  UTL_base64_encoder st;
  UTL_base64_encode_init(&st);
  std::string out(data.size() * 2 + 8, '\0');
  int n = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (piece == 0) piece = data.size() + 1;
  for (size_t at = 0; at < data.size(); at += piece) {
    int len = static_cast<int>(std::min(piece, data.size() - at));
    n += UTL_base64_encode(bytes + at, len, &out[n], &st);
  }
  n += UTL_base64_encode_end(&out[n], &st, line_feed);
  out.resize(n);
  return out;
}

std::string decode(const std::string& text, size_t piece = 0) {
  UTL_base64_decoder st;
  UTL_base64_decode_init(&st);
  std::vector<uint8_t> out(text.size() + 1, 0xEE);
  int n = 0;
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece) {
    int len = static_cast<int>(std::min(piece, text.size() - at));
    n += UTL_base64_decode(text.data() + at, len, out.data() + n, &st);
  }
  EXPECT_EQ(out[n], 0xEE) << "a byte past the completed ones was written";
  return std::string(out.begin(), out.begin() + n);
}

TEST(UtlBase64, StandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(encode(plain, false), coded) << plain;
    EXPECT_EQ(decode(coded), plain) << coded;
  }
  // One byte and the line feed: two characters, "==", LF; two bytes: three and "=".
  EXPECT_EQ(encode("M", true), "TQ==\n");
  EXPECT_EQ(encode("Ma", false), "TWE=");
  EXPECT_EQ(encode("Man", true), "TWFu\n");
}

TEST(UtlBase64, PiecesAndSkippedCharacters) {
  std::mt19937 rng(7);
  std::string data;
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(rng()));
  std::string coded = encode(data, false);
  for (size_t piece : {1, 2, 3, 5, 64}) {
    EXPECT_EQ(encode(data, false, piece), coded) << piece;
    EXPECT_EQ(decode(coded, piece), data) << piece;
  }
  // Spaces and line breaks between the characters change nothing.
  EXPECT_EQ(decode("Zm9v\r\nYm Fy\n"), "foobar");
  EXPECT_EQ(decode(" T W F u "), "Man");

  // Split after the second character: 1 byte, then the remaining 2.
  UTL_base64_decoder st;
  UTL_base64_decode_init(&st);
  uint8_t out[8];
  EXPECT_EQ(UTL_base64_decode("TW", 2, out, &st), 1);
  EXPECT_EQ(out[0], 'M');
  EXPECT_EQ(UTL_base64_decode("Fu", 2, out + 1, &st), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "Man");

  // Padding does not flush a partial byte: it waits for more characters.
  UTL_base64_decode_init(&st);
  EXPECT_EQ(UTL_base64_decode("TQ==", 4, out, &st), 1);
  EXPECT_EQ(st.step, 2u);
}

TEST(UtlBase64, GroupCount) {
  UTL_base64_encoder st;
  UTL_base64_encode_init(&st);
  char out[32];
  const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(UTL_base64_encode(data, 7, out, &st), 9);
  EXPECT_EQ(st.groups, 2u);
  EXPECT_EQ(st.step, 1u);
  EXPECT_EQ(UTL_base64_encode_end(out + 9, &st, false), 3);
  EXPECT_EQ(std::string(out, 12), "AQIDBAUGBw==");
  // Ending again writes nothing more.
  EXPECT_EQ(UTL_base64_encode_end(out, &st, false), 0);
}

}  // namespace
