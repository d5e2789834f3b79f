/*
 * Implements the selection dialog and its two entry points. The dialog keeps its own copy of the
 * choices and the chosen index and mirrors them into a single choice control, which
 * CreateChoiceControl rebuilds whenever the style changes. User picks come back through
 * ChoicePicked, which updates the index, the OK button and the default button. ArrangeControls
 * lays everything out from the texts and choices on each show. The entry points guard the
 * one-dialog global and set the style before the items and the items before the index, since a new
 * control and new items both clear the selection.
 */
#include "shell/d20_select_dlg.h"

#include <algorithm>

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "controls/sty_combo_box.h"
#include "controls/sty_list_box.h"
#include "controls/sty_radio_group.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/store_changed.h"

namespace qv {

TD20_SelectDlg* D20_SelectDlg = nullptr;

namespace {

constexpr int ChoiceLeft = 15;
constexpr int ChoiceTop = 40;
constexpr int ChoiceWidth = 230;
constexpr int ComboHeight = 21;
constexpr int ListHeight = 120;
constexpr int ItemHeight = 13;
constexpr int RadioSpacing = 4;
constexpr int LabelWidth = 200;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 8;

}  // namespace

TD20_SelectDlg::TD20_SelectDlg(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("d20_Caption"));
  OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };

  Text1Label = new TLabel(this);
  Text1Label->SetParent(this);
  Text1Label->SetBounds(ChoiceLeft, 12, LabelWidth, 13);
  Text1Label->SetWordWrap(true);
  Text1Label->SetText(LoadResString("d20_Text1"));
  Text2Label = new TLabel(this);
  Text2Label->SetParent(this);
  Text2Label->SetWordWrap(true);
  Text2Label->SetText(LoadResString("d20_Text2"));

  OKBtn = new TButton(this);
  OKBtn->SetParent(this);
  OKBtn->SetText(LoadResString("b_&OK"));
  OKBtn->SetModalResult(mrOk);
  CancelBtn = new TButton(this);
  CancelBtn->SetParent(this);
  CancelBtn->SetText(LoadResString("b_&Cancel"));
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  HelpBtn = new TButton(this);
  HelpBtn->SetParent(this);
  HelpBtn->SetText(LoadResString("b_&Help"));
  HelpBtn->SetVisible(false);
  // Mouse movement over the choices, the form and these buttons counts as user activity.
  for (TButton* b : {OKBtn, CancelBtn}) b->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };

  OnShow = [this](TComponent*) {
    ArrangeControls();
    // The keyboard starts in the choices: on the chosen radio button, else on the group or list.
    TWinControl* focus = choice_;
    if (auto* group = dynamic_cast<TStyRadioGroup*>(choice_); group && group->ItemIndex() >= 0)
      focus = group->GetButton(group->ItemIndex());
    SetActiveControl(focus);
  };
  // The dialog starts in style 1, a list box, with OK disabled until something is chosen.
  CreateChoiceControl();
  UpdateButtons();
}

TD20_SelectDlg::~TD20_SelectDlg() = default;

void TD20_SelectDlg::CreateChoiceControl() {
  delete choice_;
  choice_ = nullptr;
  // Style 0 gives a combo box, 2 a radio group, and 1 or 3 a list box, with multiple selection
  // only in 3.
  if (style_ == 0) {
    // A drop-down list without an edit part whose rows keep their height.
    auto* combo = new TStyComboBox(this);
    combo->SetStyle(TComboBoxStyle2::csOwnerDrawFixed);
    combo->SetDropDownCount(8);
    combo->SetItemHeight(ItemHeight);
    // A change by keys, wheel or list, and also the same entry taken again from the list.
    combo->OnClick = [this](TComponent*) { ChoicePicked(); };
    combo->OnSelect = [this](TComponent*) { ChoicePicked(); };
    choice_ = combo;
  } else if (style_ == 2) {
    auto* group = new TStyRadioGroup(this);
    group->SetGroupStyle(TStyGroupBoxStyle::gsFlat);
    group->SetBorderOuter(TFrameStyleEx::fsLowered);
    group->SetBorderSides(sdAllSides);
    group->SetItemHeight(ItemHeight);
    // Clicks caused while the program sets the group (setting_) are not taken as picks.
    group->OnClick = [this](TComponent*) {
      if (!setting_) ChoicePicked();
    };
    choice_ = group;
  } else {
    auto* list = new TStyListBox(this);
    list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
    list->SetItemHeight(ItemHeight);
    list->SetMultiSelect(style_ == 3);
    list->OnClick = [this](TComponent*) { ChoicePicked(); };
    // The list reports no click on the entry already chosen, which is a pick all the same.
    list->OnMouseDown = [this, list](TComponent*, TMouseButton button, TShiftState, int x, int y) {
      if (button == TMouseButton::mbLeft && list->ItemAtPos({x, y}, true) >= 0) ChoicePicked();
    };
    choice_ = list;
  }
  choice_->SetParent(this);
  // The choices come first on the way through with Tab, before the buttons.
  choice_->SetTabOrder(0);
  choice_->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  choice_->SetBounds(ChoiceLeft, ChoiceTop, ChoiceWidth, style_ == 0 ? ComboHeight : ListHeight);
  // The new control gets the stored choices, and the selection resets to -1.
  SetItems(&items_);
}

