/*
 * Implements the list controls. It holds shared text helpers (ASCII and Latin-1 case folding,
 * UTF-8 caret steps, tab-stop layout), a hint window, an owner-drawable list box that paints its
 * own scroll bar, and a combo box whose drop-down is a temporary list box. TCustomListBox keeps
 * items_ and selected_ in step, with item_index_ as the current item and top_index_ as the first
 * one shown. TCustomComboBox holds its own items and edit text. Opening it creates a
 * TComboDropList, filled from the combo's items and parented to the top-level window, which routes
 * clicks and drawing back to the combo; closing detaches the list and deletes it through a
 * deferred call. The combo keeps the keyboard the whole time and steers the open list by keys.
 */
#include "platform/gui/list_ctrls.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>
#include <functional>

#include "platform/gui/forms.h"
#include "platform/gui/qt_private.h"

namespace qv {

namespace {
// Counts every MessageBeep call, including silent ones, so BeepCount can be checked where no sound
// plays.
int g_beeps = 0;
// Width of the scroll bar the list box paints itself; ItemRect and ScrollBarRect both allow for
// it.
constexpr int kScrollBarWidth = 17;

// Only ASCII capitals change. Bytes 0x80 and up pass through, so UTF-8 sequences are not altered.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Folds ASCII letters and the two-byte UTF-8 forms of the Latin-1 capitals (U+00C0..U+00DE).
std::string Fold(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A 0xC3 lead byte that has a following byte is copied as a pair, so Lower never sees the
    // second byte; C3 80 becomes C3 A0. A 0xC3 at the very end goes through Lower unchanged.
    if (c == 0xC3 && i + 1 < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) d = static_cast<unsigned char>(d + 0x20);
      out.push_back(static_cast<char>(c));
      out.push_back(static_cast<char>(d));
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(Lower(c)));
  }
  return out;
}

// Draws two nested one-pixel rings for a sunken border. Each ring has one color on the top and
// left and another on the bottom and right, and the rectangle shrinks by 1 after each. Right and
// bottom are exclusive, hence the -1.
void Classic3DEdge(TCanvas& c, TRect r) {
  auto ring = [&](TColor ul, TColor lr) {
    c.Pen().Color = ul;
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right - 1, r.Top);
    c.Pen().Color = lr;
    c.LineTo(r.Right - 1, r.Bottom - 1);
    c.LineTo(r.Left, r.Bottom - 1);
    InflateRect(r, -1, -1);
  };
  c.Pen().Style = TPenStyle::psSolid;
  ring(clBtnShadow, clBtnHighlight);
  ring(cl3DDkShadow, cl3DLight);
}
}  // namespace

void MessageBeep() {
  // Counted before the check, so calls that make no sound are still recorded.
  ++g_beeps;
  // Without an application object (a program without windows) there is nothing to sound.
  if (QCoreApplication::instance() && QGuiApplication::platformName() != "offscreen") QApplication::beep();
}
int BeepCount() { return g_beeps; }
// Lines per wheel step.
int WheelScrollLines() { return 3; }

// An empty prefix matches any text, and a prefix longer than the text never matches.
bool StartsTextI(const std::string& prefix, const std::string& text) {
  if (prefix.size() > text.size()) return false;
  return Fold(text.substr(0, prefix.size())) == Fold(prefix);
}
// Folding keeps byte lengths, so texts of different byte lengths never match and are rejected
// before folding.
bool SameTextI(const std::string& a, const std::string& b) { return a.size() == b.size() && Fold(a) == Fold(b); }

// Treats the byte as a Latin-1 code point and encodes it as UTF-8: 0xE9 gives C3 A9 (0xC0 | 3,
// 0x80 | 0x29).
std::string TypedCharText(unsigned char ch) {
  if (ch < 0x80) return std::string(1, static_cast<char>(ch));
  return {static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))};
}

// Clamps pos into the text, then steps back over continuation bytes (10xxxxxx) to the start of the
// previous character. In 61 C3 A9, stepping back from 3 returns 1.
int PrevCharPos(const std::string& text, int pos) {
  pos = std::clamp(pos, 0, static_cast<int>(text.size()));
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && (static_cast<unsigned char>(text[static_cast<size_t>(pos)]) & 0xC0) == 0x80) --pos;
  return pos;
}
// The same step forward: from 1 in that text it returns 3, and at the end it stays at the end.
int NextCharPos(const std::string& text, int pos) {
  int n = static_cast<int>(text.size());
  pos = std::clamp(pos, 0, n);
  if (pos == n) return n;
  ++pos;
  while (pos < n && (static_cast<unsigned char>(text[static_cast<size_t>(pos)]) & 0xC0) == 0x80) ++pos;
  return pos;
}

namespace {
// Walks the tab order depth first, so a container's focusable children come right after it.
// Controls that cannot take focus are skipped, but their children are still searched.
void CollectTabStops(TWinControl* w, std::vector<TWinControl*>& out) {
  for (TWinControl* c : w->TabList()) {
    if (c->TabStop() && c->CanFocus()) out.push_back(c);
    CollectTabStops(c, out);
  }
}
}  // namespace

// Builds the whole window's tab order from the topmost parent on each call. If from is not in the
// list, the start is set just before the first or after the last stop, so focus lands on the first
// or last. The modulo wraps: with 4 stops, forward from index 3 goes to 0 and backward from 0 goes
// to 3.
void SelectNextControl(TWinControl* from, bool forward) {
  TWinControl* top = from;
  while (top->Parent()) top = top->Parent();
  std::vector<TWinControl*> list;
  CollectTabStops(top, list);
  if (list.empty()) return;
  auto it = std::find(list.begin(), list.end(), from);
  int n = static_cast<int>(list.size());
  int i = it == list.end() ? (forward ? -1 : n) : static_cast<int>(it - list.begin());
  i = ((forward ? i + 1 : i - 1) % n + n) % n;
  list[static_cast<size_t>(i)]->SetFocus();
}

