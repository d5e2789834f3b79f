/*
 * Paints a framed panel: outer and inner frames, an optional grid, and a caption placed in the
 * area the frames leave free. ContentRect is the one measure of frame room, and alignment, dock
 * layout and the partial repaint on resize all use it. When the panel is disabled, enabled_states_
 * records each child's state so that re-enabling can restore it, and ControlChange drops the
 * entries of children that leave. A bound frame controller pushes its style and colours through
 * ControllerChanged, and the dock manager draws caption grabbers for docked clients. The group box
 * paints its own frame and caption unless its style is gsCustom, and the spacer draws a groove
 * along its longer side.
 */
#include "controls/sty_panel.h"

#include "controls/sty_messages.h"

#include <algorithm>

#include "controls/gradients.h"
#include "platform/rtl/store_changed.h"

namespace qv {

namespace {
// Gives the pixels one frame style takes on each framed side: fsNone 0, fsFlat 1, fsStatus and
// fsPopup the bevel width, and any other style 2. For example, an fsRaised outer frame with an
// fsFlat inner frame leaves 2 + 1 = 3 pixels per side.
int FrameRoom(TFrameStyleEx style, int bevel_width) {
  switch (style) {
    case TFrameStyleEx::fsNone: return 0;
    case TFrameStyleEx::fsFlat: return 1;
    case TFrameStyleEx::fsStatus:
    case TFrameStyleEx::fsPopup: return bevel_width;
    default: return 2;
  }
}
}  // namespace

TStyCustomPanel::TStyCustomPanel(TComponent* owner) : TCustomPanel(owner) {
  // Turns off the base panel's bevel, since the frames here come from border_outer_ and
  // border_inner_.
  SetBevelOuter(TPanelBevel::bvNone);
  // Seeds the remembered size so that the first WM_WINDOWPOSCHANGED compares against the size the
  // panel was created with.
  last_width_ = Width();
  last_height_ = Height();
}

TStyCustomPanel::~TStyCustomPanel() {
  BeginDestroy();
  // Leaves the frame controller's list, if a controller is bound, before the panel goes.
  if (frame_controller_) frame_controller_->UnregisterControl(this);
}

// Example: rect 0,0,100,50 with BorderWidth 2 and include_border_width true gives 2,2,98,48. With
// an fsRaised outer frame (2), no inner frame (0), and only the left and top sides framed, the
// result is 4,4,98,48. Sides without a frame keep their edge.
TRect TStyCustomPanel::ContentRect(const TRect& rect, bool include_border_width) const {
  TRect r = rect;
  if (include_border_width) InflateRect(r, -BorderWidth(), -BorderWidth());
  int room = FrameRoom(border_outer_, BevelWidth()) + FrameRoom(border_inner_, BevelWidth());
  if (HasSide(border_sides_, TSide::sdLeft)) r.Left += room;
  if (HasSide(border_sides_, TSide::sdTop)) r.Top += room;
  if (HasSide(border_sides_, TSide::sdRight)) r.Right -= room;
  if (HasSide(border_sides_, TSide::sdBottom)) r.Bottom -= room;
  return r;
}

TPoint TStyCustomPanel::CursorClientPos() const { return ScreenToClient(CursorPos()); }

// Falls back to the panel's own colour when there is no parent, so frame painting always has a
// colour to blend with.
TColor TStyCustomPanel::ParentColorValue() const { return Parent() ? Parent()->Color() : Color(); }

void TStyCustomPanel::Paint() {
  TCanvas& c = Canvas();
  // The frames are painted first, and the call returns the area inside them. All later fill, grid
  // and caption drawing stays within that area.
  TRect r = PaintControlBorders(c, PaintRect(), border_outer_, border_inner_, BorderWidth(), border_sides_,
                                BevelWidth(), border_color_, border_highlight_, border_shadow_, flat_color_,
                                flat_color_adjustment_, Color(), ParentColorValue(), transparent_);
  // A transparent panel leaves the fill out, so the parent background painted under WM_ERASEBKGND
  // shows through.
  if (!transparent_) {
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = Color();
    c.FillRect(r);
  }
  if (show_grid_) DrawGrid(r);
  // A clear brush makes DrawText leave the fill and grid under the text untouched. The brush is
  // set back to solid afterwards for later painting.
  c.Brush().Style = TBrushStyle::bsClear;
  DrawCaption(r);
  c.Brush().Style = TBrushStyle::bsSolid;
  // The handler runs last, so anything it draws lies over the frame, grid and caption.
  if (OnPaint) OnPaint(this);
}

void TStyCustomPanel::DrawGrid(const TRect& r) {
  TCanvas& c = Canvas();
  // A grid size of 0 gives no lines on that axis and avoids dividing by zero. Example: a width of
  // 100 with size 8 gives 12 columns, at x = Left+7, Left+15 … Left+95.
  int cols = grid_x_size_ ? r.Width() / grid_x_size_ : 0;
  int rows = grid_y_size_ ? r.Height() / grid_y_size_ : 0;
  c.Pen().Color = grid_color_;
  // gsDots marks only the crossing points of the columns and rows, one pixel each.
  if (grid_style_ == TStyGridStyle::gsDots) {
    for (int i = 1; i <= cols; ++i)
      for (int j = 1; j <= rows; ++j)
        c.SetPixel(r.Left + i * grid_x_size_ - 1, r.Top + j * grid_y_size_ - 1, grid_color_);
    return;
  }
  bool solid = grid_style_ == TStyGridStyle::gsSolidLines;
  for (int i = 1; i <= cols; ++i) {
    int x = r.Left + i * grid_x_size_ - 1;
    if (solid) {
      c.MoveTo(x, r.Top);
      c.LineTo(x, r.Bottom);
    } else {
      // The dotted style sets every second pixel, starting one below the top.
      for (int y = r.Top + 1; y < r.Bottom; y += 2) c.SetPixel(x, y, grid_color_);
    }
  }
  for (int j = 1; j <= rows; ++j) {
    int y = r.Top + j * grid_y_size_ - 1;
    if (solid) {
      c.MoveTo(r.Left, y);
      c.LineTo(r.Right, y);
    } else {
      for (int x = r.Left + 1; x < r.Right; x += 2) c.SetPixel(x, y, grid_color_);
    }
  }
}

void TStyCustomPanel::DrawCaption(const TRect& rect) {
  // An empty caption draws nothing and skips the measuring.
  if (Caption().empty()) return;
  TCanvas& c = Canvas();
  c.Font().Assign(Font());
  uint32_t align = Alignment() == TAlignment::taCenter         ? DT_CENTER
                   : Alignment() == TAlignment::taRightJustify ? DT_RIGHT
                                                               : DT_LEFT;
  uint32_t flags = align | DT_EXPANDTABS | DT_WORDBREAK | DT_VCENTER;
  TRect tr = rect;
  // The caption starts one pixel in from the left edge.
  tr.Left += 1;
  TRect calc = tr;
  // Measures the wrapped height on a copy, because DT_CALCRECT rewrites the rectangle it is given.
  c.DrawText(Caption(), calc, flags | DT_CALCRECT);
  int h = calc.Height();
  // Example for avCenter: rect.Top 0 and Bottom 50 with h 14 give tr from 18 to 32. avBottom puts
  // the top at Bottom − h − 1, and avTop keeps the rectangle's own top.
  if (alignment_vertical_ == TAlignmentVertical::avCenter) {
    tr.Top = (rect.Top + rect.Bottom - h) >> 1;
    tr.Bottom = tr.Top + h;
  } else if (alignment_vertical_ == TAlignmentVertical::avBottom) {
    tr.Top = rect.Bottom - h - 1;
  }
  // A disabled caption is drawn twice: once in the highlight colour, offset by 1,1, then in the
  // shadow colour at its place on top, which gives an embossed look.
  if (!Enabled()) {
    TRect shadow = tr;
    OffsetRect(shadow, 1, 1);
    c.Font().SetColor(clBtnHighlight);
    c.DrawText(Caption(), shadow, flags);
    c.Font().SetColor(clBtnShadow);
  }
  c.DrawText(Caption(), tr, flags);
}

void TStyCustomPanel::AlignControls(TControl* control, TRect& rect) {
  // Children aligned inside the panel are kept within the content rectangle, so they do not cover
  // the frames.
  rect = ContentRect(rect, false);
  TCustomPanel::AlignControls(control, rect);
}

void TStyCustomPanel::AdjustClientRect(TRect& rect) {
  TCustomPanel::AdjustClientRect(rect);
  // The dock manager lays its clients out in this rectangle, which must keep clear of the frame.
  if (DockSite()) rect = ContentRect(rect, false);
}

std::unique_ptr<TDockTree> TStyCustomPanel::CreateDockManager() {
  // Turns on double buffering when the panel becomes a dock site, and gives it the grabber-drawing
  // manager below.
  SetDoubleBuffered(true);
  return std::make_unique<TStyPanelDockManager>(this);
}

void TStyCustomPanel::SetShowDockClientCaptions(bool v) {
  // Nothing happens when the value is unchanged. Otherwise the grabbers are repainted in the new
  // mode.
  if (!StoreChanged(show_dock_client_captions_, v)) return;
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
TStyPanelDockManager::TStyPanelDockManager(TStyCustomPanel* panel) : TDockTree(panel), panel_(panel) {
  // The grabber band is 14 pixels, and both fonts are fixed at construction rather than taken from
  // the panel.
  SetGrabberSize(kGrabberSize);
  caption_font_.SetName("Verdana");
  caption_font_.SetSize(8);
  close_font_.SetName("Marlett");
  close_font_.SetSize(8);
}

bool TStyPanelDockManager::WndProc(TMessage& m) {
  // The focus may have moved between clients: the grabbers show the active one anew.
  if (m.Msg == WM_COMMAND || m.Msg == WM_MOUSEACTIVATE) panel_->Invalidate();
  return TDockTree::WndProc(m);
}

void TStyPanelDockManager::CaptionColors(TControl* control, TColor& brush, TColor& font) const {
  auto* windowed = dynamic_cast<TWinControl*>(control);
  const bool active = !windowed || windowed->Focused();
  brush = active ? clActiveCaption : clInactiveCaption;
  font = active ? clCaptionText : clInactiveCaptionText;
}

TRect TStyPanelDockManager::CloseButtonRect(TControl* control, const TRect& zone) const {
  // With captions off, the base dock tree's close box and frame painting are used unchanged.
  if (!panel_->ShowDockClientCaptions()) return TDockTree::CloseButtonRect(control, zone);
  // Left grabbers get an 11×11 box at the top of the zone, one pixel in. Top grabbers get a box 13
  // wide that ends two pixels before the zone's right edge.
  if (GrabbersLeft()) return Rect(zone.Left + 1, zone.Top + 1, zone.Left + 12, zone.Top + 12);
  return Rect(zone.Right - 15, zone.Top + 1, zone.Right - 2, zone.Top + 12);
}

void TStyPanelDockManager::PaintDockFrame(TCanvas& canvas, TControl* control, const TRect& r) {
  if (!panel_->ShowDockClientCaptions()) {
    TDockTree::PaintDockFrame(canvas, control, r);
    return;
  }
  // The band is GrabberSize wide (14) down the left side or across the top. A horizontal caption
  // starts two pixels in from the left.
  if (GrabbersLeft())
    DrawVerticalGrabber(canvas, control, Rect(r.Left, r.Top, r.Left + GrabberSize(), r.Bottom),
                        CloseButtonRect(control, r));
  else
    DrawHorizontalGrabber(canvas, control, Rect(r.Left, r.Top, r.Right, r.Top + GrabberSize()),
                          Point(r.Left + 2, r.Top), CloseButtonRect(control, r));
}

void TStyPanelDockManager::DrawCloseGlyph(TCanvas& c, const TRect& box, TColor color) {
  c.Font().Assign(close_font_);
  c.Font().SetColor(color);
  // A clear brush lets the band colour show around the glyph. The brush goes back to solid
  // afterwards for the callers' next fills.
  c.Brush().Style = TBrushStyle::bsClear;
  TRect r = box;
  // Draws the one-character string "r" in close_font_, centred in the box.
  c.DrawText("r", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TStyPanelDockManager::DrawVerticalGrabber(TCanvas& c, TControl* control, const TRect& band,
                                               const TRect& close_box) {
  TColor brush, font;
  CaptionColors(control, brush, font);
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = brush;
  c.FillRect(band);
  // Canvas state and text alignment are both saved and restored, so the clip and rotated font do
  // not leak into later drawing, including the close glyph.
  c.SaveState();
  // The caption runs up from the bottom and stops short of the close glyph.
  c.IntersectClipRect(Rect(band.Left, close_box.Bottom, band.Right, band.Bottom));
  TFont f = CreateAngledFont(caption_font_, 90);
  f.SetColor(clCaptionText);
  c.Font().Assign(f);
  c.Brush().Style = TBrushStyle::bsClear;
  const uint32_t align = c.TextAlign();
  // Baseline alignment at Right−2, Bottom−3 with a font turned 90 degrees makes the text grow
  // upwards from the band's bottom.
  c.SetTextAlign(TA_LEFT | TA_BASELINE);
  c.TextOut(band.Right - 2, band.Bottom - 3, control->Caption());
  c.SetTextAlign(align);
  c.RestoreState();
  DrawCloseGlyph(c, close_box, font);
}

void TStyPanelDockManager::DrawHorizontalGrabber(TCanvas& c, TControl* control, const TRect& band, TPoint caption_at,
                                                 const TRect& close_box) {
  TColor brush, font;
  CaptionColors(control, brush, font);
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = brush;
  c.FillRect(band);
  c.SaveState();
  // Clips the caption to the area left of the close box, so a long caption is cut off before the
  // glyph.
  c.IntersectClipRect(Rect(band.Left, band.Top, close_box.Left, band.Bottom));
  c.Font().Assign(caption_font_);
  c.Font().SetColor(font);
  c.Brush().Style = TBrushStyle::bsClear;
  const uint32_t align = c.TextAlign();
  c.SetTextAlign(TA_LEFT | TA_TOP);
  c.TextOut(caption_at.X, caption_at.Y, control->Caption());
  c.SetTextAlign(align);
  c.RestoreState();
  DrawCloseGlyph(c, close_box, font);
}

// ---------------------------------------------------------------------------------------------
void TStyCustomPanel::SetBounds(int left, int top, int width, int height) {
  // Keeps the bottom edge fixed when an alBottom panel changes height. Example: Top 200 and Height
  // 50 resized to 80 give top 170, so the bottom stays at 250. alRight does the same for the right
  // edge.
  if (Align() == TAlign::alBottom && height != Height()) top = Top() + Height() - height;
  if (Align() == TAlign::alRight && width != Width()) left = Left() + Width() - width;
  TCustomPanel::SetBounds(left, top, width, height);
}

void TStyCustomPanel::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
      TCustomPanel::WndProc(m);
      // The events fire only after the base panel has handled the message.
      if (OnMouseEnter) OnMouseEnter(this);
      return;
    case CM_MOUSELEAVE:
      TCustomPanel::WndProc(m);
      if (OnMouseLeave) OnMouseLeave(this);
      return;
    case CM_ENABLEDCHANGED:
      TCustomPanel::WndProc(m);
      ChildrenEnabledChanged();
      return;
    case WM_ERASEBKGND:
      if (transparent_) {
        // Paints the parent's background onto the canvas passed in WParam. Result 1 marks the
        // background as erased, so the default erase does not paint over it.
        PaintParentBackground(this, *reinterpret_cast<TCanvas*>(m.WParam), true);
        m.Result = 1;
        return;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      TCustomPanel::WndProc(m);
      TRect content = ContentRect(ClientRect(), true);
      // A caption's position depends on the whole size, so its presence forces a full repaint.
      // Without one, only the strip from the content edge minus one pixel to the new right or
      // bottom edge is invalidated. Example: 120 wide with 2 pixels of frame gives x from 117 to
      // 120.
      if (FullRepaint() || !Caption().empty()) {
        Invalidate();
      } else {
        if (Width() != last_width_) InvalidateRect(TRect{content.Right - 1, 0, Width(), Height()}, true);
        if (Height() != last_height_) InvalidateRect(TRect{0, content.Bottom - 1, Width(), Height()}, true);
      }
      // Stored after the comparison, so the next change is measured against this size.
      last_width_ = Width();
      last_height_ = Height();
      return;
    }
    default: break;
  }
  TCustomPanel::WndProc(m);
}

void TStyCustomPanel::ChildrenEnabledChanged() {
  Repaint();
  // The states are recorded in a separate loop before any child is disabled. Otherwise every child
  // would be recorded as "0".
  if (!Enabled()) {
    enabled_states_.Clear();
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* child = Controls(i);
      enabled_states_.AddObject(child->Enabled() ? "1" : "0", child);
    }
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(false);
  } else {
    // A child is re-enabled if it was recorded as "1" or has no record at all, such as one
    // inserted while the panel was disabled. Children recorded as "0" stay disabled. The list is
    // only cleared on the next disable.
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* child = Controls(i);
      int at = enabled_states_.IndexOfObject(child);
      if (at < 0 || enabled_states_[at] == "1") child->SetEnabled(true);
    }
  }
}

