// Record tables on the settings store: slots, the sorted index and the
// free-slot list, field packing, reports 263-266, records surviving a
// restart, and stored records that cannot belong to the table (written
// with the settings-image builder) being dropped while loading goes on.
#include <cstring>
#include <thread>

#include "kernel/gdb_rec.h"
#include "kernel/nvm_sandbox.h"
#include "kernel/tsk_except.h"
#include "platform/plat_fault.h"
#include "support/fake_services.h"

namespace vektest {
namespace {

constexpr NVM_tag kTag = 3901;
constexpr uint16_t kCapacity = 24;

// The test table: an i32 key, a UTF-16 text of 10 bytes and a UTF-8 text of
// 4 bytes, 24 slots.
const GDB_field_desc kFields[] = {{GDB_I32, 4}, {GDB_UTF16, 10}, {GDB_UTF8, 4}};

struct Table {
  GDB_table t;
  NVM_cursor records[kCapacity];
  uint16_t index[kCapacity];
  void init(const uint8_t* dirs, uint8_t unique, NVM_tag tag = kTag) {
    GDB_rec_init_table(&t, tag, 3, 1, kCapacity, kFields, dirs, records, index, 1, 0, 0, unique);
  }
};

const uint8_t kAscending[] = {0};
const uint8_t kDescending[] = {1};

// Tables have static storage, as their owners give them: the task layer's
// semaphore registry keeps the address of each table's lock.
Table g_main, g_second, g_third;

// One row's values and the pointer array the engine takes.
struct Row {
  int32_t key = 0;
  std::u16string text;
  std::string utf8;
  const void* ptr[3];
  Row(int32_t k, std::u16string t = u"", std::string u = "") : key(k), text(std::move(t)), utf8(std::move(u)) {
    ptr[0] = &key;
    ptr[1] = text.c_str();
    ptr[2] = utf8.c_str();
  }
  const void* const* fields() const { return ptr; }
};

// What a record reads back as.
struct Read {
  int32_t key = 0;
  std::u16string text;
  std::string utf8;
};

// A stored record as the settings files hold it: slot, reserved, fields.
std::string stored(uint16_t slot, const std::string& fields) {
  std::string out;
  out.push_back(static_cast<char>(slot & 0xFF));
  out.push_back(static_cast<char>(slot >> 8));
  out += std::string(2, '\0');
  return out + fields;
}
std::string i32(int32_t v) { return nvm::le32(static_cast<uint32_t>(v)); }
std::string u16text(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

class GdbRec : public NvmSandbox {
 protected:
  void SetUp() override {
    NvmSandbox::SetUp();
    NVM_start();
  }
  void TearDown() override {
    GDB_rec_set_store_hook(nullptr);
    NvmSandbox::TearDown();
  }

  Read read(uint16_t slot, int* result = nullptr) {
    void* f[3];
    TSK_mem_handle h = GDB_rec_alloc_fields(cur, f);
    const int r = GDB_rec_read(cur, slot, f);
    if (result != nullptr) *result = r;
    Read out;
    std::memcpy(&out.key, f[0], 4);
    out.text = static_cast<const char16_t*>(f[1]);
    out.utf8 = static_cast<const char*>(f[2]);
    GDB_rec_free_fields(&h);
    return out;
  }
  uint16_t insert(const Row& row, int expect = GDB_OK) {
    uint16_t slot = 0;
    EXPECT_EQ(GDB_rec_insert(cur, row.fields(), &slot), expect) << "key " << row.key;
    return slot;
  }
  // Keys in index order.
  std::vector<int32_t> keys_in_order() {
    std::vector<int32_t> out;
    for (uint16_t p = 0; p < GDB_rec_get_count(cur); ++p) out.push_back(read(GDB_rec_get_slot(cur, p)).key);
    return out;
  }

  FakeServices fake;
  TableReportRecorder reports{fake};
  Table& table = g_main;
  GDB_table* cur = &table.t;  // the table the helpers work on
};

TEST_F(GdbRec, FreshTableHandsOutSlotsInOrderAndReportsEachInsert) {
  table.init(kAscending, 1);
  EXPECT_EQ(insert(Row(30, u"c")), 0);
  EXPECT_EQ(insert(Row(10, u"a")), 1);
  EXPECT_EQ(insert(Row(20, u"b")), 2);
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(read(1).text, u"a");
  EXPECT_EQ(reports.reports(), (std::vector<TableReport>{
                                   {263, &table.t, 0}, {263, &table.t, 1}, {263, &table.t, 2}}));
}

TEST_F(GdbRec, UniqueTableAnswersDuplicateWithTheFirstSlot) {
  table.init(kAscending, 1);
  insert(Row(1));
  const uint16_t first = insert(Row(7, u"one"));
  EXPECT_EQ(insert(Row(7, u"two"), GDB_DUPLICATE), first);
  EXPECT_EQ(GDB_rec_get_count(&table.t), 2);
  EXPECT_EQ(read(first).text, u"one");
}

TEST_F(GdbRec, NonUniqueTableKeepsEqualKeys) {
  table.init(kAscending, 0);
  insert(Row(7, u"one"));
  insert(Row(7, u"two"));
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{7, 7}));
}

TEST_F(GdbRec, FullTableAnswersFullWithReport266) {
  table.init(kAscending, 1);
  for (int i = 0; i < kCapacity; ++i) insert(Row(i));
  // The insert that fills the last slot already leaves the table full.
  const auto all = reports.reports();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], (TableReport{266, &table.t, kCapacity - 1}));
  EXPECT_EQ(all.back(), (TableReport{263, &table.t, kCapacity - 1}));
  reports.clear();
  EXPECT_EQ(insert(Row(99), GDB_FULL), GDB_NO_SLOT);
  EXPECT_EQ(reports.reports(), (std::vector<TableReport>{{266, &table.t, GDB_NO_SLOT}}));
}

