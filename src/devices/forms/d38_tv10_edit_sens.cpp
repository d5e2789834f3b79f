/*
 * A modal dialog that lets the user choose the sensor type of each channel slot of a device, given
 * its kind, sensor board and E2 version. RunChangeSensorsDialog fixes the order of calls: kind
 * first, then board and version, then FormShow to fill each combo with the board's offered
 * sensors, then the current slot types. Setting the slot types selects the matching entries and
 * leaves OK disabled. A combo change enables OK, and OKBtnClick checks the first two choices
 * before it stores them in types_ for the caller.
 */
#include "devices/forms/d38_tv10_edit_sens.h"

#include <memory>

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "devices/tv10_sensor_info.h"
#include "platform/gui/forms.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/msg_dlg_types.h"

namespace qv {

// The constructor sets this pointer and the destructor clears it. RunChangeSensorsDialog opens no
// second dialog while it is non-null.
TD38_Tv10EditSens* D38_Tv10EditSens = nullptr;

TD38_Tv10EditSens::TD38_Tv10EditSens(TComponent* owner) : TMultilingualForm2(owner) {
  D38_Tv10EditSens = this;
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetBounds(0, 0, 420, 330);
  Keys().Caption(this, "D38_Tv10EditSens");
  SensPcbLbl = new TLabel(this);
  SensPcbLbl->SetParent(this);
  SensPcbLbl->SetBounds(12, 10, 390, 16);
  // All four slot controls are created here; SetKind hides slots 3 and 4 later for every kind
  // except 6.
  for (size_t i = 0; i < 4; ++i) {
    ChanGrBox[i] = new TStyGroupBox(this);
    ChanGrBox[i]->SetParent(this);
    ChanGrBox[i]->SetBounds(8, 32 + static_cast<int>(i) * 58, 400, 52);
    Keys().Caption(ChanGrBox[i], std::string(Tv10ChanKeys[i]));
    SelChanCombo[i] = new TComboBox(this);
    SelChanCombo[i]->SetParent(ChanGrBox[i]);
    SelChanCombo[i]->SetStyle(TComboBoxStyle::csDropDownList);
    SelChanCombo[i]->SetBounds(10, 20, 380, 22);
    SelChanCombo[i]->OnChange = [this](TComponent* sender) { SelChanComboChange(sender); };
  }
  const auto button = [this](const std::string& key, int left) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetBounds(left, 270, 100, 27);
    Keys().Caption(b, key);
    return b;
  };
  // Without the Help button the two others take its side.
  OKBtn = button("b_&OK", 200);
  CancelBtn = button("b_&Cancel", 308);
  HelpBtn = button("b_&Help", 308);
  HelpBtn->SetVisible(false);  // no help files are installed
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);
  // OK starts disabled and Cancel is the default button, so Return cancels until the user changes
  // a combo.
  OKBtn->SetEnabled(false);
  CancelBtn->SetDefault(true);
  OKBtn->OnClick = [this](TComponent* sender) { OKBtnClick(sender); };
  CancelBtn->OnClick = [](TComponent*) { NoteUserActivity(); };
  HelpBtn->OnClick = [](TComponent*) { NoteUserActivity(); };
  OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
}

TD38_Tv10EditSens::~TD38_Tv10EditSens() {
  // The global is cleared only while it still points at this instance, so the registration of
  // another instance is kept.
  if (D38_Tv10EditSens == this) D38_Tv10EditSens = nullptr;
}

void TD38_Tv10EditSens::SetKind(uint8_t kind) {
  // Only kinds 5, 6 and 7 are accepted; any other value throws before kind_ or the slot visibility
  // changes.
  if (kind != 5 && kind != 6 && kind != 7) throw Exception("TD38_Tv10EditSens: invalid Tavra type !");
  kind_ = kind;
  for (size_t i = 2; i < 4; ++i) {
    ChanGrBox[i]->SetVisible(kind == 6);
    SelChanCombo[i]->SetVisible(kind == 6);
  }
}

void TD38_Tv10EditSens::SetBoard(uint8_t board) {
  board_ = board;
  SensPcbLbl->SetCaption(LoadResString("t10_SensorPcb") + ": " + SensorPcbName(board));
}

void TD38_Tv10EditSens::SelectType(int slot) {
  // Slots are 1-based. The loop finds the combo entry whose type equals the slot's current type.
  // For example, with combo types {1, 3, 7} and type 3 it selects entry 1; when there is no match
  // the index stays -1 and the combo shows nothing.
  const size_t i = static_cast<size_t>(slot - 1);
  int index = -1;
  for (size_t k = 0; k < combo_types_[i].size(); ++k)
    if (combo_types_[i][k] == types_[i]) {
      index = static_cast<int>(k);
      break;
    }
  SelChanCombo[i]->SetItemIndex(index);
}

