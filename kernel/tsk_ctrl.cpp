// The task layer: task records, the thread-id map and the task set, task
// creation and adoption, the thread entry with its exception report, the end
// of a task's thread (TSK_remove), task deletion, priorities, and the start
// and end of the layer with the first-error message box.
//
// A record is freed by the last of its holders (the created thread until
// its entry has ended, and the task set until TSK_delete), so a thread left
// running after a forced deletion still finds its record when it wakes and
// ends at its next wait or exit check.
#include "kernel/tsk_ctrl.h"

#include <cstdio>
#include <exception>
#include <map>
#include <new>
#include <set>

#include "app/app_frame_intf.h"
#include "kernel/dbg_trace.h"
#include "kernel/nvm_errlog.h"
#include "kernel/tsk_mem.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "platform/plat_mem.h"
#include "platform/plat_registry.h"
#include "text/txt_text.h"
#include "text/uni_coll.h"

namespace {

constexpr char kFile[] = "TSK_ctrl";
constexpr char16_t kUiThread[] = u"UI Thread";
constexpr size_t kFirstErrorChars = 1024;   // with its terminator
constexpr size_t kReportChars = 256;        // kind text and message
constexpr uint32_t kDeleteWaitMs = 20000;
constexpr uint32_t kTextProductName = 7278;
// Code reported for a C++ exception that is none of the program's own.
constexpr uint32_t kExcForeign = 0xE0000001;

struct CtrlState {
  std::atomic<uint32_t> slot{plat::kTlsNone};               // the current-task slot
  std::atomic<plat::CriticalSection*> task_lock{nullptr};   // made by TSK_init
};
CtrlState g;

// The task-table lock, the thread-id map and the task set exist from first
// use (program load in effect) and are never destroyed, so threads still
// ending while the process exits find them.
plat::CriticalSection& table_lock() {
  static auto* cs = new plat::CriticalSection;
  return *cs;
}
std::map<uint32_t, TSK_task*>& thread_map() {
  static auto* m = new std::map<uint32_t, TSK_task*>;
  return *m;
}
std::set<const TSK_task*>& task_set() {
  static auto* s = new std::set<const TSK_task*>;
  return *s;
}

// The first fatal message of the run, shared by every reporting thread.
struct FirstError {
  plat::CriticalSection lock;
  std::u16string text;
};
FirstError& first_error() {
  static auto* f = new FirstError;
  return *f;
}

class TableLock {
 public:
  TableLock() { table_lock().enter(); }
  ~TableLock() { table_lock().leave(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

const char16_t* name_of(const TSK_user_data* ud) {
  return ud != nullptr && ud->name != nullptr ? ud->name : u"";
}

// Drops one holder of the record; the last one frees it.
void release_record(TSK_task* t) {
  if (t->refs.fetch_sub(1) == 1) {
    t->~TSK_task();
    plat::mem_free(t);
  }
}

TSK_task* new_record() {
  void* mem = plat::mem_alloc(sizeof(TSK_task));
  return mem != nullptr ? new (mem) TSK_task : nullptr;
}

void set_slot(TSK_task* t) {
  const uint32_t slot = g.slot.load();
  if (slot != plat::kTlsNone) plat::tls_set(slot, t);
}

// Whether two thread names are the same under the UI collation at level 2
// (base letter, accent and case all count).
bool same_name(const char16_t* a, const char16_t* b) { return UNI_str_coll(a, b, 2) == 0; }

std::u16string widen(const char* s) {
  std::u16string out;
  for (; *s != 0; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

std::u16string hex8(uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(v));
  return widen(buf);
}

// The kind text of a fault code (without the program address).
std::u16string kind_text(const TSK_exception_info& exc) {
  struct Kind { uint32_t code; const char* text; };
  static constexpr Kind kKinds[] = {
      {0xC000008C, "Array bounds exceeded at "},   {0xC0000006, "In page error at "},
      {0xC0000008, "Invalid handle at "},          {0xC000001D, "Illegal instruction at "},
      {0xC0000025, "Non-continuable exception at "}, {0xC0000026, "Invalid disposition at "},
      {0x80000001, "Guard page at "},              {0x80000002, "Data type misalignment at "},
      {0x80000003, "Breakpoint at "},              {0x80000004, "Single step at "},
      {0xC000008D, "Float denormal operand at "},  {0xC000008E, "Float divide by zero at "},
      {0xC000008F, "Float inexact result at "},    {0xC0000090, "Float invalid operation at "},
      {0xC0000091, "Float overflow at "},          {0xC0000092, "Float stack check at "},
      {0xC0000093, "Float underflow at "},         {0xC0000094, "Integer divide by zero at "},
      {0xC0000095, "Integer overflow at "},        {0xC0000096, "Privileged instruction at "},
      {0xC00000FD, "Stack overflow at "},
  };
  if (exc.code == 0xC0000005) {
    return widen(exc.param0 != 0 ? "Write" : "Read") + u" access violation at data address 0x" +
           hex8(exc.param1) + u".\r\n";
  }
  for (const Kind& k : kKinds) {
    if (k.code == exc.code) return widen(k.text);
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "Exception: 0x%08X at ", exc.code);
  return widen(buf);
}

// Keeps the message as the first error of the run when there is none yet.
void keep_first_error(const std::u16string& message) {
  FirstError& fe = first_error();
  plat::CsGuard guard(fe.lock);
  if (fe.text.empty()) fe.text = message.substr(0, kFirstErrorChars - 1);
}

// The report for one exception (display_error_message without its own
// exception block).
int report(const TSK_exception_info& exc, const TSK_task_desc* desc, const char16_t* where,
           int quiet, int notify, int handle) {
  if (exc.code == TSK_EXC_TASK_EXIT) return 1;
  if (exc.code == TSK_EXC_ASSERT) {
    TSK_dump_call_stack(&exc);
    if (exc.param0 == 0) return -1;
    APP_post_main_frame(APP_WM_CLOSE, 0, 0);
    keep_first_error(exc.message);
    return handle ? 1 : 0;
  }
  const char16_t* name =
      desc != nullptr && desc->user_data != nullptr ? name_of(desc->user_data) : u"NULL";
  std::u16string message = kind_text(exc).substr(0, kReportChars);
  message += u"Program address 0x" + hex8(exc.address) + u" in thread " + name;
  if (where != nullptr) message += u" (" + std::u16string(where) + u")";
  message = message.substr(0, kReportChars);
  NVM_errlog_wide(message);
  TSK_dump_call_stack(&exc);
  if (quiet || same_name(name, u"MPM main")) return 1;
  keep_first_error(message);
  if (notify) APP_post_main_frame(APP_WM_CLOSE, 0, 0);
  return handle ? 1 : 0;
}

// Start routine of every created task: runs the descriptor's entry under
// the exception report, then ends the task's thread.
uint32_t thread_entry(void* arg) {
  const auto* desc = static_cast<const TSK_task_desc*>(arg);
  const uint32_t id = plat::current_thread_id();
  DBG_trace_w(u"VekNav: Thread Start 0x%08X %s", id, name_of(desc->user_data));
  TSK_task* self = TSK_get_current();   // found through the thread-id map
  set_slot(self);
  const TSK_exception_info foreign{kExcForeign, 0, 0, 0, {}};
  uint32_t result = 0;
  try {
    desc->entry();
  } catch (const TSK_task_exit& e) {
    result = 1;
    display_error_message(e.info(), desc, nullptr, 0, 1, 1);
  } catch (const TSK_assertion& e) {
    result = 1;
    if (!e.reported) display_error_message(e.info(), desc, nullptr, 0, 1, 1);
  } catch (...) {
    result = 1;
    display_error_message(foreign, desc, nullptr, 0, 1, 1);
  }
  try {
    if (id == 0) UTL_assert_fatal(kFile, 1907);
    TSK_remove(id, false);
  } catch (const TSK_assertion&) {
    // Already reported by the assertion itself.
  } catch (...) {
    display_error_message(foreign, desc, nullptr, 0, 1, 1);
  }
  set_slot(nullptr);
  if (self != nullptr) release_record(self);
  return result;
}

// Deletes every task still in the set. The task lock is not held across
// TSK_delete: a task asked to end needs it to leave its wait.
void ctrl_shutdown() {
  for (;;) {
    TSK_task* t = nullptr;
    {
      TSK_task_lock_guard lock;
      if (task_set().empty()) break;
      t = const_cast<TSK_task*>(*task_set().begin());
    }
    TSK_delete(t);
  }
  plat::CriticalSection* cs = g.task_lock.exchange(nullptr);
  delete cs;
  const uint32_t slot = g.slot.exchange(plat::kTlsNone);
  if (slot != plat::kTlsNone) plat::tls_free(slot);
}

// The caption of the first-error box: the product's name in the UI texts.
std::u16string product_name() {
  const char16_t* text = TXT_is_ready() ? TXT_get_text(kTextProductName) : nullptr;
  if (text == nullptr || *text == 0) text = TXT_get_builtin_text(kTextProductName);
  return text != nullptr && *text != 0 ? std::u16string(text) : std::u16string(u"Vek");
}

}  // namespace

// ---- the task lock -----------------------------------------------------------

TSK_task_lock_guard::TSK_task_lock_guard() : cs_(g.task_lock.load()) {
  if (cs_ != nullptr) cs_->enter();
}
TSK_task_lock_guard::~TSK_task_lock_guard() {
  if (cs_ != nullptr) cs_->leave();
}

// ---- start and end -----------------------------------------------------------

void TSK_init() {
  if (g.task_lock.load() == nullptr) {
    const uint32_t slot = plat::tls_alloc();
    if (slot == plat::kTlsNone) UTL_assert_fatal(kFile, 1101);
    g.slot.store(slot);
    auto* cs = new (std::nothrow) plat::CriticalSection;
    if (cs == nullptr) UTL_assert_fatal(kFile, 1108);
    g.task_lock.store(cs);
  }
  TSK_sem_init();
  TSK_mem_init();
}

void TSK_shutdown() {
  plat::RegValue v;
  const bool show = !(plat::reg_get(plat::Hive::LocalMachine, u"SOFTWARE\\Kelvor\\Vek",
                                    u"ErrMsgBox", &v) &&
                      v.type == plat::RegType::Dword && v.dword != 1);
  const std::u16string text = TSK_get_error_text();
  if (!text.empty() && show) plat::message_box(product_name(), text, plat::kMbOk);
  ctrl_shutdown();
  TSK_sem_shutdown();
  TSK_mem_shutdown();
}

// ---- creation, adoption, removal, deletion ------------------------------------

TSK_task* TSK_create(const TSK_task_desc* desc) {
  if (desc == nullptr || desc->entry == nullptr) UTL_assert_fatal(kFile, 255);
  plat::Thread* th = plat::thread_create_suspended(&thread_entry, const_cast<TSK_task_desc*>(desc));
  if (th == nullptr) UTL_assert_fatal(kFile, 286);
  plat::thread_set_priority(th, desc->priority);
  TSK_task* t = new_record();
  if (t == nullptr) {
    plat::thread_close(th);   // never resumed: ends without running the entry
    UTL_assert_fatal(kFile, 293);
  }
  t->thread = th;
  t->thread_id = plat::thread_id(th);
  t->base_priority = t->cur_priority = desc->priority;
  t->queue = static_cast<uint8_t*>(desc->queue);
  t->msg_size = desc->msg_size;
  t->queue_capacity = desc->queue_capacity;
  t->user_data = desc->user_data;
  t->refs.store(2);   // the thread and the task set
  {
    // Look-ups in the set run under the task lock, so insertion takes it too.
    TSK_task_lock_guard lock;
    TableLock table;
    thread_map()[t->thread_id] = t;
    task_set().insert(t);
  }
  TSK_mem_add_task(t, false);
  plat::thread_resume(th);
  return t;
}

TSK_task* TSK_Setup(TSK_user_data* user_data) {
  if (user_data == nullptr) UTL_assert_fatal(kFile, 349);
  TSK_task* t = new_record();
  if (t == nullptr) UTL_assert_fatal(kFile, 353);
  t->thread_id = plat::current_thread_id();
  t->adopted = 1;
  t->user_data = user_data;
  DBG_trace_w(u"VekNav: TSK_Setup 0x%08X %s", t->thread_id, name_of(user_data));
  {
    TSK_task_lock_guard lock;
    TableLock table;
    thread_map()[t->thread_id] = t;   // replaces an earlier record of this thread
    task_set().insert(t);
  }
  // A thread adopted twice keeps its first record as its current task.
  const uint32_t slot = g.slot.load();
  if (slot != plat::kTlsNone && plat::tls_get(slot) == nullptr) plat::tls_set(slot, t);
  TSK_mem_add_task(t, true);
  return t;
}

void TSK_remove(uint32_t thread_id, bool forced) {
  TSK_task_lock_guard lock;
  TSK_task* t = nullptr;
  {
    TableLock table;
    auto it = thread_map().find(thread_id);
    if (it == thread_map().end()) return;
    t = it->second;
  }
  if (!forced) {
    t->lock_wait.reset();
    t->exit_requested.store(0);
    TSK_mem_task_end(t);
  }
  // Forced: the thread still runs, so its exit request and lock-wait event
  // stay set and it leaves at its next wait or exit check.
  TSK_sem_release_task(t, forced);
  TableLock table;
  auto it = thread_map().find(thread_id);
  if (it != thread_map().end() && it->second == t) thread_map().erase(it);
}

void TSK_delete(TSK_task* task) {
  if (task == nullptr) UTL_assert_fatal(kFile, 404);
  {
    // Hold the record while deleting it, so a second deleter racing with
    // this one never touches freed memory.
    TSK_task_lock_guard lock;
    if (task_set().count(task) == 0) return;
    task->refs.fetch_add(1);
  }
  struct Hold {
    TSK_task* t;
    ~Hold() { release_record(t); }
  } hold{task};

  const char16_t* name = task->user_data != nullptr ? name_of(task->user_data) : u"<no user data>";
  DBG_trace_w(u"VekNav: Thread Delete of 0x%08X(%s) called from 0x%08X", task->thread_id, name,
              plat::current_thread_id());
  TSK_lock_take(&task->delete_lock, true, true);

  if (task->adopted) {
    if (plat::current_thread_id() == task->thread_id) {
      set_slot(nullptr);
    } else {
      UTL_assert_warn(kFile, 444);
    }
    {
      TSK_task_lock_guard lock;
      if (task_set().erase(task) != 0) {
        TableLock table;
        auto it = thread_map().find(task->thread_id);
        if (it != thread_map().end() && it->second == task) thread_map().erase(it);
        release_record(task);   // the task set's hold; ours keeps it alive
      }
    }
    TSK_lock_give(&task->delete_lock);
    return;
  }

  {
    bool self = false, other_deleter = false;
    {
      TSK_task_lock_guard lock;
      if (task_set().count(task) == 0) {
        TSK_lock_give(&task->delete_lock);
        return;
      }
      self = task == TSK_get_current();
      other_deleter = task->deleting != 0;
      if (!self && !other_deleter) {
        task->deleting = 1;
        task->exit_requested.store(1);
        task->wake.set();
        task->lock_wait.set();
        TSK_set_priority(task, 1);
      }
    }
    TSK_lock_give(&task->delete_lock);
    if (self) UTL_assert_fatal(kFile, 480);
    if (other_deleter) {
      // Another thread is deleting it and owns its thread handle: wait
      // until that deletion has taken it out of the set.
      while (TSK_is_task(task)) plat::sleep_ms(5);
      return;
    }

    if (!plat::thread_wait(task->thread, kDeleteWaitMs)) {
      TSK_lock_take(&task->delete_lock, true, true);
      {
        TSK_task_lock_guard lock;
        if (!plat::thread_has_ended(task->thread)) {
          NVM_errlog_wide(u"Forced termination of background thread " + std::u16string(name) + u".");
          TSK_remove(task->thread_id, true);
        }
      }
      TSK_lock_give(&task->delete_lock);
    }
    plat::thread_close(task->thread);   // joins an ended thread, else detaches it
    task->thread = nullptr;
  }

  TSK_task_lock_guard lock;
  task_set().erase(task);
  {
    TableLock table;
    auto it = thread_map().find(task->thread_id);
    if (it != thread_map().end() && it->second == task) thread_map().erase(it);
  }
  plat::store32(&task->delete_lock.word, 0);
  release_record(task);   // the task set's hold
}

// ---- look-ups ----------------------------------------------------------------

TSK_task* TSK_get_current() {
  const uint32_t slot = g.slot.load();
  if (slot != plat::kTlsNone) {
    if (auto* t = static_cast<TSK_task*>(plat::tls_get(slot))) return t;
  }
  return TSK_find_thread(plat::current_thread_id());
}

TSK_task* TSK_find_thread(uint32_t thread_id) {
  TableLock table;
  auto it = thread_map().find(thread_id);
  return it != thread_map().end() ? it->second : nullptr;
}

bool TSK_is_task(const TSK_task* task) {
  if (task == nullptr) return false;
  TSK_task_lock_guard lock;
  return task_set().count(task) != 0;
}

bool TSK_wait_task_end(TSK_task* task, uint32_t timeout_ms) {
  // An adopted task's thread is the pseudo handle of whoever waits: it
  // never ends within the wait.
  if (task == nullptr || task->thread == nullptr) return false;
  return plat::thread_wait(task->thread, timeout_ms);
}

TSK_user_data* TSK_get_user_data(const TSK_task* task) {
  return task != nullptr ? task->user_data : nullptr;
}

const char16_t* TSK_get_name(const TSK_task* task) {
  if (task == nullptr) return kUiThread;
  TSK_task_lock_guard lock;
  if (task_set().count(task) == 0) return kUiThread;
  return name_of(task->user_data);
}

int TSK_get_priority(const TSK_task* task) {
  TSK_task_lock_guard lock;
  if (task != nullptr && task_set().count(task) != 0) return task->cur_priority;
  if (task == nullptr && TSK_get_current() == nullptr) return plat::current_thread_priority();
  return 5;
}

void TSK_set_priority(TSK_task* task, int priority) {
  TSK_task_lock_guard lock;
  if (task != nullptr && task_set().count(task) != 0) {
    if (task->thread != nullptr) {
      plat::thread_set_priority(task->thread, priority);
    } else if (task->thread_id == plat::current_thread_id()) {
      // An adopted task's handle means "the calling thread": only its own
      // thread can apply the priority; others just record it.
      plat::set_current_thread_priority(priority);
    }
    task->cur_priority = static_cast<uint8_t>(priority);
  } else if (task == nullptr && TSK_get_current() == nullptr) {
    plat::set_current_thread_priority(priority);
  }
}

// ---- exit requests and protected work -----------------------------------------

void TSK_check_exit() {
  TSK_task* t = TSK_get_current();
  if (t == nullptr) return;
  bool leave = false;
  {
    TSK_task_lock_guard lock;
    leave = t->exit_requested.load() != 0;
  }
  if (leave) throw TSK_task_exit{};
}

int TSK_protect_begin() {
  TSK_task* t = TSK_get_current();
  if (t == nullptr) return 0;
  TSK_lock_take(&t->delete_lock, true, true);
  return 1;
}

void TSK_protect_end() {
  if (TSK_task* t = TSK_get_current()) TSK_lock_give(&t->delete_lock);
}

// ---- the exception report -----------------------------------------------------

int display_error_message(const TSK_exception_info& exc, const TSK_task_desc* desc,
                          const char16_t* where, int quiet, int notify, int handle) {
  try {
    return report(exc, desc, where, quiet, notify, handle);
  } catch (...) {
    DBG_trace("Exception in display_error_message %08llx %08x %d",
              static_cast<unsigned long long>(exc.address), exc.code, 0);
    return 0;
  }
}

std::u16string TSK_get_error_text() {
  FirstError& fe = first_error();
  plat::CsGuard guard(fe.lock);
  return fe.text;
}

void TSK_clear_error_text() {
  FirstError& fe = first_error();
  plat::CsGuard guard(fe.lock);
  fe.text.clear();
}

void TSK_report_crash(uint32_t code, uintptr_t data_addr, uintptr_t pc, bool write) {
  const TSK_exception_info exc{code, pc, write ? 1u : 0u, data_addr, {}};
  TSK_task_desc desc;
  const TSK_task* t = TSK_get_current();
  desc.user_data = t != nullptr ? t->user_data : nullptr;
  display_error_message(exc, t != nullptr ? &desc : nullptr, nullptr, 0, 1, 1);
}
