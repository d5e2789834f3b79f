/*
 * Implements a panel docked to an edge of its parent, with a size bar on its inner edge. The bar's
 * rectangle follows Align and the bar width; ClientRect and PaintRect leave room for it; the hot
 * spot centred on the bar is recomputed whenever the bar is. A left press on the bar starts a
 * drag. MouseMove follows the drag, clamped by ClampBarPosition to the parent's free area and the
 * two margins, and either toggles a drag image or resizes live. MouseUp or Escape ends the drag. A
 * hot-spot click toggles between collapsing to the bar and restoring the remembered size, and the
 * dock manager keeps client frames, grabbers and close boxes clear of the bar.
 */
#include "controls/sty_size_panel.h"

#include <algorithm>

#include "controls/gradients.h"
#include "controls/sty_messages.h"
#include "controls/sty_round.h"
#include "platform/gui/drag_image.h"

namespace qv {

// A new panel is borderless, theme-aware and aligned left, so its bar is a vertical strip on its
// right edge.
TStyCustomSizePanel::TStyCustomSizePanel(TComponent* owner) : TStyCustomPanel(owner) {
  SetBorderOuter(TFrameStyleEx::fsNone);
  SetThemeAware(true);
  SetAlign(TAlign::alLeft);
}

// Only the four edge alignments have a bar. Any other alignment gets an empty bar rectangle and no
// clamping.
bool TStyCustomSizePanel::EdgeAligned() const {
  switch (Align()) {
    case TAlign::alTop:
    case TAlign::alBottom:
    case TAlign::alLeft:
    case TAlign::alRight: return true;
    default: return false;
  }
}

// The bar lies on the edge facing the parent's interior. It is size_bar_width_ wide, plus one
// pixel when the panel is a dock site, e.g. a 200-wide alLeft panel with width 4 and no docking
// gets Rect(196, 0, 200, h). Recomputing the hot spot here keeps it in step for every caller.
void TStyCustomSizePanel::GetSizeBarRect(TRect& r) {
  const int w = Width(), h = Height(), sbw = size_bar_width_;
  const int d = DockSite() ? 1 : 0;
  switch (Align()) {
    case TAlign::alTop: r = Rect(0, h - sbw - d, w, h); break;
    case TAlign::alBottom: r = Rect(0, 0, w, d + sbw); break;
    case TAlign::alLeft: r = Rect(w - sbw - d, 0, w, h); break;
    case TAlign::alRight: r = Rect(0, 0, d + sbw, h); break;
    default: r = TRect{}; break;
  }
  UpdateHotSpotRect(r);
}

// Removes the bar plus one pixel from the bar's side, e.g. a bar width of 4 trims 5 pixels.
TRect TStyCustomSizePanel::ClientRect() const {
  TRect r = TStyCustomPanel::ClientRect();
  const int room = size_bar_width_ + 1;
  switch (Align()) {
    case TAlign::alTop: r.Bottom -= room; break;
    case TAlign::alBottom: r.Top += room; break;
    case TAlign::alLeft: r.Right -= room; break;
    case TAlign::alRight: r.Left += room; break;
    default: break;
  }
  return r;
}

// Trimmed by the bar width alone, one pixel less than ClientRect.
TRect TStyCustomSizePanel::PaintRect() const {
  TRect r = TStyCustomPanel::PaintRect();
  switch (Align()) {
    case TAlign::alTop: r.Bottom -= size_bar_width_; break;
    case TAlign::alBottom: r.Top += size_bar_width_; break;
    case TAlign::alLeft: r.Right -= size_bar_width_; break;
    case TAlign::alRight: r.Left += size_bar_width_; break;
    default: break;
  }
  return r;
}

// Subtracts every edge-aligned sibling from the parent's client area, this panel included, in
// control order. alNone and alClient controls take no room.
void TStyCustomSizePanel::GetFreeArea(TRect& rect) const {
  if (!Parent()) throw Exception("No parent specified");
  rect = Parent()->ClientRect();
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    const TControl* c = Parent()->Controls(i);
    switch (c->Align()) {
      case TAlign::alTop: rect.Top += c->Height(); break;
      case TAlign::alBottom: rect.Bottom -= c->Height(); break;
      case TAlign::alLeft: rect.Left += c->Width(); break;
      case TAlign::alRight: rect.Right -= c->Width(); break;
      default: break;
    }
  }
}