TEST_F(GdbRec, DeletedSlotIsReusedFirstAndReportedBeforeDeletion) {
  table.init(kAscending, 1);
  for (int i = 0; i < 8; ++i) insert(Row(i * 10));
  reports.clear();
  const auto recorder = fake.on_report_hook;
  fake.on_report_hook = [this, recorder](int32_t id, const void* data) {
    // The record is still there when 265 goes out.
    if (id == 265) {
      EXPECT_EQ(read(5).key, 50);
    }
    recorder(id, data);
  };
  GDB_rec_delete(&table.t, 5);
  fake.on_report_hook = recorder;
  EXPECT_EQ(reports.reports(), (std::vector<TableReport>{{265, &table.t, 5}}));
  int r = 0;
  read(5, &r);
  EXPECT_EQ(r, GDB_EMPTY);
  EXPECT_EQ(insert(Row(55)), 5);
  EXPECT_EQ(insert(Row(56)), 8);
  // Deleting a slot that holds nothing changes nothing.
  GDB_rec_delete(&table.t, 20);
  EXPECT_EQ(GDB_rec_get_count(&table.t), 9);
}

TEST_F(GdbRec, UpdateMovesTheRecordOnlyWhenItsKeysChange) {
  table.init(kAscending, 1);
  for (int k : {10, 20, 30, 40}) insert(Row(k));
  reports.clear();
  EXPECT_EQ(GDB_rec_update(&table.t, 0, Row(35, u"moved").fields()), GDB_OK);
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{20, 30, 35, 40}));
  EXPECT_EQ(GDB_rec_get_slot(&table.t, 2), 0);
  EXPECT_EQ(GDB_rec_update(&table.t, 3, Row(40, u"kept").fields()), GDB_OK);
  EXPECT_EQ(GDB_rec_get_slot(&table.t, 3), 3);
  EXPECT_EQ(read(3).text, u"kept");
  EXPECT_EQ(reports.reports(), (std::vector<TableReport>{{264, &table.t, 0}, {264, &table.t, 3}}));
  // Another record's keys in a unique table, and a free slot.
  EXPECT_EQ(GDB_rec_update(&table.t, 1, Row(30).fields()), GDB_DUPLICATE);
  EXPECT_EQ(GDB_rec_update(&table.t, 9, Row(1).fields()), GDB_EMPTY);
  EXPECT_EQ(GDB_rec_update(&table.t, 500, Row(1).fields()), GDB_EMPTY);
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{20, 30, 35, 40}));
}

TEST_F(GdbRec, DescendingKeyListsLargestFirst) {
  table.init(kDescending, 1);
  for (int k : {5, 2, 7}) insert(Row(k));
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{7, 5, 2}));
}

TEST_F(GdbRec, QueriesAnswerNoneBeyondTheRecords) {
  table.init(kAscending, 1);
  insert(Row(3));
  insert(Row(4));
  EXPECT_EQ(GDB_rec_get_slot(&table.t, 2), GDB_NO_SLOT);
  uint16_t pos = 0;
  EXPECT_EQ(GDB_rec_find(&table.t, 0, Row(4).fields(), &pos), GDB_OK);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(GDB_rec_find(&table.t, 0, Row(5).fields(), &pos), GDB_NOT_FOUND);
  EXPECT_EQ(pos, GDB_NO_SLOT);
  EXPECT_EQ(GDB_rec_find(&table.t, 1, Row(4).fields(), &pos), GDB_FAILED);
  int r = 0;
  read(kCapacity, &r);
  EXPECT_EQ(r, GDB_EMPTY);
  char buf[8];
  EXPECT_EQ(GDB_rec_read_field(&table.t, 0, buf, 3), GDB_EMPTY);
}

