/*
 * Builds two small modal dialogs and the functions that run them. The document type dialog lists
 * the names it is given and closes with one of four result codes, one per button. The file name
 * dialog closes on OK only after OkButtonClick accepts the trimmed, composed name. Each runner
 * refuses a second call while its dialog is open, using a global pointer set for the dialog's
 * lifetime. Each runner reads its results back before the dialog is destroyed.
 */
#include "archive/forms/d61_select_doc_type.h"

#include <memory>

#include "archive/archive_globals.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"
#include "shell/dialog_parts.h"

namespace qv {

// Non-null only while the matching Run function has its dialog open; a call that finds it set
// returns at once.
TD61_SelectDocType* D61_SelectDocType = nullptr;
TD67_EnterFileName* D67_EnterFileName = nullptr;

namespace {
constexpr int Margin = 10;
}  // namespace

TD61_SelectDocType::TD61_SelectDocType(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D61_SelectDocType"));
  NoteActivityOnMouse(this);
  // Width holds both button pairs side by side: the standard OK and Cancel pair plus two 110-pixel
  // buttons and gaps.
  constexpr int Width = 2 * DlgButtonWidth + DlgButtonGap + 2 * 110 + DlgButtonGap;
  DocTypeListBox = new TListBox(this);
  DocTypeListBox->SetParent(this);
  DocTypeListBox->SetBounds(Margin, Margin, Width, 180);
  DocTypeListBox->OnClick = [](TComponent*) { NoteUserActivity(); };
  NoteActivityOnMouse(DocTypeListBox);
  // Each button closes the dialog with its own SelectDocType code; its click handler only notes
  // user activity.
  OkButton = MakeDlgButton(this, "&OK", SelectDocTypeOk);
  OkButton->SetDefault(true);
  CancelButton = MakeDlgButton(this, "&Cancel", SelectDocTypeCancel);
  CancelButton->SetCancel(true);
  DeleteDocTypeButton = MakeDlgButton(this, "D61_DeleteDocType", SelectDocTypeDelete);
  NewDocTypeButton = MakeDlgButton(this, "D61_NewDocType", SelectDocTypeNew);
  for (TButton* b : {OkButton, CancelButton, DeleteDocTypeButton, NewDocTypeButton})
    b->OnClick = [](TComponent*) { NoteUserActivity(); };
  // The buttons sit 10 pixels below the 180-pixel list.
  const int buttons_top = Margin + 180 + 10;
  DeleteDocTypeButton->SetBounds(Margin, buttons_top, 110, DlgButtonHeight);
  NewDocTypeButton->SetBounds(Margin + 110 + DlgButtonGap, buttons_top, 110, DlgButtonHeight);
  PlaceDlgButtons(Margin + Width - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OkButton, CancelButton});
  SetBounds(Left(), Top(), Width + 2 * Margin, buttons_top + DlgButtonHeight + Margin);
  SetActiveControl(DocTypeListBox);
}

TD67_EnterFileName::TD67_EnterFileName(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D67_EnterFileName"));
  NoteActivityOnMouse(this);
  constexpr int Width = 300;
  FileNameLabel = MakeDlgLabel(this, "D67_FileNameLabel", Margin, Margin, Width);
  FileNameLabel->SetWordWrap(false);
  // The edit sits under the 13-pixel label with a 4-pixel gap.
  constexpr int EditTop = Margin + 13 + 4;
  FileNameEdit = new TEdit(this);
  FileNameEdit->SetParent(this);
  FileNameEdit->SetBounds(Margin, EditTop, Width, 21);
  FileNameEdit->OnChange = [](TComponent*) { NoteUserActivity(); };
  NoteActivityOnMouse(FileNameEdit);
  FileNameLabel->SetFocusControl(FileNameEdit);
  // A modal result of 0 keeps the dialog open after the click. OkButtonClick sets mrOk itself once
  // the name passes its checks.
  OkButton = MakeDlgButton(this, "&OK", 0);
  OkButton->SetDefault(true);
  OkButton->OnClick = [this](TComponent*) { OkButtonClick(); };
  // The user may go back without a new document: Cancel, as Escape and the title bar's button.
  CancelButton = MakeDlgButton(this, "&Cancel", mrCancel);
  CancelButton->SetCancel(true);
  CancelButton->OnClick = [](TComponent*) { NoteUserActivity(); };
  const int buttons_top = EditTop + 21 + 10;
  PlaceDlgButtons(Margin + Width - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OkButton, CancelButton});
  SetBounds(Left(), Top(), Width + 2 * Margin, buttons_top + DlgButtonHeight + Margin);
  SetActiveControl(FileNameEdit);
}

