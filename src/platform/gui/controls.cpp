/*
 * Implements the base control behaviour that the program's controls share. Property setters store
 * a value, then send a CM_ message through Perform and WndProc, and a window control passes colour
 * and font changes on to its children by Broadcast. Raw mouse messages are decoded into MouseDown,
 * MouseUp, Click and context-menu requests. Graphic controls paint into their parent's canvas.
 * Module-wide state holds the capture control, a test cursor position, the list of top-level
 * windows and the set of live controls. A control joins the live set when it is built and leaves
 * it first when it is destroyed, so code that runs after an event handler can ask ControlAlive
 * whether the handler freed it.
 */
#include "platform/gui/controls.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <algorithm>
#include <unordered_set>

#include "platform/gui/actions.h"
#include "platform/gui/controls_private.h"
#include "platform/gui/docking_private.h"
#include "platform/gui/menus.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/store_changed.h"

namespace qv {

// What the units of the controls share.
TControl* g_capture = nullptr;
// Set true by SetMouseCapture and false when a csCaptureMouse control takes capture by itself on a
// left press.
bool g_capture_explicit = false;
// Once SetCursorPosForTest has run, CursorPos returns g_cursor instead of the real pointer
// position.
bool g_cursor_set = false;
TPoint g_cursor;

// FindControlAtScreen walks this list from the back, so a window later in the list wins over an
// earlier one at the same point.
std::vector<TWinControl*>& TopLevels() {
  static std::vector<TWinControl*> list;
  return list;
}

namespace {
// Every control that has been constructed and not yet destroyed.
std::unordered_set<const TControl*>& LiveControls() {
  static std::unordered_set<const TControl*> live;
  return live;
}
}  // namespace

bool ControlAlive(const TControl* control) { return LiveControls().count(control) > 0; }

// Only the first single '&' counts: "&&" is a literal ampersand and is skipped, and the letter
// after the mark is compared without case. For example, "Save && &Quit" with 'q' skips "&&", finds
// "&Q" and returns true. "Fish&" has no letter after its mark and returns false.
bool IsAccel(uint32_t ch, const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    // A letter outside the Basic Multilingual Plane is stored as a surrogate pair, so the pair is
    // joined into one code point before comparing.
    const uint32_t letter = text[i + 1].isHighSurrogate() && i + 2 < text.size()
                                ? QChar::surrogateToUcs4(text[i + 1], text[i + 2])
                                : text[i + 1].unicode();
    return QChar::toUpper(letter) == QChar::toUpper(ch);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
TControl::TControl(TComponent* owner) : TComponent(owner) {
  EnsureGui();
  QV_GUI_THREAD();
  LiveControls().insert(this);
  // Changing the control's own font ends its following of the parent's font, and the broadcast
  // lets children that follow this control take the new font.
  font_.OnChange = [this](TFont*) {
    parent_font_ = false;
    Perform(CM_FONTCHANGED, 0, 0);
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
      TMessage m{CM_PARENTFONTCHANGED, 0, 0, 0};
      w->Broadcast(m);
    }
  };
}

TControl::~TControl() {
  // Leaving the live set first makes ControlAlive false for anything that runs during the rest of
  // the teardown.
  LiveControls().erase(this);
  BeginDestroy();
  if (action_) action_->RemoveClient(this);
  if (g_capture == this) g_capture = nullptr;
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // A null parent only detaches the control. The old parent gives it up before the new one takes
  // it.
  if (parent == this) throw EComponentError("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  QV_GUI_THREAD();
  // Negative sizes clamp to zero, so SetBounds(10, 10, -5, 20) gives a width of 0.
  width = std::max(0, width);
  height = std::max(0, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  TRect old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    w->ApplyBounds();
  } else if (parent_ && visible_) {
    // For a graphic control, both the old and the new rectangle are repainted in the parent, so
    // the place it left is cleared as well.
    parent_->InvalidateRect(old, true);
    parent_->InvalidateRect(BoundsRect(), true);
  }
  // OnResize fires only on a change of size, never on a move alone.
  if (resized) Resize();
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->Perform(WM_WINDOWPOSCHANGED, 0, 0);
  RequestAlign();
}

void TControl::RequestAlign() {
  // While the parent is running its own alignment pass, bounds set by that pass do not start
  // another one.
  if (parent_ && !parent_->aligning_) parent_->AlignChildren();
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOriginInParent();
  p.X += o.X;
  p.Y += o.Y;
  if (parent_) return parent_->ClientToScreen(p);
  if (auto* w = dynamic_cast<const TWinControl*>(this)) {
    QPoint g = w->Impl().widget->mapToGlobal(QPoint(0, 0));
    // The client origin already added Left and Top, so they are taken off again and the widget's
    // global position plus its client offset are added.
    return {p.X - left_ + g.x() + w->ClientOffset().X, p.Y - top_ + g.y() + w->ClientOffset().Y};
  }
  return p;
}
TPoint TControl::ScreenToClient(TPoint p) const {
  // This is the inverse of ClientToScreen: it subtracts the screen position of the client origin.
  TPoint o = ClientToScreen({0, 0});
  return {p.X - o.X, p.Y - o.Y};
}

void TControl::SetAlign(TAlign align) {
  if (!StoreChanged(align_, align)) return;
  RequestAlign();
}

void TControl::SetVisible(bool visible) {
  QV_GUI_THREAD();
  if (!StoreChanged(visible_, visible)) return;
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
  if (parent_) {
    // The parent's area is repainted whether the control is shown or hidden, and alignment reruns
    // because aligned siblings may take or give up the space.
    parent_->InvalidateRect(BoundsRect(), true);
    RequestAlign();
  }
}

// The result is true only when every control up to the top is visible and the top window's widget
// is visible. A graphic control with no parent is never showing.
bool TControl::Showing() const {
  if (!visible_) return false;
  if (parent_) return parent_->Showing();
  if (auto* w = dynamic_cast<const TWinControl*>(this)) return w->Impl().widget->isVisible();
  return false;
}

void TControl::SetEnabled(bool enabled) {
  if (!StoreChanged(enabled_, enabled)) return;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const std::string& text) {
  if (!StoreChanged(caption_, text)) return;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetColor(TColor color) {
  // Even assigning the colour the control already has stops it following its parent's colour.
  if (color == color_) {
    parent_color_ = false;
    return;
  }
  color_ = color;
  parent_color_ = false;
  Perform(CM_COLORCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    TMessage m{CM_PARENTCOLORCHANGED, 0, 0, 0};
    w->Broadcast(m);
  }
}

void TControl::SetParentColor(bool v) {
  if (!StoreChanged(parent_color_, v)) return;
  if (v && parent_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::CMParentColorChanged(TMessage&) {
  if (!parent_color_ || !parent_) return;
  // The control takes the parent's colour and notifies only on a real change, but it always passes
  // the message on so that deeper children follow.
  if (color_ != parent_->Color()) {
    color_ = parent_->Color();
    Perform(CM_COLORCHANGED, 0, 0);
  }
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    TMessage m{CM_PARENTCOLORCHANGED, 0, 0, 0};
    w->Broadcast(m);
  }
}

void TControl::SetParentFont(bool v) {
  if (!StoreChanged(parent_font_, v)) return;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::CMParentFontChanged(TMessage&) {
  if (!parent_font_ || !parent_) return;
  // The handler is taken off during Assign because it would otherwise fire, clear parent_font_ and
  // broadcast as if the font had been set by hand. It is restored afterwards.
  auto handler = std::move(font_.OnChange);
  bool changed = !(font_ == parent_->Font());
  font_.Assign(parent_->Font());
  font_.OnChange = std::move(handler);
  if (changed) Perform(CM_FONTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    TMessage m{CM_PARENTFONTCHANGED, 0, 0, 0};
    w->Broadcast(m);
  }
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  popup_menu_ = menu;
  // FreeNotification makes Notification clear popup_menu_ when the menu is freed.
  if (menu) FreeNotification(menu);
}

void TControl::SetAction(TAction* action) {
  if (action == action_) return;
  if (action_) action_->RemoveClient(this);
  action_ = action;
  if (action) {
    action->AddClient(this);
    FreeNotification(action);
    ActionChange(action, true);
  }
}

void TControl::ActionChange(TAction* sender, bool check_defaults) {
  // With check_defaults, a property is taken from the action only while it still has its default
  // value: an empty caption or hint, enabled or visible. Without it, all four are copied.
  if (!check_defaults || caption_.empty()) SetText(sender->Caption());
  if (!check_defaults || enabled_) SetEnabled(sender->Enabled());
  if (!check_defaults || hint_.empty()) SetHint(sender->Hint());
  if (!check_defaults || visible_) SetVisible(sender->Visible());
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && action_ && component == action_) action_ = nullptr;
  if (operation == TOperation::opRemove && popup_menu_ && component == popup_menu_) popup_menu_ = nullptr;
}

namespace {
// The same table is searched in both directions, and the first match wins. An unlisted cursor maps
// to the arrow, and an unlisted shape maps to crDefault.
const std::pair<TCursor, Qt::CursorShape> kCursorShapes[] = {
    {crArrow, Qt::ArrowCursor},     {crCross, Qt::CrossCursor},
    {crIBeam, Qt::IBeamCursor},     {crSizeNESW, Qt::SizeBDiagCursor},
    {crSizeNS, Qt::SizeVerCursor},  {crSizeNWSE, Qt::SizeFDiagCursor},
    {crSizeWE, Qt::SizeHorCursor},  {crHourGlass, Qt::WaitCursor},
    {crDrag, Qt::DragMoveCursor},   {crHandPoint, Qt::PointingHandCursor},
    {crHSplit, Qt::SplitHCursor},   {crVSplit, Qt::SplitVCursor},
    {crSizeAll, Qt::SizeAllCursor},
};
}  // namespace

Qt::CursorShape CursorShape(TCursor cursor) {
  for (const auto& [c, shape] : kCursorShapes)
    if (c == cursor) return shape;
  return Qt::ArrowCursor;
}

TCursor CursorOfShape(Qt::CursorShape shape) {
  for (const auto& [c, s] : kCursorShapes)
    if (s == shape) return c;
  return crDefault;
}

void ShowWindowCursor(TWinControl* control) {
  const TControl* hover = control->Impl().hover;
  // A hovered child's own cursor wins over the window's cursor.
  const TCursor cursor = hover && hover->Cursor() != crDefault ? hover->Cursor() : control->Cursor();
  // A window's default is the arrow, never its parent's cursor.
  control->Impl().widget->setCursor(cursor == crDefault ? Qt::ArrowCursor : CursorShape(cursor));
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  // A graphic control changes the widget's cursor only while the pointer is over it.
  if (auto* w = dynamic_cast<TWinControl*>(this))
    ShowWindowCursor(w);
  else if (parent_ && parent_->Impl().hover == this)
    ShowWindowCursor(parent_);
}

intptr_t TControl::Perform(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  QV_GUI_THREAD();
  TMessage m{msg, wparam, lparam, 0};
  // The dock filter gets each message first. When it takes a message, WndProc never sees it, and
  // the result it set is returned.
  if (DockMessageFilter(this, m)) return m.Result;
  WndProc(m);
  return m.Result;
}

// Re-publishing a name replaces its setter in place. A new name is appended.
void TControl::PublishProperty(const std::string& name, TPropertySetter setter) {
  for (auto& p : published_)
    if (p.first == name) {
      p.second = std::move(setter);
      return;
    }
  published_.emplace_back(name, std::move(setter));
}
bool TControl::HasPublishedProperty(const std::string& name) const {
  for (const auto& p : published_)
    if (p.first == name) return true;
  return false;
}
bool TControl::SetPublishedBool(const std::string& name, bool value) {
  for (auto& p : published_)
    if (p.first == name && p.second.Bool) return p.second.Bool(value), true;
  return false;
}
bool TControl::SetPublishedColor(const std::string& name, TColor value) {
  for (auto& p : published_)
    if (p.first == name && p.second.Color) return p.second.Color(value), true;
  return false;
}
bool TControl::SetPublishedText(const std::string& name, const std::string& value) {
  for (auto& p : published_)
    if (p.first == name && p.second.Text) return p.second.Text(value), true;
  return false;
}

void TControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_ENABLEDCHANGED: CMEnabledChanged(m); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(m); break;
    case CM_TEXTCHANGED: CMTextChanged(m); break;
    case CM_FONTCHANGED: CMFontChanged(m); break;
    case CM_COLORCHANGED: CMColorChanged(m); break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(m); break;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(m); break;
    case CM_MOUSEENTER: CMMouseEnter(m); break;
    case CM_MOUSELEAVE: CMMouseLeave(m); break;
    case CM_HITTEST: CMHitTest(m); break;
    case CM_DIALOGCHAR: CMDialogChar(m); break;
    case WM_PAINT: WMPaint(m); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE: MouseMessage(m); break;
    case WM_CONTEXTMENU: ContextMenu(m); break;
    default: break;
  }
}

void TControl::ContextMenu(TMessage& m) {
  // The control's popup menu, else the nearest parent's, at the screen point of the request.
  if (popup_menu_) {
    popup_menu_->SetPopupComponent(this);
    // The screen point arrives as two signed 16-bit words in LParam. When no control up the chain
    // has a menu, the result stays 0.
    popup_menu_->Popup(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
    m.Result = 1;
  } else if (parent_) {
    m.Result = parent_->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
  }
}

void TControl::MouseMessage(TMessage& m) {
  // The words are signed, so a captured drag to the left of or above the control gives negative
  // coordinates.
  int x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  TShiftState shift = ShiftFromKeys(m.WParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      if (control_style_ & csCaptureMouse) {
        g_capture = this;
        g_capture_explicit = false;
      }
      mouse_pressed_ = true;
      MouseDown(TMouseButton::mbLeft, shift, x, y);
      break;
    case WM_LBUTTONDBLCLK:
      // A double click also counts as a press. DblClick runs before MouseDown, which gets
      // ssDouble.
      if (control_style_ & csCaptureMouse) {
        g_capture = this;
        g_capture_explicit = false;
      }
      mouse_pressed_ = true;
      if (control_style_ & csDoubleClicks) DblClick();
      if (!ControlAlive(this)) break;  // freed by the double click's handler
      MouseDown(TMouseButton::mbLeft, shift | ssDouble, x, y);
      break;
    case WM_RBUTTONDOWN: MouseDown(TMouseButton::mbRight, shift, x, y); break;
    case WM_RBUTTONDBLCLK: MouseDown(TMouseButton::mbRight, shift | ssDouble, x, y); break;
    case WM_MBUTTONDOWN: MouseDown(TMouseButton::mbMiddle, shift, x, y); break;
    case WM_LBUTTONUP: {
      bool was_pressed = mouse_pressed_;
      mouse_pressed_ = false;
      if (g_capture == this) g_capture = nullptr;
      MouseUp(TMouseButton::mbLeft, shift, x, y);
      // The release's handler may have freed the control: a modal loop inside it runs the
      // program's other work.
      if (!ControlAlive(this)) break;
      // A click needs a press that started on this control and a release inside it. For example,
      // with a width of 80, a release at x=80 is outside and gives no click.
      if (was_pressed && (control_style_ & csClickEvents) && x >= 0 && y >= 0 && x < width_ && y < height_) Click();
      break;
    }
    case WM_RBUTTONUP: {
      MouseUp(TMouseButton::mbRight, shift, x, y);
      if (!ControlAlive(this)) break;
      // A right release is followed by a context-menu request at the same point, converted to
      // screen coordinates.
      const TPoint screen = ClientToScreen(TPoint{x, y});
      Perform(WM_CONTEXTMENU, 0, MakeLParam(screen.X, screen.Y));
      break;
    }
    case WM_MBUTTONUP: MouseUp(TMouseButton::mbMiddle, shift, x, y); break;
    case WM_MOUSEMOVE: MouseMove(shift, x, y); break;
    default: break;
  }
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}
void TControl::MouseMove(TShiftState s, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, s, x, y);
}
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}
void TControl::Click() {
  // OnClick takes precedence, and the action runs only when no handler is set.
  if (OnClick)
    OnClick(this);
  else if (action_)
    action_->Execute();
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}
void TControl::Changed() {}

// This base does nothing; TGraphicControl overrides it to repaint its rectangle in the parent.
void TControl::Invalidate() {}
void TControl::Repaint() {
  Invalidate();
  Update();
}
void TControl::Update() {
  if (parent_) parent_->Update();
}
void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  // The control moves to the end of its parent's list of controls. A window control's widget is
  // also raised.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->Impl().widget->raise();
  Invalidate();
}

