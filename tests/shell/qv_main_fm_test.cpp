// The logger main window in the whole program: its commands against a simulated logger on a
// pseudo-terminal, its bindings, the deferred update, the language switch and the close.
#include "shell/qv_main_fm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/archive_start.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/archive_window.h"
#include "archive/forms/d50_dossaly.h"
#include "archive/forms/d51_kiro_document.h"
#include "archive/forms/d57_logon.h"
#include "base/app_globals.h"
#include "base/dt_stamp.h"
#include "base/idle_task_manager.h"
#include "base/ini_file2.h"
#include "base/forms/iv_select_resource_language_dialog.h"
#include "base/language_file.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "comm/com_port_list.h"
#include "comm/connection.h"
#include "comm/dev_handl_coll.h"
#include "comm/forms/phone_book.h"
#include "comm/recorder.h"
#include "comm/tv10_dev_hndl.h"
#include "crypto/external_tool.h"
#include "controls/sty_list_box.h"
#include "controls/sty_radio_group.h"
#include "controls/sty_status_pane.h"
#include "controls/sty_toolbar.h"
#include "datastore/dt_navigator.h"
#include "datastore/kw_data.h"
#include "devices/db_shell.h"
#include "devices/tv10_modul.h"
#include "devices/tv10_sensor_info.h"
#include "devices/forms/d38_tv10_edit_sens.h"
#include "devices/forms/device_frame.h"
#include "devices/forms/tv10_mod_editor.h"
#include "devices/forms/tv10_sub_mod_ed.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/graphics.h"
#include "platform/gui/grids.h"
#include "platform/gui/menus.h"
#include "platform/gui/outline.h"
#include "platform/gui/printers.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/os/message_queue.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"
#include "pty_logger.h"
#include "shell/ab_frame.h"
#include "shell/ab_monitor.h"
#include "shell/appl_module.h"
#include "shell/autobac.h"
#include "shell/d12_enter_string.h"
#include "shell/d20_select_dlg.h"
#include "shell/d31_explorer.h"
#include "shell/d43_print_select.h"
#include "shell/d72_sel_start_date_time.h"
#include "shell/program_start.h"
#include "support/access_letters.h"
#include "support/admin_users_file.h"
#include "support/answer_box.h"
#include "support/leaping_clock.h"
#include "support/list_clicks.h"
#include "support/pdf_image.h"
#include "support/pdf_text.h"
#include "support/file_size_limit.h"
#include "support/files_below.h"
#include "support/full_disk.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"
#include "support/tab_clicks.h"
#include "visual/auto_monitor.h"
#include "visual/bit_monitor.h"
#include "visual/d34_edit_layout.h"
#include "visual/ddt_monitor.h"
#include "visual/monitor_book.h"
#include "visual/plot_box.h"
#include "visual/page_look.h"
#include "visual/print_layout.h"
#include "visual/prot_monitor.h"
#include "visual/plot_vo.h"
#include "visual/selector.h"
#include "visual/table_vo.h"
#include "visual/val_table.h"

namespace qv {
namespace {

constexpr int kCom = 9;
constexpr int kMemSamples = 12;
constexpr uint32_t kGerman = 0x0407;

// The whole program in a home folder of its own, with a simulated logger on COM9. Modal dialogs
// are answered by OnDialog from an idle task, as a user would answer them; message boxes by
// Answer (unset: Yes, else Retry, else OK).
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeGui();
    hint_pause_ = Application->HintPause;
    formats_ = FormatSettings;
    sim.SetKind(5);
    sim.id = 0x2345;
    sim.samples = kMemSamples;
    sim.interval = 10;
    sim.sample = 1;
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
      shown.push_back(msg);
      shown_types.push_back(type);
      if (Answer) return Answer(msg, buttons);
      if (buttons & mbYes) return static_cast<int>(mrYes);
      if (buttons & mbRetry) return static_cast<int>(mrRetry);
      return static_cast<int>(mrOk);
    });
  }
  void TearDown() override {
    Application->HintPause = hint_pause_;
    reading_tick_.reset();
    dialog_tick_.reset();
    program.reset();
    SystemUserName = system_user_;
    delete UserManager;
    UserManager = nullptr;
    ResetArchiveGlobals();
    if (logger) logger->Stop();
    SetMessageDlgAnswerer(nullptr);
    Application->ClearTerminated();
    SetResourceLocale(0, false);
    ResetResourceLanguageSetup();
    // A language switch brings that language's number and date formats along.
    ReplaceFormatSettings(formats_);
  }

  // A logger behind the link that COM9 names, as a plugged-in adapter; a later call plugs another
  // one in its place.
  void StartLogger(const std::string& more_ini = "") {
    if (logger) logger->Stop();
    logger = std::make_unique<sim::PtyLogger>(sim);
    logger->Start();
    const std::string link = home.File("ttyLogger");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(logger->SlavePath(), link);
    if (!std::filesystem::exists(home.File("quarvel.INI")))
      home.Write("quarvel.INI", "[SerialPorts]\r\nCOM9=" + link + "\r\n" + more_ini);
  }
  // The recorders of the program started from here on wait for nothing: their seconds pass on a
  // leaping clock, and a sample follows the other as soon as the line allows.
  void LeapOverRecorderWaits() { recorder_clock = std::make_unique<test::LeapingClock>(); }
  // A logger of kind 7, which samples every second and keeps no memory.
  void UseSamplingLogger() {
    sim = sim::SimConfig();
    sim.SetKind(7);
    sim.id = 0x3456;
    sim.sample = 1;
  }
  // The language the program starts in next (quarvel.INI holds that choice alone).
  void ChooseLanguage(const std::string& locale) {
    home.Write("quarvel.INI", "[Language]\r\nLocale=" + locale + "\r\n");
  }
  // Starts the program and runs its first idle pass.
  TQVMainFm* StartProgram(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--home", home.Path()};
    args.insert(args.end(), extra.begin(), extra.end());
    program = std::make_unique<TProgram>(args, std::string(QV_SOURCE_DIR) + "/res/");
    // The program as it runs: the archive window is the main form and opens the logger window
    // once the user is logged on, here by the system user's name.
    if (!std::filesystem::exists(home.File("Dossaly/Users.dat"))) {
      test::WriteAdministratorUsersFile(home.File("Dossaly/Users.dat"));
      home.Write("Dossaly.ini", "[Dossaly]\r\nUseWinLogon=1\r\nPwdOnStartup=0\r\n");
    }
    SystemUserName = [] { return std::string("admin"); };
    program->SetArchiveServices(StartArchiveServices, StopArchiveServices);
    program->SetMainWindow(CreateArchiveWindow, EndArchiveWithoutQuestions);
    // The user looks for a dialog to answer every few milliseconds, as the main loop runs, from
    // the log-on of the start on; a look from every idle pass would keep the loop spinning and
    // take a core from the program.
    dialog_tick_ = std::make_unique<TTimer>(nullptr);
    dialog_tick_->SetInterval(5);
    dialog_tick_->OnTimer = [this](TComponent*) { DriveDialogs(); };
    EXPECT_TRUE(program->Start()) << program->Error();
    if (recorder_clock && Recorder) Recorder->SetClock(*recorder_clock);
    ShortenLoggerPauses();
    // So is the layout's wait before it reads the printer's capabilities; its own tests see it.
    if (PrintLayout) PrintLayout->SleepProc = [](int) {};
    EXPECT_NE(Application->MainForm(), program->MainForm());  // the archive window
    TQVMainFm* w = program->MainForm();
    if (!w) return nullptr;
    // The status clock's tick brings the idle passes that run the window's deferred update (the
    // pointer's moves bring them too, on a screen); at the update's own pace the menus and
    // buttons follow a change at once instead of at the clock's next half second.
    if (w->ClockPane) w->ClockPane->SetInterval(100);
    w->Show();
    Pump(1);
    // On a real display the user starts once the window manager has maximised the window.
    if (OnRealDisplay()) {
      const TRect work = Screen->Monitors(Screen->MonitorFromWindow(w)).WorkareaRect;
      EXPECT_TRUE(PumpUntil([&] { return WindowFrameRect(w) == work; }, 10))
          << "the main window is not maximised on the screen: " << WindowFrameRect(w).Left << ","
          << WindowFrameRect(w).Top << " " << WindowFrameRect(w).Width() << "x" << WindowFrameRect(w).Height()
          << " state " << static_cast<int>(w->WindowState()) << " on " << work.Width() << "x" << work.Height();
    }
    return w;
  }
  // The logger's pauses (before a configuration write, before another request, between the
  // channels of a memory read) are no part of what the user's roads check; the protocols' own
  // tests see that they are kept.
  static void ShortenLoggerPauses() {
    for (int i = 0; DevHandlColl && i < DevHandlColl->Count(); ++i) {
      auto* handler = dynamic_cast<TTv10DevHndl*>(DevHandlColl->Handlers(i));
      if (!handler) continue;
      handler->Sleep = [](int) {};
      handler->RetryPauseMs = 100;
      handler->ChannelPauseMs = 100;
    }
  }
  void EndProgram() {
    dialog_tick_.reset();
    program.reset();
    Application->ClearTerminated();
  }
  // Idle passes for a while, as the main loop would run them.
  static void Pump(int passes, int sleep_ms = 0) {
    for (int i = 0; i < passes; ++i) {
      Application->ProcessMessages();
      Application->DoIdle();
      // Wakes at once for the port's and the recorder's messages.
      if (sleep_ms) WaitAndProcessMessages(sleep_ms);
    }
  }
  static bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Pump(1, 10);
    }
    return true;
  }
  // Message boxes show and are answered with the mouse, as a user answers them: the button that
  // BoxAnswer names (unset: Yes, else Retry, else OK). Their texts go to `shown`.
  void UseRealMessageBoxes() {
    SetMessageDlgAnswerer(nullptr);
    real_boxes_ = true;
  }
  // A user reads a box for a while before answering it; the program's own work goes on meanwhile.
  void ReadBoxesFor(int ms) {
    reading_ms_ = ms;
    reading_tick_ = std::make_unique<TTimer>(nullptr);
    reading_tick_->SetInterval(50);
    reading_tick_->OnTimer = [this](TComponent*) { DriveDialogs(); };
  }
  // The answer runs from the main loop, not from inside the idle pass, so that the work it starts
  // (a progress window of its own) gets idle passes too. A dialog that its answer opens is
  // answered from that dialog's own loop.
  void DriveDialogs() {
    if ((!OnDialog && !real_boxes_) || posted_) return;
    posted_ = true;
    // The call may still be queued when the test is over.
    PostDeferredCall([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.expired()) return;
      posted_ = false;
      TModalWindow top;
      if (!TopModalWindow(top)) return;
      if (std::find(acting_on_.begin(), acting_on_.end(), top.Id) != acting_on_.end()) return;
      acting_on_.push_back(top.Id);
      if (!top.Form && real_boxes_) {
        if (reading_ms_ > 0) {
          if (top.Id != reading_box_) {
            reading_box_ = top.Id;
            reading_since_ = std::chrono::steady_clock::now();
          }
          if (std::chrono::steady_clock::now() - reading_since_ < std::chrono::milliseconds(reading_ms_)) {
            acting_on_.pop_back();
            return;
          }
          reading_box_ = nullptr;
        }
        shown.push_back(top.Text);
        std::string answer = BoxAnswer ? BoxAnswer(top.Text) : "";
        const auto has = [&](const std::string& b) {
          return std::find(top.Buttons.begin(), top.Buttons.end(), b) != top.Buttons.end();
        };
        if (answer.empty()) answer = has("Yes") ? "Yes" : has("Retry") ? "Retry" : "OK";
        EXPECT_TRUE(UserClickDialogButton(answer)) << top.Text;
      } else if (top.Form && OnDialog && top.Form->ModalResult() == mrNone) {
        OnDialog(top.Form);
      }
      acting_on_.erase(std::find(acting_on_.begin(), acting_on_.end(), top.Id));
    });
  }
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool posted_ = false;
  bool real_boxes_ = false;
  int reading_ms_ = 0;
  std::unique_ptr<TTimer> reading_tick_;
  std::unique_ptr<TTimer> dialog_tick_;
  TFormatSettings formats_;
  int hint_pause_ = 0;
  const void* reading_box_ = nullptr;
  std::chrono::steady_clock::time_point reading_since_;
  std::vector<const void*> acting_on_;
  // The index of a choice of the selection dialog by its text, -1 when there is none.
  static int ChoiceIndex(TD20_SelectDlg* d, const std::string& text) {
    if (auto* list = dynamic_cast<TStyListBox*>(d->ChoiceControl())) {
      const std::vector<std::string> texts = list->ItemTexts();
      const auto at = std::find(texts.begin(), texts.end(), text);
      return at == texts.end() ? -1 : static_cast<int>(at - texts.begin());
    }
    if (auto* group = dynamic_cast<TStyRadioGroup*>(d->ChoiceControl())) return group->Items().IndexOf(text);
    return -1;
  }
  // Clicks a choice of the selection dialog, a list entry or a radio button, as a user does.
  static bool ClickChoice(TD20_SelectDlg* d, int index) {
    Application->ProcessMessages();  // the user clicks once the dialog stands and has the focus
    if (auto* list = dynamic_cast<TStyListBox*>(d->ChoiceControl()))
      return test::ClickListEntry(list, index) && d->SelIndex() == index;
    auto* group = dynamic_cast<TStyRadioGroup*>(d->ChoiceControl());
    if (!group || index < 0 || index >= group->ButtonCount()) return false;
    UserClick(group->GetButton(index));
    return d->SelIndex() == index;
  }
  // A page of the user's own with a plot and a table, added with the menu and the page's buttons,
  // as a user adds them.
  void AddPlotAndTablePage(TQVMainFm* w) {
    if (!UserPage()) {
      const std::string ddt =
          DDTMonitorClass.GetTypeDescr ? DDTMonitorClass.GetTypeDescr() : std::string(DDTMonitorClass.Name);
      OnDialog = [&](TForm* f) {
        auto* d = dynamic_cast<TD20_SelectDlg*>(f);
        if (!d) return false;
        EXPECT_TRUE(ClickChoice(d, ChoiceIndex(d, ddt))) << ddt;
        UserClick(d->OKBtn);
        return true;
      };
      ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->EMenAddMonitor->Enabled(); }));
      ASSERT_TRUE(UserChooseMenu(w->EMenAddMonitor));
      OnDialog = nullptr;
    }
    ASSERT_NE(UserPage(), nullptr);
    ClickPageTab(UserPage()->PageIndex);
    ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->MonButton1->Enabled(); }));
    UserClick(w->MonButton1);
    ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->MonButton2->Enabled(); }));
    UserClick(w->MonButton2);
    ASSERT_EQ(UserPage()->DiagramList().size(), 1u);
    ASSERT_NE(UserPage()->TableVO(), nullptr);
  }
  // Reads all of the logger's memory with the toolbar's button and the dialog it opens.
  void ReadAllMemoryFromTheToolbar(TQVMainFm* w) {
    OnDialog = [&](TForm* f) {
      auto* d = dynamic_cast<TD72_SelStartDateTime*>(f);
      if (!d) return false;
      UserClick(d->ReadAllData);
      UserClick(d->OKBtn);
      return true;
    };
    UserClick(w->Button("ReadMemButton"));
    OnDialog = nullptr;
  }
  // Starts the program on the logger's line, with more_ini in its INI file, and reads the
  // logger's configuration from the menu, as a user makes a logger known; its module, or null.
  TTv10Modul* StartWithAKnownLogger(const std::string& more_ini) {
    sim.burst = true;  // the line's pace is no part of these roads
    StartLogger(more_ini);
    TQVMainFm* w = StartProgram();
    if (!w || !UserChooseMenu(w->Item("IMenReadCfg"))) return nullptr;
    return Logger0();
  }
  // Chooses German in the language dialog that the Options menu opens, with the mouse.
  void SwitchToGerman(TQVMainFm* w) {
    OnDialog = [](TForm* f) {
      auto* d = dynamic_cast<TIvSelectResourceLanguageDialog*>(f);
      if (!d) return false;
      EXPECT_TRUE(d->SelectLocale(kGerman));
      UserClick(d->OKButton);
      return true;
    };
    EXPECT_TRUE(UserChooseMenu(w->Item("OMenLanguage")));
    OnDialog = nullptr;
  }
  // Clicks the monitor book's tab of a page.
  static void ClickPageTab(int page_index) {
    TTabSet* tabs = QVMainFm->Book()->TabSet();
    for (int x = 0; x < tabs->Width(); ++x)
      if (tabs->TabAt(x) == page_index) {
        UserClick(tabs, {x + 3, tabs->Height() / 2});
        return;
      }
    ADD_FAILURE() << "no tab for page " << page_index;
  }

  std::string Shown() const {
    std::string out;
    for (const std::string& m : shown) out += "\n  shown: " + m;
    for (const auto& e : std::filesystem::directory_iterator(home.Path())) {
      if (e.path().extension() != ".trc") continue;
      std::ifstream log(e.path());
      std::string line;
      std::vector<std::string> lines;
      while (std::getline(log, line)) lines.push_back(line);
      out += "\n  trace " + e.path().filename().string();
      for (size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i) out += "\n    " + lines[i];
    }
    return out;
  }
  static TTv10Modul* Logger0() {
    return DbShell && DbShell->Root()->ChildCount() > 0 ? dynamic_cast<TTv10Modul*>(DbShell->Root()->GetChild(0))
                                                        : nullptr;
  }
  static TDDTMonitor* Page(int index) {
    auto* book = QVMainFm ? QVMainFm->Book() : nullptr;
    return book ? dynamic_cast<TDDTMonitor*>(book->GetMonitor(index)) : nullptr;
  }
  // The first page of the user's own, and the selected device's automatic page.
  static TDDTMonitor* UserPage() { return QVMainFm ? Page(QVMainFm->Book()->FirstPageOfGroup(100)) : nullptr; }
  static TDDTMonitor* AutoPage() {
    return QVMainFm ? Page(QVMainFm->Book()->FirstPageOfGroup(TAutoMonitor::kGroup)) : nullptr;
  }
  // The records in the data set's present window, and the curve points the plot draws of them.
  static size_t WindowRecords(TData* data) {
    auto* dt = dynamic_cast<TDtData*>(data);
    if (!dt) return 0;
    TDataLock lock(*dt);
    dt->SelectWindow(1);
    size_t n = 0;
    for (bool ok = dt->First(); ok; ok = dt->Next())
      if (!dt->DtRec()->IsEmpty()) ++n;
    return n;
  }
  // Each record of a sensor's weekly files of the last weeks, read back by a data set of its own.
  static void EachStoredRecord(TTavra2GSubMod* sub, const std::function<void(const TDtRecord&)>& take) {
    if (!sub) return;
    TDtRecord rec(sub->Channels()->ValueCount());
    TKwData kw(sub->Dir(), sub->Channels(), &rec);
    const auto today = static_cast<uint16_t>(TodayDayNo());
    if (kw.OpenDT(TDtStamp{static_cast<uint16_t>(today - 60), 0}, TDtStamp{static_cast<uint16_t>(today + 1), 86399},
                  NoDtStamp, NoDtStamp) != drDone)
      return;
    TDataLock lock(kw);
    kw.SelectWindow(1);
    for (bool ok = kw.First(); ok; ok = kw.Next())
      if (!kw.DtRec()->IsEmpty()) take(*kw.DtRec());
  }
  // The records of a sensor's weekly files of the last weeks, as text.
  static std::vector<std::string> StoredRecords(TTavra2GSubMod* sub) {
    std::vector<std::string> out;
    EachStoredRecord(sub, [&out](const TDtRecord& r) {
      std::string text = std::to_string(r.Date) + " " + std::to_string(r.Time);
      for (int i = 0; i < r.ValueCount(); ++i) text += " " + std::to_string(r.GetValues(i));
      out.push_back(text);
    });
    return out;
  }
  static size_t CurvePoints(TDtPlotVO* plot) {
    TDtPlotBox* box = plot->DtPlotBox();
    TRecordingCanvas canvas(box->Width(), box->Height());
    canvas.StartRecording();
    box->PaintOn(canvas);
    size_t points = 0;
    for (const TCanvasCall& call : canvas.Calls())
      if (call.Op == "Polyline") points += call.Points.size();
    return points;
  }

  // The pixels in the colours of its visible curves that the plot paints.
  static int CurvePixels(TDtPlotVO* plot) {
    std::set<TColor> colours;
    for (int i = 0; i < plot->GetGlobChanCount(); ++i)
      if (auto* curve = dynamic_cast<TPlotGlbChan*>(plot->vobGlobChanList()->GetGlobChan_I(i)); curve && curve->Visible)
        colours.insert(curve->Color);
    TDtPlotBox* box = plot->DtPlotBox();
    TRecordingCanvas canvas(box->Width(), box->Height());
    box->PaintOn(canvas);
    int pixels = 0;
    for (int y = 0; y < box->Height(); ++y)
      for (int x = 0; x < box->Width(); ++x) pixels += colours.count(canvas.Bitmap().Pixel(x, y)) > 0;
    return pixels;
  }

  test::TempDir home;
  std::function<std::string()> system_user_ = SystemUserName;
  sim::SimConfig sim;
  std::unique_ptr<sim::PtyLogger> logger;
  std::unique_ptr<test::LeapingClock> recorder_clock;  // outlives the program
  std::unique_ptr<TProgram> program;
  std::vector<std::string> shown;
  std::vector<TMsgDlgType> shown_types;  // of the boxes in shown that Answer saw
  std::function<int(const std::string& msg, TMsgDlgButtons buttons)> Answer;
  std::function<std::string(const std::string& msg)> BoxAnswer;
  // Acts on an open modal dialog; answers true when it did.
  std::function<bool(TForm*)> OnDialog;
};

