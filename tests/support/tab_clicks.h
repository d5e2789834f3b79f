#pragma once
// Clicking a tab of a tab set as a user does: on the tab's middle.
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv::test {

inline void ClickTab(TTabSet* tabs, int index) {
  const TRect r = tabs->TabRect(index);
  UserClick(tabs, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
}

}  // namespace qv::test
