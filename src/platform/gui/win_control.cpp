/*
 * Windowed controls, each backed by a QvWidget, a canvas over an image buffer and a message handle
 * whose procedure runs WndProc. A control's children sit in controls_ in z order (last is topmost
 * and painted last), and windowed children are also kept in tab_list_; a windowed control without
 * a parent is listed in TopLevels and its widget has no Qt parent. ApplyBounds asks WM_NCCALCSIZE
 * for the border, places the widget and recurses into windowed children, and AlignChildren then
 * lays out the aligned children. PaintTo draws the border, background and content, then the
 * windowed children on the same canvas at nested origins.
 */
#include "platform/gui/controls.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <algorithm>

#include "platform/gui/actions.h"
#include "platform/gui/controls_private.h"
#include "platform/gui/docking_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/store_changed.h"

namespace qv {

// Windowed controls: TWinControl and TCustomControl.

// ---------------------------------------------------------------------------------------------
TWinControl::TWinControl(TComponent* owner) : TControl(owner), win_(std::make_unique<TWinControlImpl>()) {
  // The widget starts hidden and parentless; InsertControl later reparents it and sets its
  // visibility.
  win_->widget = new QvWidget(this);
  win_->widget->hide();
  ShowWindowCursor(this);
  win_->canvas = std::make_unique<TCanvas>();
  win_->canvas->Impl().image = &win_->buffer;
  // Listed as top-level until InsertControl takes it out; RemoveControl puts it back and the
  // destructor erases it.
  TopLevels().push_back(this);
  // Messages posted to hwnd_ reach WndProc through GuardedCall.
  hwnd_ = AllocateHWnd([this](TMessage& m) { GuardedCall([&] { WndProc(m); }); });
}

TWinControl::~TWinControl() {
  // Marked first, so the RemoveControl calls made while children go skip invalidating and
  // realigning.
  BeginDestroy();
  DeallocateHWnd(hwnd_);
  dock_.reset();
  // Children still here belong to other owners; a parent frees its children.
  while (!controls_.empty()) {
    // The loop relies on each deleted child leaving controls_, as a windowed child does through
    // its parent's RemoveControl.
    TControl* c = controls_.back();
    delete c;
  }
  if (Parent()) Parent()->RemoveControl(this);
  auto& tops = TopLevels();
  tops.erase(std::remove(tops.begin(), tops.end(), this), tops.end());
  win_->widget->control = nullptr;
  delete win_->widget;
}

void TWinControl::InsertControl(TControl* control) {
  QV_GUI_THREAD();
  // Appended last, so the child is topmost for ControlAtPos and painted after its siblings.
  controls_.push_back(control);
  control->SetParentInternal(this);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tab_list_.push_back(w);
    auto& tops = TopLevels();
    tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
    w->Impl().widget->setParent(win_->widget);
    // Placed only now, because its widget position depends on this parent's ClientOffset.
    w->ApplyBounds();
    w->Impl().widget->setVisible(w->Visible());
  } else {
    InvalidateRect(control->BoundsRect(), true);
  }
  // Lets the child take up this parent's colour and font.
  control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  control->Perform(CM_PARENTFONTCHANGED, 0, 0);
  ControlChange(control, true);
  // Only an aligned child changes the layout, so others skip the realignment.
  if (control->Align() != TAlign::alNone) AlignChildren();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  // Removing a control that is not a child does nothing, so a second removal is harmless.
  if (it == controls_.end()) return;
  // Drops the hover pointer so it never points at a control that has left.
  if (win_->hover == control) {
    win_->hover = nullptr;
    ShowWindowCursor(this);
  }
  ForgetDockClient(this, control);
  // Read before the removal so the area the child covered can be repainted afterwards.
  bool was_visible = control->Visible();
  TRect r = control->BoundsRect();
  controls_.erase(it);
  tab_list_.erase(std::remove(tab_list_.begin(), tab_list_.end(), control), tab_list_.end());
  control->SetParentInternal(nullptr);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    w->Impl().widget->hide();
    w->Impl().widget->setParent(nullptr);
    // A windowed child becomes top-level again, with a hidden, parentless widget.
    TopLevels().push_back(w);
  }
  if (!Destroying()) {
    if (was_visible) InvalidateRect(r, true);
    ControlChange(control, false);
    if (control->Align() != TAlign::alNone) AlignChildren();
  }
}