// The main road as a user walks it, every step with the mouse and the keyboard: the port, the
// logger's configuration, the explorer, a memory read, a plot, a restart, and online recording
// on a logger read just before.
TEST_F(MainWindow, MainRoadAgainstTheSimulatedLogger) {
  UseRealMessageBoxes();
  LeapOverRecorderWaits();
  StartLogger();
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(QVMainFm, w);
  EXPECT_EQ(w->Caption(), "Quarvel2 - [ ]");
  ASSERT_NE(w->Book(), nullptr);
  EXPECT_EQ(MonitorBook, static_cast<TMonitorBookService*>(w->Book()));

  // Choose the port.
  TStringList ports;
  ListComPorts(ports);
  const int com_index = ports.IndexOf("COM" + std::to_string(kCom));
  ASSERT_GE(com_index, 0);
  OnDialog = [&](TForm* f) {
    auto* d = dynamic_cast<TD20_SelectDlg*>(f);
    if (!d) return false;
    EXPECT_TRUE(ClickChoice(d, com_index));
    UserClick(d->OKBtn);
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenComm")));
  EXPECT_EQ(Connection->Port()->ComNumber(), kCom);

  // Identify the logger and read its configuration: it joins the device tree, and the read ends
  // well (the new logger joining the tree does not cut the line under it) with the offer to
  // switch to the logger. Yes selects it.
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(shown[0], Format(LoadResString("deh_SwitchToCurDevF"), "Logger_1"));
  TTv10Modul* module = Logger0();
  ASSERT_NE(module, nullptr) << Shown();
  EXPECT_EQ(module->Kennung(), 0x2345);
  ASSERT_EQ(w->DeviceComboB->Items().Count(), 1);
  EXPECT_EQ(DbShell->GetSelDevice(), module);
  EXPECT_EQ(w->Caption(), "Quarvel2 - [" + module->GetTreeIdName() + "]");

  // Change its configuration in the explorer: a new name on the first tab, another saving
  // interval on the Recording tab; both go to the logger, and the caption follows the name.
  const std::vector<uint8_t> image_before = logger->Image();
  int save_index_before = -1;
  bool edited = false;
  OnDialog = [&](TForm* f) {
    auto* d = dynamic_cast<TD31_Explorer*>(f);
    if (!d || edited) return false;
    edited = true;
    EXPECT_EQ(d->CurrentElement(), static_cast<TExplElement*>(module));
    auto* editor = dynamic_cast<TTv10ModEditor*>(module->Editor());
    EXPECT_NE(editor, nullptr);
    if (!editor) return true;
    TTv10ModFrame* frame = editor->ModFrame();
    TEditorPages& pages = *frame->PageControl;
    test::ClickTab(pages.TabBar, TTv10ModFrame::kLoggingSheet);
    EXPECT_EQ(pages.ActivePage(), TTv10ModFrame::kLoggingSheet);
    EXPECT_TRUE(pages.Sheets[TTv10ModFrame::kLoggingSheet]->Visible());
    TComboBox* save = frame->SaveIntCombo;
    save_index_before = save->ItemIndex();
    UserClick(save);
    UserKey(save_index_before == 0 ? VK_DOWN : VK_UP);
    UserKey(VK_RETURN);
    EXPECT_NE(save->ItemIndex(), save_index_before);
    test::ClickTab(pages.TabBar, TTv10ModFrame::kSensorSheet);
    EXPECT_EQ(pages.ActivePage(), TTv10ModFrame::kSensorSheet);
    test::ClickTab(pages.TabBar, TTv10ModFrame::kInfoSheet);
    EXPECT_EQ(pages.ActivePage(), TTv10ModFrame::kInfoSheet);
    UserRetype(frame->LNameEdit, "Cellar");
    EXPECT_EQ(frame->LNameEdit->Text(), "Cellar");
    UserClick(d->OKBtn);
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenExplorer")));
  OnDialog = nullptr;
  EXPECT_TRUE(edited);
  EXPECT_EQ(module->Name(), "Cellar");
  EXPECT_NE(logger->Image(), image_before);
  EXPECT_EQ(w->Caption(), "Quarvel2 - [" + module->GetTreeIdName() + "]");
  EXPECT_NE(module->GetTreeIdName().find("Cellar"), std::string::npos);

  // Read its memory from the toolbar, all of it.
  OnDialog = [&](TForm* f) {
    auto* d = dynamic_cast<TD72_SelStartDateTime*>(f);
    if (!d) return false;
    if (!d->ReadAllData->Checked()) UserClick(d->ReadAllData);
    EXPECT_TRUE(d->ReadAllData->Checked());
    UserClick(d->OKBtn);
    return true;
  };
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->Button("ReadMemButton")->Enabled(); }));
  UserClick(w->Button("ReadMemButton"));
  OnDialog = nullptr;
  TTavra2GSubMod* sub = module->GetSubModul(1);
  ASSERT_NE(sub, nullptr);
  const std::vector<std::string> memory = StoredRecords(sub);
  EXPECT_EQ(memory.size(), static_cast<size_t>(kMemSamples)) << Shown();

  // The logger's automatic page holds every channel in its table.
  TChanSelList cells;
  module->FillTotalChanList(&cells);
  ASSERT_TRUE(AutoPage() && AutoPage()->TableVO());
  EXPECT_EQ(AutoPage()->TableVO()->GetGlobChanCount(), static_cast<int>(cells.size()));
  EXPECT_FALSE(AutoPage()->DiagramList().empty());

  // A page of the user's own, added from the menu, chosen by its tab; a plot added with the
  // page's button shows the channels read.
  if (!UserPage()) {
    const std::string ddt =
        DDTMonitorClass.GetTypeDescr ? DDTMonitorClass.GetTypeDescr() : std::string(DDTMonitorClass.Name);
    OnDialog = [&](TForm* f) {
      auto* d = dynamic_cast<TD20_SelectDlg*>(f);
      if (!d) return false;
      EXPECT_TRUE(ClickChoice(d, ChoiceIndex(d, ddt))) << ddt;
      UserClick(d->OKBtn);
      return true;
    };
    ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->EMenAddMonitor->Enabled(); }));
    ASSERT_TRUE(UserChooseMenu(w->EMenAddMonitor));
    OnDialog = nullptr;
  }
  ASSERT_NE(UserPage(), nullptr);
  ClickPageTab(UserPage()->PageIndex);
  ASSERT_EQ(w->Book()->TabSet()->TabIndex(), UserPage()->PageIndex);
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->MonButton1->Enabled(); }));
  UserClick(w->MonButton1);
  ASSERT_EQ(UserPage()->DiagramList().size(), 1u);
  auto* plot = dynamic_cast<TDtPlotVO*>(UserPage()->DiagramList()[0]);
  ASSERT_NE(plot, nullptr);
  for (int v = 0; v < sub->Channels()->ValueCount(); ++v)
    EXPECT_TRUE(plot->AddGlobChan(sub->Data(), sub->Channels()->GetValueChannel(v)));
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->Button("LastButton")->Enabled(); }));
  UserClick(w->Button("LastButton"));
  Pump(3);
  EXPECT_GT(WindowRecords(sub->Data()), 0u);
  EXPECT_GE(CurvePoints(plot), 2u);

  const size_t read = WindowRecords(sub->Data());
  const int curves = plot->GetGlobChanCount();

  // Close from the menu; the stored files hold the session.
  ASSERT_TRUE(UserChooseMenu(w->Item("FMenExit")));
  EXPECT_TRUE(w->Closing);
  EXPECT_TRUE(Application->Terminated());
  const std::string module_dir = module->Dir();
  EndProgram();
  EXPECT_EQ(TIniFile2(home.File("Monitors.ini")).ReadInteger("SessionMonitors", "Count", 0), 1);
  EXPECT_TRUE(std::filesystem::exists(module_dir + "EEPar.cfg"));
  EXPECT_EQ(TIniFile2(home.File("quarvel.INI")).ReadInteger("Connection", "ComNumber", 0), kCom);

  // Restart: the logger, its selection, the port and the plot with its data are back.
  w = StartProgram();
  ASSERT_NE(w, nullptr);
  module = Logger0();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->Name(), "Cellar");
  EXPECT_EQ(DbShell->GetSelDevice(), module);
  EXPECT_EQ(w->Caption(), "Quarvel2 - [" + module->GetTreeIdName() + "]");
  EXPECT_EQ(Connection->Port()->ComNumber(), kCom);
  ASSERT_TRUE(AutoPage() && AutoPage()->TableVO());
  EXPECT_EQ(AutoPage()->TableVO()->GetGlobChanCount(), static_cast<int>(cells.size()));
  EXPECT_GT(TIniFile2(module->GetIniName()).ReadInteger("AutoMonitor", "Count", 0), 0);
  ASSERT_TRUE(UserPage() && UserPage()->DiagramList().size() == 1u);
  plot = dynamic_cast<TDtPlotVO*>(UserPage()->DiagramList()[0]);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->GetGlobChanCount(), curves);
  ClickPageTab(UserPage()->PageIndex);
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->Button("LastButton")->Enabled(); }));
  UserClick(w->Button("LastButton"));
  Pump(3);
  EXPECT_EQ(WindowRecords(module->GetSubModul(1)->Data()), read);
  EXPECT_GE(CurvePoints(plot), 2u);

  // Another logger, one that samples every second, takes the adapter's place. Its configuration
  // is read and the program switches to it; the recorder started from the toolbar right after
  // shows its battery note, and the pages that the switch rebuilt take the mouse afterwards.
  UseSamplingLogger();
  StartLogger();
  shown.clear();
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(shown[0], Format(LoadResString("deh_SwitchToCurDevF"), "Logger_2"));
  ASSERT_EQ(DbShell->Root()->ChildCount(), 2) << Shown();
  auto* sampler = dynamic_cast<TTv10Modul*>(DbShell->Root()->GetChild(1));
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->Kennung(), 0x3456);
  EXPECT_EQ(DbShell->GetSelDevice(), sampler);
  TSpeedButton* rec = w->Button("RecorderBtn");
  ASSERT_TRUE(rec->Enabled());
  UserClick(rec);
  ASSERT_EQ(shown.size(), 2u) << Shown();
  EXPECT_EQ(shown[1], LoadResString("rcd_BatteryWarning"));
  ASSERT_TRUE(Recorder->Running()) << Shown();
  EXPECT_TRUE(rec->Down());
  const int taken = Recorder->SamplesTaken();
  for (int i = 0; i < 20 && Recorder->SamplesTaken() < taken + 2; ++i) {
    // The pointer wanders over the toolbar and the page while the recorder samples.
    UserMove(w->ToolBar, {5 + 20 * (i % 10), 8});
    UserMove(w->Book(), {40 + 15 * i, 60 + 5 * i});
    Pump(10, 10);
  }
  ASSERT_TRUE(PumpUntil([&] { return Recorder->SamplesTaken() >= taken + 2; })) << Shown();
  UserClick(rec);
  ASSERT_TRUE(PumpUntil([&] { return !Recorder->Running(); }));
  EXPECT_FALSE(rec->Down());
  const std::vector<std::string> recorded = StoredRecords(sampler->GetSubModul(1));
  EXPECT_FALSE(recorded.empty());
  ASSERT_TRUE(UserChooseMenu(w->Item("FMenExit")));
  EndProgram();

  // Restart again: both loggers with their stored data, and the plot.
  w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(DbShell->Root()->ChildCount(), 2);
  module = Logger0();
  sampler = dynamic_cast<TTv10Modul*>(DbShell->Root()->GetChild(1));
  ASSERT_TRUE(module && sampler);
  EXPECT_EQ(StoredRecords(module->GetSubModul(1)), memory);
  EXPECT_EQ(StoredRecords(sampler->GetSubModul(1)), recorded);
  ASSERT_TRUE(UserPage() && UserPage()->DiagramList().size() == 1u);
  plot = dynamic_cast<TDtPlotVO*>(UserPage()->DiagramList()[0]);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->GetGlobChanCount(), curves);
  EndProgram();
}

// A command whose own configuration read adds its logger to the tree keeps its line and its
// protocols until it ends: reading the memory of a logger the home does not know yet, first
// thing after the start, stores the memory (and touches nothing freed).
TEST_F(MainWindow, TheMemoryOfANewLoggerIsReadFirstThing) {
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  // The user clicks the toolbar's button.
  TSpeedButton* button = w->Button("ReadMemButton");
  ASSERT_TRUE(button->Enabled());
  ReadAllMemoryFromTheToolbar(w);
  TTv10Modul* module = Logger0();
  ASSERT_NE(module, nullptr) << Shown();
  EXPECT_EQ(module->Kennung(), 0x2345);
  EXPECT_EQ(StoredRecords(module->GetSubModul(1)).size(), static_cast<size_t>(kMemSamples)) << Shown();
  // Only the offer to show the data just read.
  EXPECT_EQ(shown, std::vector<std::string>{LoadResString("deh_SwitchToCurData")}) << Shown();
  EXPECT_FALSE(Connection->InProcess());
  EXPECT_TRUE(logger->Violations().empty());

  // The user's rights take commands away; given back, the device commands follow the logger again.
  for (const char* name : {"IMenReadMem", "ReadMemButton", "OMenProtocol", "FMenPageSetup"})
    w->SetCommandEnabled(name, false);
  w->RequestUpdate();
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending; }));
  EXPECT_FALSE(w->Item("IMenReadMem")->Enabled());
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(w->Item("OMenProtocol")->Enabled());
  EXPECT_FALSE(w->Item("FMenPageSetup")->Enabled());
  EXPECT_TRUE(w->Item("IMenClearMem")->Enabled());
  for (const char* name : {"IMenReadMem", "ReadMemButton", "OMenProtocol"}) w->SetCommandEnabled(name, true);
  EXPECT_TRUE(w->Item("IMenReadMem")->Enabled());
  EXPECT_TRUE(button->Enabled());
  EXPECT_TRUE(w->Item("OMenProtocol")->Enabled());
  w->SetCommandEnabled("NoSuchItem", false);
}

// Closing the start of a memory read, with Escape or the title bar's close button, reads what is
// new in each slot: each from one second after its own last stored value. The slots' last values
// lie apart after a read of a logger whose slot 2 holds nothing new; each later logger holds other
// values at the times already stored (overwriting is permitted), so a slot read from before its
// own last value would show it.
TEST_F(MainWindow, ClosingTheStartOfAMemoryReadReadsEachSlotFromItsOwnLastValue) {
  sim.burst = true;  // the line's pace is no part of this road
  const std::time_t yesterday = std::time(nullptr) - 86400;
  std::tm local{};
  localtime_r(&yesterday, &local);
  const sim::DateTimeFields t0{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 8, 0, 0};
  const auto at = [&](int minutes) { return sim::SecondsToFields(sim::FieldsToSeconds(t0) + minutes * 60); };
  sim.start = t0;
  StartLogger("[Connection]\r\nComNumber=9\r\n[Data]\r\nPermitOverwrite=1\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ReadAllMemoryFromTheToolbar(w);
  TTv10Modul* module = Logger0();
  ASSERT_NE(module, nullptr) << Shown();
  // The time of a stored record, as StoredRecords writes it.
  const auto stamp = [](const sim::DateTimeFields& f) {
    return std::to_string(DateToDayNo(f.day, f.month, f.year)) + " " +
           std::to_string(TimeToSecs(static_cast<uint8_t>(f.hour), static_cast<uint8_t>(f.minute),
                                     static_cast<uint8_t>(f.second))) +
           " ";
  };
  const struct {
    const char* way;
    std::function<void()> close;
  } ways[] = {{"Escape", [] { UserKey(VK_ESCAPE); }},
              {"the title bar's close button", [] { EXPECT_TRUE(UserCloseModalWindow()); }}};
  int last = 110;  // minutes after t0 of both slots' last value
  for (int round = 1; round <= 2; ++round) {
    const auto& way = ways[round - 1];
    SCOPED_TRACE(way.way);
    int closed = 0;
    TDateTime proposed = 0;
    OnDialog = [&](TForm* f) {
      auto* d = dynamic_cast<TD72_SelStartDateTime*>(f);
      if (!d) return false;
      // Once the dialog stands with the keyboard's focus, as a user acts on it.
      if (f->ActiveControl() && !f->ActiveControl()->Focused()) return true;
      ++closed;
      proposed = d->GetDateTime();
      way.close();
      return true;
    };
    // A logger whose slot 1 holds an hour more, slot 2 nothing: slot 1 goes on alone.
    sim.channels = 1;
    sim.start = t0;
    sim.samples = (last + 60) / 10 + 1;
    StartLogger();
    const std::vector<std::string> before1 = StoredRecords(module->GetSubModul(1));
    const std::vector<std::string> before2 = StoredRecords(module->GetSubModul(2));
    UserClick(w->Button("ReadMemButton"));
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(Logger0(), module) << Shown();
    std::vector<std::string> slot1 = StoredRecords(module->GetSubModul(1));
    ASSERT_EQ(slot1.size(), before1.size() + 6) << Shown();
    EXPECT_TRUE(std::equal(before1.begin(), before1.end(), slot1.begin()));
    EXPECT_EQ(slot1[before1.size()].rfind(stamp(at(last + 10)), 0), 0u) << slot1[before1.size()];
    EXPECT_EQ(StoredRecords(module->GetSubModul(2)), before2);
    // Both slots go on for another hour from a logger that holds other values at the times
    // stored: slot 1 takes the hour after its own last value, slot 2 two hours.
    const int shift = 60 * round;
    sim.channels = -1;
    sim.start = at(-shift);
    sim.samples = (last + 120 + shift) / 10 + 1;
    StartLogger();
    closed = 0;
    UserClick(w->Button("ReadMemButton"));
    OnDialog = nullptr;
    EXPECT_EQ(closed, 1);
    // The dialog proposed the earlier of the two starts.
    EXPECT_NEAR(proposed, EncodeDate(t0.year, t0.month, t0.day) + (8 * 60 + last) / 1440.0 + 1.0 / 86400, 1e-6);
    const std::vector<std::string> after1 = StoredRecords(module->GetSubModul(1));
    const std::vector<std::string> after2 = StoredRecords(module->GetSubModul(2));
    ASSERT_EQ(after1.size(), slot1.size() + 6) << Shown();
    ASSERT_EQ(after2.size(), before2.size() + 12) << Shown();
    EXPECT_TRUE(std::equal(slot1.begin(), slot1.end(), after1.begin())) << "slot 1 was read from before its last value";
    EXPECT_TRUE(std::equal(before2.begin(), before2.end(), after2.begin()));
    EXPECT_EQ(after1[slot1.size()].rfind(stamp(at(last + 70)), 0), 0u) << after1[slot1.size()];
    EXPECT_EQ(after2[before2.size()].rfind(stamp(at(last + 10)), 0), 0u) << after2[before2.size()];
    last += 120;
  }
  EXPECT_FALSE(Connection->InProcess());
  EndProgram();
}

// The image of a logger with other names: its own and slot 2's.
sim::Bytes Renamed(const sim::SimConfig& config, const std::string& own, const std::string& slot2) {
  sim::Bytes image = config.BuildImage();
  for (const auto& [at, name] : {std::pair<size_t, std::string>{11, own}, {35, slot2}}) {
    std::fill_n(image.begin() + static_cast<long>(at), 12, 0);
    std::copy(name.begin(), name.end(), image.begin() + static_cast<long>(at));
  }
  return image;
}

// A logger whose names hold control characters: a line feed in its own, a carriage return in
// slot 2's.
sim::Bytes ControlCharacterNames(const sim::SimConfig& config) { return Renamed(config, "Ce\nllar", "Hu\rmid"); }

// The loggers' folders in a home, and any folder still being built there.
std::vector<std::string> LoggerFolders(const std::string& home) {
  std::vector<std::string> folders;
  for (const auto& e : std::filesystem::directory_iterator(home)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() && (name.starts_with("DL") || name.starts_with(".~"))) folders.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// Such a logger is read as any other: its memory goes into one module with its weekly files, the
// names taken with blanks, and nothing is said but the offer to show the data; a second read
// finds the same module.
TEST_F(MainWindow, ALoggerWithControlCharactersInItsNamesIsReadIntoOneModule) {
  sim.burst = true;  // the line's pace is no part of this road
  sim.image = ControlCharacterNames(sim);
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  for (int read = 1; read <= 2; ++read) {
    SCOPED_TRACE(read);
    shown.clear();
    ReadAllMemoryFromTheToolbar(w);
    ASSERT_EQ(DbShell->Root()->ChildCount(), 1) << Shown();
    TTv10Modul* module = Logger0();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->SName(), "Ce llar");
    ASSERT_NE(module->GetSubModul(2), nullptr);
    EXPECT_EQ(module->GetSubModul(2)->SName(), "Hu mid");
    for (int slot = 1; slot <= 2; ++slot)
      EXPECT_EQ(StoredRecords(module->GetSubModul(slot)).size(), static_cast<size_t>(kMemSamples)) << Shown();
    // Only the offer to show the data read, the first time.
    if (read == 1) {
      EXPECT_EQ(shown.size(), 1u) << Shown();
    }
    for (const std::string& m : shown) EXPECT_EQ(m, LoadResString("deh_SwitchToCurData")) << Shown();
  }
  EXPECT_EQ(DbShell->Root()->ChildCount(), 1);
  EXPECT_EQ(LoggerFolders(home.Path()), std::vector<std::string>{"DL001"});
  EndProgram();
}

// A known logger that now sends such a name keeps "EEPar.cfg" and Device.ini in step: both give
// the name with blanks, and the next start says nothing, nor writes anything of the logger's,
// also with its disk full.
TEST_F(MainWindow, AKnownLoggerThatNowSendsSuchANameKeepsItsFilesInStep) {
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n");
  ASSERT_NE(module, nullptr) << Shown();
  TQVMainFm* w = QVMainFm;
  ASSERT_EQ(module->SName(), "SIMLOG");
  const std::string dir = module->Dir(), slot_dir = module->GetSubModul(2)->Dir();
  // The same logger, its names changed elsewhere.
  sim.image = ControlCharacterNames(sim);
  StartLogger();
  shown.clear();
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
  EXPECT_TRUE(shown.empty()) << Shown();
  ASSERT_EQ(DbShell->Root()->ChildCount(), 1);
  EXPECT_EQ(module->SName(), "Ce llar");
  const auto name_in = [](const std::string& file) { return TIniFile2(file).ReadString("Device", "SName", ""); };
  EXPECT_EQ(name_in(dir + "Device.ini"), "Ce llar");
  EXPECT_EQ(name_in(slot_dir + "Device.ini"), "Hu mid");
  const std::vector<uint8_t> image = logger->Image();
  EXPECT_EQ(ReadFileBytes(dir + "EEPar.cfg"), std::string(image.begin(), image.end()));
  ASSERT_TRUE(UserChooseMenu(w->Item("FMenExit")));
  EndProgram();

  shown.clear();
  const test::FullDisk full(dir, 1);
  ASSERT_NE(StartProgram(), nullptr);
  Pump(3);
  module = Logger0();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->EEState(), eeRead);
  EXPECT_EQ(module->SName(), "Ce llar");
  EXPECT_EQ(module->GetSubModul(2)->SName(), "Hu mid");
  EXPECT_EQ(name_in(dir + "Device.ini"), "Ce llar");
  EXPECT_EQ(ReadFileBytes(dir + "EEPar.cfg").substr(11, 12), std::string("Ce llar\0\0\0\0\0", 12));
  ASSERT_TRUE(UserChooseMenu(QVMainFm->Item("FMenExit")));
  EndProgram();
  EXPECT_TRUE(shown.empty()) << Shown();
  EXPECT_EQ(full.Calls(), 0);
}

