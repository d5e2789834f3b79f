/*
 * Implements the styled list box on top of the framed list-box base. Typed characters build
 * search_text_ in KeyPress, and Match selects what FindItemPrefix finds and raises the events. A
 * 1500 ms timer, restarted on each key, drops the text once typing pauses; Escape, the paging and
 * arrow keys, and left clicks drop it at once. DrawItem handles owner-drawn items: it indents
 * ordinary items, colours the selection, and sends prefix-marked group headers to DrawGroupItem
 * and the rest to OnDrawItem or DefaultDrawItem. The horizontal extent follows the widest item on
 * item and font changes outside updates, and a hint window shows items too wide for the client
 * area.
 */
#include "controls/sty_list_box.h"

#include <algorithm>

#include "controls/gradients.h"

namespace qv {

TStyCustomListBox::TStyCustomListBox(TComponent* owner) : TStyFramed<TCustomListBox>(owner) {
  // Drops csOpaque, so the control is not treated as covering its whole client area.
  control_style_ &= ~static_cast<uint32_t>(csOpaque);
  search_timer_ = std::make_unique<TTimer>(nullptr);
  search_timer_->SetEnabled(false);
  search_timer_->SetInterval(1500);
  search_timer_->OnTimer = [this](TComponent*) { TimerFired(); };
  // Defaults for the group font: the list font in bold and the highlight colour.
  group_font_internal_ = true;
  group_font_.Assign(Font());
  group_font_.SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  group_font_.SetColor(clHighlight);
  group_font_internal_ = false;
  // After this point any change to the group font marks it as set by the user unless
  // group_font_internal_ is raised, and the list repaints.
  group_font_.OnChange = [this](TFont*) {
    if (!group_font_internal_) group_font_changed_ = true;
    GroupFontChanged();
    Invalidate();
  };
}

TStyCustomListBox::~TStyCustomListBox() {
  BeginDestroy();
  // Released here, after BeginDestroy, so the timer whose callback captures this is gone before
  // the base parts are destroyed.
  search_timer_.reset();
  hint_.reset();
}

void TStyCustomListBox::HideItemHint() {
  if (hint_ && hint_->HintVisible()) hint_->ReleaseHint();
}

void TStyCustomListBox::UpdateItemHint(TPoint p) {
  if (!show_item_hints_) return;
  int i = ItemAtPos(p, true);
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  // Shown only for a real item that overflows while the application is active: with a client 100
  // pixels wide, a text of 99 pixels (+2 = 101) gets a hint, one of 98 (+2 = 100) does not.
  if (i < 0 || c.TextWidth(Item(i)) + 2 <= ClientWidth() || !Application->Active()) {
    HideItemHint();
    return;
  }
  if (!hint_) {
    hint_ = std::make_unique<THintWindow>(nullptr);
    hint_->SetColor(Application->HintColor);
  }
  hint_->Font().Assign(Font());
  std::string text;
  // Each tab becomes eight spaces before the hint text is measured and shown.
  for (char ch : Item(i)) text += ch == '\t' ? std::string(8, ' ') : std::string(1, ch);
  TRect r = hint_->CalcHintRect(Screen->Width(), text);
  TRect item = ItemRect(i);
  // Lays the hint over the item, one pixel left, centred on the item's height and raised two
  // pixels.
  TPoint at = ClientToScreen({item.Left - 1, item.Top - 2 + (ItemHeight() - r.Height()) / 2});
  OffsetRect(r, at.X, at.Y);
  // Re-activated only when hidden or moved, so mouse moves within the same item leave it alone.
  if (!hint_->HintVisible() || !(hint_->ScreenRect() == r)) hint_->ActivateHint(r, text);
}

void TStyCustomListBox::MouseMove(TShiftState shift, int x, int y) {
  TStyFramed<TCustomListBox>::MouseMove(shift, x, y);
  UpdateItemHint({x, y});
}

void TStyCustomListBox::TimerFired() {
  // key_marker_ is 1 only while KeyPress runs Match; a tick then keeps the text. Otherwise the
  // pause ends the search.
  if (key_marker_ != 0) return;
  search_timer_->SetEnabled(false);
  search_text_.clear();
}

void TStyCustomListBox::SetHotState(bool via_mouse, bool inside) {
  // Focus changes pass via_mouse false, so the mouse-inside flag changes only for mouse enter and
  // leave.
  if (via_mouse) SetMouseInside(inside);
  if (FrameHotTrack()) RedrawFrame();
  ApplyStateColor();
}

void TStyCustomListBox::UpdateItemHeight() { SetItemHeight(FontLineHeight(Font())); }

bool TStyCustomListBox::IsGroupItem(int index) const {
  // Out-of-range indexes are never groups. With prefix "//", "//Fruit" is a group and "/" is not;
  // an empty prefix makes every item a group.
  return index >= 0 && index < Count() && Item(index).compare(0, group_prefix_.size(), group_prefix_) == 0;
}

int TStyCustomListBox::FindGroup(int index) const {
  // Scans back from index, clamped to the last item: index 10 with 5 items starts at 4; a negative
  // index or no header above gives -1.
  for (int i = std::min(index, Count() - 1); i >= 0; --i)
    if (IsGroupItem(i)) return i;
  return -1;
}

int TStyCustomListBox::ItemTextWidth(int index) const {
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  return c.TextWidth(Item(index));
}

void TStyCustomListBox::AddShownTexts(std::vector<TShownText>& out) const {
  // A clipped item shows whole in its hint; the horizontal extent is kept but scrolls nothing.
  if (show_item_hints_) return;
  for (int i = 0; i < Count(); ++i) {
    // The text starts 2 pixels in, after the indent of an owner-drawn item; 2 more at the end.
    const bool indented = Style() != TListBoxStyle::lbStandard && !(show_groups_ && IsGroupItem(i));
    // With a rectangle 200 pixels wide and a 16-pixel indent, room is 200 - 16 - 4 = 180.
    const int room = ItemRect(i).Width() - (indented ? GetItemIndent() : 0) - 4;
    out.push_back({.Text = Item(i), .Width = ItemTextWidth(i), .Room = room});
  }
}

void TStyCustomListBox::UpdateHorzExtent() {
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  int w = 0;
  // The "x" adds one character of margin to each width; an empty list gives 0.
  for (int i = 0; i < Count(); ++i) w = std::max(w, c.TextWidth(Item(i) + "x"));
  SetHorzExtent(std::min(w, 65535));
}

void TStyCustomListBox::SetHorzExtent(int v) {
  v = std::clamp(v, 0, 65535);
  // An unchanged value neither stores nor repaints.
  if (v == HorzExtentValue()) return;
  SetHorzExtentValue(v);
  Invalidate();
}

void TStyCustomListBox::SetHorzScrollBar(bool v) {
  if (v == horz_scroll_bar_) return;
  horz_scroll_bar_ = v;
  // Turning the bar off keeps the last extent; turning it on during an update leaves it for the
  // update's end.
  if (v && !Updating()) UpdateHorzExtent();
  Invalidate();
}

QV_STY_REPAINT_SETTER(TStyCustomListBox, OwnerDrawIndent, int, owner_draw_indent_)
QV_STY_REPAINT_SETTER(TStyCustomListBox, UseGradients, bool, use_gradients_)
QV_STY_REPAINT_SETTER(TStyCustomListBox, GroupColor, TColor, group_color_)
QV_STY_REPAINT_SETTER(TStyCustomListBox, GroupPrefix, const std::string&, group_prefix_)

void TStyCustomListBox::SetShowGroups(bool v) {
  if (v != show_groups_) {
    show_groups_ = v;
    // Only switching on changes the style and item height; switching off keeps owner draw. The
    // repaint happens even when nothing changed.
    if (v) {
      SetStyle(TListBoxStyle::lbOwnerDrawFixed);
      UpdateItemHeight();
    }
  }
  Invalidate();
}

void TStyCustomListBox::ItemsChanged(int kind, int index) {
  TStyFramed<TCustomListBox>::ItemsChanged(kind, index);
  if (horz_scroll_bar_ && !Updating()) UpdateHorzExtent();
}

// Centres a "Pp" line in the item height: height 20 and text height 14 give rect.Top + 3.
int TStyCustomListBox::TextTop(const TRect& rect) { return rect.Top + (ItemHeight() - Canvas().TextHeight("Pp")) / 2; }

void TStyCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (Style() == TListBoxStyle::lbStandard) {
    TStyFramed<TCustomListBox>::DrawItem(index, rect, state);
    return;
  }
  TCanvas& c = Canvas();
  c.Font().Assign(Font());
  c.Brush().Color = Color();
  bool group = show_groups_ && IsGroupItem(index);
  if (!group) {
    // Ordinary items lose the indent on the side where text begins, the right side under
    // right-to-left.
    if (UseRightToLeftAlignment())
      rect.Right -= GetItemIndent();
    else
      rect.Left += GetItemIndent();
  }
  if ((state & odSelected) && index >= 0) {
    c.Brush().Color = clHighlight;
    c.Font().SetColor(clHighlightText);
  }
  // index < 0 (an empty list) only fills the background.
  if (index < 0)
    c.FillRect(rect);
  else if (group)
    DrawGroupItem(index, rect, state);
  else
    DispatchDrawItem(index, rect, state);
  // Drawn last so the focus rectangle lies over whatever painted the item.
  if (state & odFocused) c.DrawFocusRect(rect);
}