namespace {
// Default stops fall every eight widths of x, and at least 8 pixels apart even if the font
// measures 0.
int DefaultTab(const TCanvas& c) { return std::max(1, c.TextWidth("x")) * 8; }
// Splits the text at tabs, hands each part and its x offset to cell, and returns the total width.
// After a tab, x jumps to the first given stop beyond it, or past the list to the next default
// multiple. Example: with stops {50, 100} and 'ab' 14 px wide, the c in 'ab\tc' starts at 50.
// Stops are used in order and never reused.
template <class Cell>
int WalkTabs(const TCanvas& c, const std::string& text, const std::vector<int>& positions, Cell cell) {
  int x = 0;
  size_t start = 0, stop = 0;
  for (;;) {
    size_t tab = text.find('\t', start);
    std::string part = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    cell(x, part);
    x += c.TextWidth(part);
    if (tab == std::string::npos) return x;
    // The next stop right of the text so far.
    while (stop < positions.size() && positions[stop] <= x) ++stop;
    if (stop < positions.size())
      x = positions[stop++];
    else
      x = (x / DefaultTab(c) + 1) * DefaultTab(c);
    start = tab + 1;
  }
}
}  // namespace

// Empty parts are not drawn but their tabs still move x, so consecutive tabs leave gaps.
void TabbedTextOut(TCanvas& canvas, int x, int y, const std::string& text, const std::vector<int>& positions) {
  WalkTabs(canvas, text, positions, [&](int at, const std::string& part) {
    if (!part.empty()) canvas.TextOut(x + at, y, part);
  });
}
// The same walk with a drawer that does nothing, so widths match what TabbedTextOut draws.
int TabbedTextWidth(const TCanvas& canvas, const std::string& text, const std::vector<int>& positions) {
  return WalkTabs(canvas, text, positions, [](int, const std::string&) {});
}

// ---------------------------------------------------------------------------------------------
THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  // A tool-tip window that shows without activating, so a hint never takes focus from the form.
  Impl().widget->setWindowFlags(Qt::ToolTip);
  Impl().widget->setAttribute(Qt::WA_ShowWithoutActivating);
  SetColor(Application->HintColor);
  SetBorderStyle(TBorderStyle::bsSingle);
  SetCtl3D(false);
}

// Measures a single line with the hint's font on the screen canvas. It adds 6 px of width, capped
// at max_width, and 4 px of height for the text inset and border. The rectangle starts at (0, 0)
// for the caller to move.
TRect THintWindow::CalcHintRect(int max_width, const std::string& text) {
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  TRect r{0, 0, max_width, 0};
  c.DrawText(text, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  r.Right = std::min(max_width, r.Right + 6);
  r.Bottom += 4;
  return r;
}

void THintWindow::ActivateHint(const TRect& screen_rect, const std::string& text) {
  screen_rect_ = screen_rect;
  SetCaption(text);
  SetBounds(screen_rect.Left, screen_rect.Top, screen_rect.Width(), screen_rect.Height());
  shown_ = true;
  Invalidate();
  Impl().widget->show();
}

void THintWindow::ReleaseHint() {
  shown_ = false;
  Impl().widget->hide();
}

// The text is drawn at (2, 1) over the fill with a clear brush, matching the margins CalcHintRect
// adds.
void THintWindow::Paint() {
  TCanvas& c = Canvas();
  c.Brush().Color = Color();
  c.FillRect(ClientRect());
  c.Font().Assign(Font());
  c.Brush().Style = TBrushStyle::bsClear;
  c.TextOut(2, 1, Caption());
  c.Brush().Style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------------------------------------
TCustomListBox::TCustomListBox(TComponent* owner) : TCustomControl(owner) {
  // Click is called from SelectByUser and from the Space key handling.
  control_style_ &= ~static_cast<uint32_t>(csClickEvents);
  SetBorderStyle(TBorderStyle::bsSingle);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 97);
}

// Indexes out of range throw std::out_of_range from at, whereas InsertItem and DeleteItem throw
// EListError.
const std::string& TCustomListBox::Item(int index) const { return items_.at(static_cast<size_t>(index)).Text; }
void* TCustomListBox::ItemObject(int index) const { return items_.at(static_cast<size_t>(index)).Object; }
void TCustomListBox::SetItemObject(int index, void* object) { items_.at(static_cast<size_t>(index)).Object = object; }

// A sorted list inserts after every item whose folded text is less or equal, so equal texts keep
// the order they were added in. The selection flag goes in at the same place, and item_index_
// shifts to keep pointing at the same item. Example: adding B to a, c with current item 1 inserts
// at 1 and the current item becomes 2.
int TCustomListBox::AddItem(const std::string& text, void* object) {
  int at = Count();
  if (sorted_) {
    at = 0;
    while (at < Count() && Fold(items_[static_cast<size_t>(at)].Text) <= Fold(text)) ++at;
  }
  items_.insert(items_.begin() + at, TListItem{text, object});
  selected_.insert(selected_.begin() + at, false);
  if (item_index_ >= at) ++item_index_;
  ItemsChanged(kAdded, at);
  Repaint2();
  return at;
}

// The index may equal Count() to append. A sorted list still inserts at the given place.
void TCustomListBox::InsertItem(int index, const std::string& text, void* object) {
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, TListItem{text, object});
  selected_.insert(selected_.begin() + index, false);
  if (item_index_ >= index) ++item_index_;
  ItemsChanged(kInserted, index);
  Repaint2();
}

// Deleting the current item sets the current index to -1 rather than moving to a neighbour. Clamp
// then pulls top_index_ back if the list is now shorter than the view.
void TCustomListBox::DeleteItem(int index) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.erase(items_.begin() + index);
  selected_.erase(selected_.begin() + index);
  if (item_index_ == index)
    item_index_ = -1;
  else if (item_index_ > index)
    --item_index_;
  Clamp();
  ItemsChanged(kDeleted, index);
  Repaint2();
}

