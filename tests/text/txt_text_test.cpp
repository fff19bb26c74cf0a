// UI texts by id: the built-in table, the wait until the texts are
// installed, the language manager's filling of the table, and the tag index.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "kernel/tsk_except.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"
#include "support/sandbox.h"
#include "text/txt_text.h"

namespace {

using vektest::u8;

class TxtText : public ::testing::Test {
 protected:
  void SetUp() override { TXT_install_builtin(); }
  void TearDown() override {
    plat::clock_use_real();
    TXT_install_builtin();
  }
};

TEST_F(TxtText, BuiltInTextsOfNamedIds) {
  struct Case {
    uint32_t id;
    const char16_t* tag;  // null: not checked
    const char16_t* text;
  } cases[] = {
      {0, u"TXT_LANG_ID_STR_M", u"American English"},
      {1, u"TXT_British_Grid_STR_M", u"British Grid"},
      {7, u"TXT_hddd_ddddd__STR_M", u"hddd.ddddd\u00B0"},
      {25, u"TXT_MGRS_Grid_STR_M", u"MGRS Grid"},
      {35, u"TXT_UTM_UPS_Grid_STR_M", u"UTM/UPS Grid"},
      {37, u"TXT_Amusement_Park_STR_M", nullptr},
      {144, u"TXT_Cancel_STR_M", u"Cancel"},
      {1064, u"TXT_NULL_STR", u""},
      {1122, u"TXT_TRF_EVENT_0002_Q0_STR", u""},
      {6942, u"TXT_TRF_Q_PREFIX_VISIBILITY_STR", u"less than "},
      {7275, u"TXT_TRF_SPEED_LIMIT_STR", u"Speed limit"},
      {7278, nullptr, u"Vek"},
      {8453, u"TXT_Missing_STR_M", u"Missing"},
      {8514, u"TXT_Traffic_event_has_expired_STR", u"Traffic event has expired."},
      {8673, nullptr, u"The system is low on memory. Free some memory and restart the application."},
      {8804, u"TXT_Total_parking_space__STR_S", u"Total Spaces"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    if (k.tag) {
      EXPECT_EQ(u8(TXT_get_tag(k.id)), u8(k.tag));
    }
    if (k.text) {
      EXPECT_EQ(u8(TXT_get_text(k.id)), u8(k.text));
    }
  }
  EXPECT_EQ(u8(TXT_get_text(8673)), u8(UTL_assert_low_memory_text()));
}

TEST_F(TxtText, EveryIdHasATextAndAUniqueTag) {
  std::set<std::u16string> tags;
  for (uint32_t id = 0; id < TXT_ID_COUNT; ++id) {
    ASSERT_NE(TXT_get_text(id), nullptr) << id;
    std::u16string tag = TXT_get_tag(id);
    EXPECT_EQ(tag.rfind(u"TXT_", 0), 0u) << id;
    EXPECT_TRUE(tags.insert(tag).second) << "duplicate " << u8(tag);
  }
  EXPECT_EQ(TXT_get_tag_table()[8804], TXT_get_tag(8804));
}

TEST_F(TxtText, IdsOutsideTheTableGiveTheEmptyText) {
  for (uint32_t id : {8805u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
    ASSERT_NE(TXT_get_text(id), nullptr);
    EXPECT_EQ(TXT_get_text(id)[0], 0) << id;
  }
  EXPECT_EQ(TXT_get_tag(8805), nullptr);
}

TEST_F(TxtText, LanguageLoadFillsTheGapsWithEnglish) {
  static const char16_t kCancel[] = u"Abbrechen";
  TXT_clear_texts();
  // While the table is being loaded a reader still gets a text.
  EXPECT_EQ(u8(TXT_get_text(144)), "Cancel");
  TXT_set_text(144, kCancel);
  TXT_set_text(8805, kCancel);  // ignored
  TXT_fill_empty_with_builtin();
  EXPECT_EQ(TXT_get_text(144), kCancel);
  EXPECT_EQ(u8(TXT_get_text(8453)), "Missing");
  EXPECT_EQ(TXT_get_text(1064)[0], 0);  // empty built in, not listed: empty
  EXPECT_EQ(u8(TXT_get_builtin_text(144)), "Cancel");
}

TEST_F(TxtText, ReadyOnceInstalledAndScanned) {
  TXT_reset();
  EXPECT_FALSE(TXT_is_ready());
  TXT_install_builtin();
  EXPECT_FALSE(TXT_is_ready());
  TXT_set_files_scanned(true);
  EXPECT_TRUE(TXT_is_ready());
  TXT_set_files_scanned(false);
}

// Polls cond until it holds, for at most 5 s of real time (a bound in time,
// not in rounds, so a loaded machine does not make it give up early).
template <typename F>
bool eventually(F cond) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::yield();
  }
  return cond();
}

TEST_F(TxtText, ReadersWaitInFiveMillisecondStepsUntilInstalled) {
  plat::clock_use_virtual(1000);
  TXT_reset();
  std::atomic<const char16_t*> got{nullptr};
  std::thread reader([&] { got = TXT_get_text(0); });

  ASSERT_TRUE(eventually([] { return plat::clock_waiters() == 1; }));
  plat::clock_advance(4);  // not yet a whole step
  plat::clock_advance(1);  // a step: the reader looks again and sleeps on
  ASSERT_TRUE(eventually([] { return plat::clock_waiters() == 1; }));
  EXPECT_EQ(got.load(), nullptr);

  TXT_install_builtin();
  EXPECT_TRUE(eventually([&] {
    if (got.load()) return true;
    plat::clock_advance(5);
    return false;
  }));
  reader.join();
  ASSERT_NE(got.load(), nullptr);
  EXPECT_EQ(u8(got.load()), "American English");
}

// ---- tag index -----------------------------------------------------------------

TEST(TxtHash, ElfHashOfTheTextBytes) {
  EXPECT_EQ(UTL_hash_text(77, nullptr), 77u);
  EXPECT_EQ(UTL_hash_text(0, u""), 0u);
  EXPECT_EQ(UTL_hash_text(0, u"A"), 0x410u);
  EXPECT_EQ(UTL_hash_text(0, u"TXT_LANG_ID_STR_M"), 0x47000E0u);
  EXPECT_EQ(UTL_hash_text(0, u"TXT_Total_parking_space__STR_S"), 0x2108390u);
  EXPECT_EQ(UTL_hash_text(0, u"\u00E9\u20AC"), 0xE9AE0u);
  EXPECT_EQ(UTL_hash_text(0x12345678, u"ab"), 0x67C2270u);
}

uint32_t home_slot(const std::u16string& tag) { return (UTL_hash_text(0, tag.c_str()) & 0xFFFF) % 21699; }

TEST(TxtHash, EveryTagFindsItsId) {
  TXT_hash_index* index = TXT_hash_build(TXT_get_tag_table(), TXT_ID_COUNT);
  ASSERT_NE(index, nullptr);
  for (uint32_t id = 0; id < TXT_ID_COUNT; ++id) ASSERT_EQ(TXT_hash_find(TXT_get_tag(id)), id);
  EXPECT_EQ(TXT_hash_find(u"TXT_lang_id_STR_M"), TXT_ID_NONE);  // differs in case only
  EXPECT_EQ(TXT_hash_find(u"TXT_No_Such_Text_STR"), TXT_ID_NONE);
  EXPECT_EQ(TXT_hash_find(u""), TXT_ID_NONE);
  TXT_hash_free(index);
}

TEST(TxtHash, CollisionsStepForwardAndBoundTheLookup) {
  // Four tags with one home slot s: three go in, at s, s + 1 and s + 2.
  std::u16string tags[4] = {u"TXT_A_STR"};
  uint32_t s = home_slot(tags[0]);
  int found = 1;
  for (int i = 0; found < 4; ++i) {
    ASSERT_LT(i, 26 * 26 * 26 * 26);
    std::u16string t = u"TXT_K";  // the varying units last: they move the home slot most
    for (int k = i, n = 0; n < 4; ++n, k /= 26) t += static_cast<char16_t>(u'a' + k % 26);
    if (home_slot(t) == s) tags[found++] = t;
  }
  const char16_t* table[] = {tags[0].c_str(), tags[1].c_str(), tags[2].c_str()};
  TXT_hash_index* index = TXT_hash_build(table, 3);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(TXT_hash_longest_probe(index), 2);
  for (int id = 0; id < 3; ++id) EXPECT_EQ(TXT_hash_find(table[id]), id);
  // The fourth is not there: its lookup ends after longest + 1 slots.
  EXPECT_EQ(TXT_hash_find(tags[3].c_str()), TXT_ID_NONE);
  TXT_hash_free(index);
}

class TxtHashErrors : public vektest::PlatformSandbox {};

TEST_F(TxtHashErrors, NoCurrentIndexAsserts) {
  TXT_hash_index* index = TXT_hash_build(TXT_get_tag_table(), 10);
  TXT_hash_free(index);
  EXPECT_THROW(TXT_hash_find(u"TXT_LANG_ID_STR_M"), TSK_assertion);
  EXPECT_THROW(TXT_hash_add(u"TXT_LANG_ID_STR_M", 0), TSK_assertion);
}

}  // namespace