void TStyCustomListBox::DispatchDrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem)
    OnDrawItem(this, index, rect, state);
  else
    DefaultDrawItem(index, rect, state);
}

void TStyCustomListBox::DefaultDrawItem(int index, TRect rect, TOwnerDrawState) {
  TCanvas& c = Canvas();
  c.FillRect(rect);
  // Past the last item only the background is filled.
  if (index >= Count()) return;
  TRect r = rect;
  if (UseRightToLeftAlignment())
    r.Right -= 2;
  else
    r.Left += 2;
  // A clear brush keeps the text from painting its own background; the solid brush comes back for
  // later fills.
  c.Brush().Style = TBrushStyle::bsClear;
  c.DrawText(
      Item(index), r,
      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (UseRightToLeftAlignment() ? DT_RIGHT | DT_RTLREADING : DT_LEFT));
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TStyCustomListBox::DrawGroupItem(int index, TRect rect, TOwnerDrawState state) {
  TCanvas& c = Canvas();
  c.Font().Assign(group_font_);
  if (state & odSelected) {
    c.Font().SetColor(clHighlightText);
    // Uses the highlight brush that DrawItem set for selected items.
    c.FillRect(rect);
  } else if (use_gradients_ && ScreenHasTrueColor()) {
    bool rtl = UseRightToLeftAlignment();
    // The colours swap under right-to-left so the gradient is mirrored.
    DrawGradientArea(c, rect, TGradientDirection::gdVerticalEnd, rtl ? group_color_ : Color(),
                     rtl ? Color() : group_color_, 1);
  } else {
    c.Brush().Color = group_color_;
    c.FillRect(rect);
  }
  c.SaveState();
  c.Brush().Style = TBrushStyle::bsClear;
  // Clipping keeps a long header inside its own row; RestoreState undoes it.
  c.IntersectClipRect(rect);
  // The prefix is not shown: "//Fruit" draws as "Fruit".
  std::string text = Item(index).substr(group_prefix_.size());
  int y = TextTop(rect);
  if (UseRightToLeftAlignment())
    c.TextOut(rect.Right - 2 - c.TextWidth(text), y, text);
  else
    c.TextOut(rect.Left + 2, y, text);
  c.RestoreState();
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TStyCustomListBox::Match(const std::string& text) {
  int found = FindItemPrefix(text);
  // No match leaves the selection and search_text_ unchanged: after "ap" matched, typing "x" fails
  // and the search stays "ap".
  if (found < 0) {
    if (beep_on_invalid_key_) MessageBeep();
    return;
  }
  int old = ItemIndex();
  if (MultiSelect()) {
    // In multi-select the match replaces the old selection instead of adding to it.
    if (old >= 0) SetSelected(old, false);
    SetSelected(found, true);
    SetItemIndex(found);
  } else {
    SetItemIndex(found);
  }
  search_text_ = text;
  if (OnKeyPress) {
    char k = text.empty() ? 0 : text.back();
    OnKeyPress(this, k);
  }
  if (OnMatch) OnMatch(this);
  // Click and OnChange fire only when the index moved; OnKeyPress and OnMatch fire on every match.
  if (found != old) {
    Click();
    if (OnChange) OnChange(this);
  }
}

void TStyCustomListBox::KeyPress(char& key) {
  if (!incremental_search_) {
    TStyFramed<TCustomListBox>::KeyPress(key);
    return;
  }
  // Unsigned, so bytes of 128 and above pass the printable test below.
  unsigned char ch = static_cast<unsigned char>(key);
  switch (ch) {
    case '\b':
      if (search_text_.empty()) {
        if (beep_on_invalid_key_) MessageBeep();
        Match("");
      } else {
        // PrevCharPos finds where the last character starts, which may lie more than one byte
        // back. If the text becomes empty, the first item is selected and the base sees the
        // backspace.
        search_text_.erase(static_cast<size_t>(PrevCharPos(search_text_, static_cast<int>(search_text_.size()))));
        if (search_text_.empty()) {
          if (Count() > 0) SetItemIndex(0);
          TStyFramed<TCustomListBox>::KeyPress(key);
        } else {
          Match(search_text_);
        }
      }
      key = 0;
      return;
    case '\r':
      if (TabOnEnter())
        PostTabKey(this);
      else
        TStyFramed<TCustomListBox>::KeyPress(key);
      key = 0;
      return;
    case 27:
      SetItemIndex(-1);
      key = 0;
      return;
    default: break;
  }
  // In plain multi-select a space is left unsearched; like every key reaching here, it is still
  // swallowed.
  if (ch >= 32 && !(ch == ' ' && MultiSelect() && !ExtendedSelect())) {
    key_marker_ = 1;
    Match(search_text_ + TypedCharText(ch));
    // Disabling and re-enabling restarts the full 1500 ms interval.
    search_timer_->SetEnabled(false);
    search_timer_->SetEnabled(true);
    key_marker_ = 0;
  }
  key = 0;
}

void TStyCustomListBox::KeyDown(uint16_t& key, TShiftState shift) {
  // VK_PRIOR through VK_DOWN covers Page Up/Down, End, Home and the arrows.
  if (key == VK_ESCAPE || (key >= VK_PRIOR && key <= VK_DOWN)) search_text_.clear();
  TStyFramed<TCustomListBox>::KeyDown(key, shift);
}

void TStyCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) search_text_.clear();
  TStyFramed<TCustomListBox>::MouseDown(button, shift, x, y);
}

