/*
 * Builds and shows the modal about box: a lowered panel holds the program icon and three labels
 * (bold product name, version followed by ArchiveVersionText, notice) above a centred default OK
 * button. ShowD52DossalyAboutBox creates the form on the stack and publishes it through the global
 * pointer while it is modal. Mouse movement over the form and its controls reports user activity.
 */
#include "archive/forms/d52_dossaly_about_box.h"

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/gui/ext_ctrls.h"
#include "shell/dialog_parts.h"

namespace qv {

// Set only while ShowD52DossalyAboutBox's modal loop runs; null otherwise.
TD52_DossalyAboutBox* D52_DossalyAboutBox = nullptr;

std::string ArchiveVersionText() { return QV_VERSION_MAJOR_MINOR; }

namespace {

// Each label starts at x 72, clear of the icon placed at x 12.
TLabel* PanelLabel(TPanel* panel, const std::string& text, int top) {
  auto* l = new TLabel(panel);
  l->SetParent(panel);
  l->SetText(text);
  l->SetBounds(72, top, 250, 18);
  NoteActivityOnMouse(l);
  return l;
}

}  // namespace

TD52_DossalyAboutBox::TD52_DossalyAboutBox(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poOwnerFormCenter);
  SetText(LoadResString("D52_DossalyInfo"));
  OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBevelOuter(TPanelBevel::bvLowered);
  Panel1->SetBounds(8, 8, 336, 110);
  NoteActivityOnMouse(Panel1);
  ProgramIcon = MakeProgramIcon(Panel1, 12, 14);
  ProductName = PanelLabel(Panel1, LoadResString("D52_ProductName"), 16);
  ProductName->Font().SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  Version = PanelLabel(Panel1, LoadResString("D52_Version") + " " + ArchiveVersionText(), 40);
  Notice = PanelLabel(Panel1, LoadResString("D52_Notice"), 72);
  OKButton = MakeDlgButton(this, "b_&OK", mrOk);
  OKButton->SetDefault(true);
  // Centres OK across the 352-pixel width: a 75-pixel button would start at (352 - 75) / 2 = 138.
  OKButton->SetBounds((352 - DlgButtonWidth) / 2, 128, DlgButtonWidth, DlgButtonHeight);
  NoteActivityOnMouse(OKButton);
  SetBounds(Left(), Top(), 352 + 4, 128 + DlgButtonHeight + 14);
  SetActiveControl(OKButton);
}

void ShowD52DossalyAboutBox() {
  TD52_DossalyAboutBox form(Application);
  D52_DossalyAboutBox = &form;
  form.ShowModal();
  D52_DossalyAboutBox = nullptr;
}

}  // namespace qv
