/*
 * Sets up the logger window's shared machinery and keeps its menus and buttons in step with the
 * selection, the device and the user's rights. Initialize runs Loaded, which creates the
 * application module, the registries, the selector, the navigator, the status bar, the monitor
 * book, the print layout and the automatic monitor. BindComponents then hands named menu items and
 * buttons to the device shell, navigator, connection, device handlers, recorder, backup and export
 * objects, and an idle task runs AfterStartup once. A change of selection or book calls
 * RequestUpdate, which disables the object controls and defers UpdateControls to a timed idle
 * task. Rights set through SetCommandEnabled go into a denied list that each device-menu refresh
 * applies again after the handlers' own update. The destructor stops the recorder, removes the
 * idle tasks, takes back controls and frees the objects so each can still store its settings
 * before the module chain goes.
 */
#include "shell/qv_base_form.h"

#include <algorithm>

#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/idle_task_manager.h"
#include "base/ini_file2.h"
#include "base/forms/iv_select_resource_language_dialog.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "comm/connection.h"
#include "comm/dev_handl_coll.h"
#include "comm/recorder.h"
#include "comm/forms/phone_book.h"
#include "comm/forms/recorder_controls.h"
#include "controls/sty_status_pane.h"
#include "controls/sty_toolbar.h"
#include "datastore/dt_navigator.h"
#include "devices/db_shell.h"
#include "devices/tv10_modul.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/printers.h"
#include "platform/gui/std_ctrls.h"
#include "shell/appl_module.h"
#include "shell/autobac.h"
#include "shell/d22_about_box.h"
#include "shell/d31_explorer.h"
#include "shell/dialog_parts.h"
#include "shell/export_manager.h"
#include "shell/db_shell_controls.h"
#include "shell/nav_controls.h"
#include "visual/bit_monitor.h"
#include "visual/auto_monitor.h"
#include "visual/ddt_monitor.h"
#include "visual/graphic_registry.h"
#include "visual/monitor_book.h"
#include "visual/plot_box.h"
#include "visual/plot_vo.h"
#include "visual/prot_monitor.h"
#include "visual/quick_print.h"
#include "visual/selector.h"
#include "visual/val_table.h"
#include "visual/print_layout.h"
#include "visual/vis_obj.h"