void TStyCustomPanel::ControlChange(TControl* control, bool inserting) {
  TCustomPanel::ControlChange(control, inserting);
  // A child that leaves takes its recorded state along, so a later child at the same address
  // does not inherit it.
  if (!inserting) {
    int at = enabled_states_.IndexOfObject(control);
    if (at >= 0) enabled_states_.Delete(at);
  }
}

void TStyCustomPanel::Notification(TComponent* component, TOperation operation) {
  TCustomPanel::Notification(component, operation);
  ForgetFreedFrameController(frame_controller_, component, operation);
}

void TStyCustomPanel::ControllerChanged() {
  // Does nothing without a controller or while its frame is hidden. It then copies the frame
  // style, sides and colour from the controller.
  if (!frame_controller_ || !frame_controller_->FrameVisible()) return;
  border_outer_ = frame_controller_->FrameStyle();
  border_sides_ = frame_controller_->FrameSides();
  flat_color_ = frame_controller_->FrameColor();
  // Zeroes the adjustment, so the controller's frame colour is used as given.
  flat_color_adjustment_ = 0;
  SetColor(frame_controller_->Color());
  SetParentColor(frame_controller_->ParentColor());
  // Derived from Color() as it stands after both colour setters have run.
  border_highlight_ = LightenColor(Color(), 100);
  border_shadow_ = DarkenColor(Color(), 50);
  // Realigns because the new style or sides can change the frame room that ContentRect subtracts.
  Realign();
  Invalidate();
}

