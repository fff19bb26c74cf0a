// Collation through UNI_str_coll: base letters first, then accents, then
// case, then the raw units; the level limit and the unit count.
#include "text/uni_coll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace {

using vektest::u8;

int sign(int v) { return (v > 0) - (v < 0); }

TEST(UniColl, LevelTwoOrder) {
  // Already in collation order at level 2.
  const std::vector<std::u16string> sorted = {
      u"a", u"A", u"\u00E1", u"\u00C1", u"\u00E4", u"ab", u"\u00C1b", u"b", u"B",
      u"cote", u"cot\u00E9", u"c\u00F4te", u"c\u00F4t\u00E9", u"e", u"\u1EBD", u"z",
  };
  for (size_t i = 0; i < sorted.size(); ++i) {
    for (size_t j = 0; j < sorted.size(); ++j) {
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(sign(UNI_str_coll(sorted[i].c_str(), sorted[j].c_str(), 2)), expected)
          << u8(sorted[i]) << " vs " << u8(sorted[j]);
    }
  }
}

TEST(UniColl, LevelLimitAndTies) {
  // Up to level 0 accents and case do not count; the tie goes to the units.
  EXPECT_LT(UNI_str_coll(u"a", u"\u00E1", 0), 0);
  EXPECT_GT(UNI_str_coll(u"a", u"A", 0), 0);
  EXPECT_GT(UNI_str_coll(u"a", u"A", 1), 0);
  EXPECT_LT(UNI_str_coll(u"a", u"A", 2), 0);
  // A base-letter difference anywhere outweighs an earlier accent.
  EXPECT_LT(UNI_str_coll(u"\u00E9a", u"eb", 2), 0);
  // Prefixes first.
  EXPECT_LT(UNI_str_coll(u"ab", u"abc", 2), 0);
  EXPECT_GT(UNI_str_coll(u"abc", u"ab", 2), 0);
  EXPECT_EQ(UNI_str_coll(u"", u"", 2), 0);
  EXPECT_EQ(UNI_str_coll(u"same", u"same", 2), 0);
  // n limits the units compared.
  EXPECT_EQ(UNI_str_ncoll(u"abcX", u"abcY", 3, 2), 0);
  EXPECT_LT(UNI_str_ncoll(u"abcX", u"abcY", 4, 2), 0);
  // Non-Latin texts fall back to their units within each level.
  EXPECT_LT(UNI_str_coll(u"\u0430", u"\u0431", 2), 0);
  EXPECT_LT(UNI_str_coll(u"\u0431", u"\u0411", 2), 0);
}

TEST(UniColl, SortsAList) {
  std::vector<std::u16string> names = {u"Zürich", u"zebra", u"\u00C9vian", u"Essen", u"evian", u"Ulm", u"\u00DClzen"};
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return UNI_str_coll(a.c_str(), b.c_str(), 2) < 0;
  });
  std::vector<std::u16string> expected = {u"Essen", u"evian", u"\u00C9vian", u"Ulm", u"\u00DClzen", u"zebra", u"Zürich"};
  EXPECT_EQ(names, expected);
}

}  // namespace
