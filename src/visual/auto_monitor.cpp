/*
 * Builds and keeps the automatic monitor pages of a monitor book for the device selected in the
 * shell. It fills one value table and as many plot diagrams as the device's channel list needs,
 * split by the curves-per-diagram and diagrams-per-monitor settings. Settings come from the
 * program's ini file as defaults and from each device's ini file, which also holds the stored
 * pages under kSection and its MonitorN sections; on an update start they may be imported from an
 * older registry profile first. A TWatch component gets free notifications, so monitors_,
 * diagrams_ and table_ drop objects deleted elsewhere. Selection changes, tree changes (deferred
 * to an idle task) and the settings dialog all end in Rebuild or RestoreMonitors, which are
 * bracketed by BeginWork and EndWork.
 */
#include "visual/auto_monitor.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "base/used_colors.h"
#include "base/app_globals.h"
#include "base/idle_task_manager.h"
#include "base/ini_file2.h"
#include "base/msg_handler.h"
#include "base/registry.h"
#include "base/utils.h"
#include "datastore/channel.h"
#include "datastore/global_channel.h"
#include "devices/db_shell.h"
#include "devices/device.h"
#include "platform/gui/forms.h"
#include "platform/rtl/string_list.h"
#include "visual/d30_ed_auto_mon.h"
#include "visual/ddt_monitor.h"
#include "visual/monitor_book.h"
#include "visual/plot_box.h"
#include "visual/plot_vo.h"
#include "visual/val_table.h"

namespace qv {

// Left empty, EditSettings falls back to RunEdAutoMonDlg; any function assigned here runs in its
// place.
TEdAutoMonDlgProc EdAutoMonDlgProc;

namespace {
// The monitor id limit: no device stores more automatic pages than the book can hold.
constexpr int32_t kMaxMonitors = 99;
// Passed to InsertVisObj as the insert position of every new table and diagram.
constexpr int kAppend = 100;

// For example, n = 3 gives kSection + "/Monitor3". SaveMonIni writes and erases these same names,
// so page n always maps to one section.
std::string MonitorSection(int n) { return std::string(TAutoMonitor::kSection) + "/Monitor" + std::to_string(n); }

void Report(const std::string& text) {
  // Goes to the log only (mkLogOnly), and does nothing without a message handler.
  if (MsgHandler) MsgHandler->DoMessage(text, "", TMsgDlgType::mtWarning, mbOK, 0, mrOk, true, mkLogOnly);
}

// While the program runs a failed store is shown: the user's pages of that device are not saved.
void ShowStoreFailure(const std::string& file, const std::string& why) {
  // Unlike Report, this uses mkWarning, so the text is shown rather than only logged.
  if (MsgHandler)
    MsgHandler->DoMessage("The automatic monitors could not be stored in " + file + ": " + why, "",
                          TMsgDlgType::mtWarning, mbOK, 0, mrOk, true, mkWarning);
}

// The words the pages store beside their settings for older installations that read them: the
// program's own words in the language it runs in, never read back.
bool IsWordKey(const std::string& key) {
  return key == "TypeDescr" || key == "AutoTitlePrefix" || key == "GlbChanDescr";
}

// Whether two states of a file differ in nothing but the words of its pages.
using TSections = std::vector<std::pair<std::string, TIniFile::TKeyValues>>;
// Sections and keys are compared by position, so a file whose keys are the same but reordered
// counts as changed. Only the values of the word keys may differ: a differing TypeDescr still
// gives true, but a differing Count gives false.
bool SameButForWords(const TSections& a, const TSections& b) {
  if (a.size() != b.size()) return false;
  for (size_t s = 0; s < a.size(); ++s) {
    const TIniFile::TKeyValues& keys_a = a[s].second;
    const TIniFile::TKeyValues& keys_b = b[s].second;
    if (a[s].first != b[s].first || keys_a.size() != keys_b.size()) return false;
    for (size_t k = 0; k < keys_a.size(); ++k)
      if (keys_a[k].first != keys_b[k].first || (keys_a[k].second != keys_b[k].second && !IsWordKey(keys_a[k].first)))
        return false;
  }
  return true;
}

// Depth-first search from node through all children; node must not be null.
bool InTree(const TDevice* node, const TDevice* wanted) {
  if (node == wanted) return true;
  for (int i = 0; i < node->ChildCount(); ++i)
    if (InTree(node->GetChild(i), wanted)) return true;
  return false;
}

// The number of entries of the shell's device list: every visible node below the root.
int ListedDeviceCount() {
  // Counts the lines that FillDevStrings writes from the root at level 0; with no shell or no root
  // the count is 0.
  if (!DbShell || !DbShell->Root()) return 0;
  TStringList lines;
  DbShell->Root()->FillDevStrings(&lines, 0);
  return lines.Count();
}

// A global channel without a channel gives 0, so all such entries compare as the same number.
uint8_t ChannelNumber(const TGlobalChannel* gc) { return gc->Channel() ? gc->Channel()->Key() : 0; }
std::string ChannelSName(const TGlobalChannel* gc) { return gc->Channel() ? gc->Channel()->SName() : std::string(); }
}  // namespace

// Forgets the built pages and objects that go without the builder's doing.
class TAutoMonitor::TWatch : public TComponent {
public:
  // owner_ is not owned here; with no TComponent owner, the watch lives exactly as long as the
  // builder's watch_ pointer.
  explicit TWatch(TAutoMonitor* owner) : TComponent(nullptr), owner_(owner) {}
  void Watch(TComponent* c) { c->FreeNotification(this); }

protected:
  // On opRemove the freed component is erased from all three lists. This keeps the builder from
  // touching a page, plot or table that the book or the user freed.
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    auto& monitors = owner_->monitors_;
    monitors.erase(std::remove(monitors.begin(), monitors.end(), component), monitors.end());
    auto& diagrams = owner_->diagrams_;
    diagrams.erase(std::remove(diagrams.begin(), diagrams.end(), component), diagrams.end());
    if (owner_->table_ == component) owner_->table_ = nullptr;
  }

private:
  TAutoMonitor* owner_;
};