bool TControl::MouseCapture() const { return g_capture == this; }
void TControl::SetMouseCapture(bool capture) {
  if (capture) {
    g_capture = this;
    g_capture_explicit = true;
  } else if (g_capture == this) {
    g_capture = nullptr;
    g_capture_explicit = false;
  }
}

void TControl::PaintTo(TCanvas&, int, int) {}

void TControl::AddShownTexts(std::vector<TShownText>&) const {}

int WidthForTexts(const TControl* control) {
  std::vector<TShownText> shown;
  control->AddShownTexts(shown);
  int width = 0;
  // Each text asks for the current width plus its shortfall. A control 100 wide with a text of 50
  // in a room of 90 needs 60, and with a text of 120 in a room of 90 it needs 130. With no texts,
  // the result is the current width.
  for (const TShownText& t : shown) width = std::max(width, control->Width() + t.Width - t.Room);
  return shown.empty() ? control->Width() : width;
}

int CaptionWidth(const TFont& font, const std::string& caption) {
  if (caption.empty()) return 0;
  // The shared screen canvas takes the font, and DT_CALCRECT only measures the caption without
  // drawing it.
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(font);
  TRect r{0, 0, 0, 0};
  c.DrawText(caption, r, DT_SINGLELINE | DT_CALCRECT);
  return r.Width();
}