void TWinControl::SetParentInternal(TWinControl* parent) { TControl::SetParentInternal(parent); }

void TWinControl::SetParent(TWinControl* parent) { TControl::SetParent(parent); }

void TWinControl::Broadcast(TMessage& message) {
  // Iterates over a copy because a handler may remove children; those gone meanwhile are skipped,
  // and the first nonzero Result stops the broadcast.
  std::vector<TControl*> list = controls_;
  for (TControl* c : list) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
    c->WndProc(message);
    if (message.Result != 0) break;
  }
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allow_disabled) const {
  // Searches from the last child, so the topmost one under the point wins.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!allow_disabled && !c->Enabled())) continue;
    if (!c->BoundsRect().Contains(p)) continue;
    if (dynamic_cast<TWinControl*>(c) == nullptr) {
      // A windowless control may refuse the point; it then goes to the one below.
      if (c->Perform(CM_HITTEST, 0, MakeLParam(p.X - c->Left(), p.Y - c->Top())) == 0) continue;
    }
    return c;
  }
  return nullptr;
}

TRect TWinControl::ClientRect() const { return WindowClientRect(); }
TRect TWinControl::WindowClientRect() const {
  // Client size is the window less the border on each side, never negative: width 100 with borders
  // 2 and 2 gives 96, width 3 gives 0.
  return TRect{0, 0, std::max(0, Width() - nc_.Left - nc_.Right), std::max(0, Height() - nc_.Top - nc_.Bottom)};
}

// Where the client area starts, in the parent's client coordinates.
TPoint TWinControl::ClientOriginInParent() const { return {Left() + nc_.Left, Top() + nc_.Top}; }

void TWinControl::SetBorderStyle(TBorderStyle style) {
  if (!StoreChanged(border_style_, style)) return;
  RecalcNonClient();
}
void TWinControl::SetCtl3D(bool v) {
  if (!StoreChanged(ctl3d_, v)) return;
  RecalcNonClient();
}

void TWinControl::SetBounds(int left, int top, int width, int height) { TControl::SetBounds(left, top, width, height); }

void TWinControl::ApplyBounds() {
  TRect window{0, 0, Width(), Height()};
  TRect client = window;
  // The handler shrinks client by the border, and nc_ keeps each side's thickness: a 100x50
  // control with a sunken single border gets client {2,2,98,48} and nc_ {2,2,2,2}.
  Perform(WM_NCCALCSIZE, 0, reinterpret_cast<intptr_t>(&client));
  nc_ = TRect{client.Left, client.Top, Width() - client.Right, Height() - client.Bottom};
  QWidget* w = win_->widget;
  // While syncing is set, the widget keeps its geometry; nc_, the native widget and the children
  // are still updated.
  if (!win_->syncing) {
    if (Parent()) {
      TPoint off = Parent()->ClientOffset();
      // A child widget's coordinates include the parent's border, hence the ClientOffset added to
      // Left and Top.
      w->setGeometry(off.X + Left(), off.Y + Top(), Width(), Height());
    } else {
      // A window's Left and Top are its frame's corner, its Width and Height its client size: so
      // move and resize take them (setGeometry would put the client area at the corner). Only a
      // change is passed on, so that a maximised window stays maximised.
      if (w->pos() != QPoint(Left(), Top())) w->move(Left(), Top());
      if (w->size() != QSize(Width(), Height())) w->resize(Width(), Height());
    }
  }
  // The native widget covers exactly the client area.
  if (win_->native)
    win_->native->setGeometry(nc_.Left, nc_.Top, WindowClientRect().Width(), WindowClientRect().Height());
  // Children are placed again because this control's border and offset may have changed.
  for (TControl* c : controls_)
    if (auto* cw = dynamic_cast<TWinControl*>(c)) cw->ApplyBounds();
  win_->dirty = true;
  w->update();
}

