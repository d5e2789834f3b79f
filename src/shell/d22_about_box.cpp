#include "shell/d22_about_box.h"

#include <algorithm>
#include <memory>

#include "base/archive_hooks.h"
#include "base/info_data.h"
#include "controls/sty_background.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/std_ctrls.h"
#include "shell/dialog_parts.h"

namespace qv {

TD22_AboutBox* D22_AboutBox = nullptr;

namespace {

TLabel* NewLabel(TWinControl* parent, const std::string& text) {
  auto* label = new TLabel(parent);
  label->SetParent(parent);
  label->SetText(text);
  return label;
}

}  // namespace

TD22_AboutBox::TD22_AboutBox(TComponent* owner) : TMultilingualForm2(owner) {
  SetName("D22_AboutBox");
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  Keys().Caption(this, "d22_Caption");
  // Mouse movement over the form, the background and OK each counts as user activity.
  OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };

  // The gradient only: no texture, no picture.
  Background = new TStyBackground(this);
  Background->SetParent(this);
  Background->SetAlign(TAlign::alClient);
  Background->SetImageStyle(TImageStyle::isCenter);
  Background->SetShowImage(false);
  Background->SetShowTexture(false);
  Background->SetShowGradient(true);
  Background->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  InfoPanel = new TPanel(this);
  InfoPanel->SetParent(this);
  InfoPanel->SetBevelOuter(TPanelBevel::bvRaised);
  ProgramIcon = MakeProgramIcon(InfoPanel, 10, 10);
  // When InfoData is null, every info label gets an empty text.
  VersionLbl = NewLabel(InfoPanel, InfoData ? InfoData->VersionText() : "");
  VersionLbl->Font().SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  YearLbl = NewLabel(InfoPanel, InfoData ? InfoData->CopyrightText() : "");
  Oem1Lbl = NewLabel(InfoPanel, InfoData ? InfoData->OEM1() : "");
  Oem2Lbl = NewLabel(InfoPanel, InfoData ? InfoData->OEM2() : "");
  DevPanel = new TPanel(this);
  DevPanel->SetParent(this);
  DevPanel->SetBevelOuter(TPanelBevel::bvRaised);
  DevelopedLbl = new TLabel(DevPanel);
  DevelopedLbl->SetParent(DevPanel);
  Keys().Caption(DevelopedLbl, "d22_Developed");
  OKBtn = new TButton(this);
  OKBtn->SetParent(this);
  OKBtn->SetModalResult(mrOk);
  OKBtn->SetDefault(true);
  Keys().Caption(OKBtn, "b_&OK");
  OKBtn->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  OnShow = [this](TComponent*) { ArrangeControls(); };
  // The first arrangement gives the form a size before it is shown. OnShow measures the texts
  // again.
  ArrangeControls();
}

TD22_AboutBox::~TD22_AboutBox() {
  // The global is cleared only while it still points to this box, so destroying another box leaves
  // it alone.
  if (D22_AboutBox == this) D22_AboutBox = nullptr;
}

void TD22_AboutBox::ArrangeControls() {
  TCanvas& canvas = ScreenCanvas();
  canvas.Font().Assign(Font());
  // The line height is the height of "Ag" plus 2.
  const int line = canvas.TextHeight("Ag") + 2;
  // The caption's width is reduced by 150 and the version's width gets 20 added; the larger of the
  // two, plus 50, is the width. For example, a caption 300 wide and a version 180 wide give
  // max(150, 200) + 50 = 250.
  int width = std::max(canvas.TextWidth(Text()) - 150, canvas.TextWidth(VersionLbl->Text()) + 20) + 50;
  // The other lines can only widen this, each to its own width plus 20.
  for (TLabel* l : {YearLbl, Oem1Lbl, Oem2Lbl, DevelopedLbl}) width = std::max(width, canvas.TextWidth(l->Text()) + 20);
  // The texts stand right of the icon; the version and year lines beside it.
  const int text_left = ProgramIcon->Left() + ProgramIcon->Width() + 12;
  const int panel_width = text_left + width - 10;
  int top = 10;
  VersionLbl->SetBounds(text_left, top, width - 20, line + 2);
  top += line + 10;
  YearLbl->SetBounds(text_left, top, width - 20, line);
  top += line + 10;
  Oem1Lbl->SetBounds(text_left, top, width - 20, line);
  top += line;
  Oem2Lbl->SetBounds(text_left, top, width - 20, line);
  top += line;
  // The panel is at least as tall as the icon, even when the text lines end above it.
  top = std::max(top, ProgramIcon->Top() + ProgramIcon->Height());
  InfoPanel->SetBounds(5, 5, panel_width, top + 10);
  DevelopedLbl->SetBounds(10, 5, panel_width - 20, line);
  DevPanel->SetBounds(5, InfoPanel->Top() + InfoPanel->Height(), panel_width, line + 10);
  const int form_width = panel_width + 10;
  // A 75-wide button whose left edge is 40 left of the middle sits about centred.
  OKBtn->SetBounds(form_width / 2 - 40, DevPanel->Top() + DevPanel->Height() + 10, 75, 25);
  SetBounds(Left(), Top(), form_width, OKBtn->Top() + OKBtn->Height() + 5);
}

void ShowAboutBox() {
  auto box = std::make_unique<TD22_AboutBox>(Application);
  // When ShowModal returns, the unique_ptr destroys the box, and its destructor clears the global.
  D22_AboutBox = box.get();
  box->ShowModal();
}

}  // namespace qv
