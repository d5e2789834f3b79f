/*
 * Manages one monitor page of a notebook: the page's title, its option flags, a popup menu of
 * edit-title, delete and store commands, and menu items and buttons lent to it by the window,
 * which it tracks by free notification. The constructor checks that the owner is a notebook, and
 * AfterConstruction then loads the title prefix and type description and builds the popup.
 * Settings go to and from ini sections, and older ones come from the registry. Destruction first
 * sets the shared alive flag to false, so that deferred deletes posted from the popup do nothing.
 * It then clears the contents, fires OnDestroy, frees the menu and disarms the buttons. Title and
 * option changes reach the owner through OnChange, which stays silent once destruction has begun.
 */
#include "visual/monitor_man.h"

#include <algorithm>
#include <array>

#include "base/app_globals.h"
#include "base/ini_file2.h"
#include "base/registry.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "platform/gui/forms.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "visual/d35_store_monitor.h"
#include "visual/vis_obj.h"
#include "visual/visual_services.h"

namespace qv {

namespace {
// The stored text of the option flags, as FlagSetToStr and StrToFlagSet map between them.
constexpr std::array<const char*, 4> kMonOptionNames = {"DelEnabled", "AddVOEnabled", "EditTitleEnab", "StoreLoadEnab"};
// Highest id GetNextId counts up to; beyond it, ids are reused by searching 1 to 99.
constexpr int kMaxId = 99;

// Used for both the base and the member initialiser, so a wrong owner throws before anything is
// built.
TNotebook* CheckedNotebook(TComponent* owner) {
  auto* notebook = dynamic_cast<TNotebook*>(owner);
  if (!notebook) throw Exception("Error in TMonitorMan.Create: Host is not valid! Must be TNotebook");
  return notebook;
}
}  // namespace

const TMonitorClass MonitorManClass{"TMonitorMan", nullptr, [] { return LoadResString("mom_TypeDescr"); }, nullptr};

std::string MonOptionsToStr(TMonOptions options) { return FlagSetToStr(options, kMonOptionNames); }
bool StrToMonOptions(std::string text, TMonOptions& options) {
  return StrToFlagSet(std::move(text), kMonOptionNames, options);
}

TMonitorMan::TMonitorMan(TComponent* owner) : TComponent(CheckedNotebook(owner)), notebook_(CheckedNotebook(owner)) {
  // A notebook with no selected page reports -1; the monitor then takes page 0.
  PageIndex = std::max(notebook_->PageIndex(), 0);
}

void TMonitorMan::AfterConstruction() {
  LoadTitlePrefix();
  UpdateTypeDescr();
  CreatePopupMenu();
}

TMonitorMan::~TMonitorMan() {
  *alive_ = false;
  // Exceptions from releasing the contents or from OnDestroy are swallowed, so the popup and
  // buttons below are still released.
  try {
    StartDestroy();
    DoDestroy();
  } catch (...) {
    // The monitor goes all the same.
  }
  OnDestroy = nullptr;
  DestroyPopupMenu();
  ReleaseMonButtons();
}

TPage* TMonitorMan::Page() const {
  // Null when PageIndex lies outside the notebook's pages, for example after pages were removed.
  return PageIndex >= 0 && PageIndex < notebook_->PageCount() ? notebook_->Page(PageIndex) : nullptr;
}

TComponent* TMonitorMan::ObjectOwner() const {
  TForm* form = GetParentForm(notebook_);
  // Objects are owned by the form that holds the notebook, or by the notebook itself when it sits
  // on no form.
  return form ? static_cast<TComponent*>(form) : notebook_;
}

void TMonitorMan::StartDestroy() {
  // Runs once; afterwards DoChange, UpdateMenus and UpdateLanguage do nothing.
  if (destroying_) return;
  destroying_ = true;
  ReleaseContents();
}

void TMonitorMan::ReleaseContents() {
  // Cleared before Clear, so removing the contents sends the owner no change events.
  OnChange = nullptr;
  Clear();
}

void TMonitorMan::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TMonitorMan::DoChange() {
  if (!destroying_ && OnChange) OnChange(this);
}

void TMonitorMan::LoadTitlePrefix() { AutoTitlePrefix = LoadResString("mom_TitPrefix"); }
std::string TMonitorMan::GetTypeDescr() const { return LoadResString("mom_TypeDescr"); }

void TMonitorMan::SetCustomTitle(const std::string& title) {
  if (title == CustomTitle) return;
  CustomTitle = title;
  DoChange();
}

void TMonitorMan::EditTitle() {
  if (!EditTitleDlgProc) return;
  // When the shown title is the automatic one, the dialog starts with an empty custom title; on
  // OK, whatever it returns, empty included, becomes the custom title.
  std::string custom = GetTitle() == GetAutoTitle() ? std::string() : GetTitle();
  if (EditTitleDlgProc(Format(LoadResString("mom_EditTitleCap"), TypeDescr), GetAutoTitle(), custom) == mrOk)
    SetCustomTitle(custom);
}

void TMonitorMan::UpdateLanguage() {
  if (destroying_) return;
  LoadTitlePrefix();
  UpdateTypeDescr();
  UpdateButtons();
}

void TMonitorMan::SetMonOptions(TMonOptions options) {
  // Equal options skip the menu and button refresh.
  if (options == mon_options_) return;
  mon_options_ = options;
  UpdateMenus();
  UpdateButtons();
}

// ---- menus ----

TMenuItem* TMonitorMan::AddPopupItem(const std::string& caption, TNotifyEvent on_click) {
  auto* item = new TMenuItem(this);
  item->SetCaption(caption);
  item->OnClick = std::move(on_click);
  popup_->Items()->Add(item);
  return item;
}

void TMonitorMan::CreatePopupMenu() {
  popup_ = new TPopupMenu(this);
  // Captions here are resource names; UpdateMenus replaces the three command captions with the
  // loaded strings.
  men_edit_title_ = AddPopupItem("mom_EMenEditTitle", [this](TComponent*) { EditTitle(); });
  men_del_ = AddPopupItem("mom_EMenDelMon", [this](TComponent*) {
    // The monitor is freed after the menu's handler has returned.
    PostDeferredCall([monitor = this, alive = std::weak_ptr<bool>(alive_)] {
      // The weak token stops the call when the monitor was freed before the posted call ran, or is
      // being freed.
      if (auto flag = alive.lock(); flag && *flag) DeleteMonitor(monitor, true);
    });
  });
  men_store_ = AddPopupItem("mom_EMenStoreMon", [this](TComponent*) { StoreMonMenClick(); });
  men_sep_ = AddPopupItem("-", nullptr);
  UpdateMenus();
}

void TMonitorMan::DestroyPopupMenu() {
  // ClassSeparator is freed here along with the monitor's own items; each pointer is nulled so
  // UpdateMenus skips it.
  for (TMenuItem** item : {&men_edit_title_, &men_del_, &men_store_, &men_sep_, &ClassSeparator}) {
    delete *item;
    *item = nullptr;
  }
  delete popup_;
  popup_ = nullptr;
}

void TMonitorMan::UpdateMenus() {
  if (destroying_) return;
  const TMonOptions o = mon_options_;
  if (men_edit_title_) {
    men_edit_title_->SetCaption(LoadResString("mom_EMenEditTitle"));
    men_edit_title_->SetVisible((o & moEditTitleEnab) != 0);
  }
  if (men_del_) {
    men_del_->SetCaption(LoadResString("mom_EMenDelMon"));
    men_del_->SetVisible((o & moDelEnabled) != 0);
    men_del_->SetEnabled(true);
  }
  if (men_store_) {
    men_store_->SetCaption(LoadResString("mom_EMenStoreMon"));
    men_store_->SetVisible((o & moStoreLoadEnab) != 0);
    men_store_->SetEnabled(true);
  }
  // The separator shows when any of the three commands shows; with only moDelEnabled set, the
  // delete entry and the separator are visible.
  if (men_sep_) men_sep_->SetVisible((o & (moDelEnabled | moEditTitleEnab | moStoreLoadEnab)) != 0);
  // The view menu entry lent to the monitor is always hidden here.
  if (VMenMonitor) VMenMonitor->SetVisible(false);
}

void TMonitorMan::SetEditMenu(TMenuItem* item) {
  EMenMonitor = item;
  if (item) item->FreeNotification(this);
  UpdateMenus();
}

void TMonitorMan::SetViewMenu(TMenuItem* item) {
  VMenMonitor = item;
  if (item) item->FreeNotification(this);
  UpdateMenus();
}

namespace {
// A button handed to a monitor has no click handler, is disabled and shows no hint until
// UpdateButtons sets it up.
void Disarm(TControl* button) {
  button->OnClick = nullptr;
  button->SetEnabled(false);
  button->SetHint("");
}
}  // namespace

void TMonitorMan::SetMonButton1(TControl* button) {
  // Passing the same button again only reruns UpdateButtons; a new button is registered for free
  // notification and disarmed first.
  if (button != MonButton1) {
    MonButton1 = button;
    if (button) {
      button->FreeNotification(this);
      Disarm(button);
    }
  }
  UpdateButtons();
}

void TMonitorMan::SetMonButton2(TControl* button) {
  if (button != MonButton2) {
    MonButton2 = button;
    if (button) {
      button->FreeNotification(this);
      Disarm(button);
    }
  }
  UpdateButtons();
}

void TMonitorMan::ReleaseMonButtons() {
  for (TControl** button : {&MonButton1, &MonButton2}) {
    // Disarmed on destruction so a click cannot reach the freed monitor.
    if (*button) Disarm(*button);
    *button = nullptr;
  }
}

void TMonitorMan::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Only removals matter: any lent item or button that is freed has its pointer cleared, so the
  // monitor never touches it afterwards.
  if (operation != TOperation::opRemove) return;
  if (component == EMenMonitor) EMenMonitor = nullptr;
  if (component == VMenMonitor) VMenMonitor = nullptr;
  if (component == MonButton1) MonButton1 = nullptr;
  if (component == MonButton2) MonButton2 = nullptr;
}