void TStyCustomListBox::Resize() {
  TStyFramed<TCustomListBox>::Resize();
  if (use_gradients_) Invalidate();
}

void TStyCustomListBox::WndProc(TMessage& m) {
  if (HandlePostedTab(this, m)) return;
  switch (m.Msg) {
    case WM_NCPAINT:
      // The base paints first; the own frame is then drawn on the canvas carried in LParam.
      TStyFramed<TCustomListBox>::WndProc(m);
      PaintOwnFrame(*reinterpret_cast<TCanvas*>(m.LParam));
      m.Result = 0;
      return;
    case WM_MOUSEWHEEL: {
      // Scrolls by the desktop's wheel lines; the selection stays and no wheel event is raised.
      int lines = WheelScrollLines(), p = TopIndex();
      if (WheelDelta(m.WParam) < 0)
        SetTopIndex(p + lines);
      else
        SetTopIndex(std::max(0, p - lines));
      m.Result = 1;
      return;
    }
    case CM_ENTER:
    case CM_EXIT:
      TStyFramed<TCustomListBox>::WndProc(m);
      SetHotState(false, m.Msg == CM_ENTER);
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
      TStyFramed<TCustomListBox>::WndProc(m);
      bool enter = m.Msg == CM_MOUSEENTER;
      SetHotState(true, enter);
      if (enter) {
        NotifyMouseEnter();
        // On enter the hint follows the cursor's current position; on leave it is hidden.
        UpdateItemHint(ScreenToClient(CursorPos()));
      } else {
        NotifyMouseLeave();
        HideItemHint();
      }
      return;
    }
    case CM_ENABLEDCHANGED:
      TStyFramed<TCustomListBox>::WndProc(m);
      ApplyStateColor();
      return;
    case CM_FONTCHANGED:
      TStyFramed<TCustomListBox>::WndProc(m);
      // Group mode needs item heights matching the new font, and the extent must be measured in
      // it.
      if (show_groups_) UpdateItemHeight();
      if (horz_scroll_bar_ && !Updating()) UpdateHorzExtent();
      return;
    default: TStyFramed<TCustomListBox>::WndProc(m);
  }
}

}  // namespace qv