// Snapshot of one curve's look taken before Rebuild frees the pages. RestoreCurves matches it to
// the new curves by channel number and text.
struct TAutoMonitor::TCurveMemo {
  uint8_t Number = 0;
  bool Visible = true;
  std::string Text;
  TColor Color = clBlack;
  TPenStyle Style = TPenStyle::psSolid;
  bool AlarmLimits = false;
  std::string DiagTitle;
  std::string Unit;
  // Set only when the curve's unit equals one of the plot's two axis units; RangeMax and RangeMin
  // then hold that axis's custom view range.
  bool HasRange = false;
  double RangeMax = 0, RangeMin = 0;
};

// Table columns are identified by channel number plus short name; Masked holds the columns that
// were hidden.
struct TAutoMonitor::TTableMemo {
  struct Column {
    uint8_t Number;
    std::string SName;
    bool operator==(const Column&) const = default;
  };
  std::string Title;
  bool HorzGrid = false, VertGrid = false;
  std::vector<Column> Visible, Masked;
};

// Null when the global is unset or holds an object of another class.
TAutoMonitor* TheAutoMonitor() { return dynamic_cast<TAutoMonitor*>(AutoMonitor); }

// The defaults are read before the object registers itself as the global AutoMonitor.
TAutoMonitor::TAutoMonitor(TMonitorBook* book) : book_(book), watch_(std::make_unique<TWatch>(this)) {
  ReadDefaults();
  AutoMonitor = this;
}

// Only std::exception is caught while storing. The idle task is removed so that a pending
// RunDeviceModified cannot run on this freed object. The lists are cleared without deleting the
// pages, and they are emptied before watch_ goes. The global is cleared only if it still points
// here.
TAutoMonitor::~TAutoMonitor() {
  try {
    SaveMonIni();
  } catch (const std::exception& e) {
    Report(std::string("The automatic monitors could not be stored: ") + e.what());
  }
  if (IdleTaskManager) IdleTaskManager->RemoveTask(this, nullptr);
  monitors_.clear();
  diagrams_.clear();
  table_ = nullptr;
  cells_.clear();
  watch_.reset();
  if (AutoMonitor == this) AutoMonitor = nullptr;
}

std::string TAutoMonitor::GetDeviceIdName() const { return device_ ? device_->GetIdName() : std::string(); }

// ---- settings ----

void TAutoMonitor::ReadPar(TIniFile2& ini, bool with_enabled) {
  // A missing key keeps the current value, and an out-of-range number is ignored, so
  // CurvesPerDiag=0 leaves the old count. Device files are read with with_enabled false, so the
  // enabled switch comes only from the defaults file.
  if (with_enabled) settings_.Enabled = ini.ReadBool(kSection, "Enabled", settings_.Enabled);
  const int32_t curves = ini.ReadInteger(kSection, "CurvesPerDiag", settings_.CurvesPerDiag);
  if (curves >= 1 && curves <= kMaxPlotCurves) settings_.CurvesPerDiag = curves;
  const int32_t diagrams = ini.ReadInteger(kSection, "DiagPerMon", settings_.DiagPerMon);
  if (diagrams >= 1 && diagrams <= kMaxDiagrams) settings_.DiagPerMon = diagrams;
  settings_.Use2YAx = ini.ReadBool(kSection, "Use2YAx", settings_.Use2YAx);
  settings_.SepTableMon = ini.ReadBool(kSection, "SepTableMon", settings_.SepTableMon);
}

