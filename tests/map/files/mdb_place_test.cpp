// LBL place records: countries, regions and cities with their extra bytes,
// words and references, cities that are points, language groups (stepping,
// group ends, the choice of a language), the chain from a city to its
// region and country, object places, city parents and place references;
// indices and records outside their tables.
#include <gtest/gtest.h>

#include "lbl_tables_sandbox.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_place.h"

namespace {

namespace lblt = vektest::lblt;
namespace mapw = vektest::mapw;

class MdbPlace : public vektest::LblTablesSandbox {
 protected:
  MDB_place read(uint8_t kind, uint32_t index, int* rc = nullptr) {
    MDB_place p{};
    p.kind = kind;
    p.index = index;
    const int r = MDB_read_place_record(&ctx_, &p);
    if (rc) *rc = r;
    else EXPECT_EQ(r, 0) << int(kind) << " " << index;
    return p;
  }

  // Places of one small country: labels 0.. name them.
  //   countries: 1 "LAND" (a group in languages 3, 7, 9), 4 "SOLO"
  //   regions:   1 "NORD" -> country 1 (languages 3, 7), 3 "SUD" -> 4
  //   cities:    1 "BERG" -> region 1, 2 "HAUS" -> country 4 (bit 14),
  //              3 "TAL" no parent, 4 a point -> region 3,
  //              5 and 6 "STADT" / "CITE" in languages 3, 7 -> region 1
  enum Label { kLand3, kLand7, kLand9, kSolo, kNord3, kNord7, kSud, kBerg, kHaus, kTal, kStadt3, kStadt7 };
  void open_places() {
    lblt::Tables t;
    t.country_byte = true;
    t.countries = {{0, 1, 3}, {0, 2, 7}, {0, 3, 9}, {0, 0, 0}};
    t.region_byte = true;
    t.regions = {{1, 0, 1, 3}, {1, 0, 3, 7}, {4, 0, 0, 0}};
    t.city_word = true;
    t.cities.resize(6);
    t.cities[1].parent = 4;
    t.cities[1].parent_country = true;
    t.cities[2].parent = 0;
    t.cities[3].point = true;
    t.cities[3].index = 0x21;
    t.cities[3].subdiv = 7;
    t.cities[3].parent = 3;
    t.cities[4].parent = 1;
    t.cities[4].language = 3;
    t.cities[4].group = MDB_GROUP_FIRST;
    t.cities[5].parent = 1;
    t.cities[5].language = 7;
    t.cities[5].group = MDB_GROUP_LAST;
    t.cities[0].parent = 1;
    mapw::Lbl l = lbl_with({"LAND", "PAYS", "PAESE", "SOLO", "NORD", "NOORD", "SUD", "BERG", "HAUS", "TAL",
                            "STADT", "CITE"});
    // Labels are known once the label data is written.
    const uint32_t L[] = {uint32_t(label(kLand3)), uint32_t(label(kLand7)), uint32_t(label(kLand9)),
                          uint32_t(label(kSolo)),  uint32_t(label(kNord3)), uint32_t(label(kNord7)),
                          uint32_t(label(kSud)),   uint32_t(label(kBerg)),  uint32_t(label(kHaus)),
                          uint32_t(label(kTal)),   uint32_t(label(kStadt3)), uint32_t(label(kStadt7))};
    for (int i = 0; i < 4; ++i) t.countries[i].label = L[i];
    t.regions[0].label = L[kNord3];
    t.regions[1].label = L[kNord7];
    t.regions[2].label = L[kSud];
    t.cities[0].label = L[kBerg];
    t.cities[1].label = L[kHaus];
    t.cities[2].label = L[kTal];
    t.cities[4].label = L[kStadt3];
    t.cities[5].label = L[kStadt7];
    lblt::add_tables(t, &l);
    open(l);
  }
};

TEST_F(MdbPlace, CountryRecordsWithExtraByteAndReference) {
  lblt::Tables t;
  t.country_byte = true;
  t.country_ref = true;
  t.countries = {{0x3ABCDE, 2, 5, 3, 7}, {0x11, 0, 0, 0, 0}};
  t.bit_records = vektest::Bytes(300, 0);  // references of 2 bytes
  open(lbl_with({"A"}, t));
  MDB_place p = read(MDB_PLACE_COUNTRY, 1);
  EXPECT_EQ(p.label, 0x3ABCDE);
  EXPECT_EQ(p.group, 2);
  EXPECT_EQ(p.language, 5);
  EXPECT_EQ(p.attribute, 3);
  EXPECT_EQ(p.parent, 6);   // reference 7 stands for 6
  p = read(MDB_PLACE_COUNTRY, 0x4002);  // countries use the low 14 bits
  EXPECT_EQ(p.label, 0x11);
  EXPECT_EQ(p.parent, -1);  // reference 0: none
  EXPECT_EQ(p.language, 0);
  int rc = 0;
  for (uint32_t index : {0u, 3u, 0x4000u}) {
    read(MDB_PLACE_COUNTRY, index, &rc);
    EXPECT_EQ(rc, 3) << index;
  }
  p.kind = 4;
  EXPECT_EQ(MDB_read_place_record(&ctx_, &p), 1);
}

TEST_F(MdbPlace, RegionAndCityRecords) {
  lblt::Tables t;
  t.regions = {{0xC005, 0x123, 1, 9, 9}};  // no extra byte in this map
  t.city_word = true;
  t.cities.resize(4);
  t.cities[0].label = 0x2222;
  t.cities[0].parent = 0x3FFF;
  t.cities[0].parent_country = true;
  t.cities[0].language = 0x2A;
  t.cities[0].attribute = 2;
  t.cities[0].group = 3;
  t.cities[1].point = true;        // a point stands for the city
  t.cities[1].index = 0x45;
  t.cities[1].subdiv = 0x1234;
  t.cities[1].index_high = 0x0E;   // index 0xE45
  t.cities[1].ext_point = true;
  t.cities[2].point = true;
  t.cities[2].index = 0x45;
  t.cities[2].index_high = 0x10;   // index 0x1045: more than 12 bits
  t.cities[3].label = 5;
  open(lbl_with({"A"}, t));

  MDB_place p = read(MDB_PLACE_REGION, 1);
  EXPECT_EQ(p.parent, 5);  // the country index's low 14 bits
  EXPECT_EQ(p.label, 0x123);
  EXPECT_EQ(p.group, 1);
  EXPECT_EQ(p.language, 0);

  p = read(MDB_PLACE_CITY, 1);
  EXPECT_EQ(p.label, 0x2222);
  EXPECT_EQ(p.parent, -1);
  EXPECT_EQ(p.flags, 0x3FFFu | MDB_CITY_PARENT_COUNTRY);
  EXPECT_EQ(p.language, 0x2A);
  EXPECT_EQ(p.attribute, 2);
  EXPECT_EQ(p.group, 3);
  p = read(MDB_PLACE_CITY, 2);
  EXPECT_EQ(p.label, -1);
  EXPECT_EQ(static_cast<uint32_t>(p.parent), MDB_obj_id_make(0x1234, 0xE45, MDB_OBJ_ID_EXT));
  int rc = 0;
  read(MDB_PLACE_CITY, 3, &rc);
  EXPECT_EQ(rc, 1);
  read(MDB_PLACE_CITY, 5, &rc);
  EXPECT_EQ(rc, 3);
}

TEST_F(MdbPlace, RecordsCutByTheirTableAreBadData) {
  // The header says cities carry an extra word, the table has none: the last
  // record's word would lie past the table.
  lblt::Tables t;
  t.cities.resize(3);
  t.cities[2].label = 9;
  mapw::Lbl l = lbl_with({"A"}, t);
  l.byte69 = 1;
  open(l);
  int rc = 0;
  read(MDB_PLACE_CITY, 2, &rc);
  EXPECT_EQ(rc, 0);
  read(MDB_PLACE_CITY, 3, &rc);
  EXPECT_EQ(rc, 1);
}

TEST_F(MdbPlace, LanguageGroups) {
  open_places();
  MDB_place p = read(MDB_PLACE_COUNTRY, 1);
  ASSERT_EQ(p.group, MDB_GROUP_FIRST);
  EXPECT_EQ(MDB_place_step(&ctx_, &p, false), 3);
  ASSERT_EQ(MDB_place_step(&ctx_, &p, true), 0);
  EXPECT_EQ(p.index, 2u);
  EXPECT_EQ(p.language, 7);
  ASSERT_EQ(MDB_place_step(&ctx_, &p, true), 0);
  EXPECT_EQ(p.group, MDB_GROUP_LAST);
  EXPECT_EQ(MDB_place_step(&ctx_, &p, true), 3);
  EXPECT_EQ(p.index, 3u);
  ASSERT_EQ(MDB_place_group_start(&ctx_, &p, true), 0);
  EXPECT_EQ(p.index, 1u);
  ASSERT_EQ(MDB_place_group_start(&ctx_, &p, false), 0);
  EXPECT_EQ(p.index, 3u);
  p = read(MDB_PLACE_COUNTRY, 4);
  EXPECT_EQ(MDB_place_step(&ctx_, &p, true), 3);
  EXPECT_EQ(MDB_place_step(&ctx_, &p, false), 3);

  struct Case {
    uint8_t language;
    uint8_t selected;
    uint32_t index;
  };
  const Case cases[] = {
      {5, 0, 1},  // none has 5: the group's first record
      {7, 0, 2},
      {9, 0, 3},
      {0, 9, 3},  // 0: the selected map language
      {0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.language));
    MDB_set_map_language(c.selected);
    for (uint32_t start : {1u, 2u, 3u}) {
      p = read(MDB_PLACE_COUNTRY, start);
      ASSERT_EQ(MDB_place_pick_language(&ctx_, &p, c.language), 0);
      EXPECT_EQ(p.index, c.index) << start;
    }
  }
}

