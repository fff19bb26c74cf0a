// Display size classes, nominal sides and the text scale.
#include "kernel/utl_display.h"

#include <gtest/gtest.h>

namespace {

TEST(UtlDisplay, Classes) {
  struct Case {
    int width, height, cls, nominal, scale;
  };
  const Case cases[] = {
      {240, 320, 1, 240, 100}, {480, 800, 3, 480, 200}, {176, 220, 0, 176, 73}, {177, 220, 1, 240, 73},
      {320, 240, 1, 240, 100}, {320, 480, 2, 320, 133}, {479, 640, 2, 320, 199}, {640, 480, 3, 480, 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTL_display_class(c.width, c.height), c.cls) << c.width << "x" << c.height;
    UTL_display_values v = UTL_display_values_for(c.width, c.height);
    EXPECT_EQ(v.size_class, c.cls);
    EXPECT_EQ(v.nominal_short, c.nominal);
    EXPECT_EQ(v.nominal_short2, c.nominal);
    EXPECT_EQ(v.text_scale, c.scale);
  }
  // The program's values come from the platform once and stay.
  const UTL_display_values& once = UTL_display();
  EXPECT_EQ(&once, &UTL_display());
  EXPECT_LE(once.size_class, 3);
}

}  // namespace