void TStyCustomPanel::SetFrameController(TStyFrameController* fc) { BindFrameController(*this, frame_controller_, fc); }

QV_STY_REPAINT_SETTER(TStyCustomPanel, AlignmentVertical, TAlignmentVertical, alignment_vertical_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, BorderColor, TColor, border_color_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, BorderHighlight, TColor, border_highlight_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, BorderShadow, TColor, border_shadow_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, FlatColor, TColor, flat_color_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, FlatColorAdjustment, int, flat_color_adjustment_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, GridColor, TColor, grid_color_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, GridStyle, TStyGridStyle, grid_style_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, GridXSize, uint16_t, grid_x_size_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, GridYSize, uint16_t, grid_y_size_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, ShowGrid, bool, show_grid_)
QV_STY_REPAINT_SETTER(TStyCustomPanel, ThemeAware, bool, theme_aware_)

void TStyCustomPanel::SetBorderInner(TFrameStyleEx v) {
  // Frame changes alter ContentRect, so children are realigned before the repaint. The same holds
  // for the outer frame and the sides below.
  if (!StoreChanged(border_inner_, v)) return;
  Realign();
  Invalidate();
}
void TStyCustomPanel::SetBorderOuter(TFrameStyleEx v) {
  if (!StoreChanged(border_outer_, v)) return;
  Realign();
  Invalidate();
}
void TStyCustomPanel::SetBorderSides(TSides v) {
  if (!StoreChanged(border_sides_, v)) return;
  Realign();
  Invalidate();
}
void TStyCustomPanel::SetTransparent(bool v) {
  if (!StoreChanged(transparent_, v)) return;
  // A transparent panel drops csOpaque, because it no longer covers its whole client area.
  if (v)
    control_style_ &= ~csOpaque;
  else
    control_style_ |= csOpaque;
  Invalidate();
  // Children are repainted as well, because what lies behind them changes.
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

// ---------------------------------------------------------------------------------------------
TStyCustomGroupBox::TStyCustomGroupBox(TComponent* owner) : TStyCustomPanel(owner) {
  control_style_ |= csSetCaption | csDoubleClicks;
  // Both frames are set to fsNone. The non-custom styles paint their frame in Paint instead, so a
  // groove still appears by default.
  SetBorderOuter(TFrameStyleEx::fsNone);
  SetBorderInner(TFrameStyleEx::fsNone);
  SetAlignment(TAlignment::taLeftJustify);
  SetAlignmentVertical(TAlignmentVertical::avTop);
  SetHeight(105);
}

void TStyCustomGroupBox::SetGroupStyle(TStyGroupBoxStyle v) {
  if (!StoreChanged(group_style_, v)) return;
  // gsCustom and gsTopLine switch ThemeAware off. The client area is realigned because
  // AdjustClientRect depends on the style.
  if (v == TStyGroupBoxStyle::gsCustom || v == TStyGroupBoxStyle::gsTopLine) SetThemeAware(false);
  Realign();
  Invalidate();
}

void TStyCustomGroupBox::ControllerChanged() {
  // Only gsCustom takes its frame from the controller. The other styles ignore it.
  if (group_style_ == TStyGroupBoxStyle::gsCustom) TStyCustomPanel::ControllerChanged();
}

void TStyCustomGroupBox::AdjustClientRect(TRect& rect) {
  TStyCustomPanel::AdjustClientRect(rect);
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  // The text height sets where children start below the caption.
  int h = c.TextHeight("Yy");
  // gsCustom reserves a full text line and then an inset of 2 pixels on every side.
  if (group_style_ == TStyGroupBoxStyle::gsCustom) {
    rect.Top += h;
    InflateRect(rect, -2, -2);
    return;
  }
  int a = h / 2 - 1;
  // Example: h 14 gives a = 6. With BorderWidth 0 the top moves down by 14; with BorderWidth 10, 6
  // < 10, so it moves down by 6. gsStandard then insets 2 pixels, the other styles 1.
  rect.Top += a < BorderWidth() ? a : h - BorderWidth();
  int shrink = group_style_ == TStyGroupBoxStyle::gsStandard ? 2 : 1;
  InflateRect(rect, -shrink, -shrink);
}

void TStyCustomGroupBox::WndProc(TMessage& m) {
  if (m.Msg == CM_FONTCHANGED) {
    TStyCustomPanel::WndProc(m);
    // A new font changes the caption height, which AdjustClientRect uses for the children's top.
    Realign();
    Invalidate();
    return;
  }
  // The caption's access key focuses the first child that can take focus. Result 1 marks the key
  // as handled even when no child can take focus.
  if (m.Msg == CM_DIALOGCHAR && IsAccel(static_cast<uint32_t>(m.WParam), Caption()) && CanFocus()) {
    for (int i = 0; i < ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(Controls(i)); w && w->CanFocus()) {
        w->SetFocus();
        break;
      }
    m.Result = 1;
    return;
  }
  TStyCustomPanel::WndProc(m);
}

TRect TStyCustomGroupBox::CaptionRect() {
  // Measured on the screen canvas, so it works outside painting.
  if (group_style_ == TStyGroupBoxStyle::gsCustom || Caption().empty()) return TRect{};
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  TPoint ext = c.TextExtent(Caption());
  TRect r{0, 0, ext.X, ext.Y};
  // Example: width 200 with a caption 50 wide gives 8..58 left to right. In right-to-left layout,
  // either style gives 142..192, which ends 8 pixels before the right edge.
  OffsetRect(r, group_style_ == TStyGroupBoxStyle::gsTopLine ? 0 : 8, 0);
  if (UseRightToLeftAlignment()) OffsetRect(r, Width() - 8 - r.Right, 0);
  return r;
}

void TStyCustomGroupBox::AddShownTexts(std::vector<TShownText>& out) const {
  if (group_style_ == TStyGroupBoxStyle::gsCustom) {
    // gsCustom reports its texts the way the plain panel does.
    TStyCustomPanel::AddShownTexts(out);
    return;
  }
  // The caption stands 8 pixels in, on the top line from its start; the frame needs the same
  // 8 pixels at the far end.
  const int indent = group_style_ == TStyGroupBoxStyle::gsTopLine ? 0 : 8;
  if (!Caption().empty())
    out.push_back({.Text = Caption(), .Width = CaptionWidth(Font(), Caption()), .Room = Width() - indent - 8});
}

void TStyCustomGroupBox::Paint() {
  if (group_style_ == TStyGroupBoxStyle::gsCustom) {
    TStyCustomPanel::Paint();
    return;
  }
  TCanvas& c = Canvas();
  c.Font().Assign(Font());
  TRect cap = CaptionRect();
  // The frame's top line runs through the middle of the caption line.
  int y = c.TextHeight("Pp") / 2 - 1;
  c.SaveState();
  // An opaque box fills everything, and the caption box is filled again after the frame to cut the
  // line under the text. A transparent box instead keeps the frame out of the caption box by
  // clipping, without erasing what lies behind. RestoreState lifts that clip again.
  if (!Transparent()) {
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = Color();
    c.FillRect(ClientRect());
  } else if (!cap.IsEmpty()) {
    c.ExcludeClipRect(cap);
  }
  TRect r{0, y, Width(), Height()};
  // The flat colour is shifted by FlatColorAdjustment (30 by default).
  TColor f = ShiftColor(FlatColor(), FlatColorAdjustment());
  auto line = [&](int x1, int y1, int x2, int y2) {
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
  };
  switch (group_style_) {
    case TStyGroupBoxStyle::gsStandard:
      // With no outer frame set, gsStandard draws a groove. fsFlat draws one-pixel lines in f,
      // fsFlatBold two-pixel lines, and any other style its own frame.
      if (BorderOuter() == TFrameStyleEx::fsNone)
        PaintFrameSides(c, r, TFrameStyleEx::fsGroove, sdAllSides);
      else if (BorderOuter() == TFrameStyleEx::fsFlat)
        PaintSides(c, r, f, sdAllSides, f);
      else if (BorderOuter() == TFrameStyleEx::fsFlatBold)
        PaintSideLines(c, r, f, sdAllSides, 2, f);
      else
        PaintFrameSides(c, r, BorderOuter(), sdAllSides);
      break;
    case TStyGroupBoxStyle::gsTopLine:
      if (BorderOuter() == TFrameStyleEx::fsNone) {
        PaintFrameSides(c, r, TFrameStyleEx::fsGroove, SideBit(TSide::sdTop));
      } else if (BorderOuter() == TFrameStyleEx::fsFlat || BorderOuter() == TFrameStyleEx::fsFlatBold) {
        c.Pen().Color = f;
        // The flat top line stops 2 pixels short of each end. fsFlatBold adds a second line just
        // below it.
        line(r.Left + 2, r.Top, r.Right - 2, r.Top);
        if (BorderOuter() == TFrameStyleEx::fsFlatBold) line(r.Left + 2, r.Top + 1, r.Right - 2, r.Top + 1);
      } else {
        PaintFrameSides(c, r, BorderOuter(), SideBit(TSide::sdTop));
      }
      break;
    default:  // gsFlat: a flat rounded rectangle
      c.Pen().Color = f;
      // The sides stop 2 pixels short of each corner, and one diagonal pixel per corner closes the
      // rounding.
      line(r.Left, r.Top + 2, r.Left, r.Bottom - 2);
      line(r.Right - 1, r.Top + 2, r.Right - 1, r.Bottom - 2);
      line(r.Left + 2, r.Top, r.Right - 2, r.Top);
      line(r.Left + 2, r.Bottom - 1, r.Right - 2, r.Bottom - 1);
      c.SetPixel(r.Left + 1, r.Top + 1, f);
      c.SetPixel(r.Right - 2, r.Top + 1, f);
      c.SetPixel(r.Right - 2, r.Bottom - 2, f);
      c.SetPixel(r.Left + 1, r.Bottom - 2, f);
      break;
  }
  c.RestoreState();
  // The caption is drawn after the clip is restored, so it can paint into the excluded box.
  if (cap.IsEmpty()) return;
  if (!Transparent()) {
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = Color();
    c.FillRect(cap);
  }
  c.Brush().Style = TBrushStyle::bsClear;
  if (!Enabled()) {
    TRect shadow = cap;
    OffsetRect(shadow, 1, 1);
    c.Font().SetColor(clBtnHighlight);
    c.DrawText(Caption(), shadow, DT_SINGLELINE);
    c.Font().SetColor(clBtnShadow);
  }
  c.DrawText(Caption(), cap, DT_SINGLELINE);
  c.Brush().Style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------------------------------------
TStySpacer::TStySpacer(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 8, 25); }

void TStySpacer::SetGrooved(bool v) {
  if (!StoreChanged(grooved_, v)) return;
  Invalidate();
}

void TStySpacer::SetOrientation(TOrientation v) {
  if (!StoreChanged(orientation_, v)) return;
  // Only the bounds change here. Paint picks the direction from whichever side is longer, not from
  // orientation_.
  SetBounds(Left(), Top(), Height(), Width());
}

void TStySpacer::Paint() {
  if (!grooved_) return;
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
    c.Pen().Color = col;
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
  };
  // Example: a height of 25 puts the shadow line at y 11 and the highlight line at y 12, both from
  // Left+1. Equal sides give the vertical groove.
  if (Width() > Height()) {
    int y = r.Top + (r.Bottom - r.Top) / 2 - 1;
    line(clBtnShadow, r.Left + 1, y, r.Right, y);
    line(clBtnHighlight, r.Left + 1, y + 1, r.Right, y + 1);
  } else {
    int x = r.Left + (r.Right - r.Left) / 2 - 1;
    line(clBtnShadow, x, r.Top + 1, x, r.Bottom);
    line(clBtnHighlight, x + 1, r.Top + 1, x + 1, r.Bottom);
  }
}

}  // namespace qv
