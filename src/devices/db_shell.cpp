/*
 * Owns the device tree's root and the data globals, and keeps an optional device combo and menu in
 * step with the tree's visible devices and one selected index. The constructor clears rewrite
 * leftovers, loads the tree from the program folder and hooks the root's change events to
 * RefreshDeviceList. That method rebuilds both controls from FillDevStrings and restores the
 * selection, by device object where possible. Combo and menu input both go through SetSelIndex,
 * which fires OnChange. The selected index is kept in the ini file under "DbShell".
 */
#include "devices/db_shell.h"

#include <algorithm>

#include "base/app_globals.h"
#include "base/ini_file2.h"
#include "base/res_string.h"
#include "devices/app_hooks.h"
#include "devices/visual_hooks.h"
#include "platform/rtl/store_changed.h"
#include "platform/rtl/stream.h"

namespace qv {

// The destructor clears this only when it still points at the object being destroyed.
TDbShell* DbShell = nullptr;

namespace {
constexpr const char* Section = "DbShell";
constexpr int MinComboWidth = 120;
}  // namespace

TDbShell::TDbShell() : ini_file_name_(IniFileName) {
  data_globals_ = std::make_unique<TDataGlobals>();
  DataGlobals = data_globals_.get();
  // What crashed rewrites left in the program folder and the device folders goes before the
  // tree is loaded: the program is alone on them, so none of it is a write still going on.
  RemoveRewriteLeftovers(ExePath, TDevice::IsIdFolder);
  root_.reset(TDevice::CreateFromDir(nullptr, ExePath));
  // Plain changes only rebuild the list; tree changes also reach AutoMonitor first, through
  // TreeChanged.
  root_->OnChange = [this](TDevice*) { RefreshDeviceList(); };
  root_->OnTreeChange = [this](TDevice* sender) { TreeChanged(sender); };
  LoadSettings();
}

TDbShell::~TDbShell() {
  try {
    SaveSettings();
  } catch (const std::exception&) {
    // The tree below must still be written back.
  }
  // The root goes before the globals: each node's destructor writes its Device.ini and flushes its
  // data.
  root_.reset();
  data_globals_.reset();
  if (DbShell == this) DbShell = nullptr;
}

void TDbShell::LoadSettings() {
  const int32_t index = TIniFile2(ini_file_name_).ReadInteger(Section, "SelIndex", -1);
  // Any value from -1 up is taken; a lower stored value keeps the current index.
  if (index >= -1) sel_index_ = index;
}

void TDbShell::SaveSettings() { TIniFile2(ini_file_name_).WriteInteger(Section, "SelIndex", sel_index_); }

void TDbShell::SetDeviceCombo(TDbShellCombo* combo) {
  // Setting the same combo again does nothing; a null combo still rebuilds the menu.
  if (!StoreChanged(combo_, combo)) return;
  if (combo_) {
    combo_->OnChange = [this] { ComboChanged(); };
    combo_->SetEnabled(enabled_);
  }
  RefreshDeviceList();
}

void TDbShell::SetSelDevMenu(TDbShellMenu* menu) {
  menu_ = menu;
  if (menu_) {
    menu_->OnItemClick = [this](int tag) { MenuClick(tag); };
    menu_->SetEnabled(enabled_);
  }
  RefreshDeviceList();
}

void TDbShell::SetSelIndex(int index) {
  if (index < -1) return;
  if (menu_) {
    // The state moves from the previous entry to the new one; an index outside the menu is
    // skipped.
    if (sel_index_ >= 0 && sel_index_ < menu_->Count()) menu_->SetItemState(sel_index_, true, false);
    if (index >= 0 && index < menu_->Count()) menu_->SetItemState(index, false, true);
  }
  const bool changed = index != sel_index_;
  sel_index_ = index;
  // An index past the combo's items leaves the combo as it was, but sel_index_ still takes it.
  if (combo_ && index < combo_->ItemCount()) combo_->SetItemIndex(index);
  if (changed) DoChange();
}

void TDbShell::SetEnabled(bool enabled) {
  if (!StoreChanged(enabled_, enabled)) return;
  if (combo_) combo_->SetEnabled(enabled);
  // The menu is enabled only when it has entries.
  if (menu_) menu_->SetEnabled(enabled && menu_->Count() > 0);
}

void TDbShell::RefreshDeviceList() {
  // The menus are rebuilt once for the whole list and the selection, not once per entry.
  struct Batch {
    TDbShellMenu* menu;
    explicit Batch(TDbShellMenu* m) : menu(m) {
      if (menu) menu->BeginUpdate();
    }
    ~Batch() {
      if (menu) menu->EndUpdate();
    }
  } batch(menu_);
  TDevice* remembered = nullptr;
  int n = 0;
  TStringList lines;
  if (combo_) {
    // The device object is remembered, so the selection follows it when the tree reorders the
    // entries.
    if (combo_->ItemCount() > 0 && combo_->ItemIndex() >= 0)
      remembered = static_cast<TDevice*>(combo_->ItemObject(combo_->ItemIndex()));
    combo_->ClearItems();
    int width = MinComboWidth;
    if (root_ && root_->ChildCount() > 0) {
      root_->FillDevStrings(&lines, 0);
      int longest = 0;
      for (int i = 0; i < lines.Count(); ++i) {
        combo_->AddItem(lines[i], lines.GetObject(i));
        longest = std::max(longest, combo_->TextWidth(lines[i]));
      }
      // E.g. a longest text of 150 gives 175; one of 80 keeps the minimum of 120.
      width = std::max(width, longest + 25);
    }
    combo_->SetWidth(width);
    n = combo_->ItemCount();
  } else {
    // Without a combo, menu entries are created but left unlabelled, and the menu is disabled
    // below.
    n = GetDeviceCount();
  }
  if (menu_) {
    while (menu_->Count() > n) menu_->Delete(0);
    while (menu_->Count() < n) menu_->Add();
    if (n > 0 && combo_) {
      for (int i = 0; i < n; ++i) {
        // From the tenth on an entry has no access letter: "&10" would take the first one's "1".
        const std::string number = (i < 9 ? "&" : "") + std::to_string(i + 1);
        menu_->SetItem(i, number + "  " + lines[i], i);
        menu_->SetItemState(i, true, false);
      }
      menu_->SetEnabled(enabled_);
    } else {
      menu_->SetEnabled(false);
    }
  }
  if (remembered && IsDeviceListed(remembered)) {
    SelectDevice(remembered);
  } else {
    // E.g. index 5 with 3 entries becomes 2; with none it becomes -1. When the index stays the
    // same, OnChange still fires so that listeners see the rebuilt list.
    const int index = std::clamp(sel_index_, -1, n - 1);
    const bool unchanged = index == sel_index_;
    SetSelIndex(index);
    if (unchanged) DoChange();
  }
  if (OnListChange) OnListChange(this);
}

int TDbShell::GetDeviceCount() const { return root_ ? root_->ChildCount() : 0; }

TDevice* TDbShell::GetSelDevice() const {
  if (!combo_ || sel_index_ < 0 || sel_index_ >= combo_->ItemCount()) return nullptr;
  // The device comes from the combo's item, so with no combo nothing is selected.
  return static_cast<TDevice*>(combo_->ItemObject(sel_index_));
}

void TDbShell::SelectDevice(TDevice* device) {
  if (!combo_) return;
  for (int i = 0; i < combo_->ItemCount(); ++i)
    if (combo_->ItemObject(i) == device) {
      SetSelIndex(i);
      return;
    }
}

bool TDbShell::IsDeviceListed(TDevice* device) const {
  if (!combo_) return false;
  for (int i = 0; i < combo_->ItemCount(); ++i)
    if (combo_->ItemObject(i) == device) return true;
  return false;
}

void TDbShell::ComboChanged() {
  if (combo_ && combo_->ItemIndex() != sel_index_) SetSelIndex(combo_->ItemIndex());
}

void TDbShell::MenuClick(int tag) {
  if (tag != sel_index_) SetSelIndex(tag);
}

void TDbShell::TreeChanged(TDevice* sender) {
  if (AutoMonitor && sender) AutoMonitor->DeviceModified(sender);
  RefreshDeviceList();
}

void TDbShell::DeleteDevice() {
  // A running recorder must agree to stop first; a refusal cancels.
  if (RecorderConfirmStop && !RecorderConfirmStop()) return;
  TStringList all, deletable;
  root_->FillDevStrings(&all, 0);
  for (int i = 0; i < all.Count(); ++i)
    if (static_cast<TDevice*>(all.GetObject(i))->Deletable()) deletable.AddObject(all[i], all.GetObject(i));
  int32_t index = -1;
  // Only a dialog result of 1 goes on.
  if (RunSelectDlg(LoadResString("dbs_DelDevice"), "", "", 1, deletable, index) != 1) return;
  if (index < 0 || index >= deletable.Count()) return;
  auto* device = static_cast<TDevice*>(deletable.GetObject(index));
  // EraseChild confirms, backs up and removes the folder; its tree change reaches TreeChanged,
  // which rebuilds the list.
  if (device->Parent()) device->Parent()->EraseChild(device, true);
}

void TDbShell::DoChange() {
  if (OnChange) OnChange(this);
}

}  // namespace qv
