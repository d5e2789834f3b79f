/*
 * Provides a numeric edit field and the pair of spin buttons it embeds. TStySpinButtons holds two
 * repeating buttons and lays them out stacked or side by side. It shows arrows that follow its
 * direction unless a glyph is set, and reports clicks through OnUpRightClick and OnDownLeftClick.
 * TStySpinEdit owns one TStySpinButtons, keeps it inside one edge of the field and sets the text
 * margins to clear it. Its value lives only in the text: Value parses the text, and SetValue
 * clamps through CheckValue and writes fixed-decimal text back. Buttons, arrow and page keys and
 * the mouse wheel all go through StepUp and StepDown, which OnChanging can veto. Typed characters
 * are filtered by AcceptsChar.
 */
#include "controls/sty_spin_edit.h"

#include <algorithm>
#include <cmath>

#include "controls/gradients.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"

namespace qv {

// ---------------------------------------------------------------------------------------------
TStySpinButtons::TStySpinButtons(TComponent* owner) : TWinControl(owner) {
  // Clears the accepts-controls and set-caption flags from the style set by the base constructor
  // and leaves the other flags as they are.
  control_style_ &= ~static_cast<uint32_t>(csAcceptsControls | csSetCaption);
  // Both buttons must exist before the glyph and colour calls below, because those calls
  // dereference up_ and down_.
  up_ = CreateSpinButton();
  down_ = CreateSpinButton();
  // A null glyph stores an empty bitmap, so SpinGlyphChanged marks the button as not custom and
  // gives it the arrow for the current direction.
  SetGlyphUpRight(nullptr);
  SetGlyphDownLeft(nullptr);
  SetColor(clBtnFace);
  SetParentColor(true);
  // Goes through the override, so the buttons are laid out at once. For 16x25 vertical, up gets
  // (0,0,16,12) and down gets (0,12,16,12).
  SetBounds(0, 0, 16, 25);
}

TStyControlButton* TStySpinButtons::CreateSpinButton() {
  auto* b = new TStyControlButton(this);
  b->SetParent(this);
  // The lambda captures b so that SpinButtonClicked can tell the two buttons apart by pointer.
  b->OnClick = [this, b](TComponent*) { SpinButtonClicked(b); };
  b->OnMouseDown = [this](TComponent* sender, TMouseButton button, TShiftState shift, int x, int y) {
    SpinButtonPressed(sender, button, shift, x, y);
  };
  // A changed glyph repaints its button and refreshes the custom flag and the style, so a glyph
  // set directly on the button also switches off the arrow.
  b->Glyph().OnChange = [this, b](TBitmap*) {
    b->Invalidate();
    SpinGlyphChanged(b);
  };
  b->SetRepeatClicks(true);
  b->SetNumGlyphs(2);
  return b;
}

// Any button other than up_ counts as the down/left one.
void TStySpinButtons::SpinButtonClicked(TStyControlButton* button) {
  if (button == up_) {
    if (OnUpRightClick) OnUpRightClick(this);
  } else if (OnDownLeftClick) {
    OnDownLeftClick(this);
  }
}

// Only a left press is checked. The second branch also runs when the focus control exists but
// already has focus or cannot take it. In that case the button pair tries to focus itself if it is
// a tab stop.
void TStySpinButtons::SpinButtonPressed(TComponent*, TMouseButton button, TShiftState, int, int) {
  if (button != TMouseButton::mbLeft) return;
  // The press goes on only when the focus could move where it belongs: no click, no repeat else.
  if (focus_control_ && focus_control_->TabStop() && focus_control_->CanFocus() && !focus_control_->Focused()) {
    focus_control_->SetFocus();
    // The EAbort thrown here ends the handling of the press.
    if (!focus_control_->Focused()) throw EAbort("");
  } else if (TabStop() && CanFocus() && !Focused()) {
    SetFocus();
    if (!Focused()) throw EAbort("");
  }
}

// A non-empty glyph makes the button custom and sets style cbsNone, so the glyph is drawn instead
// of an arrow. Otherwise the arrow depends on direction: in sdLeftRight the up button gets
// cbsRight and the down button gets cbsLeft. In all other directions they get cbsUp and cbsDown.
void TStySpinButtons::SpinGlyphChanged(TStyControlButton* button) {
  bool custom = !button->Glyph().Empty();
  bool up = button == up_;
  (up ? custom_up_ : custom_down_) = custom;
  TStyControlButtonStyle arrow = up ? (direction_ == TSpinDirection::sdLeftRight ? TStyControlButtonStyle::cbsRight
                                                                                 : TStyControlButtonStyle::cbsUp)
                                    : (direction_ == TSpinDirection::sdLeftRight ? TStyControlButtonStyle::cbsLeft
                                                                                 : TStyControlButtonStyle::cbsDown);
  button->SetStyle(custom ? TStyControlButtonStyle::cbsNone : arrow);
}

// Copies the given glyph, or an empty one for null. Then it calls SpinGlyphChanged directly, so
// the flag and style are updated even if setting the glyph raises no change event.
void TStySpinButtons::SetGlyphUpRight(const TBitmap* glyph) {
  TBitmap empty;
  up_->SetGlyph(glyph ? *glyph : empty);
  SpinGlyphChanged(up_);
}
void TStySpinButtons::SetGlyphDownLeft(const TBitmap* glyph) {
  TBitmap empty;
  down_->SetGlyph(glyph ? *glyph : empty);
  SpinGlyphChanged(down_);
}

// A new direction resets both glyphs to empty, so any custom glyph is dropped and the arrows for
// the new direction appear.
void TStySpinButtons::SetDirection(TSpinDirection v) {
  if (v == direction_) return;
  direction_ = v;
  SetGlyphUpRight(nullptr);
  SetGlyphDownLeft(nullptr);
  Invalidate();
}

void TStySpinButtons::SetOrientation(TOrientation v) {
  if (v == orientation_) return;
  orientation_ = v;
  // orientation_ is already updated here. Going vertical halves the width and going horizontal
  // doubles it, so each button keeps its width: 16 becomes 32, with two 16-wide buttons side by
  // side.
  SetWidth(v == TOrientation::orVertical ? Width() / 2 : Width() * 2);
  LayoutSpinButtons(Width(), Height());
  Invalidate();
}

void TStySpinButtons::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  up_->SetFlat(v);
  down_->SetFlat(v);
}