// ---------------------------------------------------------------------------------------------
TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}
TGraphicControl::~TGraphicControl() {
  BeginDestroy();
  // The parent repaints the area the control covered, so it does not stay on screen.
  if (Parent() && Visible()) Parent()->InvalidateRect(BoundsRect(), true);
}

TCanvas& TGraphicControl::Canvas() {
  // During Paint, this is the canvas passed in WParam of WM_PAINT.
  if (paint_canvas_) return *paint_canvas_;
  // Outside painting: the parent's window buffer at this control's place.
  static TBitmap detached(1, 1);
  // Without a parent, drawing goes to a shared 1x1 bitmap and is not seen.
  if (!Parent()) return detached.Canvas();
  TCanvas& c = ControlCanvas(Parent());
  // The clip is reset before being narrowed, so a clip left by an earlier user of the shared
  // canvas does not carry over.
  c.ResetClip();
  TPoint off = Parent()->ClientOffset();
  c.SetOrigin({off.X + Left(), off.Y + Top()});
  c.IntersectClipRect(Rect(0, 0, Width(), Height()));
  return c;
}

void TGraphicControl::Invalidate() {
  // The background is erased unless the control declares itself csOpaque.
  if (Parent() && Visible()) Parent()->InvalidateRect(BoundsRect(), !(control_style_ & csOpaque));
}

