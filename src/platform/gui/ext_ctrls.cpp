/*
 * Draws and runs a set of simple controls on the layer's canvas: framed panels, bevel shapes,
 * paint boxes, speed buttons, an image list, a notebook of pages and a tab strip. Frame3D is the
 * shared frame painter: it takes a rectangle and hands back the area inside the frame, so panel
 * painting and panel client adjustment must add up the same widths. Speed buttons of one group
 * keep each other in step through a CM_BUTTONPRESSED broadcast on their parent. Image lists tell
 * their users of changes through registered change links. SwitchPageByKey ties tab sets to the
 * keyboard, picking the tab set nearest the focused control.
 */
#include "platform/gui/ext_ctrls.h"

#include <algorithm>
#include <vector>

#include "platform/gui/controls_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/store_changed.h"

namespace qv {

// Draws `width` nested one-pixel frames, top and left in top_color, right and bottom in
// bottom_color, shrinking rect by one each pass, and leaves rect as the area inside. Right and
// Bottom are pulled in first so the lines lie on the last pixels inside, then put back. For
// (0,0,10,10) and width 2 the frames run over pixels 0 to 9 and 1 to 8, and rect comes back as
// (2,2,8,8).
void Frame3D(TCanvas& canvas, TRect& rect, TColor top_color, TColor bottom_color, int width) {
  canvas.Pen().Width = 1;
  canvas.Pen().Style = TPenStyle::psSolid;
  rect.Bottom -= 1;
  rect.Right -= 1;
  for (int i = 0; i < width; ++i) {
    canvas.Pen().Color = top_color;
    canvas.Polyline({{rect.Left, rect.Bottom}, {rect.Left, rect.Top}, {rect.Right, rect.Top}});
    canvas.Pen().Color = bottom_color;
    canvas.Polyline({{rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left - 1, rect.Bottom}});
    InflateRect(rect, -1, -1);
  }
  rect.Bottom += 1;
  rect.Right += 1;
}

// ---------------------------------------------------------------------------------------------
TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  control_style_ =
      csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks | csReplicatable;
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  SetParentColor(false);
  // The dock tree exists only while DockSite and UseDockManager both ask for it, so a panel gets
  // one once DockSite is set as well.
  SetUseDockManager(true);
}

