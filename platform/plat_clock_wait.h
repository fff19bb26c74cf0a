// Internal to the platform: the one timed-wait loop every blocking call uses,
// so that waits follow the program clock (real or virtual).
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>

namespace plat {

struct ClockWaiter {
  std::mutex* mutex;
  std::condition_variable* cv;
};

// lk holds *w.mutex. Answers true when pred() became true, false on time-out.
bool clock_wait_until(ClockWaiter& w, std::unique_lock<std::mutex>& lk, uint32_t timeout_ms,
                      const std::function<bool()>& pred);

}  // namespace plat
