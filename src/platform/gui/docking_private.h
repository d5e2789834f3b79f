#pragma once
// The dock state of a windowed control and the calls by which the controls' units reach the
// docking unit. Included only by the GUI layer's units.
#include <memory>
#include <vector>

#include "platform/gui/docking.h"

namespace qv {

struct TDockSiteData {
  explicit TDockSiteData(TWinControl* site) : site(site) {}
  ~TDockSiteData();
  TDockSiteData(const TDockSiteData&) = delete;
  TDockSiteData& operator=(const TDockSiteData&) = delete;

  TWinControl* site;
  bool dock_site = false;
  bool use_dock_manager = false;
  std::unique_ptr<TDockTree> manager;
  std::vector<TControl*> clients;

  // Makes or frees the manager as DockSite and UseDockManager now ask.
  void UpdateManager();
  static TDockSiteData& Of(TWinControl* site);
  static TDockSiteData* Find(const TWinControl* site) { return site->dock_.get(); }
  static void SetHost(TControl* control, TWinControl* site) { control->host_dock_site_ = site; }
  static std::unique_ptr<TDockTree> Create(TWinControl* site) { return site->CreateDockManager(); }
  static void AdjustClient(TWinControl* site, TRect& r) { site->AdjustClientRect(r); }
};

// Sees every message that Perform hands a control: a running dock drag takes the mouse, a press
// on a dragable control starts one, and a dock site's manager sees its site's messages first.
// True when the message is used up.
bool DockMessageFilter(TControl* control, TMessage& m);
// A child left the window: when it was docked there, the site forgets it.
void ForgetDockClient(TWinControl* site, TControl* control);
// Inside the site's alignment: the manager places the clients.
void ResetDockBounds(TWinControl* site);
// After the site's painting: the manager draws the grabbers.
void PaintDockSite(TWinControl* site, TCanvas& canvas);

}  // namespace qv