// GetFreeArea has already removed this panel, so the panel's own size is added back. For example,
// an alTop panel at Top 0 with the free area ending at 300 can reach 300.
int TStyCustomSizePanel::GetAvailableExtent() const {
  TRect f;
  GetFreeArea(f);
  switch (Align()) {
    case TAlign::alTop: return f.Bottom - Top();
    case TAlign::alBottom: return f.Height() + Height();
    case TAlign::alLeft: return f.Right - Left();
    case TAlign::alRight: return f.Width() + Width();
    default: return 0;
  }
}

// Positions are along the bar's axis in panel coordinates. For left and top panels, the lower
// bound keeps margin_min_ plus the bar, and the upper bound leaves margin_max_ of free area
// beyond. For right and bottom panels the roles swap sides. For example, an alLeft panel at 0 with
// margins 10 and 20, bar 4 and free area ending at 500 clamps to [15, 480]. The upper bound is
// applied last, so it wins when the bounds cross.
void TStyCustomSizePanel::ClampBarPosition(int& p) const {
  if (!EdgeAligned()) return;
  TRect f;
  GetFreeArea(f);
  const int sbw = size_bar_width_;
  int lower, upper;
  switch (Align()) {
    case TAlign::alTop:
      lower = margin_min_ + sbw + 1;
      upper = f.Bottom - margin_max_ - Top();
      break;
    case TAlign::alBottom:
      lower = f.Top + margin_max_ - Top();
      upper = Height() - margin_min_ - sbw - 1;
      break;
    case TAlign::alLeft:
      lower = margin_min_ + sbw + 1;
      upper = f.Right - margin_max_ - Left();
      break;
    // EdgeAligned has already left only alRight for this branch.
    default:  // alRight
      lower = f.Left + margin_max_ - Left();
      upper = Width() - margin_min_ - sbw - 1;
      break;
  }
  p = std::max(p, lower);
  p = std::min(p, upper);
}

// A panel is never sized below its bar, however small its parent is.
void TStyCustomSizePanel::ResizeTo(int size) {
  size = std::max(size, size_bar_width_ + 1);
  // A vertical bar sets the width; a horizontal one sets the height.
  if (VerticalBar())
    SetWidth(size);
  else
    SetHeight(size);
}

// Realign lets the parent lay the panel out on its new edge, and Invalidate repaints the bar on
// its new side.
void TStyCustomSizePanel::SetAlign(TAlign align) {
  TStyCustomPanel::SetAlign(align);
  Realign();
  Invalidate();
}

// Both margins are kept at zero or more. With a parent and an edge alignment, the margin being set
// shrinks until the pair fits the available extent, e.g. extent 300, max 250 and new min 100 give
// a min of 50. Without a parent no fit is enforced, since GetFreeArea would raise.
void TStyCustomSizePanel::SetMarginMin(int v) {
  margin_min_ = std::max(v, 0);
  margin_max_ = std::max(margin_max_, 0);
  if (Parent() && EdgeAligned()) {
    const int avail = GetAvailableExtent();
    if (margin_min_ + margin_max_ > avail) margin_min_ = std::max(0, avail - margin_max_);
  }
}

// The mirror of SetMarginMin, where the max margin gives way, e.g. extent 300, min 250 and new max
// 100 give a max of 50.
void TStyCustomSizePanel::SetMarginMax(int v) {
  margin_max_ = std::max(v, 0);
  margin_min_ = std::max(margin_min_, 0);
  if (Parent() && EdgeAligned()) {
    const int avail = GetAvailableExtent();
    if (margin_min_ + margin_max_ > avail) margin_max_ = std::max(0, avail - margin_min_);
  }
}