// A known logger that now sends other names, read from the menu while the disk fills up at any
// point of the read and stays full: its files keep the old names until a read can store all of
// the new ones, and the user learns in an error box which of its files and why, in the language in
// use. Once there is room, one read brings everything, with nothing left beside the files.
TEST_F(MainWindow, AKnownLoggerThatNowSendsOtherNamesKeepsItsFilesInStepOnADiskThatFillsUp) {
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  ASSERT_NE(module, nullptr) << Shown();
  const std::string dir = module->Dir();
  const struct {
    const char* locale;
    const char* own;
    const char* slot2;
  } languages[] = {{"1033", "Attic", "Damp"}, {"1031", "Cellar", "Wet"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.locale);
    EndProgram();
    TIniFile2(home.File("quarvel.INI")).WriteString("Language", "Locale", l.locale);
    ASSERT_NE(StartProgram(), nullptr);
    module = Logger0();
    ASSERT_NE(module, nullptr);
    const std::string own = module->SName(), slot2 = module->GetSubModul(2)->SName();
    const auto files = test::FilesBelow(dir);
    sim.image.reset();
    sim.image = Renamed(sim, l.own, l.slot2);
    StartLogger();
    int point = 1;
    for (;; ++point) {
      SCOPED_TRACE("full from call " + std::to_string(point));
      shown.clear();
      shown_types.clear();
      int refused = 0;
      {
        const test::FullDisk full(home.Path(), point);
        ASSERT_TRUE(UserChooseMenu(QVMainFm->Item("IMenReadCfg")));
        refused = full.Refused();
      }
      if (refused == 0) break;
      EXPECT_EQ(test::ChangedFiles(files, test::FilesBelow(dir)), std::vector<std::string>{});
      EXPECT_EQ(module->SName(), own);
      ASSERT_EQ(shown.size(), 1u) << Shown();
      EXPECT_EQ(shown_types, std::vector<TMsgDlgType>{TMsgDlgType::mtError}) << Shown();
      EXPECT_NE(shown[0].find(dir), std::string::npos) << Shown();
      EXPECT_EQ(shown[0].find(dir + ".~"), std::string::npos) << "a file the store makes beside them" << Shown();
      EXPECT_NE(shown[0].find(SystemErrorText(ENOSPC)), std::string::npos) << Shown();
      if (std::string(l.locale) == "1031") {
        for (const char* english : {"Stream write error", "Cannot ", "Unable to", "Not enough"})
          EXPECT_EQ(shown[0].find(english), std::string::npos) << Shown();
      }
      if (HasFailure()) break;
    }
    EXPECT_GT(point, 6);
    EXPECT_TRUE(shown.empty()) << Shown();
    const std::vector<uint8_t> image = logger->Image();
    EXPECT_EQ(ReadFileBytes(dir + "EEPar.cfg"), std::string(image.begin(), image.end()));
    const auto name_in = [](const std::string& file) { return TIniFile2(file).ReadString("Device", "SName", ""); };
    EXPECT_EQ(name_in(dir + "Device.ini"), l.own);
    EXPECT_EQ(name_in(module->GetSubModul(2)->Dir() + "Device.ini"), l.slot2);
    for (const std::string& change : test::ChangedFiles(files, test::FilesBelow(dir)))
      EXPECT_EQ(change.rfind("changed ", 0), 0u) << change;
  }
  EndProgram();
}

// A known logger, its memory read, whose slot 2 now reports another sensor (changed elsewhere) is
// read as before, from the toolbar and from the menu, without a word: the new sensor gets a slot
// folder of its own with the weekly files of what it logged since, slot 1 its new records,
// "EEPar.cfg" the new block. (The simulated logger sends its whole memory with the sensor it has
// now; the samples read before stay where they went.)
TEST_F(MainWindow, AKnownLoggerWithAnotherSensorIsReadAsBefore) {
  // The logger's clock is where the memory ends: an hour later it has logged six samples more.
  const int64_t now = static_cast<int64_t>((Now() - EncodeDate(2000, 1, 1)) * 86400) / 600 * 600;
  sim.clock = sim::SecondsToFields(now);
  constexpr int kLater = 6;
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  ASSERT_NE(module, nullptr) << Shown();
  TQVMainFm* w = QVMainFm;
  const std::string dir = module->Dir();
  // Its memory read once, so each slot's sensor has its data.
  ReadAllMemoryFromTheToolbar(w);
  ASSERT_EQ(StoredRecords(module->GetSubModul(2)).size(), static_cast<size_t>(kMemSamples)) << Shown();
  struct Read {
    const char* name;
    int type;  // slot 2's sensor now
    bool memory;
  } reads[] = {{"memory read", 5, true}, {"configuration read", 4, false}};
  for (const Read& read : reads) {
    SCOPED_TRACE(read.name);
    const std::string former = module->GetSubModul(2)->Dir();
    sim.slots[1].type = read.type;
    if (read.memory) {
      sim.clock = sim::SecondsToFields(now + kLater * 600);
      sim.samples = kMemSamples + kLater;
    }
    StartLogger();
    shown.clear();
    if (read.memory) {
      ReadAllMemoryFromTheToolbar(w);
      // The data logged since end after the window shown: the offer to show them is all it says.
      EXPECT_EQ(shown, std::vector<std::string>{LoadResString("deh_SwitchToCurData")}) << Shown();
    } else {
      ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
      EXPECT_TRUE(shown.empty()) << Shown();
    }
    ASSERT_EQ(Logger0(), module);
    auto* slot = dynamic_cast<TTv10SubModul*>(module->GetSubModul(2));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->SensorType, read.type);
    EXPECT_NE(slot->Dir(), former);
    EXPECT_EQ(slot->Dir().rfind(dir + "DL", 0), 0u) << slot->Dir();
    EXPECT_TRUE(std::filesystem::exists(slot->Dir() + "Device.ini"));
    const std::vector<uint8_t> image = logger->Image();
    EXPECT_EQ(ReadFileBytes(dir + "EEPar.cfg"), std::string(image.begin(), image.end()));
    if (read.memory) {
      EXPECT_EQ(StoredRecords(slot).size(), static_cast<size_t>(kLater)) << Shown();
      EXPECT_EQ(StoredRecords(module->GetSubModul(1)).size(), static_cast<size_t>(kMemSamples + kLater)) << Shown();
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      EXPECT_FALSE(e.path().filename().string().starts_with(".~")) << e.path();
  }
  EndProgram();
}

// A memory read whose weekly files cannot be written, on a full disk, says so once for the cause,
// naming the reason and the folders, and offers no data to show; once there is room, the next
// read stores every sample once and offers them.
TEST_F(MainWindow, AMemoryReadThatStoresNothingSaysWhyOnceAndOffersNothing) {
  // The logger is known, and the user stays where they were: an offer would show.
  Answer = [](const std::string&, TMsgDlgButtons buttons) { return static_cast<int>((buttons & mbNo) ? mrNo : mrOk); };
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  Answer = nullptr;
  ASSERT_NE(module, nullptr) << Shown();
  ASSERT_NE(DbShell->GetSelDevice(), module);
  TQVMainFm* w = QVMainFm;
  shown.clear();
  {
    const test::FullDisk full(module->Dir(), 1);
    ReadAllMemoryFromTheToolbar(w);
  }
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_NE(shown[0].find(LoadResString("dat_OutOfDisc")), std::string::npos) << Shown();
  for (int slot = 1; slot <= 2; ++slot) {
    EXPECT_NE(shown[0].find(module->GetSubModul(slot)->Dir()), std::string::npos) << Shown();
    EXPECT_TRUE(StoredRecords(module->GetSubModul(slot)).empty());
  }

  shown.clear();
  ReadAllMemoryFromTheToolbar(w);
  EXPECT_EQ(shown, std::vector<std::string>{LoadResString("deh_SwitchToCurData")}) << Shown();
  for (int slot = 1; slot <= 2; ++slot)
    EXPECT_EQ(StoredRecords(module->GetSubModul(slot)).size(), static_cast<size_t>(kMemSamples)) << Shown();
  EndProgram();
}

// A memory read on a disk that fills up at any point of it and stays full: whichever files it could
// not write, weekly files or a logger's settings, the box says the disk is full in one wording.
TEST_F(MainWindow, AMemoryReadOnADiskThatFillsUpSaysSoInOneWording) {
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  ASSERT_NE(module, nullptr) << Shown();
  TQVMainFm* w = QVMainFm;
  // The user stays where they were when a read offers its data.
  Answer = [](const std::string&, TMsgDlgButtons buttons) { return static_cast<int>((buttons & mbNo) ? mrNo : mrOk); };
  std::set<std::string> wordings;
  for (int point = 1;; ++point) {
    SCOPED_TRACE("full from call " + std::to_string(point));
    shown.clear();
    int refused = 0;
    {
      const test::FullDisk full(home.Path(), point);
      ReadAllMemoryFromTheToolbar(w);
      refused = full.Refused();
    }
    if (refused == 0) break;
    for (const std::string& full : {LoadResString("dat_OutOfDisc"), SystemErrorText(ENOSPC)})
      for (const std::string& m : shown)
        if (m.find(full) != std::string::npos) wordings.insert(full);
  }
  EXPECT_EQ(wordings.size(), 1u) << ::testing::PrintToString(wordings);
  Answer = nullptr;
  EndProgram();
}

// A disk that fills up at a point of a memory read of two weeks and stays full: the user sees one
// box, which names the read and each folder that holds what it read, whole or some of its weeks;
// the next read stores the rest, each sample once.
class MemoryReadOnAFullDisk : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    sim.SetKind(6);
    sim.samples = 9 * 24 * 6;
    sim.kinds = 1;
    // The user stays where they were when a read offers its data.
    Answer = [](const std::string&, TMsgDlgButtons buttons) {
      return static_cast<int>((buttons & mbNo) ? mrNo : mrOk);
    };
    TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
    ASSERT_NE(module, nullptr) << Shown();
    folder_ = module->Dir();
    EndProgram();
    std::filesystem::copy(folder_, saved_, std::filesystem::copy_options::recursive);
  }
  // The road of a disk full from the from_call-th call that needs room in the logger's folder, from
  // the logger as the program knew it before any read; hit tells whether the disk refused a call.
  void Road(int from_call, bool& hit) {
    SCOPED_TRACE("a disk full from call " + std::to_string(from_call));
    std::filesystem::remove_all(folder_);
    std::filesystem::copy(saved_, folder_, std::filesystem::copy_options::recursive);
    TQVMainFm* w = StartProgram();
    ASSERT_NE(w, nullptr);
    shown.clear();
    {
      const test::FullDisk full(folder_, from_call);
      ReadAllMemoryFromTheToolbar(w);
      hit = full.Refused() > 0;
    }
    if (hit) {
      ASSERT_EQ(shown.size(), 1u) << Shown();
      EXPECT_EQ(shown[0].rfind(LoadResString("deh_ReadMemory"), 0), 0u) << Shown();
      const std::string saved_word = LoadResString("deh_SavedF").substr(0, LoadResString("deh_SavedF").find('%'));
      const size_t at = shown[0].find(saved_word);
      const std::string stored = at == std::string::npos ? "" : shown[0].substr(at);
      for (int slot = 1; slot <= 4; ++slot) {
        const std::string dir = Logger0()->GetSubModul(slot)->Dir();
        const std::string name = dir.substr(folder_.size() - 6, dir.size() - (folder_.size() - 6) - 1);
        EXPECT_EQ(stored.find(name) != std::string::npos, !StoredRecords(Logger0()->GetSubModul(slot)).empty())
            << name << Shown();
      }
    }
    // Nothing is lost: the next read stores everything, each sample once.
    shown.clear();
    ReadAllMemoryFromTheToolbar(w);
    for (int slot = 1; slot <= 4; ++slot)
      EXPECT_EQ(StoredRecords(Logger0()->GetSubModul(slot)).size(), static_cast<size_t>(sim.samples)) << Shown();
    EndProgram();
  }

  std::string folder_;
  const std::string saved_ = home.Path() + "saved-logger";
};

class MemoryReadOnAFullDiskFrom : public MemoryReadOnAFullDisk, public ::testing::WithParamInterface<int> {};

TEST_P(MemoryReadOnAFullDiskFrom, ShowsOneBoxThatSaysWhatWasStored) {
  bool hit = false;
  Road(GetParam(), hit);
  EXPECT_TRUE(hit) << "the read makes fewer calls now than this point: choose it anew";
}

// Points spread over the read, where two weeks' data end in the first folder, then in the
// second, and so on: its first call (nothing stored), the first folder's weeks, two whole folders,
// and the logger's own settings file at the end (every folder whole). Every fourth point runs on
// request.
INSTANTIATE_TEST_SUITE_P(MainWindow, MemoryReadOnAFullDiskFrom, ::testing::Values(1, 17, 37, 65),
                         [](const ::testing::TestParamInfo<int>& info) { return "Call" + std::to_string(info.param); });

// QV_FULL_DISK_SWEEP=1: every fourth call of the read, until the read needs no more.
TEST_F(MemoryReadOnAFullDisk, EveryFourthCallOnRequest) {
  if (!std::getenv("QV_FULL_DISK_SWEEP")) GTEST_SKIP() << "QV_FULL_DISK_SWEEP=1 walks every fourth call of the read";
  int roads = 0;
  for (int from_call = 1;; from_call += 4) {
    bool hit = false;
    Road(from_call, hit);
    if (!hit || HasFailure()) break;
    ++roads;
  }
  EXPECT_GT(roads, 5);
}

// A read whose data cannot be stored, into weeks that hold data already, on a full disk or in
// sensor folders that refuse writes: the box names the cause as it is (no space, or the system's
// own reason) and the audit trail gets no "read" event; a read that stores its data gets one.
TEST_F(MainWindow, AReadThatCouldNotStoreItsDataSaysWhyAndIsNotRecordedAsRead) {
  Answer = [](const std::string&, TMsgDlgButtons buttons) { return static_cast<int>((buttons & mbNo) ? mrNo : mrOk); };
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  Answer = nullptr;
  ASSERT_NE(module, nullptr) << Shown();
  ASSERT_NE(AuditTrail, nullptr);
  const auto reads = [&] {
    AuditTrail->LoadSince(0);
    const TDY_AuditEventList events = AuditTrail->Events();
    std::vector<std::string> out;
    for (int i = 0; i < events.Count(); ++i)
      if (events.Get(i).Kind == TDY_AuditEventKind::DeviceData) out.push_back(events.Get(i).Subject);
    return out;
  };
  // Each sensor's folder holds a record of the night before the logger's first sample already: the
  // read's records are merged into its data (also when the test runs just after midnight).
  TDtStamp night{};
  DateTimeToDtStamp(night, Now() - (sim.samples * sim.interval + 60) / 1440.0);
  for (int slot = 1; slot <= 2; ++slot) {
    TTavra2GSubMod* sub = module->GetSubModul(slot);
    TDtRecord rec(sub->Channels()->ValueCount());
    TKwData kw(sub->Dir(), sub->Channels(), &rec);
    kw.NoIdent = true;
    ASSERT_EQ(kw.NewBuffer(), drDone);
    rec.Date = night.Date;
    rec.Time = 1;  // off the logger's minutes: a record of its own
    for (int i = 0; i < rec.ValueCount(); ++i) rec.SetValues(i, 1.0);
    {
      TDataLock lock(kw);
      kw.InsertRecord(rec);
    }
    ASSERT_EQ(kw.Flush(), drDone);
    ASSERT_EQ(StoredRecords(sub).size(), 1u);
  }
  TQVMainFm* w = QVMainFm;
  for (const bool full_disk : {true, false}) {
    SCOPED_TRACE(full_disk ? "full disk" : "read-only sensor folders");
    shown.clear();
    {
      std::optional<test::FullDisk> full;
      std::optional<test::ReadOnlyFolder> locked[2];
      if (full_disk) {
        full.emplace(module->Dir(), 1);
      } else {
        for (int slot = 1; slot <= 2; ++slot)
          ASSERT_TRUE(locked[slot - 1].emplace(module->GetSubModul(slot)->Dir()).Refuses());
      }
      ReadAllMemoryFromTheToolbar(w);
    }
    ASSERT_EQ(shown.size(), 1u) << Shown();
    if (full_disk) {
      EXPECT_NE(shown[0].find(LoadResString("dat_OutOfDisc")), std::string::npos) << Shown();
    } else {
      EXPECT_NE(shown[0].find(SystemErrorText(EACCES)), std::string::npos) << Shown();
      EXPECT_EQ(shown[0].find(LoadResString("dat_OutOfDisc")), std::string::npos) << Shown();
    }
    for (int slot = 1; slot <= 2; ++slot) {
      EXPECT_NE(shown[0].find(module->GetSubModul(slot)->Dir()), std::string::npos) << Shown();
      EXPECT_EQ(StoredRecords(module->GetSubModul(slot)).size(), 1u);
    }
    EXPECT_EQ(reads(), std::vector<std::string>{});
  }

  shown.clear();
  ReadAllMemoryFromTheToolbar(w);
  EXPECT_EQ(shown, std::vector<std::string>{LoadResString("deh_SwitchToCurData")}) << Shown();
  for (int slot = 1; slot <= 2; ++slot)
    EXPECT_EQ(StoredRecords(module->GetSubModul(slot)).size(), static_cast<size_t>(kMemSamples) + 1) << Shown();
  EXPECT_EQ(reads(), std::vector<std::string>{std::to_string(module->Kennung())});
  EndProgram();
}

// A first read of a logger's memory whose logger cannot be stored, on a full disk or in a home
// that refuses writes, leaves no module and says which file and why, apart from the abort line;
// once the disk takes it, the next read stores the logger in exactly one module.
TEST_F(MainWindow, AFirstReadThatCannotBeStoredLeavesNoModule) {
  sim.burst = true;  // the line's pace is no part of this road
  // No trace file: it would be written into the same home when the line closes.
  StartLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  for (const bool full_disk : {true, false}) {
    SCOPED_TRACE(full_disk ? "full disk" : "read-only home");
    shown.clear();
    {
      std::optional<test::FileSizeLimit> full;
      std::optional<test::ReadOnlyFolder> locked;
      if (full_disk)
        full.emplace(200);  // no Device.ini fits
      else
        ASSERT_TRUE(locked.emplace(home.Path()).Refuses());
      ReadAllMemoryFromTheToolbar(w);
    }
    EXPECT_EQ(DbShell->Root()->ChildCount(), 0) << Shown();
    EXPECT_EQ(LoggerFolders(home.Path()), std::vector<std::string>{});
    ASSERT_FALSE(shown.empty()) << Shown();
    EXPECT_NE(shown[0].find(home.Path() + "DL001"), std::string::npos) << Shown();
    // The reason in the program's words, in one box that ends with the read the user started.
    const int err = full_disk ? EFBIG : EACCES;
    const std::string aborted = "\r\n" + Format(LoadResString("prt_AbortProtPlainF"), LoadResString("deh_ReadMemory"));
    EXPECT_NE(shown[0].find(SystemErrorText(err) + aborted), std::string::npos) << Shown();
    EXPECT_EQ(shown.size(), 1u) << Shown();
  }
  shown.clear();
  ReadAllMemoryFromTheToolbar(w);
  ASSERT_EQ(DbShell->Root()->ChildCount(), 1) << Shown();
  EXPECT_EQ(LoggerFolders(home.Path()), std::vector<std::string>{"DL001"});
  EXPECT_EQ(StoredRecords(Logger0()->GetSubModul(1)).size(), static_cast<size_t>(kMemSamples)) << Shown();
  EXPECT_EQ(shown, std::vector<std::string>{LoadResString("deh_SwitchToCurData")}) << Shown();
  EndProgram();
}