void TCustomListBox::ClearItems() {
  items_.clear();
  selected_.clear();
  item_index_ = -1;
  top_index_ = 0;
  ItemsChanged(kCleared, -1);
  Repaint2();
}

void TCustomListBox::SetItemText(int index, const std::string& text) {
  items_.at(static_cast<size_t>(index)).Text = text;
  ItemsChanged(kReplaced, index);
  Repaint2();
}

// The update bracket holds off the per-item repaints, so one Invalidate comes at EndUpdate;
// ItemsChanged still runs for the clear and for each add.
void TCustomListBox::SetItems(const TStringList& list) {
  BeginUpdate();
  ClearItems();
  for (int i = 0; i < list.Count(); ++i) AddItem(list[i], list.GetObject(i));
  EndUpdate();
}

std::vector<std::string> TCustomListBox::ItemTexts() const {
  std::vector<std::string> out;
  for (const TListItem& i : items_) out.push_back(i.Text);
  return out;
}

// Extra calls at zero are ignored except that they repaint again.
void TCustomListBox::EndUpdate() {
  if (update_count_ > 0) --update_count_;
  if (update_count_ == 0) Invalidate();
}

void TCustomListBox::Repaint2() {
  if (!Updating()) Invalidate();
}

// Hook called after each kind of change with the index involved, or -1 for a clear; it does
// nothing here.
void TCustomListBox::ItemsChanged(int, int) {}

void TCustomListBox::Clamp() {
  top_index_ = std::clamp(top_index_, 0, MaxTopIndex());
  if (item_index_ >= Count()) item_index_ = -1;
}

// Any index outside the list means no item. With multi-select only the current index moves and the
// selection flags are untouched. Otherwise the old item's flag is cleared and the new one's set,
// so the flag follows the current item. An unchanged index in single select returns before
// scrolling.
void TCustomListBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  if (multi_select_) {
    item_index_ = index;
  } else {
    if (index == item_index_) return;
    if (item_index_ >= 0) selected_[static_cast<size_t>(item_index_)] = false;
    item_index_ = index;
    if (index >= 0) selected_[static_cast<size_t>(index)] = true;
  }
  MakeVisible(index);
  Invalidate();
}

// Switching either way drops every selection flag. Back in single select, only the current item is
// marked again.
void TCustomListBox::SetMultiSelect(bool v) {
  if (v == multi_select_) return;
  multi_select_ = v;
  std::fill(selected_.begin(), selected_.end(), false);
  if (!v && item_index_ >= 0) selected_[static_cast<size_t>(item_index_)] = true;
  Invalidate();
}

bool TCustomListBox::Selected(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return selected_[static_cast<size_t>(index)];
}
// In single select, selecting an item makes it current and deselecting the current item leaves
// none; deselecting any other item changes nothing.
void TCustomListBox::SetSelected(int index, bool v) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  if (!multi_select_) {
    SetItemIndex(v ? index : (item_index_ == index ? -1 : item_index_));
    return;
  }
  selected_[static_cast<size_t>(index)] = v;
  Invalidate();
}
int TCustomListBox::SelCount() const { return static_cast<int>(std::count(selected_.begin(), selected_.end(), true)); }
void TCustomListBox::SelectAll() {
  if (!multi_select_) return;
  std::fill(selected_.begin(), selected_.end(), true);
  Invalidate();
}
// Turning sorting off keeps the present order. Turning it on sorts stably by folded text, so equal
// texts keep their order.
void TCustomListBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  if (!v) return;
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TListItem& a, const TListItem& b) { return Fold(a.Text) < Fold(b.Text); });
  Invalidate();
}
void TCustomListBox::SetStyle(TListBoxStyle s) {
  style_ = s;
  Invalidate();
}
// Heights of 0 or less are ignored; VisibleCount and ItemAtPos divide by this height.
void TCustomListBox::SetItemHeight(int h) {
  if (h <= 0 || h == item_height_) return;
  item_height_ = h;
  Clamp();
  Invalidate();
}
void TCustomListBox::SetTopIndex(int index) {
  index = std::clamp(index, 0, MaxTopIndex());
  if (index == top_index_) return;
  top_index_ = index;
  Invalidate();
}
void TCustomListBox::ScrollLines(int lines) { SetTopIndex(top_index_ + lines); }
// Counts only whole items, and at least 1: a 97 px client with 16 px items gives 6.
int TCustomListBox::VisibleCount() const { return std::max(1, ClientHeight() / item_height_); }
// The top index that puts the last item at the bottom: 20 items with 6 visible gives 14.
int TCustomListBox::MaxTopIndex() const { return std::max(0, Count() - VisibleCount()); }
// Scrolls the least: an item below the view becomes the last one shown, and one above becomes the
// top.
void TCustomListBox::MakeVisible(int index) {
  if (index < 0) return;
  if (index < top_index_)
    SetTopIndex(index);
  else if (index >= top_index_ + VisibleCount())
    SetTopIndex(index - VisibleCount() + 1);
}
void TCustomListBox::SetHorzExtentValue(int w) { horz_extent_ = std::max(0, w); }

// Points outside the client or on the painted scroll bar hit nothing. Below the last item, the
// result is -1 when existing is set and otherwise Count(), the place a new item would go.
int TCustomListBox::ItemAtPos(TPoint p, bool existing) const {
  if (!ClientRect().Contains(p) || (ScrollBarShown() && ScrollBarRect().Contains(p))) return -1;
  int index = top_index_ + p.Y / item_height_;
  if (index < Count()) return index;
  return existing ? -1 : Count();
}
// Items above top_index_ get negative y. The width leaves out the scroll bar while it is shown.
TRect TCustomListBox::ItemRect(int index) const {
  int y = (index - top_index_) * item_height_;
  return TRect{0, y, ClientWidth() - (ScrollBarShown() ? kScrollBarWidth : 0), y + item_height_};
}

TRect TCustomListBox::ScrollBarRect() const {
  return TRect{ClientWidth() - kScrollBarWidth, 0, ClientWidth(), ClientHeight()};
}

