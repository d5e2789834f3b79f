/*
 * Builds the dialogs that edit a document type: its name and title, its channels, and the tables
 * and diagrams that show them, plus a channel chooser that the table and diagram editors share.
 * RunEditDocumentType opens the type editor, which loads a type file and lets the user pick
 * channels. It then regenerates tables and diagrams from those channels with GenerateTables and
 * GenerateDiagrams, following the layout check boxes, or opens the table and diagram editors on
 * copies of single entries. Each sub-dialog works on a clone or a working list and writes back
 * only on OK. A global pointer per dialog is set while it is shown and blocks a second one; a
 * loading_ flag in each editor keeps updates made by code from counting as user changes.
 */
#include "archive/forms/d54_edit_document_type.h"

#include <algorithm>
#include <utility>

#include "archive/archive_globals.h"
#include "archive/dy_data_import.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "controls/sty_color_combo_box.h"
#include "platform/gui/list_ctrls.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"
#include "shell/dialog_parts.h"

namespace qv {

// Each pointer is set only while its dialog is modal and is reset afterwards; the helpers that
// open these dialogs refuse to start a second one of the same kind while it is set.
TD54_EditDocumentType* D54_EditDocumentType = nullptr;
TD62_EditTable* D62_EditTable = nullptr;
TD63_EditDYChannels* D63_EditDYChannels = nullptr;
TD64_EditDiagram* D64_EditDiagram = nullptr;

namespace {

constexpr int Margin = 10;
// A generated diagram starts anew once it holds this many channels, whatever their units.
constexpr int MaxChannelsPerDiagram = 6;

// Channels match by logger ID and channel ID, not by caption or object identity, so a clone counts
// as the same channel.
bool SameChannel(const TDY_Channel& a, const TDY_Channel& b) {
  return a.Device->LoggerID == b.Device->LoggerID && a.ChannelID == b.ChannelID;
}

// Labels are 14 pixels high; the list and edit helpers below place their controls relative to
// this.
TLabel* AddLabel(TForm* form, const char* key, int left, int top, int width) {
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(left, top, width, 14);
  label->SetText(LoadResString(key));
  return label;
}

// The label sits at top and the list 16 pixels below it, so height is the list's own height, not
// counting the label.
TListBox* AddList(TForm* form, const char* label, int left, int top, int width, int height) {
  AddLabel(form, label, left, top, width);
  auto* list = new TListBox(form);
  list->SetParent(form);
  list->SetBounds(left, top + 16, width, height);
  NoteActivityOnMouse(list);
  return list;
}

// The first 115 pixels of width belong to the label, which is 110 wide and shifted 3 down to line
// up with the text. For example, width 340 gives an edit 225 wide starting at left + 115.
TEdit* AddEdit(TForm* form, const char* label, int left, int top, int width) {
  AddLabel(form, label, left, top + 3, 110);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(left + 115, top, width - 115, 21);
  NoteActivityOnMouse(edit);
  return edit;
}

// The key is passed on as the caption key; the arrow buttons pass an empty key and set their text
// afterwards.
TButton* AddButton(TForm* form, const char* key, int left, int top, int width) {
  TButton* button = MakeDlgButton(form, key, 0);
  button->SetBounds(left, top, width, DlgButtonHeight);
  return button;
}

// Rows are added in list order, so a row index is also the index of its channel;
// TD64_EditDiagram::SelectedChannel relies on this.
void FillChannels(TListBox* list, const TDY_ChannelList& channels) {
  list->Items().Clear();
  for (int i = 0; i < channels.Count(); ++i) list->Items().Add(ChannelCaption(*channels.Get(i)));
  list->SyncItems();
}

// Runs the channel chooser on target; true on OK.
bool ChooseChannels(const TDY_ChannelList& offered, TDY_ChannelList& target) {
  // Returns false without showing anything if a chooser is already open, so the caller treats it
  // like Cancel.
  if (D63_EditDYChannels) return false;
  auto dialog = std::make_unique<TD63_EditDYChannels>(Application);
  D63_EditDYChannels = dialog.get();
  dialog->SetAvailable(&offered);
  dialog->SetSelected(&target);
  const int result = dialog->ShowModal();
  // The pointer is reset before the dialog is freed at scope end, so the next call may open one
  // again.
  D63_EditDYChannels = nullptr;
  return result == mrOk;
}

}  // namespace

// Tracks the two value axes of a diagram. The first unit met fills left, a second distinct one
// fills right, and a third distinct unit is refused with both left as they were. Example: units A,
// B, A, C. A sets left, B sets right, A matches left, and C returns false. An empty unit always
// fits and sets nothing.
bool AcceptUnit(std::string& left, std::string& right, const std::string& unit) {
  if (unit.empty()) return true;
  if (left.empty()) {
    left = unit;
    return true;
  }
  if (unit == left) return true;
  if (!right.empty()) return unit == right;
  right = unit;
  return true;
}

// Replaces all tables with ones built from the channel list in order. A table holds at most 12
// channels in landscape and 6 in portrait; with one_per_device a change of logger also starts a
// table. numbered names tables with the resource prefix and a running number, otherwise with the
// first channel's device name.
void GenerateTables(TDY_DocTypeInfo& type, bool landscape, bool one_per_device, bool numbered) {
  type.Tables.Clear();
  const int limit = landscape ? 12 : 6;
  std::unique_ptr<TDY_Table> current;
  auto start = [&](const TDY_Channel& first) {
    // Only a table that exists is appended.
    if (current) type.Tables.Add(std::move(current));
    current = std::make_unique<TDY_Table>();
    // The count is read after the previous table was appended, so names run 1, 2, 3 in order of
    // creation.
    current->Name =
        numbered ? LoadResString("tvo_TitPrefix") + std::to_string(type.Tables.Count() + 1) : first.Device->DeviceName;
  };
  int32_t device = 0;
  for (int i = 0; i < type.Channels.Count(); ++i) {
    const TDY_Channel& channel = *type.Channels.Get(i);
    // Only a change between consecutive channels counts, so a device whose channels are not
    // adjacent starts more than one table.
    const bool new_device = i == 0 || channel.Device->LoggerID != device;
    device = channel.Device->LoggerID;
    // The limit applies in both modes. For example, 8 channels of one device in portrait give
    // tables of 6 and 2, and with device names both tables share one name.
    if (i == 0 || (new_device && one_per_device) || current->Channels.Count() >= limit) start(channel);
    current->Channels.Add(channel.Clone());
  }
  // Appends the last table; with no channels none was created, and the list stays empty.
  if (current) type.Tables.Add(std::move(current));
}

// Works like GenerateTables but with a fixed limit of six channels and a unit check: a diagram
// also ends when a channel's unit would need a third axis. Each new diagram clears both units and
// resets the color and pointer trackers.
void GenerateDiagrams(TDY_DocTypeInfo& type, bool one_per_device, bool numbered) {
  type.Diagrams.Clear();
  TUsedColors colors;
  TUsedPointers pointers;
  std::unique_ptr<TDY_Diagram> current;
  std::string left, right;
  auto start = [&](const TDY_Channel& first) {
    if (current) type.Diagrams.Add(std::move(current));
    current = std::make_unique<TDY_Diagram>();
    current->Name = numbered ? LoadResString("dvo_TitPrefix") + std::to_string(type.Diagrams.Count() + 1)
                             : first.Device->DeviceName;
    left.clear();
    right.clear();
    colors.Reset();
    pointers.Reset();
  };
  int32_t device = 0;
  for (int i = 0; i < type.Channels.Count(); ++i) {
    const TDY_Channel& channel = *type.Channels.Get(i);
    const bool new_device = i == 0 || channel.Device->LoggerID != device;
    device = channel.Device->LoggerID;
    if (i == 0 || (new_device && one_per_device)) start(channel);
    // Example: units A, B, C on one device. A and B fill the axes, C is refused and moves to a new
    // diagram whose left axis becomes C. A channel that starts a device's diagram always passes,
    // because start cleared both units.
    if (current->Channels.Count() >= MaxChannelsPerDiagram || !AcceptUnit(left, right, channel.Unit)) {
      start(channel);
      // The channel that split the diagram settles the new diagram's first unit.
      AcceptUnit(left, right, channel.Unit);
    }
    // The copy takes its color and pointer style from the trackers and a line style of 0, so
    // styles set on the type's channels are replaced here.
    auto copy = channel.Clone();
    copy->Color = colors.UseColor(copy->Color);
    copy->LineStyle = 0;
    copy->PointerStyle = static_cast<uint8_t>(pointers.UsePointer(copy->PointerStyle));
    current->Channels.Add(std::move(copy));
  }
  if (current) type.Diagrams.Add(std::move(current));
}

// ---- channel chooser

TD63_EditDYChannels::TD63_EditDYChannels(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D63_EditDYChannels"));
  NoteActivityOnMouse(this);
  // Layout: middle is 240, the arrow buttons sit there 40 wide, the selected list starts at 290,
  // and the form is 520 wide.
  constexpr int ListWidth = 220, ListHeight = 220;
  AvailChannelsListBox = AddList(this, "D63_AvailChannels", Margin, Margin, ListWidth, ListHeight);
  AvailChannelsListBox->SetMultiSelect(true);
  const int middle = Margin + ListWidth + 10;
  SelectedChannelsListBox = AddList(this, "D63_SelectedChannels", middle + 40 + 10, Margin, ListWidth, ListHeight);
  SelectedChannelsListBox->SetMultiSelect(true);
  SelectChanBtn = AddButton(this, "", middle, Margin + 80, 40);
  SelectChanBtn->SetText(">");
  DeSelectChanBtn = AddButton(this, "", middle, Margin + 120, 40);
  DeSelectChanBtn->SetText("<");
  // Both arrows stay disabled until a click in their source list, and UpdateListBoxes disables
  // them again after each move.
  for (TButton* b : {SelectChanBtn, DeSelectChanBtn}) {
    b->SetHint(LoadResString("d41_AcceptChan"));
    b->SetEnabled(false);
  }
  // Any click in either list enables OK, even before a channel is moved.
  AvailChannelsListBox->OnClick = [this](TComponent*) {
    NoteUserActivity();
    OkButton->SetEnabled(true);
    SelectChanBtn->SetEnabled(true);
  };
  SelectedChannelsListBox->OnClick = [this](TComponent*) {
    NoteUserActivity();
    OkButton->SetEnabled(true);
    DeSelectChanBtn->SetEnabled(true);
  };
  SelectChanBtn->OnClick = [this](TComponent*) { SelectChanBtnClick(); };
  DeSelectChanBtn->OnClick = [this](TComponent*) { DeSelectChanBtnClick(); };
  // Result 0 keeps the dialog open until OkButtonClick copies the working list and sets mrOk
  // itself.
  OkButton = MakeDlgButton(this, "&Ok", 0);
  OkButton->SetDefault(true);
  OkButton->SetEnabled(false);
  OkButton->OnClick = [this](TComponent*) { OkButtonClick(); };
  CancelButton = MakeDlgButton(this, "&Cancel", mrCancel);
  CancelButton->SetCancel(true);
  const int width = middle + 50 + ListWidth + Margin;
  const int buttons_top = Margin + 16 + ListHeight + 10;
  PlaceDlgButtons(width - Margin - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OkButton, CancelButton});
  SetBounds(Left(), Top(), width, buttons_top + DlgButtonHeight + Margin);
}

