/*
 * A dialog for choosing between a read-only standard title and a custom title of at most
 * MaxTitleLength characters, and the function that runs it modally. The flag setting_ is raised
 * around every change the code makes itself, so the radio and edit handlers react only to the
 * user. Typing a custom title selects the custom choice and makes OK the default.
 * StartD21EditTitle publishes the dialog in D21_EditTitle and sets the standard title before the
 * custom one, because InitialState picks the selected choice from the custom text. On OK it copies
 * Result back.
 */
#include "shell/d21_edit_title.h"

#include <algorithm>
#include <memory>

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text_utils.h"
#include "shell/dialog_parts.h"

namespace qv {

TD21_EditTitle* D21_EditTitle = nullptr;

namespace {
constexpr int Margin = 10;
constexpr int EditWidth = 200;
constexpr int RowHeight = 24;
}  // namespace

TD21_EditTitle::TD21_EditTitle(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("d21_Caption"));
  NoteActivityOnMouse(this);

  StandRadio = new TRadioButton(this);
  StandRadio->SetParent(this);
  StandRadio->SetText(LoadResString("d21_StandTitle"));
  StandRadio->OnClick = [this](TComponent*) {
    // Programmatic checks in InitialState can fire this handler, and the guard keeps them from
    // counting as user activity or moving the default button.
    if (setting_) return;
    NoteUserActivity();
    MakeOKDefault();
  };
  CustomRadio = new TRadioButton(this);
  CustomRadio->SetParent(this);
  CustomRadio->SetText(LoadResString("d21_CustomTitle"));
  CustomRadio->OnClick = [this](TComponent*) {
    if (!setting_) NoteUserActivity();
  };
  StandTitleEdit = new TEdit(this);
  StandTitleEdit->SetParent(this);
  StandTitleEdit->SetReadOnly(true);
  CustomTitleEdit = new TEdit(this);
  CustomTitleEdit->SetParent(this);
  CustomTitleEdit->SetMaxLength(MaxTitleLength);
  CustomTitleEdit->OnChange = [this](TComponent*) {
    if (setting_) return;
    NoteUserActivity();
    // The flag stays up while the custom choice is checked, so CustomRadio's own handler does not
    // note the activity a second time.
    setting_ = true;
    CustomRadio->SetChecked(true);
    setting_ = false;
    MakeOKDefault();
  };
  MaxLengthLabel = new TLabel(this);
  MaxLengthLabel->SetParent(this);
  MaxLengthLabel->SetCaption(Format(LoadResString("d21_MaxLengthF"), MaxTitleLength));
  for (TControl* c :
       std::initializer_list<TControl*>{StandRadio, CustomRadio, StandTitleEdit, CustomTitleEdit, MaxLengthLabel})
    NoteActivityOnMouse(c);

  // With mrNone the click alone does not close the dialog. OKClick decides whether it sets mrOk.
  OKBtn = MakeDlgButton(this, "b_&OK", mrNone);
  OKBtn->OnClick = [this](TComponent*) { OKClick(); };
  CancelBtn = MakeDlgButton(this, "b_&Cancel", mrCancel);
  CancelBtn->SetCancel(true);
  // Help has no help file to open on this platform yet; the button stays hidden until it has.
  HelpBtn = MakeDlgButton(this, "b_&Help", mrNone);
  HelpBtn->SetVisible(false);

  OnShow = [this](TComponent*) { ArrangeControls(); };
  InitialState();
}

void TD21_EditTitle::InitialState() {
  OKBtn->SetEnabled(true);
  CancelBtn->SetEnabled(true);
  OKBtn->SetDefault(false);
  CancelBtn->SetDefault(true);
  // The choice follows the custom text: an empty text selects the standard title, and any other
  // text selects the custom one.
  setting_ = true;
  if (CustomTitleEdit->Text().empty())
    StandRadio->SetChecked(true);
  else
    CustomRadio->SetChecked(true);
  setting_ = false;
}

void TD21_EditTitle::MakeOKDefault() {
  CancelBtn->SetDefault(false);
  OKBtn->SetDefault(true);
}