void TCustomPanel::SetAlignment(TAlignment a) {
  if (!StoreChanged(alignment_, a)) return;
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TPanelBevel b) {
  if (!StoreChanged(bevel_outer_, b)) return;
  // The bevels and the border change the area AdjustClientRect gives, so aligned children are
  // placed again before the repaint.
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelInner(TPanelBevel b) {
  if (!StoreChanged(bevel_inner_, b)) return;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(int w) {
  if (!StoreChanged(bevel_width_, w)) return;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderWidth(int w) {
  if (!StoreChanged(border_width_, w)) return;
  Realign();
  Invalidate();
}

// Insets by the border plus one bevel width for each bevel that is not bvNone. With border 2,
// bevel width 1 and both bevels raised, the inset is 4 on every side, which is exactly where
// Paint's three frames end, so aligned children start at the fill.
void TCustomPanel::AdjustClientRect(TRect& rect) {
  int b = border_width_;
  if (bevel_outer_ != TPanelBevel::bvNone) b += bevel_width_;
  if (bevel_inner_ != TPanelBevel::bvNone) b += bevel_width_;
  InflateRect(rect, -b, -b);
}

void TCustomPanel::AddShownTexts(std::vector<TShownText>& out) const {
  if (Caption().empty()) return;
  // The same frame sum as AdjustClientRect, kept in step with it. The caption's room is what lies
  // between the frame on both sides: width 185 with frame 4 leaves 177.
  int frame = border_width_;
  if (bevel_outer_ != TPanelBevel::bvNone) frame += bevel_width_;
  if (bevel_inner_ != TPanelBevel::bvNone) frame += bevel_width_;
  out.push_back({.Text = Caption(), .Width = CaptionWidth(Font(), Caption()), .Room = Width() - 2 * frame});
}

void TCustomPanel::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  // Each bevel is a Frame3D of bevel_width_ pixels. bvLowered swaps highlight and shadow, and
  // bvSpace draws in the panel colour, so it only takes room.
  auto bevel = [&](TPanelBevel b) {
    if (b == TPanelBevel::bvNone) return;
    TColor top = b == TPanelBevel::bvLowered ? clBtnShadow : clBtnHighlight;
    TColor bottom = b == TPanelBevel::bvLowered ? clBtnHighlight : clBtnShadow;
    if (b == TPanelBevel::bvSpace) top = bottom = Color();
    Frame3D(c, r, top, bottom, bevel_width_);
  };
  bevel(bevel_outer_);
  // Outer bevel, then the border in the panel colour, then the inner bevel. Each call shrinks r,
  // so the fill and the caption get the area inside all three.
  Frame3D(c, r, Color(), Color(), border_width_);
  bevel(bevel_inner_);
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = Color();
  c.FillRect(r);
  c.Brush().Style = TBrushStyle::bsClear;
  c.Font().Assign(Font());
  // The caption always stays on one line and is vertically centred. taLeftJustify adds no flag, so
  // the text stays at the left.
  uint32_t f = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
  if (alignment_ == TAlignment::taCenter)
    f |= DT_CENTER;
  else if (alignment_ == TAlignment::taRightJustify)
    f |= DT_RIGHT;
  c.DrawText(Caption(), r, f);
  c.Brush().Style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------------------------------------
TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 105, 105); }
// A paint box draws nothing of its own; all of its drawing is done by OnPaint.
void TPaintBox::Paint() {
  if (OnPaint) OnPaint(this);
}

// ---------------------------------------------------------------------------------------------
TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }
void TBevel::SetShape(TBevelShape s) {
  if (!StoreChanged(shape_, s)) return;
  Invalidate();
}
void TBevel::SetStyle(TBevelStyle s) {
  if (!StoreChanged(style_, s)) return;
  Invalidate();
}
void TBevel::Paint() {
  TCanvas& c = Canvas();
  // c1 is drawn first in each pair (top or left) and c2 beside it. bsLowered swaps highlight and
  // shadow.
  TColor c1 = style_ == TBevelStyle::bsLowered ? clBtnShadow : clBtnHighlight;
  TColor c2 = style_ == TBevelStyle::bsLowered ? clBtnHighlight : clBtnShadow;
  TRect r = ClientRect();
  auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
    c.Pen().Color = col;
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
  };
  int w = Width(), h = Height();
  switch (shape_) {
    case TBevelShape::bsBox: Frame3D(c, r, c1, c2, 1); break;
    case TBevelShape::bsFrame: {
      // Two one-pixel frames offset by one: the outer in c1 on all sides, the inner in c2, so each
      // edge shows one line of each colour.
      TRect outer = Rect(0, 0, w - 1, h - 1);
      Frame3D(c, outer, c1, c1, 1);
      TRect inner = Rect(1, 1, w, h);
      Frame3D(c, inner, c2, c2, 1);
      break;
    }
    // Each line shape is two lines side by side, c1 then c2. The bottom and right shapes sit on
    // the last two rows or columns (h - 2 and h - 1, w - 2 and w - 1).
    case TBevelShape::bsTopLine: line(c1, 0, 0, w, 0), line(c2, 0, 1, w, 1); break;
    case TBevelShape::bsBottomLine: line(c1, 0, h - 2, w, h - 2), line(c2, 0, h - 1, w, h - 1); break;
    case TBevelShape::bsLeftLine: line(c1, 0, 0, 0, h), line(c2, 1, 0, 1, h); break;
    case TBevelShape::bsRightLine: line(c1, w - 2, 0, w - 2, h), line(c2, w - 1, 0, w - 1, h); break;
    case TBevelShape::bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------------------------
namespace {
// The disabled look of a picture: its shape in the shadow colour, its transparent pixels left out.
// Made on the pixels at once: a painter per pixel made every repaint of a toolbar slow.
void DrawGreyed(TCanvas& canvas, int x, int y, const TBitmap& image) {
  TBitmap grey(image.Width(), image.Height());
  const QImage& from = BitmapImage(image);
  QImage& to = BitmapImage(grey);
  // Only RGB is compared, with alpha masked off. Pixels of the image's transparent colour become
  // fuchsia and every other pixel the shadow colour. The copy is then drawn with fuchsia as its
  // transparent colour, so only the picture's shape shows.
  const QRgb key = ToQColor(image.TransparentColor()).rgb() & 0xFFFFFF;
  const QRgb clear = ToQColor(clFuchsia).rgb();
  const QRgb shadow = ToQColor(clBtnShadow).rgb();
  for (int py = 0; py < from.height() && py < to.height(); ++py)
    for (int px = 0; px < from.width() && px < to.width(); ++px)
      to.setPixel(px, py, (from.pixel(px, py) & 0xFFFFFF) == key ? clear : shadow);
  grey.SetTransparentColor(clFuchsia);
  grey.SetTransparent(true);
  canvas.Draw(x, y, grey);
}
}  // namespace

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 23, 22);
  control_style_ = csCaptureMouse | csDoubleClicks | csSetCaption;
  // Any change to the glyph repaints the button.
  glyph_.OnChange = [this](TBitmap*) { Invalidate(); };
}
// Only a button with a nonzero group index can stay down. A down button goes up here only when
// allow_all_up_ is set, so in a group without it, clicking the down button leaves it down. Going
// down broadcasts CM_BUTTONPRESSED with the group index and this button to the parent's controls,
// and the others of the group let theirs go in WndProc.
void TSpeedButton::SetDown(bool v) {
  if (group_index_ == 0) v = false;
  if (v == down_) return;
  if (down_ && !allow_all_up_) return;
  down_ = v;
  if (v && Parent()) {
    TMessage m{CM_BUTTONPRESSED, static_cast<uintptr_t>(group_index_),
               reinterpret_cast<intptr_t>(static_cast<TControl*>(this)), 0};
    Parent()->Broadcast(m);
  }
  Invalidate();
}
void TSpeedButton::SetFlat(bool v) {
  if (!StoreChanged(flat_, v)) return;
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout l) {
  if (!StoreChanged(layout_, l)) return;
  Invalidate();
}
void TSpeedButton::Click() { TGraphicControl::Click(); }
void TSpeedButton::WndProc(TMessage& m) {
  auto* sender =
      m.Msg == CM_BUTTONPRESSED ? dynamic_cast<TSpeedButton*>(reinterpret_cast<TControl*>(m.LParam)) : nullptr;
  // Another button of the same nonzero group went down. This one is released directly rather than
  // through SetDown, so its allow_all_up_ check does not apply. It also copies the sender's
  // allow_all_up_, so the group shares one setting, and the message goes no further.
  if (sender && sender != this && static_cast<int>(m.WParam) == group_index_ && group_index_ != 0) {
    if (sender->down_ && down_) {
      down_ = false;
      Invalidate();
    }
    allow_all_up_ = sender->allow_all_up_;
    return;
  }
  if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
    // Hover is tracked for flat buttons, whose frame shows only under the pointer.
    mouse_in_ = m.Msg == CM_MOUSEENTER;
    if (flat_) Invalidate();
  }
  TGraphicControl::WndProc(m);
}
void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  // Only a left press on an enabled button sinks it, and MouseUp clicks only after such a press.
  if (button == TMouseButton::mbLeft && Enabled()) {
    pressed_ = true;
    Invalidate();
  }
}
void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Only a release over the button that took the press clicks it, once.
  bool click = false;
  if (pressed_ && button == TMouseButton::mbLeft) {
    pressed_ = false;
    // The release must fall inside the button, in its own coordinates. A press dragged off and
    // released outside only lets the button pop back up.
    click = x >= 0 && y >= 0 && x < Width() && y < Height() && Enabled();
    // A grouped button toggles before its click handler runs, so the handler sees the new down
    // state.
    if (click && group_index_ != 0) SetDown(!down_);
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
  // Last: the click's handler may free the button.
  if (click) Click();
}
void TSpeedButton::CMDialogChar(TMessage& m) {
  // An accelerator in the caption is answered only while the button is enabled, visible and on a
  // showing parent.
  if (!IsAccel(static_cast<uint32_t>(m.WParam), Caption()) || !Enabled() || !Visible() || !Parent() ||
      !Parent()->Showing())
    return;
  // The key counts as used even when the focused control's typed value can't be taken and no click
  // follows.
  m.Result = 1;
  if (!TakeFocusedTypedValue(this)) return;
  if (group_index_ != 0) SetDown(!down_);
  // Last: the click's handler may free the button.
  Click();
}
void TSpeedButton::AddShownTexts(std::vector<TShownText>& out) const {
  if (Caption().empty()) return;
  // The frame and the pressed offset; a glyph stands left of the text with a gap of 4.
  const int beside = glyph_.Empty() ? 0 : glyph_.Width() + 4;
  // With width 75 and a 16-pixel glyph, the caption has 75 - 4 - 20 = 51 pixels.
  out.push_back({.Text = Caption(), .Width = CaptionWidth(Font(), Caption()), .Room = Width() - 4 - beside});
}