TD63_EditDYChannels::~TD63_EditDYChannels() = default;

// offered_ is only pointed to, so the list must outlive the dialog; the row pointers in
// avail_shown_ and select_shown_ point into it.
void TD63_EditDYChannels::SetAvailable(const TDY_ChannelList* list) {
  offered_ = list;
  UpdateListBoxes();
}

// The dialog edits working_, a copy of the target. target_ is touched only in OkButtonClick, so
// Cancel leaves it as it was. A null target gives an empty selection.
void TD63_EditDYChannels::SetSelected(TDY_ChannelList* list) {
  target_ = list;
  working_.Clear();
  if (list) CopyChannelList(*list, working_);
  UpdateListBoxes();
}

// Each offered channel goes to one of the two lists, depending on whether working_ holds its
// logger and channel ID; the shown vectors keep the mapping from row to channel. Channels in
// working_ that are not offered appear in neither list but are kept.
void TD63_EditDYChannels::UpdateListBoxes() {
  AvailChannelsListBox->Items().Clear();
  SelectedChannelsListBox->Items().Clear();
  avail_shown_.clear();
  select_shown_.clear();
  if (offered_) {
    for (int i = 0; i < offered_->Count(); ++i) {
      const TDY_Channel* channel = offered_->Get(i);
      const bool chosen = working_.Find(channel->Device->LoggerID, channel->ChannelID) != nullptr;
      (chosen ? SelectedChannelsListBox : AvailChannelsListBox)->Items().Add(ChannelCaption(*channel));
      (chosen ? select_shown_ : avail_shown_).push_back(channel);
    }
  }
  AvailChannelsListBox->SyncItems();
  SelectedChannelsListBox->SyncItems();
  SelectChanBtn->SetEnabled(false);
  DeSelectChanBtn->SetEnabled(false);
}

