// Docking into styled panels, splitter panes and size panels, by the user's mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/sty_panel.h"
#include "controls/sty_size_panel.h"
#include "controls/sty_splitter.h"
#include "platform/gui/drag_image.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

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

TStyPanel* Dockable(TForm* form, const std::string& caption, TRect bounds) {
  auto* p = new TStyPanel(form);
  p->SetCaption(caption);
  p->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  p->SetDragKind(TDragKind::dkDock);
  p->SetDragMode(TDragMode::dmAutomatic);
  p->SetParent(form);
  return p;
}

void DragTo(TControl* control, TControl* over, TPoint to) {
  UserPress(control, {10, 10});
  UserMove(over, to);
  UserRelease(over, to);
}

// Pixels of the site as the window shows it, at points of the site's client area.
struct Shot {
  explicit Shot(TWinControl* form, TWinControl* site) {
    GrabWindowImage(form, image);
    origin = form->ScreenToClient(site->ClientToScreen({0, 0}));
  }
  TColor At(int x, int y) const { return image.Pixel(origin.X + x, origin.Y + y); }
  // Whether any pixel of the rectangle has the colour.
  bool Has(const TRect& r, TColor color) const {
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (At(x, y) == ColorToRGB(color)) return true;
    return false;
  }
  TBitmap image;
  TPoint origin;
};

// The grabber lies on the left of each client in a panel aligned top or bottom (a vertical band
// with the caption written upwards), else on top; 14 pixels either way, inside the panel's frame.
TEST(StyPanelDocking, GrabbersByTheAlignmentOfThePanel) {
  struct Case {
    TAlign align;
    TRect client;  // the docked client in the site
    TRect band;    // its grabber
    TRect close;   // the close glyph's box
  };
  const Case cases[] = {
      // 400 x 100 at the top; the raised frame takes 2 pixels.
      {TAlign::alTop, Rect(16, 2, 398, 98), Rect(2, 2, 16, 98), Rect(3, 3, 14, 14)},
      // 200 x 300 on the left.
      {TAlign::alLeft, Rect(2, 16, 198, 298), Rect(2, 2, 198, 16), Rect(183, 3, 196, 14)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.align));
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* site = new TStyPanel(&form);
    site->SetBounds(0, 0, 200, 100);
    site->SetAlign(k.align);
    site->SetParent(&form);
    site->SetDockSite(true);
    EXPECT_TRUE(site->DoubleBuffered());
    ASSERT_NE(dynamic_cast<TStyPanelDockManager*>(site->DockManager()), nullptr);
    auto* tools = Dockable(&form, "Tools", Rect(250, 150, 350, 210));
    auto* edit = new TEdit(&form);
    edit->SetBounds(250, 250, 100, 21);
    edit->SetParent(&form);
    form.Show();

    DragTo(tools, site, {50, 50});
    ASSERT_EQ(tools->HostDockSite(), site);
    EXPECT_EQ(tools->BoundsRect(), k.client);
    EXPECT_EQ(site->DockManager()->CloseButtonAt(tools), k.close);
    // The client that has the focus shows the active caption colours, else the inactive ones.
    tools->SetFocus();
    site->Update();
    {
      Shot shot(&form, site);
      EXPECT_EQ(shot.At(k.band.Left + 1, k.band.Bottom - 2), ColorToRGB(clActiveCaption));
      EXPECT_EQ(shot.At(k.band.Right - 1, k.band.Top + 1), ColorToRGB(clActiveCaption));
      EXPECT_TRUE(shot.Has(k.close, clCaptionText));  // the close cross
      EXPECT_TRUE(shot.Has(k.band, clCaptionText));   // the caption
      EXPECT_FALSE(shot.Has(k.client, clActiveCaption));
    }
    UserClick(edit);
    ASSERT_TRUE(edit->Focused());
    site->Update();
    {
      Shot shot(&form, site);
      EXPECT_EQ(shot.At(k.band.Left + 1, k.band.Bottom - 2), ColorToRGB(clInactiveCaption));
      EXPECT_TRUE(shot.Has(k.close, clInactiveCaptionText));
    }
    // Without captions the platform's grabber: grip lines on the panel's colour.
    site->SetShowDockClientCaptions(false);
    site->Update();
    EXPECT_EQ(Shot(&form, site).At(k.band.Left + 1, k.band.Bottom - 2), ColorToRGB(clBtnFace));
    site->SetShowDockClientCaptions(true);

    // A click on the close glyph takes the client out and hides it.
    UserClick(site, {(k.close.Left + k.close.Right) / 2, (k.close.Top + k.close.Bottom) / 2});
    EXPECT_FALSE(tools->Visible());
    EXPECT_EQ(tools->HostDockSite(), nullptr);
    EXPECT_EQ(site->DockClientCount(), 0);
    site->Update();
    EXPECT_EQ(Shot(&form, site).At(k.band.Left + 1, k.band.Bottom - 2), ColorToRGB(clBtnFace));
  }
}