TEST_F(MdbPlace, GroupsRunningOffTheirTableEndThere) {
  // Every record claims to be a middle record.
  lblt::Tables t;
  t.countries = {{1, MDB_GROUP_MIDDLE}, {2, MDB_GROUP_MIDDLE}, {3, MDB_GROUP_MIDDLE}};
  open(lbl_with({"A"}, t));
  MDB_place p = read(MDB_PLACE_COUNTRY, 2);
  ASSERT_EQ(MDB_place_group_start(&ctx_, &p, true), 0);
  EXPECT_EQ(p.index, 1u);
  ASSERT_EQ(MDB_place_group_start(&ctx_, &p, false), 0);
  EXPECT_EQ(p.index, 3u);
  ASSERT_EQ(MDB_place_pick_language(&ctx_, &p, 4), 0);
  EXPECT_EQ(p.index, 1u);
}

TEST_F(MdbPlace, ChainFromCityToCountry) {
  open_places();
  struct Case {
    const char* name;
    uint32_t city;
    uint8_t language;
    int32_t ref, city_label, region, country;
  };
  const Case cases[] = {
      {"region", 1, 0, -1, label(kBerg), label(kNord3), label(kLand3)},
      {"region in 7", 1, 7, -1, label(kBerg), label(kNord7), label(kLand7)},
      {"country parent: no region", 2, 9, -1, label(kHaus), -1, label(kSolo)},
      {"no parent", 3, 0, -1, label(kTal), -1, -1},
      {"point", 4, 0, int32_t(MDB_obj_id_make(7, 0x21)), -1, label(kSud), label(kSolo)},
      {"city group", 6, 3, -1, label(kStadt3), label(kNord3), label(kLand3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t ref = 0, city = 0, region = 0, country = 0;
    ASSERT_EQ(MDB_place_chain(&ctx_, c.city, &ref, &city, &region, &country, c.language), 0);
    EXPECT_EQ(ref, c.ref);
    EXPECT_EQ(city, c.city_label);
    EXPECT_EQ(region, c.region);
    EXPECT_EQ(country, c.country);
  }
  int32_t country = 0;
  ASSERT_EQ(MDB_place_chain(&ctx_, 1, nullptr, nullptr, nullptr, &country, 9), 0);
  EXPECT_EQ(country, label(kLand9));
  EXPECT_EQ(MDB_place_chain(&ctx_, 7, nullptr, nullptr, nullptr, &country, 0), 3);
  EXPECT_EQ(country, -1);
}

TEST_F(MdbPlace, ObjectPlaces) {
  open_places();
  points_.points[MDB_obj_id_make(7, 0x21)] = {0x2D, 0, label(kHaus)};
  MDB_set_map_language(7);
  struct Case {
    const char* name;
    uint32_t city;
    bool pick;
    int32_t ref, city_label, region, country;
  };
  const Case cases[] = {
      // Without pick the chain takes the city record's language (3).
      {"own language", 5, false, -1, label(kStadt3), label(kNord3), label(kLand3)},
      {"picked", 5, true, -1, label(kStadt7), label(kNord7), label(kLand7)},
      {"a point's label", 4, false, int32_t(MDB_obj_id_make(7, 0x21)), label(kHaus), label(kSud), label(kSolo)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MDB_object_place o{c.city, 0, 0, 0, 0};
    ASSERT_EQ(MDB_get_object_place(&ctx_, &o, c.pick), 0);
    EXPECT_EQ(o.city_ref, c.ref);
    EXPECT_EQ(o.city_label, c.city_label);
    EXPECT_EQ(o.region_label, c.region);
    EXPECT_EQ(o.country_label, c.country);
  }
  // A point the point reader does not know leaves the label absent.
  points_.points.clear();
  MDB_object_place o{4, 0, 0, 0, 0};
  ASSERT_EQ(MDB_get_object_place(&ctx_, &o, false), 0);
  EXPECT_EQ(o.city_label, -1);
  o.city = 0;
  EXPECT_EQ(MDB_get_object_place(&ctx_, &o, false), 3);
}

TEST_F(MdbPlace, CityParentsAndPlaceReferences) {
  open_places();
  struct Parents {
    uint32_t city, region, country;
  };
  for (const Parents& c : {Parents{1, 1, 1}, Parents{2, 0, 4}, Parents{3, 0, 0}, Parents{4, 3, 4}}) {
    uint32_t region = 9, country = 9;
    ASSERT_EQ(MDB_city_parents(&ctx_, c.city, &region, &country), 0) << c.city;
    EXPECT_EQ(region, c.region) << c.city;
    EXPECT_EQ(country, c.country) << c.city;
  }
  uint32_t region = 0, country = 0;
  EXPECT_EQ(MDB_city_parents(&ctx_, 0, &region, &country), 3);

  MDB_set_map_language(7);
  struct Ref {
    uint16_t ref;
    int rc;
    int32_t first, second;
  };
  const Ref refs[] = {
      {1, 0, label(kNord7), label(kLand7)},  // a region and its country
      {0x4000 | 4, 0, 0, label(kSolo)},      // a country: no region
      {0x4000 | 1, 0, 0, label(kLand7)},
      {0x4000, 3, 0, 0},                     // no index
      {0x8000 | 9, 3, 0, 0},                 // a region beyond the table
  };
  for (const Ref& r : refs) {
    int32_t first = -7, second = -7;
    EXPECT_EQ(MDB_place_ref_resolve(&ctx_, r.ref, &first, &second), r.rc) << r.ref;
    EXPECT_EQ(first, r.first) << r.ref;
    EXPECT_EQ(second, r.second) << r.ref;
  }
}

}  // namespace
