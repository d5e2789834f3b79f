/*
 * Builds and runs a modal dialog that asks for one line of text between two prompts. The
 * constructor creates the labels, the edit and the buttons; ArrangeControls sizes them from the
 * texts and the length limit each time the dialog is shown; RunD12EnterString fills the dialog,
 * shows it and hands back the text on OK.
 */
#include "shell/d12_enter_string.h"

#include <algorithm>
#include <memory>

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/rtl/text_utils.h"
#include "shell/dialog_parts.h"

namespace qv {

TD12_EnterString* D12_EnterString = nullptr;

namespace {
constexpr int EditLeft = 15;
constexpr int LabelWidth = 300;
}  // namespace

TD12_EnterString::TD12_EnterString(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("d12_EnterStringCaption"));
  NoteActivityOnMouse(this);
  Text1Label = MakeDlgLabel(this, "d12_Text1", EditLeft, 12, LabelWidth);
  Edit = new TEdit(this);
  Edit->SetParent(this);
  NoteActivityOnMouse(Edit);
  Text2Label = MakeDlgLabel(this, "d12_Text2", EditLeft, 0, LabelWidth);
  OKBtn = MakeDlgButton(this, "b_&OK", mrOk);
  CancelBtn = MakeDlgButton(this, "b_&Cancel", mrCancel);
  CancelBtn->SetCancel(true);
  // Cancel is the default until the user edits the text; the change handler then makes OK the
  // default.
  CancelBtn->SetDefault(true);
  HelpBtn = MakeDlgButton(this, "b_&Help", mrNone);
  HelpBtn->SetVisible(false);
  Edit->OnChange = [this](TComponent*) {
    NoteUserActivity();
    CancelBtn->SetDefault(false);
    OKBtn->SetDefault(true);
  };
  OnShow = [this](TComponent*) { ArrangeControls(); };
}

void TD12_EnterString::SetText1(const std::string& text) { Text1Label->SetText(text); }
void TD12_EnterString::SetText2(const std::string& text) { Text2Label->SetText(text); }

void TD12_EnterString::SetEditText(const std::string& text) {
  // The change handler is detached so text set by the program neither counts as user activity nor
  // moves the default to OK.
  auto keep = Edit->OnChange;
  Edit->OnChange = nullptr;
  Edit->SetText(Edit->MaxLength() > 0 ? FirstChars(text, static_cast<size_t>(Edit->MaxLength())) : text);
  Edit->OnChange = keep;
}

void TD12_EnterString::SetMaxLength(int n) {
  // Zero or a negative value means no limit; a positive limit also cuts the text already in the
  // edit.
  Edit->SetMaxLength(n > 0 ? n : 0);
  if (n > 0) SetEditText(Edit->Text());
}

void TD12_EnterString::ArrangeControls() {
  const int n = Edit->MaxLength();
  // Example: a limit of 8 with "W" 11 pixels wide gives 8 * 11 + 10 = 98; without a limit the edit
  // is 300 wide.
  const int edit_width = n > 0 ? n * DlgTextWidth(Edit, "W") + 10 : LabelWidth;
  Text1Label->SetWidth(LabelWidth);
  Text2Label->SetWidth(LabelWidth);
  // An empty prompt takes no room, so the edit moves up to its place.
  const int edit_top = Text1Label->Text().empty() ? Text1Label->Top() : Text1Label->Top() + Text1Label->Height() + 10;
  Edit->SetBounds(EditLeft, edit_top, edit_width, 21);
  Text2Label->SetTop(Edit->Top() + Edit->Height() + 10);
  const int buttons_top =
      Text2Label->Text().empty() ? Edit->Top() + Edit->Height() + 10 : Text2Label->Top() + Text2Label->Height() + 10;
  PlaceDlgButtons(EditLeft, buttons_top, {OKBtn, CancelBtn, HelpBtn});
  // Example: an edit of 98 gives 315 + 15 = 330; an edit of 400 gives 430; a wider caption widens
  // the dialog further.
  int width = (edit_width < LabelWidth ? 315 : edit_width + 15) + EditLeft;
  width = std::max(width, DlgTextWidth(this, Text()) + 40);
  SetBounds(Left(), Top(), width, buttons_top + DlgButtonHeight + 10);
}

int RunD12EnterString(const std::string& caption, const std::string& text1, const std::string& text2, int max_length,
                      std::string& text) {
  auto dialog = std::make_unique<TD12_EnterString>(Application);
  D12_EnterString = dialog.get();
  // Resets the global on every exit, also when ShowModal throws.
  struct ClearGlobal {
    ~ClearGlobal() { D12_EnterString = nullptr; }
  } clear_global;
  // An empty caption keeps the caption from the resources.
  if (!caption.empty()) dialog->SetText(caption);
  dialog->SetText1(text1);
  dialog->SetText2(text2);
  dialog->SetMaxLength(max_length);
  dialog->SetEditText(text);
  const int result = dialog->ShowModal();
  // The caller's text changes only on OK.
  if (result == mrOk) text = dialog->GetText();
  return result;
}

}  // namespace qv
