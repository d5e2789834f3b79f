/*
 * Builds and runs the group editor: a read-only group ID, an editable name and one check box per
 * user right, laid out top to bottom with a running top offset. SetGroup fills the controls and
 * clears the modified flag, and Rights reads the check boxes back as a bit mask. Edits to the name
 * or the rights go through Changed. The port in the unnamed namespace owns one form and passes the
 * dialog interface's calls to it. It publishes the form in D56_EditGroup only while the form is
 * shown modally.
 */
#include "archive/forms/d56_edit_group.h"

#include <algorithm>

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "controls/sty_check_list.h"
#include "platform/gui/list_ctrls.h"
#include "shell/dialog_parts.h"

namespace qv {

// Points at the form only while TD56Port::ShowModal runs; null at every other time.
TD56_EditGroup* D56_EditGroup = nullptr;

namespace {
constexpr int Margin = 12;
constexpr int LabelWidth = 110;
constexpr int EditWidth = 230;
}  // namespace

TD56_EditGroup::TD56_EditGroup(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D56_EditGroup"));
  NoteActivityOnMouse(this);
  SettingsBox = new TGroupBox(this);
  SettingsBox->SetParent(this);
  SettingsBox->SetText(LoadResString("D56_GroupSettings"));
  int top = 30;
  // Places a caption at the current row. Only the edit lambda advances top, so a label and the
  // control after it share a row.
  auto label = [&](const char* key) {
    auto* l = new TLabel(this);
    l->SetParent(SettingsBox);
    l->SetBounds(Margin, top + 3 - 8, LabelWidth, 13);
    l->SetText(LoadResString(key));
  };
  auto edit = [&](const char* key) {
    label(key);
    auto* e = new TEdit(this);
    e->SetParent(this);
    e->SetBounds(2 * Margin + LabelWidth, top, EditWidth, 21);
    NoteActivityOnMouse(e);
    // Rows are 28 pixels apart: a 21-pixel edit plus a 7-pixel gap.
    top += 28;
    return e;
  };
  GroupIDEdit = edit("D56_GroupID");
  // The ID is shown but cannot be edited.
  GroupIDEdit->SetEnabled(false);
  GroupNameEdit = edit("D56_GroupName");
  GroupNameEdit->OnChange = [this](TComponent*) { Changed(); };
  label("D56_GroupPermissions");
  GroupPermissionsCheckListBox = new TStyCheckList(this);
  GroupPermissionsCheckListBox->SetParent(this);
  GroupPermissionsCheckListBox->SetBounds(2 * Margin + LabelWidth, top, EditWidth, 100);
  GroupPermissionsCheckListBox->OnChange = [this](TComponent*, int, TCheckBoxState) { Changed(); };
  NoteActivityOnMouse(GroupPermissionsCheckListBox);
  // Item r stands for right r, matching bit r in SetGroup and Rights.
  for (int r = 0; r < UserRightCount; ++r) GroupPermissionsCheckListBox->AddItem(LoadResString(UserAction2String(r)));
  // Every right in view, and whole: the list and the edits above it are as wide as the longest
  // right needs.
  const int list_height = UserRightCount * GroupPermissionsCheckListBox->ItemHeight() + 6;
  GroupPermissionsCheckListBox->SetBounds(2 * Margin + LabelWidth, top, EditWidth, list_height);
  // The column is never narrower than EditWidth. If the longest right needs 300 pixels, all three
  // controls become 300 wide instead of 230.
  const int width = std::max(EditWidth, WidthForTexts(GroupPermissionsCheckListBox));
  GroupIDEdit->SetWidth(width);
  GroupNameEdit->SetWidth(width);
  GroupPermissionsCheckListBox->SetWidth(width);
  top += list_height + 8;
  // The box's right edge lies one margin past the controls' right edge, at
  // 3*Margin+LabelWidth+width.
  SettingsBox->SetBounds(Margin, 8, 2 * Margin + LabelWidth + width, top - 8);
  OKButton = MakeDlgButton(this, "b_&OK", mrOk);
  OKButton->SetDefault(true);
  CancelButton = MakeDlgButton(this, "b_&Cancel", mrCancel);
  CancelButton->SetCancel(true);
  const int buttons_top = top + 12;
  // OK and Cancel end flush with the settings box's right edge. The form adds one more margin, so
  // a width of 230 gives a 388-pixel form (48+110+230).
  PlaceDlgButtons(3 * Margin + LabelWidth + width - 2 * DlgButtonWidth - DlgButtonGap, buttons_top,
                  {OKButton, CancelButton});
  SetBounds(Left(), Top(), 4 * Margin + LabelWidth + width, buttons_top + DlgButtonHeight + 12);
  // Focus starts in the name, the first editable field.
  SetActiveControl(GroupNameEdit);
}

void TD56_EditGroup::Changed() {
  NoteUserActivity();
  modified_ = true;
}

void TD56_EditGroup::SetGroup(int32_t id, const std::string& name, uint16_t rights, bool admin_fixed) {
  GroupIDEdit->SetText(std::to_string(id));
  GroupNameEdit->SetText(name);
  for (int r = 0; r < UserRightCount; ++r) {
    // Bit r of rights checks item r, so rights 5 (binary 101) checks items 0 and 2 and clears the
    // rest.
    GroupPermissionsCheckListBox->SetItemChecked(r, (rights >> r) & 1);
    // With admin_fixed only the admin right is locked, keeping the checked state set just above;
    // every other item is enabled again.
    GroupPermissionsCheckListBox->SetItemEnabled(r, !(admin_fixed && r == urIsAdmin));
  }
  // Filling the controls above can fire their OnChange handlers, so the flag is cleared last and a
  // freshly loaded group counts as unchanged.
  modified_ = false;
}

uint16_t TD56_EditGroup::Rights() const {
  uint16_t rights = 0;
  for (int r = 0; r < UserRightCount; ++r)
    if (GroupPermissionsCheckListBox->ItemChecked(r)) rights = static_cast<uint16_t>(rights | (1u << r));
  return rights;
}

namespace {

class TD56Port : public TEditGroupDialogPort {
public:
  // The port owns the form, which lives as long as the port and is reused across ShowModal calls.
  TD56Port() : form_(std::make_unique<TD56_EditGroup>(Application)) {}
  void SetGroup(int32_t id, const std::string& name, uint16_t rights, bool admin_fixed) override {
    form_->SetGroup(id, name, rights, admin_fixed);
  }
  std::string GroupName() const override { return form_->GroupNameEdit->Text(); }
  uint16_t Rights() const override { return form_->Rights(); }
  bool Modified() const override { return form_->Modified(); }
  void SetCaption(const std::string& caption) override { form_->SetText(caption); }
  void Beep() override { MessageBeep(); }
  int ShowModal() override {
    D56_EditGroup = form_.get();
    const int result = form_->ShowModal();
    D56_EditGroup = nullptr;
    return result;
  }

private:
  std::unique_ptr<TD56_EditGroup> form_;
};

}  // namespace

std::unique_ptr<TEditGroupDialogPort> CreateD56EditGroup() { return std::make_unique<TD56Port>(); }

}  // namespace qv
