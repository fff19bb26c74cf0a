// The program's tasks by name, as the system report dispatcher reaches them
// ("PVT main", "NAV main", "PRX main", "TRK main", "IOP main", "MMP main",
// "FCD main"): the application shell, which starts every task, installs a
// directory that posts event bits to the named task. Until then no such
// task runs and a post goes nowhere.
#pragma once
#include <atomic>
#include <cstdint>

class APP_task_directory {
 public:
  virtual ~APP_task_directory() = default;
  // Posts event bits to the task of that name (TSK_post_event); nothing
  // when no such task runs.
  virtual void post_event(const char16_t* task_name, uint32_t bits) = 0;
};

class APP_least_task_directory : public APP_task_directory {
 public:
  void post_event(const char16_t*, uint32_t) override {}
};

inline APP_least_task_directory g_app_least_tasks;
inline std::atomic<APP_task_directory*> g_app_task_directory{&g_app_least_tasks};

// Installs the shell's directory; NULL restores the least one.
inline void APP_set_task_directory(APP_task_directory* d) {
  g_app_task_directory.store(d != nullptr ? d : &g_app_least_tasks);
}

inline void APP_post_task_event(const char16_t* task_name, uint32_t bits) {
  g_app_task_directory.load()->post_event(task_name, bits);
}