// The thumb's height is the visible share of the bar, kept between 8 px and the bar height, and
// its top spreads over the remaining room by top_index_. Example: for a 100 px bar with 6 of 20
// items visible, the thumb is 30 px, and at top 7 of 14 it starts at 35.
TRect TCustomListBox::ScrollThumbRect() const {
  TRect bar = ScrollBarRect();
  int h = bar.Height();
  int thumb = std::clamp(h * VisibleCount() / std::max(1, Count()), 8, h);
  int top = MaxTopIndex() > 0 ? (h - thumb) * top_index_ / MaxTopIndex() : 0;
  return TRect{bar.Left, top, bar.Right, top + thumb};
}

// Returns the first match in list order, compared case-folded, or -1.
int TCustomListBox::FindPrefix(const std::string& prefix) const {
  for (int i = 0; i < Count(); ++i)
    if (StartsTextI(prefix, items_[static_cast<size_t>(i)].Text)) return i;
  return -1;
}

// The thumb gets a raised edge. One item more than VisibleCount is drawn, so a partly shown last
// row is filled too. Font and brush are reset before each DrawItem, so an override's changes do
// not carry over.
void TCustomListBox::Paint() {
  TCanvas& c = Canvas();
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = Color();
  c.FillRect(ClientRect());
  if (ScrollBarShown()) {
    TRect bar = ScrollBarRect(), thumb = ScrollThumbRect();
    c.Brush().Color = cl3DLight;
    c.FillRect(bar);
    c.Brush().Color = clBtnFace;
    c.FillRect(thumb);
    c.Pen().Style = TPenStyle::psSolid;
    c.Pen().Color = clBtnHighlight;
    c.MoveTo(thumb.Left, thumb.Bottom - 1);
    c.LineTo(thumb.Left, thumb.Top);
    c.LineTo(thumb.Right - 1, thumb.Top);
    c.Pen().Color = clBtnShadow;
    c.LineTo(thumb.Right - 1, thumb.Bottom - 1);
    c.LineTo(thumb.Left, thumb.Bottom - 1);
    c.Brush().Color = Color();
  }
  int last = std::min(Count(), top_index_ + VisibleCount() + 1);
  for (int i = top_index_; i < last; ++i) {
    TOwnerDrawState state = 0;
    if (selected_[static_cast<size_t>(i)]) state |= odSelected;
    if (i == item_index_ && Focused()) state |= odFocused;
    if (!Enabled()) state |= odDisabled;
    c.Font().Assign(Font());
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = Color();
    DrawItem(i, ItemRect(i), state);
  }
}

// Text is centred vertically by the height of 'Pp'. The focus rectangle comes last so it sits over
// the fill.
void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  TCanvas& c = Canvas();
  if (state & odSelected) {
    c.Brush().Color = clHighlight;
    c.Font().SetColor(clHighlightText);
  }
  c.FillRect(rect);
  c.Brush().Style = TBrushStyle::bsClear;
  c.TextOut(rect.Left + 2, rect.Top + (rect.Height() - c.TextHeight("Pp")) / 2, Item(index));
  c.Brush().Style = TBrushStyle::bsSolid;
  if (state & odFocused) c.DrawFocusRect(rect);
}

// The one path for choices made by the user, and the one that raises Click and OnChange. In single
// select, choosing the current item again does nothing and raises no events. In multi-select the
// caller has already set the flags, and the events fire every time.
void TCustomListBox::SelectByUser(int index) {
  if (index < 0 || index >= Count()) return;
  if (multi_select_) {
    item_index_ = index;
    MakeVisible(index);
    Invalidate();
  } else {
    if (index == item_index_) return;
    SetItemIndex(index);
  }
  Click();
  if (OnChange) OnChange(this);
}