// Widths below 1 become 1. A real change re-lays out the panel, because ClientRect depends on the
// width.
void TStyCustomSizePanel::SetSizeBarWidth(TSizeBarWidth v) {
  v = std::max(v, 1);
  if (v == size_bar_width_) return;
  size_bar_width_ = v;
  Realign();
  Invalidate();
}

void TStyCustomSizePanel::SetSizeBarStyle(TSplitterStyle v) {
  if (v == size_bar_style_) return;
  size_bar_style_ = v;
  // Non-standard styles raise the bar to at least 6 pixels, through SetSizeBarWidth so that the
  // re-layout runs.
  if (v != TSplitterStyle::ssStandard && size_bar_width_ < 6) SetSizeBarWidth(6);
  Invalidate();
}

void TStyCustomSizePanel::SetHotSpotVisible(bool v) {
  if (v == hot_spot_visible_) return;
  hot_spot_visible_ = v;
  // Showing the hot spot raises the bar to at least 7 pixels. Hiding it clears the collapsed flag
  // but does not resize the panel.
  if (v && size_bar_width_ < 7) SetSizeBarWidth(7);
  if (!v) hot_spot_closed_ = false;
  Invalidate();
}

QV_STY_REPAINT_SETTER(TStyCustomSizePanel, HotSpotHighlight, TColor, hot_spot_highlight_)
QV_STY_REPAINT_SETTER(TStyCustomSizePanel, HotSpotSizePercent, int, hot_spot_size_percent_)
QV_STY_REPAINT_SETTER(TStyCustomSizePanel, GradientColorAdjustment, int, gradient_color_adjustment_)
QV_STY_REPAINT_SETTER(TStyCustomSizePanel, GradientPath, TStyGroupBarGradientPath, gradient_path_)
QV_STY_REPAINT_SETTER(TStyCustomSizePanel, UseGradients, bool, use_gradients_)

void TStyCustomSizePanel::UpdateHotSpotRect(const TRect& bar) {
  // The hot spot takes hot_spot_size_percent_ of the bar's length, rounded half-even and then
  // forced even so that it splits equally around the middle. For example, 40% of a 300-high bar is
  // 120, spanning Top+90 to Top+210.
  if (VerticalBar()) {
    const int len = 2 * (RoundHalfEven(hot_spot_size_percent_ / 100.0 * bar.Height()) / 2);
    const int mid = bar.Top + bar.Height() / 2;
    hot_spot_rect_ = Rect(bar.Left, mid - len / 2, bar.Right, mid + len / 2);
  } else {
    const int len = 2 * (RoundHalfEven(hot_spot_size_percent_ / 100.0 * bar.Width()) / 2);
    const int mid = bar.Left + bar.Width() / 2;
    hot_spot_rect_ = Rect(mid - len / 2, bar.Top, mid + len / 2, bar.Bottom);
  }
}

// In real-time mode the panel itself moves, so no image is drawn. The image is the size of the
// bar: for top and left panels it ends at p, for bottom and right it starts just after p. The
// callers draw it twice at each position, once to show it and once on the next move or release.
void TStyCustomSizePanel::DrawDragBar(int p) {
  if (real_time_drag_) return;
  TRect bar;
  GetSizeBarRect(bar);
  const int sbw = size_bar_width_;
  TPoint at;
  switch (Align()) {
    case TAlign::alTop: at = {0, p - sbw}; break;
    case TAlign::alBottom: at = {0, p + 1}; break;
    case TAlign::alLeft: at = {p - sbw, 0}; break;
    case TAlign::alRight: at = {p + 1, 0}; break;
    default: return;
  }
  ToggleDragImage(this, Bounds(at.X, at.Y, bar.Width(), bar.Height()));
}

void TStyCustomSizePanel::Paint() {
  TStyCustomPanel::Paint();
  PaintSizeBar();
}

