#pragma once
// What the units of the controls share: the mouse capture, the cursor, the top-level windows and
// the conversion between Qt's input and window messages. Included only by the GUI layer's units.
#include <cstdint>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/qt_private.h"

namespace qv {

// The control that has captured the mouse, null when none.
extern TControl* g_capture;
// Set while the capture was taken by SetMouseCapture (not by a press on the control itself).
extern bool g_capture_explicit;
// The cursor as last seen, or as a test placed it (then g_cursor_set).
extern bool g_cursor_set;
extern TPoint g_cursor;
std::vector<TWinControl*>& TopLevels();
// False once the control is freed (or before it was made).
bool ControlAlive(const TControl* control);

// The window system's shape of a cursor, and back (crDefault for a shape no cursor has).
Qt::CursorShape CursorShape(TCursor cursor);
TCursor CursorOfShape(Qt::CursorShape shape);
// Shows over the control's window the cursor it should show: a windowless child's own while the
// pointer is over that child, else the control's.
void ShowWindowCursor(TWinControl* control);

TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
uintptr_t KeysFromShift(TShiftState s);
TShiftState ShiftFromKeys(uintptr_t k);
uint16_t VirtualKey(int qt_key, Qt::KeyboardModifiers mods = {});
int QtKey(uint16_t vk);
// The numeric pad's keys, which the window system marks with Qt::KeypadModifier.
bool KeypadKey(uint16_t vk);

// The native widget that stands in a standard control, as its class.
template <class W>
W* Native(const TWinControl* c) {
  return static_cast<W*>(c->Impl().native);
}
// Makes w the standard control's native widget, filling its client area and passing its input on.
void SetNative(TWinControl* c, QWidget* w);

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch the pages that hold the focus
// (a tab set and its pages), or the form's only pages when the focus is beside them, before the
// focused control sees the key. True when the key was used.
bool SwitchPageByKey(TWinControl* focused, uint16_t key, TShiftState shift);

}  // namespace qv
