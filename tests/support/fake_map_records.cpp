// The stand-in record of installed maps (see fake_map_records.h).
#include "support/fake_map_records.h"

namespace vektest {

namespace {
// The static callbacks get no object pointer, so they reach the live instance's table through this
// pointer. While it is null, record() answers null.
std::map<int32_t, MDB_map_record>* g_records = nullptr;
}  // namespace

FakeMapRecords::FakeMapRecords() {
  services_ = MDB_map_record_services{record, index_entry, is_index, style};
  // Remembers the services installed before this instance. The destructor puts them back.
  previous_ = MDB_map_record_services_ptr;
  g_records = &records_;
  MDB_map_record_services_ptr = &services_;
}

FakeMapRecords::~FakeMapRecords() {
  MDB_map_record_services_ptr = previous_;
  g_records = nullptr;
}

void FakeMapRecords::add_separate(int32_t map_index, uint16_t disk) {
  // All seven disk fields name the same disk.
  records_[map_index] = MDB_map_record{{disk, disk, disk, disk, disk, disk, disk}};
}

void FakeMapRecords::add_combined(int32_t map_index, uint16_t disk) {
  // The second and third disk fields are MDB_NO_DISK; the other five name the given disk.
  records_[map_index] = MDB_map_record{{disk, MDB_NO_DISK, MDB_NO_DISK, disk, disk, disk, disk}};
}

const MDB_map_record* FakeMapRecords::record(int32_t map_index) {
  if (!g_records) return nullptr;
  auto it = g_records->find(map_index);
  return it == g_records->end() ? nullptr : &it->second;
}

const MDB_index_entry* FakeMapRecords::index_entry(uint32_t) { return nullptr; }
bool FakeMapRecords::is_index(uint32_t) { return false; }
const MDB_style_entry* FakeMapRecords::style(int32_t) { return nullptr; }

}  // namespace vektest
