#include "platform/gui/docking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/drag_image.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

// The smallest rectangle round the drag images over the control's window.
TRect DragFrame(const TControl* c) {
  const std::vector<TRect> parts = DragImages(c);
  if (parts.empty()) return TRect{};
  TRect r = parts[0];
  for (const TRect& p : parts) {
    r.Left = std::min(r.Left, p.Left);
    r.Top = std::min(r.Top, p.Top);
    r.Right = std::max(r.Right, p.Right);
    r.Bottom = std::max(r.Bottom, p.Bottom);
  }
  return r;
}

// A form with a plain panel as dock site on its left and two dockable panels on its right.
struct DockFixture : ::testing::Test {
  DockFixture() : form(nullptr) {
    form.SetBounds(0, 0, 400, 300);
    site = new TPanel(&form);
    site->SetWidth(200);
    site->SetAlign(TAlign::alLeft);
    site->SetParent(&form);
    site->SetDockSite(true);
    for (int i = 0; i < 2; ++i) {
      tools[i] = new TPanel(&form);
      tools[i]->SetCaption(i == 0 ? "Tools" : "Colours");
      tools[i]->SetBounds(250, 20 + 100 * i, 100, 60);
      tools[i]->SetDragKind(TDragKind::dkDock);
      tools[i]->SetDragMode(TDragMode::dmAutomatic);
      tools[i]->SetParent(&form);
    }
    site->OnGetSiteInfo = [this](TComponent* sender, TControl* client, TRect&, TPoint, bool&) {
      Log(sender, "GetSiteInfo " + client->Caption());
    };
    site->OnDockOver = [this](TComponent* sender, TDragDockObject& source, int, int, TDragState state, bool&) {
      static const char* names[] = {"enter", "leave", "move"};
      Log(sender, "DockOver " + source.Control()->Caption() + " " + names[static_cast<int>(state)]);
    };
    site->OnDockDrop = [this](TComponent* sender, TDragDockObject& source, int, int) {
      Log(sender, "DockDrop " + source.Control()->Caption());
    };
    site->OnUnDock = [this](TComponent* sender, TControl* client, TWinControl*, bool& allow) {
      Log(sender, "UnDock " + client->Caption());
      allow = allow_undock;
    };
    form.Show();
  }
  // Each event once for a run of equal ones (the site is asked on every move).
  void Log(TComponent* sender, const std::string& what) {
    EXPECT_EQ(sender, site);
    if (events.empty() || events.back() != what) events.push_back(what);
  }
  // Drags a control with the mouse from a point of it to a point of the site.
  void DragInto(TControl* control, TPoint from, TPoint to) {
    UserPress(control, from);
    UserMove(site, to);
    UserRelease(site, to);
  }
  TForm form;
  TPanel* site;
  TPanel* tools[2];
  std::vector<std::string> events;
  bool allow_undock = true;
};

TEST_F(DockFixture, DraggedWithTheMouseIntoTheSite) {
  // A small move is no drag yet.
  UserPress(tools[0], {10, 10});
  UserMove(tools[0], {13, 12});
  EXPECT_EQ(ActiveDockDrag(), nullptr);
  EXPECT_TRUE(events.empty());
  // Over the empty site the frame shows its whole area: the client area inside the bevel.
  UserMove(site, {100, 100});
  ASSERT_NE(ActiveDockDrag(), nullptr);
  EXPECT_EQ(ActiveDockDrag()->DragTarget, site);
  EXPECT_FALSE(ActiveDockDrag()->Floating);
  EXPECT_EQ(DragFrame(site), Rect(1, 1, 199, 299));
  UserMove(site, {110, 100});
  UserRelease(site, {110, 100});
  EXPECT_EQ(ActiveDockDrag(), nullptr);
  EXPECT_TRUE(DragImages(site).empty());
  EXPECT_EQ(events, (std::vector<std::string>{"GetSiteInfo Tools", "DockOver Tools enter", "GetSiteInfo Tools",
                                              "DockOver Tools move", "GetSiteInfo Tools", "DockOver Tools move",
                                              "DockDrop Tools"}));
  EXPECT_EQ(tools[0]->Parent(), site);
  EXPECT_EQ(tools[0]->HostDockSite(), site);
  ASSERT_EQ(site->DockClientCount(), 1);
  // The site is aligned left: the grabber (12 pixels) lies on top of the client.
  EXPECT_EQ(tools[0]->BoundsRect(), Rect(1, 13, 199, 299));

  // The second one onto the lower half of the first: the frame shows that half, the drop shares
  // the site.
  UserPress(tools[1], {50, 30});
  UserMove(site, {100, 200});
  EXPECT_EQ(ActiveDockDrag()->DropOnControl, tools[0]);
  EXPECT_EQ(ActiveDockDrag()->DropAlign, TAlign::alBottom);
  EXPECT_EQ(DragFrame(site), Rect(1, 150, 199, 299));
  UserRelease(site, {100, 200});
  EXPECT_EQ(tools[0]->BoundsRect(), Rect(1, 13, 199, 150));
  EXPECT_EQ(tools[1]->BoundsRect(), Rect(1, 162, 199, 299));
  EXPECT_EQ(site->DockManager()->Clients(), (std::vector<TControl*>{tools[0], tools[1]}));

  // Dragged by its grabber onto the upper half of the other: the order changes, no undocking.
  events.clear();
  UserPress(site, {50, 155});
  UserMove(site, {100, 40});
  UserRelease(site, {100, 40});
  EXPECT_EQ(site->DockManager()->Clients(), (std::vector<TControl*>{tools[1], tools[0]}));
  EXPECT_EQ(tools[1]->BoundsRect(), Rect(1, 13, 199, 150));
  EXPECT_EQ(events.back(), "DockDrop Colours");
  for (const std::string& e : events) EXPECT_NE(e.rfind("UnDock", 0), 0u) << e;
}