void TAutoMonitor::ReadParRegKey(TRegistry* registry) {
  // Needs an open current key and throws without one. Enabled is not read from the registry.
  if (!registry || !registry->HasCurrentKey())
    throw Exception("TAutoMonitor.ReadParRegKey: registry nil or invalid key!");
  if (registry->ValueExists("CurvesPerDiag")) {
    const int32_t curves = registry->ReadInteger("CurvesPerDiag");
    if (curves >= 1 && curves <= kMaxPlotCurves) settings_.CurvesPerDiag = curves;
  }
  if (registry->ValueExists("DiagPerMon")) {
    const int32_t diagrams = registry->ReadInteger("DiagPerMon");
    if (diagrams >= 1 && diagrams <= kMaxDiagrams) settings_.DiagPerMon = diagrams;
  }
  if (registry->ValueExists("Use2YAx")) settings_.Use2YAx = registry->ReadBool("Use2YAx");
  if (registry->ValueExists("SepTableMon")) settings_.SepTableMon = registry->ReadBool("SepTableMon");
}

void TAutoMonitor::ReadDefaults() {
  // Without a program ini file name, the current settings stay as they are.
  if (IniFileName.empty()) return;
  TIniFile2 ini(IniFileName);
  ReadPar(ini, true);
}

namespace {
void WriteSettings(TIniFile2& ini, const TAutoMonSettings& s) {
  // All five values are written in one call, with booleans stored as "1" or "0".
  ini.WriteValues(TAutoMonitor::kSection, {{"Enabled", s.Enabled ? "1" : "0"},
                                           {"CurvesPerDiag", std::to_string(s.CurvesPerDiag)},
                                           {"DiagPerMon", std::to_string(s.DiagPerMon)},
                                           {"Use2YAx", s.Use2YAx ? "1" : "0"},
                                           {"SepTableMon", s.SepTableMon ? "1" : "0"}});
}
}  // namespace

void TAutoMonitor::SaveDefaults() {
  if (IniFileName.empty()) return;
  TIniFile2 ini(IniFileName);
  WriteSettings(ini, settings_);
}

void TAutoMonitor::SaveDeviceSettings(TDevice* device) {
  // Writes only for a device the shell still lists, and only while automatic monitors are on.
  if (!device || !Enabled() || !DbShell || !DbShell->IsDeviceListed(device)) return;
  TIniFile2 ini(device->GetIniName());
  WriteSettings(ini, settings_);
}

// While ApplySettings drives the setters (ApplyingSettings), only the value is stored and it
// rebuilds once itself. ReloadDefaults stays false during this Rebuild so that NewMonitor does not
// read the program defaults back over the new value. It is set true again on failure as well.
void TAutoMonitor::StoreSetting(const std::function<void()>& store) {
  store();
  if (ApplyingSettings) return;
  ReloadDefaults = false;
  try {
    Rebuild();
  } catch (...) {
    ReloadDefaults = true;
    throw;
  }
  ReloadDefaults = true;
}

void TAutoMonitor::SetCurvesPerDiag(int32_t n) {
  // An out-of-range or unchanged value returns at once, so no rebuild runs.
  if (n < 1 || n > kMaxPlotCurves || n == settings_.CurvesPerDiag) return;
  StoreSetting([&] { settings_.CurvesPerDiag = n; });
}

void TAutoMonitor::SetDiagPerMon(int32_t n) {
  if (n < 1 || n > kMaxDiagrams || n == settings_.DiagPerMon) return;
  StoreSetting([&] { settings_.DiagPerMon = n; });
}

void TAutoMonitor::SetUse2YAx(bool on) {
  if (on == settings_.Use2YAx) return;
  StoreSetting([&] { settings_.Use2YAx = on; });
}

void TAutoMonitor::SetSepTableMon(bool on) {
  if (on == settings_.SepTableMon) return;
  StoreSetting([&] { settings_.SepTableMon = on; });
}

// Turning on restores the device's stored pages, or builds them. Turning off first stores the
// current pages so they survive, then rebuilds with Enabled false, which frees the pages and
// builds none.
void TAutoMonitor::SetEnabled(bool on) {
  if (on == settings_.Enabled) return;
  if (ApplyingSettings) {
    settings_.Enabled = on;
    return;
  }
  if (on) {
    settings_.Enabled = true;
    LoadDevice();
    return;
  }
  SaveMonIni();
  StoreSetting([&] { settings_.Enabled = false; });
}

// ---- the selected device ----

void TAutoMonitor::TakeSelectedDevice() { device_ = DbShell ? DbShell->GetSelDevice() : nullptr; }

// For example, with ExePath "C:\App\" and Dir "C:\App\data/pump/", the result is RegistryKey +
// "\Profile\AutoMonitors\DATA\PUMP". A folder outside ExePath keeps its full path, and a folder
// that trims to nothing gives "".
std::string TAutoMonitor::LegacyKey() const {
  if (!device_) return "";
  std::string folder = device_->Dir();
  if (folder.compare(0, ExePath.size(), ExePath) == 0) folder.erase(0, ExePath.size());
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (folder.empty()) return "";
  for (char& c : folder) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return RegistryKey + "\\Profile\\AutoMonitors\\" + folder;
}

