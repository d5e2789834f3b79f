#pragma once
// Docking of controls into windowed controls (dock sites). A control whose DragKind is dkDock and
// DragMode dmAutomatic is dragged with the left button: past a few pixels a frame shows where it
// would go, the dock site under the pointer is asked (OnGetSiteInfo, OnDockOver) and the drop
// docks it there (the old site's OnUnDock, then the new site's OnDockDrop). A dock site with
// UseDockManager hands its clients to a dock tree, which places them in zones with a grabber
// each, draws the grabbers and takes the clicks on them: a press on a grabber drags its client
// out, a click on its close button takes the client out and hides it.
//
// The desktop's own docking serves main windows only, so the tree is the layer's own and small:
// the clients of a site lie side by side (a site aligned to the top or the bottom, with the
// grabber on each client's left) or one below the other (the grabber on top), in equal shares.
#include <memory>
#include <vector>

#include "platform/gui/controls.h"

namespace qv {

// Window messages that a dock manager watches on its site: a child's notification (the focus
// moved between controls inside the site) and a mouse press inside the site.
constexpr uint32_t WM_COMMAND = 0x0111, WM_MOUSEACTIVATE = 0x0021;

// The mouse has to move this far from the press before a drag begins.
constexpr int kDragThreshold = 5;

// What a dock drag carries to the sites it passes.
class TDragDockObject {
public:
  explicit TDragDockObject(TControl* control) : control_(control) {}
  TControl* Control() const { return control_; }
  // Where the control would go, in screen coordinates; the site's OnDockOver may change it.
  TRect DockRect;
  // The pointer, in screen coordinates.
  TPoint DragPos;
  TWinControl* DragTarget = nullptr;
  // The docked control beside which the control would go, and on which side of it.
  TControl* DropOnControl = nullptr;
  TAlign DropAlign = TAlign::alNone;
  // No site takes the control: it would float.
  bool Floating = true;

private:
  TControl* control_;
};

class TDockTree {
public:
  explicit TDockTree(TWinControl* site);
  virtual ~TDockTree();
  TDockTree(const TDockTree&) = delete;
  TDockTree& operator=(const TDockTree&) = delete;

  TWinControl* DockSite() const { return site_; }
  int GrabberSize() const { return grabber_size_; }
  // The clients in their layout order, hidden ones included.
  const std::vector<TControl*>& Clients() const { return clients_; }

  // Takes a client: before drop_control for alLeft and alTop, after it for alRight and alBottom,
  // else at the end.
  virtual void InsertControl(TControl* control, TAlign insert_at, TControl* drop_control);
  virtual void RemoveControl(TControl* control);
  // Places the visible clients in their zones, each losing its grabber (AdjustDockRect).
  virtual void ResetBounds(bool force);
  // The screen rectangle that a client dropped there would take: the whole area of an empty
  // site, else the half of drop_control's zone on the side of `align`.
  virtual void PositionDockRect(TControl* client, TControl* drop_control, TAlign align, TRect& dock_rect);
  // Draws each visible client's frame (its grabber) after the site has painted itself.
  virtual void PaintSite(TCanvas& canvas);
  // A client's zone in the site's client coordinates: its bounds with the grabber.
  virtual void GetControlBounds(TControl* control, TRect& rect) const;
  // Sees the site's messages first; answers true when it used one up.
  virtual bool WndProc(TMessage& m);

  // The client whose grabber lies under a client point of the site (null for none), and whether
  // the point is on its close button.
  TControl* GrabberAt(TPoint p, bool& on_close_button) const;
  // Where the client's close button lies, in the site's client coordinates.
  TRect CloseButtonAt(TControl* control) const;
  // True when the grabbers lie at the left of the clients (a site aligned top or bottom).
  bool GrabbersLeft() const;

protected:
  // A zone less its grabber: on the left for a site aligned top or bottom, else at the top.
  virtual void AdjustDockRect(TControl* control, TRect& rect) const;
  // Draws the grabber of a client whose zone is `rect`: two grip lines and a close button.
  virtual void PaintDockFrame(TCanvas& canvas, TControl* control, const TRect& rect);
  // The close button in a zone.
  virtual TRect CloseButtonRect(TControl* control, const TRect& zone) const;
  // The area the zones share: the site's client area after its own client adjustment.
  virtual TRect DockArea() const;
  void SetGrabberSize(int size) { grabber_size_ = size; }

private:
  TWinControl* site_;
  int grabber_size_ = 12;
  std::vector<TControl*> clients_;
  TControl* close_pressed_ = nullptr;
};

// The dock drag now running, or null.
const TDragDockObject* ActiveDockDrag();

}  // namespace qv
