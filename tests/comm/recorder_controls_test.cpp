#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comm/forms/comm_gui_install.h"
#include "comm/dev_handl_coll.h"
#include "base/archive_hooks.h"
#include "comm/forms/recorder_controls.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/menus.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/file_io.h"
#include "recorder_fixture.h"

namespace qv {
namespace {

// The hooks bind real menu items: the collection's items follow it, and the items of a window
// that goes before the collection are forgotten, never touched again, and new ones bind.
TEST(CommGuiHooks, MenuItemsOfAWindowThatGoesFirstAreForgotten) {
  InitializeGui();
  InstallCommGuiHooks();
  TDevHandlColl coll;
  auto window = std::make_unique<TForm>(nullptr);
  auto* menu = new TMainMenu(window.get());
  auto* cfg = new TMenuItem(window.get());
  auto* type = new TMenuItem(window.get());
  menu->Items()->Add(cfg);
  menu->Items()->Add(type);
  coll.SetReadCfgMenu(cfg);
  coll.SetDevTypeMenu(type);
  EXPECT_FALSE(cfg->Enabled());  // no handler can read a configuration
  EXPECT_FALSE(type->Visible());
  EXPECT_NE(cfg->OnClick, nullptr);

  window.reset();
  coll.UpdateMenus();

  TMenuItem again(nullptr);
  coll.SetReadCfgMenu(&again);
  EXPECT_FALSE(again.Enabled());
  EXPECT_NE(again.OnClick, nullptr);
  coll.SetReadCfgMenu(nullptr);
  EXPECT_EQ(again.OnClick, nullptr);
}

// The connection's item: enabled while no connection is open, forgotten when freed first.
TEST(CommGuiHooks, TheConnectionForgetsItsMenuItemWhenItGoesFirst) {
  InitializeGui();
  InstallCommGuiHooks();
  test::Home home;
  TConnection connection;
  auto* item = new TMenuItem(nullptr);
  item->SetEnabled(false);
  connection.SetCommMenu(item);
  EXPECT_EQ(connection.CommMenu(), item);
  EXPECT_TRUE(item->Enabled());
  delete item;
  EXPECT_EQ(connection.CommMenu(), nullptr);
}

// The recorder's status pane and box tell of a lost line and of its return.
TEST(RecorderControls, ALostLineShowsInThePaneAndTheBox) {
  test::Home home;
  test::EnglishTexts texts;
  TPaintBox box(nullptr);
  TPanel pane(nullptr);
  TRecorder recorder;
  TRecorderControls& controls = RecorderControls(recorder);
  EXPECT_EQ(&RecorderControls(recorder), &controls);
  controls.SetStatusBox(&box);
  controls.SetStatusPane(&pane);
  controls.ShowLineLost("gone");
  EXPECT_EQ(pane.Caption(), "gone");
  EXPECT_EQ(box.Hint(), "gone");
  controls.ShowLineBack();
  EXPECT_EQ(pane.Caption(), "");
  EXPECT_EQ(box.Hint(), "The recorder is running");
  controls.ShowLineLost("again");
  controls.ShowLineLost("");  // the recording ended without its line
  EXPECT_EQ(pane.Caption(), "");
  EXPECT_EQ(box.Hint(), "again");
}

// The recorder's start, stop, settings and scrolling follow the user's right to read data as well
// as the recorder: without it they are off; a deed the rights took away under a control that
// still offered it is refused, the user told, and the control turns off.
TEST(RecorderControls, FollowTheUsersRightToReadData) {
  RecorderLine line;
  ASSERT_TRUE(line.recorder->Enabled());
  bool may = false;
  std::vector<std::string> told;
  const TUserMayUseHook old_hook = SetUserMayUseHook([&](const std::string& command, bool tell) {
    if (tell && !may) told.push_back(command);
    return may;
  });
  TForm window(nullptr);
  window.SetBounds(0, 0, 300, 120);
  auto* menu = new TMainMenu(&window);
  auto* recorder_item = new TMenuItem(&window);
  recorder_item->SetName("IMenRecorder");
  recorder_item->SetCaption("Recorder");
  menu->Items()->Add(recorder_item);
  for (const char* name : {"IRMenStartStop", "IRMenSettings", "IRMenAutoScroll"}) {
    auto* item = new TMenuItem(&window);
    item->SetName(name);
    item->SetCaption(name);
    recorder_item->Add(item);
  }
  window.SetMenu(menu);
  auto* rec_btn = new TSpeedButton(&window);
  auto* scroll_btn = new TSpeedButton(&window);
  rec_btn->SetBounds(4, 4, 23, 22);
  scroll_btn->SetBounds(30, 4, 23, 22);
  rec_btn->SetParent(&window);
  scroll_btn->SetParent(&window);
  TRecorderControls& controls = RecorderControls(*line.recorder);
  controls.SetRecorderMenu(recorder_item);
  controls.SetRecorderBtn(rec_btn);
  controls.SetAutoScrollBtn(scroll_btn);
  window.Show();
  TMenuItem* start_stop = recorder_item->FindByName("IRMenStartStop");
  auto states = [&] {
    std::vector<bool> enabled;
    for (const char* name : {"IRMenStartStop", "IRMenSettings", "IRMenAutoScroll"})
      enabled.push_back(recorder_item->FindByName(name)->Enabled());
    return std::vector<bool>{recorder_item->Enabled(), enabled[0],           enabled[1], enabled[2],
                             rec_btn->Enabled(),       scroll_btn->Enabled()};
  };
  EXPECT_EQ(states(), std::vector<bool>(6, false));
  UserClick(rec_btn);
  EXPECT_FALSE(line.recorder->Running());

  // Granted, then taken away while the controls still show it.
  for (const bool by_menu : {false, true}) {
    SCOPED_TRACE(by_menu);
    may = true;
    controls.UpdateControls();
    EXPECT_EQ(states(), std::vector<bool>(6, true));
    may = false;
    told.clear();
    if (by_menu)
      EXPECT_TRUE(UserChooseMenu(start_stop));
    else
      UserClick(rec_btn);
    EXPECT_FALSE(line.recorder->Running());
    EXPECT_EQ(told, std::vector<std::string>{by_menu ? "IMenRecorder" : "RecorderBtn"});
    EXPECT_EQ(states(), std::vector<bool>(6, false));
  }

  // With the right the button starts and stops the recording.
  may = true;
  controls.UpdateControls();
  UserClick(rec_btn);
  EXPECT_TRUE(line.recorder->Running());
  UserClick(rec_btn);
  EXPECT_FALSE(line.recorder->Running());
  controls.SetRecorderMenu(nullptr);
  controls.SetRecorderBtn(nullptr);
  controls.SetAutoScrollBtn(nullptr);
  SetUserMayUseHook(old_hook);
}

// The status bar's box shows the running recorder: a yellow dot walking along y 12 and two red
// dots circling; stopped, it draws nothing and has no hint.
TEST(Recorder, TheStatusBoxAnimatesWhileRecording) {
  std::unique_ptr<TPaintBox> box;  // outlives the recorder that paints it
  RecorderLine line;
  box = std::make_unique<TPaintBox>(nullptr);
  box->SetBounds(0, 0, 16, 16);
  RecorderControls(*line.recorder).SetStatusBox(box.get());
  auto paint = [&] {
    TBitmap bitmap(16, 16);
    bitmap.Canvas().StartRecording();
    box->PaintTo(bitmap.Canvas(), 0, 0);
    std::vector<TCanvasCall> dots;
    for (const TCanvasCall& c : bitmap.Canvas().Calls())
      if (c.Op == "FillRect") dots.push_back(c);
    return dots;
  };
  EXPECT_TRUE(paint().empty());
  line.recorder->Start();
  ASSERT_TRUE(line.recorder->Running());
  EXPECT_EQ(box->Hint(), "The recorder is running");
  const std::vector<TCanvasCall> dots = paint();
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[0].Brush.Color, clYellow);
  EXPECT_EQ(dots[0].Rect.Top, 12);
  EXPECT_EQ(dots[0].Rect.Right - dots[0].Rect.Left, 2);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(dots[i].Brush.Color, clRed);
    const int cx = i == 1 ? 3 : 11;
    EXPECT_LE(std::abs(dots[i].Rect.Left - cx), 4);
    EXPECT_LE(std::abs(dots[i].Rect.Top - 5), 4);
  }
  line.recorder->Stop();
  EXPECT_TRUE(paint().empty());
  EXPECT_EQ(box->Hint(), "");
}

