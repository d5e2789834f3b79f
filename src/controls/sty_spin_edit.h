/*
 * Declares the spin button pair and the spin edit that embeds one. TStySpinEdit forwards Direction
 * and Orientation to its TStySpinButtons and sizes the pair from ButtonWidth. Value, SetValue and
 * TakeTypedValue turn the text into a number and back. Limits, decimals and integers-only are
 * re-applied by rewriting the text. Each step asks OnChanging first and reports through
 * OnButtonClick afterwards.
 */
#pragma once
// The numeric entry field: a framed edit holding a floating-point value with fixed decimals, a pair
// of repeating spin buttons inside its right edge, limits, a step and a page step; and the button
// pair as a control of its own.
#include <functional>
#include <string>

#include "controls/sty_custom_button.h"
#include "controls/sty_edit.h"

namespace qv {

// In sdLeftRight the two buttons show right and left arrows instead of up and down.
enum class TSpinDirection : uint8_t { sdUpDown, sdLeftRight };
enum class TSpinButtonType : uint8_t { sbUp, sbDown };

// Two child buttons, up_ and down_, stacked when vertical and side by side when horizontal, with
// down_ on the left.
class TStySpinButtons : public TWinControl {
public:
  explicit TStySpinButtons(TComponent* owner);
  std::string ClassName() const override { return "TStySpinButtons"; }

  TSpinDirection Direction() const { return direction_; }
  virtual void SetDirection(TSpinDirection v);
  TOrientation Orientation() const { return orientation_; }
  virtual void SetOrientation(TOrientation v);
  bool Flat() const { return flat_; }
  virtual void SetFlat(bool v);
  void SetEnabled(bool v) override;
  void SetColor(TColor v) override;
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* c);
  // A null bitmap restores the default arrow.
  virtual void SetGlyphUpRight(const TBitmap* glyph);
  virtual void SetGlyphDownLeft(const TBitmap* glyph);
  void SetNumGlyphsUpRight(int n) { up_->SetNumGlyphs(n); }
  void SetNumGlyphsDownLeft(int n) { down_->SetNumGlyphs(n); }
  // True while a non-empty glyph is set on that button.
  bool CustomUpRight() const { return custom_up_; }
  bool CustomDownLeft() const { return custom_down_; }
  TStyControlButton* UpRightButton() const { return up_; }
  TStyControlButton* DownLeftButton() const { return down_; }
  void SetBounds(int left, int top, int width, int height) override;

  // A click on up_ raises OnUpRightClick, and a click on any other button raises OnDownLeftClick.
  TNotifyEvent OnUpRightClick;
  TNotifyEvent OnDownLeftClick;

  void Notification(TComponent* component, TOperation operation) override;
  void WndProc(TMessage& m) override;

protected:
  virtual TStyControlButton* CreateSpinButton();
  virtual void SpinButtonClicked(TStyControlButton* button);
  virtual void SpinButtonPressed(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y);
  virtual void SpinGlyphChanged(TStyControlButton* button);
  virtual void LayoutSpinButtons(int width, int height);
  void KeyDown(uint16_t& key, TShiftState shift) override;

private:
  TSpinDirection direction_ = TSpinDirection::sdUpDown;
  TOrientation orientation_ = TOrientation::orVertical;
  TStyControlButton* up_ = nullptr;
  TStyControlButton* down_ = nullptr;
  // Receives focus when a button is pressed. It is cleared through Notification when that control
  // is removed.
  TWinControl* focus_control_ = nullptr;
  bool flat_ = false;
  bool custom_up_ = false, custom_down_ = false;
};

using TSpinChangingEvent = std::function<void(TComponent* sender, bool& allow_change)>;
using TSpinButtonEvent = std::function<void(TComponent* sender, TSpinButtonType button)>;

// An edit whose text holds the value, with a TStySpinButtons child kept inside its frame.
class TStySpinEdit : public TStyCustomEdit {
public:
  explicit TStySpinEdit(TComponent* owner);
  std::string ClassName() const override { return "TStySpinEdit"; }