void TStyCustomSizePanel::PaintSizeBar() {
  TRect bar;
  GetSizeBarRect(bar);
  // An alignment with no bar gives an empty rectangle, so nothing is painted.
  if (bar.IsEmpty()) return;
  TCanvas& c = Canvas();
  TColor color = Color();
  // With gradients and the group-bar style, the fill grows one pixel into the panel on left, right
  // and bottom bars. The bottom bar uses the colour lightened by gradient_color_adjustment_, and
  // only left and right bars get the shade.
  const bool group = use_gradients_ && size_bar_style_ == TSplitterStyle::ssGroupBar;
  if (group) {
    switch (Align()) {
      case TAlign::alLeft: bar.Right += 1; break;
      case TAlign::alRight: bar.Left -= 1; break;
      case TAlign::alBottom:
        bar.Top -= 1;
        color = LightenColor(Color(), gradient_color_adjustment_);
        break;
      default: break;
    }
  }
  c.Pen().Style = TPenStyle::psClear;
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = color;
  // The fill reaches one pixel past the bar's right and bottom.
  c.FillRect(Rect(bar.Left, bar.Top, bar.Right + 1, bar.Bottom + 1));
  c.Pen().Style = TPenStyle::psSolid;
  PaintSplitterBarStrips(c, bar, VerticalBar(), size_bar_style_, color);
  if (group && (Align() == TAlign::alLeft || Align() == TAlign::alRight))
    PaintGroupBarShade(c, bar, ThemeAware(), gradient_path_, Color(), gradient_color_adjustment_);
  // hot_spot_normal_ is false while the mouse is over the hot spot, which draws it highlighted.
  if (hot_spot_visible_) DrawHotSpot(!hot_spot_normal_);
}

void TStyCustomSizePanel::DrawHotSpot(bool highlighted) {
  const TRect hs = hot_spot_rect_;
  if (hs.IsEmpty()) return;
  TCanvas& c = Canvas();
  // A shadow frame is drawn round the hot spot. r is the area inside the frame; it is filled, then
  // lit on its left and top.
  TRect r = PaintSides(c, hs, clBtnShadow, sdAllSides, clBtnShadow);
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = highlighted ? hot_spot_highlight_ : clBtnFace;
  c.FillRect(r);
  PaintSides(c, r, clBtnHighlight, SideBit(TSide::sdLeft) | SideBit(TSide::sdTop), clNone);
  c.Pen().Style = TPenStyle::psSolid;
  c.Pen().Color = clHighlight;
  c.Brush().Color = clHighlight;
  const bool open = !hot_spot_closed_;
  if (VerticalBar()) {
    const int m = hs.Left + hs.Width() / 2;
    // When open, the arrows point toward the panel's edge; when closed, they point away. For
    // example, an open alLeft panel gets s = -1, with arrows pointing left.
    const bool left = (open && Align() == TAlign::alLeft) || (!open && Align() == TAlign::alRight);
    const int s = left ? -1 : 1;
    // Two arrows are drawn, one 6 pixels in from one end and one 10 pixels in from the other.
    for (int y : {hs.Top + 6, hs.Bottom - 10}) c.Polygon({{m + s, y + 2}, {m - s, y}, {m - s, y + 4}});
    // A dotted grip runs every 3 pixels, starting 15 pixels in, but only when the hot spot is at
    // least 32 long. For example, a length of 120 gives e from 0 to 29, which is 30 dots.
    for (int e = 0; e <= (hs.Height() - 32) / 3 && hs.Height() >= 32; ++e) {
      c.SetPixel(m, hs.Top + 15 + 3 * e, clHighlightText);
      c.SetPixel(m + 1, hs.Top + 16 + 3 * e, clHighlight);
    }
  } else {
    const int m = hs.Top + hs.Height() / 2;
    const bool up = (open && Align() == TAlign::alTop) || (!open && Align() == TAlign::alBottom);
    const int s = up ? -1 : 1;
    for (int x : {hs.Left + 6, hs.Right - 10}) c.Polygon({{x + 2, m + s}, {x, m - s}, {x + 4, m - s}});
    for (int e = 0; e <= (hs.Width() - 32) / 3 && hs.Width() >= 32; ++e) {
      c.SetPixel(hs.Left + 15 + 3 * e, m, clHighlightText);
      c.SetPixel(hs.Left + 16 + 3 * e, m + 1, clHighlight);
    }
  }
}

void TStyCustomSizePanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TStyCustomPanel::MouseDown(button, shift, x, y);
  TRect bar;
  GetSizeBarRect(bar);
  const TPoint p{x, y};
  // Only a left press inside the bar starts anything. A locked bar still accepts a press on the
  // hot spot.
  if (button != TMouseButton::mbLeft || !bar.Contains(p)) return;
  const bool on_hot_spot = hot_spot_visible_ && hot_spot_rect_.Contains(p);
  if (lock_bar_ && !on_hot_spot) return;
  // Focus is taken only for image drags, where KeyDown's Escape can cancel the drag.
  if (!real_time_drag_) SetFocus();
  SetMouseCapture(true);
  dragging_ = true;
  hot_spot_pressed_ = on_hot_spot;
  start_width_ = Width();
  start_height_ = Height();
  // drag_offset_ and drag_start_ make MouseMove's n equal drag_start_ plus the mouse's travel
  // since the press. drag_start_ is the panel's size for left and top panels and 0 for right and
  // bottom.
  drag_offset_ = Along(x, y) - (VerticalBar() ? start_width_ : start_height_) / 2;
  drag_start_ = Align() == TAlign::alLeft ? Width() : Align() == TAlign::alTop ? Height() : 0;
  // The first image is drawn at the start position, which last_drag_ keeps for the next erase.
  DrawDragBar(drag_start_);
  last_drag_ = drag_start_;
}

void TStyCustomSizePanel::MouseMove(TShiftState shift, int x, int y) {
  TStyCustomPanel::MouseMove(shift, x, y);
  // When no drag is running, a split cursor shows over an unlocked edge bar. hot_spot_normal_
  // flips as the mouse enters or leaves the hot spot, and only the hot spot's rectangle is
  // repainted.
  if (!dragging_) {
    TRect bar;
    GetSizeBarRect(bar);
    const TPoint p{x, y};
    const bool over_bar = EdgeAligned() && !lock_bar_ && bar.Contains(p);
    SetCursor(!over_bar ? crDefault : VerticalBar() ? crHSplit : crVSplit);
    const bool on = hot_spot_visible_ && hot_spot_rect_.Contains(p);
    if (on == hot_spot_normal_) {
      hot_spot_normal_ = !on;
      InvalidateRect(hot_spot_rect_, false);
    }
    return;
  }
  // Pressing the hot spot of a locked bar never moves the bar.
  if (hot_spot_pressed_ && lock_bar_) return;
  const int half = (VerticalBar() ? start_width_ : start_height_) / 2;
  // For example, a press at x 197 on a 200-wide alLeft panel gives drag_offset_ 97. Moving to 230
  // then gives n = 230 + 200 - 100 - 97 = 233, which is 200 plus the 33 travelled.
  int n = Along(x, y) + drag_start_ - half - drag_offset_;
  ClampBarPosition(n);
  // An unchanged clamped position draws nothing, so moving past a limit adds no redraws.
  if (n == last_drag_) return;
  // A move away from the panel's edge grows the panel and clears the collapsed flag. Any real move
  // also cancels the hot-spot press, so the release no longer counts as a click.
  const bool grows = (Align() == TAlign::alTop || Align() == TAlign::alLeft) ? n > last_drag_ : n < last_drag_;
  if (grows) hot_spot_closed_ = false;
  hot_spot_pressed_ = false;
  DrawDragBar(last_drag_);
  DrawDragBar(n);
  // A live drag resizes on every move. Left and top panels take n plus bar_gap_ as their size;
  // right and bottom panels subtract n from their current size.
  if (real_time_drag_) {
    switch (Align()) {
      case TAlign::alTop: ResizeTo(n + bar_gap_); break;
      case TAlign::alBottom: ResizeTo(drag_start_ + Height() - n - bar_gap_); break;
      case TAlign::alLeft: ResizeTo(n + bar_gap_); break;
      case TAlign::alRight: ResizeTo(drag_start_ + Width() - n - bar_gap_); break;
      default: break;
    }
  }
  last_drag_ = n;
}

void TStyCustomSizePanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TStyCustomPanel::MouseUp(button, shift, x, y);
  // Acts only on a running drag, released with the left button or while the hot spot is still
  // pressed.
  if (!dragging_ || (button != TMouseButton::mbLeft && !hot_spot_pressed_)) return;
  dragging_ = false;
  SetMouseCapture(false);
  // An image drag erases its last image and applies the size once. For example, a 200-high bottom
  // panel released at -30 becomes 230.
  if (!real_time_drag_) {
    DrawDragBar(last_drag_);
    switch (Align()) {
      case TAlign::alTop:
      case TAlign::alLeft: ResizeTo(last_drag_); break;
      case TAlign::alBottom: ResizeTo(drag_start_ + Height() - last_drag_); break;
      case TAlign::alRight: ResizeTo(drag_start_ + Width() - last_drag_); break;
      default: break;
    }
  }
  // A click needs both the press and the release on the hot spot with no real move between them.
  if (hot_spot_pressed_ && hot_spot_rect_.Contains(Point(x, y))) HotSpotClick();
  hot_spot_pressed_ = false;
}

void TStyCustomSizePanel::KeyDown(uint16_t& key, TShiftState shift) {
  // Escape erases the image and ends the drag without resizing, and the key is not passed on. In
  // real-time mode the size already applied stays.
  if (key == VK_ESCAPE && dragging_) {
    dragging_ = false;
    SetMouseCapture(false);
    DrawDragBar(last_drag_);
    return;
  }
  TStyCustomPanel::KeyDown(key, shift);
}

void TStyCustomSizePanel::HotSpotClick() {
  hot_spot_closed_ = !hot_spot_closed_;
  if (hot_spot_closed_) {
    hot_spot_position_ = VerticalBar() ? Width() : Height();
    // Collapsing stores the current size and shrinks the panel to the bar plus one pixel, adding
    // margin_min_ unless margins are ignored. For example, bar 7 and min 10 give 18.
    ResizeTo(hot_spot_ignore_margins_ ? size_bar_width_ + 1 : margin_min_ + size_bar_width_ + 1);
  } else {
    int p = hot_spot_position_;
    // On reopening, the stored size is clamped only for left and top panels, where the bar
    // position equals the size.
    if (Align() == TAlign::alTop || Align() == TAlign::alLeft) ClampBarPosition(p);
    ResizeTo(p);
  }
  if (OnHotSpotClick) OnHotSpotClick(this);
}

void TStyCustomSizePanel::WndProc(TMessage& m) {
  // When the mouse leaves, a highlighted hot spot returns to normal, except during a hot-spot
  // press on a locked bar.
  if (m.Msg == CM_MOUSELEAVE && hot_spot_visible_ && !hot_spot_normal_ && !(hot_spot_pressed_ && lock_bar_)) {
    hot_spot_normal_ = true;
    InvalidateRect(hot_spot_rect_, false);
  }
  TStyCustomPanel::WndProc(m);
}

std::unique_ptr<TDockTree> TStyCustomSizePanel::CreateDockManager() {
  // Double buffering is switched on before the size panel's dock manager takes over.
  SetDoubleBuffered(true);
  return std::make_unique<TStySizePanelDockManager>(this);
}

// ---------------------------------------------------------------------------------------------
TStySizePanelDockManager::TStySizePanelDockManager(TStyCustomSizePanel* panel)
    : TStyPanelDockManager(panel), size_panel_(panel) {}

bool TStySizePanelDockManager::WithCaptions() const {
  // Captions are drawn only when the panel shows dock client captions and is edge-aligned.
  if (!size_panel_->ShowDockClientCaptions()) return false;
  switch (size_panel_->Align()) {
    case TAlign::alTop:
    case TAlign::alBottom:
    case TAlign::alLeft:
    case TAlign::alRight: return true;
    default: return false;
  }
}

