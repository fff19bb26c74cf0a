// The XML layer: the string pool's stack discipline and limits, value slots
// (first string wins, last integer wins), the schema reader's matching of
// elements, its cut of long text, its depth limit, chunked and UTF-16
// input, stops by a handler, and allocation failures inside the parser.
#include <string>
#include <vector>

#include "kernel/tsk_except.h"
#include "platform/plat_fault.h"
#include "support/kernel_sandbox.h"
#include "userdata/xml_intf.h"

namespace vektest {
namespace {

class XmlLayer : public KernelSandbox {
 protected:
  void TearDown() override {
    plat::fault_clear_all();
    KernelSandbox::TearDown();
  }
};

// ---- pool ------------------------------------------------------------------------------

TEST_F(XmlLayer, PoolIsAStackThatGrowsInSteps) {
  XML_pool pool;
  XML_pool_init(&pool);
  EXPECT_EQ(TSK_mem_size(pool.block), XML_POOL_FIRST_SIZE);
  EXPECT_EQ(XML_pool_alloc(&pool, 5), 0);  // rounded up to 8
  EXPECT_EQ(XML_pool_alloc(&pool, 8), 8);
  const uint16_t big = XML_pool_alloc(&pool, 2100);
  EXPECT_EQ(big, 16);
  EXPECT_EQ(TSK_mem_size(pool.block), XML_POOL_FIRST_SIZE + XML_POOL_STEP);

  uint16_t id = 8;
  XML_pool_release(&pool, &id);  // everything from 8 on is gone
  EXPECT_EQ(id, XML_POOL_NONE);
  EXPECT_EQ(pool.used, 8u);
  uint16_t later = big;  // already given back: nothing more happens
  XML_pool_release(&pool, &later);
  EXPECT_EQ(pool.used, 8u);
  EXPECT_THROW(XML_pool_get(&pool, 8), TSK_assertion);

  // Up to 32768 bytes and no further.
  EXPECT_NE(XML_pool_alloc(&pool, XML_POOL_MAX_SIZE - 8), XML_POOL_NONE);
  EXPECT_EQ(TSK_mem_size(pool.block), XML_POOL_MAX_SIZE);
  EXPECT_EQ(XML_pool_alloc(&pool, 1), XML_POOL_NONE);
  XML_pool_clear(&pool);
  EXPECT_EQ(XML_pool_alloc(&pool, 4), 0);
  XML_pool_free(&pool);
  EXPECT_EQ(pool.block, nullptr);
}

// ---- value slots ---------------------------------------------------------------------

TEST_F(XmlLayer, StringSlotKeepsTheFirstTextIntegerTheLast) {
  const XML_schema_node s{u"s", XML_KIND_STRING, -1};
  const XML_schema_node n{u"n", XML_KIND_INT, -1};
  XML_pool pool;
  XML_pool_init(&pool);
  XML_value vs, vn;
  XML_value_reset(&s, &vs);
  XML_value_reset(&n, &vn);
  EXPECT_EQ(vs, XML_POOL_NONE);
  EXPECT_EQ(vn, XML_INT_NONE);

  auto collect = [&](const char16_t* text) {
    uint16_t id = XML_pool_alloc(&pool, 64);
    std::u16string t(text);
    std::copy(t.begin(), t.end() + 1, static_cast<char16_t*>(XML_pool_get(&pool, id)));
    return id;
  };
  uint16_t first = collect(u"first");
  const uint16_t kept = first;
  XML_value_convert(&s, &vs, static_cast<char16_t*>(XML_pool_get(&pool, first)), &pool, &first);
  EXPECT_EQ(vs, kept);
  EXPECT_EQ(first, XML_POOL_NONE);
  const uint32_t used = pool.used;
  uint16_t second = collect(u"second");
  XML_value_convert(&s, &vs, static_cast<char16_t*>(XML_pool_get(&pool, second)), &pool, &second);
  EXPECT_EQ(vs, kept);
  EXPECT_EQ(pool.used, used);  // the text not kept went back

  for (const char16_t* t : {u"12", u"-7"}) {
    uint16_t id = collect(t);
    XML_value_convert(&n, &vn, static_cast<char16_t*>(XML_pool_get(&pool, id)), &pool, &id);
  }
  EXPECT_EQ(vn, -7);
  EXPECT_EQ(pool.used, used);
  XML_pool_free(&pool);
}

TEST(XmlTextToInt, ReadsAsTheWideConversionDoes) {
  const struct { const char16_t* text; int32_t value; } cases[] = {
      {u"1252", 1252},         {u"  \t42", 42},           {u"-17", -17},
      {u"+8x", 8},             {u"", 0},                  {u"abc", 0},
      {u"2147483647", INT32_MAX}, {u"99999999999", INT32_MAX}, {u"-99999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(XML_text_to_int(c.text), c.value) << u8(c.text);
}

// ---- the reader --------------------------------------------------------------------------

//   <r> <g> <a>text</a> <n>int</n> </g> ... </r>
const XML_schema_node kSchema[] = {
    {u"r", XML_KIND_GROUP, -1},
    {u"g", XML_KIND_GROUP, 0},
    {u"a", XML_KIND_STRING, 1},
    {u"n", XML_KIND_INT, 1},
};
constexpr int kCount = 4;

// Records the values of every <g> and releases them, as a reader of
// repeated groups does.
class Recorder : public XML_handler {
 public:
  struct Group { std::u16string a; bool has_a; int32_t n; };
  std::vector<Group> groups;
  int stop_after = -1;  // stop after this many groups
  bool stop_ok = true;

  void on_end(XML_reader* r, int node) override {
    if (node != 1) return;
    const char16_t* a = XML_reader_string(r, 2);
    groups.push_back({a ? a : u"", a != nullptr, XML_reader_slots(r)[3]});
    XML_value_release(kSchema, kCount, 1, XML_reader_slots(r), XML_reader_pool(r));
    if (static_cast<int>(groups.size()) == stop_after) XML_reader_stop(r, stop_ok);
  }
};

struct Parsed {
  XML_read_status status;
  std::vector<Recorder::Group> groups;
  uint32_t pool_used;
};

Parsed parse(const std::string& doc, Recorder rec = {}, size_t chunk = 256) {
  XML_reader* r = XML_reader_create(kSchema, kCount, &rec);
  EXPECT_NE(r, nullptr);
  XML_read_status st = XML_MORE;
  size_t at = 0;
  do {
    const size_t n = std::min(chunk, doc.size() - at);
    st = XML_reader_parse(r, doc.data() + at, static_cast<uint32_t>(n), at + n == doc.size());
    at += n;
  } while (st == XML_MORE && at < doc.size());
  Parsed p{st, rec.groups, XML_reader_pool(r)->used};
  XML_reader_free(r);
  return p;
}

TEST_F(XmlLayer, LeavesOfKnownGroupsFillTheirSlots) {
  const Parsed p = parse(
      "<r><g><n>4</n><a>one</a><x><a>not mine</a></x></g>"
      "<z><g><a>lost</a></g></z>"   // a group outside its parent is unknown
      "<g><a>1<b>2</b>3</a><n>5</n><n>6</n><a>second</a></g></r>");
  EXPECT_EQ(p.status, XML_DONE);
  ASSERT_EQ(p.groups.size(), 2u);
  EXPECT_EQ(p.groups[0].a, u"one");
  EXPECT_EQ(p.groups[0].n, 4);
  // A start inside a leaf begins the value anew; the last integer counts.
  EXPECT_EQ(p.groups[1].a, u"23");
  EXPECT_EQ(p.groups[1].n, 6);
  EXPECT_EQ(p.pool_used, 0u);  // released groups and the collector leave nothing
}

TEST_F(XmlLayer, MissingLeavesStayEmptyAndAnotherRootIsIgnored) {
  Parsed p = parse("<r><g></g></r>");
  ASSERT_EQ(p.groups.size(), 1u);
  EXPECT_FALSE(p.groups[0].has_a);
  EXPECT_EQ(p.groups[0].n, XML_INT_NONE);
  p = parse("<q><g><a>x</a></g></q>");
  EXPECT_EQ(p.status, XML_DONE);
  EXPECT_TRUE(p.groups.empty());
}

TEST_F(XmlLayer, TextIsCutAt511Units) {
  const Parsed p = parse("<r><g><a>" + std::string(600, 'x') + "</a></g></r>");
  ASSERT_EQ(p.groups.size(), 1u);
  EXPECT_EQ(p.groups[0].a, std::u16string(XML_TEXT_UNITS, u'x'));
  EXPECT_EQ(XML_TEXT_UNITS, 511);
}

TEST_F(XmlLayer, TwentyOpenElementsAreTheLimit) {
  auto nested = [](int depth) {
    std::string doc;
    for (int i = 0; i < depth; ++i) doc += i == 0 ? "<r>" : "<d>";
    for (int i = depth - 1; i >= 0; --i) doc += i == 0 ? "</r>" : "</d>";
    return doc;
  };
  EXPECT_EQ(parse(nested(XML_MAX_DEPTH)).status, XML_DONE);
  EXPECT_EQ(parse(nested(XML_MAX_DEPTH + 1)).status, XML_FAILED);
  EXPECT_EQ(parse(nested(5000)).status, XML_FAILED);
}

TEST_F(XmlLayer, ChunkSizeAndEncodingDoNotChangeTheResult) {
  const std::string doc = "<r><g><a>Stra\xc3\x9f" "e \xe4\xb8\xad</a><n>12</n></g></r>";
  std::string utf16 = "\xff\xfe";
  for (unsigned char c : std::string("<r><g><a>Stra")) utf16 += {static_cast<char>(c), '\0'};
  utf16 += {'\xdf', '\0', 'e', '\0', ' ', '\0', '\x2d', '\x4e'};
  for (unsigned char c : std::string("</a><n>12</n></g></r>")) utf16 += {static_cast<char>(c), '\0'};
  for (const auto& [bytes, chunk] : {std::pair{doc, size_t{1}}, std::pair{doc, size_t{256}},
                                     std::pair{utf16, size_t{1}}, std::pair{utf16, size_t{7}}}) {
    const Parsed p = parse(bytes, {}, chunk);
    EXPECT_EQ(p.status, XML_DONE) << "chunk " << chunk;
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(p.groups[0].a, u"Straße 中");
    EXPECT_EQ(p.groups[0].n, 12);
  }
}

TEST_F(XmlLayer, EndOfInputInsideTheDocumentIsAnError) {
  EXPECT_EQ(parse("<r><g><a>x</a></g>").status, XML_FAILED);
  EXPECT_EQ(parse("").status, XML_FAILED);
  EXPECT_EQ(parse("<r><g><a>x</b></g></r>").status, XML_FAILED);
}

TEST_F(XmlLayer, HandlerStopsAsSuccessOrError) {
  const std::string doc = "<r><g><a>1</a></g><g><a>2</a></g><g><a>3</a></g></r>";
  Recorder ok;
  ok.stop_after = 2;
  Parsed p = parse(doc, ok, 4);
  EXPECT_EQ(p.status, XML_STOPPED);
  EXPECT_EQ(p.groups.size(), 2u);
  Recorder bad;
  bad.stop_after = 1;
  bad.stop_ok = false;
  p = parse(doc, bad, 4);
  EXPECT_EQ(p.status, XML_FAILED);
  EXPECT_EQ(p.groups.size(), 1u);
}

// Every allocation of the reader and the parser may fail: the reader is
// then not made, or the document fails; nothing crashes or leaks.
TEST_F(XmlLayer, AllocationFailuresEndTheParseCleanly) {
  const std::string doc = "<r><g><a>" + std::string(300, 'y') + "</a><n>3</n></g><g><a>z</a></g></r>";
  for (uint32_t n = 1;; ++n) {
    Recorder rec;
    plat::fault_plan(plat::Fault::Alloc, n);
    XML_reader* r = nullptr;
    XML_read_status st = XML_FAILED;
    try {
      r = XML_reader_create(kSchema, kCount, &rec);
      if (r != nullptr) st = XML_reader_parse(r, doc.data(), static_cast<uint32_t>(doc.size()), true);
    } catch (const TSK_assertion&) {
      // Out of memory for the pool is the program's no-memory report.
    }
    const uint32_t injected = plat::fault_count(plat::Fault::Alloc);
    plat::fault_clear_all();
    XML_reader_free(r);
    if (injected == 0) {
      EXPECT_EQ(st, XML_DONE);
      EXPECT_EQ(rec.groups.size(), 2u);
      break;
    }
    EXPECT_NE(st, XML_DONE) << "fault " << n;
    ASSERT_LT(n, 200u);
  }
}

}  // namespace
}  // namespace vektest