void TD63_EditDYChannels::SelectChanBtnClick() {
  NoteUserActivity();
  for (int i = 0; i < AvailChannelsListBox->Count(); ++i)
    if (AvailChannelsListBox->Selected(i)) working_.Add(avail_shown_[static_cast<size_t>(i)]->Clone());
  UpdateListBoxes();
}

void TD63_EditDYChannels::DeSelectChanBtnClick() {
  NoteUserActivity();
  // Each selected row removes only the first matching entry from working_. All rows are read
  // before the rebuild, so select_shown_ still matches them.
  for (int i = SelectedChannelsListBox->Count() - 1; i >= 0; --i) {
    if (!SelectedChannelsListBox->Selected(i)) continue;
    const TDY_Channel& shown = *select_shown_[static_cast<size_t>(i)];
    for (int w = 0; w < working_.Count(); ++w)
      if (SameChannel(*working_.Get(w), shown)) {
        working_.Delete(w);
        break;
      }
  }
  UpdateListBoxes();
}

// The target gets the channels in the order working_ holds them: the original target channels
// first, then those added, minus any removed.
void TD63_EditDYChannels::OkButtonClick() {
  NoteUserActivity();
  if (target_) {
    target_->Clear();
    CopyChannelList(working_, *target_);
  }
  SetModalResult(mrOk);
}

// ---- table editor

TD62_EditTable::TD62_EditTable(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D62_EditTable"));
  NoteActivityOnMouse(this);
  constexpr int Width = 340;
  TableNameEdit = AddEdit(this, "D62_TableName", Margin, Margin, Width);
  // Typing in the name marks the table changed and enables OK.
  TableNameEdit->OnChange = [this](TComponent*) { ContentChanged(); };
  ChannelsListBox = AddList(this, "D62_Channels", Margin, Margin + 30, Width, 160);
  // The button sits under the list: 10 + 30 for the name row, 16 for the label, and 166 for the
  // 160-pixel list plus a gap.
  EditChannelsButton = AddButton(this, "D62_EditChannels", Margin, Margin + 30 + 16 + 166, 130);
  EditChannelsButton->OnClick = [this](TComponent*) {
    NoteUserActivity();
    // On OK the chooser writes into table_->Channels directly. table_ is itself a copy made by
    // EditTableCopy, so Cancel in this dialog still drops the change.
    if (table_ && offered_ && ChooseChannels(*offered_, table_->Channels)) {
      ContentChanged();
      ShowChannels();
    }
  };
  OkButton = MakeDlgButton(this, "&OK", 0);
  OkButton->SetDefault(true);
  OkButton->SetEnabled(false);
  OkButton->OnClick = [this](TComponent*) {
    NoteUserActivity();
    // Only the name is copied at OK, because channel edits were already applied by the chooser.
    if (table_) table_->Name = TableNameEdit->Text();
    SetModalResult(mrOk);
  };
  CancelButton = MakeDlgButton(this, "&Cancel", mrCancel);
  CancelButton->SetCancel(true);
  const int buttons_top = EditChannelsButton->Top() + DlgButtonHeight + 12;
  PlaceDlgButtons(Margin + Width - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OkButton, CancelButton});
  SetBounds(Left(), Top(), Width + 2 * Margin, buttons_top + DlgButtonHeight + Margin);
  SetActiveControl(TableNameEdit);
}

// loading_ keeps the SetText below from firing ContentChanged, so a freshly loaded table starts
// unchanged with OK disabled. offered must outlive the dialog.
void TD62_EditTable::SetTable(TDY_Table* table, const TDY_ChannelList* offered) {
  loading_ = true;
  table_ = table;
  offered_ = offered;
  ShowChannels();
  TableNameEdit->SetText(table ? table->Name : std::string());
  changed_ = false;
  OkButton->SetEnabled(false);
  loading_ = false;
}