// Stored bytes of the texts that do not fit their fields.
TEST_F(GdbRec, TextsAreCutToTheirFieldsWithoutSplittingACharacter) {
  table.init(kAscending, 1);
  insert(Row(1, u"abcdefghij", "ab\xC3\xA9"));
  // UTF-16 field of 10 bytes: four characters and the NUL; UTF-8 field of
  // 4 bytes: the two letters and the NUL (the two-byte letter would split).
  const std::string fields = i32(1) + u16text(u"abcd") + std::string(2, '\0') + "ab" + std::string(1, '\0');
  EXPECT_EQ(records(kTag), (std::vector<std::string>{stored(0, fields)}));
  EXPECT_EQ(read(0).text, u"abcd");
  EXPECT_EQ(read(0).utf8, "ab");
  // A key longer than its field finds the record it was stored in.
  Table& texts = g_second;
  const GDB_field_desc text_key[] = {{GDB_UTF16, 10}, {GDB_I32, 4}};
  GDB_rec_init_table(&texts.t, kTag + 1, 2, 1, kCapacity, text_key, kAscending, texts.records, texts.index, 1, 0, 0,
                     1);
  const int32_t zero = 0;
  const void* row[] = {u"abcdefghij", &zero};
  uint16_t slot = 0;
  ASSERT_EQ(GDB_rec_insert(&texts.t, row, &slot), GDB_OK);
  EXPECT_EQ(GDB_rec_insert(&texts.t, row, &slot), GDB_DUPLICATE);
  uint16_t pos = 0;
  EXPECT_EQ(GDB_rec_find(&texts.t, 0, row, &pos), GDB_OK);
}

TEST_F(GdbRec, RecordsSurviveARestart) {
  table.init(kAscending, 1);
  for (int k : {40, 10, 30, 20}) insert(Row(k, u"t" + std::u16string(1, char16_t(u'0' + k / 10)), "u"));
  GDB_rec_delete(&table.t, 1);  // key 10
  restart();
  Table& again = g_second;
  again.init(kAscending, 1);
  GDB_rec_load(&again.t);
  cur = &again.t;
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{20, 30, 40}));
  EXPECT_EQ(read(3).text, u"t2");
  EXPECT_EQ(read(0).utf8, "u");
  // The free list: the slot without a record first.
  EXPECT_EQ(insert(Row(50)), 1);
  EXPECT_EQ(insert(Row(60)), 4);
}

// Stored records that cannot belong to the table are deleted with an
// error-log entry; loading goes on with the next one and never ends the
// program.
TEST_F(GdbRec, LoadDropsRecordsThatCannotBelongAndGoesOn) {
  NVM_shutdown();
  const std::string good = i32(5) + u16text(u"ok") + std::string(2, '\0') + "x" + std::string(1, '\0');
  nvm::place(0, nvm::file(1, {nvm::block(kTag, {
                                                   stored(kCapacity, i32(1)),        // slot = capacity
                                                   stored(3, good),                  // fine
                                                   stored(3, i32(9)),                // slot taken twice
                                                   std::string("\x02", 1),           // shorter than a header
                                                   stored(7, i32(2) + u16text(u"toolongtext")),  // text without NUL
                                                   stored(8, i32(3) + "\x41"),       // cut inside the text
                                               })}));
  NVM_start();
  table.init(kAscending, 1);
  ASSERT_NO_THROW(GDB_rec_load(&table.t));
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{2, 3, 5}));
  EXPECT_EQ(read(3).text, u"ok");
  // A text without its NUL stops at its field and is cut as packing would.
  EXPECT_EQ(read(7).text, u"tool");
  EXPECT_EQ(read(7).utf8, "n");  // the bytes after the cut field
  EXPECT_EQ(read(8).text, u"");
  EXPECT_EQ(log_count("deleted: slot beyond the capacity"), 1);
  EXPECT_EQ(log_count("deleted: slot taken twice"), 1);
  EXPECT_EQ(log_count("deleted: shorter than its header"), 1);
  EXPECT_EQ(records(kTag).size(), 3u);
  EXPECT_TRUE(TSK_get_error_text().empty());
}