namespace {
bool KeyExists(const std::string& key) {
  // An empty key is answered without opening the registry.
  if (key.empty()) return false;
  TRegistry registry;
  return registry.KeyExists(key);
}
}  // namespace

// The old device's pages are stored before device_ changes, because SaveMonIni writes into the
// file of device_.
void TAutoMonitor::SelDeviceChanged() {
  // A store that fails (a full or read-only home) is shown; the pages follow the selection all
  // the same.
  const auto store = [this] {
    try {
      SaveMonIni();
    } catch (const std::exception& e) {
      ShowStoreFailure(device_ ? device_->GetIniName() : std::string(), e.what());
    }
  };
  store();
  TakeSelectedDevice();
  // An update start imports what the older profile holds for the device; without such a key the
  // device's stored pages are restored as on any start, so an update never overwrites them.
  if (UpdateStart() && KeyExists(LegacyKey())) {
    ImportFromRegistry();
    store();
  } else {
    LoadDevice();
  }
}

// Steps the shell's selection through every listed entry, then returns to the entry selected
// before. Any work per device comes from what the shell does on each selection change.
void TAutoMonitor::ConvertAllDevices() {
  if (!DbShell) return;
  const int before = DbShell->SelIndex();
  const int n = ListedDeviceCount();
  for (int i = 0; i < n; ++i) DbShell->SetSelIndex(i);
  DbShell->SetSelIndex(before);
}

// With no device, Rebuild only frees the pages. Registry pages are imported and written to the ini
// first, so the read below finds them. A device file without kSection gets its pages built from
// the channel list.
void TAutoMonitor::LoadDevice() {
  if (!device_) {
    Rebuild();
    return;
  }
  if (UpdateStart() && KeyExists(LegacyKey())) {
    ImportFromRegistry();
    SaveMonIni();
  }
  TIniFile2 ini(device_->GetIniName());
  if (ini.SectionExists(kSection)) {
    ReadPar(ini, false);
    ReadMonIni(&ini);
  } else {
    Rebuild();
  }
}

// Falls back to building the pages anew when there is no device or the legacy key cannot be
// opened.
void TAutoMonitor::ImportFromRegistry() {
  const std::string key = LegacyKey();
  TRegistry registry;
  if (!device_ || key.empty() || !registry.OpenKey(key, false)) {
    Rebuild();
    return;
  }
  ReadParRegKey(&registry);
  ReadMonRegKey(&registry);
}

// The counter nests calls; only the outermost call saves the cursor and the book's visibility and
// hides the book.
void TAutoMonitor::BeginWork() {
  if (work_depth_++ > 0) return;
  saved_cursor_ = Screen ? Screen->Cursor() : crDefault;
  if (Screen) Screen->SetCursor(crHourGlass);
  book_was_visible_ = book_ && book_->Visible();
  if (book_ && (Enabled() || monitors_.size() > 1)) book_->SetVisible(false);
}

// Each BeginWork needs exactly one EndWork, and callers also call it in their catch blocks. The
// book is shown again only if it was visible before.
void TAutoMonitor::EndWork() {
  if (--work_depth_ > 0) return;
  if (Screen) Screen->SetCursor(saved_cursor_);
  if (book_ && book_was_visible_) book_->SetVisible(true);
}

// The list is copied and cleared before deleting, because each delete reaches
// TWatch::Notification, which erases from monitors_ and would invalidate a loop over the member.
void TAutoMonitor::FreeMonitors() {
  diagrams_.clear();
  table_ = nullptr;
  const std::vector<TDDTMonitor*> monitors = monitors_;
  monitors_.clear();
  for (TDDTMonitor* m : monitors) delete m;
  cells_.clear();
}

void TAutoMonitor::ReadMonIni(TIniFile2* ini) {
  if (!ini || !ini->SectionExists(kSection)) throw Exception("TAutoMonitor.ReadMonIni: inifile nil or invalid key!");
  // A missing Count reads as -1, which makes RestoreMonitors build the pages anew; larger counts
  // are capped at kMaxMonitors.
  const int32_t count = std::min(ini->ReadInteger(kSection, "Count", -1), kMaxMonitors);
  RestoreMonitors(count, [&](int n) -> TMonitorMan* {
    const std::string section = MonitorSection(n);
    if (!ini->SectionExists(section)) return nullptr;
    TMonitorMan* loaded = nullptr;
    book_->LoadOnePage("[" + section + "] of " + device_->GetIniName(), ini->ReadString(section, "ClassName", ""),
                       [&] { return loaded = book_->LoadMonitorIni(ini, section); });
    return loaded;
  });
}