// The early return skips work when the state is unchanged. Otherwise both buttons follow the pair.
void TStySpinButtons::SetEnabled(bool v) {
  if (v == Enabled()) return;
  TWinControl::SetEnabled(v);
  up_->SetEnabled(v);
  down_->SetEnabled(v);
}

// The null checks cover calls made before both buttons have been created.
void TStySpinButtons::SetColor(TColor v) {
  TWinControl::SetColor(v);
  if (up_) up_->SetColor(v);
  if (down_) down_->SetColor(v);
}

// Free notification makes Notification clear focus_control_ when that control is destroyed, so
// SpinButtonPressed never uses a dead pointer.
void TStySpinButtons::SetFocusControl(TWinControl* c) {
  if (focus_control_) RemoveFreeNotification(focus_control_);
  focus_control_ = c;
  if (c) FreeNotification(c);
}

void TStySpinButtons::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == focus_control_) focus_control_ = nullptr;
}

void TStySpinButtons::SetBounds(int left, int top, int width, int height) {
  // Lays out with the new size before the base stores it, because LayoutSpinButtons takes the size
  // as arguments rather than reading Width and Height.
  LayoutSpinButtons(width, height);
  TWinControl::SetBounds(left, top, width, height);
}

// Vertical puts up on the top half and down below it, one pixel short. For 17x17 that gives up
// (0,0,17,8) and down (0,8,17,8). Horizontal puts down on the left and up on the right, each h-1
// tall. For a width of 34, both are 17 wide.
void TStySpinButtons::LayoutSpinButtons(int w, int h) {
  if (!up_ || !down_) return;
  if (orientation_ == TOrientation::orVertical) {
    up_->SetBounds(0, 0, w, h / 2);
    down_->SetBounds(0, h / 2, w, h - h / 2 - 1);
  } else {
    down_->SetBounds(0, 0, w / 2, h - 1);
    up_->SetBounds(w / 2, 0, w - w / 2, h - 1);
  }
}

void TStySpinButtons::KeyDown(uint16_t& key, TShiftState shift) {
  // The arrow keys click the matching button, and the key still goes on to the base handler
  // afterwards.
  if (key == VK_UP)
    up_->Click();
  else if (key == VK_DOWN)
    down_->Click();
  TWinControl::KeyDown(key, shift);
}

void TStySpinButtons::WndProc(TMessage& m) { TWinControl::WndProc(m); }

