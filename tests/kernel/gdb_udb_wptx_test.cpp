// Waypoint extensions: the fixed stored order of the 22 fields, single-field
// writes that create or update a record, texts cut to their fields, and the
// settings-version warning at initialisation.
#include <cstring>
#include <string>

#include "kernel/gdb_udb_wptx.h"
#include "kernel/nvm_sandbox.h"
#include "support/fake_services.h"

namespace vektest {
namespace {

// Tests the waypoint-extension record table, where records are addressed by a slot number that
// writes fill in and fields by an id from 0 to 21. Each test starts from a sandboxed store; SetUp
// starts that store first, then initialises the table, then loads it, and later calls rely on that
// order. The text helper reads one UTF-16 field into a zeroed buffer, so a failed or empty read
// yields an empty string, and it can hand back the read's result code. The tests cover the stored
// field order, create-or-update writes, cut texts, bad arguments, sort order across a restart,
// deletion and the settings-version warning.
class GdbWptx : public NvmSandbox {
 protected:
  void SetUp() override {
    NvmSandbox::SetUp();
    NVM_start();
    GDB_udb_wptx_init();
    GDB_udb_wptx_load();
  }
  std::u16string text(uint16_t slot, uint8_t id, int* result = nullptr) {
    char16_t buf[256] = {};
    const int r = GDB_udb_wptx_read_field(slot, id, buf);
    if (result != nullptr) *result = r;
    return buf;
  }
  FakeServices fake;
};

// Equal sort keys keep ascending id; stored records depend on this order.
TEST_F(GdbWptx, StoredOrderIsLongestTextFirstWithEqualSizesByAscendingId) {
  // Index is the stored position and the value is the field id, so field 3 is stored first and
  // field 16 last.
  const uint8_t expected[GDB_WPTX_FIELDS] = {3, 6, 7, 9, 10, 13, 5, 8, 17, 11, 19,
                                             21, 4, 18, 12, 20, 0, 2, 14, 1, 15, 16};
  for (int pos = 0; pos < GDB_WPTX_FIELDS; ++pos) {
    EXPECT_EQ(GDB_udb_wptx_stored_position(expected[pos]), pos) << "field " << int(expected[pos]);
    EXPECT_EQ(GDB_udb_wptx_table()->fields[pos].size, GDB_udb_wptx_field_size(expected[pos]));
  }
  EXPECT_EQ(GDB_udb_wptx_table()->owner_value, 301);
  EXPECT_EQ(GDB_udb_wptx_table()->unique, 0);
}

TEST_F(GdbWptx, WritingWithoutASlotMakesARecordAndLaterWritesKeepOtherFields) {
  // GDB_NO_SLOT asks the write to create a record and put its slot here.
  uint16_t slot = GDB_NO_SLOT;
  ASSERT_EQ(GDB_udb_wptx_write_field(&slot, 5, u"Main Street"), GDB_OK);
  ASSERT_NE(slot, GDB_NO_SLOT);
  const uint16_t first = slot;
  const float depth = 12.5f;
  // The same slot again updates that record in place, so the slot must not change.
  ASSERT_EQ(GDB_udb_wptx_write_field(&slot, 14, &depth), GDB_OK);
  EXPECT_EQ(slot, first);
  EXPECT_EQ(text(slot, 5), u"Main Street");
  float back = 0;
  EXPECT_EQ(GDB_udb_wptx_read_field(slot, 14, &back), GDB_OK);
  EXPECT_EQ(back, depth);
  // A field never written in an existing record reads back empty.
  EXPECT_EQ(text(slot, 3), u"");
  // A slot that holds no record gets a new one.
  uint16_t stale = 700;
  ASSERT_EQ(GDB_udb_wptx_write_field(&stale, 4, u"x"), GDB_OK);
  EXPECT_NE(stale, 700);
  // Count is 2 because the stale slot produced a new record rather than reusing one.
  EXPECT_EQ(GDB_rec_get_count(GDB_udb_wptx_table()), 2);
}

TEST_F(GdbWptx, TextsAreCutToTheirFieldSize) {
  uint16_t slot = GDB_NO_SLOT;
  ASSERT_EQ(GDB_udb_wptx_write_field(&slot, 12, u"ABCDEFGHIJKLMNOPQRST"), GDB_OK);  // 26 bytes
  // Only the first twelve characters survive, so the read stops where the field ends.
  EXPECT_EQ(text(slot, 12), u"ABCDEFGHIJKL");
}

TEST_F(GdbWptx, BadArgumentsAnswerZeroAndEmptySlotsFour) {
  uint16_t slot = GDB_NO_SLOT;
  // Id 22 is one past the last of the 22 fields, so it is refused with 0, the same as null
  // pointers.
  EXPECT_EQ(GDB_udb_wptx_write_field(&slot, 22, u"x"), 0);
  EXPECT_EQ(GDB_udb_wptx_write_field(nullptr, 3, u"x"), 0);
  EXPECT_EQ(GDB_udb_wptx_write_field(&slot, 3, nullptr), 0);
  EXPECT_EQ(GDB_udb_wptx_field_size(22), 0u);
  // Field 3 is the first stored field and the largest at 512.
  EXPECT_EQ(GDB_udb_wptx_field_size(3), 512u);
  char buf[4];
  EXPECT_EQ(GDB_udb_wptx_read_field(0, 22, buf), 0);
  EXPECT_EQ(GDB_udb_wptx_read_field(0, 3, nullptr), 0);
  int r = 0;
  text(0, 3, &r);
  // Slot 0 holds no record yet, so a valid read answers GDB_EMPTY rather than 0.
  EXPECT_EQ(r, GDB_EMPTY);
}

TEST_F(GdbWptx, RecordsSortByTheFirstStoredFieldAndSurviveARestart) {
  uint16_t b = GDB_NO_SLOT, a = GDB_NO_SLOT;
  GDB_udb_wptx_write_field(&b, 3, u"beta");
  // "alpha" is written second but must sort first, because records order by field 3.
  GDB_udb_wptx_write_field(&a, 3, u"alpha");
  GDB_udb_wptx_write_field(&a, 21, u"note");
  restart();
  GDB_udb_wptx_init();
  GDB_udb_wptx_load();
  EXPECT_EQ(GDB_rec_get_slot(GDB_udb_wptx_table(), 0), a);
  EXPECT_EQ(GDB_rec_get_slot(GDB_udb_wptx_table(), 1), b);
  EXPECT_EQ(text(a, 21), u"note");
  // Delete clears the caller's slot; the second call then gets GDB_NO_SLOT and leaves the count at
  // 1.
  GDB_udb_wptx_delete(&a);
  EXPECT_EQ(a, GDB_NO_SLOT);
  GDB_udb_wptx_delete(&a);
  EXPECT_EQ(GDB_rec_get_count(GDB_udb_wptx_table()), 1);
}

TEST_F(GdbWptx, AnOldSettingsVersionIsOnlyAWarning) {
  // The warning comes from SetUp's initialisation and must appear exactly once.
  EXPECT_EQ(log_count("WARNING: Assert failed at gdb_prv_udb_wptx_upgrade_prj : 91"), 1);
  const uint8_t version[4] = {0, 0, 0x46, 0xA0};  // 41030
  NVM_cursor cursor = nullptr;
  NVM_set_tag(2, version, sizeof version, &cursor);
  GDB_udb_wptx_init();
  // After the version tag is set and the table is initialised again, the count is still 1, so no
  // second warning is logged.
  EXPECT_EQ(log_count("gdb_prv_udb_wptx_upgrade_prj"), 1);
}

}  // namespace
}  // namespace vektest
