// What the address readers need of the object-label service of the map
// readers: a road's or label's text in a chosen form. The label service
// installs its implementation with MDB_set_label_services; until then the
// least one answers a label given by its offset, read plainly
// (MDB_read_label with the display flags of the mode's low bits).
//
// Who may call: the holder of the map context. Results: 0, or the label
// reader's code (3 for a label reference of -1).
#pragma once
#include <atomic>
#include <cstdint>

struct MDB_map_ctx;

// Label reference kinds (the descriptor forms of the label service).
enum : int {
  MDB_LABEL_REF_OFFSET = 5,  // the reference is a plain label offset
};

// Modes: the name form of a road label (abbreviated part, shields as
// prefixes) and its full label, both in the map's code page.
inline constexpr uint32_t MDB_LABEL_MODE_NAME = 0x800006;
inline constexpr uint32_t MDB_LABEL_MODE_FULL = 0x800000;

class MDB_label_services {
 public:
  virtual ~MDB_label_services() = default;
  // The text of the label reference of the kind into buffer (size bytes,
  // terminated) in the mode's form.
  virtual int object_label(MDB_map_ctx* ctx, int32_t ref, int kind, char* buffer, uint32_t size,
                           uint32_t mode) = 0;
};

class MDB_label_least_services : public MDB_label_services {
 public:
  int object_label(MDB_map_ctx* ctx, int32_t ref, int kind, char* buffer, uint32_t size, uint32_t mode) override;
};

inline MDB_label_least_services g_mdb_label_least;
inline std::atomic<MDB_label_services*> g_mdb_label_services{&g_mdb_label_least};

// Installs the label services; NULL restores the least ones.
inline void MDB_set_label_services(MDB_label_services* s) {
  g_mdb_label_services.store(s != nullptr ? s : &g_mdb_label_least);
}

inline int MDB_get_object_label(MDB_map_ctx* ctx, int32_t ref, int kind, char* buffer, uint32_t size,
                                uint32_t mode) {
  return g_mdb_label_services.load()->object_label(ctx, ref, kind, buffer, size, mode);
}
