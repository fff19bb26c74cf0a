// Address candidates: the score of a side's stretch against the typed
// number (distance, parity, styles, and the request's label, place and
// postal-code bits), wanted places matched through extra places, the
// ranked result list of the two passes, and the city list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "map/files/mdb_addr_search.h"
#include "map/files/mdb_map_ctx.h"

namespace {

// The bits every request adds unless it matches them.
constexpr uint32_t kRequestBits = MDB_SCORE_LABEL | MDB_SCORE_PLACE | MDB_SCORE_POSTAL;

MDB_addr_match side(int32_t first, int32_t last, uint8_t rule, uint8_t style = 0) {
  MDB_addr_match c{};
  c.first = first;
  c.last = last;
  c.rule = rule;
  c.style = style;
  c.city = c.postal_code = -1;
  c.region = c.country = -1;
  for (uint32_t& e : c.extra) e = MDB_PLACE_REF_NONE;
  return c;
}

MDB_addr_query query(const MDB_addr_request* r, const char16_t* typed) {
  MDB_addr_query q{};
  q.request = r;
  q.count = MDB_parse_house_number(typed, q.numbers, MDB_ADDR_NUMBERS);
  return q;
}

// The score without the request's bits, and the number chosen.
TEST(MdbAddrScore, DistanceParityAndStyle) {
  const MDB_addr_request r;
  struct Case {
    const char16_t* typed;
    int32_t first, last;
    uint8_t rule, style;
    uint32_t score;
    int32_t number;
  } cases[] = {
      {u"12", 10, 18, MDB_RULE_EVEN, 0, 0, 12},
      {u"13", 10, 18, MDB_RULE_EVEN, 0, 0x8000001, 12},  // odd on the even side
      {u"25", 10, 18, MDB_RULE_EVEN, 0, 0x8000007, 18},  // beyond the stretch
      {u"4", 10, 18, MDB_RULE_EVEN, 0, 0x8000006, 10},
      {u"15", 19, 11, MDB_RULE_ODD, 0, 0, 15},           // a descending stretch
      {u"16", 11, 19, MDB_RULE_ODD, 0, 0x8000001, 15},
      {u"16", 11, 19, MDB_RULE_ALL, 0, 0, 16},
      {u"12", 0, 0, MDB_RULE_EVEN, 0, 0xCFFFFFF, 0},     // a side without numbers
      {u"12", 10, 18, MDB_RULE_NONE, 0, 0xCFFFFFF, 0},
      {u"2000000000", -2000000000, -1999999990, MDB_RULE_ALL, 0, 0x8000000 + 0xFFFFFF, -1999999990},
      // 12N345: (15, 325345) and (7 N, 12345); on a 12S345 side only the
      // direction differs, on a plain side the style.
      {u"12N345", 12341, 12349, MDB_RULE_ALL, MDB_hn_style(7, 1), 0x1000000, 12345},
      {u"12N345", 12341, 12349, MDB_RULE_ALL, 0, 0x4000000, 12345},
      {u"12N345", 12341, 12349, MDB_RULE_ALL, MDB_hn_style(7, 2), 0x4000000, 12345},  // N against E
      {u"W123", 101, 199, MDB_RULE_ODD, MDB_hn_style(5, 2), 0x1000000, 123},          // W against E
  };
  for (const Case& c : cases) {
    MDB_addr_query q = query(&r, c.typed);
    MDB_addr_match m = side(c.first, c.last, c.rule, c.style);
    const uint32_t s = MDB_addr_score(&q, &m);
    EXPECT_EQ(s & ~kRequestBits, c.score) << std::hex << s;
    EXPECT_EQ(s & kRequestBits, kRequestBits);
    EXPECT_EQ(m.number, c.number);
  }
}

// The request's bits: the exact label of the road, a wanted place matched
// by city, region or country, and the postal code.
TEST(MdbAddrScore, RequestBits) {
  const MDB_addr_place places[] = {{40, MDB_PLACE_REGION}, {7, MDB_PLACE_CITY}};
  MDB_addr_match m = side(10, 18, MDB_RULE_EVEN);
  m.city = 7;
  m.region = 41;
  m.postal_code = 99;
  struct Case {
    bool exact_label, exact_road;
    uint8_t places;
    int32_t city, postal;
    uint32_t bits;
  } cases[] = {
      {true, true, 2, 7, 99, 0},
      {false, true, 2, 7, 99, MDB_SCORE_LABEL},
      {true, false, 2, 7, 99, MDB_SCORE_LABEL},
      {true, true, 1, 7, 99, MDB_SCORE_PLACE},   // region 40 only: the road's is 41
      {true, true, 2, 8, 99, MDB_SCORE_PLACE},
      {true, true, 0, 7, 99, MDB_SCORE_PLACE},
      {true, true, 2, 7, 98, MDB_SCORE_POSTAL},
      {true, true, 2, 7, -1, MDB_SCORE_POSTAL},
  };
  for (const Case& c : cases) {
    MDB_addr_request r;
    r.exact_label = c.exact_label;
    r.places = places;
    r.place_count = c.places;
    r.postal_code = c.postal;
    MDB_addr_query q = query(&r, u"12");
    q.exact_road = c.exact_road;
    MDB_addr_match x = m;
    x.city = c.city;
    EXPECT_EQ(MDB_addr_score(&q, &x), c.bits);
  }
}

// A wanted city matches an extra place reference by its index, which then
// becomes the candidate's city; regions and countries match directly.
TEST(MdbAddrScore, PlaceMatchAndSideCandidates) {
  MDB_map_ctx ctx{};
  MDB_addr_match c = side(10, 18, MDB_RULE_EVEN);
  c.city = 3;
  c.region = 5;
  c.country = 6;
  c.extra[1] = (1u << 30) | 77;
  struct Case {
    MDB_addr_place want;
    bool matched;
    uint32_t extra;
  } cases[] = {
      {{3, MDB_PLACE_CITY}, true, MDB_PLACE_REF_NONE}, {{77, MDB_PLACE_CITY}, true, (1u << 30) | 77},
      {{5, MDB_PLACE_REGION}, true, MDB_PLACE_REF_NONE}, {{77, MDB_PLACE_REGION}, false, MDB_PLACE_REF_NONE},
      {{6, MDB_PLACE_COUNTRY}, true, MDB_PLACE_REF_NONE}, {{6, 4}, false, MDB_PLACE_REF_NONE},
  };
  for (const Case& k : cases) {
    uint32_t extra = 0;
    bool matched = false;
    MDB_addr_place_match(&ctx, &c, &k.want, &extra, &matched);
    EXPECT_EQ(matched, k.matched) << k.want.value;
    EXPECT_EQ(extra, k.extra) << k.want.value;
  }

  // Side candidates: the stream's stretch for the label slot in its mask,
  // none otherwise; the city taken over from the extra place counts as a
  // direct match; side 1 wins only when strictly better.
  const MDB_addr_place want{77, MDB_PLACE_CITY};
  MDB_addr_request r;
  r.places = &want;
  r.place_count = 1;
  MDB_addr_query q = query(&r, u"13");
  MDB_num_stream s{};
  s.first[0] = 10, s.last[0] = 18, s.rule[0] = MDB_RULE_EVEN;
  s.first[1] = 11, s.last[1] = 19, s.rule[1] = MDB_RULE_ODD;
  s.label_mask = 0x2;
  MDB_addr_match c0 = c, c1 = c;
  c0.label_slot = c1.label_slot = 1;
  c1.extra[1] = MDB_PLACE_REF_NONE;
  MDB_addr_match* better = nullptr;
  MDB_addr_side_candidates(&ctx, &s, &q, &c0, &c1, &better);
  EXPECT_EQ(c0.city, 77);
  EXPECT_EQ(c0.score, 0x8000001u | MDB_SCORE_LABEL | MDB_SCORE_POSTAL);
  EXPECT_EQ(c1.score, MDB_SCORE_LABEL | MDB_SCORE_PLACE | MDB_SCORE_POSTAL);
  EXPECT_EQ(better, &c0);
  c0.label_slot = c1.label_slot = 2;  // not in the mask: no numbers
  MDB_addr_side_candidates(&ctx, &s, &q, &c0, &c1, &better);
  EXPECT_EQ(c0.first, 0);
  EXPECT_EQ(c0.rule, MDB_RULE_EVEN);
  EXPECT_EQ(better, &c0);  // equal scores: side 0
}

MDB_addr_match entry(uint32_t score, int32_t label, int32_t city = 1, int32_t postal = 1) {
  MDB_addr_match m = side(0, 0, 1);
  m.score = score;
  m.label = label;
  m.city = city;
  m.postal_code = postal;
  m.number = 1;
  return m;
}

std::vector<int32_t> labels(const MDB_addr_match* r, int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(r[i].score == MDB_SCORE_NONE ? -1 : r[i].label);
  return out;
}

// Six candidates into five entries: ascending scores, equal scores in
// arrival order, the worst falls off; the first pass takes exact numbers
// only, the second skips duplicates of exact entries.
TEST(MdbAddrScore, ResultList) {
  MDB_addr_match r[5];
  for (MDB_addr_match& e : r) e = entry(MDB_SCORE_NONE, -1);
  const MDB_addr_match in[] = {entry(30, 1), entry(10, 2), entry(30, 3), entry(5, 4), entry(30, 5), entry(20, 6)};
  for (const MDB_addr_match& c : in) MDB_addr_result_insert(r, 5, &c, 9, true);
  EXPECT_EQ(labels(r, 5), (std::vector<int32_t>{4, 2, 6, 1, 3}));
  EXPECT_EQ(r[0].node, 9);
  const MDB_addr_match worse = entry(31, 7);
  MDB_addr_result_insert(r, 5, &worse, 0, true);  // would land beyond the end
  EXPECT_EQ(labels(r, 5), (std::vector<int32_t>{4, 2, 6, 1, 3}));

  for (MDB_addr_match& e : r) e = entry(MDB_SCORE_NONE, -1);
  const MDB_addr_match exact = entry(MDB_SCORE_LABEL, 1, 5, 9);
  const MDB_addr_match inexact = entry(MDB_SCORE_INEXACT | 2, 1, 5, 9);
  const MDB_addr_match other_city = entry(MDB_SCORE_INEXACT | 2, 1, 6, 9);
  MDB_addr_result_insert(r, 5, &inexact, 0, false);  // pass 1: exact numbers only
  EXPECT_EQ(labels(r, 2), (std::vector<int32_t>{-1, -1}));
  MDB_addr_result_insert(r, 5, &exact, 0, false);
  MDB_addr_result_insert(r, 5, &exact, 0, true);     // pass 2: the same road again
  MDB_addr_result_insert(r, 5, &inexact, 0, true);   // same label, city and postal code as an exact entry
  MDB_addr_result_insert(r, 5, &other_city, 0, true);
  EXPECT_EQ(labels(r, 3), (std::vector<int32_t>{1, 1, -1}));
  EXPECT_EQ(r[1].city, 6);
}

// The city list: sorted by (map number with the inexact bit, city), no
// duplicates, full when the next entry would not fit, nothing for a
// candidate that matches neither place nor postal code.
TEST(MdbAddrScore, CityList) {
  MDB_map_ctx ctx{};
  ctx.map_number = 0x100;
  uint8_t list[2 + 3 * 8 + 5] = {};
  auto add = [&](uint32_t score, int32_t city, uint32_t size = sizeof list) {
    MDB_addr_match m = entry(score, 1, city);
    MDB_addr_road_list_add(&ctx, &m, list, size);
  };
  add(0, 9);
  add(MDB_SCORE_INEXACT, 3);
  add(0, 4);
  add(0, 9);                                       // a duplicate
  add(MDB_SCORE_PLACE | MDB_SCORE_POSTAL, 1);      // matched nothing
  add(0, 2);                                       // the list is full
  const uint16_t count = static_cast<uint16_t>(list[0] | list[1] << 8);
  ASSERT_EQ(count, 3);
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (int i = 0; i < count; ++i) {
    uint32_t a = 0, b = 0;
    std::memcpy(&a, list + 2 + 8 * i, 4);
    std::memcpy(&b, list + 6 + 8 * i, 4);
    got.emplace_back(a, b);
  }
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 4}, {0x100, 9}, {0x80000100, 3}}));
  uint8_t small[9] = {};
  MDB_addr_match m = entry(0, 1, 1);
  MDB_addr_road_list_add(&ctx, &m, small, sizeof small);  // 2 + 8 > 9: no room
  EXPECT_EQ(small[0], 0);
}

}  // namespace