void TCustomListBox::KeyDown(uint16_t& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  if (Count() == 0) return;
  // Movement starts from the current item, or from 0 when there is none; Up and Down with no
  // current item pick the first. Page keys move one less than a full view so one item stays in
  // sight: with 6 visible they move 5.
  int at = std::max(item_index_, 0);
  int page = std::max(1, VisibleCount() - 1);
  switch (key) {
    case VK_UP: at = item_index_ < 0 ? 0 : std::max(0, at - 1); break;
    case VK_DOWN: at = item_index_ < 0 ? 0 : std::min(Count() - 1, at + 1); break;
    case VK_HOME: at = 0; break;
    case VK_END: at = Count() - 1; break;
    case VK_PRIOR: at = std::max(0, at - page); break;
    case VK_NEXT: at = std::min(Count() - 1, at + page); break;
    // In multi-select, Space toggles the current item without moving it and raises Click but not
    // OnChange.
    case VK_SPACE:
      if (multi_select_ && item_index_ >= 0) {
        selected_[static_cast<size_t>(item_index_)] = !selected_[static_cast<size_t>(item_index_)];
        Invalidate();
        Click();
      }
      return;
    default: return;
  }
  // In multi-select without Ctrl, the item moved to becomes the only one selected. With Ctrl the
  // flags stay and only the current item moves.
  if (multi_select_ && !(shift & ssCtrl)) {
    std::fill(selected_.begin(), selected_.end(), false);
    selected_[static_cast<size_t>(at)] = true;
  }
  SelectByUser(at);
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A click in the painted scroll bar pages by one less than a view above or below the thumb, or
  // grabs the thumb and stores the offset within it for MouseMove. These clicks return before the
  // base handler.
  if (button == TMouseButton::mbLeft && ScrollBarShown() && ScrollBarRect().Contains({x, y})) {
    SetFocus();
    TRect thumb = ScrollThumbRect();
    if (y < thumb.Top)
      ScrollLines(-std::max(1, VisibleCount() - 1));
    else if (y >= thumb.Bottom)
      ScrollLines(std::max(1, VisibleCount() - 1));
    else
      thumb_grab_ = y - thumb.Top;
    return;
  }
  if (button == TMouseButton::mbLeft) {
    SetFocus();
    int index = ItemAtPos({x, y}, true);
    if (index >= 0) {
      if (multi_select_) {
        // Without extended select every click toggles. With it, a plain click selects only this
        // item and Ctrl+click toggles.
        bool toggle = !extended_select_ || (shift & ssCtrl);
        if (toggle) {
          selected_[static_cast<size_t>(index)] = !selected_[static_cast<size_t>(index)];
        } else {
          std::fill(selected_.begin(), selected_.end(), false);
          selected_[static_cast<size_t>(index)] = true;
        }
      }
      SelectByUser(index);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::MouseMove(TShiftState shift, int x, int y) {
  // While the thumb is held, the thumb's top (y less the grab offset) maps to a top index in
  // proportion to the room, rounded to nearest: room 70, max 14 and top 36 give (36*14+35)/70 = 7.
  // The 64-bit product keeps large counts from overflowing.
  if (thumb_grab_ >= 0) {
    TRect bar = ScrollBarRect(), thumb = ScrollThumbRect();
    int room = bar.Height() - thumb.Height();
    if (room > 0)
      SetTopIndex(static_cast<int>((static_cast<int64_t>(y - thumb_grab_) * MaxTopIndex() + room / 2) / room));
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Releasing the left button ends any thumb drag.
  if (button == TMouseButton::mbLeft) thumb_grab_ = -1;
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomListBox::WndProc(TMessage& m) {
  // The wheel scrolls without changing the current item and is not passed on. Focus changes
  // repaint, so the focus rectangle follows.
  if (m.Msg == WM_MOUSEWHEEL) {
    int delta = WheelDelta(m.WParam);
    ScrollLines(delta > 0 ? -WheelScrollLines() : WheelScrollLines());
    m.Result = 1;
    return;
  }
  if (m.Msg == CM_ENTER || m.Msg == CM_EXIT) Invalidate();
  TCustomControl::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
TComboDropList::TComboDropList(TComponent* owner, TCustomComboBox* combo) : TCustomListBox(owner), combo_(combo) {
  // Kept out of the tab order.
  SetTabStop(false);
  SetCtl3D(false);
  // The box keeps the keyboard while the list is clicked: the focus would otherwise go to the
  // list or the form under it, and the box closes its list when it loses the focus. The box
  // lets the list go (and with it this link) before the box itself goes.
  Impl().widget->setFocusPolicy(Qt::NoFocus);
  Impl().widget->setFocusProxy(combo->Impl().widget);
}

// Both paths strip the focus flag, so the dropped list never shows a focus rectangle. For
// owner-drawn combos the highlight colors are set on the list's canvas before the combo draws, the
// same way the combo does for its edit part.
void TComboDropList::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (combo_->OwnerDrawn()) {
    TCanvas& c = Canvas();
    if (state & odSelected) {
      c.Brush().Color = clHighlight;
      c.Font().SetColor(clHighlightText);
    }
    combo_->DrawItem(index, rect, state & ~odFocused);
    return;
  }
  TCustomListBox::DrawItem(index, rect, state & ~odFocused);
}

// Only a left click on an item counts. The list's own selection and click handling are skipped,
// and ChooseFromList sets the list index, applies it and closes the list.
void TComboDropList::MouseDown(TMouseButton button, TShiftState, int x, int y) {
  if (button != TMouseButton::mbLeft) return;
  int index = ItemAtPos({x, y}, true);
  if (index >= 0) combo_->ChooseFromList(index);
}

// ---------------------------------------------------------------------------------------------
TCustomComboBox::TCustomComboBox(TComponent* owner) : TCustomControl(owner) {
  // Click is called from SelectByUser rather than from the base click handling.
  control_style_ &= ~static_cast<uint32_t>(csClickEvents);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  SetBounds(0, 0, 145, 21);
}

TCustomComboBox::~TCustomComboBox() {
  BeginDestroy();
  // An open list is deleted here directly rather than through the deferred call used when closing.
  delete list_;
  list_ = nullptr;
}

int TCustomComboBox::ButtonWidth() { return 17; }

const std::string& TCustomComboBox::Item(int index) const { return items_.at(static_cast<size_t>(index)).Text; }
void* TCustomComboBox::ItemObject(int index) const { return items_.at(static_cast<size_t>(index)).Object; }
void TCustomComboBox::SetItemObject(int index, void* object) { items_.at(static_cast<size_t>(index)).Object = object; }
// Uses the same sorted placement as the list box. It does not repaint, and an open drop list is
// not updated.
int TCustomComboBox::AddItem(const std::string& text, void* object) {
  int at = Count();
  if (sorted_) {
    at = 0;
    while (at < Count() && Fold(items_[static_cast<size_t>(at)].Text) <= Fold(text)) ++at;
  }
  items_.insert(items_.begin() + at, TListItem{text, object});
  if (item_index_ >= at) ++item_index_;
  return at;
}
void TCustomComboBox::InsertItem(int index, const std::string& text, void* object) {
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, TListItem{text, object});
  if (item_index_ >= index) ++item_index_;
}
// ItemDeleting gets the item's object before the item goes. When the current item is deleted, the
// shown text is left as it was.
void TCustomComboBox::DeleteItem(int index) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  ItemDeleting(items_[static_cast<size_t>(index)].Object);
  items_.erase(items_.begin() + index);
  if (item_index_ == index)
    item_index_ = -1;
  else if (item_index_ > index)
    --item_index_;
  Invalidate();
}
// Styles with an edit keep the typed text; the others clear it, because their text is only ever an
// item's text.
void TCustomComboBox::ClearItems() {
  for (const TListItem& i : items_) ItemDeleting(i.Object);
  items_.clear();
  item_index_ = -1;
  if (!HasEdit()) text_.clear();
  Invalidate();
}
// Renaming the current item updates the shown text too.
void TCustomComboBox::SetItemText(int index, const std::string& text) {
  items_.at(static_cast<size_t>(index)).Text = text;
  if (index == item_index_) text_ = text;
  Invalidate();
}
void TCustomComboBox::SetItems(const TStringList& list) {
  ClearItems();
  for (int i = 0; i < list.Count(); ++i) AddItem(list[i], list.GetObject(i));
}

void TCustomComboBox::SetStyle(TComboBoxStyle2 s) {
  style_ = s;
  Invalidate();
}
void TCustomComboBox::SetItemHeight(int h) {
  if (h > 0) item_height_ = h;
  Invalidate();
}

// The text follows the item, or empties for no item. With an edit and focus the whole text is
// selected, as after a choice; otherwise the caret goes to the start. An open list is kept in
// step.
void TCustomComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  item_index_ = index;
  if (index >= 0)
    text_ = Item(index);
  else
    text_.clear();
  sel_start_ = 0;
  sel_length_ = HasEdit() && Focused() ? static_cast<int>(text_.size()) : 0;
  if (list_) list_->SetItemIndex(index);
  Invalidate();
}

// The current item becomes the one whose text matches case-insensitively, or -1. The caret goes to
// the end, and OnChange is not raised.
void TCustomComboBox::SetEditText(const std::string& text) {
  text_ = text;
  item_index_ = FindExact(text);
  sel_start_ = static_cast<int>(text_.size());
  sel_length_ = 0;
  Invalidate();
}

void TCustomComboBox::SetSelStart(int pos) {
  sel_start_ = std::clamp(pos, 0, static_cast<int>(text_.size()));
  sel_length_ = 0;
  Invalidate();
}
// The length is cut to the text after the start: start 2 in 'abcde' allows at most 3.
void TCustomComboBox::SetSelLength(int len) {
  sel_length_ = std::clamp(len, 0, static_cast<int>(text_.size()) - sel_start_);
  Invalidate();
}
std::string TCustomComboBox::SelText() const {
  return text_.substr(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_length_));
}
void TCustomComboBox::SelectAllText() {
  sel_start_ = 0;
  sel_length_ = static_cast<int>(text_.size());
  Invalidate();
}

int TCustomComboBox::FindPrefix(const std::string& prefix) const {
  for (int i = 0; i < Count(); ++i)
    if (StartsTextI(prefix, Item(i))) return i;
  return -1;
}
int TCustomComboBox::FindExact(const std::string& text) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextI(text, Item(i))) return i;
  return -1;
}