void TD20_SelectDlg::SetStyle(uint8_t style) {
  // Example: style 7 is taken as 1.
  if (style > 3) style = 1;
  if (!StoreChanged(style_, style)) return;
  const int keep = sel_index_;
  CreateChoiceControl();
  // SetItems during the rebuild already cleared the index; keep was saved before that, and
  // SetSelIndex now restores it in the new control.
  sel_index_ = -1;
  SetSelIndex(keep);
}

void TD20_SelectDlg::SetText1(const std::string& text) { Text1Label->SetText(text); }
void TD20_SelectDlg::SetText2(const std::string& text) { Text2Label->SetText(text); }

void TD20_SelectDlg::SetItems(const TStringList* items) {
  // Copying to a local list first lets items_ itself be passed in, as CreateChoiceControl does.
  TStringList copy;
  if (items) copy.Assign(*items);
  items_.Assign(copy);
  if (auto* combo = dynamic_cast<TStyComboBox*>(choice_)) {
    combo->SetItems(items_);
    combo->SetItemIndex(-1);
  } else if (auto* list = dynamic_cast<TStyListBox*>(choice_)) {
    list->SetItems(items_);
    list->SetItemIndex(-1);
  } else if (auto* group = dynamic_cast<TStyRadioGroup*>(choice_)) {
    setting_ = true;
    // The group's index is cleared before its items change, inside the guard, so neither counts as
    // a pick.
    group->SetItemIndex(-1);
    group->SetItems(items_);
    setting_ = false;
  }
  sel_index_ = -1;
  UpdateButtons();
}

void TD20_SelectDlg::SetSelIndex(int index) {
  // Example with 3 choices: 3 and -2 are ignored, -1 clears the choice, 2 is taken.
  if (index == sel_index_ || index < -1 || index >= items_.Count()) return;
  sel_index_ = index;
  if (auto* combo = dynamic_cast<TStyComboBox*>(choice_))
    combo->SetItemIndex(index);
  else if (auto* list = dynamic_cast<TStyListBox*>(choice_))
    list->SetItemIndex(index);
  else if (auto* group = dynamic_cast<TStyRadioGroup*>(choice_)) {
    // Only the user's pick makes OK the default button.
    setting_ = true;
    group->SetItemIndex(index);
    setting_ = false;
  }
  UpdateButtons();
}

bool TD20_SelectDlg::IsSelected(int index) {
  // Only style 3 allows several entries; an index outside the list also gives false.
  if (style_ != 3) return false;
  auto* list = dynamic_cast<TStyListBox*>(choice_);
  return list && index >= 0 && index < list->Count() && list->Selected(index);
}

int TD20_SelectDlg::ControlIndex() {
  if (auto* combo = dynamic_cast<TStyComboBox*>(choice_)) return combo->ItemIndex();
  if (auto* list = dynamic_cast<TStyListBox*>(choice_)) return list->ItemIndex();
  if (auto* group = dynamic_cast<TStyRadioGroup*>(choice_)) return group->ItemIndex();
  // -1 when the control is none of the three kinds.
  return -1;
}

void TD20_SelectDlg::ChoicePicked() {
  NoteUserActivity();
  const int index = ControlIndex();
  // An index outside the choices counts as no choice.
  sel_index_ = index >= 0 && index < items_.Count() ? index : -1;
  UpdateButtons();
  // Only a real pick makes OK the default, so Enter then confirms it.
  if (sel_index_ >= 0) {
    OKBtn->SetDefault(true);
    CancelBtn->SetDefault(false);
  }
}