// A read of the newest data that finds nothing new tells the user so. Both with a logger that
// sends no block then and with one that always sends at least one (empty) block.
class NothingNewer : public MainWindow, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    if (GetParam()) sim.faults.block_count = 1;
  }
  // How often the user was told so; the program's language is loaded at its start.
  int SaidNothingNewer() const {
    const std::string format = LoadResString("deh_NoNewerDataF");
    const std::string nothing_newer = format.substr(0, format.find("%s"));
    return static_cast<int>(
        std::count_if(shown.begin(), shown.end(), [&](const std::string& m) { return m.starts_with(nothing_newer); }));
  }
  // Reads the memory from the toolbar: all of it, or from the proposed start.
  void ReadMemory(bool all) {
    OnDialog = [all](TForm* f) {
      auto* d = dynamic_cast<TD72_SelStartDateTime*>(f);
      if (!d) return false;
      if (all) UserClick(d->ReadAllData);
      UserClick(d->OKBtn);
      return true;
    };
    shown.clear();
    UserClick(QVMainFm->Button("ReadMemButton"));
    OnDialog = nullptr;
  }
};

// A second read from the proposed start right after a first one.
TEST_P(NothingNewer, ASecondReadRightAfterTheFirstSaysSo) {
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  ASSERT_NE(StartProgram(), nullptr);
  ReadMemory(true);
  ASSERT_NE(Logger0(), nullptr) << Shown();
  const std::vector<std::string> first = StoredRecords(Logger0()->GetSubModul(1));
  ASSERT_EQ(first.size(), static_cast<size_t>(kMemSamples)) << Shown();
  EXPECT_EQ(SaidNothingNewer(), 0) << Shown();
  ReadMemory(false);
  EXPECT_EQ(SaidNothingNewer(), 1) << Shown();
  EXPECT_EQ(StoredRecords(Logger0()->GetSubModul(1)), first);
  EndProgram();
}

// A first read from the proposed start of a logger new to the program, whose samples all lie
// before this week: its memory ends a month ago.
TEST_P(NothingNewer, AFirstReadOfALoggerWhoseSamplesEndedAMonthAgoSaysSo) {
  const std::time_t month_ago = std::time(nullptr) - 30 * 86400;
  std::tm local{};
  localtime_r(&month_ago, &local);
  sim.start = sim::DateTimeFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 8, 0, 0};
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  ASSERT_NE(StartProgram(), nullptr);
  ReadMemory(false);
  ASSERT_NE(Logger0(), nullptr) << Shown();
  EXPECT_EQ(SaidNothingNewer(), 1) << Shown();
  EXPECT_TRUE(StoredRecords(Logger0()->GetSubModul(1)).empty());
  EndProgram();
}

INSTANTIATE_TEST_SUITE_P(MainWindow, NothingNewer, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "ALoggerThatAlwaysSendsABlock" : "ALoggerThatSendsNoBlock");
});

// Deleting a device from the menu offers the deletable devices in the selection dialog and
// deletes the one chosen.
TEST_F(MainWindow, DeleteDeviceOffersTheDevicesAndDeletesTheChosenOne) {
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
  ASSERT_NE(Logger0(), nullptr) << Shown();
  int offered = -1;
  OnDialog = [&](TForm* f) {
    auto* d = dynamic_cast<TD20_SelectDlg*>(f);
    if (!d) return false;
    auto* list = dynamic_cast<TStyListBox*>(d->ChoiceControl());
    EXPECT_NE(list, nullptr);
    if (list) {
      Application->ProcessMessages();  // the user clicks once the dialog stands
      offered = list->Count();
      EXPECT_TRUE(test::ClickListEntry(list, 0));
    }
    UserClick(d->OKBtn);
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenDelDevice")));
  OnDialog = nullptr;
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(Logger0(), nullptr) << Shown();
}

// Setting the clock of a logger the home does not know yet: its configuration read adds it to
// the tree, and the clock is then set once on the same line, whatever the answer to the offer
// to switch to it.
TEST_F(MainWindow, TheClockOfANewLoggerIsSetOnce) {
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  const struct {
    int kind;
    int id;
    int answer;
  } cases[] = {{5, 0x2345, mrYes}, {6, 0x2346, mrNo}};
  int loggers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    sim = sim::SimConfig();
    sim.SetKind(c.kind);
    sim.id = c.id;
    sim.burst = true;
    StartLogger();
    shown.clear();
    Answer = [&](const std::string&, TMsgDlgButtons buttons) {
      if (buttons & mbYes) return c.answer;
      return static_cast<int>(mrOk);
    };
    ASSERT_TRUE(UserChooseMenu(w->Item("IMenSyncClock")));
    Answer = nullptr;
    ASSERT_EQ(DbShell->Root()->ChildCount(), ++loggers) << Shown();
    auto* module = dynamic_cast<TTv10Modul*>(DbShell->Root()->GetChild(loggers - 1));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Kennung(), c.id);
    const std::vector<std::string> requests = logger->Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "&T"), 1) << Shown();
    EXPECT_EQ(shown, std::vector<std::string>{Format(LoadResString("deh_SwitchToCurDevF"), module->Name())}) << Shown();
    EXPECT_EQ(DbShell->GetSelDevice() == module, c.answer == mrYes);
    EXPECT_FALSE(Connection->InProcess());
    EXPECT_TRUE(logger->Violations().empty());
  }
}

// The device change that a command causes (its new logger joins the tree) takes effect when the
// command ends: the line of a sampling logger, which its read would keep open, closes then; the
// recorder that adds its logger keeps the line it samples on.
TEST_F(MainWindow, ADeviceChangeDuringACommandTakesEffectWhenItEnds) {
  UseSamplingLogger();
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  Answer = [](const std::string&, TMsgDlgButtons buttons) { return static_cast<int>((buttons & mbNo) ? mrNo : mrOk); };
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
  ASSERT_NE(Logger0(), nullptr) << Shown();
  EXPECT_EQ(shown, std::vector<std::string>{Format(LoadResString("deh_SwitchToCurDevF"), Logger0()->Name())});
  EXPECT_FALSE(Connection->InProcess());

  sim.id = 0x3457;
  StartLogger();
  Answer = nullptr;
  UserClick(w->Button("RecorderBtn"));
  ASSERT_TRUE(Recorder->Running()) << Shown();
  ASSERT_EQ(DbShell->Root()->ChildCount(), 2);
  EXPECT_TRUE(Connection->InProcess());
  Recorder->Stop();
}

// A sampling logger read from the menu and switched to; the recorder started from the toolbar
// right after shows its battery note while the switch rebuilds the logger's pages, and the
// window takes the mouse afterwards.
TEST_F(MainWindow, RecordingStartsRightAfterASwitchToTheLoggerJustRead) {
  UseRealMessageBoxes();
  // Long enough for the rebuild that the switch asks for (a tenth of a second later) to come
  // while a note is open.
  ReadBoxesFor(300);
  LeapOverRecorderWaits();
  UseSamplingLogger();
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(shown[0], Format(LoadResString("deh_SwitchToCurDevF"), "Logger_1"));
  TTv10Modul* sampler = Logger0();
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(DbShell->GetSelDevice(), sampler);
  TSpeedButton* rec = w->Button("RecorderBtn");
  ASSERT_TRUE(UserChooseMenu(w->Item("IRMenStartStop")));
  ASSERT_EQ(shown.size(), 2u) << Shown();
  EXPECT_EQ(shown[1], LoadResString("rcd_BatteryWarning"));
  ASSERT_TRUE(Recorder->Running()) << Shown();
  const int taken = Recorder->SamplesTaken();
  // The pointer moves over the toolbar and the page, and rests now and then long enough for a
  // hint to show (the program's hint pause, shortened here).
  Application->HintPause = 50;
  for (int i = 0; i < 12; ++i) {
    UserMove(w->ToolBar, {5 + 20 * (i % 10), 8});
    UserMove(w->Book(), {40 + 30 * i, 60 + 20 * i});
    const auto rest = std::chrono::steady_clock::now() + std::chrono::milliseconds(i % 3 == 0 ? 150 : 50);
    while (std::chrono::steady_clock::now() < rest) Pump(1, 10);
  }
  ASSERT_TRUE(PumpUntil([&] { return Recorder->SamplesTaken() >= taken + 2; })) << Shown();
  UserClick(rec);
  ASSERT_TRUE(PumpUntil([&] { return !Recorder->Running(); }));
  EndProgram();
}

// The user opens Device > Recorder while the recorder runs: the recorder and its samples change
// the state of the window's items under the open menu (the deferred update, the navigator's
// commands), and the menu stays open; Stop, chosen there, stops the recorder. The program's own loop runs
// meanwhile, so that what it frees later is freed as it is in use.
TEST_F(MainWindow, AMenuOpenWhileTheRecorderRunsStaysOpen) {
  LeapOverRecorderWaits();
  UseSamplingLogger();
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
  ASSERT_NE(Logger0(), nullptr) << Shown();
  ASSERT_TRUE(UserChooseMenu(w->Item("IRMenStartStop")));
  ASSERT_TRUE(Recorder->Running()) << Shown();
  ASSERT_TRUE(UserOpenMenu(w->Item("IMenRecorder")));
  const int taken = Recorder->SamplesTaken();
  const std::string stop = w->Item("IRMenStartStop")->Caption();
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<TShownMenuEntry> entries;
  bool open = false, chosen = false;
  TTimer look(nullptr);
  look.SetInterval(10);
  look.OnTimer = [&](TComponent*) {
    open = OpenMenuEntries(entries);
    if (open && Recorder->SamplesTaken() < taken + 2 && std::chrono::steady_clock::now() < bound) return;
    look.SetEnabled(false);
    chosen = open && UserChoosePopupItem(stop);
    Application->Terminate();
  };
  const bool show_main = Application->ShowMainForm;
  Application->ShowMainForm = false;  // the archive window stays hidden
  Application->Run();
  Application->ShowMainForm = show_main;
  Application->ClearTerminated();
  EXPECT_TRUE(open) << "the menu closed after " << Recorder->SamplesTaken() - taken << " samples";
  EXPECT_GE(Recorder->SamplesTaken(), taken + 2);
  EXPECT_TRUE(chosen);
  if (!chosen) UserClick(w->Button("RecorderBtn"));
  ASSERT_TRUE(PumpUntil([&] { return !Recorder->Running(); }));
  EndProgram();
}

// Automatic scrolling from a view on an old day: the program with the memory of a logger whose
// clock stood in 2024 read, and Edit > Newest data showing that day.
class AutoScroll : public MainWindow {
protected:
  TQVMainFm* StartOnAnOldDay() {
    LeapOverRecorderWaits();
    sim.start = sim::DateTimeFields{2024, 3, 14, 8, 0, 0};
    StartLogger("[Connection]\r\nComNumber=9\r\n");
    TQVMainFm* w = StartProgram();
    if (!w) return nullptr;
    OnDialog = [&](TForm* f) {
      auto* d = dynamic_cast<TD72_SelStartDateTime*>(f);
      if (!d) return false;
      if (!d->ReadAllData->Checked()) UserClick(d->ReadAllData);
      UserClick(d->OKBtn);
      return true;
    };
    UserClick(w->Button("ReadMemButton"));
    OnDialog = nullptr;
    EXPECT_NE(Logger0(), nullptr) << Shown();
    nav = dynamic_cast<TDtNavigator*>(DtNavigator);
    EXPECT_NE(nav, nullptr);
    ShowNewestData(w);
    return Logger0() && nav ? w : nullptr;
  }
  // Edit > Newest data: a day of 2024.
  void ShowNewestData(TQVMainFm* w) {
    ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->Item("EMenLast")->Enabled(); }));
    ASSERT_TRUE(UserChooseMenu(w->Item("EMenLast")));
    Pump(3);
    uint16_t day = 0, month = 0, year = 0;
    DayNoToDate(nav->Dt1Start.Date, day, month, year);
    EXPECT_EQ(year, 2024);
  }
  // A logger that samples every second takes the adapter's place and is switched to; then
  // Device > Recorder > Scroll automatically.
  void SwitchToASamplerScrollingAutomatically(TQVMainFm* w) {
    UseSamplingLogger();
    StartLogger();
    ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
    ASSERT_EQ(DbShell->Root()->ChildCount(), 2) << Shown();
    sampler = dynamic_cast<TTv10Modul*>(DbShell->Root()->GetChild(1));
    ASSERT_NE(sampler, nullptr);
    ASSERT_EQ(DbShell->GetSelDevice(), sampler);
    ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->Item("IRMenAutoScroll")->Enabled(); }));
    ASSERT_TRUE(UserChooseMenu(w->Item("IRMenAutoScroll")));
    EXPECT_TRUE(Recorder->AutoScroll());
    ASSERT_TRUE(AutoPage() && AutoPage()->TableVO() && !AutoPage()->DiagramList().empty());
    table = dynamic_cast<TValTable*>(AutoPage()->TableVO());
    plot = dynamic_cast<TDtPlotVO*>(AutoPage()->DiagramList()[0]);
    ASSERT_TRUE(table && plot);
  }
  // The view holds the newest recorded sample (one that the worker took meanwhile and the view
  // has not followed yet may lie just past it), the automatic page's table shows the view's day,
  // and both its table and its plot show samples.
  void ShowsTheRecording() {
    auto* data = dynamic_cast<TDtData*>(sampler->GetSubModul(1)->Data());
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !nav->UpdatePending() && !table->ReloadPending(); }));
    TDtStamp newest;
    {
      TDataLock lock(*data);
      newest = data->GetNewestDt();
    }
    SCOPED_TRACE("newest sample " + std::to_string(newest.Date) + " " + std::to_string(newest.Time) + ", view " +
                 std::to_string(nav->Dt1Start.Date) + " " + std::to_string(nav->Dt1Start.Time) + " to " +
                 std::to_string(nav->Dt1Stop.Date) + " " + std::to_string(nav->Dt1Stop.Time));
    EXPECT_TRUE(DtStampLaterOrEqual(newest, nav->Dt1Start));
    EXPECT_LT(DtStampDiffSecs(nav->Dt1Stop, newest), 60);
    EXPECT_TRUE(nav->Dt2Start.Date >= nav->Dt1Start.Date && nav->Dt2Start.Date <= nav->Dt1Stop.Date);
    EXPECT_EQ(table->Day(), nav->Dt2Start.Date);
    int rows = 0;
    for (int r = table->Grid()->FixedRows(); r < table->Grid()->RowCount(); ++r)
      rows += !table->Grid()->Cells(0, r).empty();
    EXPECT_GT(rows, 0);
    EXPECT_GT(CurvePixels(plot), 0);
  }
  void StopTheRecorder(TQVMainFm* w) {
    UserClick(w->Button("RecorderBtn"));
    ASSERT_TRUE(PumpUntil([&] { return !Recorder->Running(); }));
  }

  TDtNavigator* nav = nullptr;
  TTv10Modul* sampler = nullptr;
  TValTable* table = nullptr;
  TDtPlotVO* plot = nullptr;
};

// Automatic scrolling switched on while the view shows an old day, after that day's table was
// printed: starting the recorder brings the plots and the table to the samples it records, and
// every sample keeps them there.
TEST_F(AutoScroll, BringsAnOldViewToTheRecording) {
  TQVMainFm* w = StartOnAnOldDay();
  ASSERT_NE(w, nullptr);

  // The table is clicked and printed through File > Print, then with the toolbar's button.
  ASSERT_TRUE(AutoPage() && AutoPage()->TableVO());
  auto* old_table = dynamic_cast<TTableVO*>(AutoPage()->TableVO());
  ASSERT_NE(old_table, nullptr);
  UserClick(old_table->Grid(), {old_table->Grid()->Width() / 3, old_table->Grid()->Height() / 2});
  ASSERT_EQ(Selector->SelObj(), old_table);
  SetCommonDialogUser([](TCommonDialog&, TCommonDialogWindow&) { return true; });
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->Item("FPMenPrintVo")->Enabled(); }));
  Printer().SetOutputFile(home.File("menu.pdf"));
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
  Printer().SetOutputFile(home.File("button.pdf"));
  UserClick(w->Button("PrintVoBtn"));
  Printer().SetOutputFile("");
  SetCommonDialogUser(nullptr);
  EXPECT_TRUE(std::filesystem::exists(home.File("menu.pdf")));
  EXPECT_TRUE(std::filesystem::exists(home.File("button.pdf")));

  SwitchToASamplerScrollingAutomatically(w);
  ASSERT_TRUE(UserChooseMenu(w->Item("IRMenStartStop")));
  ASSERT_TRUE(Recorder->Running()) << Shown();
  // The view is the recorder's now: the navigator and the device choice stay off.
  ASSERT_TRUE(PumpUntil([&] { return !nav->UpdatePending(); }));
  EXPECT_FALSE(w->Button("SStepRightBtn")->Enabled());
  EXPECT_FALSE(w->DeviceComboB->Enabled());
  // From the first sample on, as from every one after it.
  for (const int more : {1, 2}) {
    SCOPED_TRACE(more == 1 ? "the first sample" : "later samples");
    const int taken = Recorder->SamplesTaken();
    ASSERT_TRUE(PumpUntil([&] { return Recorder->SamplesTaken() >= taken + more; })) << Shown();
    ShowsTheRecording();
  }
  StopTheRecorder(w);
  EndProgram();
}

// From an old day on a page of the user's own whose plot shows the first logger: the newest data
// the view knows is that logger's, and the recorder's first sample takes it to the recording.
TEST_F(AutoScroll, BringsAnOldViewOfAnotherLoggerToTheRecording) {
  TQVMainFm* w = StartOnAnOldDay();
  ASSERT_NE(w, nullptr);
  SwitchToASamplerScrollingAutomatically(w);
  AddPlotAndTablePage(w);
  auto* own = dynamic_cast<TDtPlotVO*>(UserPage()->DiagramList()[0]);
  ASSERT_NE(own, nullptr);
  TTavra2GSubMod* first = Logger0()->GetSubModul(1);
  for (int v = 0; v < first->Channels()->ValueCount(); ++v)
    ASSERT_TRUE(own->AddGlobChan(first->Data(), first->Channels()->GetValueChannel(v)));
  ShowNewestData(w);
  ASSERT_TRUE(UserChooseMenu(w->Item("IRMenStartStop")));
  ASSERT_TRUE(Recorder->Running()) << Shown();
  const int before = Recorder->SamplesTaken();
  ASSERT_TRUE(PumpUntil([&] { return Recorder->SamplesTaken() > before; })) << Shown();
  ClickPageTab(AutoPage()->PageIndex);
  ShowsTheRecording();
  StopTheRecorder(w);
  EndProgram();
}

TEST_F(MainWindow, EveryNamedItemIsBound) {
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string> bound = w->BoundNames();
  const std::set<std::string> names(bound.begin(), bound.end());
  EXPECT_EQ(names.size(), bound.size());  // each once
  // Automatic backup is not part of the program yet: its item stays unbound.
  EXPECT_EQ(names,
            (std::set<std::string>{
                "DeviceComboB",   "FMenSelDev",     "BStepLeftBtn", "SStepLeftBtn",  "SStepRightBtn", "BStepRightBtn",
                "ZoomButton",     "UnzoomButton",   "LastButton",   "EditDtBtn",     "EMenBStepLeft", "EMenSStepLeft",
                "EMenSStepRight", "EMenBStepRight", "EMenZoom",     "EMenUnZoom",    "EMenLast",      "EMenEditDt",
                "EMenMonitor",    "VMenMonitor",    "EMenVO",       "VMenVO",        "FPMenPrintVo",  "EMenAddMonitor",
                "EMenLoadMon",    "MonButton1",     "MonButton2",   "DelVObjButton", "PrintVoBtn",    "IMenComm",
                "IMenDevType",    "IMenReadMem",    "IMenClearMem", "IMenReadCfg",   "IMenSyncClock", "IMenRecorder",
                "RecorderBtn",    "AutoScrollBtn",  "OMenExport",   "ExportBtn"}));
  // The controllers took their items over.
  EXPECT_NE(w->Button("ZoomButton")->OnClick, nullptr);
  EXPECT_NE(w->Item("IMenComm")->OnClick, nullptr);
  EXPECT_NE(w->Item("IMenReadMem")->OnClick, nullptr);
  EXPECT_NE(w->Item("IRMenStartStop")->OnClick, nullptr);
  EXPECT_NE(w->Item("OMenExport")->OnClick, nullptr);
  EXPECT_NE(w->Button("ExportBtn")->OnClick, nullptr);
  EXPECT_FALSE(w->Item("FMenSelDev")->Enabled());  // no device yet
  // The page layout exists with the window and its menu item opens the layout dialog.
  EXPECT_NE(PrintLayout, nullptr);
  EXPECT_TRUE(w->Item("FMenPageSetup")->Enabled());
  EXPECT_NE(w->Item("FMenPageSetup")->OnClick, nullptr);
}