void TD38_Tv10EditSens::SetSlotType(int slot, uint8_t type) {
  // Slots outside 1..4 are ignored. Setting a type from the program puts OK back to disabled and
  // Cancel back to default, so the initial load does not count as a choice by the user.
  if (slot < 1 || slot > 4) return;
  types_[static_cast<size_t>(slot - 1)] = type;
  SelectType(slot);
  OKBtn->SetEnabled(false);
  OKBtn->SetDefault(false);
  CancelBtn->SetDefault(true);
}

void TD38_Tv10EditSens::FormShow() {
  // This reads ShownSlots, board_ and e2_version_, so it has to run after SetKind, SetBoard and
  // SetE2Version. The combo items and combo_types_ are rebuilt side by side, so item k names type
  // combo_types_[i][k].
  for (int slot = 1; slot <= ShownSlots(); ++slot) {
    const size_t i = static_cast<size_t>(slot - 1);
    TStringList& items = SelChanCombo[i]->Items();
    items.Clear();
    combo_types_[i].clear();
    const auto offered = Tv10SensorSelection(slot, board_);
    for (int index = 0; index < Tv10SensorCount; ++index) {
      if (!offered.test(static_cast<size_t>(index))) continue;
      TTv10SensorInfo info;
      // A sensor that the board offers but FindSensorInfo cannot describe for this version is left
      // out of the combo and of combo_types_.
      if (!FindSensorInfo(board_, Tv10SensorRows[static_cast<size_t>(index)].SensorType, e2_version_, info)) continue;
      items.Add(info.Name);
      combo_types_[i].push_back(info.SensorType);
    }
    SelChanCombo[i]->SyncItems();
    SelectType(slot);
  }
}

void TD38_Tv10EditSens::SelChanComboChange(TComponent*) {
  NoteUserActivity();
  OKBtn->SetEnabled(true);
  OKBtn->SetDefault(true);
  CancelBtn->SetDefault(false);
}

uint8_t TD38_Tv10EditSens::ChosenType(int slot) {
  const size_t i = static_cast<size_t>(slot - 1);
  const int index = SelChanCombo[i]->ItemIndex();
  // A slot whose sensor the board does not offer keeps it until the user picks another.
  if (index < 0 || index >= static_cast<int>(combo_types_[i].size())) return types_[i];
  return combo_types_[i][static_cast<size_t>(index)];
}

void TD38_Tv10EditSens::OKBtnClick(TComponent*) {
  NoteUserActivity();
  std::array<uint8_t, 4> chosen{};
  // Only the shown slots are read. Hidden slots stay 0 in chosen, and because types_ is replaced
  // as a whole, they come back as 0.
  for (int slot = 1; slot <= ShownSlots(); ++slot) chosen[static_cast<size_t>(slot - 1)] = ChosenType(slot);
  // The two inputs of one external sensor (bit 7 alike on board 2) cannot be combined.
  if (chosen[0] == chosen[1] || (board_ == 2 && ((chosen[0] ^ chosen[1]) & 0x80) == 0)) {
    MessageDlg(Format(LoadResString("deh_InvSensorComb"), SelChanCombo[0]->Text(), SelChanCombo[1]->Text()),
               TMsgDlgType::mtError, mbOK);
    // The dialog stays open with OK disabled, so the user has to change a combo before trying
    // again.
    OKBtn->SetEnabled(false);
    return;
  }
  types_ = chosen;
  SetModalResult(mrOk);
}

bool RunChangeSensorsDialog(uint8_t kind, uint8_t board, uint8_t e2_version, std::array<uint8_t, 4>& types) {
  // If a dialog already exists, nothing is shown and false is returned. The caller's types change
  // only after the user confirms with OK.
  if (D38_Tv10EditSens) return false;
  auto dialog = std::make_unique<TD38_Tv10EditSens>(nullptr);
  dialog->SetKind(kind);
  dialog->SetBoard(board);
  dialog->SetE2Version(e2_version);
  // FormShow fills the combos before the slot types are set, so SelectType has items to match
  // against.
  dialog->FormShow();
  for (int slot = 1; slot <= 4; ++slot) dialog->SetSlotType(slot, types[static_cast<size_t>(slot - 1)]);
  if (dialog->ShowModal() != mrOk) return false;
  for (int slot = 1; slot <= 4; ++slot) types[static_cast<size_t>(slot - 1)] = dialog->SlotType(slot);
  return true;
}

}  // namespace qv