void TSpeedButton::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  // The button is sunk while pressed or held down. A flat button draws its frame only under the
  // pointer or when sunk, and the frame shrinks r by one before the fill.
  bool sunk = pressed_ || down_;
  if (!flat_ || mouse_in_ || sunk)
    Frame3D(c, r, sunk ? clBtnShadow : clBtnHighlight, sunk ? clBtnHighlight : clBtnShadow, 1);
  c.Brush().Style = TBrushStyle::bsSolid;
  // A button held down but not being pressed is filled with the highlight colour.
  c.Brush().Color = down_ && !pressed_ ? clBtnHighlight : clBtnFace;
  c.FillRect(r);
  // Sunk content moves one pixel right and down.
  int off = sunk ? 1 : 0;
  int gx = r.Left + off + 2;
  if (!glyph_.Empty()) {
    TBitmap& g = glyph_;
    g.SetTransparent(true);
    // Without a caption the glyph is centred. With one, the glyph sits 2 pixels in from the left
    // and gx ends up 4 pixels past it, where the text starts.
    if (Caption().empty()) gx = r.Left + (r.Width() - g.Width()) / 2 + off;
    const int gy = r.Top + (r.Height() - g.Height()) / 2 + off;
    // A button that does nothing now shows so, as the image lists draw it.
    if (Enabled())
      c.Draw(gx, gy, g);
    else
      DrawGreyed(c, gx, gy, g);
    gx += g.Width() + 4;
  }
  if (!Caption().empty()) {
    c.Brush().Style = TBrushStyle::bsClear;
    c.Font().Assign(Font());
    if (!Enabled()) c.Font().SetColor(clGrayText);
    TRect tr = r;
    if (!glyph_.Empty()) tr.Left = gx;
    OffsetRect(tr, off, off);
    // Text alone is centred; after a glyph it is left-aligned from gx.
    c.DrawText(Caption(), tr, DT_SINGLELINE | DT_VCENTER | (glyph_.Empty() ? DT_CENTER : DT_LEFT));
    c.Brush().Style = TBrushStyle::bsSolid;
  }
}

