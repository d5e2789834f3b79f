/*
 * Checks how an MDI area lays out and tracks its sub-windows. The fixture builds a 600 x 400 frame
 * with three 200 x 150 children and counts every active-child change in `changes`. The tests read
 * geometry through ChildBounds, then follow the active child through SetActiveChild, deletion and
 * Close. They record activation order with an activation log that reports entries as "+name" or
 * "-name" per watched form.
 */
#include "platform/gui/mdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "activation_log.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

// A frame with three shown sub-windows in a 600 x 400 client area.
class MdiArea : public ::testing::Test {
protected:
  MdiArea() {
    InitializeGui();
    frame.SetBounds(0, 0, 600, 400);
    area = new TMdiArea(&frame);
    area->SetAlign(TAlign::alClient);
    area->SetParent(&frame);
    // The counter lets a test see a change of active child that it did not ask for, such as one
    // caused by deleting a child.
    area->OnActiveChildChange = [this](TComponent*) { ++changes; };
    for (int i = 0; i < 3; ++i) {
      auto* child = new TForm(&frame);
      child->SetText("Doc " + std::to_string(i));
      child->SetBounds(0, 0, 200, 150);
      area->AddChild(child);
      child->Show();
      children.push_back(child);
    }
    frame.Show();
    // Run pending messages once so layout and activation have settled before any test reads
    // bounds.
    Application->ProcessMessages();
  }
  TForm frame{nullptr};
  TMdiArea* area = nullptr;
  std::vector<TForm*> children;
  int changes = 0;
};

TEST_F(MdiArea, TilesFillTheAreaInBandsOrColumns) {
  ASSERT_EQ(area->Width(), 600);
  ASSERT_EQ(area->Height(), 400);
  area->TileHorizontal();
  for (int i = 0; i < 3; ++i) {
    const TRect r = area->ChildBounds(i);
    EXPECT_EQ(r.Left, 0) << i;
    EXPECT_EQ(r.Width(), 600) << i;
  }
  // The bands cover the height without overlap.
  std::vector<int> tops;
  for (int i = 0; i < 3; ++i) tops.push_back(area->ChildBounds(i).Top);
  std::sort(tops.begin(), tops.end());
  // 400 / 3 is 133 in integer division, so the bands start at 0, 133 and 266. Sorting keeps the
  // check independent of which child got which band.
  EXPECT_EQ(tops, (std::vector<int>{0, 133, 266}));
  area->TileVertical();
  std::vector<std::pair<int, int>> columns;
  for (int i = 0; i < 3; ++i) {
    const TRect r = area->ChildBounds(i);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Height(), 400);
    columns.push_back({r.Left, r.Width()});
  }
  std::sort(columns.begin(), columns.end());
  // 600 / 3 divides evenly, giving three 200-pixel columns.
  EXPECT_EQ(columns, (std::vector<std::pair<int, int>>{{0, 200}, {200, 200}, {400, 200}}));
}

TEST_F(MdiArea, CascadeStepsDownAndMinimizedWindowsLineUpAtTheBottom) {
  area->Cascade();
  std::vector<int> lefts;
  for (int i = 0; i < 3; ++i) {
    const TRect r = area->ChildBounds(i);
    EXPECT_EQ(r.Left, r.Top);
    lefts.push_back(r.Left);
  }
  std::sort(lefts.begin(), lefts.end());
  // Each cascade step moves 24 pixels right and 24 down, which is why Left equals Top for every
  // child.
  EXPECT_EQ(lefts, (std::vector<int>{0, 24, 48}));
  area->MinimizeAll();
  std::vector<int> icon_lefts;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(children[static_cast<size_t>(i)]->WindowState(), TWindowState::wsMinimized);
    const TRect r = area->ChildBounds(i);
    EXPECT_EQ(r.Bottom, 400);
    icon_lefts.push_back(r.Left);
  }
  // These lefts are not sorted, so minimized icons must line up in child index order, 160 pixels
  // apart.
  EXPECT_EQ(icon_lefts, (std::vector<int>{0, 160, 320}));
}

TEST_F(MdiArea, TheActiveChildFollowsAndAFreedChildLeaves) {
  area->SetActiveChild(children[1]);
  EXPECT_EQ(area->ActiveChild(), children[1]);
  const int before = changes;
  // Deleting the child directly, without Close, must still remove it from the area and move the
  // active child elsewhere.
  delete children[1];
  EXPECT_EQ(area->ChildCount(), 2);
  EXPECT_NE(area->ActiveChild(), children[1]);
  EXPECT_GT(changes, before);
  // A close that is refused keeps the sub-window; one that frees it removes it.
  children[0]->OnCloseQuery = [](TComponent*, bool& can) { can = false; };
  children[0]->Close();
  Application->ProcessMessages();
  EXPECT_EQ(area->ChildCount(), 2);
  children[2]->OnClose = [](TComponent*, TCloseAction& action) { action = TCloseAction::caFree; };
  children[2]->Close();
  Application->ProcessMessages();
  EXPECT_EQ(area->ChildCount(), 1);
  // Only child 0 remains, since child 1 was deleted and child 2 freed itself through caFree.
  EXPECT_EQ(area->Children(0), children[0]);
}

// The active child is told with its frame: when a click makes it the active child, when another
// window takes the activation from the frame and gives it back, and, when the active child is
// closed, the child active before it takes over.
TEST_F(MdiArea, TheActiveChildIsToldWithItsFrame) {
  using Events = std::vector<std::string>;
  test::TActivationLog log;
  log.Watch(frame, "frame");
  for (int i = 0; i < 3; ++i) log.Watch(*children[static_cast<size_t>(i)], "doc " + std::to_string(i));
  // All children start at 0,0 with the same size, so tiling them first gives each its own column
  // and the clicks at 20,20 reach the intended child.
  area->TileVertical();
  UserClick(children[1], {20, 20});
  // This discards the events of the first click, so only the switch from doc 1 to doc 0 is
  // checked.
  log.Take();
  ASSERT_EQ(Screen->ActiveForm(), children[1]);
  UserClick(children[0], {20, 20});
  EXPECT_EQ(log.Take(), (Events{"-doc 1", "+doc 0"}));

  TForm other(nullptr);
  log.Watch(other, "other");
  auto* close_other = new TButton(&other);
  close_other->SetParent(&other);
  close_other->OnClick = [&](TComponent*) { other.Close(); };
  other.Show();
  // When another top-level form takes activation, the active child is deactivated before its
  // frame.
  EXPECT_EQ(log.Take(), (Events{"-doc 0", "-frame", "+other"}));
  UserClick(close_other);
  // When activation comes back, the order reverses: the frame is activated first, then its active
  // child.
  EXPECT_EQ(log.Take(), (Events{"-other", "+frame", "+doc 0"}));

  // A child being freed is told nothing more.
  auto* close_doc = new TButton(children[0]);
  close_doc->SetParent(children[0]);
  close_doc->SetBounds(40, 40, 80, 25);
  children[0]->OnClose = [](TComponent*, TCloseAction& action) { action = TCloseAction::caFree; };
  close_doc->OnClick = [this](TComponent*) { children[0]->Close(); };
  UserClick(close_doc);
  // The freed doc 0 gets no "-doc 0". The child that was active before it, doc 1, is the only one
  // told.
  EXPECT_EQ(log.Take(), (Events{"+doc 1"}));
  EXPECT_EQ(area->ChildCount(), 2);
  EXPECT_EQ(Screen->ActiveForm(), children[1]);
  EXPECT_EQ(area->ActiveChild(), children[1]);
}

}  // namespace
}  // namespace qv