void TWinControl::RecalcNonClient() {
  ApplyBounds();
  AlignChildren();
  Invalidate();
}

void TWinControl::Resize() {
  AlignChildren();
  TControl::Resize();
}

void TWinControl::EnableAlign() {
  // The counter never drops below zero, and the alignment deferred meanwhile runs once the last
  // disable is undone.
  if (align_disabled_ > 0) --align_disabled_;
  if (align_disabled_ == 0 && align_pending_) AlignChildren();
}

void TWinControl::Realign() { AlignChildren(); }

void TWinControl::AlignChildren() {
  // While disabled, only the need is recorded for EnableAlign.
  if (align_disabled_ > 0) {
    align_pending_ = true;
    return;
  }
  // Guards against re-entry, since moving children can lead back here; the catch clears the guard
  // so a failed layout does not block every later one.
  if (aligning_) return;
  align_pending_ = false;
  aligning_ = true;
  TRect r = ClientRect();
  try {
    AdjustClientRect(r);
    AlignControls(nullptr, r);
    ResetDockBounds(this);
  } catch (...) {
    aligning_ = false;
    throw;
  }
  aligning_ = false;
}

void TWinControl::AlignControls(TControl* /*control*/, TRect& rect) {
  // Sides are filled in this order, each shrinking the free rect: in a 200x100 client, a top panel
  // of height 20, a bottom one of height 10, a left one of width 30 and a client one end at
  // (0,0,200,20), (0,90,200,10), (0,20,30,70) and (30,20,170,70).
  static constexpr TAlign kOrder[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                                      TAlign::alClient};
  for (TAlign a : kOrder) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    auto key = [a](TControl* c) {
      switch (a) {
        case TAlign::alTop: return c->Top();
        // Top controls go in by rising Top and bottom ones by falling bottom edge, so the one
        // nearest each edge is placed first; ties keep controls_ order.
        case TAlign::alBottom: return -(c->Top() + c->Height());
        case TAlign::alLeft: return c->Left();
        case TAlign::alRight: return -(c->Left() + c->Width());
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) { return key(x) < key(y); });
    for (TControl* c : list) {
      int w = rect.Width(), h = rect.Height();
      switch (a) {
        case TAlign::alTop:
          c->SetBounds(rect.Left, rect.Top, w, c->Height());
          rect.Top += c->Height();
          break;
        case TAlign::alBottom:
          c->SetBounds(rect.Left, rect.Bottom - c->Height(), w, c->Height());
          rect.Bottom -= c->Height();
          break;
        case TAlign::alLeft:
          c->SetBounds(rect.Left, rect.Top, c->Width(), h);
          rect.Left += c->Width();
          break;
        case TAlign::alRight:
          c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), h);
          rect.Right -= c->Width();
          break;
        // The client control takes the rest without shrinking it, so several client controls
        // overlap.
        case TAlign::alClient: c->SetBounds(rect.Left, rect.Top, w, h); break;
        default: break;
      }
    }
  }
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tab_list_;
  const auto it = std::find(list.begin(), list.end(), this);
  // Index in the parent's tab list, or -1 without a parent or outside that list.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!Parent()) return;
  auto& list = Parent()->tab_list_;
  const auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Out-of-range orders are clamped: 99 among three siblings puts it last, a negative order puts
  // it first.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

bool TWinControl::CanFocus() const {
  // Focus needs this control and every ancestor visible and enabled.
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}
bool TWinControl::Focused() const {
  QWidget* f = QApplication::focusWidget();
  // Focus may sit on the native widget rather than the control's own widget.
  return f && (f == win_->widget || (win_->native && f == win_->native));
}
void TWinControl::SetFocus() {
  if (!CanFocus()) return;
  if (win_->native)
    win_->native->setFocus(Qt::OtherFocusReason);
  else
    win_->widget->setFocus(Qt::OtherFocusReason);
}