// Ignored while loading; otherwise marks the content changed and enables OK. In the shown code
// changed_ is cleared only by SetTable.
void TD62_EditTable::ContentChanged() {
  if (loading_) return;
  NoteUserActivity();
  changed_ = true;
  OkButton->SetEnabled(true);
}

void TD62_EditTable::ShowChannels() {
  if (table_) FillChannels(ChannelsListBox, table_->Channels);
}

// ---- diagram editor

TD64_EditDiagram::TD64_EditDiagram(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D64_EditDiagram"));
  NoteActivityOnMouse(this);
  constexpr int Width = 400;
  DiagramNameEdit = AddEdit(this, "D64_DiagramName", Margin, Margin, Width);
  DiagramNameEdit->OnChange = [this](TComponent*) { ContentChanged(); };
  // The list is 240 wide; the style controls start beside it at side = 260.
  ChannelsListBox = AddList(this, "D64_Channels", Margin, Margin + 30, 240, 160);
  ChannelsListBox->OnClick = [this](TComponent*) { ChannelsListBoxClick(); };
  const int side = Margin + 250;
  StyColorComboBox = new TStyColorComboBox(this);
  StyColorComboBox->SetParent(this);
  StyColorComboBox->SetShowSysColors(false);
  StyColorComboBox->SetColorDlgOptions(cdFullOpen);
  StyColorComboBox->SetBounds(side, Margin + 46, Width - 250, 22);
  // Each style control writes its value into the selected channel of the diagram. While loading_
  // is set, as during ChannelsListBoxClick, the write is skipped, so showing a channel does not
  // count as a change.
  StyColorComboBox->OnSelect = [this](TComponent*) {
    NoteUserActivity();
    if (loading_) return;
    if (TDY_Channel* channel = SelectedChannel()) {
      channel->Color = StyColorComboBox->SelectedColor();
      ContentChanged();
    }
  };
  PenStyleComboBox = new TComboBox(this);
  PenStyleComboBox->SetParent(this);
  PenStyleComboBox->SetStyle(TComboBoxStyle::csDropDownList);
  PenStyleComboBox->SetBounds(side, Margin + 80, Width - 250, 22);
  // Pen styles 0 to 4; the item index is stored as the channel's LineStyle, so the item order must
  // match the style numbers.
  for (int s = 0; s <= 4; ++s) PenStyleComboBox->Items().Add(PenStyleCaption(s));
  PenStyleComboBox->SyncItems();
  PenStyleComboBox->OnSelect = [this](TComponent*) {
    NoteUserActivity();
    if (loading_) return;
    if (TDY_Channel* channel = SelectedChannel(); channel && PenStyleComboBox->ItemIndex() >= 0) {
      channel->LineStyle = static_cast<uint8_t>(PenStyleComboBox->ItemIndex());
      ContentChanged();
    }
  };
  PointerStyleComboBox = new TComboBox(this);
  PointerStyleComboBox->SetParent(this);
  PointerStyleComboBox->SetStyle(TComboBoxStyle::csDropDownList);
  PointerStyleComboBox->SetBounds(side, Margin + 114, Width - 250, 22);
  // Pointer styles 0 to 8, stored the same way in PointerStyle.
  for (int s = 0; s <= 8; ++s) PointerStyleComboBox->Items().Add(PointerStyleCaption(s));
  PointerStyleComboBox->SyncItems();
  PointerStyleComboBox->OnSelect = [this](TComponent*) {
    NoteUserActivity();
    if (loading_) return;
    if (TDY_Channel* channel = SelectedChannel(); channel && PointerStyleComboBox->ItemIndex() >= 0) {
      channel->PointerStyle = static_cast<uint8_t>(PointerStyleComboBox->ItemIndex());
      ContentChanged();
    }
  };
  for (TControl* c : {static_cast<TControl*>(StyColorComboBox), static_cast<TControl*>(PenStyleComboBox),
                      static_cast<TControl*>(PointerStyleComboBox)})
    NoteActivityOnMouse(c);
  EditChannelsButton = AddButton(this, "D64_EditChannels", Margin, Margin + 30 + 16 + 166, 130);
  EditChannelsButton->OnClick = [this](TComponent*) {
    NoteUserActivity();
    // As in the table editor, the chooser writes into the diagram copy.
    if (diagram_ && offered_ && ChooseChannels(*offered_, diagram_->Channels)) {
      ContentChanged();
      ShowChannels();
    }
  };
  OkButton = MakeDlgButton(this, "&OK", 0);
  OkButton->SetDefault(true);
  OkButton->SetEnabled(false);
  OkButton->OnClick = [this](TComponent*) {
    NoteUserActivity();
    if (diagram_) diagram_->Name = DiagramNameEdit->Text();
    SetModalResult(mrOk);
  };
  CancelButton = MakeDlgButton(this, "&Cancel", mrCancel);
  CancelButton->SetCancel(true);
  const int buttons_top = EditChannelsButton->Top() + DlgButtonHeight + 12;
  PlaceDlgButtons(Margin + Width - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OkButton, CancelButton});
  SetBounds(Left(), Top(), Width + 2 * Margin, buttons_top + DlgButtonHeight + Margin);
  SetActiveControl(DiagramNameEdit);
}

// Same loading pattern as TD62_EditTable::SetTable; ShowChannels also selects the first channel
// and fills the style controls from it.
void TD64_EditDiagram::SetDiagram(TDY_Diagram* diagram, const TDY_ChannelList* offered) {
  loading_ = true;
  diagram_ = diagram;
  offered_ = offered;
  ShowChannels();
  DiagramNameEdit->SetText(diagram ? diagram->Name : std::string());
  changed_ = false;
  OkButton->SetEnabled(false);
  loading_ = false;
}

