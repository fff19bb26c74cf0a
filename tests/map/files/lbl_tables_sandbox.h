// The fixture of the label-list, place-table and number-text tests: a map
// whose RGN object data and LBL tables a test describes is mounted and
// opened, with a stand-in point reader that knows the points a test lists.
// The selected map language is 0 at the start of each test.
#pragma once
#include <map>
#include <utility>

#include "fixtures/lbl_tables_writer.h"
#include "fixtures/lbl_writer.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_place_svc.h"
#include "map_ctx_sandbox.h"

namespace vektest {

// Points by object id: {type, subtype, label}.
class FakePoints : public MDB_place_services {
 public:
  struct Point {
    uint16_t type;
    uint8_t subtype;
    int32_t label;
  };
  std::map<MDB_obj_id, Point> points;
  int calls = 0;
  int object_type(MDB_map_ctx*, MDB_obj_type_rec* rec) override {
    ++calls;
    const auto it = points.find(rec->id);
    if (it == points.end()) return 3;
    rec->type = it->second.type;
    rec->subtype = it->second.subtype;
    rec->label = it->second.label;
    return 0;
  }
};

class LblTablesSandbox : public MapCtxSandbox {
 protected:
  void SetUp() override {
    MapCtxSandbox::SetUp();
    MDB_set_map_language(0);
    MDB_set_place_services(&points_);
  }
  void TearDown() override {
    MDB_set_place_services(nullptr);
    MDB_set_map_language(0);
    MapCtxSandbox::TearDown();
  }

  // Opens a map with this LBL and RGN.
  void open(const mapw::Lbl& lbl, const mapw::Rgn& rgn = {}) {
    MDB_close_map(&ctx_);
    records().clear();
    mapw::Map m;
    m.lbl = lbl;
    m.rgn = rgn;
    records().add_separate(1);
    mount(mapw::separate_files(m));
    ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", nullptr, 1), 0);
  }
  // Opens a map whose RGN object data are these bytes (and section 5 the
  // block list).
  void open_rgn(const Bytes& data, const Bytes& s5 = {}) {
    mapw::Rgn r;
    r.data = data;
    r.s5 = s5;
    open(mapw::Lbl{}, r);
  }
  // An LBL with these 8-bit labels and tables; label(i) is label i's offset.
  mapw::Lbl lbl_with(const std::vector<std::string>& texts, const lblt::Tables& t = {}) {
    std::vector<Bytes> encoded;
    for (const std::string& s : texts) encoded.push_back(lblw::encode8(s));
    const lblw::LabelData d = lblw::label_data(encoded);
    index_ = d.index;
    mapw::Lbl l;
    l.label_data = d.bytes;
    l.encoding = 9;
    lblt::add_tables(t, &l);
    return l;
  }
  int32_t label(size_t i) const { return static_cast<int32_t>(index_[i]); }
  // The RGN offset of byte `at` of the object data.
  int32_t rgn_at(size_t at) const { return static_cast<int32_t>(ctx_.rgn_hdr.data_offset + at); }

  FakePoints points_;
  std::vector<uint32_t> index_;
};

}  // namespace vektest