void TD20_SelectDlg::UpdateButtons() {
  OKBtn->SetEnabled(sel_index_ >= 0);
  // Once OK has become the default it stays so; Cancel becomes default only when OK is not.
  if (!OKBtn->Default()) CancelBtn->SetDefault(true);
}

void TD20_SelectDlg::ArrangeControls() {
  // The widest choice decides the control's width.
  TCanvas& canvas = ScreenCanvas();
  canvas.Font().Assign(choice_->Font());
  int width = ChoiceWidth;
  // Example: a widest entry of 260 pixels gives 275; narrower entries keep 230.
  for (int i = 0; i < items_.Count(); ++i) width = std::max(width, canvas.TextWidth(items_[i]) + 15);

  Text1Label->SetWidth(LabelWidth);
  Text2Label->SetWidth(LabelWidth);
  const bool text1 = !Text1Label->Text().empty();
  const bool text2 = !Text2Label->Text().empty();
  const int top = text1 ? Text1Label->Top() + Text1Label->Height() + 10 : Text1Label->Top();
  int height = style_ == 0 ? ComboHeight : ListHeight;
  // Example: 4 radio items give 4 * (13 + 4) + 8 = 76 pixels.
  if (style_ == 2) height = items_.Count() * (ItemHeight + RadioSpacing) + 8;
  choice_->SetBounds(ChoiceLeft, top, width, height);
  const int bottom = top + height;
  Text2Label->SetBounds(ChoiceLeft, bottom + 10, LabelWidth, Text2Label->Height());
  // The buttons sit 20 pixels below the lower prompt, or below the choices when that prompt is
  // empty.
  const int buttons_top = text2 ? Text2Label->Top() + Text2Label->Height() + 20 : bottom + 20;
  OKBtn->SetBounds(ChoiceLeft, buttons_top, ButtonWidth, ButtonHeight);
  CancelBtn->SetBounds(ChoiceLeft + ButtonWidth + ButtonGap, buttons_top, ButtonWidth, ButtonHeight);
  HelpBtn->SetBounds(ChoiceLeft + 2 * (ButtonWidth + ButtonGap), buttons_top, ButtonWidth, ButtonHeight);

  const int content = std::max(width, Width() - 15);
  // Example: a choice width of 275 and a form 300 wide give content 285 and a width of 285 + 15 +
  // 15 = 315.
  const int client_width = (content < 200 ? 215 : content + 15) + ChoiceLeft;
  SetBounds(Left(), Top(), client_width, buttons_top + ButtonHeight + 10);
}

int StartD20SelectDlg(const std::string& caption, const std::string& text1, const std::string& text2, uint8_t style,
                      TStringList& list, int32_t& index) {
  if (D20_SelectDlg) throw Exception("Error in StartD20SelectDlg: only !one! instance permitted");
  auto dialog = std::make_unique<TD20_SelectDlg>(Application);
  D20_SelectDlg = dialog.get();
  struct ClearGlobal {
    ~ClearGlobal() { D20_SelectDlg = nullptr; }
  } clear_global;
  dialog->SetText(caption);
  dialog->SetText1(text1);
  dialog->SetText2(text2);
  // The style comes first because it rebuilds the control; the items come next and clear the
  // selection, so the index is set last.
  dialog->SetStyle(style);
  dialog->SetItems(&list);
  dialog->SetSelIndex(index);
  const int result = dialog->ShowModal();
  // The caller's index changes only on OK.
  if (result == mrOk) index = dialog->SelIndex();
  return result;
}

int StartD20MultiSelectDlg(const std::string& caption, const std::vector<std::string>& choices,
                           std::vector<int>& chosen) {
  if (D20_SelectDlg) throw Exception("Error in StartD20SelectDlg: only !one! instance permitted");
  auto dialog = std::make_unique<TD20_SelectDlg>(Application);
  D20_SelectDlg = dialog.get();
  struct ClearGlobal {
    ~ClearGlobal() { D20_SelectDlg = nullptr; }
  } clear_global;
  TStringList list;
  for (const std::string& choice : choices) list.Add(choice);
  dialog->SetText(caption);
  dialog->SetStyle(3);
  dialog->SetItems(&list);
  const int result = dialog->ShowModal();
  // Cleared first, so anything but OK leaves chosen empty.
  chosen.clear();
  if (result == mrOk)
    for (int i = 0; i < dialog->ItemCount(); ++i)
      if (dialog->IsSelected(i)) chosen.push_back(i);
  return result;
}

}  // namespace qv
