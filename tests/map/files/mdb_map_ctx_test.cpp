// Opening and closing maps in an open-map context: separate sub-files and the
// combined ".GMP", the values taken at open, optional and required
// sub-files, the ".GMP" header checks, reopening and closing twice.
#include <gtest/gtest.h>

#include "fixtures/srt_writer.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_tre_hdr.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::mapw;
namespace img = vektest::img;

constexpr int32_t kMap = 1;

Bytes read_bytes(const MDB_subfile& sf, uint32_t at, uint32_t n) {
  Bytes b(n, 0);
  if (MDB_subfile_read(sf.ptr, sf.mode, static_cast<int32_t>(at), b.data(), n) != 0) return {};
  return b;
}

class MdbMapCtx : public vektest::MapCtxSandbox {
 protected:
  // Mounts the map stored separately or combined as map index kMap.
  void mount_map(const Map& m, bool combined, const Gmp& g = {}) {
    if (combined) {
      records().add_combined(kMap);
      mount(gmp_files(m, g));
    } else {
      records().add_separate(kMap);
      mount(separate_files(m));
    }
  }
  int open(const char* sort = nullptr) { return MDB_open_map(&ctx_, "0:????????", sort, kMap); }
};

// Both storage forms give the same context: names, number, bounds, level,
// window, filters, and every header's sections readable at their offsets.
TEST_F(MdbMapCtx, OpensFromSeparateSubFilesAndFromGmp) {
  for (bool combined : {false, true}) {
    SCOPED_TRACE(combined ? "GMP" : "separate");
    Map m;
    m.nod->flags = 0x100;
    mount_map(m, combined);
    ASSERT_EQ(open(), 0);
    EXPECT_STREQ(ctx_.name, "0:12345678");
    EXPECT_EQ(ctx_.map_index, kMap);
    EXPECT_EQ(ctx_.map_number, 0x0123ABCDu);
    EXPECT_EQ(ctx_.bounds.north, 0x20000000);
    EXPECT_EQ(ctx_.bounds.west, 0x0F000000);
    EXPECT_EQ(ctx_.level, 0);
    EXPECT_EQ(ctx_.tre_hdr.min_level, 0);
    EXPECT_EQ(ctx_.tre_hdr.max_level, 3);
    EXPECT_EQ(ctx_.tre_hdr.map_flags & 0x20, 0x20u);  // from NOD flag bit 8
    for (const MDB_type_filter& f : ctx_.filters) EXPECT_EQ(f.mode, 1);
    EXPECT_EQ(ctx_.view.north, 0x40000000);
    EXPECT_EQ(ctx_.view.east, 0x7FFFFFFF);
    EXPECT_EQ(ctx_.view.south, static_cast<int32_t>(0xC0000000));
    EXPECT_EQ(ctx_.view.west, INT32_MIN);
    EXPECT_EQ(std::memcmp(&ctx_.outer, MDB_no_rect(), sizeof(MDB_rect)), 0);
    EXPECT_EQ(ctx_.tre_base != 0, combined);
    EXPECT_EQ(ctx_.lbl_hdr.code_page, 1252);

    EXPECT_EQ(read_bytes(ctx_.rgn, ctx_.rgn_hdr.data_offset, 4), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(read_bytes(ctx_.net, ctx_.net_hdr.s1_offset, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(read_bytes(ctx_.net2, ctx_.net_hdr.s2_offset, 2), (Bytes{9, 10}));
    EXPECT_EQ(read_bytes(ctx_.nod.file[1], ctx_.nod.s1_offset, 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(read_bytes(ctx_.lbl, ctx_.lbl_hdr.sect[1].offset, 1), (Bytes{0}));
    EXPECT_FALSE(MDB_subfile_is_open(ctx_.srt.sf.ptr, ctx_.srt.sf.mode));
    EXPECT_FALSE(MDB_subfile_is_open(ctx_.dem.file.ptr, ctx_.dem.file.mode));

    EXPECT_EQ(MDB_close_map(&ctx_), 0);
    EXPECT_TRUE(all_closed(ctx_));
    EXPECT_EQ(ctx_.map_number, 0u);
    EXPECT_STREQ(ctx_.name, "0:12345678");  // names stay
    records().clear();
  }
}

// The map number, name and date-derived values: a short TRE header takes
// the number from the container file's name, or from the creation time.
TEST_F(MdbMapCtx, ShortHeaderNumbersFromNameOrDate) {
  struct Case {
    const char* file;
    uint32_t want;
  } cases[] = {
      {"12345678", (12345678u & 0x3FFFF) + (3u << 18)},  // month 3
      {"I000ABCD", (0xABCDu & 0x3FFFF) + (3u << 18)},    // "I" skipped, hexadecimal
      {"MAPNAMES", ((((3u - 1) * 31 + 14 - 1) * 24 + 10) * 60 + 20) & 0xFFFF},  // minutes of 03-14 10:20
  };
  Map base;
  base.tre->header_length = 116;
  std::vector<img::SubFile> files;
  for (const Case& c : cases) {
    Map m = base;
    m.name = c.file;
    add(files, separate_files(m));
  }
  records().add_separate(kMap);
  mount(files);
  for (const Case& c : cases) {
    const std::string name = std::string("0:") + c.file;
    ASSERT_EQ(MDB_open_map(&ctx_, name.c_str(), nullptr, kMap), 0) << c.file;
    EXPECT_EQ(ctx_.map_number, c.want) << c.file;
  }
}

// NOD flag bit 8 replaces bit 5 of the map flags; without NOD the TRE's
// own bit stays.
TEST_F(MdbMapCtx, RoutingFlagFollowsNod) {
  struct Case {
    uint32_t tre_flags;
    bool has_nod;
    uint32_t nod_flags;
    uint32_t want_bit5;
  } cases[] = {{0, true, 0x100, 0x20}, {0x20, true, 0, 0}, {0x20, false, 0, 0x20}, {0, false, 0, 0}};
  for (const Case& c : cases) {
    Map m;
    m.tre->map_flags = c.tre_flags;
    if (c.has_nod) {
      m.nod->flags = c.nod_flags;
    } else {
      m.nod.reset();
    }
    records().add_separate(kMap);
    mount(separate_files(m));
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(ctx_.tre_hdr.map_flags & 0x20, c.want_bit5);
    EXPECT_EQ(MDB_subfile_is_open(ctx_.nod.file[0].ptr, ctx_.nod.file[0].mode), c.has_nod);
    MDB_close_map(&ctx_);
  }
}

// Missing optional sub-files: the map opens without roads, routing or
// elevation. Missing or broken required ones fail the open and leave the
// context closed.
TEST_F(MdbMapCtx, OptionalAndRequiredSubFiles) {
  struct Case {
    const char* what;
    void (*edit)(Map&);
    int want;
  } cases[] = {
      {"no NET", [](Map& m) { m.net.reset(); }, 0},
      {"no NOD", [](Map& m) { m.nod.reset(); }, 0},
      {"bad NET signature", [](Map& m) { m.net->pokes = {{2, Bytes{'X'}}}; }, 0},
      {"bad NOD format", [](Map& m) { m.nod->format = 2; }, 0},
      {"no TRE", [](Map& m) { m.tre.reset(); }, 1},
      {"no RGN", [](Map& m) { m.rgn.reset(); }, 1},
      {"no LBL", [](Map& m) { m.lbl.reset(); }, 1},
      {"TRE format 0x8001", [](Map& m) { m.tre->format = 0x8001; }, 0},
      {"bad TRE format", [](Map& m) { m.tre->format = 2; }, 1},
      {"bad RGN signature", [](Map& m) { m.rgn->pokes = {{9, Bytes{'X'}}}; }, 1},
      {"bad LBL format", [](Map& m) { m.lbl->format = 0x8001; }, 1},
  };
  for (bool combined : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (combined ? " (GMP)" : ""));
      Map m;
      c.edit(m);
      mount_map(m, combined);
      EXPECT_EQ(open(), c.want);
      if (c.want != 0) {
        EXPECT_TRUE(all_closed(ctx_));
      } else {
        EXPECT_EQ(MDB_subfile_is_open(ctx_.net.ptr, ctx_.net.mode), m.net.has_value());
        if (!m.net || m.net->pokes.size()) {
          EXPECT_EQ(ctx_.net_hdr.s1_offset, 0u);
        }
        if (!m.nod || m.nod->format != 1) {
          EXPECT_FALSE(MDB_subfile_is_open(ctx_.nod.file[0].ptr, ctx_.nod.file[0].mode));
          EXPECT_EQ(ctx_.nod.s1_offset, 0u);
        }
      }
      MDB_close_map(&ctx_);
      records().clear();
    }
  }
}

// The elevation sub-file: none, usable, unusable (3: no elevation) and
// failing (the open fails).
TEST_F(MdbMapCtx, ElevationSubFile) {
  struct Case {
    bool dem;
    int reader;
    int want;
    bool open_after;
  } cases[] = {{false, 0, 0, false}, {true, 0, 0, true}, {true, 3, 0, false}, {true, 1, 1, false}};
  for (bool combined : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "dem " << c.dem << " reader " << c.reader << " gmp " << combined);
      Map m;
      m.dem = c.dem;
      mount_map(m, combined);
      dem_.code = c.reader;
      dem_.calls = 0;
      EXPECT_EQ(open(), c.want);
      EXPECT_EQ(dem_.calls, c.dem ? 1 : 0);
      EXPECT_EQ(MDB_subfile_is_open(ctx_.dem.file.ptr, ctx_.dem.file.mode), c.open_after);
      if (c.open_after) {
        const Bytes sig = read_bytes(ctx_.dem.file, ctx_.dem.base + 2, 10);
        EXPECT_EQ(std::string(sig.begin(), sig.end()), "KELVOR DEM");
      }
      if (c.want != 0) {
        EXPECT_TRUE(all_closed(ctx_));
      }
      MDB_close_map(&ctx_);
      records().clear();
    }
  }
}

// The ".GMP" header: format and flag checks, and section pointers that are
// 0, outside the header or outside the file.
TEST_F(MdbMapCtx, GmpHeaderChecks) {
  struct Case {
    const char* what;
    Gmp gmp;
    int want;
    bool routing;
  } cases[] = {
      {"plain", Gmp{}, 0, true},
      {"format 0x8001", Gmp{53, 0x8001, 0, {}, {}}, 0, true},
      {"format 2", Gmp{53, 2, 0, {}, {}}, 1, false},
      {"flags 1", Gmp{53, 1, 0x11, {}, {}}, 0, true},
      {"flags low bits 2", Gmp{53, 1, 2, {}, {}}, 1, false},
      {"NOD pointer 0", Gmp{53, 1, 0, {{kGmpNod, 0}}, {}}, 0, false},
      {"RGN pointer 0", Gmp{53, 1, 0, {{kGmpRgn, 0}}, {}}, 1, false},
      {"header ends before NOD", Gmp{41, 1, 0, {}, {}}, 0, false},
      {"header ends before LBL", Gmp{33, 1, 0, {}, {}}, 1, false},
      {"LBL pointer past the end", Gmp{53, 1, 0, {{kGmpLbl, 0x00FFFFFF}}, {}}, 1, false},
      {"TRE pointer above 2^31", Gmp{53, 1, 0, {{kGmpTre, 0x80000010}}, {}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mount_map(Map{}, true, c.gmp);
    EXPECT_EQ(open(), c.want);
    if (c.want == 0) {
      EXPECT_EQ(MDB_subfile_is_open(ctx_.nod.file[0].ptr, ctx_.nod.file[0].mode), c.routing);
    } else {
      EXPECT_TRUE(all_closed(ctx_));
    }
    MDB_close_map(&ctx_);
    records().clear();
  }
}

// A sub-file of a kind the ".GMP" has no pointer for is absent; a separate
// sub-file has base 0.
TEST_F(MdbMapCtx, OpenSubfileKinds) {
  Map m;
  m.mar = Mar{};
  records().add_combined(kMap);
  records().add_separate(2);
  std::vector<img::SubFile> files = gmp_files(m);
  Map other;
  other.name = "OTHER";
  add(files, separate_files(other));
  mount(files);
  struct Case {
    int32_t map;
    const char* name;
    const char* ext;
    int want;
    bool base;
  } cases[] = {
      {kMap, "0:12345678", ".TRE", 0, true},  {kMap, "12345678", ".nod", 0, true},
      {kMap, "12345678", ".MAR", 0, true},    {kMap, "12345678", ".SRT", 1, false},
      {kMap, "12345678", ".TYP", 1, false},    {kMap, "12345678", ".XYZ", 1, false},
      {2, "OTHER", ".LBL", 0, false},          {2, "OTHER", ".DEM", 1, false},
      {3, "OTHER", ".TRE", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.ext);
    MDB_subfile sf;
    uint32_t base = 77;
    EXPECT_EQ(MDB_open_subfile(&sf, c.name, c.ext, c.map, &base), c.want);
    EXPECT_EQ(base != 0, c.base);
    EXPECT_EQ(MDB_subfile_is_open(sf.ptr, sf.mode), c.want == 0);
    MDB_subfile_release(&sf);
  }
}

// Opening a context that holds a map closes it first; open/close cycles and
// repeated opens do not use up container handles; a second close touches
// nothing that another context opened since.
TEST_F(MdbMapCtx, ReopenAndCloseTwice) {
  Map a, b;
  b.name = "87654321";
  b.tre->map_number = 0x0BBBBBBB;
  b.tre->header_length = 188;
  records().add_separate(kMap);
  std::vector<img::SubFile> files = separate_files(a);
  add(files, separate_files(b));
  mount(files);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(MDB_open_map(&ctx_, "0:12345678", nullptr, kMap), 0) << i;
    ASSERT_EQ(MDB_open_map(&ctx_, "0:87654321", nullptr, kMap), 0) << i;
    EXPECT_EQ(ctx_.map_number, 0x0BBBBBBBu);
    if (i % 2) MDB_close_map(&ctx_);
  }
  MDB_close_map(&ctx_);
  EXPECT_EQ(MDB_close_map(&ctx_), 0);
  EXPECT_TRUE(all_closed(ctx_));

  // ctx_ closed; another context now holds container handles, perhaps the
  // very ones ctx_ had. Closing ctx_ again must leave them open.
  MDB_map_ctx other{};
  ASSERT_EQ(MDB_open_map(&other, "0:12345678", nullptr, kMap), 0);
  EXPECT_EQ(MDB_close_map(&ctx_), 0);
  EXPECT_EQ(read_bytes(other.rgn, other.rgn_hdr.data_offset, 4), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(MDB_close_map(&other), 0);
}

// A sort name opens "<name>.SRT" (also beside a ".GMP") and selects the
// descriptor the LBL header names; a sort order that is missing or lacks
// that descriptor fails the open.
TEST_F(MdbMapCtx, SortOrderSubFile) {
  vektest::srtw::File srt;
  srt.table1.resize(2);
  srt.table1[0].id = 5;
  srt.table1[0].version = 1;
  srt.table1[0].code_page = 1250;
  srt.table1[1].id = 5;
  srt.table1[1].version = 3;
  srt.table1[1].code_page = 1251;
  struct Case {
    uint16_t id, version;
    int want;
    uint16_t code_page;
  } cases[] = {{5, 0x8002, 0, 1251}, {5, 0x0001, 0, 1250}, {5, 4, 3, 0}, {6, 0, 3, 0}};
  for (bool combined : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.id << "/" << c.version << (combined ? " GMP" : ""));
      Map m;
      m.lbl->sort_id1 = c.id;
      m.lbl->sort_id2 = c.version;
      m.srt = vektest::srtw::write_srt(srt);
      mount_map(m, combined);
      EXPECT_EQ(open(combined ? "0:SORT0001" : "SORT0001"), c.want);
      if (c.want == 0) {
        EXPECT_EQ(ctx_.srt.code_page, c.code_page);
        EXPECT_TRUE(MDB_subfile_is_open(ctx_.srt.sf.ptr, ctx_.srt.sf.mode));
        MDB_close_map(&ctx_);
      }
      EXPECT_TRUE(all_closed(ctx_));
      EXPECT_EQ(ctx_.srt.code_page, 0);
      EXPECT_EQ(open(), 0);  // without a sort name the map has none
      EXPECT_FALSE(MDB_subfile_is_open(ctx_.srt.sf.ptr, ctx_.srt.sf.mode));
      MDB_close_map(&ctx_);
      records().clear();
    }
  }
}

// Names are cut to 12 characters; they stay after a failed open.
TEST_F(MdbMapCtx, NamesCutToTwelve) {
  records().add_separate(kMap);
  mount(separate_files(Map{}));
  EXPECT_NE(MDB_open_map(&ctx_, "0:12345678", "SORTNAME12345678", kMap), 0);  // no such sort file
  EXPECT_STREQ(ctx_.sort_name, "SORTNAME1234");
  EXPECT_TRUE(all_closed(ctx_));
  EXPECT_NE(MDB_open_map(&ctx_, "0:123456789ABCDEF", nullptr, kMap), 0);
  EXPECT_STREQ(ctx_.name, "0:123456789A");
}

// A map index without a record, or a record of a map on an empty disk.
TEST_F(MdbMapCtx, UnknownMap) {
  records().add_separate(kMap, 5);
  mount(separate_files(Map{}));
  EXPECT_EQ(MDB_open_map(&ctx_, "0:12345678", nullptr, 9), 1);
  EXPECT_EQ(MDB_open_map(&ctx_, "0:12345678", nullptr, kMap), 1);
  EXPECT_TRUE(all_closed(ctx_));
}

}  // namespace
