// Bit fields at any bit offset of a byte string, and the look-up of a key in
// a table of fixed-size entries.
//
// Bit n of a byte string is bit (n mod 8) of byte n / 8, bit 0 the least
// significant. A field of count bits at offset occupies bits offset to
// offset + count - 1 and is copied to or from a byte string starting at its
// bit 0.
#pragma once
#include <cstdint>

// Writes count / 8 whole bytes to dst and, when count mod 8 is not 0, one more
// byte holding the field's last bits in its low bits (its other bits 0).
// Reads no byte of src outside the field.
void UTL_bits_get(const uint8_t* src, uint32_t offset, uint32_t count, uint8_t* dst);
// Stores the field; every other bit of the touched bytes keeps its value.
void UTL_bits_put(uint8_t* dst, uint32_t offset, uint32_t count, const uint8_t* src);

// Compares the first key_size bytes of key with those of each entry, from the
// last entry down to entry 0, and answers the index of the first match (so
// the last matching entry of the table), else default_index.
int UTL_table_find(const void* key, int key_size, const void* table, int entry_size, int count,
                   int default_index);
// The same; a key in no entry is a fatal assertion reported with the
// caller's file and line.
int UTL_table_find_assert(const void* key, int key_size, const void* table, int entry_size, int count,
                          const char* file, int line);

// Upper case of one wide character: the upper-case form of a lower-case
// letter, else the character itself.
char16_t UTL_char_upper(char16_t c);
