// The program's clock: real (monotonic milliseconds) or virtual (moved by
// tests). Timed waits of virtual time register here so clock_advance can wake
// them; every blocking wait of the platform goes through clock_wait_until.
#include "platform/plat_clock.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "platform/plat_clock_wait.h"
#include "platform/plat_thread.h"

namespace plat {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_vtick{0};
std::atomic<uint32_t> g_mode_gen{0};   // changes at every mode switch
// Never destroyed: detached threads may still leave a wait at program exit.
std::mutex& g_reg_mutex = *new std::mutex;             // guards g_waiters
std::set<ClockWaiter*>& g_waiters = *new std::set<ClockWaiter*>;
std::atomic<int> g_blocked{0};

// Offset so that the real tick does not start at 0 (callers must cope with
// any start value and with wrap-around).
const auto g_epoch = std::chrono::steady_clock::now() - std::chrono::hours(1);

uint32_t real_tick() {
  auto d = std::chrono::steady_clock::now() - g_epoch;
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void wake_all_waiters() {
  std::lock_guard<std::mutex> reg(g_reg_mutex);
  for (ClockWaiter* w : g_waiters) {
    std::lock_guard<std::mutex> lk(*w->mutex);
    w->cv->notify_all();
  }
}

std::atomic<int64_t> g_fixed_unix{-1};
std::atomic<int> g_fixed_bias{0};

LocalTime from_tm(const std::tm& t, int ms) {
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                   t.tm_sec,         ms,           t.tm_wday};
}

}  // namespace

uint32_t tick_ms() { return g_virtual.load() ? g_vtick.load() : real_tick(); }

bool clock_is_virtual() { return g_virtual.load(); }

void clock_use_virtual(uint32_t start_tick) {
  g_vtick.store(start_tick);
  g_virtual.store(true);
  g_mode_gen.fetch_add(1);
  wake_all_waiters();
}

void clock_use_real() {
  g_virtual.store(false);
  g_mode_gen.fetch_add(1);
  wake_all_waiters();
}

void clock_advance(uint32_t ms) {
  g_vtick.fetch_add(ms);
  wake_all_waiters();
}

int clock_waiters() { return g_blocked.load(); }

// Waits on the waiter's condition variable (its mutex held by the caller
// through lk) until pred() holds or timeout_ms of clock time have passed.
// A switch of the clock mode during the wait ends it as a time-out.
bool clock_wait_until(ClockWaiter& w, std::unique_lock<std::mutex>& lk, uint32_t timeout_ms,
                      const std::function<bool()>& pred) {
  return clock_wait_until(w, lk, timeout_ms, pred, tick_ms());
}

bool clock_wait_until(ClockWaiter& w, std::unique_lock<std::mutex>& lk, uint32_t timeout_ms,
                      const std::function<bool()>& pred, uint32_t start_tick) {
  if (pred()) return true;
  if (timeout_ms == 0) return false;
  const uint32_t gen = g_mode_gen.load();
  const bool virt = g_virtual.load();
  const uint32_t start = start_tick;
  // Real time: what is left of the time-out after the time already passed
  // since start_tick (unsigned: wraps correctly).
  const uint32_t passed = tick_ms() - start_tick;
  if (timeout_ms != kInfinite && passed >= timeout_ms) return false;
  const auto real_deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms - passed);
  // Register so clock_advance can wake us. The registry lock is taken before
  // the waiter's own mutex everywhere, so drop ours while registering.
  lk.unlock();
  {
    std::lock_guard<std::mutex> reg(g_reg_mutex);
    g_waiters.insert(&w);
  }
  if (virt) g_blocked.fetch_add(1);
  lk.lock();
  bool ok = false;
  for (;;) {
    if (pred()) { ok = true; break; }
    if (g_mode_gen.load() != gen) break;
    if (timeout_ms != kInfinite) {
      if (virt) {
        if (g_vtick.load() - start >= timeout_ms) break;   // unsigned: wraps correctly
      } else if (std::chrono::steady_clock::now() >= real_deadline) {
        break;
      }
    }
    if (virt || timeout_ms == kInfinite) {
      w.cv->wait(lk);
    } else {
      w.cv->wait_until(lk, real_deadline);
    }
  }
  if (virt) g_blocked.fetch_sub(1);
  lk.unlock();
  {
    std::lock_guard<std::mutex> reg(g_reg_mutex);
    g_waiters.erase(&w);
  }
  lk.lock();
  return ok;
}

void sleep_ms(uint32_t ms) {
  if (!g_virtual.load()) {
    if (ms == 0) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  ClockWaiter w{&m, &cv};
  std::unique_lock<std::mutex> lk(m);
  clock_wait_until(w, lk, ms, [] { return false; });
}

// ---- wall clock ----------------------------------------------------------------

void wallclock_fix(int64_t unix_seconds, int bias_minutes) {
  g_fixed_bias.store(bias_minutes);
  g_fixed_unix.store(unix_seconds);
}

int64_t unix_time() {
  int64_t fixed = g_fixed_unix.load();
  if (fixed >= 0) return fixed;
  return static_cast<int64_t>(std::time(nullptr));
}

LocalTime utc_time() {
  int64_t fixed = g_fixed_unix.load();
  std::tm t{};
  int ms = 0;
  std::time_t now;
  if (fixed >= 0) {
    now = static_cast<std::time_t>(fixed);
  } else {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    now = tv.tv_sec;
    ms = static_cast<int>(tv.tv_usec / 1000);
  }
  gmtime_r(&now, &t);
  return from_tm(t, ms);
}

int local_bias_minutes() {
  if (g_fixed_unix.load() >= 0) return g_fixed_bias.load();
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return static_cast<int>(t.tm_gmtoff / 60);
}

LocalTime local_time() {
  int64_t fixed = g_fixed_unix.load();
  if (fixed >= 0) {
    std::time_t now = static_cast<std::time_t>(fixed + int64_t{g_fixed_bias.load()} * 60);
    std::tm t{};
    gmtime_r(&now, &t);
    return from_tm(t, 0);
  }
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  std::time_t now = tv.tv_sec;
  std::tm t{};
  localtime_r(&now, &t);
  return from_tm(t, static_cast<int>(tv.tv_usec / 1000));
}

}  // namespace plat