// The central edit step. It replaces the selected bytes, puts the caret after the inserted text,
// matches the current item against the whole new text and raises OnChange. A read-only edit
// ignores it, which also stops every delete, cut and paste path.
void TCustomComboBox::ReplaceSelection(const std::string& text) {
  if (edit_read_only_) return;
  text_.replace(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_length_), text);
  sel_start_ += static_cast<int>(text.size());
  sel_length_ = 0;
  item_index_ = FindExact(text_);
  Invalidate();
  EditChanged();
}
// With no selection it first selects the whole previous UTF-8 character, so Backspace after a
// two-byte character removes both bytes.
void TCustomComboBox::DeleteBack() {
  if (edit_read_only_) return;
  if (sel_length_ == 0) {
    if (sel_start_ == 0) return;
    int from = PrevCharPos(text_, sel_start_);
    sel_length_ = sel_start_ - from;
    sel_start_ = from;
  }
  ReplaceSelection("");
}
// With no selection it first selects the whole next character; at the end of the text nothing
// happens.
void TCustomComboBox::DeleteForward() {
  if (edit_read_only_) return;
  if (sel_length_ == 0) {
    if (sel_start_ >= static_cast<int>(text_.size())) return;
    sel_length_ = NextCharPos(text_, sel_start_) - sel_start_;
  }
  ReplaceSelection("");
}

// Copies before deleting, because ReplaceSelection clears the selection.
void TCustomComboBox::CutToClipboard() {
  if (!HasEdit() || sel_length_ == 0) return;
  CopyToClipboard();
  ReplaceSelection("");
}
void TCustomComboBox::CopyToClipboard() {
  if (sel_length_ > 0) QGuiApplication::clipboard()->setText(QString::fromStdString(SelText()));
}
// Line breaks are dropped, so the single-line text never holds them.
void TCustomComboBox::PasteFromClipboard() {
  if (!HasEdit()) return;
  std::string t = QGuiApplication::clipboard()->text().toStdString();
  t.erase(std::remove_if(t.begin(), t.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), t.end());
  ReplaceSelection(t);
}

void TCustomComboBox::EditChanged() {
  if (OnChange) OnChange(this);
}

// Unlike the list box, this raises Click and OnChange even when the index is unchanged.
void TCustomComboBox::SelectByUser(int index) {
  if (index < 0 || index >= Count()) return;
  SetItemIndex(index);
  if (HasEdit()) SelectAllText();
  Click();
  if (OnChange) OnChange(this);
}

// While the list is open, its highlighted row is the pending choice; otherwise the current item
// is.
int TCustomComboBox::ListIndex() const { return list_ ? list_->ItemIndex() : item_index_; }
void TCustomComboBox::SetListIndex(int index) {
  if (list_) list_->SetItemIndex(index);
}