// ---------------------------------------------------------------------------------------------
TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}
TCustomImageList::~TCustomImageList() { BeginDestroy(); }
void TCustomImageList::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // The images were cut to the old size, so a new size drops them all and tells the links.
  images_.clear();
  Changed();
}
// Cuts the bitmap from the left into strips width_ wide, one image each, taking its top height_
// rows and masking mask_color. Returns the index of the first image added. A 48-pixel-wide bitmap
// with width 16 adds three images, and one narrower than width_ still adds one. While the size is
// unset it adds nothing and returns -1.
int TCustomImageList::AddMasked(const TBitmap& bitmap, TColor mask_color) {
  int first = Count();
  if (width_ <= 0 || height_ <= 0) return -1;
  int n = std::max(1, bitmap.Width() / width_);
  for (int i = 0; i < n; ++i) {
    auto img = std::make_unique<TBitmap>(width_, height_);
    img->Canvas().CopyRect(Rect(0, 0, width_, height_), bitmap.Canvas(), Bounds(i * width_, 0, width_, height_));
    img->SetTransparentColor(mask_color);
    img->SetTransparent(true);
    images_.push_back(std::move(img));
  }
  Changed();
  return first;
}
void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  images_.erase(images_.begin() + index);
  Changed();
}
void TCustomImageList::Clear() {
  images_.clear();
  Changed();
}
void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
  // An index out of range draws nothing. Disabled images are drawn greyed, as disabled speed
  // buttons draw their glyphs.
  if (index < 0 || index >= Count()) return;
  const TBitmap& img = *images_[static_cast<size_t>(index)];
  if (enabled) {
    canvas.Draw(x, y, img);
    return;
  }
  DrawGreyed(canvas, x, y, img);
}
void TCustomImageList::RegisterChanges(TChangeLink* link) { links_.push_back(link); }
void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}
void TCustomImageList::Changed() {
  // Handlers are called over a copy, so one that registers or unregisters a link during the call
  // does not disturb the loop.
  std::vector<TChangeLink*> copy = links_;
  for (TChangeLink* l : copy)
    if (l->OnChange) l->OnChange();
}

