// The language manager's module record, shared by its files: the record
// list (a movable-memory block of count + 1 records, the last of number 31),
// the current language and record, the scan flags, and the five text
// buffers the language files are read into. Only the manager's thread
// changes it; the list's lock lets other threads read records meanwhile.
#pragma once
#include <atomic>
#include <mutex>

#include "kernel/tsk_mem.h"
#include "text/txt_lang.h"

struct TXT_text_buffer {
  TSK_mem_handle block = nullptr;
  uint32_t used = 0;  // bytes of texts stored
};

struct TXT_manager_state {
  std::mutex list_lock;           // guards list, count and primary
  TSK_mem_handle list = nullptr;  // count + 1 records
  int count = 0;
  int primary = 1;
  std::atomic<uint8_t> language{TXT_LANG_NONE};
  std::atomic<int> index{-1};
  std::atomic<bool> scanned{false};
  bool reselect = false;
  bool installed = false;
  TXT_text_buffer buffers[TXT_TYPE_COUNT];
};
extern TXT_manager_state g_txt_mgr;

// The list's records (null when there is no list); call with the lock held.
TXT_language_record* txt_records();
// Replaces the list by count records copied from records (plus the end
// record); false when memory is short (the old list stays).
bool txt_set_list(const TXT_language_record* records, int count, int primary);
// Whether the index names a record that can be selected now.
bool txt_index_valid(int index);
// The current language number (the source of TXT_get_language).
uint8_t txt_current_language();
// Frees the five text buffers.
void txt_free_buffers();
// Copies a text into a record field of room units, cut to leave room for
// the terminator.
void txt_copy_field(char16_t* field, int room, const char16_t* text);