// ---- objects ----

void TMonitorMan::VODelete(TComponent* sender) {
  // Senders that are not visual objects are ignored.
  if (auto* vo = dynamic_cast<TVisObj*>(sender)) DeleteVisObj(vo, true);
}

int32_t TMonitorMan::GetNextId(int32_t& last_id, const std::vector<TVisObj*>* vo_list) {
  // A missing list throws even when a plain increment would do.
  if (!vo_list) throw Exception("Error in TMonitor.GetNextId: VoList not present");
  if (last_id < kMaxId) return ++last_id;
  last_id = kMaxId;
  // From last_id 99 on, the lowest id no object holds is returned: with ids 1, 2 and 4 in use, 3.
  // When all 99 are taken, it throws.
  for (int32_t id = 1; id <= kMaxId; ++id)
    if (std::none_of(vo_list->begin(), vo_list->end(), [id](const TVisObj* vo) { return vo->vobId() == id; }))
      return id;
  throw Exception("Error in TMonitor.GetNextId: no Vacant Id");
}

void TMonitorMan::DeleteMonitor(TMonitorMan* monitor, bool confirm) {
  if (!monitor) return;
  // Taken before the question, since the monitor may be freed while it is shown.
  const std::weak_ptr<bool> alive = monitor->alive_;
  if (confirm && MessageDlg(Format(LoadResString("mom_ConfDelMon"), monitor->GetTitle()), TMsgDlgType::mtConfirmation,
                            mbOKCancel, 0, mbCancel) != mrOk)
    return;
  // The question's loop runs the program's other work: the page may have gone meanwhile (a caller
  // may still hold the token, so its value tells).
  if (const auto flag = alive.lock(); !flag || !*flag) return;
  delete monitor;
}

