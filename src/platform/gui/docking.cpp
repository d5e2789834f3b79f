/*
 * Moves controls between dock sites and lays out the clients of a site that has a dock manager. A
 * press on a control whose drag is automatic docking, or on a client's grabber, starts the one
 * drag there can be at a time. DockMessageFilter turns mouse moves past the drag threshold into
 * DragTo, which finds the site under the pointer, asks it through OnDockOver and draws a checker
 * frame round the dock rectangle; the release docks the control with DockInto or floats it.
 * TDockSiteData holds each site's clients and manager and enters the site in a shared list.
 * TDockTree lays the clients side by side or one above another, each with a grabber strip that
 * holds a close button.
 */
#include "platform/gui/docking.h"

#include <QApplication>
#include <algorithm>
#include <cstdlib>

#include "platform/gui/controls_private.h"
#include "platform/gui/docking_private.h"
#include "platform/gui/drag_image.h"
#include "platform/gui/qt_private.h"

namespace qv {

namespace {

// The dock sites, in the order they became sites.
std::vector<TWinControl*>& Sites() {
  // UpdateManager adds a site when it becomes a dock site and removes it when it stops; the site's
  // data removes it when it is freed.
  static std::vector<TWinControl*> sites;
  return sites;
}

// True when ancestor is the control itself or one of its parents.
bool Inside(const TControl* control, const TControl* ancestor) {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

int Depth(const TControl* control) {
  int depth = 0;
  // Counts the parents above the control, so a top-level control has depth 0; FindSite uses this
  // to prefer the innermost of nested sites.
  for (const TControl* c = control->Parent(); c; c = c->Parent()) ++depth;
  return depth;
}

TRect ScreenRect(const TControl* control, const TRect& client) {
  // Both conversions shift by the control's client origin on the screen: a client rect (0,0,50,20)
  // of a control whose client starts at screen (100,40) becomes (100,40,150,60), and ClientRectOf
  // reverses this.
  const TPoint o = control->ClientToScreen({0, 0});
  TRect r = client;
  OffsetRect(r, o.X, o.Y);
  return r;
}

TRect ClientRectOf(const TControl* control, const TRect& screen) {
  const TPoint o = control->ClientToScreen({0, 0});
  TRect r = screen;
  OffsetRect(r, -o.X, -o.Y);
  return r;
}

// The window's whole rectangle on the screen.
TRect WindowScreenRect(const TWinControl* site) {
  const TPoint o = site->ClientToScreen({0, 0});
  const TPoint off = site->ClientOffset();
  return Bounds(o.X - off.X, o.Y - off.Y, site->Width(), site->Height());
}

// Climbs the parents to the top-level control, whose client area is where the drag frame is drawn.
TControl* TopOf(TControl* control) {
  TControl* top = control;
  while (top->Parent()) top = top->Parent();
  return top;
}

// The focus moved: the sites that hold the old or the new focus hear of it as of a child's
// notification, so their grabbers show which client is active.
void WatchFocus() {
  // Connects only once, however many sites later gain a manager.
  static bool watching = false;
  if (watching) return;
  watching = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old_focus, QWidget* new_focus) {
    GuardedCall([&] {
      // A copy of the list is walked because Perform can run handlers that add or remove sites.
      const std::vector<TWinControl*> sites = Sites();
      for (TWinControl* site : sites) {
        if (!ControlAlive(site) || !site->DockManager()) continue;
        QWidget* w = site->Impl().widget;
        const bool concerned = (old_focus && (old_focus == w || w->isAncestorOf(old_focus))) ||
                               (new_focus && (new_focus == w || w->isAncestorOf(new_focus)));
        // WM_COMMAND with zero parameters is the notification the site hears; only sites that
        // still have a manager and hold the old or the new focus widget are told.
        if (concerned) site->Perform(WM_COMMAND, 0, 0);
      }
    });
  });
}

// ---------------------------------------------------------------------------------------------
// The drag now running.
struct TDockDrag {
  // The drag's TDragDockObject is the one passed to OnDockOver and OnDockDrop, so handlers see the
  // same DockRect, DropOnControl and DropAlign that DragTo worked out.
  explicit TDockDrag(TControl* c) : object(c) {}
  TDragDockObject object;
  TPoint start;        // screen point of the press
  TPoint grab_offset;  // the press from the control's top-left
  // Stays false until the pointer moves past kDragThreshold from start, unless the drag began
  // immediately; until then a release neither docks nor floats.
  bool started = false;
  // The site the pointer was over at the last move, kept so that it hears dsDragLeave when the
  // pointer moves to another site or away from all of them.
  TWinControl* target = nullptr;
  bool accepted = false;
  // The frame drawn last: the window it was drawn in and its strips there.
  TControl* frame_owner = nullptr;
  std::vector<TRect> frame;
};
std::unique_ptr<TDockDrag>& Drag() {
  // Holds at most one drag; EndDrag moves it out before handling the drop.
  static std::unique_ptr<TDockDrag> drag;
  return drag;
}

void EraseFrame(TDockDrag& d) {
  // Erases by toggling the same strips in the same window again, skipped when that window is
  // already freed; the frame is forgotten either way.
  if (d.frame_owner && ControlAlive(d.frame_owner))
    for (const TRect& r : d.frame) ToggleDragImage(d.frame_owner, r);
  d.frame_owner = nullptr;
  d.frame.clear();
}

// A frame of checker strips round the dock rectangle: thin over a site, thick when floating.
void DrawFrame(TDockDrag& d) {
  EraseFrame(d);
  // Over an accepting site the frame is drawn in the site's top-level window, otherwise in that of
  // the dragged control.
  TControl* owner = d.accepted && d.target ? TopOf(d.target) : TopOf(d.object.Control());
  const TRect r = ClientRectOf(owner, d.object.DockRect);
  if (r.IsEmpty()) return;
  // Strips are 2 pixels thick over a site and 4 when floating, but never more than half the rect:
  // a 100 by 3 rect gets strips 1 pixel thick.
  const int w = std::min({d.accepted ? 2 : 4, r.Width() / 2, r.Height() / 2});
  if (w <= 0) return;
  // The side strips leave out the corners the top and bottom strips cover, so no pixel is toggled
  // twice and cancelled.
  d.frame = {Rect(r.Left, r.Top, r.Right, r.Top + w), Rect(r.Left, r.Bottom - w, r.Right, r.Bottom),
             Rect(r.Left, r.Top + w, r.Left + w, r.Bottom - w), Rect(r.Right - w, r.Top + w, r.Right, r.Bottom - w)};
  // Empty strips (a rect 2 high leaves the sides with no height) are neither drawn nor kept, so
  // EraseFrame toggles exactly what was drawn.
  for (auto it = d.frame.begin(); it != d.frame.end();) {
    if (it->IsEmpty()) {
      it = d.frame.erase(it);
    } else {
      ToggleDragImage(owner, *it);
      ++it;
    }
  }
  d.frame_owner = owner;
}

// The site that would take the control at a screen point: one that holds the point itself
// (the innermost), else one whose influence (its window and 10 pixels round it) holds it.
TWinControl* FindSite(TControl* control, TPoint p) {
  TWinControl* inner = nullptr;
  TWinControl* near = nullptr;
  const std::vector<TWinControl*> sites = Sites();
  for (TWinControl* site : sites) {
    // Sites that are not dock sites any more, hidden or disabled are skipped.
    if (!ControlAlive(site) || !site->DockSite() || !site->Showing() || !site->Enabled()) continue;
    // The dragged control and any site inside it can never take it.
    if (Inside(site, control)) continue;
    const TRect window = WindowScreenRect(site);
    TRect influence = window;
    InflateRect(influence, 10, 10);
    bool can_dock = true;
    // The handler may shrink or move the influence rect and refuse the control, and may free the
    // site, hence the second ControlAlive check.
    if (site->OnGetSiteInfo) site->OnGetSiteInfo(site, control, influence, p, can_dock);
    if (!ControlAlive(site) || !can_dock || !influence.Contains(p)) continue;
    if (window.Contains(p)) {
      // A site whose window holds the point wins over any site that only holds it in its margin;
      // among those the deepest wins.
      if (!inner || Depth(site) > Depth(inner)) inner = site;
    } else if (!near) {
      // Among margin-only matches the first in the list of sites is kept.
      near = site;
    }
  }
  return inner ? inner : near;
}

// Where in the site the control would go: beside the client under the pointer, on the half it
// points at.
void PlaceInSite(TDragDockObject& o, TWinControl* site, TPoint p) {
  o.DropOnControl = nullptr;
  o.DropAlign = TAlign::alClient;
  TDockTree* tree = site->DockManager();
  // Without a manager the control is shown filling the site's whole client area.
  if (!tree) {
    o.DockRect = ScreenRect(site, site->ClientRect());
    return;
  }
  const TPoint local = site->ScreenToClient(p);
  // The first visible client other than the dragged one whose zone, grabber included, holds the
  // point is the one to drop beside.
  for (TControl* c : tree->Clients()) {
    if (!c->Visible() || c == o.Control()) continue;
    TRect zone;
    tree->GetControlBounds(c, zone);
    if (!zone.Contains(local)) continue;
    o.DropOnControl = c;
    // With grabbers at the left the clients stand side by side, so the zone is split left and
    // right: a zone from 0 that is 100 wide with the pointer at 30 gives alLeft; otherwise it is
    // split top and bottom.
    if (tree->GrabbersLeft())
      o.DropAlign = local.X < zone.Left + zone.Width() / 2 ? TAlign::alLeft : TAlign::alRight;
    else
      o.DropAlign = local.Y < zone.Top + zone.Height() / 2 ? TAlign::alTop : TAlign::alBottom;
    break;
  }
  // With no client under the pointer DropOnControl stays null and alClient, and the manager places
  // the control over its whole dock area.
  tree->PositionDockRect(o.Control(), o.DropOnControl, o.DropAlign, o.DockRect);
}

void DragTo(TDockDrag& d, TPoint p) {
  TControl* control = d.object.Control();
  d.object.DragPos = p;
  // The site is found before the alive check because OnGetSiteInfo handlers may free the dragged
  // control.
  TWinControl* site = FindSite(control, p);
  if (!ControlAlive(control)) return;
  TDragState state = TDragState::dsDragMove;
  if (site != d.target) {
    if (d.target && ControlAlive(d.target) && d.target->OnDockOver) {
      bool ignored = false;
      const TPoint local = d.target->ScreenToClient(p);
      // The old site is told the pointer left it; its answer is not used.
      d.target->OnDockOver(d.target, d.object, local.X, local.Y, TDragState::dsDragLeave, ignored);
    }
    d.target = site;
    state = TDragState::dsDragEnter;
  }
  d.accepted = false;
  d.object.DragTarget = site;
  if (site) {
    PlaceInSite(d.object, site, p);
    // A site without an OnDockOver handler accepts by default.
    bool accept = true;
    const TPoint local = site->ScreenToClient(p);
    if (site->OnDockOver) site->OnDockOver(site, d.object, local.X, local.Y, state, accept);
    d.accepted = accept;
  }
  d.object.Floating = !d.accepted;
  if (!d.accepted) {
    d.object.DropOnControl = nullptr;
    d.object.DropAlign = TAlign::alNone;
    // A refused or siteless drop floats the control where the pointer holds it: with a grab offset
    // of (10,5) and the pointer at (300,200) its rect starts at (290,195) with the control's own
    // size.
    d.object.DockRect = Bounds(p.X - d.grab_offset.X, p.Y - d.grab_offset.Y, control->Width(), control->Height());
  }
  DrawFrame(d);
}

bool AskUnDock(TControl* control, TWinControl* new_target) {
  TWinControl* host = control->HostDockSite();
  // Nothing to ask when the control is not hosted or stays in the same site.
  if (!host || host == new_target) return true;
  bool allow = true;
  if (host->OnUnDock) host->OnUnDock(host, control, new_target, allow);
  // OnUnDock may veto, and may also free the control, which then counts as a veto.
  return allow && ControlAlive(control);
}

// Puts the control into the site: among the manager's clients, or at the dock rectangle.
void DockInto(TControl* control, TWinControl* site, TDragDockObject& o) {
  TDockSiteData& data = TDockSiteData::Of(site);
  // A control moved within the same site is taken out first, so it is not listed twice.
  if (control->HostDockSite() == site) {
    if (data.manager) data.manager->RemoveControl(control);
    data.clients.erase(std::remove(data.clients.begin(), data.clients.end(), control), data.clients.end());
  }
  // Under a manager its alignment is cleared so that the manager's layout alone places it.
  if (data.manager) control->SetAlign(TAlign::alNone);
  control->SetParent(site);
  data.clients.push_back(control);
  TDockSiteData::SetHost(control, site);
  control->SetVisible(true);
  if (data.manager) {
    data.manager->InsertControl(control, o.DropAlign, o.DropOnControl);
  } else {
    // Without a manager the control takes the dock rectangle, turned into the site's client
    // coordinates.
    const TRect r = ClientRectOf(site, o.DockRect);
    control->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
}

void EndDrag(bool drop, TPoint p) {
  // The drag is taken out of the shared slot first, so handlers called below see no running drag
  // and may start another.
  std::unique_ptr<TDockDrag> d = std::move(Drag());
  if (!d) return;
  EraseFrame(*d);
  TControl* control = d->object.Control();
  // A cancel, a press released before the threshold, or a freed control ends the drag with nothing
  // docked or floated.
  if (!drop || !d->started || !ControlAlive(control)) return;
  // The last position is worked out once more at the release point, so the site and OnDockOver
  // decide with the final pointer position; the frame it draws is erased at once.
  DragTo(*d, p);
  EraseFrame(*d);
  if (!ControlAlive(control)) return;
  TWinControl* site = d->accepted ? d->target : nullptr;
  if (site && ControlAlive(site)) {
    if (!AskUnDock(control, site)) return;
    DockInto(control, site, d->object);
    const TPoint local = site->ScreenToClient(p);
    if (site->OnDockDrop) site->OnDockDrop(site, d->object, local.X, local.Y);
  } else if (dynamic_cast<TWinControl*>(control)) {
    control->ManualFloat(d->object.DockRect);
  }
}

void StartDrag(TControl* control, TPoint screen, bool immediately) {
  // A drag still running is cancelled without a drop before the new one starts.
  if (Drag()) EndDrag(false, screen);
  auto d = std::make_unique<TDockDrag>(control);
  d->start = screen;
  // The control's top-left on the screen: through its parent's client coordinates, or its own
  // client origin when it has no parent.
  const TPoint origin = control->Parent() ? control->Parent()->ClientToScreen({control->Left(), control->Top()})
                                          : control->ClientToScreen({0, 0});
  d->grab_offset = {screen.X - origin.X, screen.Y - origin.Y};
  d->object.DockRect = Bounds(origin.X, origin.Y, control->Width(), control->Height());
  d->object.DragPos = screen;
  Drag() = std::move(d);
  // An immediate drag skips the threshold and shows its frame at once; otherwise DockMessageFilter
  // waits for the pointer to move far enough.
  if (immediately) {
    Drag()->started = true;
    DragTo(*Drag(), screen);
  }
}

// The window messages number the mouse move and the left, right and middle button messages in one
// run from WM_MOUSEMOVE to WM_MBUTTONUP.
bool IsMouseMessage(uint32_t msg) { return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP; }

}  // namespace

const TDragDockObject* ActiveDockDrag() {
  const auto& d = Drag();
  // Null until the drag passes the threshold, so a mere press does not count as a dock drag.
  return d && d->started ? &d->object : nullptr;
}

// ---------------------------------------------------------------------------------------------
TDockSiteData::~TDockSiteData() {
  // The manager goes first; clients that still name this site as host are freed from it, then the
  // site leaves the shared list.
  manager.reset();
  for (TControl* c : clients)
    if (ControlAlive(c) && c->HostDockSite() == site) SetHost(c, nullptr);
  auto& sites = Sites();
  sites.erase(std::remove(sites.begin(), sites.end(), site), sites.end());
}

TDockSiteData& TDockSiteData::Of(TWinControl* site) {
  // A site's data is made on first use, so controls that never dock carry none.
  if (!site->dock_) site->dock_ = std::make_unique<TDockSiteData>(site);
  return *site->dock_;
}

void TDockSiteData::UpdateManager() {
  auto& sites = Sites();
  const bool listed = std::find(sites.begin(), sites.end(), site) != sites.end();
  // The shared list of sites follows dock_site both ways, so FindSite sees exactly the current
  // dock sites.
  if (dock_site && !listed) sites.push_back(site);
  if (!dock_site && listed) sites.erase(std::remove(sites.begin(), sites.end(), site), sites.end());
  if (dock_site && use_dock_manager) {
    if (manager) return;
    // Create may make no manager, in which case the site stays without one.
    manager = Create(site);
    if (!manager) return;
    WatchFocus();
    // Clients docked before the manager existed are appended in their docking order and then laid
    // out.
    for (TControl* c : clients) manager->InsertControl(c, TAlign::alNone, nullptr);
    site->Realign();
    site->Invalidate();
  } else if (manager) {
    manager.reset();
    site->Invalidate();
  }
}

bool TWinControl::DockSite() const { return dock_ && dock_->dock_site; }
void TWinControl::SetDockSite(bool v) {
  // Setting the same value again does nothing, so no realign or repaint.
  if (v == DockSite()) return;
  TDockSiteData& d = TDockSiteData::Of(this);
  d.dock_site = v;
  d.UpdateManager();
  // A site's client adjustment may differ.
  Realign();
  Invalidate();
}
bool TWinControl::UseDockManager() const { return dock_ && dock_->use_dock_manager; }
void TWinControl::SetUseDockManager(bool v) {
  if (v == UseDockManager()) return;
  TDockSiteData& d = TDockSiteData::Of(this);
  d.use_dock_manager = v;
  d.UpdateManager();
}
TDockTree* TWinControl::DockManager() const { return dock_ ? dock_->manager.get() : nullptr; }
int TWinControl::DockClientCount() const { return dock_ ? static_cast<int>(dock_->clients.size()) : 0; }
TControl* TWinControl::DockClients(int index) const {
  // Without dock data every index is out of bounds; with it, vector::at throws std::out_of_range
  // for a bad index.
  if (!dock_) throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
  return dock_->clients.at(static_cast<size_t>(index));
}
std::unique_ptr<TDockTree> TWinControl::CreateDockManager() { return std::make_unique<TDockTree>(this); }

bool TControl::ManualDock(TWinControl* site, TControl* drop_control, TAlign align) {
  // A null site floats the control over its current client area on the screen.
  if (!site) return ManualFloat(ScreenRect(this, ClientRect()));
  // A site that is the control itself or lies inside it cannot take it.
  if (Inside(site, this)) return false;
  if (!AskUnDock(this, site)) return false;
  TDragDockObject o(this);
  o.DragTarget = site;
  o.Floating = false;
  // A drop control hosted by another site is ignored, and the control is placed as with no drop
  // control.
  o.DropOnControl = drop_control && drop_control->HostDockSite() == site ? drop_control : nullptr;
  o.DropAlign = align;
  if (TDockTree* tree = site->DockManager())
    tree->PositionDockRect(this, o.DropOnControl, align, o.DockRect);
  else
    o.DockRect = ScreenRect(site, site->ClientRect());
  // The drop point reported to OnDockDrop is the centre of the dock rectangle, turned into the
  // site's client coordinates.
  o.DragPos = {o.DockRect.Left + o.DockRect.Width() / 2, o.DockRect.Top + o.DockRect.Height() / 2};
  DockInto(this, site, o);
  const TPoint local = site->ScreenToClient(o.DragPos);
  if (site->OnDockDrop) site->OnDockDrop(site, o, local.X, local.Y);
  return true;
}

bool TControl::ManualFloat(const TRect& screen_rect) {
  if (!AskUnDock(this, nullptr)) return false;
  // The control leaves its parent first, so the bounds below are screen coordinates of a top-level
  // window.
  SetParent(nullptr);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    w->SetBounds(screen_rect.Left, screen_rect.Top, screen_rect.Width(), screen_rect.Height());
    // The native widget is shown only when the control is meant to be visible.
    if (w->Visible()) w->Impl().widget->show();
  }
  return true;
}

