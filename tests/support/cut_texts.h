#pragma once
// Texts that a control and the controls inside it show cut: wider (or, where they wrap, higher)
// than the room their control gives them, or running past the edge of a control around them.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"

namespace qv::test {

// How far the control reaches past the right edge of the client area of a control around it.
// A hidden control around it (a page of a notebook not shown) is laid out when it shows; a form
// is laid out already.
inline int PastParentsEdge(const TControl* control) {
  int right = control->Left() + control->Width(), past = 0;
  for (const TWinControl* p = control->Parent(); p && (p->Visible() || dynamic_cast<const TForm*>(p));
       p = p->Parent()) {
    past = std::max(past, right - p->ClientWidth());
    right += p->ClientOriginInParent().X;
  }
  return past;
}

// Hidden controls count too: the program shows them in other states.
inline void AddCutTexts(const TControl* control, const std::string& where, std::vector<std::string>& cuts) {
  std::vector<TShownText> shown;
  control->AddShownTexts(shown);
  const int past = PastParentsEdge(control);
  for (TShownText t : shown) {
    t.Room -= past;
    if (!t.Fits())
      cuts.push_back(where + ": \"" + t.Text + "\" (" + control->ClassName() + ") takes " + std::to_string(t.Width) +
                     "x" + std::to_string(t.Height) + ", has " + std::to_string(t.Room) + "x" +
                     std::to_string(t.RoomHeight));
  }
  if (const auto* parent = dynamic_cast<const TWinControl*>(control))
    for (int i = 0; i < parent->ControlCount(); ++i) AddCutTexts(parent->Controls(i), where, cuts);
}

}  // namespace qv::test