// ---- TNotebook ----

TPage::TPage(TComponent* owner) : TCustomControl(owner) {
  control_style_ = csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks;
  SetParentColor(true);
}

TNotebook::TNotebook(TComponent* owner) : TCustomControl(owner) {
  control_style_ = csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks;
  SetBounds(0, 0, 150, 150);
}

int TNotebook::InsertPage(int index, const std::string& name) {
  // Clamps index into 0..PageCount() and makes the page a hidden child filling the notebook. The
  // current page stays current: with page 1 current, inserting at 0 moves the index to 2. With no
  // page current, index 0 becomes current. OnPageChanged is not called.
  index = std::clamp(index, 0, PageCount());
  auto* page = new TPage(this);
  page->SetCaption(name);
  page->SetVisible(false);
  page->SetParent(this);
  page->SetAlign(TAlign::alClient);
  pages_.insert(pages_.begin() + index, page);
  if (page_index_ < 0)
    page_index_ = 0;
  else if (index <= page_index_)
    ++page_index_;
  ShowCurrent();
  return index;
}

void TNotebook::DeletePage(int index) {
  if (index < 0 || index >= PageCount()) return;
  TPage* page = Page(index);
  pages_.erase(pages_.begin() + index);
  // The notebook frees the page itself.
  delete page;
  // An earlier page's removal shifts the index down with its page. Removing the current page makes
  // the next one current, or the previous one if it was last, and -1 remains after the only page.
  // For three pages with 2 current, deleting 2 leaves index 1.
  if (index < page_index_ || page_index_ >= PageCount()) --page_index_;
  ShowCurrent();
}

void TNotebook::SetPageIndex(int index) {
  // Out-of-range or unchanged indexes are ignored, so OnPageChanged fires only on a real change.
  if (index < 0 || index >= PageCount() || index == page_index_) return;
  page_index_ = index;
  ShowCurrent();
  if (OnPageChanged) OnPageChanged(this);
}

void TNotebook::ShowCurrent() {
  // Only the current page is visible; with an index of -1 all pages are hidden.
  for (int i = 0; i < PageCount(); ++i) Page(i)->SetVisible(i == page_index_);
}

// ---- TTabSet ----

TTabSet::TTabSet(TComponent* owner) : TCustomControl(owner) {
  control_style_ = csCaptureMouse | csClickEvents | csOpaque;
  SetBounds(0, 0, 185, 21);
  SetColor(clBtnFace);
  SetTabStop(true);
}

void TTabSet::SetTab(int index, const std::string& text) {
  if (index < 0 || index >= TabCount() || tabs_[static_cast<size_t>(index)] == text) return;
  tabs_[static_cast<size_t>(index)] = text;
  Invalidate();
}

void TTabSet::InsertTab(int index, const std::string& text) {
  index = std::clamp(index, 0, TabCount());
  tabs_.insert(tabs_.begin() + index, text);
  // The selection moves with the tab it named. With no tab selected (-1) it stays -1.
  if (tab_index_ >= index) ++tab_index_;
  Invalidate();
}

void TTabSet::DeleteTab(int index) {
  if (index < 0 || index >= TabCount()) return;
  tabs_.erase(tabs_.begin() + index);
  // The same rule as DeletePage: removing the selected tab selects the next one, or the previous
  // if it was last, and -1 when none remain.
  if (tab_index_ > index || tab_index_ >= TabCount()) --tab_index_;
  Invalidate();
}

