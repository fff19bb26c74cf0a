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
// The time-out counts from start_tick (a tick_ms() value read by the caller
// before it decided to wait), so time that passed in between is not added.
bool clock_wait_until(ClockWaiter& w, std::unique_lock<std::mutex>& lk, uint32_t timeout_ms,
                      const std::function<bool()>& pred, uint32_t start_tick);
bool clock_wait_until(ClockWaiter& w, std::unique_lock<std::mutex>& lk, uint32_t timeout_ms,
                      const std::function<bool()>& pred);

}  // namespace plat