void TStySizePanelDockManager::PositionDockRect(TControl* client, TControl* drop_control, TAlign align,
                                                TRect& dock_rect) {
  TStyPanelDockManager::PositionDockRect(client, drop_control, align, dock_rect);
  // Right and bottom panels have the bar at their start, so the dock rectangle is pushed past it.
  if (size_panel_->Align() == TAlign::alRight) dock_rect.Left += size_panel_->SizeBarWidth();
  if (size_panel_->Align() == TAlign::alBottom) dock_rect.Top += size_panel_->SizeBarWidth();
}

void TStySizePanelDockManager::PaintSite(TCanvas& canvas) {
  // A collapsed panel paints nothing of its site. Otherwise the bar is painted first, then a frame
  // for each visible client whose parent is this panel.
  if (size_panel_->HotSpotClosed()) return;
  size_panel_->PaintSizeBar();
  for (TControl* c : Clients()) {
    if (!c->Visible() || c->Parent() != size_panel_) continue;
    TRect zone;
    GetControlBounds(c, zone);
    PaintDockFrame(canvas, c, FrameOf(zone));
  }
}

TRect TStySizePanelDockManager::FrameOf(const TRect& zone) const {
  TRect r = zone;
  const int sbw = size_panel_->SizeBarWidth();
  if (size_panel_->Align() == TAlign::alRight) {
    r.Left -= sbw;
    r.Right += sbw;
  } else if (size_panel_->Align() == TAlign::alBottom) {
    r.Top -= sbw;
    r.Bottom += sbw;
  }
  return r;
}

// The close box sits in the grabber's corner. It is top-left for top and bottom panels, below the
// bar for bottom ones. It is top-right for left and right panels, left of the bar for right ones.
// It is 12 pixels tall for top and bottom panels and 11 for left and right.
TRect TStySizePanelDockManager::CloseBoxIn(const TRect& f) const {
  const int g = GrabberSize(), sbw = size_panel_->SizeBarWidth();
  switch (size_panel_->Align()) {
    case TAlign::alTop: return Rect(f.Left + 1, f.Top + 1, f.Left + g - 1, f.Top + 13);
    case TAlign::alBottom: return Rect(f.Left + 1, f.Top + sbw + 1, f.Left + g - 1, f.Top + sbw + 13);
    case TAlign::alLeft: return Rect(f.Right - g - 1, f.Top + 1, f.Right - 1, f.Top + 12);
    default: return Rect(f.Right - g - 1 - sbw, f.Top + 1, f.Right - 1 - sbw, f.Top + 12);
  }
}

TRect TStySizePanelDockManager::CloseButtonRect(TControl* control, const TRect& zone) const {
  // Without captions, the base placement is used unchanged.
  if (!WithCaptions()) return TStyPanelDockManager::CloseButtonRect(control, zone);
  return CloseBoxIn(FrameOf(zone));
}

void TStySizePanelDockManager::PaintDockFrame(TCanvas& canvas, TControl* control, const TRect& f) {
  if (!WithCaptions()) {
    TStyPanelDockManager::PaintDockFrame(canvas, control, f);
    return;
  }
  const int g = GrabberSize(), sbw = size_panel_->SizeBarWidth();
  // Top and bottom panels get a vertical grabber down the frame's left side. Left and right panels
  // get a horizontal one across its top, with the caption point moved past the bar on right
  // panels.
  switch (size_panel_->Align()) {
    case TAlign::alTop:
      DrawVerticalGrabber(canvas, control, Rect(f.Left, f.Top, f.Left + g, f.Bottom), CloseBoxIn(f));
      break;
    case TAlign::alBottom:
      // Below the bar.
      DrawVerticalGrabber(canvas, control, Rect(f.Left, f.Top + sbw, f.Left + g, f.Bottom), CloseBoxIn(f));
      break;
    case TAlign::alLeft:
      DrawHorizontalGrabber(canvas, control, Rect(f.Left, f.Top, f.Right, f.Top + g), Point(f.Left + 2, f.Top),
                            CloseBoxIn(f));
      break;
    default:
      DrawHorizontalGrabber(canvas, control, Rect(f.Left, f.Top, f.Right, f.Top + g), Point(f.Left + 2 + sbw, f.Top),
                            CloseBoxIn(f));
      break;
  }
}

}  // namespace qv