// ---------------------------------------------------------------------------------------------
TStySpinEdit::TStySpinEdit(TComponent* owner) : TStyCustomEdit(owner) {
  control_style_ &= ~static_cast<uint32_t>(csSetCaption);
  // The pair is owned and parented by the edit. Its 17x17 size matches the default button_width_.
  buttons_ = new TStySpinButtons(this);
  buttons_->SetBounds(0, 0, 17, 17);
  // Making the edit the focus control means a press on a button first moves focus into the edit.
  buttons_->SetFocusControl(this);
  buttons_->OnUpRightClick = [this](TComponent*) { UpClickHandler(); };
  buttons_->OnDownLeftClick = [this](TComponent*) { DownClickHandler(); };
  buttons_->SetParent(this);
  // The plain edit does not publish these; a frame controller reaches them here.
  PublishProperty("FlatButtons", TPropertySetter::OfBool([this](bool v) { SetFlatButtons(v); }));
  PublishProperty("FlatButtonColor", TPropertySetter::OfColor([this](TColor v) { SetFlatButtonColor(v); }));
  // Pasting goes through the keyboard, where the spin edit decides; the native menu would not ask.
  SetNativeClipboardMenu(false);
  SetWidth(47);
  SetAlignment(TAlignment::taRightJustify);
  // With decimals 0 and range 0..100 this writes "0". It must follow the property setup, because
  // SetValue formats and clamps with those fields.
  SetValue(0);
  PlaceSpinButtons();
}

// Read on every call, so parsing, formatting and key filtering follow the current format settings.
char TStySpinEdit::Separator() const { return CurrentFormatSettings().DecimalSeparator; }

TStyControlButton* TStySpinEdit::GetSpinButton(TSpinButtonType which) const {
  return which == TSpinButtonType::sbUp ? buttons_->UpRightButton() : buttons_->DownLeftButton();
}

void TStySpinEdit::SetBounds(int left, int top, int width, int height) {
  TStyCustomEdit::SetBounds(left, top, width, height);
  PlaceSpinButtons();
}

// The early return relies on SetHeight resizing the control, which re-enters through SetBounds.
// Right-to-left puts the buttons at x=0. A frame or 3D look puts them at w-bw-4: for w=47 and
// bw=17 that is x=26. A plain edit puts them at w-bw-1, one pixel down.
void TStySpinEdit::PlaceSpinButtons() {
  if (!buttons_) return;
  if (Height() < FontLineHeight(Font())) {
    SetHeight(FontLineHeight(Font()));  // placed again by the resize
    return;
  }
  int bw = buttons_->Width(), w = Width(), h = Height();
  if (UseRightToLeftAlignment())
    buttons_->SetBounds(0, 0, bw, h - 3);
  else if (FrameVisible() || Ctl3D())
    buttons_->SetBounds(w - bw - 4, 0, bw, h - 3);
  else
    buttons_->SetBounds(w - bw - 1, 1, bw, h - 3);
  SetEditMargins();
}

void TStySpinEdit::SetEditMargins() {
  if (!buttons_) return;
  // The margin is the pair's width plus 2 (19 for the default 17), reserved on whichever side
  // holds the buttons.
  int m = buttons_->Width() + 2;
  if (UseRightToLeftAlignment())
    SetTextMargins(m, 0);
  else
    SetTextMargins(0, m);
}

TRect TStySpinEdit::GetTextArea() const {
  TRect r = ClientRect();
  // Trims the right side by the pair's width plus 2 in every alignment.
  r.Right -= buttons_->Width() + 2;
  return r;
}

// The equality test runs before the clamp, and negatives become 0. A horizontal pair is twice the
// per-button width, so 17 gives a 34-wide pair.
void TStySpinEdit::SetButtonWidth(int v) {
  if (v == button_width_) return;
  button_width_ = std::max(0, v);
  buttons_->SetWidth(buttons_->Orientation() == TOrientation::orVertical ? button_width_ : button_width_ * 2);
  PlaceSpinButtons();
  Invalidate();
}

// Has no early return, so the edit is re-placed even if the pair's orientation did not change.
void TStySpinEdit::SetOrientation(TOrientation v) {
  buttons_->SetOrientation(v);
  PlaceSpinButtons();
  Invalidate();
}

void TStySpinEdit::SetFlatButtons(bool v) {
  TStyCustomEdit::SetFlatButtons(v);
  buttons_->SetFlat(v);
  PlaceSpinButtons();
}

void TStySpinEdit::SetFrameStyle(TFrameStyle v) {
  TStyCustomEdit::SetFrameStyle(v);
  PlaceSpinButtons();
}