void TGraphicControl::WMPaint(TMessage& m) {
  TCanvas* previous = paint_canvas_;
  // WParam carries the canvas pointer. The previous canvas is restored even when Paint throws, so
  // nested paints unwind correctly.
  paint_canvas_ = reinterpret_cast<TCanvas*>(m.WParam);
  try {
    Paint();
  } catch (...) {
    paint_canvas_ = previous;
    throw;
  }
  paint_canvas_ = previous;
}

void TGraphicControl::PaintTo(TCanvas& canvas, int x, int y) {
  // Saving the state keeps the origin and clip changes from leaking to the caller's canvas.
  canvas.SaveState();
  canvas.MoveOrigin(x, y);
  canvas.IntersectClipRect(Rect(0, 0, Width(), Height()));
  Perform(WM_PAINT, reinterpret_cast<uintptr_t>(&canvas), 0);
  canvas.RestoreState();
}

TPoint CursorPos() {
  if (g_cursor_set) return g_cursor;
  QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}
void SetCursorPosForTest(TPoint p) {
  g_cursor_set = true;
  g_cursor = p;
}

TControl* FindControlAtScreen(TPoint screen) {
  // Within each shown top-level window, the search goes down while the point lies in the client
  // rectangle and returns the deepest control hit. When the point is outside a window's client
  // area, the search moves on to the next window.
  for (auto it = TopLevels().rbegin(); it != TopLevels().rend(); ++it) {
    TWinControl* top = *it;
    if (!top->Showing()) continue;
    TControl* found = nullptr;
    TWinControl* at = top;
    while (at) {
      TPoint local = at->ScreenToClient(screen);
      if (!at->ClientRect().Contains(local)) break;
      found = at;
      TControl* child = at->ControlAtPos(local);
      if (!child) break;
      found = child;
      at = dynamic_cast<TWinControl*>(child);
    }
    if (found) return found;
  }
  return nullptr;
}