void TControl::BeginDrag(bool immediately) { StartDrag(this, CursorPos(), immediately); }

// ---------------------------------------------------------------------------------------------
bool DockMessageFilter(TControl* control, TMessage& m) {
  if (Drag()) {
    // While a drag runs, Escape cancels it and the key goes no further.
    if (m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE) {
      EndDrag(false, {});
      m.Result = 0;
      return true;
    }
    // WM_CANCELMODE cancels the drag but is not consumed.
    if (m.Msg == WM_CANCELMODE) EndDrag(false, {});
    if (!IsMouseMessage(m.Msg)) return false;
    // The message's point is signed client coordinates of the receiving control, turned into
    // screen coordinates so moves over any control work alike.
    const TPoint p = control->ClientToScreen({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
    TDockDrag& d = *Drag();
    if (m.Msg == WM_MOUSEMOVE) {
      // A move of less than kDragThreshold on both axes from the press neither starts the drag nor
      // reaches the control.
      if (!d.started && std::abs(p.X - d.start.X) < kDragThreshold && std::abs(p.Y - d.start.Y) < kDragThreshold)
        return true;
      d.started = true;
      DragTo(d, p);
    } else if (m.Msg == WM_LBUTTONUP) {
      EndDrag(true, p);
    }
    // Every mouse message during a drag is consumed, whichever control it was sent to.
    return true;
  }
  // Without a drag only mouse messages, WM_COMMAND and WM_MOUSEACTIVATE concern docking.
  if (!IsMouseMessage(m.Msg) && m.Msg != WM_COMMAND && m.Msg != WM_MOUSEACTIVATE) return false;
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN) {
    // A press inside a dock site activates it, as the window system tells a window it was clicked.
    for (TControl* c = control; c; c = c->Parent())
      if (auto* site = dynamic_cast<TWinControl*>(c); site && site->DockManager() && ControlAlive(site))
        site->Perform(WM_MOUSEACTIVATE, 0, 0);
    // An activated site's handlers may free the pressed control; the press then goes no further.
    if (!ControlAlive(control)) return true;
    // A left press on an enabled control with automatic dock dragging begins a drag that starts
    // only past the threshold.
    if (m.Msg == WM_LBUTTONDOWN && control->DragKind() == TDragKind::dkDock &&
        control->DragMode() == TDragMode::dmAutomatic && control->Enabled()) {
      StartDrag(control, control->ClientToScreen({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}), false);
      return true;
    }
  }
  // A site with a manager gets the message to its tree first, which consumes presses on grabbers.
  if (auto* site = dynamic_cast<TWinControl*>(control))
    if (TDockTree* tree = site->DockManager()) return tree->WndProc(m);
  return false;
}

void ForgetDockClient(TWinControl* site, TControl* control) {
  // Find makes no data, so a site that never docked has nothing to forget.
  TDockSiteData* d = TDockSiteData::Find(site);
  if (!d) return;
  auto it = std::find(d->clients.begin(), d->clients.end(), control);
  if (it == d->clients.end()) return;
  d->clients.erase(it);
  // The control loses its host only if it still names this site.
  if (control->HostDockSite() == site) TDockSiteData::SetHost(control, nullptr);
  if (d->manager) d->manager->RemoveControl(control);
}

void ResetDockBounds(TWinControl* site) {
  if (TDockTree* tree = site->DockManager()) tree->ResetBounds(false);
}

void PaintDockSite(TWinControl* site, TCanvas& canvas) {
  if (TDockTree* tree = site->DockManager()) tree->PaintSite(canvas);
}

// ---------------------------------------------------------------------------------------------
TDockTree::TDockTree(TWinControl* site) : site_(site) {}
TDockTree::~TDockTree() = default;

// A site aligned to the top or bottom is a strip across its parent, so its clients stand side by
// side with their grabbers at the left; otherwise they are stacked with grabbers on top.
bool TDockTree::GrabbersLeft() const { return site_->Align() == TAlign::alTop || site_->Align() == TAlign::alBottom; }

void TDockTree::InsertControl(TControl* control, TAlign insert_at, TControl* drop_control) {
  // A control already listed is taken out first, so inserting it again only moves it.
  clients_.erase(std::remove(clients_.begin(), clients_.end(), control), clients_.end());
  auto at = std::find(clients_.begin(), clients_.end(), drop_control);
  if (drop_control && at != clients_.end()) {
    // The control goes before the drop control for alLeft or alTop and after it for alRight or
    // alBottom: clients [A, B] with C inserted at A's right give [A, C, B]; an unknown or null
    // drop control appends it.
    if (insert_at == TAlign::alRight || insert_at == TAlign::alBottom) ++at;
    clients_.insert(at, control);
  } else {
    clients_.push_back(control);
  }
  site_->Realign();
  site_->Invalidate();
}

void TDockTree::RemoveControl(TControl* control) {
  // A client removed while its close button is held can no longer be closed by the release.
  if (close_pressed_ == control) close_pressed_ = nullptr;
  auto it = std::find(clients_.begin(), clients_.end(), control);
  if (it == clients_.end()) return;
  clients_.erase(it);
  // A site being freed is not laid out or repainted again.
  if (site_->Destroying()) return;
  site_->Realign();
  site_->Invalidate();
}

TRect TDockTree::DockArea() const {
  TRect r = site_->ClientRect();
  TDockSiteData::AdjustClient(site_, r);
  return r;
}

void TDockTree::AdjustDockRect(TControl*, TRect& rect) const {
  // The grabber strip is taken from the left or the top of a client's zone; GetControlBounds adds
  // it back.
  if (GrabbersLeft())
    rect.Left += grabber_size_;
  else
    rect.Top += grabber_size_;
}

void TDockTree::GetControlBounds(TControl* control, TRect& rect) const {
  rect = control->BoundsRect();
  if (GrabbersLeft())
    rect.Left -= grabber_size_;
  else
    rect.Top -= grabber_size_;
}

void TDockTree::ResetBounds(bool) {
  std::vector<TControl*> shown;
  // Only visible clients that are still children of the site get a share of the space.
  for (TControl* c : clients_)
    if (c->Visible() && c->Parent() == site_) shown.push_back(c);
  if (shown.empty()) return;
  const TRect area = DockArea();
  const bool across = GrabbersLeft();
  const int extent = std::max(0, across ? area.Width() : area.Height());
  const int n = static_cast<int>(shown.size());
  for (int i = 0; i < n; ++i) {
    // The extent is split evenly with integer steps: 100 pixels for 3 clients give 0–33, 33–66 and
    // 66–100, so the shares always add up to the whole extent.
    const int from = extent * i / n, to = extent * (i + 1) / n;
    TRect zone = across ? Rect(area.Left + from, area.Top, area.Left + to, area.Bottom)
                        : Rect(area.Left, area.Top + from, area.Right, area.Top + to);
    AdjustDockRect(shown[static_cast<size_t>(i)], zone);
    // Widths and heights are never set below 0 when the share is smaller than the grabber.
    shown[static_cast<size_t>(i)]->SetBounds(zone.Left, zone.Top, std::max(0, zone.Width()),
                                             std::max(0, zone.Height()));
  }
}

void TDockTree::PositionDockRect(TControl* client, TControl* drop_control, TAlign align, TRect& dock_rect) {
  TRect r = DockArea();
  bool occupied = false;
  for (TControl* c : clients_)
    if (c != client && c->Visible()) occupied = true;
  // A site where the new client would be alone, or no drop control, gives the whole dock area.
  if (occupied && drop_control) {
    GetControlBounds(drop_control, r);
    // The drop control's zone is halved on the side named by align; alClient or any other value
    // keeps the whole zone.
    switch (align) {
      case TAlign::alLeft: r.Right = r.Left + r.Width() / 2; break;
      case TAlign::alRight: r.Left += r.Width() / 2; break;
      case TAlign::alTop: r.Bottom = r.Top + r.Height() / 2; break;
      case TAlign::alBottom: r.Top += r.Height() / 2; break;
      default: break;
    }
  }
  dock_rect = ScreenRect(site_, r);
}

void TDockTree::PaintSite(TCanvas& canvas) {
  for (TControl* c : clients_) {
    if (!c->Visible() || c->Parent() != site_) continue;
    TRect zone;
    GetControlBounds(c, zone);
    PaintDockFrame(canvas, c, zone);
  }
}

TRect TDockTree::CloseButtonRect(TControl*, const TRect& zone) const {
  const int g = grabber_size_;
  // The close button is a square inset by 1 pixel at the top end of a left grabber, or at the
  // right end of a top grabber.
  if (GrabbersLeft()) return Rect(zone.Left + 1, zone.Top + 1, zone.Left + g - 1, zone.Top + g - 1);
  return Rect(zone.Right - g + 1, zone.Top + 1, zone.Right - 1, zone.Top + g - 1);
}

TRect TDockTree::CloseButtonAt(TControl* control) const {
  TRect zone;
  GetControlBounds(control, zone);
  return CloseButtonRect(control, zone);
}

void TDockTree::PaintDockFrame(TCanvas& c, TControl* control, const TRect& zone) {
  const TRect close = CloseButtonRect(control, zone);
  // A raised button with a cross.
  c.Pen().Style = TPenStyle::psSolid;
  c.Pen().Width = 1;
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = clBtnFace;
  c.FillRect(close);
  auto line = [&c](TColor col, int x1, int y1, int x2, int y2) {
    c.Pen().Color = col;
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
  };
  // Light lines on the left and top and dark ones on the right and bottom make the button look
  // raised.
  line(clBtnHighlight, close.Left, close.Bottom - 1, close.Left, close.Top);
  line(clBtnHighlight, close.Left, close.Top, close.Right - 1, close.Top);
  line(clBtnShadow, close.Right - 1, close.Top, close.Right - 1, close.Bottom - 1);
  line(clBtnShadow, close.Right - 1, close.Bottom - 1, close.Left - 1, close.Bottom - 1);
  const int inset = 3;
  // Each diagonal of the cross is drawn twice, one pixel apart, to make it two pixels wide.
  for (int d = 0; d < 2; ++d) {
    line(clBtnText, close.Left + inset + d, close.Top + inset, close.Right - inset + d, close.Bottom - inset);
    line(clBtnText, close.Left + inset + d, close.Bottom - inset - 1, close.Right - inset + d, close.Top + inset - 1);
  }
  // Two grip lines along the rest of the grabber.
  auto grip = [&](int l, int t, int r, int b) {
    // A grip with no room left after the close button is not drawn.
    if (r <= l || b <= t) return;
    line(clBtnHighlight, r - 1, t, l, t);
    line(clBtnHighlight, l, t, l, b);
    line(clBtnShadow, l, b - 1, r - 1, b - 1);
    line(clBtnShadow, r - 1, b - 1, r - 1, t - 1);
  };
  // The two grips run from just past the close button to near the zone's end, across the grabber's
  // thickness.
  if (GrabbersLeft()) {
    grip(zone.Left + 3, close.Bottom + 2, zone.Left + 6, zone.Bottom - 2);
    grip(zone.Left + 7, close.Bottom + 2, zone.Left + 10, zone.Bottom - 2);
  } else {
    grip(zone.Left + 2, zone.Top + 3, close.Left - 2, zone.Top + 6);
    grip(zone.Left + 2, zone.Top + 7, close.Left - 2, zone.Top + 10);
  }
}

TControl* TDockTree::GrabberAt(TPoint p, bool& on_close_button) const {
  on_close_button = false;
  for (TControl* c : clients_) {
    if (!c->Visible() || c->Parent() != site_) continue;
    TRect zone;
    GetControlBounds(c, zone);
    // Only the grabber strip counts: a point in the zone but inside the client's own bounds
    // belongs to the client.
    if (!zone.Contains(p) || c->BoundsRect().Contains(p)) continue;
    on_close_button = CloseButtonRect(c, zone).Contains(p);
    return c;
  }
  return nullptr;
}

bool TDockTree::WndProc(TMessage& m) {
  // For mouse messages the point is the site's client coordinates, as signed low and high words.
  const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  switch (m.Msg) {
    case WM_LBUTTONDOWN: {
      bool on_close = false;
      TControl* c = GrabberAt(p, on_close);
      if (!c) return false;
      if (on_close) {
        close_pressed_ = c;
        // The mouse is captured so that the release comes to this site even when the pointer has
        // left it.
        site_->SetMouseCapture(true);
      } else {
        // A press on the rest of the grabber drags the client, starting only past the threshold.
        StartDrag(c, site_->ClientToScreen(p), false);
      }
      return true;
    }
    // Moves are consumed only while the close button is held.
    case WM_MOUSEMOVE: return close_pressed_ != nullptr;
    case WM_LBUTTONUP: {
      if (!close_pressed_) return false;
      TControl* c = close_pressed_;
      close_pressed_ = nullptr;
      site_->SetMouseCapture(false);
      bool on_close = false;
      // The client is closed only when released over the same client's close button; a release
      // elsewhere just ends the press.
      if (GrabberAt(p, on_close) != c || !on_close) return true;
      // The close button takes the client out of the site and hides it.
      if (!AskUnDock(c, nullptr)) return true;
      c->SetVisible(false);
      c->SetParent(nullptr);
      return true;
    }
    default: return false;
  }
}

}  // namespace qv
