#pragma once
// Where a user clicks to start typing in a field (day, month, year; hour, minute, second) of a
// date or time picker: on the first digit of that field in the text the picker shows.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv::test {

// Where each run of digits of a shown date or time begins.
inline std::vector<int> FieldStarts(const std::string& shown) {
  std::vector<int> out;
  for (size_t i = 0; i < shown.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(shown[i])) &&
        (i == 0 || !std::isdigit(static_cast<unsigned char>(shown[i - 1]))))
      out.push_back(static_cast<int>(i));
  return out;
}

// The client point on the first digit of the picker's field (from 0, in the order shown).
inline TPoint FieldPoint(TDateTimePicker* picker, int field) {
  const std::vector<int> starts = FieldStarts(picker->ShownText());
  if (field < 0 || field >= static_cast<int>(starts.size())) {
    ADD_FAILURE() << "no field " << field << " in " << picker->ShownText();
    return {4, picker->Height() / 2};
  }
  return TextPointOf(picker, starts[static_cast<size_t>(field)]);
}

}  // namespace qv::test