// Relies on the list rows matching the channel order set by FillChannels; returns null when there
// is no diagram or no row is selected.
TDY_Channel* TD64_EditDiagram::SelectedChannel() {
  const int index = ChannelsListBox->ItemIndex();
  if (!diagram_ || index < 0 || index >= diagram_->Channels.Count()) return nullptr;
  return diagram_->Channels.Get(index);
}

void TD64_EditDiagram::ChannelsListBoxClick() {
  NoteUserActivity();
  const TDY_Channel* channel = SelectedChannel();
  if (!channel) return;
  // The previous flag is restored rather than cleared, because this also runs from SetDiagram
  // while loading_ is already set.
  const bool was_loading = loading_;
  loading_ = true;
  StyColorComboBox->SetSelectedColor(channel->Color);
  PenStyleComboBox->SetItemIndex(channel->LineStyle);
  PointerStyleComboBox->SetItemIndex(channel->PointerStyle);
  loading_ = was_loading;
}

// The click handler is called directly after row 0 is selected, so the style controls show the
// first channel.
void TD64_EditDiagram::ShowChannels() {
  if (!diagram_) return;
  FillChannels(ChannelsListBox, diagram_->Channels);
  if (diagram_->Channels.Count() > 0) {
    ChannelsListBox->SetItemIndex(0);
    ChannelsListBoxClick();
  }
}

void TD64_EditDiagram::ContentChanged() {
  if (loading_) return;
  NoteUserActivity();
  changed_ = true;
  OkButton->SetEnabled(true);
}

// ---- type editor

TD54_EditDocumentType::TD54_EditDocumentType(TComponent* owner)
    : TForm(owner), type_(std::make_unique<TDY_DocTypeInfo>()) {
  // loading_ stays set until the end of the constructor, so setting the initial check states does
  // not count as a change.
  loading_ = true;
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D54_EditDocumentType"));
  NoteActivityOnMouse(this);
  constexpr int ListWidth = 260, ListHeight = 110;
  // The buttons beside the lists are as wide as the longest of their captions needs.
  const int ButtonWidth = DlgButtonWidthFor(this,
                                            {"D54_EditChannels", "D54_EditTable", "D54_DeleteTable", "D54_AddTable",
                                             "D54_EditDiagram", "D54_DeleteDiagram", "D54_AddDiagram"},
                                            120);
  DocTypeNameEdit = AddEdit(this, "D54_DocTypeName", Margin, Margin, ListWidth + 10 + ButtonWidth);
  DocTypeTitleEdit = AddEdit(this, "D54_DocTypeTitle", Margin, Margin + 28, ListWidth + 10 + ButtonWidth);
  DocTypeNameEdit->OnChange = [this](TComponent*) { OnContentChange(); };
  DocTypeTitleEdit->OnChange = [this](TComponent*) { OnContentChange(); };
  const int button_left = Margin + ListWidth + 10;
  int top = Margin + 62;
  ChannelsListBox = AddList(this, "D54_Channels", Margin, top, ListWidth, ListHeight);
  EditChannelsButton = AddButton(this, "D54_EditChannels", button_left, top + 16, ButtonWidth);
  EditChannelsButton->OnClick = [this](TComponent*) { EditChannelsButtonClick(); };
  // Each block takes its list height of 110 plus 24 for the label and gap before the next block.
  top += ListHeight + 24;
  TablesListBox = AddList(this, "D54_Tables", Margin, top, ListWidth, ListHeight);
  EditTableButton = AddButton(this, "D54_EditTable", button_left, top + 16, ButtonWidth);
  DeleteTableButton = AddButton(this, "D54_DeleteTable", button_left, top + 46, ButtonWidth);
  AddTableButton = AddButton(this, "D54_AddTable", button_left, top + 76, ButtonWidth);
  EditTableButton->OnClick = [this](TComponent*) { EditTableButtonClick(); };
  DeleteTableButton->OnClick = [this](TComponent*) { DeleteTableButtonClick(); };
  AddTableButton->OnClick = [this](TComponent*) { AddTableButtonClick(); };
  top += ListHeight + 24;
  DiagramsListBox = AddList(this, "D54_Diagrams", Margin, top, ListWidth, ListHeight);
  EditDiagramButton = AddButton(this, "D54_EditDiagram", button_left, top + 16, ButtonWidth);
  DeleteDiagramButton = AddButton(this, "D54_DeleteDiagram", button_left, top + 46, ButtonWidth);
  AddDiagramButton = AddButton(this, "D54_AddDiagram", button_left, top + 76, ButtonWidth);
  EditDiagramButton->OnClick = [this](TComponent*) { EditDiagramButtonClick(); };
  DeleteDiagramButton->OnClick = [this](TComponent*) { DeleteDiagramButtonClick(); };
  AddDiagramButton->OnClick = [this](TComponent*) { AddDiagramButtonClick(); };
  // The edit and delete buttons start disabled; ShowTableList and ShowDiagramList enable them when
  // entries exist.
  for (TButton* b : {EditTableButton, DeleteTableButton, EditDiagramButton, DeleteDiagramButton}) b->SetEnabled(false);
  const int lists_bottom = top + 16 + ListHeight;

  const int box_left = button_left + ButtonWidth + 20;
  constexpr int BoxWidth = 220;
  int box_top = Margin + 62;
  // Each box is placed 24 pixels below the previous one; the extra 10 pixels added between calls
  // separate the groups.
  auto check = [&](const char* key, bool checked) {
    auto* box = new TCheckBox(this);
    box->SetParent(this);
    box->SetBounds(box_left, box_top, BoxWidth, 20);
    box->SetText(LoadResString(key));
    box->SetChecked(checked);
    NoteActivityOnMouse(box);
    box_top += 24;
    return box;
  };
  ShowDocInfoCheckBox = check("D54_ShowDocInfo", true);
  ShowSigInfoCheckBox = check("D54_ShowSigInfo", true);
  ShowDeviceInfoCheckBox = check("D54_ShowDeviceInfo", true);
  ShowAuditLogCheckBox = check("D54_ShowAuditLog", true);
  ShowDiagramsCheckBox = check("D54_ShowDiagrams", true);
  ShowTablesCheckBox = check("D54_ShowTables", true);
  box_top += 10;
  TablesLandscapeCheckBox = check("D54_TablesLandscape", false);
  DiagsLandscapeCheckBox = check("D54_DiagsLandscape", false);
  box_top += 10;
  MaxChanPerTableCheckBox = check("D54_MaxChanPerTable", true);
  OneTabPerDevCheckBox = check("D54_OneTabPerDevice", false);
  box_top += 10;
  MaxChanPerDiaCheckBox = check("D54_MaxChanPerDia", true);
  OneDiaPerDevCheckBox = check("D54_OneDiaPerDevice", false);
  // These two boxes are disabled for the user; their state comes from the default here or from the
  // type file.
  ShowDocInfoCheckBox->SetEnabled(false);
  ShowAuditLogCheckBox->SetEnabled(false);
  // These boxes only mark a change. The diagram orientation box triggers no rebuild, because
  // GenerateDiagrams takes no orientation.
  for (TCheckBox* box : {ShowDocInfoCheckBox, ShowSigInfoCheckBox, ShowDeviceInfoCheckBox, ShowAuditLogCheckBox,
                         ShowDiagramsCheckBox, ShowTablesCheckBox, DiagsLandscapeCheckBox})
    box->OnClick = [this](TComponent*) { OnContentChange(); };
  // Switching table orientation changes the channel limit per table (6 or 12), so all tables are
  // regenerated, replacing any added or edited by hand.
  TablesLandscapeCheckBox->OnClick = [this](TComponent*) {
    if (loading_) return;
    OnContentChange();
    RebuildTables();
  };
  // Each pair acts like two radio buttons: a click sets the partner to the opposite state and
  // regenerates the tables (true) or the diagrams (false).
  MaxChanPerTableCheckBox->OnClick = [this](TComponent*) {
    PairClick(MaxChanPerTableCheckBox, OneTabPerDevCheckBox, true);
  };
  OneTabPerDevCheckBox->OnClick = [this](TComponent*) {
    PairClick(OneTabPerDevCheckBox, MaxChanPerTableCheckBox, true);
  };
  MaxChanPerDiaCheckBox->OnClick = [this](TComponent*) {
    PairClick(MaxChanPerDiaCheckBox, OneDiaPerDevCheckBox, false);
  };
  OneDiaPerDevCheckBox->OnClick = [this](TComponent*) {
    PairClick(OneDiaPerDevCheckBox, MaxChanPerDiaCheckBox, false);
  };

  OkButton = MakeDlgButton(this, "&OK", 0);
  OkButton->SetDefault(true);
  OkButton->SetEnabled(false);
  OkButton->OnClick = [this](TComponent*) { OkButtonClick(); };
  CancelButton = MakeDlgButton(this, "&Cancel", mrCancel);
  CancelButton->SetCancel(true);
  const int width = box_left + BoxWidth + Margin;
  // The buttons go below whichever is lower, the lists or the check boxes.
  const int buttons_top = std::max(lists_bottom, box_top) + 12;
  PlaceDlgButtons(width - Margin - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OkButton, CancelButton});
  SetBounds(Left(), Top(), width, buttons_top + DlgButtonHeight + Margin);
  SetActiveControl(DocTypeNameEdit);
  loading_ = false;
}