std::string TD67_EnterFileName::Name() const {
  // The document list reads names without surrounding blanks: the name is taken as it will be
  // read, for the list and the file alike; a letter typed with a combining accent as the one
  // letter that the audit trail holds.
  return ComposeText(Trim(FileNameEdit->Text(), " \t"));
}

void TD67_EnterFileName::OkButtonClick() {
  NoteUserActivity();
  // The document list stores the name on a line of its own.
  if (HasControlCharacter(FileNameEdit->Text())) {
    ArchiveErrorBox(FieldControlCharText(LoadResString("D67_EnterFileName")));
    FileNameEdit->SetFocus();
    FileNameEdit->SelectAll();
    return;
  }
  // The audit trail tells documents apart by their names.
  if (const std::string chars = TrailAmbiguousChars(Name()); !chars.empty()) {
    ArchiveErrorBox(TrailAmbiguousNameText(Name(), chars));
    FileNameEdit->SetFocus();
    FileNameEdit->SelectAll();
    return;
  }
  // A name that cannot be created leaves the dialog open, with the text selected for retyping.
  if (IsCreatableFileName(folder_, Name())) {
    SetModalResult(mrOk);
    return;
  }
  FileNameEdit->SetFocus();
  FileNameEdit->SelectAll();
}

int RunSelectDocType(const std::vector<std::string>& names, int& index, bool all_buttons) {
  // While a dialog is already open, this call answers Cancel without showing anything.
  if (D61_SelectDocType) return SelectDocTypeCancel;
  auto dialog = std::make_unique<TD61_SelectDocType>(Application);
  D61_SelectDocType = dialog.get();
  for (const std::string& name : names) dialog->DocTypeListBox->Items().Add(name);
  dialog->DocTypeListBox->SyncItems();
  dialog->NewDocTypeButton->SetVisible(all_buttons);
  dialog->DeleteDocTypeButton->SetVisible(all_buttons);
  dialog->OkButton->SetEnabled(!names.empty());
  dialog->DeleteDocTypeButton->SetEnabled(!names.empty());
  // An out-of-range index, such as -1, leaves no line selected.
  if (index >= 0 && index < static_cast<int>(names.size())) dialog->DocTypeListBox->SetItemIndex(index);
  int result = dialog->ShowModal();
  // Any other modal result, such as the one from the title bar's close button, counts as Cancel.
  if (result < SelectDocTypeOk || result > SelectDocTypeNew) result = SelectDocTypeCancel;
  // Read before the dialog is freed; -1 when no line is selected.
  index = dialog->DocTypeListBox->ItemIndex();
  D61_SelectDocType = nullptr;
  return result;
}

bool RunEnterFileName(const std::string& folder, std::string& name) {
  // Refuses re-entry and leaves name untouched.
  if (D67_EnterFileName) return false;
  auto dialog = std::make_unique<TD67_EnterFileName>(Application);
  D67_EnterFileName = dialog.get();
  dialog->SetFolder(folder);
  dialog->FileNameEdit->SetText(name);
  const bool ok = dialog->ShowModal() == mrOk;
  // name changes only on OK, to the trimmed, composed text that passed the checks.
  if (ok) name = dialog->Name();
  D67_EnterFileName = nullptr;
  return ok;
}

}  // namespace qv
