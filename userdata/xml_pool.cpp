// The XML layer's string pool: a stack of strings in one movable-memory
// block. Strings are taken from the top and given back down to an id, so the
// strings of one element are freed together when the element is done. The
// block grows by 1024 bytes at a time up to 32768 bytes; ids are byte
// offsets, so every id fits in 16 bits and 0xFFFF is never one.
#include "kernel/utl_assert.h"
#include "userdata/xml_intf.h"

void XML_pool_init(XML_pool* pool) {
  pool->block = TSK_mem_alloc(XML_POOL_FIRST_SIZE, 0);
  if (pool->block == nullptr) UTL_assert_fatal(__FILE__, __LINE__);
  pool->used = 0;
}

void XML_pool_clear(XML_pool* pool) { pool->used = 0; }

// Grows the block in steps until size more bytes fit; fails at the limit.
uint16_t XML_pool_alloc(XML_pool* pool, uint32_t size) {
  if (pool->block == nullptr) return XML_POOL_NONE;
  const uint32_t need = (size + 3u) & ~3u;
  if (need > XML_POOL_MAX_SIZE || pool->used > XML_POOL_MAX_SIZE - need) return XML_POOL_NONE;
  const uint32_t end = pool->used + need;
  uint32_t capacity = TSK_mem_size(pool->block);
  if (end > capacity) {
    while (capacity < end) capacity += XML_POOL_STEP;
    if (capacity > XML_POOL_MAX_SIZE) capacity = XML_POOL_MAX_SIZE;
    if (!TSK_mem_resize(pool->block, capacity)) return XML_POOL_NONE;
  }
  const uint16_t id = static_cast<uint16_t>(pool->used);
  pool->used = end;
  return id;
}

void* XML_pool_get(XML_pool* pool, uint16_t id) {
  if (pool->block == nullptr || id >= pool->used) UTL_assert_fatal(__FILE__, __LINE__);
  return static_cast<uint8_t*>(TSK_mem_lock(pool->block)) + id;
}

void XML_pool_release(XML_pool* pool, uint16_t* id) {
  if (*id != XML_POOL_NONE && *id < pool->used) pool->used = *id;
  *id = XML_POOL_NONE;
}

void XML_pool_free(XML_pool* pool) {
  TSK_mem_free(&pool->block);
  pool->used = 0;
}