// The phone book opens from the device menu; an entry made there with the mouse and the
// keyboard is still in the book after a restart.
TEST_F(MainWindow, ThePhoneBookItemOpensTheBookAndItsEntriesAreKept) {
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  bool added = false, closed = false;
  OnDialog = [&](TForm* f) {
    if (auto* entry = dynamic_cast<TD28_EditPhoneNr*>(f)) {
      UserRetype(entry->NameEdit, "Field station");
      UserRetype(entry->NumberEdit, "+49 30 1234");
      UserClick(entry->OKBtn);
      added = true;
    } else if (auto* book = dynamic_cast<TD27_EdPhoneBook*>(f)) {
      EXPECT_EQ(book->Text(), LoadResString("d27_EdPhoneBook"));
      if (!added) {
        UserClick(book->NewBtn);
      } else {
        closed = true;
        UserClick(book->OKBtn);
      }
    } else {
      return false;
    }
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenPhoneBook")));
  EXPECT_TRUE(closed);
  EndProgram();
  OnDialog = nullptr;

  ASSERT_NE(StartProgram(), nullptr);
  ASSERT_NE(PhoneBook, nullptr);
  ASSERT_EQ(PhoneBook->Count(), 1);
  EXPECT_EQ(PhoneBook->Entry(0)->Name, "Field station");
  EXPECT_EQ(PhoneBook->Entry(0)->Number, "+49 30 1234");
  EXPECT_EQ(PhoneBook->SelID, PhoneBook->Entry(0)->Id);
}

// The first start after an update takes the pages of the older registry profile and stores
// them; without any there, the stored pages come back and their file is left alone.
TEST_F(MainWindow, AnUpdateStartImportsTheOlderProfilesPagesOrKeepsTheStoredOnes) {
  const std::string stored =
      "[SessionMonitors]\r\nCount=1\r\n[SessionMonitors/Monitor0]\r\nClassName=TDDTMonitor\r\nGroupIndex=100\r\n"
      "CustomTitle=Stored\r\nDiagramCount=1\r\n[SessionMonitors/Monitor0/Diagram0]\r\nClassName=TDtPlotVO\r\n";
  for (const bool with_profile : {false, true}) {
    home.Write("quarvel.INI", "[Main]\r\nDoUpdate=1\r\n");
    home.Write("Monitors.ini", stored);
    std::filesystem::remove(home.File("Registry.ini"));
    TQVMainFm* w = StartProgram();
    ASSERT_NE(w, nullptr);
    if (with_profile) {
      // The key is known once the program runs; the import happens on the next start.
      const std::string key = RegistryKey.substr(RegistryKey.find_first_not_of('\\'));
      EndProgram();
      home.Write("quarvel.INI", "[Main]\r\nDoUpdate=1\r\n");
      home.Write("Monitors.ini", stored);
      home.Write("Registry.ini", "[" + key + "\\Profile\\SessionMonitors]\r\nCount=1\r\n[" + key +
                                     "\\Profile\\SessionMonitors\\Monitor0]\r\nClassName=TDDTMonitor\r\n"
                                     "GroupIndex=100\r\nCustomTitle=Imported\r\nDiagramCount=1\r\n[" +
                                     key +
                                     "\\Profile\\SessionMonitors\\Monitor0\\Diagram0]\r\nClassName=TDtPlotVO\r\n");
      w = StartProgram();
      ASSERT_NE(w, nullptr);
    }
    ASSERT_NE(Page(0), nullptr);
    EXPECT_EQ(Page(0)->GetTitle(), with_profile ? "Imported" : "Stored");
    const std::string file = home.Read("Monitors.ini");
    if (with_profile)
      EXPECT_NE(file.find("Imported"), std::string::npos);
    else
      EXPECT_EQ(file, stored);
    EndProgram();
  }
}

// Stored pages without a group of their own (the key missing, or no number from 0 to 999) are
// skipped at the start and set aside, as they stand, in a file of their own; the user is told so
// in the program's language, with that file and the pages. The session's pages are saved as usual:
// a change the user makes is there at the next start, which neither shows the box again nor loses
// the pages set aside. The start's log-on comes first; the box shows once the logger window
// stands, never under or over the log-on, where it would be answered or hidden unread.
TEST_F(MainWindow, StoredPagesThatCannotBeRestoredAreSetAsideAndTheSessionIsSaved) {
  // The skipped pages with the lines of their own: a comment, a line without its CR.
  const std::string missing =
      "[SessionMonitors/Monitor0]\r\nClassName=TDDTMonitor\r\nCustomTitle=Missing\r\nDiagramCount=1\r\n"
      "[SessionMonitors/Monitor0/Diagram0]\r\nClassName=TDtPlotVO\r\nCustomTitle=Lost plot\r\n";
  const std::string good =
      "[SessionMonitors/Monitor1]\r\nClassName=TDDTMonitor\r\nGroupIndex=100\r\nCustomTitle=Kept\r\nDiagramCount=1\r\n"
      "[SessionMonitors/Monitor1/Diagram0]\r\nClassName=TDtPlotVO\r\n";
  const std::string invalid =
      "[SessionMonitors/Monitor2]\r\nClassName=TDDTMonitor\r\n; moved here by hand\r\nGroupIndex=abc\n"
      "CustomTitle=Invalid\r\nDiagramCount=0\r\n";
  const std::string stored = "[SessionMonitors]\r\nCount=3\r\n" + missing + good + invalid;
  const struct {
    const char* locale;
    const char* told;
  } languages[] = {{"1033",
                    "These stored monitor pages could not be restored in full. They are kept, as they were "
                    "stored, in the file %s, and the pages of this session are saved as usual:"},
                   {"1031",
                    "Diese gespeicherten Monitorseiten konnten nicht vollständig wiederhergestellt werden. Sie "
                    "bleiben, wie sie gespeichert waren, in der Datei %s erhalten, und die Seiten dieser Sitzung "
                    "werden wie gewohnt gespeichert:"}};
  UseRealMessageBoxes();
  // What the user sees when a box is on top: its text, and whether the logger window stands
  // under it with no log-on open.
  std::vector<std::string> seen;
  BoxAnswer = [&](const std::string& text) {
    seen.push_back(text + (QVMainFm && QVMainFm->Showing() && !D57_Logon ? "" : " (no logger window)"));
    return std::string();
  };
  // The user logs on with his name and password.
  OnDialog = [](TForm* f) {
    if (f != D57_Logon) return false;
    UserRetype(D57_Logon->UserEdit, "admin");
    UserRetype(D57_Logon->PasswordEdit, "Secret12");
    UserClick(D57_Logon->OKButton);
    return true;
  };
  test::WriteAdministratorUsersFile(home.File("Dossaly/Users.dat"));
  home.Write("Dossaly.ini", "[Dossaly]\r\nUseWinLogon=0\r\n");
  const std::string set_aside = home.File("Monitors-Skipped1.ini");
  const auto plot_state = [] {
    TDDTMonitor* page = Page(0);
    auto* plot = page && page->DiagramList().size() == 1 ? dynamic_cast<TSizeVisObj*>(page->DiagramList()[0]) : nullptr;
    return plot ? plot->State() : -1;
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.locale);
    ChooseLanguage(l.locale);
    home.Write("Monitors.ini", stored);
    std::filesystem::remove(set_aside);
    seen.clear();
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }, 5)) << Shown();
    Pump(5);
    EXPECT_EQ(seen, std::vector<std::string>{Format(l.told, set_aside) +
                                             "\r\n[SessionMonitors/Monitor0]\r\n[SessionMonitors/Monitor2]"})
        << Shown();
    EXPECT_EQ(home.Read("Monitors-Skipped1.ini"), "[SessionMonitors]\r\nCount=3\r\n" + missing + invalid);
    ASSERT_NE(Page(0), nullptr);
    EXPECT_EQ(Page(0)->GetTitle(), "Kept");
    EXPECT_EQ(MonitorBook->GetMonitorCount(), 1);
    // The user maximises the page's plot.
    ASSERT_EQ(plot_state(), 0);
    UserClick(dynamic_cast<TSizeVisObj*>(Page(0)->DiagramList()[0])->MaxNormButton());
    EXPECT_EQ(plot_state(), 1);
    EndProgram();
    const std::string saved = home.Read("Monitors.ini");
    EXPECT_EQ(TIniFile2(home.File("Monitors.ini")).ReadInteger("SessionMonitors", "Count", 0), 1) << saved;
    EXPECT_EQ(saved.find("Missing"), std::string::npos) << saved;

    // Twice more: the change is there, nothing is told, nothing is set aside or lost.
    for (int start = 2; start <= 3; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      seen.clear();
      ASSERT_NE(StartProgram(), nullptr);
      Pump(5);
      EXPECT_EQ(seen, std::vector<std::string>{}) << Shown();
      ASSERT_NE(Page(0), nullptr);
      EXPECT_EQ(Page(0)->GetTitle(), "Kept");
      EXPECT_EQ(plot_state(), 1);
      EndProgram();
      EXPECT_EQ(home.Read("Monitors.ini"), saved);
      EXPECT_EQ(home.Read("Monitors-Skipped1.ini"), "[SessionMonitors]\r\nCount=3\r\n" + missing + invalid);
      EXPECT_FALSE(std::filesystem::exists(home.File("Monitors-Skipped2.ini")));
    }
  }
}

// The automatic page of the logger shown comes back from its "Device.ini" with the words of the
// program's language: a start in the other language shows them and writes nothing into the
// logger's folder, to the program's end. The file keeps the words it has for older installations
// until the user changes the page; that change stores the page with the program's words.
TEST_F(MainWindow, AStartInTheOtherLanguageWritesNothingIntoTheLoggersFolder) {
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  ASSERT_NE(module, nullptr);
  const std::string dir = module->Dir();
  const std::string device_ini = dir + "Device.ini";
  EndProgram();
  const std::string english = ReadFileBytes(device_ini);
  for (const char* word :
       {"TypeDescr=monitor", "TypeDescr=time plot", "AutoTitlePrefix=Diagram", "GlbChanDescr=curve", "TypeDescr=table"})
    EXPECT_NE(english.find(std::string("\n") + word + "\r"), std::string::npos) << word;
  TIniFile2(home.File("quarvel.INI")).WriteInteger("Language", "Locale", kGerman);
  {
    const test::StoppedDisk writes(dir, 0);
    TQVMainFm* w = StartProgram();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(AutoPage() && AutoPage()->TableVO() && !AutoPage()->DiagramList().empty());
    ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending; }));
    auto* plot = dynamic_cast<TSizeVisObj*>(AutoPage()->DiagramList()[0]);
    auto* table = dynamic_cast<TSizeVisObj*>(AutoPage()->TableVO());
    ASSERT_TRUE(plot && table);
    EXPECT_EQ(w->Item("EMenMonitor")->Caption(), "Monitor " + AutoPage()->GetTitle());
    EXPECT_EQ(plot->TitleLabel()->Caption(), "Diagramm" + std::to_string(plot->vobId()));
    EXPECT_EQ(table->TitleLabel()->Caption(), "Tabelle" + std::to_string(table->vobId()));
    EndProgram();
    EXPECT_EQ(writes.Calls(), 0);
  }
  EXPECT_EQ(ReadFileBytes(device_ini), english);

  // The user maximises the plot: the page is stored, in the program's words.
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(AutoPage() && !AutoPage()->DiagramList().empty());
  auto* plot = dynamic_cast<TSizeVisObj*>(AutoPage()->DiagramList()[0]);
  ASSERT_NE(plot, nullptr);
  UserClick(plot->MaxNormButton());
  EXPECT_NE(plot->State(), 0);
  EndProgram();
  const std::string german = ReadFileBytes(device_ini);
  for (const char* word : {"TypeDescr=Monitor", "TypeDescr=Zeitdiagramm", "AutoTitlePrefix=Diagramm",
                           "GlbChanDescr=Kurve", "TypeDescr=Tabelle"})
    EXPECT_NE(german.find(std::string("\n") + word + "\r"), std::string::npos) << word;
}

// Closing the program saves the session's pages: a save that fails is told once the program's
// loop has ended (a box opened after the end was asked for would close unread at once), naming
// the file and the reason, and the stored pages stay as they were.
TEST_F(MainWindow, AFailedSaveOfTheSessionPagesIsShownAtClose) {
  const std::string stored =
      "[SessionMonitors]\r\nCount=1\r\n[SessionMonitors/Monitor0]\r\nClassName=TDDTMonitor\r\nGroupIndex=100\r\n"
      "CustomTitle=Stored\r\nDiagramCount=0\r\n";
  home.Write("Monitors.ini", stored);
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  std::filesystem::create_directories(home.File("Monitors.ini.saving/blocked"));
  shown.clear();
  w->Close();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(shown.empty()) << Shown();
  EXPECT_EQ(program->Run(), 0);
  ASSERT_EQ(shown.size(), 1u) << Shown();
  const std::string saved_to = "The monitors could not be saved to " + home.File("Monitors.ini") + ": ";
  EXPECT_EQ(shown[0].rfind(LoadResString("app_ShutdownErrors"), 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find(saved_to), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(SystemErrorText(EISDIR)), std::string::npos) << shown[0];
  EndProgram();
  EXPECT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(home.Read("Monitors.ini"), stored);
}

// A save at close into a home that has become read-only is told in the program's language, the
// reason too, not in the system's English.
TEST_F(MainWindow, AFailedSaveAtCloseGivesTheReasonInTheProgramsLanguage) {
  const struct {
    const char* locale;
    const char* reason;
    std::string saved_to;
  } languages[] = {
      {"1033", "No access permission", "The monitors could not be saved to " + home.File("Monitors.ini") + ": "},
      {"1031", "Keine Zugriffsberechtigung",
       "Die Monitore konnten nicht in " + home.File("Monitors.ini") + " gespeichert werden: "}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.locale);
    ChooseLanguage(l.locale);
    TQVMainFm* w = StartProgram();
    ASSERT_NE(w, nullptr);
    shown.clear();
    {
      const test::ReadOnlyFolder locked(home.Path());
      ASSERT_TRUE(locked.Refuses());
      w->Close();
      EXPECT_EQ(program->Run(), 0);
    }
    const auto box = std::find_if(shown.begin(), shown.end(),
                                  [&](const std::string& text) { return text.find(l.saved_to) != std::string::npos; });
    ASSERT_NE(box, shown.end()) << Shown();
    const std::string line = box->substr(box->find(l.saved_to));
    EXPECT_NE(line.find(l.reason), std::string::npos) << line;
    EXPECT_EQ(line.find(std::strerror(EACCES)), std::string::npos) << line;
    EndProgram();
  }
}

// An end on a full disk tells, in one box in the user's language, each file that could not be
// written once: the settings file that several parts write, and the session's pages under the
// name the user knows. No box follows it.
TEST_F(MainWindow, AnEndOnAFullDiskTellsEachFileOnceInOneBox) {
  // The archive's data lie on another disk, which has room for the audit trail's entries of the
  // end (the fixture looks for the users in the home).
  test::TempDir archive;
  for (const std::string& users : {home.File("Dossaly/Users.dat"), archive.File("Users.dat")})
    test::WriteAdministratorUsersFile(users);
  home.Write("Dossaly.ini", "[Dossaly]\r\nUseWinLogon=1\r\nPwdOnStartup=0\r\nDataPath=" + archive.Path() + "\r\n");
  const std::string settings = home.File("quarvel.INI"), monitors = home.File("Monitors.ini");
  const struct {
    const char* locale;
    std::string box, settings, monitors;
  } languages[] = {
      {"1033", "Quarvel2 could not save everything while it ended:",
       "Unable to write to " + settings + ": Not enough space on the disk",
       "The monitors could not be saved to " + monitors + ": Not enough space on the disk"},
      {"1031", "Quarvel2 konnte beim Beenden nicht alles speichern:",
       "Die Datei " + settings + " kann nicht geschrieben werden: Nicht genügend Platz auf dem Datenträger",
       "Die Monitore konnten nicht in " + monitors + " gespeichert werden: Nicht genügend Platz auf dem Datenträger"},
  };
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.locale);
    ChooseLanguage(l.locale);
    TQVMainFm* w = StartProgram();
    ASSERT_NE(w, nullptr);
    shown.clear();
    {
      const test::FullDisk full(home.Path(), 1);
      ASSERT_TRUE(UserChooseMenu(w->Item("FMenExit")));
      EXPECT_EQ(program->Run(), 0);
      EndProgram();
    }
    ASSERT_EQ(shown.size(), 1u) << Shown();
    EXPECT_EQ(shown[0].rfind(l.box, 0), 0u) << shown[0];
    EXPECT_EQ(count(shown[0], l.settings), 1u) << shown[0];
    EXPECT_EQ(count(shown[0], l.monitors), 1u) << shown[0];
    EXPECT_EQ(count(shown[0], ".saving"), 0u) << shown[0];
  }
}

// An exit writes nothing into a logger's folder when nothing changed since it was written, in
// either language, also after a start in the other language than the read that made the logger
// known: not after a read of the block its files hold, nor after a read whose new names a full disk
// refused (the files keep the old ones, and so does the program, in the files' words).
TEST_F(MainWindow, AnExitAfterAReadWritesNothingIntoTheLoggersFolderWhenNothingChanged) {
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  ASSERT_NE(module, nullptr) << Shown();
  const std::string dir = module->Dir();
  EndProgram();
  const test::FileList files = test::FilesBelow(dir);
  const sim::Bytes renamed = Renamed(sim, "Attic", "Damp");
  for (const char* locale : {"1033", "1031"}) {
    TIniFile2(home.File("quarvel.INI")).WriteString("Language", "Locale", locale);
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(locale) + (refused ? ": a read refused by a full disk" : ": a read of the same block"));
      sim.image.reset();
      if (refused) sim.image = renamed;
      StartLogger();
      TQVMainFm* w = StartProgram();
      ASSERT_NE(w, nullptr);
      {
        std::optional<test::FullDisk> full;
        if (refused) full.emplace(dir, 1);
        ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
        EXPECT_EQ(full && full->Refused() > 0, refused);
      }
      shown.clear();
      {
        const test::StoppedDisk writes(dir, 0);
        ASSERT_TRUE(UserChooseMenu(w->Item("FMenExit")));
        EXPECT_EQ(program->Run(), 0);
        EndProgram();
        EXPECT_EQ(writes.Calls(), 0);
      }
      EXPECT_TRUE(shown.empty()) << Shown();
      EXPECT_EQ(test::ChangedFiles(files, test::FilesBelow(dir)), std::vector<std::string>{});
    }
  }
}

// A line that goes away in the middle of a memory read ends the read and says so; once the logger
// is plugged back (a new line behind the same port), the next deed runs on it at once, in either
// language: nothing of the old line stands in its way. The user reads each box for a moment.
TEST_F(MainWindow, AfterALineLostInAReadTheNextDeedRunsOnTheLoggerPluggedBack) {
  sim.samples = 4000;
  TTv10Modul* module = StartWithAKnownLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
  ASSERT_NE(module, nullptr) << Shown();
  const struct {
    const char* locale;
    std::vector<std::string> lost;  // what the read's boxes may give as the cause
  } languages[] = {
      {"1033", {"COM9: the line has gone away (hang-up)", "The logger does not answer."}},
      {"1031", {"COM9: Die Leitung ist nicht mehr da (Verbindung getrennt)", "Der Logger antwortet nicht."}}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.locale);
    EndProgram();
    TIniFile2(home.File("quarvel.INI")).WriteString("Language", "Locale", l.locale);
    TQVMainFm* w = StartProgram();
    ASSERT_NE(w, nullptr);
    UseRealMessageBoxes();
    ReadBoxesFor(100);
    // The cable is pulled once the logger sends its memory.
    std::atomic<bool> sending{false};
    logger->SetTrace([&](const std::string& request) {
      if (request == "$?T") sending = true;
    });
    TTimer pull(nullptr);
    pull.SetInterval(2);
    pull.OnTimer = [&](TComponent*) {
      if (sending && logger) logger.reset();
    };
    shown.clear();
    ReadAllMemoryFromTheToolbar(w);
    pull.SetEnabled(false);
    ASSERT_EQ(logger, nullptr) << "the read ended before the line went";
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::any_of(l.lost.begin(), l.lost.end(), [&](const std::string& cause) {
      return shown[0].find(cause) != std::string::npos;
    })) << Shown();
    // Plugged back.
    StartLogger();
    shown.clear();
    ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
    const std::vector<std::string> requests = logger->Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "?E"), requests.end()) << Shown();
    EXPECT_TRUE(shown.empty()) << Shown();
    ASSERT_EQ(DbShell->Root()->ChildCount(), 1);  // the logger it knew, read again
    EXPECT_EQ(Logger0()->Kennung(), sim.id);
  }
  EndProgram();
}

TEST_F(MainWindow, ChangesAreAbsorbedUntilTheDeferredUpdateRuns) {
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending; }));
  ASSERT_TRUE(w->EMenAddMonitor->Enabled());
  const auto first = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    w->RequestUpdate();
    EXPECT_TRUE(w->UpdatePending);
    EXPECT_FALSE(w->EMenAddMonitor->Enabled());
    EXPECT_FALSE(w->MonButton1->Enabled());
  }
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending; }));
  EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(100));
  EXPECT_TRUE(w->EMenAddMonitor->Enabled());
  EXPECT_TRUE(w->MonButton1->Enabled());
  EXPECT_FALSE(w->EMenVO->Visible());  // nothing selected
}