// ---- custom monitors ----

std::string TMonitorMan::CustomFileName() { return ExePath + "CustMon.ini"; }

void TMonitorMan::StoreMonMenClick() {
  constexpr const char* kList = "CustomMonitors";
  // A damaged count must not drive the name list.
  constexpr int kMaxEntries = 1000;
  TIniFile2 ini(CustomFileName());
  auto monitor_section = [&](int i) { return std::string(kList) + "/Monitor" + std::to_string(i); };
  std::string name = CustomTitle;
  // A negative or oversized stored count is clamped, giving 0 to 1000 entries.
  int count = std::clamp(ini.ReadInteger(kList, "Count", 0), 0, kMaxEntries);
  int index = 0;
  // With no stored monitors, the name is asked for directly; cancelling or an empty name stores
  // nothing, and the page becomes entry 0.
  if (count < 1) {
    if (!InputQuery(LoadResString("mom_StoreMon"), LoadResString("mom_PromptStoreMon"), name) || name.empty()) return;
    count = 1;
  } else {
    TStringList names;
    for (int i = 0; i < count; ++i) {
      std::string stored = ini.ReadString(kList, "Name" + std::to_string(i), "");
      // A blank name whose section exists is listed as "Unnamed3" for i = 3, so the entry can
      // still be picked.
      if (stored.empty() && ini.SectionExists(monitor_section(i))) stored = "Unnamed" + std::to_string(i);
      names.Add(stored);
    }
    // Only one store dialog may exist; a global instance still set throws.
    if (D35_StoreMonitor) throw Exception("TMonitorMan.StoreMonMenClick: dialog D35_StoreMonitor not nil!");
    std::unique_ptr<TD35_StoreMonitor> dlg(new TD35_StoreMonitor(Application));
    dlg->SetName(name);
    dlg->SetNames(names);
    if (dlg->ShowModal() != mrOk) return;
    name = dlg->Name();
    index = names.IndexOf(name);
    if (index < 0) {
      // A new name is appended as entry count and the count grows by one; an existing name asks
      // first, and without a message handler, or on any answer but Yes, nothing is stored.
      index = count++;
    } else if (!MsgHandler || MsgHandler->DoMessage(Format(LoadResString("mom_ConfStoreOverride"), name), "",
                                                    TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mrNo, true,
                                                    mkQuestion, mbNo) != mrYes) {
      return;
    }
  }
  // The dialog may return an empty name, which stores nothing.
  if (name.empty()) return;
  const std::string section = monitor_section(index);
  // The page replaces the old one of its name whole or not at all.
  ini.Update([&] {
    ini.DeleteKey(kList, "Name" + std::to_string(index));
    // The old page's object and channel sections go with it.
    ini.EraseSection(section);
    ini.EraseSections(section + "/");
    ini.WriteString(kList, "Name" + std::to_string(index), name);
    // Rewritten on each store; it is unchanged when an entry is overwritten.
    ini.WriteInteger(kList, "Count", count);
    StoreIniSection(&ini, section);
  });
}

