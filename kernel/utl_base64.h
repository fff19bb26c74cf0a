// Incremental Base64 (the standard alphabet "A-Z a-z 0-9 + /" with "="
// padding), for texts and data that arrive in pieces: the state carries the
// unfinished group from one call to the next.
#pragma once
#include <cstdint>

struct UTL_base64_decoder {
  uint32_t step;    // 0-3: 6-bit values of the current group taken
  uint8_t partial;  // bits of the byte being completed
};

struct UTL_base64_encoder {
  uint32_t step;    // 0-2: bytes of the current 3-byte group taken
  uint8_t pending;  // the 6-bit value still to be written
  uint32_t groups;  // completed 3-byte groups
};

void UTL_base64_decode_init(UTL_base64_decoder* state);
// Decodes length characters, skipping every character outside the alphabet
// (padding, line breaks, spaces). Writes only completed bytes and answers
// their number; an unfinished byte stays in the state. Padding does not
// flush it.
int UTL_base64_decode(const char* text, int length, uint8_t* out, UTL_base64_decoder* state);

void UTL_base64_encode_init(UTL_base64_encoder* state);
// Encodes length bytes without line breaks; answers the characters written
// (at most 4 per 3 bytes, plus one for a group left open before).
int UTL_base64_encode(const uint8_t* data, int length, char* out, UTL_base64_encoder* state);
// Writes the open group: after one byte its last character and "==", after
// two its last character and "="; then a line feed when asked. Answers the
// characters written (at most 4) and leaves the state ready for new data.
int UTL_base64_encode_end(char* out, UTL_base64_encoder* state, bool line_feed);