// Losing the window's activation ends a drag on a picture page, and does nothing on a diagram
// page.
TEST_F(MainWindow, CancelModeEndsADragOnAPicturePage) {
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  TMonitorBook* book = w->Book();
  w->Perform(WM_CANCELMODE, 0, 0);
  auto* page = dynamic_cast<TBitMonitor*>(book->AddGroupMonitor(100, &BitMonitorClass));
  ASSERT_NE(page, nullptr);
  book->SetTabIndex(page->PageIndex);
  page->AddDevIcon();
  ASSERT_EQ(page->MovVOList().size(), 1u);
  page->StartDrag(3, 3, page->MovVOList()[0]);
  ASSERT_TRUE(page->Dragging());
  w->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(page->Dragging());
}

// Device > Communication on a fresh home, with the keyboard alone: the arrows choose the port,
// which enables OK, and Return takes it.
TEST_F(MainWindow, ThePortIsChosenWithTheKeyboard) {
  StartLogger();
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  TStringList ports;
  ListComPorts(ports);
  const int com_index = ports.IndexOf("COM" + std::to_string(kCom));
  ASSERT_GE(com_index, 0);
  bool chosen = false;
  OnDialog = [&](TForm* f) {
    auto* d = dynamic_cast<TD20_SelectDlg*>(f);
    if (!d) return false;
    EXPECT_FALSE(d->OKBtn->Enabled());
    for (int i = d->SelIndex(); i < com_index; ++i) UserKey(VK_DOWN);
    UserKey(VK_SPACE);
    EXPECT_EQ(d->SelIndex(), com_index);
    chosen = d->OKBtn->Enabled();
    UserKey(VK_RETURN);
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenComm")));
  OnDialog = nullptr;
  EXPECT_TRUE(chosen);
  ASSERT_NE(Connection->Port(), nullptr);
  EXPECT_EQ(Connection->Port()->ComNumber(), kCom);
}

// A click into a plot or a table (plot area, table cell, title) selects it, and so does Tab:
// the Edit menu's object submenu is the selected object's.
TEST_F(MainWindow, AClickOrTabIntoAPlotOrATableSelectsItForTheEditMenu) {
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  AddPlotAndTablePage(w);
  if (HasFatalFailure()) return;
  auto* plot = dynamic_cast<TDtPlotVO*>(UserPage()->DiagramList()[0]);
  auto* table = dynamic_cast<TTableVO*>(UserPage()->TableVO());
  ASSERT_TRUE(plot && table);
  // The object submenu offers to add the selected object's kind of channel.
  const auto edit_menu_is = [&](TVisObj* vo) {
    if (!PumpUntil([&] { return !w->UpdatePending; })) return false;
    const std::string add = Format(LoadResString("vob_EMenAddChanF"), vo->GetGlbChanDescr());
    for (int i = 0; i < w->EMenVO->Count(); ++i)
      if (w->EMenVO->Items(i)->Caption() == add) return w->EMenVO->Visible();
    return false;
  };
  const struct {
    const char* what;
    TControl* control;
    TVisObj* selects;
  } clicks[] = {{"table cell", table->Grid(), table},
                {"plot area", plot->PlotBox(), plot},
                {"table title", table->TitleBar(), table},
                {"plot title", plot->TitleBar(), plot}};
  for (const auto& c : clicks) {
    UserClick(c.control, {c.control->Width() / 3, c.control->Height() / 2});
    EXPECT_EQ(Selector->SelObj(), c.selects) << c.what;
    EXPECT_TRUE(c.selects->vobSelected()) << c.what;
    EXPECT_TRUE(edit_menu_is(c.selects)) << c.what;
  }
  // Tab until the focus is in the table, then until it is back in the plot.
  for (TVisObj* to : {static_cast<TVisObj*>(table), static_cast<TVisObj*>(plot)}) {
    bool reached = false;
    for (int i = 0; i < 60 && !reached; ++i) {
      UserKey(VK_TAB);
      reached = Selector->SelObj() == to;
    }
    EXPECT_TRUE(reached) << to->ClassName();
    EXPECT_TRUE(edit_menu_is(to)) << to->ClassName();
  }
}

// No two items of one menu share an access letter, in both main windows and both languages, so
// that pressing the letter chooses the item; and no control that a window shows takes a letter of
// its menu bar. A page with a plot and a table, the plot selected, fills the monitor's and the
// object's submenus; the book shows every kind of page.
TEST_F(MainWindow, NoTwoItemsOfAMenuShareAnAccessLetter) {
  // With the backup page and the protocol monitor.
  home.Write("quarvel.INI", "[Autobac]\r\nEnabled=1\r\n[MessageHandler]\r\nMsgHandlModes=ProtocolEnabled-\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  AddPlotAndTablePage(w);
  if (HasFatalFailure()) return;
  TMonitorBook* book = w->Book();
  auto* picture = dynamic_cast<TBitMonitor*>(book->AddGroupMonitor(100, &BitMonitorClass));
  ASSERT_NE(picture, nullptr);
  picture->AddDevIcon();
  ASSERT_EQ(picture->MovVOList().size(), 1u);
  ASSERT_NE(D50_Dossaly, nullptr);
  const auto check = [&](const std::string& language) {
    std::vector<std::string> clashes;
    const auto add = [&](const TMenu* menu, const std::string& where) {
      ASSERT_NE(menu, nullptr) << where;
      test::AddMenuLetterClashes(menu->Items(), language + " " + where, clashes);
    };
    // Each page with each of its objects selected: the main menu takes the page's and the
    // object's entries in.
    const std::vector<std::pair<TMonitorMan*, std::vector<TVisObj*>>> pages = {
        {UserPage(), {UserPage()->TableVO(), UserPage()->DiagramList()[0]}}, {picture, picture->MovVOList()}};
    for (const auto& [page, objects] : pages) {
      book->SetTabIndex(page->PageIndex);
      for (TVisObj* vo : objects) {
        vo->DoStartSelect();
        ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending; }));
        add(w->Menu(), "main menu with " + vo->ClassName());
        add(vo->Popup(), vo->ClassName() + " pop-up menu");
      }
      add(page->Popup(), page->ClassName() + " pop-up menu");
    }
    // The windows' own captions, every page of the book in turn, also against the letters of
    // the menu bar; a document window shows in the archive window under its menu bar.
    EXPECT_NE(AbMonitor, nullptr);
    EXPECT_NE(ProtMonitor, nullptr);
    TD51_KiroDocument document(nullptr);
    for (TForm* form : {static_cast<TForm*>(w), static_cast<TForm*>(D50_Dossaly)})
      test::AddFormLetterClashes(form, language + " " + form->ClassName(), clashes);
    for (TForm* form : {static_cast<TForm*>(w), static_cast<TForm*>(D50_Dossaly), static_cast<TForm*>(&document)}) {
      const TForm* framed = form == &document ? D50_Dossaly : form;
      test::AddMenuBarLetterClashes(form, framed->Menu(), language + " " + form->ClassName(), clashes);
    }
    add(D50_Dossaly->Menu(), "archive menu");
    add(D50_Dossaly->DocPopupMenu, "document pop-up menu");
    add(D50_Dossaly->DocTypePopupMenu, "document type pop-up menu");
    add(document.CommentPopupMenu, "comment pop-up menu");
    EXPECT_TRUE(clashes.empty()) << test::ClashLines(clashes);
  };
  check("English");
  SwitchToGerman(w);
  ASSERT_EQ(w->Item("MMenFile")->Caption(), "&Datei");
  check("German");
}

// While the backup page shows, Alt and a menu's letter opens that menu of the menu bar, in both
// languages; the page's buttons answer letters of their own.
TEST_F(MainWindow, TheBackupPageLeavesTheMenuBarItsLetters) {
  // The protocol monitor is a second page for the View menu's page list.
  home.Write("quarvel.INI", "[Autobac]\r\nEnabled=1\r\n[MessageHandler]\r\nMsgHandlModes=ProtocolEnabled-\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(AbMonitor && ProtMonitor);
  TAbFrame* f = AbMonitor->Frame();
  const auto show_backup_page = [&] {
    ClickPageTab(AbMonitor->PageIndex);
    ASSERT_EQ(w->Book()->GetTabIndex(), AbMonitor->PageIndex);
    UserClick(f->ExtensionEdit);
    ASSERT_TRUE(f->ExtensionEdit->Focused());
  };
  show_backup_page();
  if (HasFatalFailure()) return;
  std::string opened;
  OnDialog = [&](TForm* d) {
    opened = d->ClassName();
    auto* book = dynamic_cast<TD27_EdPhoneBook*>(d);
    if (book) UserClick(book->CancelBtn);
    return book != nullptr;
  };
  UserKey('D', ssAlt);  // the Device menu, and its phone book
  UserKey('P');
  OnDialog = nullptr;
  EXPECT_EQ(opened, "TD27_EdPhoneBook");
  EXPECT_TRUE(f->ExtensionList->ItemTexts().empty()) << "the key pressed the page's Add";
  UserClick(f->ExtensionEdit);
  UserType("BAK");
  UserKey('A', ssAlt);  // Add
  EXPECT_EQ(f->ExtensionList->ItemTexts(), std::vector<std::string>{".BAK"});
  UserKey('C', ssAlt);  // Accept
  EXPECT_EQ(AbMonitor->Extensions(), std::vector<std::string>{".BAK"});

  SwitchToGerman(w);
  ASSERT_EQ(w->Item("MMenView")->Caption(), "&Ansicht");
  show_backup_page();
  if (HasFatalFailure()) return;
  // The View menu's page list: its entry of the protocol monitor's page.
  UserKey('A', ssAlt);
  UserKey(static_cast<uint16_t>('1' + ProtMonitor->PageIndex));
  EXPECT_EQ(w->Book()->GetTabIndex(), ProtMonitor->PageIndex);
  ASSERT_NE(AbMonitor, nullptr) << "the key stopped the backup";
  show_backup_page();
  if (HasFatalFailure()) return;
  shown.clear();
  UserKey('N', ssAlt);  // Stop, after the question
  EXPECT_EQ(shown, std::vector<std::string>{LoadResString("aut_ConfDelAb")});
  EXPECT_TRUE(PumpUntil([] { return AbMonitor == nullptr; }));
}

TEST_F(MainWindow, LanguageSwitchRetranslatesTheMenusAndIsStored) {
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  const std::string english = w->Item("MMenInstrument")->Caption();
  const auto german = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU");
  ASSERT_TRUE(german);
  const auto text = [&](const std::string& key) {
    const std::string* t = german->Find(key);
    return t ? *t : "(" + key + " missing)";
  };
  OnDialog = [](TForm* f) {
    auto* d = dynamic_cast<TIvSelectResourceLanguageDialog*>(f);
    if (!d) return false;
    EXPECT_TRUE(d->SelectLocale(kGerman));
    d->OKButton->Click();
    return true;
  };
  w->Item("OMenLanguage")->Click();
  for (const char* name : {"MMenFile", "MMenInstrument", "IMenReadMem", "HMenInfo"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(w->Item(name)->Caption(), text("m_" + std::string(name)));
  }
  EXPECT_NE(w->Item("MMenInstrument")->Caption(), english);
  EXPECT_EQ(w->Item("IRMenStartStop")->Caption(), text("deh_StartRecorder"));
  EXPECT_EQ(w->LangSwitching, 0);
  EndProgram();
  EXPECT_EQ(TIniFile2(home.File("quarvel.INI")).ReadInteger("Language", "Locale", 0), static_cast<int>(kGerman));
}

// No help files are installed: the Help menu and the explorer's Help button both say so, naming
// the missing file.
TEST_F(MainWindow, TheHelpMenuAndTheExplorersHelpButtonSayThatNoHelpIsInstalled) {
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(UserChooseMenu(w->Item("HMenContents")));
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(shown[0].rfind("No help is installed: ", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("quarvel_E.HLP"), std::string::npos) << shown[0];
  bool helped = false;
  OnDialog = [&](TForm* f) {
    auto* d = dynamic_cast<TD31_Explorer*>(f);
    if (!d) return false;
    EXPECT_TRUE(d->HelpBtn->Visible());
    UserClick(d->HelpBtn);
    helped = true;
    UserClick(d->CancelBtn);
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("IMenExplorer")));
  OnDialog = nullptr;
  EXPECT_TRUE(helped);
  EXPECT_EQ(shown, (std::vector<std::string>{shown[0], shown[0]}));
}

// A logger that samples every second records online; a close while it records asks first, and
// the samples are there after a restart.
TEST_F(MainWindow, RecordingAndClosingWhileRecording) {
  LeapOverRecorderWaits();
  UseSamplingLogger();
  StartLogger("[Connection]\r\nComNumber=9\r\n");
  TQVMainFm* w = StartProgram();
  ASSERT_NE(w, nullptr);
  TSpeedButton* rec = w->Button("RecorderBtn");
  ASSERT_TRUE(rec->Enabled());
  rec->Click();
  ASSERT_TRUE(Recorder->Running()) << Shown();
  const int taken = Recorder->SamplesTaken();
  ASSERT_TRUE(PumpUntil([&] { return Recorder->SamplesTaken() >= taken + 2; })) << Shown();
  TTv10Modul* sampler = Logger0();
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->Kennung(), 0x3456);
  w->DeviceComboB->SetItemIndex(0);
  w->DeviceComboB->OnSelect(w->DeviceComboB);
  // Its kind keeps the memory commands off.
  w->RequestUpdate();
  ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending; }));
  for (const char* name : {"IMenReadMem", "IMenClearMem", "IMenSyncClock"})
    EXPECT_FALSE(w->Item(name)->Enabled()) << name;
  EXPECT_FALSE(w->Button("ReadMemButton")->Enabled());

  Answer = [](const std::string&, TMsgDlgButtons buttons) { return static_cast<int>((buttons & mbNo) ? mrNo : mrOk); };
  w->Close();
  EXPECT_FALSE(w->Closing);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(Recorder->Running());
  EXPECT_EQ(shown.back(), LoadResString("rcd_ConfStop"));

  Answer = nullptr;  // yes
  w->Close();
  EXPECT_TRUE(w->Closing);
  EXPECT_FALSE(Recorder->Running());
  EXPECT_TRUE(Application->Terminated());
  const std::vector<std::string> recorded = StoredRecords(sampler->GetSubModul(1));
  EXPECT_GE(recorded.size(), 1u);
  const std::string name = sampler->GetTreeIdName();
  EndProgram();

  w = StartProgram();
  ASSERT_NE(w, nullptr);
  sampler = Logger0();
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(w->Caption(), "Quarvel2 - [" + name + "]");
  EXPECT_EQ(StoredRecords(sampler->GetSubModul(1)), recorded);

  // A window that goes while the recorder runs stops it before the device tree goes.
  w->Button("RecorderBtn")->Click();
  ASSERT_TRUE(Recorder->Running()) << Shown();
  const int again = Recorder->SamplesTaken();
  ASSERT_TRUE(PumpUntil([&] { return Recorder->SamplesTaken() > again; })) << Shown();
  EndProgram();
}

// The program with the simulated logger's memory read and shown: the automatic page holds a plot
// and a value table of the data read. The user's home is a folder of the test's own, so that a
// PDF file proposed in the documents folder lands there.
class MainWindowPrinting : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", user_.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", user_.File("config").c_str(), 1);  // no user-dirs file
  }
  void TearDown() override {
    SetCommonDialogUser(nullptr);
    MainWindow::TearDown();
    // The print choice is kept for the application's whole run.
    delete d43_PrintSelect;
    Printer().SetOutputFile("");
    Printer().SetPaperSize(0, 0);
    Printer().SetOrientation(TPrinterOrientation::poPortrait);
    for (const auto& [name, value] : saved_env_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  TQVMainFm* StartWithMemoryShown() {
    StartLogger("[Connection]\r\nComNumber=9\r\n");
    TQVMainFm* w = StartProgram();
    if (w) ReadAllMemoryFromTheToolbar(w);
    return w;
  }
  // The plot of the automatic page that the program selects when it shows the data read; null
  // when there is none or the print button does not follow it.
  TDtPlotVO* SelectedPlot(TQVMainFm* w) {
    auto* plot = dynamic_cast<TDtPlotVO*>(Selector->SelObj());
    if (!plot || !AutoPage() || AutoPage()->IndexOfVisObj(plot) < 0) return nullptr;
    return PumpUntil([&] { return !w->UpdatePending && w->PrintVoBtn->Enabled(); }) ? plot : nullptr;
  }
  // Selects the plot of the automatic page with a click on its title, as a user does; null when
  // there is no such plot or the click did not select it.
  TDtPlotVO* ClickSelectedPlotsTitle(TQVMainFm* w) {
    TDtPlotVO* plot = SelectedPlot(w);
    if (!plot) return nullptr;
    TVoPanel* title = plot->TitleBar();
    UserClick(title, {title->Width() / 3, title->Height() / 2});
    return Selector->SelObj() == plot ? plot : nullptr;
  }
  // The automatic page's value table.
  static TValTable* Table() { return AutoPage() ? dynamic_cast<TValTable*>(AutoPage()->TableVO()) : nullptr; }
  // Answers the choice of what to print: the plot alone.
  void PrintThePlotAlone() {
    OnDialog = [](TForm* f) {
      auto* d = dynamic_cast<Td43_PrintSelect*>(f);
      if (!d) return false;
      UserClick(d->OKBtn);
      return true;
    };
  }
  // The texts the table's grid draws in its data rows.
  static std::vector<std::string> DrawnValues(TValTable* table) {
    TStringGrid* g = table->Grid();
    TRecordingCanvas canvas(g->Width(), g->Height());
    canvas.StartRecording();
    g->PaintOn(canvas, 0, 0);
    const int data_top = g->CellRect(0, g->FixedRows()).Top;
    std::vector<std::string> out;
    for (const TCanvasCall& call : canvas.Calls())
      if (call.Op == "DrawText" && call.Rect.Top >= data_top && call.Rect.Left >= g->CellRect(1, 0).Left &&
          !call.Text.empty())
        out.push_back(call.Text);
    return out;
  }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A print command without the print dialog; the question about an existing file gets `answer`
  // (the question is the only box that names the file and asks).
  void QuickPrint(const std::function<void()>& command, const std::string& file, const std::string& answer) {
    shown.clear();
    BoxAnswer = [file, answer](const std::string& msg) {
      return msg.find(file) != std::string::npos && msg.find('?') != std::string::npos ? answer : std::string();
    };
    PrintThePlotAlone();
    command();
    OnDialog = nullptr;
    BoxAnswer = nullptr;
  }
  struct Round {
    const char* how;
    std::function<void()> command;
    const char* answer;
  };
  // Each round prints onto the existing file again without the dialog: the question names the
  // file and nothing more is said; No keeps its bytes, Yes writes it anew.
  void ExpectAskedBeforeOverwriting(const std::string& file, const std::vector<Round>& rounds) {
    const std::string bytes = Bytes(file);
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(file, old_time);
    for (const Round& r : rounds) {
      SCOPED_TRACE(std::string(r.how) + ", answered " + r.answer);
      const bool keep = std::string(r.answer) == "No";
      QuickPrint(r.command, file, r.answer);
      ASSERT_EQ(shown.size(), 1u) << Shown();
      EXPECT_NE(shown[0].find(file), std::string::npos) << shown[0];
      if (keep) {
        EXPECT_EQ(Bytes(file), bytes);
      }
      EXPECT_EQ(std::filesystem::last_write_time(file) == old_time, keep);
      EXPECT_EQ(Bytes(file).substr(0, 5), "%PDF-");
    }
  }

  test::TempDir user_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// On a machine without printers the toolbar's print writes a PDF file named after the object in
// the user's documents folder and says so; printing again asks before that file is overwritten,
// and No leaves the file as it was.
TEST_F(MainWindowPrinting, WithoutPrinterTheToolbarNamesThePdfFileAndAsksBeforeOverwritingIt) {
  if (!Printer().Printers().empty()) GTEST_SKIP() << "a printer is installed: the toolbar prints on it";
  UseRealMessageBoxes();
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  TDtPlotVO* plot = SelectedPlot(w);
  ASSERT_NE(plot, nullptr) << Shown();
  std::filesystem::create_directory(user_.File("Documents"));
  const std::string pdf = user_.File("Documents") + "/" + plot->GetvobTitle() + ".pdf";
  QuickPrint([&] { UserClick(w->PrintVoBtn); }, pdf, "");
  ASSERT_TRUE(std::filesystem::exists(pdf)) << Shown();
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_NE(shown[0].find(pdf), std::string::npos) << shown[0];
  const auto print = [&] { UserClick(w->PrintVoBtn); };
  // No offers another file; the user takes none.
  SetCommonDialogUser([](TCommonDialog&, TCommonDialogWindow&) { return false; });
  ExpectAskedBeforeOverwriting(pdf, {{"toolbar", print, "No"}, {"toolbar", print, "Yes"}});
}

// A print into a PDF file on a disk that fills up is no success: the error names the file and the
// reason, nothing says that the file was printed, and no file is left.
TEST_F(MainWindowPrinting, APrintOntoAFullDiskIsNoSuccess) {
  if (!Printer().Printers().empty()) GTEST_SKIP() << "a printer is installed: the toolbar prints on it";
  UseRealMessageBoxes();
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  TDtPlotVO* plot = SelectedPlot(w);
  ASSERT_NE(plot, nullptr) << Shown();
  std::filesystem::create_directory(user_.File("Documents"));
  const std::string pdf = user_.File("Documents") + "/" + plot->GetvobTitle() + ".pdf";
  {
    test::FileSizeLimit full(4096);
    QuickPrint([&] { UserClick(w->PrintVoBtn); }, pdf, "");
  }
  EXPECT_FALSE(std::filesystem::exists(pdf));
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_NE(shown[0].find("\"" + pdf + "\""), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(SystemErrorText(EFBIG)), std::string::npos) << shown[0];
  EXPECT_TRUE(std::filesystem::is_empty(user_.File("Documents"))) << "no temporary file is left";
}

// An object printed to a PDF file through File > Print's dialog, then with the toolbar's button and
// the window's image without the dialog: each of these goes into a file named after what it
// prints (the object's title, the window's caption) in the folder chosen, and says so; the file
// the dialog chose stays as it was. Printed again, each asks before its file is overwritten: No
// lets the user choose another file (none chosen: nothing is printed), Yes writes it anew.
TEST_F(MainWindowPrinting, PrintsWithoutTheDialogNameTheirOwnFilesAndNoChoosesAnother) {
  UseRealMessageBoxes();
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  TDtPlotVO* plot = SelectedPlot(w);
  ASSERT_NE(plot, nullptr) << Shown();
  const std::string chosen = user_.File("chosen.pdf");
  SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
    EXPECT_TRUE(window.SetPrintFile(chosen));
    return window.PressOk();
  });
  shown.clear();
  PrintThePlotAlone();
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
  OnDialog = nullptr;
  SetCommonDialogUser(nullptr);
  ASSERT_TRUE(std::filesystem::exists(chosen)) << Shown();
  EXPECT_TRUE(shown.empty()) << Shown();  // the user named the file
  const std::string chosen_bytes = Bytes(chosen);

  const std::string plot_pdf = user_.File(plot->GetvobTitle() + ".pdf");
  const std::string window_pdf = user_.File(w->Caption() + ".pdf");
  const std::function<void()> toolbar = [&] { UserClick(w->PrintVoBtn); };
  const std::function<void()> window = [&] { EXPECT_TRUE(UserChooseMenu(w->Item("FPMenScreenshot"))); };
  for (const auto& [command, pdf] : {std::pair{toolbar, plot_pdf}, std::pair{window, window_pdf}}) {
    SCOPED_TRACE(pdf);
    QuickPrint(command, pdf, "");
    ASSERT_TRUE(std::filesystem::exists(pdf)) << Shown();
    ASSERT_EQ(shown.size(), 1u) << Shown();
    EXPECT_NE(shown[0].find(pdf), std::string::npos) << shown[0];
  }
  EXPECT_EQ(Bytes(chosen), chosen_bytes);

  // No, and another file chosen: the print goes there.
  const std::string other = user_.File("other.pdf");
  std::string offered;
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    auto* choice = dynamic_cast<TOpenDialog*>(&d);
    if (!choice) return false;
    offered = choice->FileName;
    choice->FileName = other;
    return true;
  });
  ExpectAskedBeforeOverwriting(window_pdf, {{"window image", window, "No"}});
  EXPECT_EQ(offered, window_pdf);
  EXPECT_EQ(Bytes(other).substr(0, 5), "%PDF-");
  // No, and no file chosen: nothing is printed and nothing more is said.
  offered.clear();
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    if (auto* choice = dynamic_cast<TOpenDialog*>(&d)) offered = choice->FileName;
    return false;
  });
  ExpectAskedBeforeOverwriting(plot_pdf, {{"toolbar", toolbar, "No"}, {"toolbar", toolbar, "Yes"}});
  EXPECT_EQ(offered, plot_pdf);
  SetCommonDialogUser(nullptr);
  EXPECT_EQ(Bytes(chosen), chosen_bytes);
}