// Fields that would take a record past 4095 bytes are not stored and read
// back empty, never from whatever follows the record.
TEST_F(GdbRec, FieldsPastTheLimitReadEmpty) {
  const GDB_field_desc big[] = {{GDB_RAW, 2000}, {GDB_RAW, 2000}, {GDB_RAW, 200}, {GDB_UTF16, 20}};
  Table& wide = g_second;
  GDB_rec_init_table(&wide.t, kTag, 4, 1, kCapacity, big, kAscending, wide.records, wide.index, 1, 0, 0, 0);
  std::string a(2000, 'a'), b(2000, 'b'), c(200, 'c');
  const void* row[] = {a.data(), b.data(), c.data(), u"tail"};
  uint16_t slot = 0;
  ASSERT_EQ(GDB_rec_insert(&wide.t, row, &slot), GDB_OK);
  ASSERT_EQ(records(kTag).size(), 1u);
  EXPECT_EQ(records(kTag)[0].size(), 4u + 4000u);
  std::string out(200, 'x');
  ASSERT_EQ(GDB_rec_read_field(&wide.t, slot, out.data(), 2), GDB_OK);
  EXPECT_EQ(out, std::string(200, '\0'));
  char16_t text[10] = {u'x', u'x'};
  ASSERT_EQ(GDB_rec_read_field(&wide.t, slot, text, 3), GDB_OK);
  EXPECT_EQ(text[0], 0);
}

TEST_F(GdbRec, StoreRefusingARecordLeavesTheIndexUnchanged) {
  table.init(kAscending, 1);
  insert(Row(1));
  GDB_rec_set_store_hook([](NVM_tag, const void*, uint32_t, NVM_cursor* cursor) {
    *cursor = nullptr;
    return 0;
  });
  reports.clear();
  EXPECT_EQ(insert(Row(2), GDB_FAILED), GDB_NO_SLOT);
  EXPECT_EQ(GDB_rec_update(&table.t, 0, Row(3).fields()), GDB_FAILED);
  EXPECT_EQ(keys_in_order(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(reports.reports().empty());
  GDB_rec_set_store_hook(nullptr);
  EXPECT_EQ(insert(Row(2)), 1);
}

// Inserts and updates of different tables on different threads never share
// a packing buffer.
TEST_F(GdbRec, TablesPackOnTheirOwnOnManyThreads) {
  Table& a = g_second;
  Table& b = g_third;
  a.init(kAscending, 1, kTag);
  b.init(kAscending, 1, kTag + 1);
  auto fill = [](GDB_table* t, char16_t letter) {
    for (int i = 0; i < kCapacity; ++i) {
      const Row row(i, std::u16string(4, letter));
      uint16_t slot = 0;
      GDB_rec_insert(t, row.fields(), &slot);
      GDB_rec_update(t, slot, row.fields());
    }
  };
  std::thread other([&] { fill(&b.t, u'b'); });
  fill(&a.t, u'a');
  other.join();
  for (auto [t, letter] : {std::pair{&a.t, u'a'}, std::pair{&b.t, u'b'}}) {
    cur = t;
    ASSERT_EQ(GDB_rec_get_count(cur), kCapacity);
    for (uint16_t s = 0; s < kCapacity; ++s) EXPECT_EQ(read(s).text, std::u16string(4, letter));
  }
}

TEST(GdbFieldCompare, EachTypeComparesByItsKind) {
  struct Case {
    uint8_t type;
    std::string a, b;
    int sign;
  };
  auto bytes = [](auto v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
  const Case cases[] = {
      {GDB_RAW, "ab", "ac", -1},
      {GDB_I8, bytes(int8_t{-3}), bytes(int8_t{2}), -1},
      {GDB_I16, bytes(int16_t{300}), bytes(int16_t{-300}), 1},
      {GDB_I32, bytes(int32_t{-70000}), bytes(int32_t{-70000}), 0},
      {GDB_U8, bytes(uint8_t{200}), bytes(uint8_t{100}), 1},
      {GDB_U16, bytes(uint16_t{65535}), bytes(uint16_t{1}), 1},
      {GDB_U32, bytes(uint32_t{0x80000000u}), bytes(uint32_t{1}), 1},
      {GDB_FLOAT, bytes(-1.5f), bytes(0.25f), -1},
      {GDB_UTF16, u16text(u"abc") + std::string(2, '\0'), u16text(u"abd") + std::string(2, '\0'), -1},
      {GDB_UTF8, std::string("b\0", 2), std::string("a\0", 2), 1},
  };
  for (const Case& c : cases) {
    std::string a = c.a + std::string(8, '\0'), b = c.b + std::string(8, '\0');
    const int r = GDB_field_compare(c.type, a.data(), b.data(), static_cast<uint32_t>(c.a.size()));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "type " << int(c.type);
  }
}

}  // namespace
}  // namespace vektest
