// The curves' colour and point-marker allocators that the archive's diagrams and the automatic
// monitors share.
#include "base/used_colors.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UsedColors, HandsOutDistinctPaletteColours) {
  TUsedColors colors;
  EXPECT_EQ(colors.UseColor(0), 0x800080u);
  EXPECT_EQ(colors.UseColor(0), 0x008000u);
  EXPECT_EQ(colors.UseColor(0x123456), 0x123456u);  // outside the palette, but free
  EXPECT_EQ(colors.UseColor(0x123456), 0x0000FFu);
  for (int i = 0; i < 40; ++i) colors.UseColor(0x010000u + static_cast<TColor>(i));  // grows past 15
  while (colors.UsedCount() < 15 + 41) colors.UseColor(0);
  const int used = colors.UsedCount();
  EXPECT_EQ(colors.UseColor(0), 0x800080u);
  EXPECT_EQ(colors.UsedCount(), used);  // all palette colours taken: nothing recorded
  colors.Reset();
  EXPECT_TRUE(colors.IsFree(0x800080));

  TUsedPointers pointers;
  EXPECT_EQ(pointers.UsePointer(0), 0);
  EXPECT_EQ(pointers.UsePointer(0), 1);
  EXPECT_EQ(pointers.UsePointer(5), 5);
  for (int i = 0; i < 6; ++i) pointers.UsePointer(0);
  EXPECT_FALSE(pointers.IsFree(8));
  EXPECT_EQ(pointers.UsePointer(3), 0);
}

}  // namespace
}  // namespace qv