// File > Printer setup with A5 and landscape chosen: the plot and the window printed next into PDF
// files are on that paper, each word on the page, and the set-up opens again on what was chosen.
TEST_F(MainWindowPrinting, ThePaperChosenInTheSetUpHoldsForTheFollowingPrints) {
  if (!test::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(SelectedPlot(w), nullptr) << Shown();
  SetCommonDialogUser([](TCommonDialog&, TCommonDialogWindow& window) {
    EXPECT_TRUE(window.ChooseListEntry("Size:", "A5"));
    EXPECT_TRUE(window.PressButton("Landscape"));
    return window.PressOk();
  });
  ASSERT_TRUE(UserChooseMenu(w->Item("FMenPrintSetup")));
  const std::string plot_pdf = user_.File("plot.pdf"), window_pdf = user_.File("window.pdf");
  SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
    EXPECT_TRUE(window.SetPrintFile(plot_pdf));
    return window.PressOk();
  });
  PrintThePlotAlone();
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
  OnDialog = nullptr;
  Printer().SetOutputFile(window_pdf);
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenScreenshot")));
  for (const std::string& pdf : {plot_pdf, window_pdf}) {
    SCOPED_TRACE(pdf);
    const std::vector<test::TPdfPage> pages = test::PdfWords(pdf);
    ASSERT_EQ(pages.size(), 1u) << Shown();
    EXPECT_NEAR(pages[0].Width, 595, 1);
    EXPECT_NEAR(pages[0].Height, 420, 1);
    for (const test::TPdfWord& word : pages[0].Words)
      EXPECT_TRUE(word.Left >= 0 && word.Top >= 0 && word.Right <= pages[0].Width && word.Bottom <= pages[0].Height)
          << word.Text;
  }
  EXPECT_FALSE(test::PdfWords(plot_pdf)[0].Words.empty());
  std::string paper;
  bool landscape = false;
  SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
    paper = window.ListEntry("Size:");
    landscape = window.Checked("Landscape");
    return false;
  });
  ASSERT_TRUE(UserChooseMenu(w->Item("FMenPrintSetup")));
  EXPECT_EQ(paper, "A5");
  EXPECT_TRUE(landscape);
}

// On a new user's home, without a documents folder, File > Print into the PDF file that the
// print dialog proposes writes that file, in the home.
TEST_F(MainWindowPrinting, TheFirstPrintOnANewHomeWritesTheProposedPdfFile) {
  if (!Printer().Printers().empty()) GTEST_SKIP() << "a printer is installed: the dialog offers it";
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  TDtPlotVO* plot = SelectedPlot(w);
  ASSERT_NE(plot, nullptr) << Shown();
  ASSERT_FALSE(std::filesystem::exists(user_.File("Documents")));
  std::string offered;
  std::optional<test::TNextBoxAnswer> refused;
  SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
    offered = window.PrintFile();
    refused.emplace(".pdf", "OK");
    return window.PressOk();
  });
  PrintThePlotAlone();
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
  OnDialog = nullptr;
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Asked(), "");
  EXPECT_EQ(offered, user_.File(plot->GetvobTitle() + ".pdf"));
  EXPECT_TRUE(std::filesystem::exists(offered)) << Shown();
}

// After a switch to German the toolkit's own print dialog speaks German, and the value table shows
// the German decimal separator at once, without being resized.
TEST_F(MainWindowPrinting, AfterASwitchToGermanThePrintDialogAndTheValueTableFollow) {
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(SelectedPlot(w), nullptr) << Shown();
  TValTable* table = Table();
  ASSERT_NE(table, nullptr);
  const auto with = [](const std::vector<std::string>& texts, char c) {
    return std::count_if(texts.begin(), texts.end(),
                         [c](const std::string& t) { return t.find(c) != std::string::npos; });
  };
  const std::vector<std::string> english = DrawnValues(table);
  ASSERT_GT(with(english, '.'), 0) << "no decimals to see";
  EXPECT_EQ(with(english, ','), 0);
  const int width = table->Width(), height = table->Height();
  SwitchToGerman(w);
  ASSERT_EQ(w->Item("MMenFile")->Caption(), "&Datei");
  ASSERT_EQ(table->Width(), width);
  ASSERT_EQ(table->Height(), height);
  const std::vector<std::string> german = DrawnValues(table);
  EXPECT_EQ(with(german, ','), with(english, '.')) << ::testing::PrintToString(german);
  EXPECT_EQ(with(german, '.'), 0) << ::testing::PrintToString(german);

  std::vector<std::string> texts;
  SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
    texts = window.Texts();
    return false;
  });
  PrintThePlotAlone();
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
  OnDialog = nullptr;
  SetCommonDialogUser(nullptr);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Eigenschaften"), texts.end()) << ::testing::PrintToString(texts);
}

// The choice of what to print is made once and kept; opened again after a switch to German through
// the menu, it speaks German.
TEST_F(MainWindowPrinting, TheKeptPrintChoiceFollowsASwitchOfLanguage) {
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(SelectedPlot(w), nullptr) << Shown();
  const char* keys[] = {"d43_PrintSelect",       "d43_SelectGroup", "d43_SelectCurrentDiagr",
                        "d43_SelectDiagrams4pp", "b_&OK",           "&Cancel"};
  // The dialog's texts in the order of the keys, read as the print menu shows it; it is cancelled.
  const auto shown_texts = [&](Td43_PrintSelect*& dialog) {
    std::vector<std::string> texts;
    OnDialog = [&](TForm* f) {
      auto* d = dynamic_cast<Td43_PrintSelect*>(f);
      if (!d) return false;
      dialog = d;
      texts = {d->Text(),
               d->SelectGroup->Text(),
               d->SelectGroup->Button(0)->Text(),
               d->SelectGroup->Button(6)->Text(),
               d->OKBtn->Text(),
               d->CancelBtn->Text()};
      UserClick(d->CancelBtn);
      return true;
    };
    EXPECT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
    OnDialog = nullptr;
    return texts;
  };
  const auto file_texts = [&](const char* language) {
    const auto file = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel." + language);
    std::vector<std::string> texts;
    for (const char* key : keys) {
      const std::string* t = file ? file->Find(key) : nullptr;
      texts.push_back(t ? *t : std::string("(") + key + " missing)");
    }
    return texts;
  };
  Td43_PrintSelect* first = nullptr;
  Td43_PrintSelect* second = nullptr;
  EXPECT_EQ(shown_texts(first), file_texts("ENU"));
  SwitchToGerman(w);
  ASSERT_EQ(w->Item("MMenFile")->Caption(), "&Datei");
  EXPECT_EQ(shown_texts(second), file_texts("DEU"));
  EXPECT_EQ(second, first) << "the choice is kept";
}

// A click on a plot's title selects it, and the keys typed then reach it, wherever the click put
// the focus: Ctrl with plus maximises it and Ctrl with minus gives it its place back (the main
// keyboard's plus, also where the layout types it with Shift as a US keyboard does, and the
// numeric pad's minus); End moves its view to the newest data and Left back from there.
TEST_F(MainWindowPrinting, KeysTypedAfterAClickOnAPlotsTitleSizeThePlotAndMoveItsView) {
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  TDtPlotVO* plot = ClickSelectedPlotsTitle(w);
  ASSERT_NE(plot, nullptr) << Shown();
  const struct {
    uint16_t key;
    TShiftState shift;
    uint8_t state;
  } sizes[] = {{VK_OEM_PLUS, ssCtrl, 1},
               {VK_SUBTRACT, ssCtrl, 0},
               {VK_OEM_PLUS, ssCtrl | ssShift, 1},
               {VK_OEM_MINUS, ssCtrl, 0}};
  for (const auto& k : sizes) {
    UserKey(k.key, k.shift);
    EXPECT_EQ(plot->State(), k.state) << "key " << k.key << " shift " << int(k.shift);
  }
  const auto shown_from = [&] {
    Pump(2);
    return plot->BottomTimeAxis()->StartDt();
  };
  UserKey(VK_END);
  const TDtStamp newest = shown_from();
  UserKey(VK_LEFT);
  EXPECT_TRUE(DtStampLater(newest, shown_from()));
  UserKey(VK_END);
  EXPECT_TRUE(DtStampEqual(shown_from(), newest));
}

// Ctrl+P typed after a click on a plot's title prints the plot, after the choice of what to print
// and without the print dialog.
TEST_F(MainWindowPrinting, CtrlPTypedAfterAClickOnAPlotsTitlePrintsThePlot) {
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  TDtPlotVO* plot = ClickSelectedPlotsTitle(w);
  ASSERT_NE(plot, nullptr) << Shown();
  const std::string pdf = home.File("keys.pdf");
  Printer().SetOutputFile(pdf);
  shown.clear();
  PrintThePlotAlone();
  UserKey('P', ssCtrl);
  OnDialog = nullptr;
  ASSERT_TRUE(std::filesystem::exists(pdf)) << Shown();
  EXPECT_NE(test::RunTool("pdfinfo '" + pdf + "'").find("Quarvel - " + plot->GetvobTitle()), std::string::npos);
}

// File > Print > Window prints the window as the user sees it: its menu bar, and the logger box of
// the toolbar with the logger's name in it.
TEST_F(MainWindowPrinting, TheWindowIsPrintedAsShownWithItsMenuBarAndTheLoggerBox) {
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->DeviceComboB->Text().empty()) << Shown();
  const std::string pdf = home.File("window.pdf");
  Printer().SetOutputFile(pdf);
  shown.clear();
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenScreenshot")));
  ASSERT_TRUE(std::filesystem::exists(pdf)) << Shown();
  EXPECT_EQ(Printer().PageNumber(), 1);
  std::filesystem::create_directory(home.File("images"));
  const std::vector<test::TPdfImage> images = test::PdfImages(pdf, home.File("images"));
  ASSERT_EQ(images.size(), 1u);
  const test::TPdfImage& image = images[0];
  // The picture is the window's, stretched to fit the page.
  ASSERT_NEAR(static_cast<double>(image.Width) / image.Height, static_cast<double>(w->Width()) / w->Height(), 0.01);
  // Letters are dark on the light menu bar and in the white box: the window's pixels of a rectangle
  // that are dark on the page.
  const auto letter_pixels = [&](const TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const uint8_t* p = image.At(x * image.Width / w->Width(), y * image.Height / w->Height());
        n += p[0] < 96 && p[1] < 96 && p[2] < 96;
      }
    return n;
  };
  const TPoint bar = w->ClientOffset();
  ASSERT_GT(bar.Y, 10) << "the menu bar takes the window's top";
  EXPECT_GT(letter_pixels(Rect(0, 0, w->Width() / 2, bar.Y)), 50) << "the menu bar's captions";
  // The box's text, inside its frame and left of its arrow.
  TComboBox* box = w->DeviceComboB;
  const TPoint at = w->ScreenToClient(box->ClientToScreen({0, 0}));
  const TRect inside =
      Rect(bar.X + at.X + 3, bar.Y + at.Y + 3, bar.X + at.X + box->Width() - 24, bar.Y + at.Y + box->Height() - 3);
  EXPECT_GT(letter_pixels(inside), 30) << "the logger box's text " << box->Text();
}

// The explorer's sensor page and the device-information sheet in the language the user chose,
// for the first slot of a logger read from the simulator.
class ExplorerNumbers : public MainWindowPrinting {
protected:
  struct Field {
    const char* name;
    TEdit* TTv10SubModFr::*edit;
    int sheet;
  };
  static inline const Field kFields[] = {
      {"offset", &TTv10SubModFr::OffsetEdit, TTv10SubModFr::kInfoSheet},
      {"alarm maximum", &TTv10SubModFr::AlarmMaxEd, TTv10SubModFr::kAlarmSheet},
      {"alarm minimum", &TTv10SubModFr::AlarmMinEd, TTv10SubModFr::kAlarmSheet},
      {"hysteresis", &TTv10SubModFr::AlarmHystEdit, TTv10SubModFr::kAlarmSheet},
      {"view maximum", &TTv10SubModFr::ViewMaxEd, TTv10SubModFr::kDisplaySheet},
      {"view minimum", &TTv10SubModFr::ViewMinEd, TTv10SubModFr::kDisplaySheet},
  };

  // Starts the program with more_ini in its settings and reads the logger's configuration from
  // the menu; the logger's first slot.
  TTv10SubModul* StartWithLoggerRead(const std::string& more_ini) {
    StartLogger("[Connection]\r\nComNumber=9\r\n" + more_ini);
    TQVMainFm* w = StartProgram();
    if (!w || !UserChooseMenu(w->Item("IMenReadCfg")) || !Logger0()) return nullptr;
    SetCommonDialogUser([this](TCommonDialog&, TCommonDialogWindow& window) {
      EXPECT_TRUE(window.SetPrintFile(Pdf()));
      return window.PressOk();
    });
    return dynamic_cast<TTv10SubModul*>(Logger0()->GetSubModul(1));
  }
  std::string Pdf() const { return user_.File("sheet.pdf"); }

  // The explorer from the menu: a click on the slot's node, each field read from its page and
  // typed over where `typed` names it, the logger's sheet printed without a comment, then OK
  // (Cancel when nothing was typed). Answers the fields' texts and the printed sheet's lines.
  std::pair<std::vector<std::string>, std::vector<std::string>> Visit(TTv10SubModul* slot,
                                                                      const std::map<std::string, std::string>& typed) {
    std::vector<std::string> texts;
    bool visited = false;
    OnDialog = [&](TForm* f) {
      if (auto* comment = dynamic_cast<TD12_EnterString*>(f)) {
        UserClick(comment->CancelBtn);
        return true;
      }
      auto* d = dynamic_cast<TD31_Explorer*>(f);
      if (!d || visited) return false;
      visited = true;
      EXPECT_TRUE(test::ClickOutlineNode(d->Outline, slot));
      auto* editor = dynamic_cast<TTv10SubModEd*>(slot->Editor());
      EXPECT_NE(editor, nullptr);
      if (!editor) return true;
      TTv10SubModFr* frame = editor->SubModFrame();
      for (const Field& field : kFields) {
        test::ClickTab(frame->PageControl->TabBar, field.sheet);
        texts.push_back((frame->*field.edit)->Text());
        if (const auto t = typed.find(field.name); t != typed.end()) UserRetype(frame->*field.edit, t->second);
      }
      UserClick(d->PrintBtn);
      UserClick(typed.empty() ? d->CancelBtn : d->OKBtn);
      return true;
    };
    std::filesystem::remove(Pdf());
    EXPECT_TRUE(UserChooseMenu(QVMainFm->Item("IMenExplorer")));
    OnDialog = nullptr;
    EXPECT_TRUE(visited);
    EXPECT_TRUE(std::filesystem::exists(Pdf())) << Shown();
    return {texts, std::filesystem::exists(Pdf()) ? test::PdfText(Pdf()) : std::vector<std::string>{}};
  }

  // The sheet's lines of a slot's numbers, in the language in use.
  static std::vector<std::string> SheetLines(const std::string& unit, const std::vector<std::string>& values) {
    const auto limits = [](const char* key, const std::string& max, const std::string& min) {
      return LoadResString(key) + ": " + LoadResString("chn_Max") + ": " + max + " " + LoadResString("chn_Min") + ": " +
             min;
    };
    return {LoadResString("t10_Offset") + ": " + values[0] + " " + unit, limits("tk1_AlLimits", values[1], values[2]),
            LoadResString("tk1_AlarmHyst") + ": " + values[3], limits("chn_ViewLimits", values[4], values[5])};
  }
  static std::vector<std::string> Missing(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& wanted) {
    std::vector<std::string> missing;
    for (const std::string& line : wanted)
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) missing.push_back(line);
    return missing;
  }
};

// In German, switched from the menu, the explorer's sensor page and the device-information sheet
// show the German decimal point, and an edit takes either separator; what the program writes
// meanwhile keeps the point.
TEST_F(ExplorerNumbers, InGermanThePageAndTheSheetShowTheCommaAndTheFilesKeepThePoint) {
  QV_REQUIRE_TOOL("python3");
  TTv10SubModul* slot = StartWithLoggerRead("");
  ASSERT_NE(slot, nullptr) << Shown();
  SwitchToGerman(QVMainFm);
  ASSERT_EQ(QVMainFm->Item("MMenFile")->Caption(), "&Datei");
  const auto [texts, sheet] = Visit(slot, {{"view maximum", "65,5"}, {"view minimum", "-5.5"}});
  EXPECT_EQ(texts, (std::vector<std::string>{"0,0", "100,0", "-40,0", "0,0", "100,0", "-40,0"}));
  EXPECT_EQ(Missing(sheet, SheetLines(slot->Unit(), {"0,0", "100,0", "-40,0", "0,0", "65,5", "-5,5"})),
            std::vector<std::string>{})
      << ::testing::PrintToString(sheet);
  EXPECT_EQ(slot->ViewMax(), 65.5);
  EXPECT_EQ(slot->ViewMin(), -5.5);
  TIniFile2 ini(slot->GetIniName());
  EXPECT_EQ(ini.ReadString("Channels", "ViewMax", ""), "65.5");
  EXPECT_EQ(ini.ReadString("Channels", "ViewMin", ""), "-5.5");
  ASSERT_NE(AuditTrail, nullptr);
  AuditTrail->LoadSince(0);
  const TDY_AuditEventList events = AuditTrail->Events();
  std::string details;
  for (int i = 0; i < events.Count(); ++i)
    if (events.Get(i).Kind == TDY_AuditEventKind::DeviceConfigChanged) details = events.Get(i).Comment;
  EXPECT_NE(details.find("65.50"), std::string::npos) << details;
  EXPECT_EQ(details.find(','), std::string::npos) << details;
}