namespace qv {

// Application-wide handle on the recorder's status drawing box. CreateStatusBar sets it, and the
// destructor clears it when this window owns the box.
TPaintBox* StatusPaintBox = nullptr;

namespace {
// The help topic of the supplements.
constexpr int32_t kSupplementsHelp = 5100;
// Where the monitor book appends inserted objects: after the others.
constexpr int kAppendPosition = 100;

// True when name equals any of the given C strings. An empty list gives false.
bool IsName(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Returns the first component of owner that has this name and is a T. A component with the name
// but another type is passed over and the search goes on. Returns nullptr when none fits. Each
// call walks all the owner's components.
template <class T>
T* Named(TComponent* owner, const std::string& name) {
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (owner->Components(i)->Name() == name)
      if (auto* c = dynamic_cast<T*>(owner->Components(i))) return c;
  return nullptr;
}
}  // namespace

// Builds nothing itself; the shared objects come from Initialize.
TQvBaseForm::TQvBaseForm(TComponent* owner) : TMultilingualForm1(owner) {}

// Loaded must run before BindComponents, which needs the navigator and recorder controls Loaded
// set up. Any exception from set-up is kept in init_error_ and shown, through the message handler
// if there is one, else through the application. The application is then told to end.
void TQvBaseForm::Initialize() {
  try {
    Loaded();
    BindComponents();
    // Both objects must exist. If either is missing, the recorder stays unbound without an error.
    if (DevHandlColl && Recorder) DevHandlColl->BindRecorder(Recorder);
    if (DbShell) {
      DbShell->OnChange = [this](TDbShell*) { DeviceChanged(); };
      // A renamed device keeps its place in the list: the caption follows its new name.
      DbShell->OnListChange = [this](TDbShell*) { UpdateCaption(); };
    }
    // StartupTask sets done at once, so AfterStartup runs on a single idle pass after the window
    // is up.
    if (IdleTaskManager)
      IdleTaskManager->AddTask(this, nullptr, [this](TIdleTaskManager*, TTimer2*, bool& done) { StartupTask(done); });
  } catch (const std::exception& e) {
    // An exception whose message is empty still gives a text that is not empty.
    init_error_ = *e.what() ? e.what() : "?";
    if (MsgHandler)
      MsgHandler->HandleMessage(init_error_, "Quarvel Init", TMsgDlgType::mtError, mbOK, 0, 0, true, mkAlert);
    else if (Application)
      Application->ShowException(e);
    if (Application) Application->Terminate();
  }
}

// While LangSwitching is set, the window's objects already exist and the whole creation is
// skipped. The book must exist before the automatic monitor, which is made with it.
void TQvBaseForm::Loaded() {
  if (LangSwitching) return;
  CreateApplModule();
  // Every key typed in the window reaches the selected visual object first.
  SetKeyPreview(true);
  FormLoadedHook();
  if (ApplModule) ApplModule->FormLoaded();
  CreateSelector();
  CreateVOClassRegistry();
  CreateMonitorClassReg();
  CreateGraphicRegistry();
  // RequestUpdate restarts this timer, and UpdateControls runs when the timer is due. A burst of
  // changes therefore gives one refresh.
  UpdateTimer = std::make_unique<TTimer2>(100);
  DtNavigator = new TDtNavigator();
  CreateStatusBar();
  CreateMonitorBook();
  CreatePrintLayout();
  CreateAutoMonitor();
}

void TQvBaseForm::CreatePrintLayout() { print_layout_ = std::make_unique<TPrintLayout>(); }

// Any change of the selected object asks for a deferred refresh of the controls.
void TQvBaseForm::CreateSelector() {
  Selector = new TSelector();
  Selector->OnChange = [this](TComponent*) { RequestUpdate(); };
}

// The plot and table classes are registered before the registry object is made.
void TQvBaseForm::CreateVOClassRegistry() {
  RegisterPlotClasses();
  RegisterTableClasses();
  VOClassRegistry = new TVOClassRegistry();
}

void TQvBaseForm::CreateMonitorClassReg() {
  RegisterMonitorClasses();
  MonitorClassReg = new TMonitorClassReg();
}

void TQvBaseForm::CreateGraphicRegistry() { GraphicRegistry = new TGraphicRegistry(); }

// Builds the status bar at the window's foot with the status pane at the left. The clock pane and
// the animation panel start at fixed positions. PlaceStatusPanes moves them to the right edge
// after start-up and on each resize.
void TQvBaseForm::CreateStatusBar() {
  StatusBar = new TStyStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetHeight(24);
  StatusBar->SetAlign(TAlign::alBottom);
  StatusBar->SetBorderOuter(TFrameStyleEx::fsPopup);
  StatusBar->SetBorderSides(sdAllSides);
  StatusBar->SetShowSizeGrip(true);
  StatusBar->SetSimpleCaption("abcde");
  StatusBar->SetParent(this);

  StatusPane = new TStyStatusPane(this);
  StatusPane->SetName("StatusPane");
  StatusPane->SetFrameStyle(TFrameStyleEx::fsStatus);
  StatusPane->SetBounds(2, 2, 249, 19);
  StatusPane->SetParent(StatusBar);

  ClockPane = new TStyClockStatus(this);
  ClockPane->SetName("ClockPane");
  ClockPane->SetFrameStyle(TFrameStyleEx::fsStatus);
  ClockPane->SetBounds(633, 2, 144, 19);
  ClockPane->SetInterval(500);
  ClockPane->SetActive(true);
  ClockPane->SetParent(StatusBar);

  AnimPanel = new TPanel(this);
  AnimPanel->SetName("AnimPanel");
  AnimPanel->SetBevelOuter(TPanelBevel::bvLowered);
  AnimPanel->SetBounds(608, 3, 20, 18);
  AnimPanel->SetParent(StatusBar);
  StatusPaintBox = new TPaintBox(this);
  StatusPaintBox->SetName("StatusPaintBox");
  StatusPaintBox->SetBounds(1, 1, 18, 16);
  StatusPaintBox->SetParent(AnimPanel);
  // Without a recorder the box and the pane are still made, but they are not given to anything.
  if (Recorder) {
    RecorderControls(*Recorder).SetStatusBox(StatusPaintBox);
    RecorderControls(*Recorder).SetStatusPane(StatusPane);
  }
}

// After the base handling, a cancel-mode message reaches the book's CancelMode only when its
// selected monitor derives from the bit monitor class.
void TQvBaseForm::WndProc(TMessage& message) {
  TMultilingualForm1::WndProc(message);
  if (message.Msg == WM_CANCELMODE && book_ && book_->SelMonInheritsFrom(&BitMonitorClass)) book_->CancelMode();
}

// The curve dot limit is read from the Main section of the settings file before the book exists.
// The current limit is the default when the key is missing. With no settings file name, the limit
// stays as it is.
void TQvBaseForm::CreateMonitorBook() {
  if (!IniFileName.empty()) {
    TIniFile2 ini(IniFileName);
    TPlotBox::SetMaxDotsPerCurve(ini.ReadInteger("Main", "MaxDotsPerCurve", TPlotBox::GetMaxDotsPerCurve()));
  }
  book_ = new TMonitorBook(this);
  book_->SetAlign(TAlign::alClient);
  book_->SetParent(this);
  // The global MonitorBook and book_ name the same object; the destructor frees it through book_.
  MonitorBook = book_;
  book_->OnChange = [this](TComponent*) { RequestUpdate(); };
  // The view menu is found by name. When no menu item has that name, the book is given nullptr.
  view_menu_ = Named<TMenuItem>(this, "MMenView");
  book_->SetMonitorMenu(view_menu_);
}

// IsUpdateStart reads DoUpdate on each call, so it turns false once AfterStartup clears the flag.
void TQvBaseForm::CreateAutoMonitor() {
  auto_monitor_ = new TAutoMonitor(book_);
  auto_monitor_->IsUpdateStart = [] { return DoUpdate; };
}

// Hands each named component to at most one owner object, chosen by name and type. The first
// matching branch wins. Each branch also needs its owner object to exist; otherwise the component
// stays unbound. The adapters are reset first so that a later run makes new ones.
void TQvBaseForm::BindComponents() {
  combo_adapter_.reset();
  menu_adapter_.reset();
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    const std::string& name = c->Name();
    if (name.empty()) continue;
    auto* item = dynamic_cast<TMenuItem*>(c);
    auto* speed = dynamic_cast<TSpeedButton*>(c);
    bool bound = false;
    // A navigator button name counts for a speed button or a plain button. A navigator item name
    // counts only for a menu item.
    const bool nav_button = std::find_if(NavButtonNames.begin(), NavButtonNames.end(),
                                         [&](const char* n) { return name == n; }) != NavButtonNames.end();
    const bool nav_item = std::find_if(NavMenuItemNames.begin(), NavMenuItemNames.end(),
                                       [&](const char* n) { return name == n; }) != NavMenuItemNames.end();
    if (auto* combo = dynamic_cast<TComboBox*>(c); combo && name == "DeviceComboB" && DbShell) {
      combo_adapter_ = std::make_unique<TDbShellComboBox>(combo);
      DbShell->SetDeviceCombo(combo_adapter_.get());
      bound = true;
    } else if (item && name == "FMenSelDev" && DbShell) {
      menu_adapter_ = std::make_unique<TDbShellMenuItem>(item);
      DbShell->SetSelDevMenu(menu_adapter_.get());
      bound = true;
    } else if (((nav_button && (speed || dynamic_cast<TButton*>(c))) || (nav_item && item)) && DtNavigator) {
      if (auto control = MakeNavControl(c)) {
        DtNavigator->BindControl(std::move(control));
        bound = true;
      }
    } else if (item && IsName(name, {"EMenMonitor", "VMenMonitor", "EMenVO", "VMenVO", "FPMenPrintVo", "EMenAddMonitor",
                                     "EMenLoadMon"})) {
      // IsName has let only these seven names through, so the last choice stands for EMenLoadMon.
      TMenuItem** slot = name == "EMenMonitor"      ? &EMenMonitor
                         : name == "VMenMonitor"    ? &VMenMonitor
                         : name == "EMenVO"         ? &EMenVO
                         : name == "VMenVO"         ? &VMenVO
                         : name == "FPMenPrintVo"   ? &FPMenPrintVo
                         : name == "EMenAddMonitor" ? &EMenAddMonitor
                                                    : &EMenLoadMon;
      *slot = item;
      bound = true;
    } else if (speed && IsName(name, {"MonButton1", "MonButton2", "DelVObjButton", "PrintVoBtn"})) {
      TSpeedButton** slot = name == "MonButton1"      ? &MonButton1
                            : name == "MonButton2"    ? &MonButton2
                            : name == "DelVObjButton" ? &DelVObjButton
                                                      : &PrintVoBtn;
      *slot = speed;
      bound = true;
    } else if (item && name == "IMenComm" && Connection) {
      Connection->SetCommMenu(item);
      bound = true;
    } else if (item && DevHandlColl &&
               IsName(name, {"IMenDevType", "IMenReadMem", "IMenClearMem", "IMenReadCfg", "IMenSyncClock"})) {
      // Exactly one of the five names matches, as IsName has checked.
      if (name == "IMenDevType") DevHandlColl->SetDevTypeMenu(item);
      if (name == "IMenReadMem") DevHandlColl->SetReadMemMenu(item);
      if (name == "IMenClearMem") DevHandlColl->SetClearMemMenu(item);
      if (name == "IMenReadCfg") DevHandlColl->SetReadCfgMenu(item);
      if (name == "IMenSyncClock") DevHandlColl->SetSyncClockMenu(item);
      bound = true;
    } else if (item && name == "OMenAutobackup" && Autobac) {
      Autobac->SetControl(item);
      bound = true;
    } else if (item && name == "IMenRecorder" && Recorder) {
      RecorderControls(*Recorder).SetRecorderMenu(item);
      bound = true;
    } else if (speed && name == "RecorderBtn" && Recorder) {
      RecorderControls(*Recorder).SetRecorderBtn(speed);
      bound = true;
    } else if (speed && name == "AutoScrollBtn" && Recorder) {
      RecorderControls(*Recorder).SetAutoScrollBtn(speed);
      bound = true;
    } else if (item && name == "OMenExport" && ExportManager) {
      ExportManager->SetExportMenu(item);
      bound = true;
    } else if (speed && name == "ExportBtn" && ExportManager) {
      ExportManager->SetExportBtn(speed);
      bound = true;
    }
    // This sits outside the chain, so the read-memory button is kept for the device-menu and
    // rights code whatever branch took it.
    if (speed && name == "ReadMemButton") read_mem_button_ = speed;
    if (bound) bound_names_.push_back(name);
  }
}

// Marks the task done before the work, so AfterStartup is not run again.
void TQvBaseForm::StartupTask(bool& done) {
  done = true;
  AfterStartup();
}

void TQvBaseForm::AfterStartup() {
  // An update start takes the session pages from the older registry profile and stores them in
  // the program folder. When that profile holds no pages, the stored ones are restored as on any
  // start: an update never replaces them with an empty book.
  if (book_) {
    if (!(DoUpdate && book_->ImportSessionMonitors()))
      book_->LoadSessionMonitors();
    else
      book_->SaveSessionMonitors();
  }
  // Devices are converted only on an update start, before the first refresh for the selected
  // device.
  if (auto_monitor_) {
    if (DoUpdate) auto_monitor_->ConvertAllDevices();
    auto_monitor_->SelDeviceChanged();
  }
  // DoUpdate is cleared here, so later code and the automatic monitor's IsUpdateStart see an
  // ordinary run.
  DoUpdate = false;
  if (MsgHandler && book_) UpdateProtMonitor(MsgHandler);
  if (Autobac && MonitorBook) Autobac->OpenMonitor();
  // The panes are placed once now, then again on each resize of the bar.
  PlaceStatusPanes();
  if (StatusBar) StatusBar->OnResize = [this](TComponent*) { PlaceStatusPanes(); };
}

// Puts the clock 12 pixels from the bar's right edge and the animation panel 3 pixels left of the
// clock. For example, an 800-wide bar and a 144-wide clock give the clock a left of 800-12-144 =
// 644, and the 20-wide panel a left of 644-3-20 = 621. Does nothing until all three exist.
void TQvBaseForm::PlaceStatusPanes() {
  if (!StatusBar || !ClockPane || !AnimPanel) return;
  ClockPane->SetLeft(StatusBar->Width() - 12 - ClockPane->Width());
  AnimPanel->SetLeft(ClockPane->Left() - 3 - AnimPanel->Width());
}

// A request made while another is pending is dropped, so changes made before the timer is due give
// one UpdateControls. The object controls are disabled at once so they are not used on a stale
// selection. Without the idle manager or the timer, nothing happens, not even the disabling.
void TQvBaseForm::RequestUpdate() {
  if (UpdatePending || !IdleTaskManager || !UpdateTimer) return;
  DisableControls();
  UpdatePending = true;
  UpdateTimer->Restart();
  IdleTaskManager->AddTask(this, UpdateTimer.get(),
                           [this](TIdleTaskManager*, TTimer2*, bool& done) { UpdateTask(done); });
}

// UpdatePending is cleared before the refresh, so a change made during UpdateControls can ask for
// another one.
void TQvBaseForm::UpdateTask(bool& done) {
  UpdatePending = false;
  done = true;
  UpdateControls();
}

// These are the controls UpdateControls sets again. Any that were never bound are skipped.
void TQvBaseForm::DisableControls() {
  for (TControl* c : std::initializer_list<TControl*>{MonButton1, MonButton2, DelVObjButton})
    if (c) c->SetEnabled(false);
  for (TMenuItem* m : {EMenVO, VMenVO, EMenAddMonitor, EMenLoadMon})
    if (m) m->SetEnabled(false);
}

// Shows the controls and hands them to their users. The book gets the monitor buttons and menus.
// The selected object gets the delete and print buttons, the print menu item and the object menus.
// This is skipped once the destructor has begun.
void TQvBaseForm::UpdateControls() {
  if (destroying_) return;
  TVisObj* vo = Selector ? Selector->SelObj() : nullptr;
  // The layout hides the monitor and delete buttons; they show while there is something for
  // them to act on, so that a diagram can be added from the toolbar at all.
  const bool monitor = book_ && book_->GetSelMonMan();
  for (TControl* c : std::initializer_list<TControl*>{MonButton1, MonButton2})
    if (c) c->SetVisible(monitor);
  if (DelVObjButton) DelVObjButton->SetVisible(vo != nullptr);
  if (book_) {
    book_->SetMonButton1(MonButton1);
    book_->SetMonButton2(MonButton2);
  }
  if (vo) {
    vo->SetDelButton(DelVObjButton);
    vo->SetPrintButton(PrintVoBtn);
    vo->SetPrintMenu(FPMenPrintVo);
  }
  if (book_) {
    book_->SetEditMenu(EMenMonitor);
    book_->SetViewMenu(VMenMonitor);
  }
  for (TMenuItem* m : {EMenVO, VMenVO}) {
    if (!m) continue;
    m->SetVisible(vo != nullptr);
    m->SetEnabled(vo != nullptr);
  }
  if (vo) {
    vo->SetEditMenu(EMenVO);
    vo->SetViewMenu(VMenVO);
  }
  // Adding or loading a monitor is enabled again whatever is selected, undoing DisableControls.
  for (TMenuItem* m : {EMenAddMonitor, EMenLoadMon})
    if (m) m->SetEnabled(true);
  UpdateDeviceMenus();
}

// Acts only when the selected device is a TTv10Modul; for any other device, or none, the menus
// stay as they are. Type 7 turns off reading, clearing and clock sync outright without asking the
// handlers. The configuration read item is left untouched.
void TQvBaseForm::UpdateDeviceMenus() {
  auto* module = DbShell ? dynamic_cast<TTv10Modul*>(DbShell->GetSelDevice()) : nullptr;
  if (!module) return;
  if (module->TavraTyp() == 7) {
    for (const char* name : {"IMenReadMem", "IMenClearMem", "IMenSyncClock"})
      if (TMenuItem* m = Named<TMenuItem>(this, name)) m->SetEnabled(false);
    if (read_mem_button_) read_mem_button_->SetEnabled(false);
    return;
  }
  // The items follow what the selected handler can do, less what the user's rights take away.
  FollowDeviceHandlers();
}

// The handlers set the items first, then each denied item is disabled again. The read-memory
// button follows the read-memory item, counts as enabled when that item is missing, and is off
// when its own name is denied. For example, an enabled item with the button not denied gives an
// enabled button. A disabled item gives a disabled button whatever the rights.
void TQvBaseForm::FollowDeviceHandlers() {
  if (DevHandlColl) DevHandlColl->UpdateMenus();
  for (const char* name : {"IMenReadMem", "IMenClearMem", "IMenSyncClock", "IMenReadCfg"})
    if (TMenuItem* m = Named<TMenuItem>(this, name); m && Denied(name)) m->SetEnabled(false);
  TMenuItem* read_mem = Named<TMenuItem>(this, "IMenReadMem");
  if (read_mem_button_) read_mem_button_->SetEnabled((!read_mem || read_mem->Enabled()) && !Denied("ReadMemButton"));
}

// Linear search of the names whose commands have been refused.
bool TQvBaseForm::Denied(const std::string& name) const {
  return std::find(denied_device_commands_.begin(), denied_device_commands_.end(), name) !=
         denied_device_commands_.end();
}

// There are three kinds of command. A recorder command has its controls worked out anew, and
// enabled is ignored. A device command is kept in the denied list so later device refreshes keep
// it off. Any other command is set directly on a menu item and a speed button of that name, on
// both if both exist.
void TQvBaseForm::SetCommandEnabled(const std::string& name, bool enabled) {
  if (Recorder && IsName(name, {"IMenRecorder", "RecorderBtn", "AutoScrollBtn"})) {
    // The recorder's controls follow its state and the user's right together.
    RecorderControls(*Recorder).UpdateControls();
    return;
  }
  if (IsName(name, {"IMenReadMem", "IMenClearMem", "IMenSyncClock", "IMenReadCfg", "ReadMemButton"})) {
    auto it = std::find(denied_device_commands_.begin(), denied_device_commands_.end(), name);
    // A name is added only when missing and one entry is erased, so the list holds at most one
    // entry per name.
    if (!enabled && it == denied_device_commands_.end()) denied_device_commands_.push_back(name);
    if (enabled && it != denied_device_commands_.end()) denied_device_commands_.erase(it);
    // A refusal disables the control at once. An allowance cannot simply enable it, since the
    // device type or handler may still forbid it. The menus are therefore worked out again: by the
    // device path for a TTv10Modul, otherwise from the handlers.
    if (!enabled) {
      if (name == "ReadMemButton") {
        if (read_mem_button_) read_mem_button_->SetEnabled(false);
      } else if (TMenuItem* m = Named<TMenuItem>(this, name)) {
        m->SetEnabled(false);
      }
    } else if (DbShell && dynamic_cast<TTv10Modul*>(DbShell->GetSelDevice())) {
      UpdateDeviceMenus();
    } else {
      FollowDeviceHandlers();
    }
    return;
  }
  if (TMenuItem* m = Named<TMenuItem>(this, name)) m->SetEnabled(enabled);
  if (TSpeedButton* b = Named<TSpeedButton>(this, name)) b->SetEnabled(enabled);
}

// With no device selected, the brackets hold a single space.
void TQvBaseForm::UpdateCaption() {
  if (!DbShell) return;
  TDevice* device = DbShell->GetSelDevice();
  SetCaption("Quarvel2 - [" + (device ? device->GetTreeIdName() : std::string(" ")) + "]");
}

void TQvBaseForm::DeviceChanged() {
  // A disconnect needs the setting on, no running recorder, and a connection in process.
  if (DisconnectOnDevChange && !(Recorder && Recorder->Running()) && Connection && Connection->InProcess()) {
    // A command on the line keeps it until it ends, also when the change is its own (a read
    // that adds its logger to the tree).
    if (DevHandlColl && DevHandlColl->LineBusy())
      DevHandlColl->DisconnectAfterCommand();
    else
      Connection->DisConnect();
  }
  // The caption and the automatic pages follow the change whether or not the line was dropped.
  UpdateCaption();
  if (auto_monitor_) auto_monitor_->SelDeviceChanged();
}

// The format settings, the book's texts, a control refresh and the help file are renewed only when
// the module, the book and the selector all exist. The device handlers and the recorder are
// updated whenever each one exists.
void TQvBaseForm::UpdateLanguage() {
  if (ApplModule && book_ && Selector) {
    ApplModule->SetFormatSettings();
    book_->UpdateLanguage();
    RequestUpdate();
    ApplModule->SetHelpFile();
  }
  if (DevHandlColl) DevHandlColl->UpdateLanguage();
  if (Recorder) Recorder->UpdateLanguage();
}

// LangSwitching is set during the dialog, and Loaded returns at once while it is set. It is reset
// on every exit, and any exception is passed on. The window state taken before is restored only on
// a normal exit.
void TQvBaseForm::SelectLanguage() {
  NoteUserActivity();
  const TWindowState state = WindowState();
  LangSwitching = -1;
  try {
    // When the dialog returns false, nothing is saved or renewed.
    if (SelectResourceLanguage(TPosition::poScreenCenter, 0, 0, nullptr)) {
      SaveResourceLocale();
      UpdateLanguage();
      LanguageChanged();
    }
  } catch (...) {
    LangSwitching = 0;
    throw;
  }
  LangSwitching = 0;
  SetWindowState(state);
}

void TQvBaseForm::mehFMenExitClick() {
  NoteUserActivity();
  Close();
}

void TQvBaseForm::mehFormShow() {
  UpdateCaption();
  UpdateLanguage();
}

// Closing goes on when there is no recorder or the recorder agrees to stop.
bool TQvBaseForm::mehFormCloseQuery() { return !Recorder || Recorder->ConfirmStop(); }

// The recorder is asked only when the base query allows the close.
bool TQvBaseForm::CloseQuery() {
  NoteUserActivity();
  return TMultilingualForm1::CloseQuery() && mehFormCloseQuery();
}

// The session is closed only when the close goes ahead and this window is the application's main
// form.
void TQvBaseForm::DoClose(TCloseAction& action) {
  TMultilingualForm1::DoClose(action);
  if (action != TCloseAction::caNone && book_ && EndsProgram()) book_->CloseSession();
}

bool TQvBaseForm::EndsProgram() const { return Application && Application->MainForm() == this; }

void TQvBaseForm::mehOMenProtocolClick() {
  NoteUserActivity();
  if (MsgHandler) MsgHandler->EditProtOptions();
}

void TQvBaseForm::mehIMenPhoneBookClick() {
  NoteUserActivity();
  if (PhoneBook) PhoneBook->Edit();
}

void TQvBaseForm::mehOMenAutoMonClick() {
  NoteUserActivity();
  if (auto_monitor_) auto_monitor_->EditSettings();
}

void TQvBaseForm::mehOMenExplorerClick() {
  NoteUserActivity();
  RunExplorer();
}

void TQvBaseForm::mehIMenDelDeviceClick() {
  NoteUserActivity();
  if (DbShell) DbShell->DeleteDevice();
}

// Appends a value table to the book. Nothing happens when the registry has no TValTable class or
// the book will not take it. The object made is returned in vo and not used here.
void TQvBaseForm::mehMonButton2Click() {
  NoteUserActivity();
  const TVisObjClass* table = nullptr;
  if (!book_ || !VOClassRegistry || !VOClassRegistry->FindClass("TValTable", table)) return;
  if (!book_->CanAcceptClass(table)) return;
  TVisObj* vo = nullptr;
  book_->InsertVisObj(kAppendPosition, table, vo);
}

// The book must take the diagram base class before the user picks a concrete class in the
// registry's dialog. A cancelled choice adds nothing.
void TQvBaseForm::mehMonButton1Click() {
  NoteUserActivity();
  if (!book_ || !VOClassRegistry || !book_->CanAcceptClass(&DiagramVOClass)) return;
  const TVisObjClass* cls = nullptr;
  if (!VOClassRegistry->SelectClass(&DiagramVOClass, true, cls, LoadResString("dmo_SelDiagrCap"),
                                    LoadResString("dmo_SelDiagrType"), ""))
    return;
  TVisObj* vo = nullptr;
  book_->InsertVisObj(kAppendPosition, cls, vo);
}

void TQvBaseForm::mehEMenAddMonitorClick() {
  NoteUserActivity();
  if (book_) book_->AddMonitorDlg();
}

void TQvBaseForm::mehEMenLoadMonClick() {
  NoteUserActivity();
  if (book_) book_->LoadCustomMonitor();
}

void TQvBaseForm::mehDelVObjBtnMenClick() {
  NoteUserActivity();
  if (Selector && Selector->SelObj()) Selector->SelObj()->RequestDelete();
}

void TQvBaseForm::mehHMenContentsClick() {
  NoteUserActivity();
  ShowHelpTopic(0);
}

void TQvBaseForm::mehHMenUsingHelpClick() {
  NoteUserActivity();
  ShowHelpTopic(0);
}

void TQvBaseForm::mehHMenSupplClick() {
  NoteUserActivity();
  ShowHelpTopic(kSupplementsHelp);
}

void TQvBaseForm::mehHMenInfoClick() {
  NoteUserActivity();
  std::unique_ptr<TD22_AboutBox> box = std::make_unique<TD22_AboutBox>(Application);
  box->ShowModal();
}

// DemandUse must grant the read-memory button's command before the read starts.
void TQvBaseForm::mehOnReadMemClick() {
  NoteUserActivity();
  if (DevHandlColl && DemandUse("ReadMemButton")) DevHandlColl->ReadMemAnonym(true, true);
}

// A key the selected object handles is set to 0. With key preview on, this runs before the focused
// control sees the key.
void TQvBaseForm::mehFormKeyDown(uint16_t& key, TShiftState shift) {
  NoteUserActivity();
  if (Selector && Selector->SelObj() && Selector->SelObj()->HandleKey(key, shift)) key = 0;
}

// The base handling runs only for a key the selected object left.
void TQvBaseForm::KeyDown(uint16_t& key, TShiftState shift) {
  mehFormKeyDown(key, shift);
  if (key) TMultilingualForm1::KeyDown(key, shift);
}

// For example, a 1000x500 image on a 4000x6000 page gives scale = min(4.0, 12.0) = 4.0, drawn
// 4000x2000 at the top left. max(1, ...) keeps an empty image from dividing by zero. The image is
// taken before the confirm dialog shows.
void TQvBaseForm::PrintScreenshot() {
  NoteUserActivity();
  // The window as the user sees it: its menu bar and the native parts of its controls (the text
  // of the logger box) included.
  TBitmap image;
  GrabWindowImage(this, image);
  TPrinter& printer = Printer();
  printer.Title = Caption();
  printer.FileTitle.clear();
  TQuickPrint quick;
  if (!quick.Confirm()) return;
  printer.BeginDoc();
  try {
    // Scaled to fit the page, keeping the window's proportions.
    const double scale = std::min(static_cast<double>(printer.PageWidth()) / std::max(1, image.Width()),
                                  static_cast<double>(printer.PageHeight()) / std::max(1, image.Height()));
    printer.Canvas().StretchDraw(
        Rect(0, 0, static_cast<int>(image.Width() * scale), static_cast<int>(image.Height() * scale)), image);
  } catch (...) {
    // A failure while drawing aborts the job and is passed on. EndDoc and Done run only after a
    // drawing that succeeds.
    printer.Abort();
    throw;
  }
  printer.EndDoc();
  quick.Done();
}

// Takes back the callbacks and controls handed to the device shell, connection, device handlers,
// recorder and export manager. Those objects then hold no pointers into this window.
void TQvBaseForm::Unbind() {
  if (DbShell) {
    DbShell->OnChange = nullptr;
    DbShell->OnListChange = nullptr;
    DbShell->SetDeviceCombo(nullptr);
    DbShell->SetSelDevMenu(nullptr);
  }
  if (Connection) Connection->SetCommMenu(nullptr);
  if (DevHandlColl) {
    DevHandlColl->SetDevTypeMenu(nullptr);
    DevHandlColl->SetReadCfgMenu(nullptr);
    DevHandlColl->SetReadMemMenu(nullptr);
    DevHandlColl->SetClearMemMenu(nullptr);
    DevHandlColl->SetSyncClockMenu(nullptr);
  }
  if (Recorder) {
    TRecorderControls& controls = RecorderControls(*Recorder);
    controls.SetRecorderMenu(nullptr);
    controls.SetRecorderBtn(nullptr);
    controls.SetAutoScrollBtn(nullptr);
    controls.SetStatusBox(nullptr);
    controls.SetStatusPane(nullptr);
  }
  if (ExportManager) {
    ExportManager->SetExportMenu(nullptr);
    ExportManager->SetExportBtn(nullptr);
  }
}

// Frees the objects in an order where each can still reach what it stores into: the automatic
// monitor and the book while the device shell and module chain exist, the components before the
// module chain.
TQvBaseForm::~TQvBaseForm() {
  // From here on, UpdateControls returns at once.
  destroying_ = true;
  // The recorder's worker writes into the device tree's data sets, which go with the module
  // chain: it stops before anything is freed, also when the window goes without a close.
  if (Recorder && Recorder->Running()) Recorder->Stop();
  // The tasks hold this window and its timer.
  if (IdleTaskManager) {
    IdleTaskManager->RemoveTask(this, nullptr);
    IdleTaskManager->RemoveTask(this, UpdateTimer.get());
  }
  if (StatusBar) StatusBar->OnResize = nullptr;
  // Stores the selected device's automatic pages, while the shell still lists the device.
  delete auto_monitor_;
  auto_monitor_ = nullptr;
  Unbind();
  print_layout_.reset();  // stores its settings
  delete book_;           // stores the session's pages
  book_ = nullptr;
  delete DtNavigator;
  DtNavigator = nullptr;
  UpdateTimer.reset();
  delete VOClassRegistry;
  VOClassRegistry = nullptr;
  delete MonitorClassReg;
  MonitorClassReg = nullptr;
  delete GraphicRegistry;
  GraphicRegistry = nullptr;
  delete Selector;
  Selector = nullptr;
  // The adapters go only after Unbind has taken them back from the device shell.
  combo_adapter_.reset();
  menu_adapter_.reset();
  // When this window owns the box, DestroyComponents frees it below, so the global is cleared
  // first. A box owned elsewhere is left as it is.
  if (StatusPaintBox && StatusPaintBox->Owner() == this) StatusPaintBox = nullptr;
  // The window's components, then the module chain, which frees the application-wide objects.
  // From here on the window counts as going: its menu is not built again for each item freed.
  BeginDestroy();
  DestroyComponents();
  // The module chain is freed only when this window owns it, and only after the window's
  // components.
  if (owns_module_ && ApplModule) {
    delete ApplModule;
    ApplModule = nullptr;
  }
}

}  // namespace qv
