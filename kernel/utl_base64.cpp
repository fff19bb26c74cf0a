// Incremental Base64. The decoder keeps the bits of an unfinished byte in
// its state rather than in the caller's buffer, so the output holds exactly
// the completed bytes.
#include "kernel/utl_base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of an alphabet character, -1 for any other character.
int value_of(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void UTL_base64_decode_init(UTL_base64_decoder* state) {
  state->step = 0;
  state->partial = 0;
}

// Each alphabet character adds 6 bits, and every character after the first of a group of four
// completes a byte. Example "TWE": T=19 sets partial 76; W=22 writes 76|1=77 and keeps 96; E=4
// writes 96|1=97 and keeps 0. That gives two bytes, and step is left at 3.
int UTL_base64_decode(const char* text, int length, uint8_t* out, UTL_base64_decoder* state) {
  int written = 0;
  for (int i = 0; i < length; ++i) {
    int v = value_of(static_cast<unsigned char>(text[i]));
    // Skipped characters leave step unchanged, so "=" neither completes nor discards the pending
    // bits.
    if (v < 0) continue;
    switch (state->step) {
      case 0:
        state->partial = static_cast<uint8_t>(v << 2);
        break;
      case 1:
        out[written++] = static_cast<uint8_t>(state->partial | (v >> 4));
        state->partial = static_cast<uint8_t>((v & 0x0F) << 4);
        break;
      case 2:
        out[written++] = static_cast<uint8_t>(state->partial | (v >> 2));
        state->partial = static_cast<uint8_t>((v & 0x03) << 6);
        break;
      default:
        out[written++] = static_cast<uint8_t>(state->partial | v);
        state->partial = 0;
        break;
    }
    // The mask wraps step from 3 back to 0 and starts a new group.
    state->step = (state->step + 1) & 3;
  }
  return written;
}

void UTL_base64_encode_init(UTL_base64_encoder* state) {
  state->step = 0;
  state->pending = 0;
  state->groups = 0;
}

// The first and second bytes of a group each write one character and the third writes two. Three
// bytes therefore give four characters, and each full group adds to groups.
int UTL_base64_encode(const uint8_t* data, int length, char* out, UTL_base64_encoder* state) {
  int written = 0;
  for (int i = 0; i < length; ++i) {
    uint8_t b = data[i];
    switch (state->step) {
      case 0:
        out[written++] = kAlphabet[b >> 2];
        state->pending = static_cast<uint8_t>((b & 0x03) << 4);
        state->step = 1;
        break;
      case 1:
        out[written++] = kAlphabet[state->pending | (b >> 4)];
        state->pending = static_cast<uint8_t>((b & 0x0F) << 2);
        state->step = 2;
        break;
      default:
        out[written++] = kAlphabet[state->pending | (b >> 6)];
        out[written++] = kAlphabet[b & 0x3F];
        state->pending = 0;
        state->step = 0;
        ++state->groups;
        break;
    }
  }
  return written;
}

// A padded group also counts in groups.
int UTL_base64_encode_end(char* out, UTL_base64_encoder* state, bool line_feed) {
  int written = 0;
  if (state->step != 0) {
    out[written++] = kAlphabet[state->pending];
    out[written++] = '=';
    if (state->step == 1) out[written++] = '=';
    ++state->groups;
  }
  if (line_feed) out[written++] = '\n';
  // Only step and pending are reset. The groups count carries on into later data.
  state->step = 0;
  state->pending = 0;
  return written;
}