// Opening needs a top window other than the combo itself, so a combo without a parent stays
// closed. The list is made anew on each open, filled with the items, and placed just under the
// combo in the top window's coordinates. It is at least the combo's width and has at most
// drop_down_count_ rows plus 2 px. FreeNotification lets Notification drop the pointer if
// something else destroys the list.
void TCustomComboBox::SetDroppedDown(bool v) {
  if (v == DroppedDown()) return;
  if (v) {
    TWinControl* top = this;
    while (top->Parent()) top = top->Parent();
    if (top == this) return;
    DoDropDown();
    list_ = new TComboDropList(nullptr, this);
    list_->Font().Assign(Font());
    list_->SetItemHeight(item_height_);
    for (const TListItem& i : items_) list_->AddItem(i.Text, i.Object);
    // Five items with a drop-down count of 8 give 5 rows, and an empty list still gets one row.
    int rows = std::max(1, std::min(Count(), drop_down_count_));
    TPoint at = top->ScreenToClient(ClientToScreen({0, Height()}));
    list_->SetBounds(at.X, at.Y, std::max(Width(), dropped_width_), rows * item_height_ + 2);
    list_->FreeNotification(this);
    list_->SetParent(top);
    list_->BringToFront();
    list_->SetItemIndex(item_index_);
  } else {
    // The list may be closing from inside its own mouse handling: it goes after that returns.
    TComboDropList* l = list_;
    list_ = nullptr;
    // The list's links back to the combo are cut before it is hidden and unparented, so until the
    // deferred delete it neither proxies focus to the combo nor notifies it.
    l->Impl().widget->setFocusProxy(nullptr);
    l->RemoveFreeNotification(this);
    l->Hide();
    l->SetParent(nullptr);
    PostDeferredCall([l] { delete l; });
    DoCloseUp();
  }
  Invalidate();
}

void TCustomComboBox::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  // Forgets the list if it is destroyed while open, so the combo never uses a deleted list.
  if (operation == TOperation::opRemove && component == list_) list_ = nullptr;
}

// The order matters. The index is set on the list, SelEndOk reads it back through ListIndex while
// the list still exists, and only then does the list close.
void TCustomComboBox::ChooseFromList(int index) {
  SetListIndex(index);
  SelEndOk();
  SetDroppedDown(false);
}

// SelectByUser runs only when the choice differs from the current item; OnSelect fires every time.
void TCustomComboBox::SelEndOk() {
  int index = ListIndex();
  if (index >= 0 && index != item_index_) SelectByUser(index);
  if (OnSelect) OnSelect(this);
}
void TCustomComboBox::SelEndCancel() {}
void TCustomComboBox::DoCloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}
void TCustomComboBox::DoDropDown() {
  if (OnDropDown) OnDropDown(this);
}

// Sits 2 px in from the right of the client, inside the sunken edge Classic3DEdge draws.
TRect TCustomComboBox::ButtonRect() const {
  TRect r = ClientRect();
  return TRect{r.Right - 2 - ButtonWidth(), 2, r.Right - 2, r.Bottom - 2};
}
// Inset 3 px and kept left of the button.
TRect TCustomComboBox::EditRect() const {
  TRect r = ClientRect();
  return TRect{3, 3, r.Right - 3 - ButtonWidth(), r.Bottom - 3};
}

// While the list is dropped down the button looks pressed: a flat shadow ring, with the arrow
// moved one pixel right and down.
void TCustomComboBox::Paint() {
  TCanvas& c = Canvas();
  TRect all = ClientRect();
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = Color();
  c.FillRect(all);
  Classic3DEdge(c, all);
  // The button: a raised face with the arrow.
  TRect b = ButtonRect();
  c.Brush().Color = clBtnFace;
  c.FillRect(b);
  TRect face = b;
  auto ring = [&](TColor ul, TColor lr) {
    c.Pen().Color = ul;
    c.MoveTo(face.Left, face.Bottom - 1);
    c.LineTo(face.Left, face.Top);
    c.LineTo(face.Right - 1, face.Top);
    c.Pen().Color = lr;
    c.LineTo(face.Right - 1, face.Bottom - 1);
    c.LineTo(face.Left, face.Bottom - 1);
    InflateRect(face, -1, -1);
  };
  if (DroppedDown()) {
    ring(clBtnShadow, clBtnShadow);
  } else {
    ring(cl3DLight, cl3DDkShadow);
    ring(clBtnHighlight, clBtnShadow);
  }
  int cx = (b.Left + b.Right) / 2 + (DroppedDown() ? 1 : 0), cy = (b.Top + b.Bottom) / 2 + (DroppedDown() ? 1 : 0);
  c.Brush().Color = Enabled() ? clBtnText : clBtnShadow;
  c.Pen().Color = c.Brush().Color;
  c.Polygon({{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}});
  // The edit part.
  TRect e = EditRect();
  c.Font().Assign(Font());
  c.Brush().Color = Color();
  // When owner-drawn, the edit part is drawn by DrawItem with odComboBoxEdit, clipped to the edit
  // rectangle, and highlighted while focused and closed.
  if (OwnerDrawn()) {
    TOwnerDrawState st = odComboBoxEdit;
    if (Focused() && !DroppedDown()) st |= odSelected | odFocused;
    if (st & odSelected) {
      c.Brush().Color = clHighlight;
      c.Font().SetColor(clHighlightText);
    }
    c.SaveState();
    c.IntersectClipRect(e);
    DrawItem(item_index_, e, st);
    c.RestoreState();
    return;
  }
  int ty = e.Top + (e.Height() - c.TextHeight("Pp")) / 2;
  // Styles without an edit highlight the whole text while focused and closed, like a chosen item.
  bool whole = !HasEdit() && Focused() && !DroppedDown();
  if (whole) {
    c.Brush().Color = clHighlight;
    c.FillRect(e);
    c.Font().SetColor(clHighlightText);
  }
  c.Brush().Style = TBrushStyle::bsClear;
  c.SaveState();
  c.IntersectClipRect(e);
  c.TextOut(e.Left + 1, ty, text_);
  // The selection is drawn again over the full text in highlight colors, starting at the width of
  // the text before it. With no selection, a one-pixel caret line is drawn instead.
  if (HasEdit() && Focused() && sel_length_ > 0) {
    int x0 = e.Left + 1 + c.TextWidth(text_.substr(0, static_cast<size_t>(sel_start_)));
    std::string sel = SelText();
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = clHighlight;
    c.FillRect(TRect{x0, ty, x0 + c.TextWidth(sel), ty + c.TextHeight("Pp")});
    c.Brush().Style = TBrushStyle::bsClear;
    c.Font().SetColor(clHighlightText);
    c.TextOut(x0, ty, sel);
  } else if (HasEdit() && Focused()) {
    int x = e.Left + 1 + c.TextWidth(text_.substr(0, static_cast<size_t>(sel_start_)));
    c.Pen().Color = clWindowText;
    c.MoveTo(x, ty);
    c.LineTo(x, ty + c.TextHeight("Pp"));
  }
  c.RestoreState();
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  // Items for the open list go on the list's canvas and the edit part on the combo's. An
  // OnDrawItem handler replaces the default fill and text, and index -1 only fills.
  TCanvas& c = DroppedDown() && !(state & odComboBoxEdit) ? list_->Canvas() : Canvas();
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  c.FillRect(rect);
  if (index >= 0) {
    c.Brush().Style = TBrushStyle::bsClear;
    c.TextOut(rect.Left + 2, rect.Top + (rect.Height() - c.TextHeight("Pp")) / 2, Item(index));
    c.Brush().Style = TBrushStyle::bsSolid;
  }
}