  // Off by default, so typed characters are refused until this is enabled.
  bool AllowKeyEdit() const { return allow_key_edit_; }
  void SetAllowKeyEdit(bool v) { allow_key_edit_ = v; }
  bool AllowBlank() const { return allow_blank_; }
  void SetAllowBlank(bool v) { allow_blank_ = v; }
  // Returned by Value for empty text while blanks are allowed.
  double BlankValue() const { return blank_value_; }
  void SetBlankValue(double v) { blank_value_ = v; }
  // The width of one button. A horizontal pair is twice this wide.
  int ButtonWidth() const { return button_width_; }
  virtual void SetButtonWidth(int v);
  // Forces clamping even when Min equals Max.
  bool CheckRange() const { return check_range_; }
  virtual void SetCheckRange(bool v);
  uint8_t Decimals() const { return decimals_; }
  virtual void SetDecimals(uint8_t v);
  // The step used by the buttons, the arrow keys and the plain wheel.
  double Increment() const { return increment_; }
  void SetIncrement(double v) { increment_ = v; }
  // On by default. Switching on rounds the value and sets Decimals to 0.
  bool IntegersOnly() const { return integers_only_; }
  virtual void SetIntegersOnly(bool v);
  double Min() const { return min_; }
  virtual void SetMin(double v);
  double Max() const { return max_; }
  virtual void SetMax(double v);
  // The step used by Page Up, Page Down and the wheel with Control held.
  double PageSize() const { return page_size_; }
  void SetPageSize(double v) { page_size_ = v; }
  TSpinDirection Direction() const { return buttons_->Direction(); }
  virtual void SetDirection(TSpinDirection v) { buttons_->SetDirection(v); }
  TOrientation Orientation() const { return buttons_->Orientation(); }
  virtual void SetOrientation(TOrientation v);
  void SetFlatButtons(bool v) override;
  void SetFrameStyle(TFrameStyle v) override;
  TStySpinButtons* SpinButtons() const { return buttons_; }
  virtual TStyControlButton* GetSpinButton(TSpinButtonType which) const;

  // The value lives in the text.
  virtual double Value();
  virtual void SetValue(double v);
  // Rounded to nearest and clamped to the int32 range.
  virtual int32_t IntValue();
  virtual void SetIntValue(int32_t v) { SetValue(v); }
  // X clamped to the limits when they differ or CheckRange is set.
  virtual double CheckValue(double x) const;
  // Beeps when read-only, honours an OnChanging veto, and writes the clamped sum.
  virtual void StepUp(double amount);
  virtual void StepDown(double amount);
  // Decides whether a typed character may go into the text at the current caret and selection.
  virtual bool AcceptsChar(char key);

  // As leaving does: the typed number within the limits in the edit's format, or Min for text
  // that is no number (a blank stays blank when allowed).
  bool TakeTypedValue() override;

  // The client rectangle minus the pair's width plus 2 on the right.
  TRect GetTextArea() const override;
  void SetHotState(bool via_mouse, bool inside) override;

  // Raised before each step. Setting allow_change to false cancels that step.
  TSpinChangingEvent OnChanging;
  // Raised after a step has been applied, whatever started it.
  TSpinButtonEvent OnButtonClick;
  // Raised for each wheel notch before the step is attempted.
  TNotifyEvent OnMouseWheelUp;
  TNotifyEvent OnMouseWheelDown;

  void WndProc(TMessage& m) override;
  void SetBounds(int left, int top, int width, int height) override;

protected:
  virtual void PlaceSpinButtons();
  virtual void SetEditMargins();
  virtual void UpClickHandler() { StepUp(increment_); }
  virtual void DownClickHandler() { StepDown(increment_); }
  // True unless an OnChanging handler vetoed the step.
  bool CanChange();
  void NotifyButtonClick(TSpinButtonType button);
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;

private:
  // The decimal separator from the current format settings.
  char Separator() const;
  bool allow_key_edit_ = false;
  bool allow_blank_ = false;
  double blank_value_ = 0;
  TStySpinButtons* buttons_ = nullptr;
  int button_width_ = 17;
  bool check_range_ = false;
  uint8_t decimals_ = 0;
  double increment_ = 1.0;
  bool integers_only_ = true;
  // Used by CheckValue. Equal values with CheckRange off leave the value unlimited.
  double min_ = 0.0, max_ = 100.0;
  double page_size_ = 10.0;
};

}  // namespace qv
