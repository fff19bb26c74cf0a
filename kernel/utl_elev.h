// Elevation tile decoder: the maps keep elevation tiles as a near-lossless
// predictive bit stream in the manner of JPEG-LS (LOCO-I), reduced to one
// regular context, a planar prediction Ra + Rb - Rc, run mode chosen by the
// gradient Rb - Ra alone, and no bias correction of the prediction.
//
// The caller owns the context and two row buffers of width + 3 samples
// (index 0 is the left border, 1..width the samples). It fills NEAR,
// MAXVAL, width, height, base offset, the chunk callback and its user data,
// sets rows_decoded to 0xFFFF for a new tile, and asks for rows in any
// order; asking for an earlier row decodes the tile again from its start.
// The compressed bytes are pulled in chunks of 508 through the callback.
#pragma once
#include <cstdint>

constexpr int UTL_ELEV_CHUNK = 508;
constexpr uint16_t UTL_ELEV_RESTART = 0xFFFF;

// Fills buffer with size bytes of the stream at offset (the context's base
// offset plus the bytes fetched so far); 0, or an error code that the
// decoder passes on. Bytes beyond the tile's data should read as 0.
using UTL_elev_read_fn = int (*)(uint8_t* buffer, uint32_t size, int32_t offset, void* user);

struct UTL_elev_dec {
  uint8_t bpp;                // bits per sample: smallest b >= 1 with 2^b >= MAXVAL + 1
  uint8_t prev_tail[4];       // last four bytes of the previous chunk
  uint8_t chunk[UTL_ELEV_CHUNK];
  uint8_t run_index;          // RUNindex 0..31
  uint8_t regular_limit;      // LIMIT - qbpp - 1
  uint8_t interrupt_limit;    // regular_limit - (J + 1) of the current run
  uint8_t j_plus_1;           // J[RUNindex] + 1 at the end of the last run
  uint8_t N[4];               // occurrence counts; 1 regular, 2/3 interruption types 0/1
  uint8_t qbpp;               // smallest q >= 1 with 2^q >= RANGE
  uint8_t J;                  // J[RUNindex]
  int8_t bit_count;           // negative while the bit buffer is full enough
  uint16_t A[4];              // accumulated error magnitudes
  int16_t B[4];               // accumulated errors (1) or negative-error counts Nn (2, 3)
  int16_t chunk_pos;          // next chunk byte; 508 means used up
  uint16_t near_;             // NEAR (caller)
  uint16_t maxval;            // MAXVAL (caller)
  uint16_t width;             // samples per row (caller)
  uint16_t height;            // rows (caller)
  uint16_t rows_decoded;      // 0xFFFF forces a restart (caller)
  uint16_t range;             // RANGE
  int16_t rm;                 // 2^J
  uint32_t bit_buffer;        // next bits, most significant first
  int32_t base_offset;        // stream offset of the tile (caller)
  int32_t consumed;           // chunk bytes fetched so far
  UTL_elev_read_fn read_chunk;  // (caller)
  void* user_data;            // (caller)
};

// Computes RANGE, bpp, qbpp and the regular limit, resets the contexts and
// run state and loads the bit buffer (the first chunk is fetched). Answers 0
// or the callback's error code.
int UTL_elev_init(UTL_elev_dec* dec);

// Makes *cur hold row `row` and *prev the row before it (the two buffers
// are swapped as decoding goes on). Answers 0; 3 when row >= height or the
// restart's first row fails; otherwise the first decoding error: 1 or 2
// from the decoder (2 for a corrupt stream), or the callback's code. After
// a failure the next request decodes again from the tile's start.
int UTL_elev_get_row(uint16_t** prev, uint16_t** cur, UTL_elev_dec* dec, uint32_t row);
