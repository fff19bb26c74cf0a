// No settings are lost when writing fails or the writer dies: a fault at
// the Nth open, write, sync or rename (N = 1, 2, 3 ... until a run injects
// none), followed by power loss, leaves every file old or new and whole; a
// writer process killed at a random moment mid-flush does the same.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "kernel/nvm_sandbox.h"

namespace vektest {
namespace {

// One tag in each of three files, several records each.
constexpr NVM_tag kTags[] = {300, 4162, 4155};
constexpr int kRecordsPerTag = 3;

class NvmFault : public NvmSandbox {
 protected:
  // Every record of every tag becomes generation g (its bytes all g, sizes
  // differing by tag and record so that a mix of two generations shows).
  static void write_generation(uint8_t g, size_t size = 200) {
    for (NVM_tag tag : kTags) {
      const NVM_tag one = tag;
      NVM_delete_tags(&one, 1);
      for (int r = 0; r < kRecordsPerTag; ++r) {
        put(tag, std::string(size + 17 * r + tag % 7, static_cast<char>(g)));
      }
    }
  }
  // The generation a tag holds, or -1 when its records are not one whole
  // generation.
  static int generation_of(NVM_tag tag) {
    const std::vector<std::string> recs = records(tag);
    if (recs.size() != kRecordsPerTag) return -1;
    const char g = recs[0].empty() ? 0 : recs[0][0];
    for (const std::string& r : recs) {
      if (r.find_first_not_of(g) != std::string::npos) return -1;
    }
    return static_cast<uint8_t>(g);
  }
};

TEST_F(NvmFault, AFaultAtAnyStepOfAFlushLeavesEachFileOldOrNew) {
  for (plat::Fault kind : {plat::Fault::Open, plat::Fault::Write, plat::Fault::Sync, plat::Fault::Rename}) {
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "fault kind " << static_cast<int>(kind) << " at call " << n);
      NVM_start();
      write_generation(1);
      NVM_flush();
      write_generation(2);
      plat::fault_plan(kind, n);
      NVM_flush();
      const uint32_t injected = plat::fault_count(kind);
      plat::fault_clear_all();
      NVM_power_loss();

      const int errors_before = log_count("NVM Error reading");
      NVM_start();
      EXPECT_EQ(log_count("NVM Error reading"), errors_before);
      for (NVM_tag tag : kTags) {
        const int g = generation_of(tag);
        EXPECT_TRUE(g == 1 || g == 2) << "tag " << tag << " holds " << g;
        if (injected == 0) {
          EXPECT_EQ(g, 2) << "tag " << tag;
        }
      }
      // The next flush writes cleanly over whatever the fault left.
      write_generation(3);
      NVM_flush();
      restart();
      for (NVM_tag tag : kTags) EXPECT_EQ(generation_of(tag), 3) << "tag " << tag;
      NVM_shutdown();
      if (injected == 0) break;
      ASSERT_LT(n, 200u);
    }
  }
  EXPECT_EQ(log_count("Write Count Mismatch"), 0);
}

TEST_F(NvmFault, AWriterKilledMidFlushLeavesWholeFiles) {
  NVM_start();
  write_generation(1);
  NVM_shutdown();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    int done_pipe[2];
    ASSERT_EQ(pipe(done_pipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The writer: flushes new generations of large records until killed,
      // telling the parent after each flush.
      close(done_pipe[0]);
      try {
        NVM_start();
        for (uint8_t g = 2;; g = static_cast<uint8_t>(g == 250 ? 2 : g + 1)) {
          write_generation(g, 20000);
          NVM_flush();
          const char done = 1;
          if (write(done_pipe[1], &done, 1) != 1) break;
        }
      } catch (...) {
      }
      _exit(1);
    }
    close(done_pipe[1]);
    // Kill it some way into a later flush: after round % 3 + 1 whole ones,
    // at a moment that moves from round to round.
    for (int flushes = 0; flushes < round % 3 + 1; ++flushes) {
      pollfd pfd{done_pipe[0], POLLIN, 0};
      ASSERT_EQ(poll(&pfd, 1, 60000), 1) << "the writer made no progress";
      char done = 0;
      ASSERT_EQ(read(done_pipe[0], &done, 1), 1);
    }
    usleep(static_cast<useconds_t>(1000 + 1700 * round));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(done_pipe[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    const int errors_before = log_count("NVM Error reading");
    NVM_start();
    EXPECT_EQ(log_count("NVM Error reading"), errors_before);
    for (NVM_tag tag : kTags) EXPECT_GE(generation_of(tag), 2) << "tag " << tag;
    NVM_shutdown();
  }
}

}  // namespace
}  // namespace vektest