// The panes of a splitter are dock sites of their own; their events reach the splitter's handlers
// with the splitter as sender.
TEST(StySplitterDocking, PanesAreDockSitesReportingThroughTheSplitter) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* splitter = new TStySplitter(&form);
  splitter->SetBounds(0, 0, 400, 200);
  splitter->SetParent(&form);
  splitter->UpperLeft().SetDockSite(true);
  splitter->LowerRight().SetDockSite(true);
  TWinControl* upper_left = splitter->UpperLeft().Pane();
  TWinControl* lower_right = splitter->LowerRight().Pane();
  ASSERT_TRUE(upper_left->DockSite());
  auto* tools = Dockable(&form, "Tools", Rect(250, 220, 350, 280));
  std::vector<std::string> events;
  bool asked[2] = {false, false};
  auto log = [&](TComponent* sender, const std::string& what) {
    EXPECT_EQ(sender, splitter) << what;
    if (events.empty() || events.back() != what) events.push_back(what);
  };
  for (int i = 0; i < 2; ++i) {
    const std::string pane = i == 0 ? "UL " : "LR ";
    (i == 0 ? splitter->OnULGetSiteInfo : splitter->OnLRGetSiteInfo) = [&, i](TComponent* sender, TControl*, TRect&,
                                                                              TPoint, bool&) {
      EXPECT_EQ(sender, splitter);
      asked[i] = true;
    };
    (i == 0 ? splitter->OnULDockOver : splitter->OnLRDockOver) = [&, pane](TComponent* sender, TDragDockObject&, int,
                                                                           int, TDragState state, bool&) {
      log(sender, pane + (state == TDragState::dsDragEnter   ? "enter"
                          : state == TDragState::dsDragLeave ? "leave"
                                                             : "over"));
    };
    (i == 0 ? splitter->OnULDockDrop : splitter->OnLRDockDrop) = [&, pane](TComponent* sender, TDragDockObject& s, int,
                                                                           int) {
      log(sender, pane + "drop " + s.Control()->Caption());
    };
    (i == 0 ? splitter->OnULUnDock : splitter->OnLRUnDock) = [&, pane](TComponent* sender, TControl* client,
                                                                       TWinControl* target, bool&) {
      EXPECT_EQ(target, lower_right);
      log(sender, pane + "undock " + client->Caption());
    };
  }
  form.Show();

  DragTo(tools, upper_left, {50, 100});
  EXPECT_TRUE(asked[0] && asked[1]);
  ASSERT_EQ(tools->HostDockSite(), upper_left);
  // The upper-left pane is 100 wide: the client under a 14-pixel grabber.
  EXPECT_EQ(tools->BoundsRect(), Rect(0, 14, 100, 200));
  // By its grabber over to the other pane, passing the bar.
  UserPress(upper_left, {40, 6});
  UserMove(upper_left, {60, 6});
  UserMove(lower_right, {100, 100});
  EXPECT_EQ(DragFrame(lower_right), Rect(0, 0, 296, 200));
  UserRelease(lower_right, {100, 100});
  ASSERT_EQ(tools->HostDockSite(), lower_right);
  EXPECT_EQ(tools->BoundsRect(), Rect(0, 14, 296, 200));
  EXPECT_EQ(upper_left->DockClientCount(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"UL enter", "UL over", "UL drop Tools", "UL enter", "UL leave",
                                              "LR enter", "LR over", "UL undock Tools", "LR drop Tools"}));
}

// A size panel's dock manager keeps the clients and their grabbers clear of the size bar.
TEST(StySizePanelDocking, TheSizeBarKeepsItsPlace) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* panel = new TStySizePanel(&form);
  panel->SetWidth(150);
  panel->SetAlign(TAlign::alRight);
  panel->SetParent(&form);
  panel->SetDockSite(true);
  ASSERT_NE(dynamic_cast<TStySizePanelDockManager*>(panel->DockManager()), nullptr);
  EXPECT_TRUE(panel->DoubleBuffered());
  TRect bar;
  panel->GetSizeBarRect(bar);
  EXPECT_EQ(bar, Rect(0, 0, 5, 300));  // one pixel wider as a dock site
  auto* tools = Dockable(&form, "Tools", Rect(20, 20, 120, 80));
  form.Show();

  UserPress(tools, {10, 10});
  UserMove(panel, {70, 100});
  // The dock rectangle starts past the bar.
  EXPECT_EQ(DragFrame(panel), Rect(9, 0, 150, 300));
  UserRelease(panel, {70, 100});
  ASSERT_EQ(tools->HostDockSite(), panel);
  EXPECT_EQ(tools->BoundsRect(), Rect(5, 14, 150, 300));
  const TRect close = panel->DockManager()->CloseButtonAt(tools);
  EXPECT_EQ(close, Rect(135, 1, 149, 12));
  panel->Update();
  {
    Shot shot(&form, panel);
    EXPECT_TRUE(shot.Has(Rect(5, 0, 150, 14), clActiveCaption) || shot.Has(Rect(5, 0, 150, 14), clInactiveCaption));
    EXPECT_EQ(shot.At(2, 100), ColorToRGB(panel->Color()));  // the bar
  }
  UserClick(panel, {(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2});
  EXPECT_FALSE(tools->Visible());
  EXPECT_EQ(panel->DockClientCount(), 0);
}

}  // namespace
}  // namespace qv