// Central change mark for the type editor; it enables OK. In the shown code OK is disabled again
// only by the constructor and by a refused name in OkButtonClick.
void TD54_EditDocumentType::OnContentChange() {
  if (loading_) return;
  NoteUserActivity();
  changed_ = true;
  OkButton->SetEnabled(true);
}

void TD54_EditDocumentType::PairClick(TCheckBox* clicked, TCheckBox* other, bool tables) {
  if (loading_) return;
  NoteUserActivity();
  // The pair's other box follows without running its own handler.
  loading_ = true;
  other->SetChecked(!clicked->Checked());
  loading_ = false;
  // The generators read the boxes, so the rebuild must follow the partner's update. For example,
  // checking OneTabPerDev clears MaxChanPerTable, and tables are then made per device with device
  // names.
  if (tables)
    RebuildTables();
  else
    RebuildDiagrams();
  OnContentChange();
}

// MaxChanPerTable is passed as numbered: checked gives numbered names, while cleared (one table
// per device) gives device names.
void TD54_EditDocumentType::RebuildTables() {
  GenerateTables(*type_, TablesLandscapeCheckBox->Checked(), OneTabPerDevCheckBox->Checked(),
                 MaxChanPerTableCheckBox->Checked());
  ShowTableList();
}

void TD54_EditDocumentType::RebuildDiagrams() {
  GenerateDiagrams(*type_, OneDiaPerDevCheckBox->Checked(), MaxChanPerDiaCheckBox->Checked());
  ShowDiagramList();
}