// ---- stored keys ----

void TMonitorMan::StoreIniSection(TIniFile2* ini, const std::string& section) {
  if (!ini) throw Exception("Error in TMonitorMan.StoreIniSection: IniFile not assigned!");
  ini->WriteString(section, "ClassName", ClassName());
  ini->WriteString(section, "CustomTitle", CustomTitle);
  ini->WriteString(section, "MonOptions", MonOptionsToStr(mon_options_));
  ini->WriteInteger(section, "GroupIndex", GroupIndex);
  ini->WriteString(section, "TypeDescr", TypeDescr);
  ini->WriteString(section, "AutoTitlePrefix", AutoTitlePrefix);
}

void TMonitorMan::LoadIniSection(TIniFile2* ini, const std::string& section) {
  if (!ini) throw Exception("Error in TMonitorMan.LoadIniSection: IniFile not assigned!");
  SetCustomTitle(ini->ReadString(section, "CustomTitle", ""));
  TMonOptions options = 0;
  // A missing key reads as "$$Invalid$$"; when the text does not parse, DefaultMonOptions apply.
  SetMonOptions(StrToMonOptions(ini->ReadString(section, "MonOptions", "$$Invalid$$"), options) ? options
                                                                                                : DefaultMonOptions);
  // Without the key, GroupIndex keeps its current value.
  GroupIndex = ini->ReadInteger(section, "GroupIndex", GroupIndex);
  // "TypeDescr" and "AutoTitlePrefix" are the program's own words, stored for older
  // installations: the page shows those of the language the program runs in, as its objects do.
}

void TMonitorMan::LoadRegKey(TRegistry* registry) {
  // Needs an open key; otherwise it throws.
  if (!registry || !registry->HasCurrentKey()) throw Exception("TMonitorMan.LoadRegKey: registry nil or invalid key!");
  if (registry->ValueExists("CustomTitle")) {
    const std::string title = registry->ReadString("CustomTitle");
    // Unlike the ini load, a missing or empty title leaves the current one, and the group index is
    // not read here.
    if (!title.empty()) SetCustomTitle(title);
  }
  TMonOptions options = 0;
  SetMonOptions(
      StrToMonOptions(registry->ValueExists("MonOptions") ? registry->ReadString("MonOptions") : "$$Invalid$$", options)
          ? options
          : DefaultMonOptions);
}

}  // namespace qv
