/*
 * A modal dialog for the protocol options: three check boxes, a size in kilobytes and OK/Cancel
 * buttons (Help is hidden). RunProtOptionsDialog loads a TProtOptions into it through the setters,
 * shows it, and copies the values back only when it ends with mrOk. Each setter calls
 * UpdateControls, which makes Cancel the default button and enables the size edit only while the
 * log-file box is checked. A change by the user makes OK the default instead. OK closes the dialog
 * only once CheckOk accepts the size, and ArrangeControls sizes everything from measured text
 * widths.
 */
#include "base/forms/d23_edit_prot_options.h"

#include <algorithm>
#include <memory>

#include "base/res_string.h"
#include "controls/sty_spin_edit.h"
#include "platform/gui/graphics.h"
#include "platform/gui/std_ctrls.h"
#include "platform/rtl/format.h"

namespace qv {

namespace {

// The range CheckOk accepts, in kilobytes. The edit's own maximum is 10000, one above this, so
// 10000 can be typed but is refused when OK is pressed.
constexpr int MinSizeKb = 10;
constexpr int MaxSizeKb = 9999;
constexpr int Margin = 10;
constexpr int RowHeight = 24;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

}  // namespace

TD23_EditProtOptions::TD23_EditProtOptions(TComponent* owner) : TMultilingualForm2(owner) {
  SetName("D23_EditProtOptions");
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  Keys().Caption(this, "d23_EditProtOptions");

  auto check_box = [this](const char* name, const char* key) {
    auto* box = new TCheckBox(this);
    box->SetName(name);
    box->SetParent(this);
    Keys().Caption(box, key);
    return box;
  };
  ProtAutoModeOnlyCheckBox = check_box("ProtAutoModeOnlyCheckBox", "d23_AutoModeOnly");
  ProtShortCheckBox = check_box("ProtShortCheckBox", "d23_ProtShort");
  AutoLogFileCheckBox = check_box("AutoLogFileCheckBox", "d23_AutoLogFile");

  ProtMaxSizeLbl = new TLabel(this);
  ProtMaxSizeLbl->SetName("ProtMaxSizeLbl");
  ProtMaxSizeLbl->SetParent(this);
  Keys().Caption(ProtMaxSizeLbl, "d23_ProtMaxSize");
  ProtMaxSizeEdit = new TStySpinEdit(this);
  ProtMaxSizeEdit->SetName("ProtMaxSizeEdit");
  ProtMaxSizeEdit->SetParent(this);
  ProtMaxSizeEdit->SetIntegersOnly(true);
  ProtMaxSizeEdit->SetMax(10000);
  ProtMaxSizeEdit->SetAllowKeyEdit(true);
  SizeLbl = new TLabel(this);
  SizeLbl->SetName("SizeLbl");
  SizeLbl->SetParent(this);
  Keys().Caption(SizeLbl, "kByte ");

  auto button = [this](const char* name, const char* key, int result) {
    auto* b = new TButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetModalResult(result);
    Keys().Caption(b, key);
    return b;
  };
  // OK has no modal result of its own. Its OnClick sets mrOk only after CheckOk passes, so an
  // invalid size keeps the dialog open.
  OKBtn = button("OKBtn", "b_&OK", mrNone);
  CancelBtn = button("CancelBtn", "b_&Cancel", mrCancel);
  // With Cancel set, the Escape key ends the dialog with mrCancel.
  CancelBtn->SetCancel(true);
  HelpBtn = button("HelpBtn", "b_&Help", mrNone);
  HelpBtn->SetVisible(false);  // no help files are installed

  OKBtn->OnClick = [this](TComponent*) {
    if (CheckOk()) SetModalResult(mrOk);
  };
  // Only these three controls call UserChange. Toggling ProtShortCheckBox leaves Cancel as the
  // default button.
  ProtAutoModeOnlyCheckBox->OnClick = [this](TComponent*) { UserChange(); };
  AutoLogFileCheckBox->OnClick = [this](TComponent*) { UserChange(); };
  ProtMaxSizeEdit->OnChange = [this](TComponent*) { UserChange(); };
  // The layout is done again on each show, so widths are measured from the texts the controls hold
  // at that moment.
  OnShow = [this](TComponent*) { ArrangeControls(); };

  ArrangeControls();
  UpdateControls();
}

bool TD23_EditProtOptions::AutoModeOnly() const { return ProtAutoModeOnlyCheckBox->Checked(); }
bool TD23_EditProtOptions::ProtShort() const { return ProtShortCheckBox->Checked(); }
bool TD23_EditProtOptions::AutoLogFile() const { return AutoLogFileCheckBox->Checked(); }

void TD23_EditProtOptions::SetAutoModeOnly(bool v) {
  ProtAutoModeOnlyCheckBox->SetChecked(v);
  UpdateControls();
}

void TD23_EditProtOptions::SetProtShort(bool v) {
  ProtShortCheckBox->SetChecked(v);
  UpdateControls();
}

void TD23_EditProtOptions::SetAutoLogFile(bool v) {
  AutoLogFileCheckBox->SetChecked(v);
  UpdateControls();
}

// Kilobytes times 1024. The largest accepted size, 9999, gives 10238976 bytes, well inside
// int32_t.
int32_t TD23_EditProtOptions::MaxSizeBytes() const { return ProtMaxSizeEdit->IntValue() * 1024; }

void TD23_EditProtOptions::SetMaxSizeBytes(int32_t bytes) {
  // Integer division drops the remainder: 10000 bytes shows as 9 KB, which CheckOk then refuses
  // while the log-file box is checked.
  const int32_t kb = bytes / 1024;
  if (ProtMaxSizeEdit->IntValue() != kb) ProtMaxSizeEdit->SetIntValue(kb);
  UpdateControls();
}

// This resets Cancel as the default button. UserChange calls it first and then hands the default
// to OK, so that order matters.
void TD23_EditProtOptions::UpdateControls() {
  OKBtn->SetEnabled(true);
  CancelBtn->SetEnabled(true);
  CancelBtn->SetDefault(true);
  OKBtn->SetDefault(false);
  ProtMaxSizeEdit->SetEnabled(AutoLogFileCheckBox->Checked());
}

void TD23_EditProtOptions::UserChange() {
  UpdateControls();
  CancelBtn->SetDefault(false);
  OKBtn->SetDefault(true);
}

bool TD23_EditProtOptions::CheckOk() {
  // A disabled size edit is not checked, so any value passes while no log file is written.
  if (!ProtMaxSizeEdit->Enabled()) return true;
  const int32_t kb = ProtMaxSizeEdit->IntValue();
  // For example, 5 is refused, while 10 and 9999 are accepted.
  if (kb >= MinSizeKb && kb <= MaxSizeKb) return true;
  MessageDlg(Format(LoadResString("err_InvalidRange"), std::to_string(kb), std::to_string(MinSizeKb),
                    std::to_string(MaxSizeKb)),
             TMsgDlgType::mtError, mbOK);
  OKBtn->SetEnabled(false);
  UpdateControls();
  // Focus moves to the size edit, so the user can correct the value right away.
  SetActiveControl(ProtMaxSizeEdit);
  return false;
}

void TD23_EditProtOptions::ArrangeControls() {
  // Text widths are measured on the screen canvas with the check boxes' font, before any of the
  // controls is placed.
  TCanvas& canvas = ScreenCanvas();
  canvas.Font().Assign(ProtAutoModeOnlyCheckBox->Font());
  int widest = 0;
  int top = Margin;
  for (TCheckBox* box : {ProtAutoModeOnlyCheckBox, ProtShortCheckBox, AutoLogFileCheckBox}) {
    // Boxes stack down from the margin, one RowHeight apart. widest tracks the rightmost edge any
    // control reaches.
    box->SetBounds(Margin, top, box->Width(), 17);
    box->SetWidth(WidthForTexts(box));
    widest = std::max(widest, Margin + box->Width());
    top += RowHeight;
  }
  // The label sits 18 pixels in from the boxes and 3 pixels below the top of the edit in the same
  // row. The edit and the "kByte" label follow it, each 15 pixels further right.
  ProtMaxSizeLbl->SetBounds(Margin + 18, top + 3, canvas.TextWidth(ProtMaxSizeLbl->Text()), 13);
  ProtMaxSizeEdit->SetBounds(ProtMaxSizeLbl->Left() + ProtMaxSizeLbl->Width() + 15, top, 70, 21);
  SizeLbl->SetBounds(ProtMaxSizeEdit->Left() + ProtMaxSizeEdit->Width() + 15, top + 3,
                     canvas.TextWidth(SizeLbl->Text()), 13);
  widest = std::max(widest, SizeLbl->Left() + SizeLbl->Width());
  // 12 extra pixels separate the size row from the buttons.
  top += RowHeight + 12;

  OKBtn->SetBounds(Margin, top, ButtonWidth, ButtonHeight);
  // Cancel grows for a long translated caption: its text width plus 30, but never below 75. A
  // 60-pixel caption gives a 90-pixel button.
  CancelBtn->SetBounds(OKBtn->Left() + OKBtn->Width() + 7, top,
                       std::max(ButtonWidth, canvas.TextWidth(CancelBtn->Text()) + 30), ButtonHeight);
  HelpBtn->SetBounds(CancelBtn->Left() + CancelBtn->Width() + 7, top, ButtonWidth, ButtonHeight);
  // Only a visible Help button counts toward the width; otherwise Cancel's right edge does.
  widest = std::max(widest, (HelpBtn->Visible() ? HelpBtn : CancelBtn)->BoundsRect().Right);
  // The form is as wide as its controls plus 15, or its caption plus 40, whichever is larger. Its
  // height ends one margin below the buttons.
  const int width = std::max(widest + 15, canvas.TextWidth(Text()) + 40);
  SetBounds(Left(), Top(), width, top + ButtonHeight + Margin);
}

bool RunProtOptionsDialog(TProtOptions& options) {
  auto dialog = std::make_unique<TD23_EditProtOptions>(Application);
  dialog->SetAutoModeOnly(options.AutoModeOnly);
  dialog->SetProtShort(options.Short);
  dialog->SetAutoLogFile(options.AutoLogFile);
  dialog->SetMaxSizeBytes(options.MaxSize);
  // Any result other than mrOk leaves options untouched and returns false.
  if (dialog->ShowModal() != mrOk) return false;
  options.AutoModeOnly = dialog->AutoModeOnly();
  options.Short = dialog->ProtShort();
  options.AutoLogFile = dialog->AutoLogFile();
  options.MaxSize = dialog->MaxSizeBytes();
  return true;
}

}  // namespace qv