// What a desktop session that ends does to the program: SIGTERM during a recording. It returns
// the number of failed checks, so that the child's exit code tells them.
int RecordUntilTerminated() {
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
  };
  InitializeGui();
  {
    RecorderLine line;
    line.recorder->Start();
    TTv10Modul* m = line.Module();
    if (!line.recorder->Running() || !m) return 100;
    // Slot 1's data set is busy: its samples wait in the buffer file.
    TData* data = m->GetSubModul(1)->Data();
    data->Lock();
    check(line.WaitForSamples(2), "samples taken");
    SetTerminationSignalHandler([](int) {
      StopRecording();
      Application->Terminate();
    });
    ::kill(::getpid(), SIGTERM);
    Application->Run();
    Application->ClearTerminated();
    SetTerminationSignalHandler(nullptr);
    check(!line.recorder->Running(), "recording stopped");
    check(line.handler.dialogs.size() == 1, "nothing asked besides the battery warning");
    data->Unlock();
    const std::string file = m->Dir() + kRecBufFile;
    const std::string buffered = std::filesystem::exists(file) ? ReadFileBytes(file) : std::string();
    check(buffered.size() >= 2 * 34u && buffered.size() % 34 == 0, "RecBuf.bin holds whole samples");
    check(Samples(line.Stored(2)).size() >= 2, "weekly files hold the samples");
    const auto kinds = line.AuditKinds();
    check(!kinds.empty() && kinds.back() == TDY_AuditEventKind::DeviceRecorderStopped, "stop audited");
  }
  return failures;
}

TEST(RecorderSignal, SigtermEndsTheRecordingInOrderAndTheProcessExitsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RecordUntilTerminated()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv
