// A stand-in for the map database's record of installed maps: a table of map
// indices with the disks that hold each map's sub-files. It installs itself
// as the map database's record services for its lifetime. A map stored as
// one ".GMP" has no region and no label disk.
#pragma once
#include <cstdint>
#include <map>

#include "map/db/mdb_map_records.h"

namespace vektest {

class FakeMapRecords {
 public:
  FakeMapRecords();
  ~FakeMapRecords();
  FakeMapRecords(const FakeMapRecords&) = delete;
  FakeMapRecords& operator=(const FakeMapRecords&) = delete;

  // A map whose sub-files all lie on the disk (the sort order too).
  void add_separate(int32_t map_index, uint16_t disk = 0);
  // A map stored as "NAME.GMP" on the disk (its sort order there too).
  void add_combined(int32_t map_index, uint16_t disk = 0);
  // A map with the given record.
  void add(int32_t map_index, const MDB_map_record& record) { records_[map_index] = record; }
  void clear() { records_.clear(); }

 private:
  static const MDB_map_record* record(int32_t map_index);
  static const MDB_index_entry* index_entry(uint32_t);
  static bool is_index(uint32_t);
  static const MDB_style_entry* style(int32_t);

  std::map<int32_t, MDB_map_record> records_;
  MDB_map_record_services services_{};
  const MDB_map_record_services* previous_ = nullptr;
};

}  // namespace vektest
