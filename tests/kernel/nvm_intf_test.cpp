// Record operations of the settings store: walking, reading, appending,
// replacing and deleting through cursors, the tag-file table, the caller
// errors that are fatal, and records surviving a restart.
#include <cstring>

#include "kernel/nvm_sandbox.h"
#include "kernel/tsk_except.h"

namespace vektest {
namespace {

class NvmRecords : public NvmSandbox {
 protected:
  void SetUp() override {
    NvmSandbox::SetUp();
    NVM_start();
  }
};

TEST_F(NvmRecords, WalkSkipsDeletedRecordsBeforeAndAfterTheFlush) {
  put(4162, "zero");
  NVM_cursor one = put(4162, "one");
  put(4162, "two");
  NVM_delete_record(one);
  EXPECT_EQ(records(4162), (std::vector<std::string>{"zero", "two"}));
  // The deleted record keeps its place until the flush: a walk can go on
  // from it.
  NVM_cursor cursor = one;
  ASSERT_EQ(NVM_get_tag(4162, &cursor), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(cursor), 3), "two");
  NVM_flush();
  EXPECT_EQ(records(4162), (std::vector<std::string>{"zero", "two"}));
  restart();
  EXPECT_EQ(records(4162), (std::vector<std::string>{"zero", "two"}));
}

TEST_F(NvmRecords, ReadCopiesAtMostTheBufferAndAnswersTheWholeSize) {
  put(300, "abcdefgh");
  char buf[4] = {'x', 'x', 'x', 'x'};
  NVM_cursor cursor = nullptr;
  EXPECT_EQ(NVM_read_tag(300, buf, 3, &cursor), 8);
  EXPECT_EQ(std::string(buf, 4), "abcx");
  EXPECT_NE(cursor, nullptr);
  // No cursor address: the first record.
  EXPECT_EQ(NVM_read_tag(300, nullptr, 0, nullptr), 8);
  // After the last record: -1 and the cursor cleared.
  EXPECT_EQ(NVM_read_tag(300, buf, 4, &cursor), -1);
  EXPECT_EQ(cursor, nullptr);
  // A cursor that is no stored record: -1, cursor unchanged.
  NVM_cursor stray = buf;
  EXPECT_EQ(NVM_read_tag(300, buf, 4, &stray), -1);
  EXPECT_EQ(stray, static_cast<NVM_cursor>(buf));
  // A tag never stored.
  EXPECT_EQ(NVM_read_tag(301, buf, 4, nullptr), -1);
}

TEST_F(NvmRecords, SetAnswersWhetherTheStoreChanged) {
  NVM_cursor cursor = put(300, "same");
  NVM_flush();
  EXPECT_EQ(state().dirty[0], 0);
  // Same bytes: 1, nothing dirty, the cursor stays.
  NVM_cursor again = cursor;
  EXPECT_EQ(NVM_set_tag(300, "same", 4, &again), 1);
  EXPECT_EQ(again, cursor);
  EXPECT_EQ(state().dirty[0], 0);
  // Other bytes of the same size are copied in place.
  EXPECT_EQ(NVM_set_tag(300, "SAME", 4, &again), 0);
  EXPECT_EQ(again, cursor);
  EXPECT_EQ(state().dirty[0], 1);
  // Another size moves the record; the walk sees one record.
  EXPECT_EQ(NVM_set_tag(300, "longer", 6, &again), 0);
  EXPECT_EQ(NVM_get_record_size(again, 100), 6u);
  EXPECT_EQ(NVM_get_record_size(again, 2), 2u);
  EXPECT_EQ(records(300), (std::vector<std::string>{"longer"}));
}

TEST_F(NvmRecords, ReplacingADeletedRecordRevivesIt) {
  NVM_cursor cursor = put(300, "a");
  put(300, "b");
  NVM_delete_record(cursor);
  EXPECT_EQ(records(300), (std::vector<std::string>{"b"}));
  NVM_set_tag(300, "A", 1, &cursor);
  EXPECT_EQ(records(300), (std::vector<std::string>{"A", "b"}));
}

TEST_F(NvmRecords, AppendingAfterEveryRecordWasFreedContinuesTheSequence) {
  NVM_cursor a = put(300, "a");
  NVM_cursor b = put(300, "b");
  NVM_delete_record(a);
  NVM_delete_record(b);
  NVM_flush();
  EXPECT_TRUE(records(300).empty());
  EXPECT_EQ(NVM_get_record_size(a, 10), 0u);   // freed: no longer a stored record
  put(300, "c");
  ASSERT_EQ(state().tags.count(300), 1u);
  EXPECT_EQ(state().tags[300].last_seq, 2u);
  EXPECT_EQ(state().tags[300].records.begin()->first, 2u);
}

TEST_F(NvmRecords, DeleteTagsDeletesEveryRecordOfEachTag) {
  put(300, "a");
  put(300, "b");
  put(301, "c");
  put(302, "d");
  const NVM_tag tags[] = {300, 301};
  NVM_delete_tags(tags, 2);
  EXPECT_TRUE(records(300).empty());
  EXPECT_TRUE(records(301).empty());
  EXPECT_EQ(records(302), (std::vector<std::string>{"d"}));
  NVM_delete_record(nullptr);  // nothing
}

TEST_F(NvmRecords, TagFileTable) {
  struct Case {
    NVM_tag tag;
    int file, position;
  } cases[] = {
      {4124, 1, 0}, {4159, 1, 2},  {4429, 2, 1}, {4355, 3, 0},  {4373, 3, 7},  {4356, 3, 8},
      {4128, 3, 24}, {4358, 3, 32}, {4168, 4, 0}, {4161, 5, 1},  {4162, 6, 0},  {4125, 7, 10},
      {4155, 8, 0},  {4466, 9, 0},  {4553, 9, 2}, {4153, 0, -1}, {0, 0, -1},    {65535, 0, -1},
  };
  for (const Case& c : cases) {
    int position = 99;
    EXPECT_EQ(NVM_get_tag_file(c.tag, &position), c.file) << c.tag;
    EXPECT_EQ(position, c.position) << c.tag;
  }
  EXPECT_EQ(std::u16string(NVM_get_folder()), u"\\Kelvor\\");
}

TEST_F(NvmRecords, CallerErrorsAreFatal) {
  put(300, "x");
  NVM_cursor other_tag = put(301, "y");
  char outside = 0;
  NVM_cursor stray = &outside;
  EXPECT_THROW(NVM_get_tag(300, nullptr), TSK_assertion);
  EXPECT_THROW(NVM_set_tag(300, "x", 0, nullptr), TSK_assertion);
  EXPECT_THROW(NVM_set_tag(300, nullptr, 1, nullptr), TSK_assertion);
  EXPECT_THROW(NVM_set_tag(300, "x", NVM_MAX_RECORD + 1, nullptr), TSK_assertion);
  EXPECT_THROW(NVM_set_tag(300, "x", 1, &stray), TSK_assertion);
  EXPECT_THROW(NVM_delete_record(stray), TSK_assertion);
  EXPECT_THROW(NVM_set_tag(300, "z", 1, &other_tag), TSK_assertion);
  EXPECT_EQ(log_count("NVM Error, trying to replace tag 301 with tag 300"), 1);
  EXPECT_NE(error_log().find("NVM_intf"), std::string::npos);
  // The lock was given back on the way out: the store still works.
  EXPECT_EQ(records(300), (std::vector<std::string>{"x"}));
}

TEST_F(NvmRecords, DiscardAllEmptiesEveryFileAtTheNextFlush) {
  put(300, "a");
  put(4162, "w");
  put(4466, "f");
  NVM_flush();
  NVM_discard_all(0);
  EXPECT_TRUE(records(300).empty());
  NVM_flush();
  for (int i = 0; i < NVM_FILE_COUNT; ++i) {
    EXPECT_EQ(nvm::fetch(i).size(), 8u) << i;
  }
}

TEST_F(NvmRecords, RecordsOfEveryFileSurviveARestart) {
  // One tag of each file, several records, binary contents.
  const NVM_tag tags[] = {300, 4458, 4156, 4394, 4168, 4399, 4162, 4492, 4155, 4553};
  std::string binary(300, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  for (NVM_tag t : tags) {
    put(t, "first " + std::to_string(t));
    put(t, binary);
    put(t, std::string(1, static_cast<char>(t & 0xFF)));
  }
  restart();
  for (NVM_tag t : tags) {
    EXPECT_EQ(records(t), (std::vector<std::string>{"first " + std::to_string(t), binary,
                                                    std::string(1, static_cast<char>(t & 0xFF))}))
        << t;
  }
  EXPECT_EQ(NVM_check_version(nullptr), 0);
}

TEST_F(NvmRecords, PowerUpDeletesTheFirstRecordOfTag279) {
  put(279, "old");
  put(279, "new");
  NVM_shutdown();
  NVM_powerup();
  EXPECT_EQ(records(279), (std::vector<std::string>{"new"}));
}

TEST_F(NvmRecords, UnitIdFallsBackToTag258) {
  EXPECT_EQ(NVM_get_unit_id(), 0xFFFFFFFFu);
  EXPECT_TRUE(trace_contains("NVM_get_unit_id: fail to read device ESN"));
  put(258, "ab");  // too short
  EXPECT_EQ(NVM_get_unit_id(), 0xFFFFFFFFu);
  const NVM_tag tag = 258;
  NVM_delete_tags(&tag, 1);
  put(258, nvm::le32(0x12345678));
  EXPECT_EQ(NVM_get_unit_id(), 0x12345678u);
}

}  // namespace
}  // namespace vektest