// Runs entirely under loading_, so no handler marks a change or regenerates lists, and the tables
// and diagrams stay as the file stores them.
void TD54_EditDocumentType::GetTypeContent(const std::string& file_name) {
  loading_ = true;
  type_->Load(file_name);
  ShowDocInfoCheckBox->SetChecked(type_->ShowDocInfo);
  ShowSigInfoCheckBox->SetChecked(type_->ShowSigInfo);
  ShowDeviceInfoCheckBox->SetChecked(type_->ShowDeviceInfo);
  ShowAuditLogCheckBox->SetChecked(type_->ShowAuditLog);
  TablesLandscapeCheckBox->SetChecked(type_->TablesLandScape);
  DiagsLandscapeCheckBox->SetChecked(type_->DiagsLandScape);
  OneTabPerDevCheckBox->SetChecked(type_->OneTabPerDevice);
  // Each pair is loaded as opposites from the single stored flag.
  MaxChanPerTableCheckBox->SetChecked(!type_->OneTabPerDevice);
  OneDiaPerDevCheckBox->SetChecked(type_->OneDiaPerDevice);
  MaxChanPerDiaCheckBox->SetChecked(!type_->OneDiaPerDevice);
  DocTypeNameEdit->SetText(type_->Name);
  DocTypeTitleEdit->SetText(type_->Title);
  // loaded_name_ lets OkButtonClick tell a rename from a kept name.
  loaded_name_ = type_->Name;
  ShowChannelList();
  ShowDiagramList();
  ShowTableList();
  // The show switches as stored, not as the lists' state would set them.
  ShowDiagramsCheckBox->SetChecked(type_->ShowDiagrams && type_->Diagrams.Count() > 0);
  ShowTablesCheckBox->SetChecked(type_->ShowTables && type_->Tables.Count() > 0);
  loading_ = false;
}

void TD54_EditDocumentType::OkButtonClick() {
  NoteUserActivity();
  // The type file and the catalogue store each text on a line of its own.
  for (const auto& [edit, label] :
       {std::pair<TEdit*, const char*>{DocTypeNameEdit, "D54_DocTypeName"}, {DocTypeTitleEdit, "D54_DocTypeTitle"}})
    if (HasControlCharacter(edit->Text())) {
      ArchiveErrorBox(FieldControlCharText(LoadResString(label)));
      edit->SetFocus();
      edit->SelectAll();
      return;
    }
  // The catalogue reads names without surrounding blanks: the name is taken as it will be read,
  // and a letter typed with a combining accent as the one letter that the audit trail holds. The
  // name the type holds stays as it is.
  std::string name = Trim(DocTypeNameEdit->Text(), " \t");
  if (name != loaded_name_) name = ComposeText(name);
  // The audit trail tells types and their documents apart by their names. A type that holds such
  // a name already keeps it.
  if (const std::string chars = TrailAmbiguousChars(name); !chars.empty() && name != loaded_name_) {
    ArchiveErrorBox(TrailAmbiguousNameText(name, chars));
    DocTypeNameEdit->SetFocus();
    DocTypeNameEdit->SelectAll();
    return;
  }
  bool folder_fault = false;
  // folder_fault marks an error about the type folder rather than the name; in that case the
  // message is shown and the name field is not focused.
  const std::string error = DocTypeNameError(name, &folder_fault);
  if (folder_fault) {
    // No fault of the name: the user learns which folder refuses and why.
    ArchiveErrorBox(error);
    return;
  }
  // Any other non-empty error refuses the name without a message box here.
  bool refused = !error.empty();
  // A new type, or a renamed one, may not take another type's name.
  if (!refused && (loaded_name_.empty() || !SameText(name, loaded_name_)))
    refused = std::any_of(taken_names_.begin(), taken_names_.end(),
                          [&](const std::string& taken) { return SameText(taken, name); });
  if (refused) {
    DocTypeNameEdit->SetFocus();
    DocTypeNameEdit->SelectAll();
    // OK stays disabled until the next change re-enables it.
    OkButton->SetEnabled(false);
    return;
  }
  type_->Title = DocTypeTitleEdit->Text();
  // The trimmed and possibly composed name is stored, while the title is stored as typed.
  type_->Name = name;
  // The file name follows from the name, so a rename also gives a new FileName.
  type_->FileName = name + DocTypeFileExt;
  type_->ShowDocInfo = ShowDocInfoCheckBox->Checked();
  type_->ShowSigInfo = ShowSigInfoCheckBox->Checked();
  type_->ShowDeviceInfo = ShowDeviceInfoCheckBox->Checked();
  type_->ShowAuditLog = ShowAuditLogCheckBox->Checked();
  type_->ShowDiagrams = ShowDiagramsCheckBox->Checked();
  type_->ShowTables = ShowTablesCheckBox->Checked();
  type_->TablesLandScape = TablesLandscapeCheckBox->Checked();
  type_->DiagsLandScape = DiagsLandscapeCheckBox->Checked();
  type_->OneTabPerDevice = OneTabPerDevCheckBox->Checked();
  type_->OneDiaPerDevice = OneDiaPerDevCheckBox->Checked();
  SetModalResult(mrOk);
}

// A successful channel choice regenerates both tables and diagrams from the new channels with the
// current layout boxes, discarding any made by hand.
void TD54_EditDocumentType::EditChannelsButtonClick() {
  NoteUserActivity();
  TDY_DataImport import;
  if (!import.SelectChannels(type_->Channels)) return;
  OnContentChange();
  ShowChannelList();
  RebuildTables();
  RebuildDiagrams();
}

namespace {

// The table editor on a copy: OK hands back the edited copy, Cancel drops it.
std::unique_ptr<TDY_Table> EditTableCopy(const TDY_Table& table, const TDY_ChannelList& offered) {
  // Returns null if a table editor is already open, the same result as Cancel.
  if (D62_EditTable) return nullptr;
  auto copy = table.Clone();
  auto dialog = std::make_unique<TD62_EditTable>(Application);
  D62_EditTable = dialog.get();
  dialog->SetTable(copy.get(), &offered);
  const int result = dialog->ShowModal();
  D62_EditTable = nullptr;
  return result == mrOk ? std::move(copy) : nullptr;
}

// Same pattern as EditTableCopy, for diagrams: null when already open or on Cancel, the edited
// clone on OK.
std::unique_ptr<TDY_Diagram> EditDiagramCopy(const TDY_Diagram& diagram, const TDY_ChannelList& offered) {
  if (D64_EditDiagram) return nullptr;
  auto copy = diagram.Clone();
  auto dialog = std::make_unique<TD64_EditDiagram>(Application);
  D64_EditDiagram = dialog.get();
  dialog->SetDiagram(copy.get(), &offered);
  const int result = dialog->ShowModal();
  D64_EditDiagram = nullptr;
  return result == mrOk ? std::move(copy) : nullptr;
}

}  // namespace

