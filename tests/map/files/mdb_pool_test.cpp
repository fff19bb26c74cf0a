// The fixed-size record pool: set-up sizes, taking every record, giving back
// (twice, foreign addresses, bitmap records), truncating, the low-water
// mark; the string hash; the 4-bit table look-up from memory and from a
// sub-file; and the release of memory-handle slots.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "kernel/tsk_mem.h"
#include "map/files/mdb_pool.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::mapw;

// An address the pool must refuse, made without pointer arithmetic outside
// the block.
const void* shifted(const void* p, intptr_t by) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(by));
}

// A block and its pool.
struct Pool {
  explicit Pool(uint32_t bytes, uint32_t record_size = 8) : block(bytes + 16, 0xA5) {
    rc = MDB_pool_init(&pool, block.data(), bytes, record_size);
  }
  uint32_t number(const void* rec) const {
    return static_cast<uint32_t>((static_cast<const uint8_t*>(rec) - block.data()) / pool.record_size);
  }
  std::vector<uint8_t> block;
  MDB_pool pool{};
  int rc;
};

TEST(MdbPool, InitSizes) {
  struct Case {
    uint32_t bytes, record_size;
    int rc;
    uint32_t record, count, first, free;
  } cases[] = {
      {64, 4, 0, 8, 8, 1, 7},      {64, 8, 0, 8, 8, 1, 7},      {16, 8, 0, 8, 2, 1, 1},
      {8, 8, 2, 0, 0, 0, 0},       {15, 8, 2, 0, 0, 0, 0},      {4096, 8, 0, 8, 512, 8, 504},
      {4100, 16, 0, 16, 256, 2, 254}, {100, 50, 0, 50, 2, 1, 1}, {0, 0, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << "/" << c.record_size);
    Pool p(c.bytes, c.record_size);
    EXPECT_EQ(p.rc, c.rc);
    EXPECT_EQ(p.pool.record_size, c.record);
    EXPECT_EQ(p.pool.record_count, c.count);
    EXPECT_EQ(p.pool.first_usable, c.first);
    EXPECT_EQ(p.pool.free_count, c.free);
    EXPECT_EQ(p.pool.low_water, c.free);
    EXPECT_EQ(p.pool.head, c.rc == 0 ? c.first : 0);
    if (c.rc != 0) continue;
    // The bitmap marks exactly its own records.
    for (uint32_t n = 0; n < c.count; ++n) EXPECT_EQ((p.block[n / 8] >> (n % 8)) & 1, n < c.first ? 1 : 0) << n;
  }
  MDB_pool pool;
  EXPECT_EQ(MDB_pool_init(&pool, nullptr, 64, 8), 1);
  EXPECT_EQ(MDB_pool_init(&pool, nullptr, 8, 8), 2);
  EXPECT_EQ(MDB_pool_alloc(&pool), nullptr);
}

TEST(MdbPool, TakesEveryRecordInOrderThenNone) {
  Pool p(64, 4);
  std::vector<uint32_t> taken;
  while (void* rec = MDB_pool_alloc(&p.pool)) taken.push_back(p.number(rec));
  EXPECT_EQ(taken, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(p.pool.head, 0u);
  EXPECT_EQ(p.pool.free_count, 0u);
  EXPECT_EQ(p.pool.low_water, 0u);
  EXPECT_EQ(p.block[0], 0xFF);
  EXPECT_EQ(p.block[64], 0xA5);  // nothing past the block
  // Given back, the records come again last in, first out; the low-water
  // mark stays at its lowest.
  EXPECT_EQ(MDB_pool_free(&p.pool, p.block.data() + 3 * 8), 3u);
  EXPECT_EQ(MDB_pool_free(&p.pool, p.block.data() + 6 * 8), 6u);
  EXPECT_EQ(p.pool.free_count, 2u);
  EXPECT_EQ(p.pool.low_water, 0u);
  EXPECT_EQ(p.number(MDB_pool_alloc(&p.pool)), 6u);
  EXPECT_EQ(p.number(MDB_pool_alloc(&p.pool)), 3u);
  EXPECT_EQ(MDB_pool_alloc(&p.pool), nullptr);
}

// A record given back twice, an address inside the bitmap, before or after
// the pool's records, or not in the pool at all changes nothing.
TEST(MdbPool, GivingBackWhatIsNotInUseChangesNothing) {
  Pool p(64);
  void* a = MDB_pool_alloc(&p.pool);
  void* b = MDB_pool_alloc(&p.pool);
  ASSERT_EQ(MDB_pool_free(&p.pool, a), 1u);
  const MDB_pool header = p.pool;
  const std::vector<uint8_t> bytes = p.block;
  uint8_t foreign[8];
  struct Case {
    const char* name;
    const void* address;
    uint32_t rc;
  } cases[] = {{"twice", a, 1},
               {"never taken", p.block.data() + 5 * 8, 5},
               {"bitmap", p.block.data(), 0},
               {"before", shifted(p.block.data(), -8), 0},
               {"at the end", p.block.data() + 64, 0},
               {"far after", shifted(p.block.data(), 4096), 0},
               {"elsewhere", foreign, 0},
               {"null", nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MDB_pool_free(&p.pool, c.address), c.rc);
    EXPECT_EQ(std::memcmp(&p.pool, &header, sizeof header), 0);
    EXPECT_EQ(p.block, bytes);
  }
  EXPECT_EQ(MDB_pool_free(&p.pool, b), 2u);
  EXPECT_EQ(p.pool.free_count, 7u);
}

// Giving back into an empty chain leaves the bitmap's record 0 alone.
TEST(MdbPool, GivingBackIntoAnEmptyChainKeepsTheBitmap) {
  Pool p(16);  // record 0 the bitmap, record 1 the only one
  void* rec = MDB_pool_alloc(&p.pool);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(p.pool.head, 0u);
  EXPECT_EQ(MDB_pool_free(&p.pool, rec), 1u);
  EXPECT_EQ(p.block[0], 0x01);
  EXPECT_EQ(std::vector<uint8_t>(p.block.begin() + 1, p.block.begin() + 8), std::vector<uint8_t>(7, 0));
  EXPECT_EQ(p.number(MDB_pool_alloc(&p.pool)), 1u);
}

TEST(MdbPool, Truncate) {
  // Records 1-3 taken, 2 given back: chain 2, 4, 5, 6, 7.
  Pool p(64);
  for (int i = 0; i < 3; ++i) MDB_pool_alloc(&p.pool);
  MDB_pool_free(&p.pool, p.block.data() + 2 * 8);
  EXPECT_EQ(MDB_pool_truncate(&p.pool, 72), 1);
  EXPECT_EQ(MDB_pool_truncate(&p.pool, 24), 2);  // record 3 is in use beyond the end
  EXPECT_EQ(MDB_pool_truncate(&p.pool, 8), 2);   // fewer records than are in use
  ASSERT_EQ(MDB_pool_truncate(&p.pool, 36), 0);  // 4 records
  EXPECT_EQ(p.pool.record_count, 4u);
  EXPECT_EQ(p.pool.byte_size, 36u);
  EXPECT_EQ(p.pool.free_count, 1u);
  EXPECT_EQ(p.pool.low_water, 1u);
  EXPECT_EQ(p.number(MDB_pool_alloc(&p.pool)), 2u);
  EXPECT_EQ(MDB_pool_alloc(&p.pool), nullptr);
  EXPECT_EQ(MDB_pool_free(&p.pool, p.block.data() + 5 * 8), 0u);  // beyond the new end

  // The head itself beyond the end: its successor in range becomes the head.
  Pool q(64);
  MDB_pool_alloc(&q.pool);
  MDB_pool_alloc(&q.pool);
  MDB_pool_free(&q.pool, q.block.data() + 1 * 8);
  MDB_pool_free(&q.pool, q.block.data() + 2 * 8);
  // Chain 2, 1, 3 ... 7 with everything free; keep 2 records.
  ASSERT_EQ(MDB_pool_truncate(&q.pool, 16), 0);
  EXPECT_EQ(q.pool.free_count, 1u);
  std::set<uint32_t> left;
  while (void* rec = MDB_pool_alloc(&q.pool)) left.insert(q.number(rec));
  EXPECT_EQ(left, (std::set<uint32_t>{1}));

  // Truncating to the bitmap alone empties the chain.
  Pool r(64);
  ASSERT_EQ(MDB_pool_truncate(&r.pool, 8), 0);
  EXPECT_EQ(r.pool.head, 0u);
  EXPECT_EQ(r.pool.free_count, 0u);
  EXPECT_EQ(MDB_pool_alloc(&r.pool), nullptr);
}

TEST(MdbPool, HashString) {
  struct Case {
    const char* text;
    uint32_t hash;
  } cases[] = {{"", 5381}, {"a", 177670}, {"ab", 5863208}, {"\xFF", 177828}, {nullptr, 5381}};
  for (const Case& c : cases) EXPECT_EQ(MDB_hash_string(c.text), c.hash);
  // Wraps modulo 2^32.
  uint64_t h = 5381;
  const char* t = "the quick brown fox";
  for (const char* p = t; *p; ++p) h = (h * 33 + uint8_t(*p)) & 0xFFFFFFFF;
  EXPECT_EQ(MDB_hash_string(t), uint32_t(h));
}

// The look-up reads the same table loaded into memory and from a sub-file
// (the TRE's bytes after its levels).
class MdbPoolTables : public vektest::MapCtxSandbox {};

TEST_F(MdbPoolTables, NibbleLookup) {
  const Bytes table{0x12, 0x34, 0x56};
  Map m;
  m.tre->tail = table;
  records().add_separate(1);
  mount(separate_files(m));
  ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", nullptr, 1), 0);
  const uint32_t at = m.tre->header_length + 4u * uint32_t(m.tre->levels.size());

  MDB_nibble_tables loaded{};
  TSK_mem_alloc(4, 0, &loaded.table[1].mem);
  std::memcpy(TSK_mem_lock(loaded.table[1].mem), table.data(), 3);
  MDB_nibble_tables stored{};
  stored.table[1].offset = at;
  for (MDB_nibble_tables* t : {&loaded, &stored}) t->table[1].size = 3;

  struct Case {
    uint8_t width;
    uint32_t key;
    uint8_t value;
  } cases[] = {{4, 0, 0x1},          {4, 1, 0x12},         {4, 2, 0x3},       {4, 5, 0x56},
               {4, 6, 0},            {1, 4, 0x1},          {1, 7, 0x34},      {0x21, 5, 0x12},
               {0, 0x800003, 0x34},  {31, 0x80000000u, 0}, {31, 4, 0x5},      {30, 0x40000001, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.width) << " " << c.key);
    loaded.table[1].width = stored.table[1].width = c.width;
    EXPECT_EQ(MDB_nibble_lookup(&loaded, nullptr, 0, c.key, 1), c.value);
    EXPECT_EQ(MDB_nibble_lookup(&stored, ctx_.tre.ptr, ctx_.tre.mode, c.key, 1), c.value);
  }
  loaded.table[1].width = stored.table[1].width = 4;
  EXPECT_EQ(MDB_nibble_lookup(&loaded, nullptr, 0, 1, 3), 0);
  EXPECT_EQ(MDB_nibble_lookup(&loaded, nullptr, 0, 1, -1), 0);
  EXPECT_EQ(MDB_nibble_lookup(&loaded, nullptr, 0, 1, 0), 0);  // an empty table
  // A loaded block shorter than the stated size, a sub-file read that fails.
  loaded.table[1].size = 100;
  EXPECT_EQ(MDB_nibble_lookup(&loaded, nullptr, 0, 9, 1), 0);
  stored.table[1].offset = 0x7FFFFFF0u;
  stored.table[1].size = 100;
  EXPECT_EQ(MDB_nibble_lookup(&stored, ctx_.tre.ptr, ctx_.tre.mode, 1, 1), 0);
  TSK_mem_free(&loaded.table[1].mem);
}

TEST_F(MdbPoolTables, ReleaseSlot) {
  MDB_mem_slots rec{};
  for (TSK_mem_handle& h : rec.slot) TSK_mem_alloc(8, 0, &h);
  MDB_release_slot(&rec, 1);
  EXPECT_EQ(rec.slot[1], nullptr);
  MDB_release_slot(&rec, 1);  // an empty slot
  MDB_release_slot(&rec, 3);
  MDB_release_slot(&rec, -1);
  EXPECT_NE(rec.slot[0], nullptr);
  EXPECT_NE(rec.slot[2], nullptr);
  MDB_release_slot(&rec, 0);
  MDB_release_slot(&rec, 2);
  EXPECT_EQ(rec.slot[0], nullptr);
  EXPECT_EQ(rec.slot[2], nullptr);
}

}  // namespace
