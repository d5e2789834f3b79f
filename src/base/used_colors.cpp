/*
 * Gives the curves of one diagram distinct colours and marker styles. Each value handed out is
 * recorded in a vector, and the vector is searched linearly to see whether a value is free. A
 * request is granted as asked when free, otherwise the first free palette entry is granted.
 */
#include "base/used_colors.h"

#include <algorithm>

namespace qv {

const TColor UsedColorPalette[TUsedColors::PaletteSize] = {0x800080, 0x008000, 0x0000FF, 0xFF00FF, 0xFFFF00,
                                                           0xFF0000, 0x000080, 0x800000, 0x00FF00, 0x008080,
                                                           0xC0DCC0, 0x00FFFF, 0x808000, 0xF0CAA6, 0x808080};

TUsedColors::TUsedColors() { used_.reserve(PaletteSize); }

bool TUsedColors::IsFree(TColor color) const { return std::find(used_.begin(), used_.end(), color) == used_.end(); }

TColor TUsedColors::UseColor(TColor color) {
  // Black is never handed out: 0 asks for the first palette colour.
  if (color == 0) color = UsedColorPalette[0];
  if (IsFree(color)) {
    used_.push_back(color);
    return color;
  }
  // Example: with 0xFF0000 already recorded, asking for it again returns 0x800080 if that is free.
  for (TColor candidate : UsedColorPalette) {
    if (IsFree(candidate)) {
      used_.push_back(candidate);
      return candidate;
    }
  }
  // Nothing is recorded here, so every later call returns this same colour until Reset.
  return UsedColorPalette[0];
}

bool TUsedPointers::IsFree(int32_t style) const { return std::find(used_.begin(), used_.end(), style) == used_.end(); }

int32_t TUsedPointers::UsePointer(int32_t style) {
  if (IsFree(style)) {
    used_.push_back(style);
    return style;
  }
  // Styles are the indices themselves: with 0 and 3 taken, asking for 3 yields 1.
  for (int32_t candidate = 0; candidate < PaletteSize; ++candidate) {
    if (IsFree(candidate)) {
      used_.push_back(candidate);
      return candidate;
    }
  }
  return 0;
}

}  // namespace qv