void TD21_EditTitle::SetStandardTitle(const std::string& title) {
  setting_ = true;
  StandTitleEdit->SetText(title);
  setting_ = false;
  InitialState();
}

void TD21_EditTitle::SetCustomTitle(const std::string& title) {
  setting_ = true;
  // The text is cut to MaxTitleLength before it is shown, so the field never holds more than the
  // label announces.
  CustomTitleEdit->SetText(FirstChars(title, static_cast<size_t>(MaxTitleLength)));
  setting_ = false;
  InitialState();
}

// An empty result tells the caller to use the standard title.
std::string TD21_EditTitle::Result() const { return CustomRadio->Checked() ? CustomTitleEdit->Text() : ""; }

void TD21_EditTitle::OKClick() {
  NoteUserActivity();
  if (CustomRadio->Checked() && CustomTitleEdit->Text().empty()) {
    MessageDlg(LoadResString("d21_EmptyTitle"), TMsgDlgType::mtError, mbOK);
    // The custom text is empty here, so InitialState selects the standard choice again and makes
    // Cancel the default. Focus then returns to the empty field.
    InitialState();
    CustomTitleEdit->SetFocus();
    CustomTitleEdit->SelectAll();
    return;
  }
  SetModalResult(mrOk);
}

void TD21_EditTitle::ArrangeControls() {
  // The radio column fits the wider caption plus 20. For example, captions 80 and 95 wide give
  // 115.
  const int radio_width =
      std::max(DlgTextWidth(StandRadio, StandRadio->Text()), DlgTextWidth(CustomRadio, CustomRadio->Text())) + 20;
  // With a radio width of 115, the edits start at 10 + 115 + 35 = 160.
  const int edit_left = Margin + radio_width + 35;
  StandRadio->SetBounds(Margin, Margin, radio_width, 21);
  CustomRadio->SetBounds(Margin, Margin + RowHeight + 4, radio_width, 21);
  StandTitleEdit->SetBounds(edit_left, Margin, EditWidth, 21);
  CustomTitleEdit->SetBounds(edit_left, Margin + RowHeight + 4, EditWidth, 21);
  MaxLengthLabel->SetBounds(edit_left, CustomTitleEdit->Top() + CustomTitleEdit->Height() + 3,
                            DlgTextWidth(MaxLengthLabel, MaxLengthLabel->Caption()), 15);
  const int buttons_top = MaxLengthLabel->Top() + MaxLengthLabel->Height() + 12;
  // The form is as wide as the edits or the label, plus 15, or as the caption plus 40. For
  // example, 160 + 200 + 15 = 375 when the label is narrower than 200 and the caption is short.
  int width = std::max(edit_left + std::max(EditWidth, MaxLengthLabel->Width()) + 15, DlgTextWidth(this, Text()) + 40);
  // The form is at least wide enough for three buttons with their gaps.
  width = std::max(width, Margin + 3 * (DlgButtonWidth + DlgButtonGap));
  // The OK and Cancel pair starts so that it ends Margin from the right edge.
  PlaceDlgButtons(width - Margin - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OKBtn, CancelBtn, HelpBtn});
  SetBounds(Left(), Top(), width, buttons_top + DlgButtonHeight + Margin);
}

int StartD21EditTitle(const std::string& caption, const std::string& standard_title, std::string& custom_title) {
  // The check comes before anything is created, so a second call leaves the running dialog
  // untouched.
  if (D21_EditTitle) throw Exception("Error in StartD21EditTitle: only !one! instance permitted");
  auto dialog = std::make_unique<TD21_EditTitle>(Application);
  D21_EditTitle = dialog.get();
  // The destructor clears the global however the function is left, exceptions included. Being
  // declared after the dialog, it runs before the dialog is destroyed.
  struct ClearGlobal {
    ~ClearGlobal() { D21_EditTitle = nullptr; }
  } clear_global;
  if (!caption.empty()) dialog->SetText(caption);
  dialog->SetStandardTitle(standard_title);
  dialog->SetCustomTitle(custom_title);
  const int result = dialog->ShowModal();
  if (result == mrOk) custom_title = dialog->Result();
  return result;
}

}  // namespace qv