TEST_F(DockFixture, TheCloseButtonTakesTheClientOutAndHidesIt) {
  DragInto(tools[0], {10, 10}, {100, 100});
  ASSERT_EQ(tools[0]->HostDockSite(), site);
  const TRect close = site->DockManager()->CloseButtonAt(tools[0]);
  EXPECT_EQ(close, Rect(188, 2, 198, 12));  // at the right end of the grabber
  const TPoint middle{(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2};
  // Pressed on the button but released elsewhere: nothing.
  UserPress(site, middle);
  UserMove(site, {100, 6});
  UserRelease(site, {100, 6});
  EXPECT_EQ(tools[0]->HostDockSite(), site);
  // The site may refuse to let it go.
  events.clear();
  allow_undock = false;
  UserClick(site, middle);
  EXPECT_EQ(events, std::vector<std::string>{"UnDock Tools"});
  EXPECT_EQ(tools[0]->HostDockSite(), site);
  EXPECT_TRUE(tools[0]->Visible());
  allow_undock = true;
  UserClick(site, middle);
  EXPECT_FALSE(tools[0]->Visible());
  EXPECT_EQ(tools[0]->HostDockSite(), nullptr);
  EXPECT_EQ(tools[0]->Parent(), nullptr);
  EXPECT_EQ(site->DockClientCount(), 0);
  // Docked again in code.
  EXPECT_TRUE(tools[0]->ManualDock(site));
  EXPECT_TRUE(tools[0]->Visible());
  EXPECT_EQ(tools[0]->BoundsRect(), Rect(1, 13, 199, 299));
}

TEST_F(DockFixture, EscapeCancelsTheDragAndARefusedDropFloats) {
  site->OnDockOver = [](TComponent*, TDragDockObject&, int, int, TDragState, bool& accept) { accept = false; };
  UserPress(tools[0], {10, 10});
  UserMove(site, {100, 100});
  ASSERT_NE(ActiveDockDrag(), nullptr);
  // Refused: the frame is the control's own size, where the mouse holds it.
  EXPECT_TRUE(ActiveDockDrag()->Floating);
  EXPECT_EQ(DragFrame(&form), Bounds(90, 90, 100, 60));
  UserKey(VK_ESCAPE);
  EXPECT_EQ(ActiveDockDrag(), nullptr);
  EXPECT_TRUE(DragImages(&form).empty());
  UserRelease(site, {100, 100});
  EXPECT_EQ(tools[0]->Parent(), &form);
  EXPECT_EQ(tools[0]->BoundsRect(), Bounds(250, 20, 100, 60));
  EXPECT_EQ(site->DockClientCount(), 0);

  // Dropped where no site takes it, a windowed control floats: a window of its own, where the
  // frame showed it.
  UserPress(tools[0], {10, 10});
  UserMove(site, {100, 100});
  const TPoint at = form.ClientToScreen({90, 90});
  EXPECT_EQ(ActiveDockDrag()->DockRect, Bounds(at.X, at.Y, 100, 60));
  UserRelease(site, {100, 100});
  EXPECT_EQ(tools[0]->Parent(), nullptr);
  EXPECT_EQ(tools[0]->BoundsRect(), Bounds(at.X, at.Y, 100, 60));
  EXPECT_TRUE(tools[0]->Showing());
  // Docked again in code.
  EXPECT_TRUE(tools[0]->ManualDock(site));
  EXPECT_EQ(tools[0]->Parent(), site);
}

}  // namespace
}  // namespace qv