void TD54_EditDocumentType::AddTableButtonClick() {
  NoteUserActivity();
  // A new table starts empty, is offered the type's channels, and is appended only on OK.
  if (auto table = EditTableCopy(TDY_Table(), type_->Channels)) {
    OnContentChange();
    type_->Tables.Add(std::move(table));
    ShowTableList();
  }
}

void TD54_EditDocumentType::EditTableButtonClick() {
  NoteUserActivity();
  const int index = TablesListBox->ItemIndex();
  if (index < 0 || index >= type_->Tables.Count()) return;
  // The edited copy is moved into the existing slot, so the table keeps its place in the list.
  if (auto table = EditTableCopy(*type_->Tables.Get(index), type_->Channels)) {
    *type_->Tables.Get(index) = std::move(*table);
    OnContentChange();
    ShowTableList();
  }
}

void TD54_EditDocumentType::DeleteTableButtonClick() {
  NoteUserActivity();
  const int index = TablesListBox->ItemIndex();
  // The list row is used as the index, which holds because ShowTableList fills rows in table
  // order.
  if (index < 0 || index >= type_->Tables.Count()) return;
  type_->Tables.Delete(index);
  OnContentChange();
  ShowTableList();
}

void TD54_EditDocumentType::AddDiagramButtonClick() {
  NoteUserActivity();
  if (auto diagram = EditDiagramCopy(TDY_Diagram(), type_->Channels)) {
    OnContentChange();
    type_->Diagrams.Add(std::move(diagram));
    ShowDiagramList();
  }
}

void TD54_EditDocumentType::EditDiagramButtonClick() {
  NoteUserActivity();
  const int index = DiagramsListBox->ItemIndex();
  if (index < 0 || index >= type_->Diagrams.Count()) return;
  // As with tables, the edited copy replaces the diagram in place, so its position is kept.
  if (auto diagram = EditDiagramCopy(*type_->Diagrams.Get(index), type_->Channels)) {
    *type_->Diagrams.Get(index) = std::move(*diagram);
    OnContentChange();
    ShowDiagramList();
  }
}

void TD54_EditDocumentType::DeleteDiagramButtonClick() {
  NoteUserActivity();
  const int index = DiagramsListBox->ItemIndex();
  // The row index is valid as a diagram index because ShowDiagramList fills rows in diagram order.
  if (index < 0 || index >= type_->Diagrams.Count()) return;
  type_->Diagrams.Delete(index);
  OnContentChange();
  ShowDiagramList();
}

void TD54_EditDocumentType::ShowChannelList() { FillChannels(ChannelsListBox, type_->Channels); }

// Refills the list, selects the first table, and ties the buttons and the show-tables box to
// whether any table exists. The box is set under loading_, so no change is marked; each add, edit
// or delete therefore checks it again while tables exist.
void TD54_EditDocumentType::ShowTableList() {
  TablesListBox->Items().Clear();
  for (int i = 0; i < type_->Tables.Count(); ++i) TablesListBox->Items().Add(type_->Tables.Get(i)->Name);
  TablesListBox->SyncItems();
  const bool any = type_->Tables.Count() > 0;
  if (any) TablesListBox->SetItemIndex(0);
  EditTableButton->SetEnabled(any);
  DeleteTableButton->SetEnabled(any);
  const bool was_loading = loading_;
  loading_ = true;
  ShowTablesCheckBox->SetChecked(any);
  loading_ = was_loading;
  ShowTablesCheckBox->SetEnabled(any);
}

// Same as ShowTableList, for diagrams and the show-diagrams box.
void TD54_EditDocumentType::ShowDiagramList() {
  DiagramsListBox->Items().Clear();
  for (int i = 0; i < type_->Diagrams.Count(); ++i) DiagramsListBox->Items().Add(type_->Diagrams.Get(i)->Name);
  DiagramsListBox->SyncItems();
  const bool any = type_->Diagrams.Count() > 0;
  if (any) DiagramsListBox->SetItemIndex(0);
  EditDiagramButton->SetEnabled(any);
  DeleteDiagramButton->SetEnabled(any);
  const bool was_loading = loading_;
  loading_ = true;
  ShowDiagramsCheckBox->SetChecked(any);
  loading_ = was_loading;
  ShowDiagramsCheckBox->SetEnabled(any);
}

// An empty file_name opens a new, blank type. Returns null if the editor is already open or on
// Cancel; on OK, TakeType hands over the edited type before the dialog is destroyed.
std::unique_ptr<TDY_DocTypeInfo> RunEditDocumentType(const std::string& file_name, const TDY_DocTypeList& types) {
  if (D54_EditDocumentType) return nullptr;
  auto dialog = std::make_unique<TD54_EditDocumentType>(Application);
  D54_EditDocumentType = dialog.get();
  // The type is loaded before the taken names are set; the name check runs only in OkButtonClick.
  if (!file_name.empty()) dialog->GetTypeContent(file_name);
  std::vector<std::string> taken;
  // Every listed type's name counts as taken, the edited one's too; OkButtonClick skips the check
  // when the name is kept.
  for (int i = 0; i < types.Count(); ++i) taken.push_back(types.Get(i)->Name);
  dialog->SetTakenNames(std::move(taken));
  const int result = dialog->ShowModal();
  D54_EditDocumentType = nullptr;
  return result == mrOk ? dialog->TakeType() : nullptr;
}

}  // namespace qv