void TTabSet::SetTabIndex(int index) {
  // -1 is accepted and means no tab is selected.
  if (index < -1 || index >= TabCount() || index == tab_index_) return;
  tab_index_ = index;
  Invalidate();
}

void TTabSet::SetStyle(TTabStyle style) {
  if (style == style_) return;
  style_ = style;
  Invalidate();
}

void TTabSet::SetTabPosition(TTabPosition position) {
  if (!StoreChanged(position_, position)) return;
  Invalidate();
}

void TTabSet::SetTabHeight(int height) {
  if (height == tab_height_ || height < 0) return;
  tab_height_ = height;
  Invalidate();
}

int TTabSet::TabWidth(int index) const {
  // Measures with a fresh canvas given the tab set's font, plus 16 pixels of margin.
  TCanvas canvas;
  canvas.Font().Assign(Font());
  return canvas.TextWidth(Tab(index)) + 16;
}

int TTabSet::TabAt(int x) const {
  // Tabs lie side by side from x = 4, each TabWidth wide, and widths are measured again on every
  // call. y is not looked at, and a point before or past the tabs gives -1.
  int left = 4;
  for (int i = 0; i < TabCount(); ++i) {
    const int w = TabWidth(i);
    if (x >= left && x < left + w) return i;
    left += w;
  }
  return -1;
}

TRect TTabSet::TabRect(int index) const {
  // Sums the same widths as TabAt, so a tab's rectangle and its hit area agree. An index out of
  // range gives an empty rectangle.
  int left = 4;
  for (int i = 0; i < index && i < TabCount(); ++i) left += TabWidth(i);
  if (index < 0 || index >= TabCount()) return Rect(0, 0, 0, 0);
  // The selected tab stands out by two pixels and joins its page.
  const bool selected = index == tab_index_;
  // Top tabs end at Height() - 1, above the page edge drawn there, while the selected one reaches
  // Height() and covers that edge. Bottom tabs run down to TabHeight().
  if (position_ == TTabPosition::tpTop)
    return Rect(left, selected ? 0 : 2, left + TabWidth(index), selected ? Height() : Height() - 1);
  return Rect(left, selected ? 0 : 2, left + TabWidth(index), TabHeight());
}

void TTabSet::Paint() {
  TCanvas& c = Canvas();
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = Color();
  c.FillRect(ClientRect());
  c.Font().Assign(Font());
  if (!Enabled()) c.Font().SetColor(clGrayText);
  const bool top = position_ == TTabPosition::tpTop;
  // The edge of the pages, which the selected tab opens.
  c.Pen().Color = top ? clBtnHighlight : clBtnShadow;
  // The edge is the bottom row for top tabs and the top row otherwise.
  c.MoveTo(0, top ? Height() - 1 : 0);
  c.LineTo(Width(), top ? Height() - 1 : 0);
  for (int i = 0; i < TabCount(); ++i) {
    TRect r = TabRect(i);
    // Top tabs get highlight on the left and top, shadow on the right and no bottom line. Bottom
    // tabs get a shadow rectangle, the selected one filled with the window colour.
    if (top) {
      c.Brush().Color = Color();
      c.FillRect(r);
      c.Pen().Color = clBtnHighlight;
      c.MoveTo(r.Left, r.Bottom);
      c.LineTo(r.Left, r.Top);
      c.LineTo(r.Right - 1, r.Top);
      c.Pen().Color = clBtnShadow;
      c.LineTo(r.Right - 1, r.Bottom);
    } else {
      c.Brush().Color = i == tab_index_ ? clWindow : Color();
      c.Pen().Color = clBtnShadow;
      c.Rectangle(r);
    }
    c.Brush().Style = TBrushStyle::bsClear;
    c.DrawText(Tab(i), r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    c.Brush().Style = TBrushStyle::bsSolid;
    if (i == tab_index_ && Focused()) {
      TRect f = r;
      InflateRect(f, -3, -3);
      c.DrawFocusRect(f);
    }
  }
}

void TTabSet::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft) return;
  ChooseTab(TabAt(x));
}