void TWinControl::Invalidate() {
  QV_GUI_THREAD();
  win_->dirty = true;
  win_->widget->update();
}
// The whole control is repainted; the rect and the erase flag are ignored.
void TWinControl::InvalidateRect(const TRect& /*r*/, bool /*erase*/) { Invalidate(); }
void TWinControl::Update() {
  // Repaints at once, but only while the widget is visible.
  if (win_->widget->isVisible()) win_->widget->repaint();
}

void TWinControl::PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  ::qv::PostMessage(hwnd_, msg, wparam, lparam);
}

void TWinControl::PaintNonClient(TCanvas& whole) { Perform(WM_NCPAINT, 0, reinterpret_cast<intptr_t>(&whole)); }

void TWinControl::PaintTo(TCanvas& canvas, int x, int y) {
  // Origin and clip first cover the whole window for the border, then move to the client area for
  // background and content.
  canvas.SaveState();
  canvas.MoveOrigin(x, y);
  canvas.IntersectClipRect(Rect(0, 0, Width(), Height()));
  PaintNonClient(canvas);
  canvas.MoveOrigin(nc_.Left, nc_.Top);
  canvas.IntersectClipRect(WindowClientRect());
  TCanvas* previous = paint_canvas_;
  // Canvas() hands out this canvas while painting runs; the previous one comes back afterwards,
  // also on an exception, so nested painting of children unwinds correctly.
  paint_canvas_ = &canvas;
  try {
    Perform(WM_ERASEBKGND, reinterpret_cast<uintptr_t>(&canvas), 0);
    Perform(WM_PAINT, reinterpret_cast<uintptr_t>(&canvas), 0);
    // Windowed children come after WM_PAINT, so they cover the windowless ones.
    for (TControl* c : controls_)
      if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible()) w->PaintTo(canvas, w->Left(), w->Top());
  } catch (...) {
    paint_canvas_ = previous;
    canvas.RestoreState();
    throw;
  }
  paint_canvas_ = previous;
  canvas.RestoreState();
}

void TWinControl::PaintWindow(TCanvas& /*canvas*/) {}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<TRect*>(m.LParam);
      // Border width: 2 for a 3D single border, 1 for a flat one, 0 otherwise, matching the rings
      // drawn in WM_NCPAINT.
      int b = border_style_ == TBorderStyle::bsSingle ? (ctl3d_ ? 2 : 1) : 0;
      r->Left += b;
      r->Top += b;
      r->Right -= b;
      r->Bottom -= b;
      return;
    }
    case WM_NCPAINT: {
      if (border_style_ != TBorderStyle::bsSingle) return;
      auto* c = reinterpret_cast<TCanvas*>(m.LParam);
      TRect r = WindowRect();
      // The platform's own edge: sunken 3D, or one dark line.
      c->Pen().Style = TPenStyle::psSolid;
      c->Pen().Width = 1;
      // Each ring draws the left and top edges in ul and the right and bottom ones in lr, then
      // moves one pixel inwards.
      auto ring = [&](TColor ul, TColor lr) {
        c->Pen().Color = ul;
        c->MoveTo(r.Left, r.Bottom - 1);
        c->LineTo(r.Left, r.Top);
        c->LineTo(r.Right - 1, r.Top);
        c->Pen().Color = lr;
        c->LineTo(r.Right - 1, r.Bottom - 1);
        c->LineTo(r.Left, r.Bottom - 1);
        InflateRect(r, -1, -1);
      };
      if (ctl3d_) {
        ring(clBtnShadow, clBtnHighlight);
        ring(cl3DDkShadow, cl3DLight);
      } else {
        ring(clWindowFrame, clWindowFrame);
      }
      return;
    }
    case WM_ERASEBKGND: {
      auto* c = reinterpret_cast<TCanvas*>(m.WParam);
      c->Brush().Style = TBrushStyle::bsSolid;
      c->Brush().Color = Color();
      c->FillRect(WindowClientRect());
      // A nonzero result marks the background as erased.
      m.Result = 1;
      return;
    }
    case WM_PAINT: {
      auto* c = reinterpret_cast<TCanvas*>(m.WParam);
      PaintWindow(*c);
      for (TControl* child : controls_) {
        // Only windowless children are painted here; windowed ones are handled by PaintTo.
        if (dynamic_cast<TWinControl*>(child) || !child->Visible()) continue;
        child->PaintTo(*c, child->Left(), child->Top());
      }
      PaintDockSite(this, *c);
      return;
    }
    case WM_SIZE: AlignChildren(); return;
    case WM_KEYDOWN: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      const auto shift = static_cast<TShiftState>(m.LParam);
      // A previewing form sees the key first and may zero it, which keeps the control's own
      // KeyDown from running; Result returns the key that is left.
      if (TWinControl* form = PreviewingForm()) form->KeyDown(key, shift);
      if (key) KeyDown(key, shift);
      m.Result = key;
      return;
    }
    case WM_KEYUP: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      const auto shift = static_cast<TShiftState>(m.LParam);
      if (TWinControl* form = PreviewingForm()) form->KeyUp(key, shift);
      if (key) KeyUp(key, shift);
      m.Result = key;
      return;
    }
    case WM_CHAR: {
      char ch = static_cast<char>(m.WParam);
      // Works as in WM_KEYDOWN: the form may clear the character before the control gets it.
      if (TWinControl* form = PreviewingForm()) form->KeyPress(ch);
      if (ch) KeyPress(ch);
      m.Result = static_cast<unsigned char>(ch);
      return;
    }
    case CM_ENTER: CMEnter(m); return;
    case CM_EXIT: CMExit(m); return;
    // Deletes the component whose pointer arrives in WParam.
    case CM_RELEASE: delete reinterpret_cast<TComponent*>(m.WParam); return;
    default: TControl::WndProc(m);
  }
}