void TCustomComboBox::KeyDown(uint16_t& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  // A key the base handler set to 0 goes no further.
  if (key != 0) EditKeyDown(key, shift);
}

void TCustomComboBox::EditKeyDown(uint16_t& key, TShiftState shift) {
  bool alt = shift & ssAlt;
  // Alt+Down or F4 toggles the list. While it is open, Up and Down only move the list's highlight,
  // Enter commits it and Escape closes without a choice; these keys are set to 0 so nothing else
  // handles them, and other keys fall through.
  if ((key == VK_DOWN && alt) || (key == 0x73 /* F4 */ && !alt)) {
    SetDroppedDown(!DroppedDown());
    key = 0;
    return;
  }
  if (DroppedDown()) {
    int at = ListIndex();
    switch (key) {
      case VK_UP:
        SetListIndex(std::max(0, at - 1));
        key = 0;
        return;
      case VK_DOWN:
        SetListIndex(std::min(Count() - 1, at + 1));
        key = 0;
        return;
      case VK_RETURN:
        ChooseFromList(ListIndex());
        key = 0;
        return;
      case VK_ESCAPE:
        SelEndCancel();
        SetDroppedDown(false);
        key = 0;
        return;
      default: break;
    }
  }
  // When closed, Up and Down choose the neighbouring item at once, and Up with no item chooses the
  // first. Home and End choose the first or last item when there is no edit, and move the caret
  // when there is one.
  int at = item_index_;
  switch (key) {
    case VK_UP:
      if (Count()) SelectByUser(at <= 0 ? 0 : at - 1);
      return;
    case VK_DOWN:
      if (Count()) SelectByUser(std::min(Count() - 1, at + 1));
      return;
    case VK_HOME:
      if (!HasEdit() && Count())
        SelectByUser(0);
      else
        SetSelStart(0);
      return;
    case VK_END:
      if (!HasEdit() && Count())
        SelectByUser(Count() - 1);
      else
        SetSelStart(static_cast<int>(text_.size()));
      return;
    case VK_LEFT:
      // With a selection, Left and Right collapse it to its start or end instead of moving a
      // character.
      if (HasEdit()) SetSelStart(sel_length_ ? sel_start_ : PrevCharPos(text_, sel_start_));
      return;
    case VK_RIGHT:
      if (HasEdit()) SetSelStart(sel_length_ ? sel_start_ + sel_length_ : NextCharPos(text_, sel_start_));
      return;
    case VK_DELETE:
      if (HasEdit()) DeleteForward();
      return;
    default: return;
  }
}

void TCustomComboBox::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key != 0) EditChar(key);
}

// Control characters 3, 22 and 24 map to copy, paste and cut. Other characters below 32, including
// Enter, Escape and Tab, are ignored. Anything else replaces the selection, with bytes of 0x80 and
// up encoded as two-byte UTF-8 by TypedCharText.
void TCustomComboBox::EditChar(char& key) {
  unsigned char ch = static_cast<unsigned char>(key);
  if (ch == 0) return;
  if (!HasEdit()) return;
  switch (ch) {
    case 3: CopyToClipboard(); return;
    case 22: PasteFromClipboard(); return;
    case 24: CutToClipboard(); return;
    case VK_BACK: DeleteBack(); return;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_TAB: return;
    default:
      if (ch < 32) return;
      ReplaceSelection(TypedCharText(ch));
  }
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    SetFocus();
    // Without an edit any click toggles the list; with one, only the button does and a click on
    // the text places the caret.
    if (!HasEdit() || ButtonRect().Contains({x, y}))
      SetDroppedDown(!DroppedDown());
    else {
      // The caret goes to the nearest character boundary.
      TCanvas& c = ScreenCanvas();
      c.Font().Assign(Font());
      int pos = 0, left = EditRect().Left + 1;
      // Advances while the text up to the next character still ends left of x, so the caret lands
      // before the character under the point.
      while (pos < static_cast<int>(text_.size())) {
        int next = NextCharPos(text_, pos);
        if (left + c.TextWidth(text_.substr(0, static_cast<size_t>(next))) > x) break;
        pos = next;
      }
      SetSelStart(pos);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomComboBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEWHEEL: {
      int d = WheelDelta(m.WParam);
      // The wheel steps the current item by one place rather than by WheelScrollLines. With no
      // current item, either direction chooses the first, since both max(0, -2) and -1 + 1 give 0.
      if (Count()) SelectByUser(d > 0 ? std::max(0, item_index_ - 1) : std::min(Count() - 1, item_index_ + 1));
      m.Result = 1;
      return;
    }
    // Losing focus closes an open list without a choice and drops the selection; gaining focus
    // selects all the edit text.
    case CM_EXIT:
      if (DroppedDown()) {
        SelEndCancel();
        SetDroppedDown(false);
      }
      sel_length_ = 0;
      Invalidate();
      break;
    case CM_ENTER:
      if (HasEdit()) SelectAllText();
      Invalidate();
      break;
    default: break;
  }
  TCustomControl::WndProc(m);
}

}  // namespace qv