void TAutoMonitor::ReadMonRegKey(TRegistry* registry) {
  if (!registry || !registry->HasCurrentKey())
    throw Exception("TAutoMonitor.ReadMonRegKey: registry nil or invalid key!");
  const int32_t count = registry->ValueExists("Count") ? std::min(registry->ReadInteger("Count"), kMaxMonitors) : 0;
  // The path is taken before the loop because OpenKey on a page key moves CurrentPath; it is
  // reopened after each page so the next Monitor key is found from the same place.
  const std::string path = "\\" + registry->CurrentPath();
  RestoreMonitors(count, [&](int n) -> TMonitorMan* {
    const std::string key = path + "\\Monitor" + std::to_string(n);
    if (!registry->OpenKey(key, false)) return nullptr;
    TMonitorMan* loaded = nullptr;
    book_->LoadOnePage(key, registry->ValueExists("ClassName") ? registry->ReadString("ClassName") : "",
                       [&] { return loaded = book_->LoadMonitor(registry); });
    registry->OpenKey(path, false);
    return loaded;
  });
}

// The stored pages 0 .. count - 1, each loaded by load (null for a page that is not there); the
// diagram monitors among them become the automatic monitors. Nothing stored, or nothing left of
// it while automatic monitors are on, builds them anew.
void TAutoMonitor::RestoreMonitors(int count, const std::function<TMonitorMan*(int)>& load) {
  // Pages of another class are still loaded into the book but are not adopted. A page is adopted
  // only if the book still holds it at its PageIndex. While automatic monitors are off, the pages
  // are freed and nothing is loaded.
  if (count <= 0) {
    Rebuild();
    return;
  }
  BeginWork();
  try {
    FreeMonitors();
    if (Enabled() && book_) {
      for (int n = 0; n < count; ++n) {
        if (auto* m = dynamic_cast<TDDTMonitor*>(load(n)); m && book_->GetMonitor(m->PageIndex) == m) {
          monitors_.push_back(m);
          watch_->Watch(m);
        }
      }
      // The first adopted page becomes the shown tab.
      if (!monitors_.empty()) book_->SetTabIndex(monitors_.front()->PageIndex);
      book_->FreeEmptyMonitors();
    }
  } catch (...) {
    EndWork();
    throw;
  }
  EndWork();
  if (Enabled() && monitors_.empty()) Rebuild();
}

// The store first runs in memory only, and the file is rewritten only if the result differs by
// more than the words. Up to the old Count sections are erased before writing, so a shrink from 5
// pages to 3 leaves no Monitor3 or Monitor4. An empty list deletes Count, so the next read
// rebuilds.
void TAutoMonitor::SaveMonIni() {
  if (!Enabled() || !device_ || !DbShell || !DbShell->IsDeviceListed(device_)) return;
  // The pages go into "Device.ini" with all its other sections in one rewrite: a store cut short
  // (a kill, a full disk) leaves the old set or the new one, never a count without its pages.
  TIniFile2 ini(device_->GetIniName());
  const auto store = [&] {
    const int32_t stored = std::min(ini.ReadInteger(kSection, "Count", 0), kMaxMonitors);
    for (int n = 0; n < stored; ++n) ini.EraseSections(MonitorSection(n));
    WriteSettings(ini, settings_);
    if (monitors_.empty()) {
      ini.DeleteKey(kSection, "Count");
    } else {
      ini.WriteInteger(kSection, "Count", static_cast<int32_t>(monitors_.size()));
      for (size_t n = 0; n < monitors_.size(); ++n)
        monitors_[n]->StoreIniSection(&ini, MonitorSection(static_cast<int>(n)));
    }
  };
  // Pages that differ from the stored ones only in the program's words (a start in another
  // language) are no change: the file stays as it is until the user changes the pages.
  bool changed = true;
  ini.UpdateWithoutWriting([&] {
    const TSections before = ini.ReadAllSections();
    store();
    changed = !SameButForWords(before, ini.ReadAllSections());
  });
  if (changed) ini.Update(store);
}

// ---- changes of the device tree ----

void TAutoMonitor::DeviceModified(TDevice* node) {
  // Only the last reported node is kept, so several reports before the idle run collapse into one.
  // The task is registered under this object so the destructor can remove it.
  changed_ = node;
  if (IdleTaskManager)
    IdleTaskManager->AddTask(this, nullptr, [this](TIdleTaskManager*, TTimer2*, bool& done) {
      done = true;
      RunDeviceModified();
    });
}

void TAutoMonitor::RunDeviceModified() {
  // Cleared before the work, so a report made during the run is kept for the next one.
  TDevice* node = changed_;
  changed_ = nullptr;
  // A node that went since it reported its change is no longer in the tree.
  if (!node || !device_ || !DbShell || !DbShell->Root() || !InTree(DbShell->Root(), node) || node->Layer() < 1) return;
  bool on_chain = false;
  // Walks up from the node while the layer is above 0. on_chain is true when the selected device
  // is the node or one of its ancestors. A change below the device rebuilds; a change to a sibling
  // device does nothing.
  for (TDevice* n = node; n && n->Layer() > 0; n = n->Parent()) on_chain = on_chain || n == device_;
  // The stored pages go only when new ones replace them.
  if (!on_chain) return;
  {
    TIniFile2 ini(device_->GetIniName());
    // Only the page sections are erased here, while the settings stay, so the stored pages of the
    // old channel list cannot be restored later.
    if (ini.SectionExists(kSection))
      ini.Update([&] {
        const int32_t stored = std::min(ini.ReadInteger(kSection, "Count", 0), kMaxMonitors);
        for (int n = 0; n < stored; ++n) ini.EraseSections(MonitorSection(n));
      });
  }
  Rebuild();
}

