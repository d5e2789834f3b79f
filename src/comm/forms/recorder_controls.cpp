/*
 * Connects menu items, two speed buttons and a status box to a recorder. After a rights check,
 * clicks start or stop the recorder or toggle its auto-scroll. UpdateControls sets enabled states,
 * captions, check marks and button positions from the recorder and the user's rights. While a
 * recording runs, the status box paints an image with moving dots, and the Show methods change its
 * hint and the status pane's text as the line goes and comes back. RecorderControls returns the
 * controls attached as the recorder's view, creating them on first use.
 */
#include "comm/forms/recorder_controls.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/graphics.h"
#include "platform/gui/menus.h"
#include "platform/os/tick_count.h"

namespace qv {

void TRecorderControls::SetRecorderMenu(TMenuItem* menu) {
  menu_ = menu;
  // Its items go with it: none of them is touched again.
  start_stop_item_ = settings_item_ = auto_scroll_item_ = nullptr;
  if (!menu) return;
  // Items are found by name; a missing one stays null and is skipped everywhere.
  start_stop_item_ = menu->FindByName("IRMenStartStop");
  settings_item_ = menu->FindByName("IRMenSettings");
  auto_scroll_item_ = menu->FindByName("IRMenAutoScroll");
  if (start_stop_item_)
    start_stop_item_->OnClick = [this](TComponent*) {
      if (!Permitted("IMenRecorder")) return;
      recorder_.Running() ? recorder_.Stop() : recorder_.Start();
    };
  // The settings item is hidden, though UpdateControls still sets its enabled state.
  if (settings_item_) settings_item_->SetVisible(false);
  if (auto_scroll_item_) {
    auto_scroll_item_->SetChecked(false);
    auto_scroll_item_->OnClick = [this](TComponent*) {
      if (Permitted("IMenRecorder")) recorder_.SetAutoScroll(!recorder_.AutoScroll());
    };
  }
  UpdateControls();
}

void TRecorderControls::SetRecorderBtn(TSpeedButton* button) {
  rec_btn_ = button;
  if (!button) return;
  button->OnClick = [this](TComponent*) {
    // Unlike the menu item, the button also checks that the recorder is enabled before toggling.
    if (!recorder_.Enabled() || !Permitted("RecorderBtn")) return;
    recorder_.Running() ? recorder_.Stop() : recorder_.Start();
  };
  // Separate group indices with AllowAllUp let each button stay down as a toggle without releasing
  // the other.
  button->SetGroupIndex(1);
  button->SetAllowAllUp(true);
  UpdateControls();
}

void TRecorderControls::SetAutoScrollBtn(TSpeedButton* button) {
  auto_scroll_btn_ = button;
  if (!button) return;
  button->OnClick = [this](TComponent*) {
    if (Permitted("AutoScrollBtn")) recorder_.SetAutoScroll(!recorder_.AutoScroll());
  };
  button->SetGroupIndex(2);
  button->SetAllowAllUp(true);
  UpdateControls();
}

bool TRecorderControls::Permitted(const std::string& command) {
  if (DemandUse(command)) return true;
  // The rights changed under a control that still offered the command: it follows them now.
  UpdateControls();
  return false;
}

void TRecorderControls::UpdateControls() {
  // The controls follow the recorder and the user's right to read data, as the memory read does.
  const bool enabled = recorder_.Enabled() && UserMayUse("IMenRecorder");
  const bool running = recorder_.Running(), auto_scroll = recorder_.AutoScroll();
  const std::string caption = LoadResString(running ? "deh_StopRecorder" : "deh_StartRecorder");
  if (menu_) menu_->SetEnabled(enabled);
  if (start_stop_item_) {
    start_stop_item_->SetEnabled(enabled);
    start_stop_item_->SetCaption(caption);
  }
  if (settings_item_) settings_item_->SetEnabled(enabled);
  if (auto_scroll_item_) {
    auto_scroll_item_->SetEnabled(enabled);
    auto_scroll_item_->SetChecked(auto_scroll);
  }
  if (rec_btn_) {
    rec_btn_->SetEnabled(recorder_.Enabled() && UserMayUse("RecorderBtn"));
    rec_btn_->SetDown(running);
    // The button's hint names the action a click would take: stop while running, start otherwise.
    rec_btn_->SetHint(caption);
  }
  if (auto_scroll_btn_) {
    auto_scroll_btn_->SetEnabled(recorder_.Enabled() && UserMayUse("AutoScrollBtn"));
    auto_scroll_btn_->SetDown(auto_scroll);
  }
}

void TRecorderControls::ShowRunning(bool running) {
  if (!status_box_) return;
  if (running) {
    // Only a running recording gets the paint handler, and the hint is shown only then.
    status_box_->OnPaint = [this](TComponent*) { PaintStatus(); };
    status_box_->SetHint(LoadResString("rcd_Running"));
    status_box_->SetShowHint(true);
  } else {
    status_box_->OnPaint = nullptr;
    status_box_->SetHint("");
    status_box_->SetShowHint(false);
  }
  status_box_->Repaint();
}

void TRecorderControls::UpdateRunningHint() {
  if (status_box_) status_box_->SetHint(LoadResString("rcd_Running"));
}

void TRecorderControls::ShowLineLost(const std::string& text) {
  // The pane's text is set even when empty, which clears it; an empty text leaves the box's hint
  // as it was.
  if (status_pane_) status_pane_->SetCaption(text);
  if (text.empty() || !status_box_) return;
  status_box_->SetHint(text);
  status_box_->Repaint();
}

void TRecorderControls::ShowLineBack() {
  if (status_pane_) status_pane_->SetCaption("");
  if (status_box_) {
    status_box_->SetHint(LoadResString("rcd_Running"));
    status_box_->Repaint();
  }
}

void TRecorderControls::Animate() {
  if (status_box_) status_box_->Repaint();
}

void TRecorderControls::PaintStatus() {
  if (!status_box_) return;
  TCanvas& canvas = status_box_->Canvas();
  const std::string image = ExePath + "Images/RecordAn.bmp";
  // The image is read from the program's Images folder on every paint, when the file exists.
  if (std::filesystem::exists(image)) {
    TBitmap bitmap;
    bitmap.LoadFromFile(image);
    canvas.Draw(0, 0, bitmap);
  }
  // A recording without its line stands still.
  if (recorder_.LineIsLost()) return;
  const uint32_t tick = GetTickCount();
  auto dot = [&](int x, int y, TColor color) {
    canvas.Brush().Color = color;
    canvas.FillRect(TRect{x, y, x + 2, y + 2});
  };
  // The yellow dot steps one pixel every 500 ms across ten positions, x from 3 to 12, then starts
  // again.
  dot(3 + static_cast<int>((tick / 500) % 10), 12, clYellow);
  // 6.2831e-4 radians per millisecond makes one turn about every 10 seconds; the two red dots
  // circle with radius 3.5 around (3, 5) and (11, 5), the second a quarter turn ahead.
  const double angle = static_cast<double>(tick % 10000) * 6.2831e-4;
  for (const auto& [cx, a] : {std::pair{3.0, angle}, std::pair{11.0, angle + 1.5708}})
    dot(static_cast<int>(std::nearbyint(cx + 3.5 * std::sin(a))),
        static_cast<int>(std::nearbyint(5 + 3.5 * std::cos(a))), clRed);
}

TRecorderControls& RecorderControls(TRecorder& recorder) {
  // An existing view that is a TRecorderControls is reused; otherwise a new one is created and its
  // ownership passes to the recorder, replacing whatever view it had.
  if (auto* controls = dynamic_cast<TRecorderControls*>(recorder.View())) return *controls;
  auto controls = std::make_unique<TRecorderControls>(recorder);
  TRecorderControls& result = *controls;
  recorder.SetView(std::move(controls));
  return result;
}

}  // namespace qv
