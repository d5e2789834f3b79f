/*
 * Implements the radio group and the buttons it makes for its items. Any change to the item list
 * goes through ItemsChanged and UpdateButtons: they create or delete buttons to match the texts,
 * caption them and check the selected one. ArrangeButtons then lays the buttons out in columns and
 * copies the group's look onto each one. A user's click or key reaches ButtonClicked through the
 * button's OnClick, where OnChanging can refuse it. The updating_ flag marks checks the group
 * makes itself, so those skip that path. Buttons add themselves to buttons_ when built and remove
 * themselves when destroyed, and the group's delete loops rely on this.
 */
#include "controls/sty_radio_group.h"

#include <algorithm>
#include <cmath>

#include "controls/gradients.h"
#include "controls/sty_framed.h"
#include "platform/gui/forms.h"

namespace qv {

// Because the button registers in buttons_ here, SetButtonCount can create buttons with a bare
// new. The button stays hidden until ArrangeButtons gives it bounds and shows it.
TStyGroupButton::TStyGroupButton(TStyCustomRadioGroup* group) : TStyRadioButton(group), group_(group) {
  group->buttons_.push_back(this);
  SetVisible(false);
  SetEnabled(group->Enabled());
  SetParentFont(false);
  // Every click, including one that checking produces, is routed to the group, which decides
  // whether the selection may change.
  OnClick = [this](TComponent*) { group_->ButtonClicked(this); };
  SetParent(group);
}

TStyGroupButton::~TStyGroupButton() {
  BeginDestroy();
  auto& list = group_->buttons_;
  // Removing itself here keeps buttons_ free of dangling pointers, and it is what lets the group's
  // delete loops end.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TStyGroupButton::WndProc(TMessage& m) {
  // Mouse presses and releases are dropped while the group cannot be modified. in_click_ is set
  // only while a release is being handled, so a second WM_LBUTTONUP that arrives during that
  // handling is ignored rather than clicking twice.
  bool press = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK;
  bool release = m.Msg == WM_LBUTTONUP;
  if (press || release) {
    if (!group_->CanModify()) return;
    if (release && in_click_) return;
    in_click_ = release;
    // An exception from the click is reported through the application instead of leaving the
    // window procedure, and in_click_ is cleared on both paths.
    try {
      TStyRadioButton::WndProc(m);
    } catch (...) {
      in_click_ = false;
      Application->HandleException(this);
    }
    in_click_ = false;
    return;
  }
  TStyRadioButton::WndProc(m);
}

void TStyGroupButton::KeyPress(char& key) {
  TStyRadioButton::KeyPress(key);
  // Passing the key on lets the group's Enter-to-Tab handling work while a button has the focus.
  // Backspace and Space are then swallowed when the group cannot be modified.
  group_->KeyPress(key);
  if ((key == '\b' || key == ' ') && !group_->CanModify()) key = 0;
}

void TStyGroupButton::KeyDown(uint16_t& key, TShiftState shift) {
  // The arrows move the choice to the neighbouring button and Space takes the focused one, so the
  // keyboard chooses as the mouse does.
  if ((shift & (ssShift | ssCtrl | ssAlt)) == 0 && group_->CanModify()) {
    // Up and Left step back and Down and Right step on. For example, Down on the second of four
    // buttons moves the choice to the third.
    const int step = key == VK_UP || key == VK_LEFT ? -1 : key == VK_DOWN || key == VK_RIGHT ? 1 : 0;
    if (step != 0) {
      key = 0;
      group_->StepFrom(this, step);
      return;
    }
    if (key == VK_SPACE) {
      key = 0;
      ReleasedInside();
      return;
    }
  }
  // Keys not handled above go to the button first, and any key it leaves nonzero then goes to the
  // group as well.
  TStyRadioButton::KeyDown(key, shift);
  if (key) group_->KeyDown(key, shift);
}

// ---------------------------------------------------------------------------------------------
TStyCustomRadioGroup::TStyCustomRadioGroup(TComponent* owner) : TStyCustomGroupBox(owner) {
  control_style_ &= ~static_cast<uint32_t>(csReplicatable);
  // A change made while following the group's Font (following_font_ set) keeps the item font
  // following it. Any other change marks it as set on its own, and from then on font changes and
  // scaling treat it separately.
  item_font_.OnChange = [this](TFont*) {
    if (!following_font_) item_font_changed_ = true;
    ArrangeButtons();
    Invalidate();
  };
  // Assigning a strip turns custom glyphs on, which also works out the glyph size from the strip.
  custom_glyphs_.OnChange = [this](TBitmap*) {
    SetUseCustomGlyphs(true);
    Invalidate();
  };
}

TStyCustomRadioGroup::~TStyCustomRadioGroup() {
  // Each delete takes the last button out of buttons_ through its destructor, so the loop ends
  // once the list is empty.
  BeginDestroy();
  while (!buttons_.empty()) delete buttons_.back();
}

void TStyCustomRadioGroup::SetItems(const TStringList& items) {
  items_.Assign(items);
  ItemsChanged();
}
void TStyCustomRadioGroup::AddItem(const std::string& text) {
  items_.Add(text);
  ItemsChanged();
}
void TStyCustomRadioGroup::DeleteItem(int index) {
  items_.Delete(index);
  ItemsChanged();
}
void TStyCustomRadioGroup::ClearItems() {
  items_.Clear();
  ItemsChanged();
}

void TStyCustomRadioGroup::ItemsChanged() {
  // Keeps the index inside the new list. With 3 items and index 2, deleting any item makes the
  // index 1, and clearing the list makes it -1.
  if (item_index_ >= items_.Count()) item_index_ = items_.Count() - 1;
  UpdateButtons();
}

// Buttons register and unregister themselves, so these loops only create or delete. New buttons
// are appended and the last ones are removed first.
void TStyCustomRadioGroup::SetButtonCount(int count) {
  while (ButtonCount() < count) new TStyGroupButton(this);
  while (ButtonCount() > count) delete buttons_.back();
}

void TStyCustomRadioGroup::UpdateButtons() {
  SetButtonCount(items_.Count());
  for (int i = 0; i < ButtonCount(); ++i) buttons_[static_cast<size_t>(i)]->SetCaption(items_[i]);
  if (item_index_ >= 0 && item_index_ < ButtonCount()) {
    // updating_ makes ButtonClicked ignore the click that checking produces, so rebuilding neither
    // asks OnChanging nor fires Changed. If an exception occurs, the flag is reset before the
    // exception is passed on.
    updating_ = true;
    try {
      buttons_[static_cast<size_t>(item_index_)]->SetChecked(true);
    } catch (...) {
      updating_ = false;
      throw;
    }
    updating_ = false;
  }
  UpdateTabStop();
  ArrangeButtons();
  Invalidate();
}

void TStyCustomRadioGroup::SetItemIndex(int v) {
  // Values out of range are clamped, not rejected. With 3 buttons, 7 becomes 2 and -5 becomes -1;
  // with no buttons, any value becomes -1.
  v = std::clamp(v, -1, ButtonCount() - 1);
  if (v == item_index_) return;
  // Unlike UpdateButtons, this does not set updating_, so a click produced by checking the new
  // button reaches ButtonClicked.
  if (item_index_ >= 0) buttons_[static_cast<size_t>(item_index_)]->SetChecked(false);
  item_index_ = v;
  if (v >= 0) buttons_[static_cast<size_t>(v)]->SetChecked(true);
  UpdateTabStop();
}

void TStyCustomRadioGroup::UpdateTabStop() {
  // Only the checked button is a tab stop; without one the group itself is, so that the keyboard
  // reaches the choices without choosing one on its way through.
  SetTabStop(item_index_ < 0 && !buttons_.empty());
}

void TStyCustomRadioGroup::KeyDown(uint16_t& key, TShiftState shift) {
  // Holding the focus itself, nothing is chosen yet: an arrow or Space chooses the first button
  // (the last one with Up or Left).
  if (item_index_ < 0 && !buttons_.empty() && (shift & (ssShift | ssCtrl | ssAlt)) == 0 && CanModify() &&
      (key == VK_UP || key == VK_LEFT || key == VK_DOWN || key == VK_RIGHT || key == VK_SPACE)) {
    TStyGroupButton* to = key == VK_UP || key == VK_LEFT ? buttons_.back() : buttons_.front();
    key = 0;
    // The focus moves first and only if the button can take it; the check happens either way.
    if (to->CanFocus()) to->SetFocus();
    if (!to->Checked()) to->SetChecked(true);
    return;
  }
  TStyCustomGroupBox::KeyDown(key, shift);
}

void TStyCustomRadioGroup::StepFrom(TStyGroupButton* from, int step) {
  const int n = ButtonCount();
  const auto at = std::find(buttons_.begin(), buttons_.end(), from);
  // An empty group, or a button that is not in the list, does nothing.
  if (n == 0 || at == buttons_.end()) return;
  // The step goes round the group's end, skipping buttons that cannot take the focus.
  int index = static_cast<int>(at - buttons_.begin());
  for (int i = 0; i < n; ++i) {
    // Adding n keeps the index non-negative for a step of -1. With 4 buttons, 0 steps back to (0 -
    // 1 + 4) % 4 = 3, and 3 steps on to 0. The n-th try lands back on from itself.
    index = (index + step + n) % n;
    TStyGroupButton* to = buttons_[static_cast<size_t>(index)];
    if (!to->CanFocus()) continue;
    to->SetFocus();
    if (!to->Checked()) to->SetChecked(true);
    return;
  }
}

void TStyCustomRadioGroup::SetColumns(int v) {
  // Keeping at least one column keeps ArrangeButtons' division by columns_ defined; 16 is the
  // upper limit.
  v = std::clamp(v, 1, 16);
  if (v == columns_) return;
  columns_ = v;
  ArrangeButtons();
  Invalidate();
}

void TStyCustomRadioGroup::SetItemFont(const TFont& f) {
  // Assigning the font to itself is skipped. Marking it as changed stops CM_FONTCHANGED from
  // overwriting it with the group's Font and makes ChangeScale scale it.
  if (&f == &item_font_) return;
  item_font_.Assign(f);
  item_font_changed_ = true;
  ArrangeButtons();
}

void TStyCustomRadioGroup::SetCustomGlyphs(const TBitmap& strip) {
  custom_glyphs_.Assign(strip);
  ArrangeButtons();
}

void TStyCustomRadioGroup::SetUseCustomGlyphs(bool v) {
  if (v == use_custom_glyphs_) return;
  use_custom_glyphs_ = v;
  if (v && !custom_glyphs_.Empty()) {
    // The strip holds six glyphs side by side, so a strip 78 pixels wide gives glyphs 13 pixels
    // wide and as tall as the strip. Without a strip, the 13 by 13 size applies.
    glyph_width_ = custom_glyphs_.Width() / 6;
    glyph_height_ = custom_glyphs_.Height();
  } else {
    glyph_width_ = glyph_height_ = 13;
  }
  ArrangeButtons();
}

void TStyCustomRadioGroup::SetText(const std::string& text) {
  TStyCustomGroupBox::SetText(text);
  ArrangeButtons();
}
void TStyCustomRadioGroup::SetGroupStyle(TStyGroupBoxStyle v) {
  TStyCustomGroupBox::SetGroupStyle(v);
  ArrangeButtons();
  Invalidate();
}
void TStyCustomRadioGroup::SetTransparent(bool v) {
  TStyCustomGroupBox::SetTransparent(v);
  ArrangeButtons();
}

void TStyCustomRadioGroup::ControllerChanged() {
  // Nothing is taken from a missing or hidden frame controller. The box's own frame follows it
  // only in the custom group style, while the item frame colour and the buttons' disabled colour
  // follow it in any style.
  if (!FrameController() || !FrameController()->FrameVisible()) return;
  if (GroupStyle() == TStyGroupBoxStyle::gsCustom) TStyCustomGroupBox::ControllerChanged();
  SetItemFrameColor(FrameController()->FrameColor());
  for (TStyGroupButton* b : buttons_) b->SetDisabledColor(FrameController()->DisabledColor());
}

bool TStyCustomRadioGroup::CanChange(int new_index) {
  bool allow = true;
  // allow starts as true, so without a handler every change is accepted.
  if (OnChanging) OnChanging(this, new_index, allow);
  return allow;
}

void TStyCustomRadioGroup::ButtonClicked(TStyGroupButton* button) {
  // Ignores clicks produced by the group's own checking.
  if (updating_) return;
  // The position in buttons_ is the item index, since UpdateButtons captions buttons_[i] with
  // items_[i].
  int index = static_cast<int>(std::find(buttons_.begin(), buttons_.end(), button) - buttons_.begin());
  if (CanChange(index)) {
    item_index_ = index;
    UpdateTabStop();
    Changed();
    Click();
    return;
  }
  // Refused: the old selection comes back (checked directly, then focused as the user left it).
  updating_ = true;
  try {
    if (item_index_ >= 0) {
      TStyGroupButton* old = buttons_[static_cast<size_t>(item_index_)];
      old->SetChecked(true);
      old->SetFocus();
    } else {
      // When nothing was selected before, there is nothing to restore, so the clicked button is
      // just unchecked.
      button->SetChecked(false);
    }
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TStyCustomRadioGroup::ArrangeButtons() {
  int n = ButtonCount();
  if (n == 0) return;
  // Items fill each column from top to bottom. 7 items in 3 columns give 3 per column, so the
  // columns hold 3, 3 and 1 items.
  int per_column = (n + columns_ - 1) / columns_;
  // With SpaceEvenly, all columns share the width left after the x start, both borders and 10
  // pixels, and never go below 0. For two columns in a 200-pixel group with start 8 and border 0,
  // each column is (200 - 8 - 10) / 2 = 91.
  int column_width = space_evenly_ ? std::max(0, (Width() - start_x_pos_ - 2 * BorderWidth() - 10) / columns_) : 0;
  int h = FontLineHeight(Font());
  int top;
  if (GroupStyle() == TStyGroupBoxStyle::gsStandard) {
    // In the standard style, a caption pushes the first row down a full line height; without a
    // caption, half a line plus 2 is kept.
    top = Caption().empty() ? h / 2 + 2 + start_y_pos_ : h + start_y_pos_;
  } else {
    auto two_pixel = [](TFrameStyleEx s) { return s >= TFrameStyleEx::fsGroove && s <= TFrameStyleEx::fsButtonUp; };
    // In other styles, the offset is one pixel beyond the border width, plus 2 for each of
    // BorderOuter and BorderInner that lies from fsGroove to fsButtonUp. With border 1, an outer
    // style in that range and an inner style outside it, b is 1 + 1 + 2 = 4.
    int b = BorderWidth() + 1 + (two_pixel(BorderOuter()) ? 2 : 0) + (two_pixel(BorderInner()) ? 2 : 0);
    top = Caption().empty() ? b + start_y_pos_ : b + h + start_y_pos_;
  }
  std::vector<int> widths(static_cast<size_t>(columns_), 0);
  // Otherwise each column is as wide as its widest caption in the item font, plus the glyph width
  // and 12 pixels.
  if (!space_evenly_) {
    TCanvas& c = ScreenCanvas();
    c.Font().Assign(item_font_);
    for (int i = 0; i < n; ++i) {
      int w = c.TextWidth(buttons_[static_cast<size_t>(i)]->Caption()) + glyph_width_ + 12;
      int& col = widths[static_cast<size_t>(i / per_column)];
      col = std::max(col, w);
    }
  }
  bool rtl = UseRightToLeftAlignment();
  for (int i = 0; i < n; ++i) {
    TStyGroupButton* b = buttons_[static_cast<size_t>(i)];
    int c = i / per_column, r = i % per_column;
    int y = r * (item_height_ + vertical_spacing_) + top;
    if (space_evenly_) {
      // Right-to-left reading mirrors the column order from the client area's right edge.
      int x = rtl ? ClientWidth() - c * column_width - column_width - start_x_pos_ : c * column_width + start_x_pos_;
      b->SetBounds(x, y, column_width, item_height_);
    } else {
      int x = 0;
      for (int k = 0; k < c; ++k) x += widths[static_cast<size_t>(k)];
      int cw = widths[static_cast<size_t>(c)];
      // Each button is 4 pixels narrower than its column. The gap always falls on the side facing
      // the next column, on the right in left-to-right layout and on the left when mirrored.
      int left = rtl ? ClientWidth() - x - cw + 4 - start_x_pos_ : x + start_x_pos_;
      b->SetBounds(left, y, std::max(0, cw - 4), item_height_);
    }
    // Every arrange shows the button and copies the group's item look onto it, so a setter only
    // needs to rearrange to pass its value on.
    b->SetVisible(true);
    b->Font().Assign(item_font_);
    b->SetBiDiMode(BiDiMode());
    b->SetAlignment(rtl ? TAlignment::taLeftJustify : TAlignment::taRightJustify);
    b->SetTextHighlightColor(text_highlight_color_);
    b->SetTextShadowColor(text_shadow_color_);
    b->SetTextShadowDepth(text_shadow_depth_);
    b->SetLightTextStyle(light_text_style_);
    b->SetTextStyle(text_style_);
    b->SetTransparent(Transparent());
    b->SetWinMaskColor(win_mask_color_);
    b->SetTransparentColor(transparent_color_);
    if (!custom_glyphs_.Empty()) b->SetCustomGlyphs(custom_glyphs_);
    // Custom glyphs are used only when a strip exists.
    b->SetUseCustomGlyphs(use_custom_glyphs_ && !custom_glyphs_.Empty());
    b->SetFrameColor(item_frame_color_);
    b->SetHotTrack(item_hot_track_);
    b->SetHighlightColor(item_highlight_color_);
    b->SetHotTrackColor(item_hot_track_color_);
    b->SetHotTrackColorType(item_hot_track_color_type_);
  }
}

void TStyCustomRadioGroup::ChangeScale(int m, int d) {
  if (d == 0) return;
  // The product is taken in 64 bits and rounded to the nearest integer. For example, 17 at 144/96
  // gives 25.5, which becomes 26.
  auto mul_div = [m, d](int v) {
    return static_cast<int>(std::llround(static_cast<double>(static_cast<int64_t>(v) * m) / d));
  };
  // An item font that still follows Font() is left alone; it is rescaled only once it has been set
  // on its own.
  if (item_font_changed_) item_font_.SetSize(mul_div(item_font_.Size()));
  vertical_spacing_ = mul_div(vertical_spacing_);
  item_height_ = mul_div(item_height_);
  start_y_pos_ = mul_div(start_y_pos_);
  ArrangeButtons();
}

void TStyCustomRadioGroup::Resize() {
  TStyCustomGroupBox::Resize();
  ArrangeButtons();
}

void TStyCustomRadioGroup::KeyPress(char& key) {
  // With TabOnEnter, Enter is consumed and replaced by a Tab posted for this control, which
  // HandlePostedTab catches at the top of WndProc.
  if (key == '\r' && tab_on_enter_) {
    key = 0;
    PostTabKey(this);
    return;
  }
  TStyCustomGroupBox::KeyPress(key);
}

void TStyCustomRadioGroup::WndProc(TMessage& m) {
  if (HandlePostedTab(this, m)) return;
  switch (m.Msg) {
    case CM_FONTCHANGED:
      // The base handler runs first so that Font() already holds the new font when the item font
      // follows it. following_font_ stops that assignment from marking the item font as set on its
      // own.
      TStyCustomGroupBox::WndProc(m);
      if (!item_font_changed_) {
        following_font_ = true;
        item_font_.Assign(Font());
        following_font_ = false;
      }
      ArrangeButtons();
      Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TStyCustomGroupBox::WndProc(m);
      // Every button follows the group's enabled state.
      for (TStyGroupButton* b : buttons_) b->SetEnabled(Enabled());
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      // The group's letter goes to its tab stop, the checked button.
      if (IsAccel(static_cast<uint32_t>(m.WParam), Caption()) && CanFocus()) {
        for (TWinControl* c : TabList())
          if (c->TabStop() && c->CanFocus()) {
            c->SetFocus();
            break;
          }
        // A Result of 1 reports the accelerator as handled.
        m.Result = 1;
        return;
      }
      TStyCustomGroupBox::WndProc(m);
      return;
    default: TStyCustomGroupBox::WndProc(m);
  }
}

}  // namespace qv