// ---- building ----

void TAutoMonitor::Lock(TComponent* component) {
  // Objects that are not TVisObj are left alone. For the rest, the delete option and the delete
  // and add-channel controls are removed, and the object is watched so that its freeing clears the
  // lists.
  auto* vo = dynamic_cast<TVisObj*>(component);
  if (!vo) return;
  vo->SetVOOptions(vo->VOOptions() & ~voDelEnabled);
  vo->SetCntrVisib(vo->CntrVisib() & ~(cvDelBtnVisible | cvDelMenVisible | cvAddDelChanVis));
  watch_->Watch(vo);
}

TDDTMonitor* TAutoMonitor::NewMonitor() {
  // The program defaults are read again before each new page, except while StoreSetting or
  // ApplySettings hold ReloadDefaults false.
  if (ReloadDefaults) ReadDefaults();
  auto* monitor = dynamic_cast<TDDTMonitor*>(book_->AddGroupMonitor(kGroup, &DDTMonitorClass));
  if (!monitor) throw Exception("Error in TAutoMonitor.NewMonitor: no diagram monitor");
  monitors_.push_back(monitor);
  watch_->Watch(monitor);
  // For example, a device with SName "P1" gets "P1: #2" on its second page; an empty SName falls
  // back to Name.
  std::string name = device_ ? (device_->SName().empty() ? device_->Name() : device_->SName()) : "Auto-Monitor";
  monitor->SetCustomTitle(name + ": #" + std::to_string(monitors_.size()));
  monitor->SetMonOptions(monitor->MonOptions() & ~(moDelEnabled | moAddVOEnabled | moEditTitleEnab | moStoreLoadEnab));
  return monitor;
}

// The table always goes on the first page, which is cleared if it cannot hold a table. Title and
// grids are taken from the memo only when it has visible columns. The channel update begun here is
// closed by Rebuild's GlobChansChanged.
void TAutoMonitor::NewTable(const TTableMemo& memo) {
  if (monitors_.empty()) NewMonitor();
  TDDTMonitor* monitor = monitors_.front();
  if (!monitor->CanAcceptClass(&ValTableClass)) monitor->Clear();
  book_->SetTabIndex(monitor->PageIndex);
  TVisObj* vo = nullptr;
  monitor->InsertVisObj(kAppend, &ValTableClass, vo);
  table_ = dynamic_cast<TValTable*>(vo);
  if (!table_) throw Exception("Error in TAutoMonitor.NewTable: no table");
  Lock(table_);
  table_->BeginGlobChanUpdate();
  if (!memo.Visible.empty()) {
    table_->SetvobTitle(memo.Title);
    table_->SetHorzGrid(memo.HorzGrid);
    table_->SetVertGrid(memo.VertGrid);
  }
}

// With SepTableMon set, the first page keeps only the table and diagrams start on the second page.
// A diagram goes to the first page with fewer than DiagPerMon diagrams. For example, with
// DiagPerMon 2, pages [table, two plots] get a third page. With Use2YAx off, axis 1 is locked.
TDtPlotVO* TAutoMonitor::NewDiagram() {
  if (monitors_.empty()) NewMonitor();
  size_t start = 0;
  if (settings_.SepTableMon) {
    if (monitors_.size() == 1) NewMonitor();
    start = 1;
  }
  TDDTMonitor* target = nullptr;
  for (size_t i = start; i < monitors_.size() && !target; ++i)
    if (monitors_[i]->CanAcceptClass(&DtPlotVOClass) &&
        monitors_[i]->CountOfClass(&DtPlotVOClass) < settings_.DiagPerMon)
      target = monitors_[i];
  if (!target) target = NewMonitor();
  book_->SetTabIndex(target->PageIndex);
  TVisObj* vo = nullptr;
  target->InsertVisObj(kAppend, &DtPlotVOClass, vo);
  auto* plot = dynamic_cast<TDtPlotVO*>(vo);
  if (!plot) throw Exception("Error in TAutoMonitor.NewDiagram: no plot");
  diagrams_.push_back(plot);
  Lock(plot);
  if (!settings_.Use2YAx) plot->SetAxisLocked(1, true);
  plot->BeginGlobChanUpdate();
  return plot;
}