void TStySpinEdit::SetDecimals(uint8_t v) {
  if (v == decimals_) return;
  decimals_ = v;
  // Rewrites the current value with the new decimal count. With decimals 2, a value of 2.5 becomes
  // "2.50"; going to 1 decimal, "2.57" becomes "2.6".
  SetValue(Value());
}

void TStySpinEdit::SetCheckRange(bool v) {
  if (v == check_range_) return;
  check_range_ = v;
  // Re-applies the value so that a range check switched on takes effect at once.
  SetValue(Value());
}

void TStySpinEdit::SetIntegersOnly(bool v) {
  if (v == integers_only_) return;
  integers_only_ = v;
  // Only switching on changes the text. Switching off leaves decimals at 0.
  if (v) {
    double rounded = std::nearbyint(Value());  // before the decimals go, which would round otherwise
    SetDecimals(0);
    SetValue(rounded);
  }
}

void TStySpinEdit::SetMin(double v) {
  if (v == min_) return;
  min_ = v;
  // Raising min above max drags max along, so the clamp below always gets min_ <= max_.
  if (v > max_) max_ = v;
  // Crossing the other limit makes both equal, which alone would switch clamping off.
  SetValue(std::clamp(Value(), min_, max_));
  Invalidate();
}

void TStySpinEdit::SetMax(double v) {
  if (v == max_) return;
  max_ = v;
  // Lowering max below min drags min along, mirroring SetMin.
  if (v < min_) min_ = v;
  SetValue(std::clamp(Value(), min_, max_));
  Invalidate();
}

// Empty text returns blank_value_ when blanks are allowed and leaves the text empty. Otherwise
// min_ is written into the text and parsed back. Text that does not parse yields min_ without
// being rewritten.
double TStySpinEdit::Value() {
  double v = 0;
  if (Text().empty()) {
    if (allow_blank_) return blank_value_;
    SetText(FloatToStr(min_, Separator()));
  }
  return TryStrToFloat(Text(), v, Separator()) ? v : min_;
}

void TStySpinEdit::SetValue(double v) {
  // The decimal count is capped at 18. With decimals 2 and range 0..100, 3.14159 becomes "3.14"
  // and 250 becomes "100.00".
  SetText(FloatToStrF(CheckValue(v), TFloatFormat::ffFixed, 18, std::min<int>(decimals_, 18), Separator()));
}