TWinControl* TWinControl::PreviewingForm() const {
  TForm* form = GetParentForm(this);
  // Null when the control is the form itself, so the form never gets a key twice.
  return form && form != this && form->KeyPreview() ? form : nullptr;
}

void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}
void TWinControl::CMEnter(TMessage&) {
  if (OnEnter) OnEnter(this);
}
void TWinControl::CMExit(TMessage&) {
  if (OnExit) OnExit(this);
}
void TWinControl::CMEnabledChanged(TMessage&) {
  win_->widget->setEnabled(Enabled());
  Invalidate();
}
void TWinControl::CMVisibleChanged(TMessage&) {
  // Only a child's widget follows Visible here; a top-level widget is left as it is.
  if (Parent()) win_->widget->setVisible(Visible());
}
void TWinControl::CMDialogChar(TMessage& m) {
  // What the user cannot see or use takes no letter: a hidden page, a disabled group.
  std::vector<TControl*> list = controls_;
  for (TControl* c : list) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end() || !c->Visible() || !c->Enabled()) continue;
    c->WndProc(m);
    if (m.Result != 0) return;
  }
}

// ---------------------------------------------------------------------------------------------
TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

TCanvas& TCustomControl::Canvas() {
  // While painting, the paint canvas is returned; otherwise the buffer canvas, cleared of clips,
  // with its origin at the client area and clipped to it.
  if (PaintCanvas()) return *PaintCanvas();
  TCanvas& c = ControlCanvas(this);
  c.ResetClip();
  c.SetOrigin(ClientOffset());
  c.IntersectClipRect(WindowClientRect());
  return c;
}

void TCustomControl::PaintWindow(TCanvas& /*canvas*/) { Paint(); }

TCanvas& ControlCanvas(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  // A control that is not windowed is treated as a TGraphicControl with its own canvas.
  if (!w) return static_cast<TGraphicControl*>(control)->Canvas();
  TWinControlImpl& impl = w->Impl();
  // The buffer is at least 1x1, so a control of width 0 gets a buffer of width 1; a new size
  // recreates it filled with the control's colour.
  QSize size(std::max(1, w->Width()), std::max(1, w->Height()));
  if (impl.buffer.size() != size) {
    impl.buffer = QImage(size, QImage::Format_RGB32);
    impl.buffer.fill(ToQColor(w->Color()));
    impl.dirty = true;
  }
  // Schedules a repaint, since the caller is about to draw into the buffer.
  impl.widget->update();
  return *impl.canvas;
}

}  // namespace qv