// Started in German and switched to English with the toolbar's button and a click on the entry,
// the page and the sheet show the point again.
TEST_F(ExplorerNumbers, BackInEnglishThePageAndTheSheetShowThePoint) {
  QV_REQUIRE_TOOL("python3");
  TTv10SubModul* slot = StartWithLoggerRead("[Language]\r\nLocale=1031\r\n");
  ASSERT_NE(slot, nullptr) << Shown();
  ASSERT_EQ(QVMainFm->Item("MMenFile")->Caption(), "&Datei");
  OnDialog = [](TForm* f) {
    auto* d = dynamic_cast<TIvSelectResourceLanguageDialog*>(f);
    if (!d) return false;
    int english = -1;
    for (size_t i = 0; i < d->Items().size(); ++i)
      if ((d->Items()[i]->Locale & 0x3FF) == 9) english = static_cast<int>(i);
    EXPECT_TRUE(UserClickListItem(d->LanguageList, english));
    UserClick(d->OKButton);
    return true;
  };
  UserClick(QVMainFm->Button("LanguageButton"));
  OnDialog = nullptr;
  ASSERT_EQ(QVMainFm->Item("MMenFile")->Caption(), "&File");
  const std::vector<std::string> values = {"0.0", "100.0", "-40.0", "0.0", "100.0", "-40.0"};
  const auto [texts, sheet] = Visit(slot, {});
  EXPECT_EQ(texts, values);
  EXPECT_EQ(Missing(sheet, SheetLines(slot->Unit(), values)), std::vector<std::string>{})
      << ::testing::PrintToString(sheet);
}

// File > Print > "All diagrams of this monitor, four per page" into a PDF file leaves the page
// as the user saw it: each plot's legend keeps its rows and entries, each time axis its labels,
// the value table its rows, every control its place.
TEST_F(MainWindowPrinting, PrintingTheDiagramsFourPerPageLeavesThePageAsItWas) {
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(SelectedPlot(w), nullptr) << Shown();
  std::vector<TVisObj*> objects = AutoPage()->DiagramList();
  ASSERT_GE(objects.size(), 2u);
  objects.push_back(Table());
  std::vector<test::Look> before;
  for (TVisObj* vo : objects) before.push_back(test::LookOf(vo));
  ASSERT_GE(before[0].legend_rows, 2) << ::testing::PrintToString(before[0]);
  const std::string chosen = user_.File("diagrams.pdf");
  SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
    EXPECT_TRUE(window.SetPrintFile(chosen));
    return window.PressOk();
  });
  OnDialog = [](TForm* f) {
    auto* d = dynamic_cast<Td43_PrintSelect*>(f);
    if (!d) return false;
    UserClick(d->SelectGroup->Button(2));
    EXPECT_EQ(d->SelectGroup->Button(2)->Text(), "All diagrams of this monitor, four per page");
    UserClick(d->OKBtn);
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
  OnDialog = nullptr;
  SetCommonDialogUser(nullptr);
  ASSERT_TRUE(std::filesystem::exists(chosen)) << Shown();
  Pump(2);
  for (size_t i = 0; i < objects.size(); ++i)
    EXPECT_EQ(test::LookOf(objects[i]), before[i]) << objects[i]->GetvobTitle();
}

// A title and a subtitle longer than the page, typed in File > Page setup: the plot printed alone,
// the diagrams four per page and the value table keep every word of their pages inside the page,
// the long lines cut with an ellipsis.
TEST_F(MainWindowPrinting, ALongPrintTitleStaysInsideThePage) {
  if (!test::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  TQVMainFm* w = StartWithMemoryShown();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(SelectedPlot(w), nullptr) << Shown();
  std::string title = "Cold store", sub_title = "Weekly report";
  for (int i = 0; i < 12; ++i) title += " north wing hall " + std::to_string(i);
  for (int i = 0; i < 12; ++i) sub_title += " checked by the quality office " + std::to_string(i);
  OnDialog = [&](TForm* f) {
    auto* d = dynamic_cast<TD34_EditLayout*>(f);
    if (!d) return false;
    UserRetype(d->TitleEdit, title);
    UserRetype(d->SubTitleEdit, sub_title);
    UserClick(d->OKBtn);
    return true;
  };
  ASSERT_TRUE(UserChooseMenu(w->Item("FMenPageSetup")));
  const struct {
    const char* what;
    int choice;  // of what to print; -1: the value table, selected with a click
  } prints[] = {{"plot alone", 0}, {"four per page", 2}, {"value table", -1}};
  for (const auto& p : prints) {
    SCOPED_TRACE(p.what);
    const std::string pdf = user_.File(std::string(p.what) + ".pdf");
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
      EXPECT_TRUE(window.SetPrintFile(pdf));
      return window.PressOk();
    });
    OnDialog = [&](TForm* f) {
      auto* d = dynamic_cast<Td43_PrintSelect*>(f);
      if (!d) return false;
      UserClick(d->SelectGroup->Button(p.choice));
      UserClick(d->OKBtn);
      return true;
    };
    if (p.choice < 0) {
      TValTable* table = Table();
      ASSERT_NE(table, nullptr);
      UserClick(table->Grid(), {table->Grid()->Width() / 2, table->Grid()->Height() / 2});
      ASSERT_EQ(Selector->SelObj(), table);
    } else {
      ASSERT_NE(ClickSelectedPlotsTitle(w), nullptr);
    }
    ASSERT_TRUE(PumpUntil([&] { return !w->UpdatePending && w->Item("FPMenPrintVo")->Enabled(); }));
    ASSERT_TRUE(UserChooseMenu(w->Item("FPMenPrintVo")));
    OnDialog = nullptr;
    SetCommonDialogUser(nullptr);
    const std::vector<test::TPdfPage> pages = test::PdfWords(pdf);
    ASSERT_FALSE(pages.empty()) << Shown();
    bool cut = false;
    for (const test::TPdfPage& page : pages)
      for (const test::TPdfWord& word : page.Words) {
        EXPECT_TRUE(word.Left >= 0 && word.Top >= 0 && word.Right <= page.Width && word.Bottom <= page.Height)
            << word.Text << " " << word.Left << ".." << word.Right << " on " << page.Width;
        cut = cut || word.Text.find("\u2026") != std::string::npos;
      }
    EXPECT_TRUE(cut) << "the long title ends in an ellipsis";
  }
}

// A window whose module chain fails.
// Each probe's readings stay in a folder of their own, over reads and starts of the program: two
// slots with the same sensor where only the later one logged, a unit switched at a logger's first
// read, a sensor changed in the change-sensors dialog, probes swapped, and a probe replaced by one
// of the other slot's sensor. Between the steps the program is started anew; at the end every
// sensor folder's records are read back and told apart by the probe whose values they hold.
class ProbeHistories : public MainWindow {
protected:
  struct Reading {
    sim::DateTimeFields start;
    std::vector<sim::SlotSetup> slots;
    std::string probes;  // the probe in each slot, a letter each
  };
  // The series of the read: 12 samples 10 minutes apart from 08:00 of the day days_ago.
  static sim::DateTimeFields Morning(int days_ago) {
    const std::time_t then = std::time(nullptr) - days_ago * 86400;
    std::tm local{};
    localtime_r(&then, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 8, 0, 0};
  }
  // The letters of the probes whose readings a sensor folder holds, and how many of each.
  std::map<char, int> ProbesIn(TTavra2GSubMod* sub) const {
    std::map<char, int> out;
    EachStoredRecord(sub, [&](const TDtRecord& r) {
      char probe = '?';
      for (const Reading& reading : readings) {
        TDtStamp first{};
        DateTimeToDtStamp(first, EncodeDate(reading.start.year, reading.start.month, reading.start.day) +
                                     EncodeTime(reading.start.hour, 0, 0, 0));
        const int64_t since = (int64_t{r.Date} - first.Date) * 86400 + r.Time - first.Time;
        if (since < 0 || since % 600 != 0 || since / 600 >= kMemSamples) continue;
        const int sample = static_cast<int>(since / 600);
        for (size_t slot = 0; slot < reading.slots.size(); ++slot) {
          const sim::SlotSetup& setup = reading.slots[slot];
          const double avg =
              setup.min + (setup.max - setup.min) * sim::SampleWord(static_cast<int>(slot) + 1, sample, 2) / 65520.0;
          if (std::abs(r.GetValues(2) - avg) < 1e-6) probe = reading.probes[slot];
        }
      }
      ++out[probe];
    });
    return out;
  }
  // Every sensor folder of the logger holds one probe's readings at most, and all of them.
  void ExpectOneProbeAFolder(TTv10Modul* module) {
    std::map<char, int> seen;
    for (TTavra2GSubMod* sub : module->SubModuls()) {
      const std::map<char, int> probes = ProbesIn(sub);
      EXPECT_LE(probes.size(), 1u) << sub->Dir() << " holds " << probes.size() << " probes' readings";
      for (const auto& [probe, count] : probes) seen[probe] += count;
    }
    EXPECT_EQ(seen.count('?'), 0u);
  }
  // The folders holding the slots.
  static std::vector<std::string> Holders(TTv10Modul* module) {
    std::vector<std::string> out;
    for (int slot = 1; slot <= module->GetSlotCount(); ++slot)
      out.push_back(module->GetSubModul(slot) ? module->GetSubModul(slot)->Dir() : "none");
    return out;
  }
  // The logger's memory holds the series of a new reading, its sensors as reading.slots; with
  // keep_block it goes on with the configuration the program wrote into it.
  void NextReading(const Reading& reading, bool keep_block) {
    if (keep_block) {
      const std::vector<uint8_t> image = logger->Image();
      home.Write("block.bin", std::string(image.begin(), image.end()));
      sim.ApplySetting("image", home.File("block.bin"));
    } else {
      sim.image.reset();
      sim.slots = reading.slots;
    }
    sim.start = reading.start;
    sim.series.clear();
    readings.push_back(reading);
    readings.back().slots = sim.slots;
    StartLogger();
  }
  // The change-sensors dialog from the explorer, with the mouse and the keys: the logger's node,
  // its sensor page and button, the slot's new sensor and OK; the explorer's OK then sends it.
  void ChangeSensorInTheExplorer(TTv10Modul* module, int slot, uint8_t type) {
    bool asked = false, chosen = false, sent = false;
    OnDialog = [&](TForm* f) {
      if (auto* d = dynamic_cast<TD38_Tv10EditSens*>(f)) {
        TComboBox* combo = d->SelChanCombo[static_cast<size_t>(slot - 1)];
        TTv10SensorInfo info;
        EXPECT_TRUE(FindSensorInfo(module->SensorPcb.Value, type, module->E2Version, info));
        const int target = combo->Items().IndexOf(info.Name);
        EXPECT_GE(target, 0) << info.Name;
        // A step at a time: the list dropped, the next entry, Return.
        for (int steps = 0; target >= 0 && combo->ItemIndex() != target && steps < combo->Items().Count(); ++steps) {
          UserClick(combo);
          UserKey(combo->ItemIndex() < target ? VK_DOWN : VK_UP);
          UserKey(VK_RETURN);
        }
        EXPECT_EQ(combo->ItemIndex(), target);
        UserClick(d->OKBtn);
        chosen = true;
        return true;
      }
      auto* d = dynamic_cast<TD31_Explorer*>(f);
      if (!d) return false;
      if (!asked) {
        asked = true;
        EXPECT_TRUE(test::ClickOutlineNode(d->Outline, module));
        auto* editor = dynamic_cast<TTv10ModEditor*>(module->Editor());
        EXPECT_NE(editor, nullptr);
        if (!editor) return true;
        TTv10ModFrame* frame = editor->ModFrame();
        test::ClickTab(frame->PageControl->TabBar, TTv10ModFrame::kSensorSheet);
        UserClick(frame->ChangeSensBtn);
      } else if (chosen && !sent) {
        sent = true;
        UserClick(d->OKBtn);
      }
      return true;
    };
    EXPECT_TRUE(UserChooseMenu(QVMainFm->Item("IMenExplorer")));
    OnDialog = nullptr;
    EXPECT_TRUE(chosen && sent);
  }
  std::vector<Reading> readings;
};

// Slots with sensors of these types, over the ranges the catalogue gives them.
std::vector<sim::SlotSetup> SlotsOf(std::initializer_list<int> types) {
  sim::SimConfig config;
  config.SetKind(6);
  // A slot without a probe reports no sensor (type 0), over the range of no unit.
  for (size_t slot = 0; slot < types.size(); ++slot)
    config.ApplySetting("slot" + std::to_string(slot + 1),
                        types.begin()[slot] == 0 ? "0,0,100" : std::to_string(types.begin()[slot]));
  config.slots.resize(types.size());
  return config.slots;
}

struct ProbeScenario {
  const char* name;
  int kind;
  std::vector<sim::SlotSetup> first;
  std::vector<int> series;           // the channels that logged before the first read
  const char* between;               // "": nothing; "configuration": a read of it; "sensors": the dialog
  int changed_slot, changed_type;    // what the dialog changes
  std::vector<sim::SlotSetup> next;  // the sensors at the next read (empty: as the program left them)
  std::string probes_first, probes_next;
  std::vector<sim::SlotSetup> then{};  // the sensors at a third read, if any
  std::string probes_then{};
  std::vector<int> folders_then{};  // per slot at the end: whose folder of the first read holds it
};

const ProbeScenario kProbeScenarios[] = {
    {"OneSensorInBothSlotsOnlySlot2Logged", 5, SlotsOf({1, 1}), {2}, "", 0, 0, {}, "AB", "AB"},
    {"TheSameAndAConfigurationRead", 5, SlotsOf({1, 1}), {2}, "configuration", 0, 0, {}, "AB", "AB"},
    {"OneSensorInSlots1And3OnlySlot3Logged", 6, SlotsOf({1, 3, 1, 3}), {3}, "", 0, 0, {}, "ABCD", "ABCD"},
    // Slot 1 logs in °F; the first read switches it to °C, which slot 3 logs in.
    {"AUnitSwitchedAtTheFirstRead", 6, SlotsOf({2, 3, 1, 3}), {1, 2, 3, 4}, "", 0, 0, {}, "ABCD", "ABCD"},
    // The dialog makes slot 1 a temperature sensor, where slot 3 is one.
    {"TheChangeSensorsDialog", 6, SlotsOf({5, 3, 1, 3}), {1, 2, 3, 4}, "sensors", 1, 1, {}, "ABCD", "EBCD"},
    {"TheProbesOfSlots1And2Swapped", 5, SlotsOf({3, 1}), {1, 2}, "", 0, 0, SlotsOf({1, 3}), "AB", "BA"},
    {"Slot1sProbeReplacedByOneOfSlot2sSensor", 5, SlotsOf({3, 1}), {1, 2}, "", 0, 0, SlotsOf({1, 1}), "AB", "CB"},
    // A probe taken out (the slot reports no sensor) and put back goes on in its own folder.
    {"AProbeTakenOutAndPutBack",
     6,
     SlotsOf({1, 3, 1, 3}),
     {1, 2, 3, 4},
     "",
     0,
     0,
     SlotsOf({0, 3, 1, 3}),
     "ABCD",
     "-BCD",
     SlotsOf({1, 3, 1, 3}),
     "ABCD",
     {1, 2, 3, 4}},
    // The logger makes a humidity sensor a dew point and then humidity again.
    {"AHumidityADewPointAndHumidityAgain",
     5,
     SlotsOf({1, 3}),
     {1, 2},
     "",
     0,
     0,
     SlotsOf({1, 5}),
     "AB",
     "AB",
     SlotsOf({1, 3}),
     "AB",
     {1, 2}},
    // A probe moved to a slot that had none goes on in its own folder there.
    {"AProbeMovedToAFreeSlot",
     6,
     SlotsOf({1, 3, 0, 3}),
     {1, 2, 4},
     "",
     0,
     0,
     SlotsOf({0, 3, 1, 3}),
     "AB-D",
     "-BAD",
     SlotsOf({0, 3, 1, 3}),
     "-BAD",
     {0, 2, 1, 4}},
};

class ProbeHistoriesOf : public ProbeHistories, public ::testing::WithParamInterface<ProbeScenario> {};

TEST_P(ProbeHistoriesOf, EachProbesReadingsStayInAFolderOfTheirOwn) {
  const ProbeScenario& scenario = GetParam();
  {
    sim = sim::SimConfig();
    sim.SetKind(scenario.kind);
    sim.id = 0x2345;
    sim.samples = kMemSamples;
    sim.interval = 10;
    sim.sample = 1;
    sim.burst = true;
    sim.slots = scenario.first;
    readings.push_back({Morning(3), scenario.first, scenario.probes_first});
    sim.start = readings.back().start;
    sim.series = scenario.series;
    StartLogger("[Connection]\r\nComNumber=9\r\n[Comm]\r\nAutoTrace=0\r\n");
    TQVMainFm* w = StartProgram();
    ASSERT_NE(w, nullptr);
    // The logger new to the program: its memory read from the toolbar.
    ReadAllMemoryFromTheToolbar(w);
    TTv10Modul* module = Logger0();
    ASSERT_NE(module, nullptr) << Shown();
    std::vector<std::string> held = Holders(module);
    const std::vector<std::string> first_held = held;
    if (std::string(scenario.between) == "configuration") {
      ASSERT_TRUE(UserChooseMenu(w->Item("IMenReadCfg")));
      EXPECT_EQ(Holders(module), held) << "a configuration read of the same block";
    } else if (std::string(scenario.between) == "sensors") {
      ChangeSensorInTheExplorer(module, scenario.changed_slot, scenario.changed_type);
      held = Holders(module);
      EXPECT_NE(held[static_cast<size_t>(scenario.changed_slot - 1)], "none");
    }
    EndProgram();

    // A start before any contact with the logger moves no slot; then the logger's next series
    // is read.
    w = StartProgram();
    ASSERT_NE(w, nullptr);
    module = Logger0();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Holders(module), held) << "after a start";
    // The logger's next series read, then the program started anew, with every folder holding
    // one probe's readings at most.
    const auto read_and_start = [&](const Reading& reading, bool keep_block) {
      NextReading(reading, keep_block);
      ReadAllMemoryFromTheToolbar(w);
      EndProgram();
      w = StartProgram();
      module = w ? Logger0() : nullptr;
      if (module) ExpectOneProbeAFolder(module);
    };
    read_and_start({Morning(2), scenario.next, scenario.probes_next}, scenario.next.empty());
    ASSERT_NE(module, nullptr);
    if (!scenario.then.empty()) {
      read_and_start({Morning(1), scenario.then, scenario.probes_then}, false);
      ASSERT_NE(module, nullptr);
      // Each probe back in a slot goes on in the folder of its first readings.
      const std::vector<std::string> now = Holders(module);
      for (size_t slot = 0; slot < now.size(); ++slot) {
        const int whose = scenario.folders_then[slot];
        if (whose > 0) {
          EXPECT_EQ(now[slot], first_held[static_cast<size_t>(whose - 1)]) << "slot " << slot + 1;
        }
      }
    }
    const std::string& last_probes = scenario.then.empty() ? scenario.probes_next : scenario.probes_then;
    // Each slot's folder holds its probe's readings of the last read, all of them.
    for (int slot = 1; slot <= module->GetSlotCount(); ++slot) {
      const std::map<char, int> probes = ProbesIn(module->GetSubModul(slot));
      EXPECT_EQ(probes.count(last_probes[static_cast<size_t>(slot - 1)]), 1u) << "slot " << slot;
    }
    // Every folder is named after the sensor whose readings it holds.
    for (TTavra2GSubMod* sub : module->SubModuls()) {
      auto* tv10 = static_cast<TTv10SubModul*>(sub);
      TTv10SensorInfo info;
      ASSERT_TRUE(FindSensorInfo(tv10->SensorPcb, tv10->SensorType, module->E2Version, info));
      EXPECT_EQ(sub->Name(), info.Name) << sub->Dir();
    }
    // Nothing was deleted on the way: no backup of a sensor folder, no deletion in the trail.
    for (const auto& e : std::filesystem::directory_iterator(module->Dir()))
      EXPECT_FALSE(e.path().filename().string().ends_with("BAK")) << e.path();
    ASSERT_NE(AuditTrail, nullptr);
    AuditTrail->LoadSince(0);
    const TDY_AuditEventList events = AuditTrail->Events();
    for (int i = 0; i < events.Count(); ++i)
      EXPECT_NE(events.Get(i).Kind, TDY_AuditEventKind::DeviceDeleted) << events.Get(i).Subject;
    EndProgram();
  }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ProbeHistoriesOf, ::testing::ValuesIn(kProbeScenarios),
                         [](const ::testing::TestParamInfo<ProbeScenario>& info) { return info.param.name; });

class FailingWindow : public TQVMainFm {
public:
  using TQVMainFm::TQVMainFm;

protected:
  void CreateApplModule() override { throw Exception("no device tree"); }
};

TEST(MainWindowInit, AFailedCreationIsShownAndMarked) {
  InitializeGui();
  std::vector<std::string> shown;
  SetMessageDlgAnswerer([&](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
    shown.push_back(msg);
    return static_cast<int>(mrOk);
  });
  auto* w = new FailingWindow(nullptr);
  w->Initialize();
  EXPECT_TRUE(w->InitFailed());
  EXPECT_EQ(w->InitError(), "no device tree");
  EXPECT_TRUE(Application->Terminated());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("no device tree"), std::string::npos);
  delete w;
  EXPECT_EQ(QVMainFm, nullptr);
  Application->ClearTerminated();
  SetMessageDlgAnswerer(nullptr);
}

}  // namespace
}  // namespace qv