int32_t TStySpinEdit::IntValue() {
  // Rounds first, then clamps to the int32 range before the cast, so a value such as 3e10 gives
  // 2147483647 rather than an out-of-range conversion.
  double v = std::nearbyint(Value());
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

double TStySpinEdit::CheckValue(double x) const {
  // Equal limits with CheckRange off mean no clamping. Using max(min_, max_) as the upper bound
  // keeps std::clamp's lower <= upper requirement.
  if (min_ != max_ || check_range_) return std::clamp(x, min_, std::max(min_, max_));
  return x;
}

// allow starts true, and the handler vetoes by clearing it.
bool TStySpinEdit::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TStySpinEdit::NotifyButtonClick(TSpinButtonType button) {
  if (OnButtonClick) OnButtonClick(this, button);
}

// Read-only beeps and changes nothing. OnChanging can cancel the step. OnButtonClick fires after
// the clamped value is written, also when the step came from a key or the wheel.
void TStySpinEdit::StepUp(double amount) {
  if (ReadOnly()) {
    MessageBeep();
    return;
  }
  if (!CanChange()) return;
  SetValue(Value() + amount);
  NotifyButtonClick(TSpinButtonType::sbUp);
}

void TStySpinEdit::StepDown(double amount) {
  if (ReadOnly()) {
    MessageBeep();
    return;
  }
  if (!CanChange()) return;
  SetValue(Value() - amount);
  NotifyButtonClick(TSpinButtonType::sbDown);
}

// Allowed characters are digits, signs, the separator unless integers only, and control characters
// other than 13. With text "12.5" and no selection, the separator is refused. With a selection, it
// is accepted only if the selection contains the existing separator, so that separator gets
// replaced. A sign needs the caret at 0 and no sign present, or the whole text selected.
bool TStySpinEdit::AcceptsChar(char key) {
  unsigned char ch = static_cast<unsigned char>(key);
  char sep = Separator();
  std::string text = Text();
  bool valid =
      (ch >= '0' && ch <= '9') || key == '+' || key == '-' || (!integers_only_ && key == sep) || (ch < 32 && ch != 13);
  if (valid && key == sep) {
    bool has = text.find(sep) != std::string::npos;
    valid = SelLength() > 0 ? (!has || SelText().find(sep) != std::string::npos) : !has;
  }
  if (valid && (key == '+' || key == '-')) {
    bool signed_text = text.find_first_of("+-") != std::string::npos;
    valid = (SelStart() == 0 && !signed_text) || SelLength() == static_cast<int>(text.size());
  }
  // Without key editing, printable characters and 8 are refused, while other control characters
  // still pass.
  if (valid && !allow_key_edit_ && (ch >= 32 || ch == 8)) valid = false;
  return valid;
}

void TStySpinEdit::KeyDown(uint16_t& key, TShiftState shift) {
  // The base handler runs first. Then Delete is cancelled when typing is off, before the Shift
  // test below.
  TStyCustomEdit::KeyDown(key, shift);
  if (!allow_key_edit_ && key == VK_DELETE) {
    MessageBeep();
    key = 0;
  }
  // Shift+Insert pastes and Shift+Delete cuts: only where typing is allowed.
  if ((key == VK_INSERT || key == VK_DELETE) && (shift & ssShift) && (!allow_key_edit_ || ReadOnly())) key = 0;
  // Steps run after the base handler has seen the key. Page keys use page_size_ and arrow keys use
  // increment_.
  switch (key) {
    case VK_PRIOR: StepUp(page_size_); break;
    case VK_NEXT: StepDown(page_size_); break;
    case VK_UP: StepUp(increment_); break;
    case VK_DOWN: StepDown(increment_); break;
    default: break;
  }
}

void TStySpinEdit::KeyPress(char& key) {
  TStyCustomEdit::KeyPress(key);
  if (key == 0) return;
  // Control codes 22 and 24 skip AcceptsChar and pass only when key editing is on and the field is
  // not read-only.
  if (key == 22 || key == 24) {
    if (!allow_key_edit_ || ReadOnly()) key = 0;
    return;
  }
  if (!AcceptsChar(key)) {
    MessageBeep();
    key = 0;
  }
}

// An allowed blank stays blank. Anything else is parsed, or replaced by min_, then clamped and
// reformatted through SetValue. The result is true in every case.
bool TStySpinEdit::TakeTypedValue() {
  if (allow_blank_ && Text().empty()) return true;
  double v = 0;
  SetValue(TryStrToFloat(Text(), v, Separator()) ? v : min_);
  return true;
}

void TStySpinEdit::SetHotState(bool via_mouse, bool inside) {
  TStyCustomEdit::SetHotState(via_mouse, inside);
  if (!FlatButtons() || !buttons_) return;
  // Flat buttons take FlatButtonColor while the mouse is inside or focus is in the field, and the
  // edit's colour otherwise.
  buttons_->SetColor(MouseInside() || FocusInsideFlag() ? FlatButtonColor() : Color());
}

void TStySpinEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEWHEEL: {
      // The wheel events fire before the step and regardless of a later OnChanging veto. Holding
      // Control steps by page_size_.
      bool up = WheelDelta(m.WParam) > 0;
      if (up && OnMouseWheelUp) OnMouseWheelUp(this);
      if (!up && OnMouseWheelDown) OnMouseWheelDown(this);
      double amount = (m.WParam & MK_CONTROL) ? page_size_ : increment_;
      if (up)
        StepUp(amount);
      else
        StepDown(amount);
      // The message is marked handled and not passed to the base class.
      m.Result = 1;
      return;
    }
    case CM_ENTER:
      TStyCustomEdit::WndProc(m);
      SetEditMargins();
      // Entering the field selects all of its text.
      SelectAll();
      return;
    case CM_EXIT:
      TStyCustomEdit::WndProc(m);
      SetEditMargins();
      // Leaving commits the typed text as a clamped, formatted value.
      TakeTypedValue();
      return;
    case CM_ENABLEDCHANGED:
      TStyCustomEdit::WndProc(m);
      SetEditMargins();
      // The buttons follow the edit's enabled state, and flat buttons drop back to the edit's
      // colour.
      buttons_->SetEnabled(Enabled());
      if (FlatButtons()) buttons_->SetColor(Color());
      return;
    case CM_FONTCHANGED:
      TStyCustomEdit::WndProc(m);
      SetEditMargins();
      buttons_->SetEnabled(Enabled());
      // A new font can change the line height, which PlaceSpinButtons enforces as the minimum
      // height.
      PlaceSpinButtons();
      return;
    default: TStyCustomEdit::WndProc(m);
  }
}

}  // namespace qv