// Scans every diagram monitor in the book, masked diagrams included, not only the automatic ones.
// The range is taken from whichever axis unit equals the curve's unit, left axis first.
void TAutoMonitor::RememberCurves(std::vector<TCurveMemo>& curves) const {
  if (!book_) return;
  for (int p = 0; p < book_->GetMonitorCount(); ++p) {
    auto* monitor = dynamic_cast<TDDTMonitor*>(book_->GetMonitor(p));
    if (!monitor) continue;
    std::vector<TVisObj*> all = monitor->DiagramList();
    all.insert(all.end(), monitor->MaskedDiagrams().begin(), monitor->MaskedDiagrams().end());
    for (TVisObj* vo : all) {
      auto* plot = dynamic_cast<TPlotVO*>(vo);
      if (!plot) continue;
      TGlobChanList* list = plot->vobGlobChanList();
      for (int i = 0; list && i < list->Count(); ++i) {
        auto* curve = dynamic_cast<TPlotGlbChan*>(list->GetGlobChan_I(i));
        if (!curve) continue;
        TCurveMemo m;
        m.Number = ChannelNumber(curve);
        m.Visible = curve->Visible;
        m.Text = curve->GetText();
        m.Color = curve->Color;
        m.Style = curve->Style;
        m.AlarmLimits = curve->AlarmLimits;
        m.DiagTitle = plot->CustomTitle;
        m.Unit = curve->Channel() ? TrimBlanks(curve->Channel()->Unit()) : std::string();
        if (m.Unit == plot->GetAxisUnit(0)) {
          m.HasRange = true;
          m.RangeMax = plot->YLCustViewMax();
          m.RangeMin = plot->YLCustViewMin();
        } else if (m.Unit == plot->GetAxisUnit(1)) {
          m.HasRange = true;
          m.RangeMax = plot->YRCustViewMax();
          m.RangeMin = plot->YRCustViewMin();
        }
        curves.push_back(std::move(m));
      }
    }
  }
}

// When no table is tracked, falls back to the first page's table or its masked table;
// SetTabIndex(0) switches the book to that page as a side effect.
void TAutoMonitor::RememberTable(TTableMemo& memo) const {
  const TTableVO* table = table_;
  if (!table && book_) {
    book_->SetTabIndex(0);
    if (auto* first = dynamic_cast<TDDTMonitor*>(book_->GetMonitor(0)))
      table = dynamic_cast<TTableVO*>(first->TableVO() ? first->TableVO() : first->MaskedTable());
  }
  if (!table) return;
  memo.Title = table->CustomTitle;
  memo.HorzGrid = table->GetHorzGrid();
  memo.VertGrid = table->GetVertGrid();
  if (TGlobChanList* list = table->vobGlobChanList())
    for (int i = 0; i < list->Count(); ++i)
      memo.Visible.push_back({ChannelNumber(list->GetGlobChan_I(i)), ChannelSName(list->GetGlobChan_I(i))});
  if (TGlobChanList* list = table->MaskGlobChanList())
    for (int i = 0; i < list->Count(); ++i)
      memo.Masked.push_back({ChannelNumber(list->GetGlobChan_I(i)), ChannelSName(list->GetGlobChan_I(i))});
}

// The color pool is fresh for each plot. unit_matched is not reset per curve, so once one curve of
// a plot has matched an axis unit, every later match also sets the plot's title from its memo.
// Only visible curves are matched to visible memos.
void TAutoMonitor::RestoreCurves(const std::vector<TCurveMemo>& curves) {
  for (TDtPlotVO* plot : diagrams_) {
    TUsedColors pool;
    bool unit_matched = false;
    TGlobChanList* list = plot->vobGlobChanList();
    for (const TCurveMemo& m : curves) {
      if (!m.Visible) continue;
      for (int i = 0; list && i < list->Count(); ++i) {
        auto* curve = dynamic_cast<TPlotGlbChan*>(list->GetGlobChan_I(i));
        if (!curve || !curve->Visible || ChannelNumber(curve) != m.Number || curve->GetText() != m.Text) continue;
        if (m.Unit == plot->GetAxisUnit(0)) {
          if (m.HasRange) plot->SetLeftCustRange(m.RangeMax, m.RangeMin);
          unit_matched = true;
        } else if (m.Unit == plot->GetAxisUnit(1)) {
          if (m.HasRange) plot->SetRightCustRange(m.RangeMax, m.RangeMin);
          unit_matched = true;
        }
        if (unit_matched) plot->SetvobTitle(m.DiagTitle);
        curve->Color = pool.UseColor(m.Color);
        curve->Style = m.Style;
        curve->AlarmLimits = m.AlarmLimits;
      }
    }
    plot->GlobChansChanged();
  }
}

// The curves and the table are remembered before FreeMonitors, because both memos read the live
// pages.
void TAutoMonitor::Rebuild() {
  if (!book_) return;
  BeginWork();
  try {
    std::vector<TCurveMemo> curves;
    RememberCurves(curves);
    TTableMemo table_memo;
    RememberTable(table_memo);
    FreeMonitors();
    if (Enabled() && device_) device_->FillTotalChanList(&cells_);
    if (Enabled() && device_ && !cells_.empty()) {
      NewTable(table_memo);
      NewDiagram();
      // Filtering happens only on the dialog path (KeepSettings) and only when the remembered
      // table had hidden columns. A channel found in neither list is then left out of the table
      // but still gets a curve.
      const bool filter = KeepSettings && !table_memo.Masked.empty();
      for (const TChanSelCell& cell : cells_) {
        const TTableMemo::Column column{cell.Channel->Key(), cell.Channel->SName()};
        if (!filter) {
          table_->AddGlobChan(cell.Data, cell.Channel);
        } else if (std::find(table_memo.Visible.begin(), table_memo.Visible.end(), column) !=
                   table_memo.Visible.end()) {
          table_->AddGlobChan(cell.Data, cell.Channel);
        } else if (std::find(table_memo.Masked.begin(), table_memo.Masked.end(), column) != table_memo.Masked.end()) {
          table_->AddMaskedGlobChan(cell.Data, cell.Channel);
        }
        // Each channel goes to the first diagram that has fewer than CurvesPerDiag curves and
        // accepts it, or else to a new diagram. With CurvesPerDiag 4 and 9 acceptable channels,
        // this gives 3 diagrams holding 4, 4 and 1 curves.
        TDtPlotVO* target = nullptr;
        for (TDtPlotVO* plot : diagrams_) {
          uint8_t reason = 0;
          if (plot->GetGlobChanCount() < settings_.CurvesPerDiag &&
              plot->CanAcceptGlbChan(cell.Data, cell.Channel, reason)) {
            target = plot;
            break;
          }
        }
        if (!target) target = NewDiagram();
        target->AddGlobChan(cell.Data, cell.Channel);
      }
      for (TDtPlotVO* plot : diagrams_) plot->GlobChansChanged();
      if (table_) table_->GlobChansChanged();
      book_->FreeEmptyMonitors();
      if (!monitors_.empty()) book_->SetTabIndex(monitors_.front()->PageIndex);
      if (KeepSettings && !curves.empty()) RestoreCurves(curves);
    }
  } catch (...) {
    EndWork();
    throw;
  }
  EndWork();
}

// ---- the settings dialog ----

void TAutoMonitor::EditSettings() {
  // editing_ blocks a second dialog while one is open, and it is reset on failure as well.
  if (editing_) return;
  editing_ = true;
  try {
    TAutoMonSettings values = settings_;
    bool save_default = false, apply_all = false;
    const TEdAutoMonDlgProc& run = EdAutoMonDlgProc ? EdAutoMonDlgProc : TEdAutoMonDlgProc(RunEdAutoMonDlg);
    if (run(values, save_default, apply_all)) ApplySettings(values, save_default, apply_all);
  } catch (...) {
    editing_ = false;
    throw;
  }
  editing_ = false;
}

void TAutoMonitor::ApplySettings(const TAutoMonSettings& values, bool save_as_default, bool apply_to_all) {
  // Enabled is left out of changed; a switch of Enabled alone is handled by its own branch below.
  const bool changed = values.CurvesPerDiag != settings_.CurvesPerDiag || values.DiagPerMon != settings_.DiagPerMon ||
                       values.Use2YAx != settings_.Use2YAx || values.SepTableMon != settings_.SepTableMon;
  auto store = [&] {
    // ApplyingSettings makes each setter only store its value; the rebuild follows once below.
    ApplyingSettings = true;
    SetEnabled(values.Enabled);
    SetCurvesPerDiag(values.CurvesPerDiag);
    SetDiagPerMon(values.DiagPerMon);
    SetUse2YAx(values.Use2YAx);
    SetSepTableMon(values.SepTableMon);
    ApplyingSettings = false;
  };
  ReloadDefaults = false;
  // KeepSettings makes every Rebuild in this call filter the table and restore the curves the user
  // had set.
  KeepSettings = true;
  try {
    if (apply_to_all) {
      const int before = DbShell ? DbShell->SelIndex() : -1;
      const int n = ListedDeviceCount();
      // Selects each listed entry, applies the values, saves them to that device's file and
      // rebuilds its pages, then returns to the entry selected before.
      for (int i = 0; i < n; ++i) {
        DbShell->SetSelIndex(i);
        store();
        SaveDeviceSettings(device_);
        Rebuild();
      }
      if (DbShell) DbShell->SetSelIndex(before);
      if (save_as_default) SaveDefaults();
    } else {
      const bool was_enabled = settings_.Enabled;
      // Turning off with nothing else changed stores the pages first, because SetEnabled under
      // ApplyingSettings only sets the flag.
      if (was_enabled && !values.Enabled && !changed) SaveMonIni();
      store();
      if (save_as_default) SaveDefaults();
      if (changed) SaveDeviceSettings(device_);
      if (changed || !settings_.Enabled)
        Rebuild();
      else if (!was_enabled && settings_.Enabled)
        LoadDevice();
    }
  } catch (...) {
    ApplyingSettings = false;
    ReloadDefaults = true;
    KeepSettings = false;
    throw;
  }
  ReloadDefaults = true;
  KeepSettings = false;
}

}  // namespace qv
