// The "NVM flush" task in virtual time: requests gathered for 3 s into one
// write, changes of other tags riding along, the 20-second guidance
// hold-off with its pending flush, and requests after power-down.
#include "kernel/nvm_sandbox.h"

namespace vektest {
namespace {

constexpr uint32_t kStart = 100000;
constexpr int kWpt = 6;

class NvmFlush : public NvmSandbox {
 protected:
  void SetUp() override {
    NvmSandbox::SetUp();
    plat::clock_use_virtual(kStart);
    NVM_start();
    // The start's own request: let its flush run (it writes nothing).
    ASSERT_TRUE(await_gathering());
    plat::clock_advance(NVM_FLUSH_DELAY_MS);
    ASSERT_TRUE(await_flushes(1));
    ASSERT_TRUE(eventually([] { return !state().gathering.load(); }));
  }

  static uint32_t written() { return state().files_written.load(); }
  // No gathering starts within a short real time (negative checks).
  static bool stays_idle() { return !eventually([] { return state().gathering.load(); }, 50); }
  // Moves the clock; callers first see the flush task in the wait that the
  // move is meant for (await_gathering, await_watching), or idle.
  static void advance(uint32_t ms) { plat::clock_advance(ms); }
};

TEST_F(NvmFlush, WritesWithinThreeSecondsMakeOneWriteThreeSecondsAfterTheFirst) {
  put(4162, "a");
  ASSERT_TRUE(await_gathering());
  advance(400);
  put(4162, "b");
  advance(400);
  put(4162, "c");
  advance(NVM_FLUSH_DELAY_MS - 800 - 1);
  EXPECT_FALSE(eventually([] { return state().flushes_done.load() >= 2; }, 50));
  EXPECT_FALSE(nvm::present(kWpt));
  advance(1);
  ASSERT_TRUE(await_flushes(2));
  EXPECT_EQ(written(), 1u);
  EXPECT_EQ(nvm::fetch(kWpt), nvm::file(1, {nvm::block(4162, {"a", "b", "c"})}));
  // The requests made during the gathering were dropped with it.
  EXPECT_TRUE(stays_idle());
  advance(10 * NVM_FLUSH_DELAY_MS);
  EXPECT_EQ(state().flushes_done.load(), 2u);
}

TEST_F(NvmFlush, OtherTagsAreWrittenByTheNextRequestOrAtShutdown) {
  put(300, "quiet");                   // no flush of its own
  put(4124, "deleted only");           // asks for a flush on deletion only
  EXPECT_TRUE(stays_idle());
  NVM_cursor route = put(4159, "set only");
  ASSERT_TRUE(await_gathering());
  advance(NVM_FLUSH_DELAY_MS);
  ASSERT_TRUE(await_flushes(2));
  EXPECT_EQ(nvm::fetch(0), nvm::file(1, {nvm::block(300, {"quiet"})}));
  EXPECT_EQ(nvm::fetch(1), nvm::file(1, {nvm::block(4124, {"deleted only"}), nvm::block(4159, {"set only"})}));
  ASSERT_TRUE(eventually([] { return !state().gathering.load(); }));
  NVM_delete_record(route);            // 4159: no flush on deletion
  EXPECT_TRUE(stays_idle());
  put(301, "at shutdown");
  NVM_shutdown();
  EXPECT_EQ(nvm::fetch(0), nvm::file(2, {nvm::block(300, {"quiet"}), nvm::block(301, {"at shutdown"})}));
  EXPECT_EQ(nvm::fetch(1), nvm::file(2, {nvm::block(4124, {"deleted only"})}));
}

// Deleting a record asks for a flush for its own list of tags, which
// differs from the list of changes: 4124 flushes on deletion only, 4159 on
// writing only.
TEST_F(NvmFlush, DeletionsAskForAFlushForTheirOwnTags) {
  struct Case {
    NVM_tag tag;
    int file;
    bool set_flushes, delete_flushes;
  } cases[] = {{4124, 1, false, true}, {4162, kWpt, true, true}, {4159, 1, true, false}, {300, 0, false, false}};
  uint32_t flushes = 1;
  // Lets the gathering that a request started run out into its flush.
  auto flushed = [&flushes] {
    if (!await_gathering()) return false;
    advance(NVM_FLUSH_DELAY_MS);
    return await_flushes(++flushes) && eventually([] { return !state().gathering.load(); });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    NVM_cursor cursor = put(c.tag, "doomed");
    if (c.set_flushes) {
      ASSERT_TRUE(flushed());
    } else {
      EXPECT_TRUE(stays_idle());
    }
    NVM_delete_record(cursor);
    if (c.delete_flushes) {
      ASSERT_TRUE(flushed());
      EXPECT_EQ(nvm::fetch(c.file).size(), 8u);  // written without the record
    } else {
      EXPECT_TRUE(stays_idle());
    }
  }
  EXPECT_EQ(state().flushes_done.load(), flushes);
}

TEST_F(NvmFlush, ShutdownDuringTheGatheringKeepsTheData) {
  put(4162, "kept");
  ASSERT_TRUE(await_gathering());
  NVM_shutdown();  // no clock advance: the gathering is cut short
  EXPECT_EQ(nvm::fetch(kWpt), nvm::file(1, {nvm::block(4162, {"kept"})}));
  NVM_start();
  EXPECT_EQ(records(4162), (std::vector<std::string>{"kept"}));
}

TEST_F(NvmFlush, RequestsDuringTheHoldOffArePendingAndFlushedWhenItEnds) {
  NVM_hold_flush();
  advance(NVM_HOLD_OFF_MS - 1);
  put(4162, "held");
  ASSERT_TRUE(await_watching(1));
  bool pending = false;
  EXPECT_TRUE(NVM_flush_held(&pending));
  EXPECT_TRUE(pending);
  EXPECT_TRUE(stays_idle());
  advance(1);                          // 20,000 ms: still in force
  EXPECT_TRUE(stays_idle());
  advance(1);                          // 20,001 ms: the pending flush starts
  ASSERT_TRUE(await_gathering());
  EXPECT_FALSE(NVM_flush_held(&pending));
  EXPECT_FALSE(pending);
  advance(NVM_FLUSH_DELAY_MS);
  ASSERT_TRUE(await_flushes(2));
  EXPECT_EQ(nvm::fetch(kWpt), nvm::file(1, {nvm::block(4162, {"held"})}));
}

TEST_F(NvmFlush, ARequestAfterTheHoldOffRanOutFlushesAtOnce) {
  NVM_hold_flush();
  advance(NVM_HOLD_OFF_MS + 1);
  bool pending = true;
  EXPECT_TRUE(NVM_flush_held(&pending));  // nothing asked: the flag stays
  EXPECT_FALSE(pending);
  put(4162, "late");
  ASSERT_TRUE(await_gathering());
  EXPECT_FALSE(NVM_flush_held(nullptr));
  advance(NVM_FLUSH_DELAY_MS);
  ASSERT_TRUE(await_flushes(2));
}

TEST_F(NvmFlush, ARestartedHoldOffPostponesThePendingFlush) {
  NVM_hold_flush();
  advance(10000);
  put(4162, "x");
  ASSERT_TRUE(await_watching(1));
  advance(5000);
  NVM_hold_flush();                    // in force until 35,000 ms
  advance(5001);                       // the first hold-off would have ended
  ASSERT_TRUE(await_watching(2));      // the watch looked and waits again
  EXPECT_TRUE(stays_idle());
  advance(15000);                      // 35,001 ms
  ASSERT_TRUE(await_gathering());
  advance(NVM_FLUSH_DELAY_MS);
  ASSERT_TRUE(await_flushes(2));
  EXPECT_EQ(written(), 1u);
}

TEST_F(NvmFlush, RequestsAfterPowerDownAreRefused) {
  NVM_shutdown();
  NVM_request_flush();
  EXPECT_EQ(log_count("NVM Trying to flush non-vol after power down!"), 1);
}

}  // namespace
}  // namespace vektest