void TTabSet::KeyDown(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // Only unmodified keys move the selection, and key is zeroed when used so it goes no further.
  // With no tab selected, every arrow lands on tab 0. At either end the tab stays, and ChooseTab
  // fires nothing.
  if (shift != 0 || TabCount() == 0) return;
  int to = tab_index_;
  switch (key) {
    case VK_LEFT:
    case VK_UP: to = std::max(tab_index_ - 1, 0); break;
    case VK_RIGHT:
    case VK_DOWN: to = std::min(tab_index_ + 1, TabCount() - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = TabCount() - 1; break;
    default: return;
  }
  key = 0;
  ChooseTab(to);
}

void TTabSet::WndProc(TMessage& m) {
  // The focus shows on the selected tab.
  if (m.Msg == CM_ENTER || m.Msg == CM_EXIT) Invalidate();
  TCustomControl::WndProc(m);
}

void TTabSet::SelectNext(bool forward) {
  const int n = TabCount();
  if (n == 0) return;
  // The selection wraps around. From no selection, forward starts at 0 and backward at the last
  // tab. The double modulo keeps the result non-negative: for n = 3 at tab 0 going back, (-1 % 3 +
  // 3) % 3 = 2.
  const int from = tab_index_ < 0 ? (forward ? -1 : n) : tab_index_;
  ChooseTab(((from + (forward ? 1 : -1)) % n + n) % n);
}

void TTabSet::CMDialogChar(TMessage& m) {
  // Selects the first tab whose text holds the accelerator; the focus stays where it is.
  if (!CanFocus()) return;
  for (int i = 0; i < TabCount(); ++i)
    if (IsAccel(static_cast<uint32_t>(m.WParam), Tab(i))) {
      m.Result = 1;
      ChooseTab(i);
      return;
    }
}

void TTabSet::ChooseTab(int tab) {
  // -1 and the tab already selected are ignored, so OnClick fires only on a change.
  if (tab < 0 || tab == tab_index_) return;
  SetTabIndex(tab);
  if (OnClick) OnClick(this);
}

namespace {
// Walks the windowed children depth first, skipping hidden or disabled ones together with all they
// hold. Only tab sets with more than one tab are kept, in the order met.
void CollectTabSets(const TWinControl* parent, std::vector<TTabSet*>& out) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(parent->Controls(i));
    if (!child || !child->Showing() || !child->Enabled()) continue;
    if (auto* set = dynamic_cast<TTabSet*>(child); set && set->TabCount() > 1) out.push_back(set);
    CollectTabSets(child, out);
  }
}
// True when c is area itself or lies inside it along its parent chain.
bool Within(const TControl* c, const TControl* area) {
  for (; c; c = c->Parent())
    if (c == area) return true;
  return false;
}
}  // namespace

bool SwitchPageByKey(TWinControl* focused, uint16_t key, TShiftState shift) {
  // Ctrl+Tab goes forward and Ctrl+Shift+Tab back; Ctrl+PgDn (VK_NEXT) goes forward and Ctrl+PgUp
  // back. The result is true when the key was used.
  const bool tab = key == VK_TAB && (shift == ssCtrl || shift == (ssCtrl | ssShift));
  const bool page = (key == VK_NEXT || key == VK_PRIOR) && shift == ssCtrl;
  if (!focused || (!tab && !page)) return false;
  TForm* form = GetParentForm(focused);
  if (!form) return false;
  std::vector<TTabSet*> sets;
  CollectTabSets(form, sets);
  // A tab set's parent holds its tabs and its pages: the innermost one around the focus switches,
  // else the form's only one (a dialog whose focus is beside its pages).
  TTabSet* chosen = nullptr;
  for (TTabSet* set : sets)
    if (Within(focused, set->Parent()) && (!chosen || Within(set->Parent(), chosen->Parent()))) chosen = set;
  if (!chosen && sets.size() == 1) chosen = sets.front();
  if (!chosen) return false;
  // A value typed into the page left is taken first, as for a click elsewhere.
  if (!TakeFocusedTypedValue(chosen)) return true;
  // Reached only when the typed value was taken; otherwise the key is used up and the page stays.
  chosen->SelectNext(tab ? !(shift & ssShift) : key == VK_NEXT);
  // The focus that went with the page left goes to the tabs, where the arrows go on.
  if (ControlAlive(chosen) && (!ControlAlive(focused) || !focused->Showing())) chosen->SetFocus();
  return true;
}

}  // namespace qv