void SendKeyForTest(uint16_t key, char ch, TShiftState shift) {
  QWidget* target = QApplication::focusWidget();
  if (!target) return;
  Qt::KeyboardModifiers mods;
  if (shift & ssShift) mods |= Qt::ShiftModifier;
  if (shift & ssCtrl) mods |= Qt::ControlModifier;
  if (shift & ssAlt) mods |= Qt::AltModifier;
  if (KeypadKey(key)) mods |= Qt::KeypadModifier;
  // The character is taken as Latin-1. With no character, the event carries no text.
  QString text = ch ? QString(QChar::fromLatin1(ch)) : QString();
  QKeyEvent press(QEvent::KeyPress, QtKey(key), mods, text);
  QApplication::sendEvent(target, &press);
  // The press handler may destroy the widget, and the QPointer then prevents sending the release
  // to it.
  QPointer<QWidget> alive = target;
  if (!alive) return;
  QKeyEvent release(QEvent::KeyRelease, QtKey(key), mods, text);
  QApplication::sendEvent(target, &release);
}

std::string ControlHintAt(const TWinControl* window, TPoint client) {
  const TControl* source = window->ShowHint() ? window : nullptr;
  const TControl* child = window->ControlAtPos(client);
  // Only a non-window child can supply the hint, and only when it shows hints and its hint is not
  // empty. Otherwise the window's own hint is used, if it shows hints.
  if (child && !dynamic_cast<const TWinControl*>(child) && child->ShowHint() && !child->Hint().empty()) source = child;
  if (!source) return "";
  std::string text;
  const std::string& hint = source->Hint();
  for (size_t i = 0; i < hint.size(); ++i) {
    // Both CR and CR LF become LF, so "A\r\nB\rC" gives "A\nB\nC".
    if (hint[i] == '\r') {
      if (i + 1 < hint.size() && hint[i + 1] == '\n') ++i;
      text += '\n';
    } else {
      text += hint[i];
    }
  }
  return text;
}

void SendMouseForTest(TWinControl* window, uint32_t msg, TPoint client, TShiftState shift) {
  QWidget* target = window->Impl().widget;
  const TPoint off = window->ClientOffset();
  const QPointF local(client.X + off.X, client.Y + off.Y);
  const QPointF global = target->mapToGlobal(local);
  Qt::KeyboardModifiers mods;
  if (shift & ssShift) mods |= Qt::ShiftModifier;
  if (shift & ssCtrl) mods |= Qt::ControlModifier;
  // Only left press and left release are mapped. Any other message becomes a move with no button,
  // and the left button counts as held except on release.
  const QEvent::Type type = msg == WM_LBUTTONDOWN ? QEvent::MouseButtonPress
                            : msg == WM_LBUTTONUP ? QEvent::MouseButtonRelease
                                                  : QEvent::MouseMove;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, global, button, held, mods);
  QApplication::sendEvent(target, &event);
}

void ReleaseCapture() {
  g_capture = nullptr;
  g_capture_explicit = false;
  // The Qt mouse grab is also released, so the widget stops receiving the mouse.
  if (QWidget* g = QWidget::mouseGrabber()) g->releaseMouse();
}
TControl* CaptureControl() { return g_capture; }

}  // namespace qv
