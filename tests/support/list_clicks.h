#pragma once
// Clicking an entry of a drawn list box as a user does: the wheel brings the entry into view
// (without changing the selection), then the mouse clicks it. Clicking a node of an outline.
#include "platform/gui/list_ctrls.h"
#include "platform/gui/outline.h"
#include "platform/gui/user_input.h"

namespace qv::test {

// The centre of an entry in the list's client coordinates.
inline TPoint EntryCentre(const TCustomListBox* list, int index) {
  const TRect r = list->ItemRect(index);
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// False when there is no such entry or the wheel does not bring it into view.
inline bool ClickListEntry(TCustomListBox* list, int index, TShiftState shift = 0) {
  if (index < 0 || index >= list->Count()) return false;
  const TPoint middle{list->ClientWidth() / 2, list->ClientHeight() / 2};
  for (int turns = 0; turns <= list->Count(); ++turns) {
    if (index < list->TopIndex())
      UserWheel(list, middle, 1);
    else if (index >= list->TopIndex() + list->VisibleCount())
      UserWheel(list, middle, -1);
    else {
      UserClick(list, EntryCentre(list, index), shift);
      return true;
    }
  }
  return false;
}

// Clicks the text of the outline's node that carries object, as a user selects it; false when no
// shown node carries it.
inline bool ClickOutlineNode(TOutline* outline, const void* object) {
  const int row = outline->NodeRow(outline->GetDataItem(object));
  if (row < 0) return false;
  const TRect node = outline->ItemRect(row);
  UserClick(outline, {node.Left + 40, (node.Top + node.Bottom) / 2});
  return true;
}

}  // namespace qv::test
