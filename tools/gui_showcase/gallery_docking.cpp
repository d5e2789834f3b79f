// The showcase's docking window: styled panels as dock sites with their clients' grabbers (a
// site along the top with captions written upwards, one on the left with caption bars), the
// panes of a splitter and a size panel as dock sites, and a site drawn without captions.
#include "controls/sty_panel.h"
#include "controls/sty_size_panel.h"
#include "controls/sty_splitter.h"
#include "platform/gui/forms.h"

namespace qv {

namespace {
// A panel the user can drag from site to site by its grabber.
TStyPanel* Client(TForm* form, const char* caption, TColor color) {
  auto* p = new TStyPanel(form);
  p->SetCaption(caption);
  p->SetColor(color);
  p->SetBorderOuter(TFrameStyleEx::fsFlat);
  p->SetDragKind(TDragKind::dkDock);
  p->SetDragMode(TDragMode::dmAutomatic);
  p->SetBounds(0, 0, 120, 60);
  p->SetParent(form);
  return p;
}
}  // namespace

TForm* BuildDockingShowcase() {
  auto* form = new TForm(Application);
  form->SetCaption("Quarvel2 docking");
  form->SetBounds(40, 40, 720, 470);
  form->SetPosition(TPosition::poScreenCenter);

  auto* top = new TStyPanel(form);
  top->SetHeight(90);
  top->SetAlign(TAlign::alTop);
  top->SetParent(form);
  top->SetDockSite(true);
  auto* left = new TStyPanel(form);
  left->SetWidth(220);
  left->SetAlign(TAlign::alLeft);
  left->SetParent(form);
  left->SetDockSite(true);
  auto* right = new TStySizePanel(form);
  right->SetWidth(170);
  right->SetAlign(TAlign::alRight);
  right->SetSizeBarStyle(TSplitterStyle::ssBump);
  right->SetParent(form);
  right->SetDockSite(true);
  auto* splitter = new TStySplitter(form);
  splitter->SetAlign(TAlign::alClient);
  splitter->SetSplitterStyle(TSplitterStyle::ssBump);
  splitter->SetParent(form);
  splitter->UpperLeft().SetDockSite(true);
  splitter->UpperLeft().SetShowDockClientCaptions(false);
  splitter->LowerRight().SetDockSite(true);
  splitter->LowerRight().SetBorderOuter(TFrameStyleEx::fsLowered);

  auto* tools = Client(form, "Tools", RGB(255, 251, 240));
  tools->ManualDock(top);
  Client(form, "Colours", RGB(192, 220, 192))->ManualDock(top);
  Client(form, "Channels", clWindow)->ManualDock(left);
  Client(form, "Legend", clInfoBk)->ManualDock(left);
  Client(form, "Notes", clWindow)->ManualDock(right);
  Client(form, "Without captions", RGB(166, 202, 240))->ManualDock(splitter->UpperLeft().Pane());
  Client(form, "Pane", RGB(255, 251, 240))->ManualDock(splitter->LowerRight().Pane());
  // The focused client's caption shows in the active colours, the others' in the inactive ones.
  form->SetActiveControl(tools);
  return form;
}

}  // namespace qv
