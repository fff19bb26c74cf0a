// The device registry: a tree of keys holding DWORD, string and binary values,
// kept in memory and written through to "<root>/.vek/registry.txt" (a
// readable text file) on every change. Key paths use '\', any case.
#pragma once
#include <functional>
#include <vector>

#include "platform/plat_types.h"

namespace plat {

enum class Hive { LocalMachine, CurrentUser };
enum class RegType { None = 0, String = 1, Binary = 3, Dword = 4 };

struct RegValue {
  RegType type = RegType::None;
  uint32_t dword = 0;
  u16str text;
  std::vector<uint8_t> bytes;
};

// Missing keys and values answer false with kErrFileNotFound; a value of
// another type (shorthands) kErrInvalidParam; key names with control
// characters kErrInvalidParam. A change that cannot be written to the file
// answers false with the write's error but stays in memory (the next good
// save stores it). reg_delete_key removes the whole sub-tree.
bool reg_key_exists(Hive hive, u16view key);
bool reg_create_key(Hive hive, u16view key);
bool reg_get(Hive hive, u16view key, u16view name, RegValue* out);
bool reg_set(Hive hive, u16view key, u16view name, const RegValue& value);
bool reg_delete_value(Hive hive, u16view key, u16view name);
bool reg_delete_key(Hive hive, u16view key);

// Shorthands.
bool reg_get_dword(Hive hive, u16view key, u16view name, uint32_t* out);
bool reg_set_dword(Hive hive, u16view key, u16view name, uint32_t value);
bool reg_get_string(Hive hive, u16view key, u16view name, u16str* out);
bool reg_set_string(Hive hive, u16view key, u16view name, u16view value);
bool reg_get_binary(Hive hive, u16view key, u16view name, std::vector<uint8_t>* out);
bool reg_set_binary(Hive hive, u16view key, u16view name, const void* data, size_t n);

// Called after any value under the key (or its sub-keys) changes, on the
// changing thread after the registry lock is released (the callback may use
// the registry). Answers an id for reg_unwatch, 0 for an empty callback.
// After reg_unwatch returns the callback runs no more, on any thread.
using RegWatch = std::function<void()>;
int reg_watch(Hive hive, u16view key, RegWatch cb);
void reg_unwatch(int id);

// Reloads the registry from the current device root (root_set calls it).
void reg_reload();

}  // namespace plat
