/*
 * Builds the automatic-monitor settings dialog in code and runs it modally through
 * RunEdAutoMonDlg. SetValues loads a TAutoMonSettings with setting_ raised, so the change and
 * click handlers ignore it, and leaves OK disabled. Each later user change runs Changed, which
 * enables OK and greys the per-monitor controls while monitoring is off. After OK, GetValues
 * copies the controls back into the caller's settings and the two flags.
 */
#include "visual/d30_ed_auto_mon.h"

#include <memory>

#include "base/archive_hooks.h"
#include "base/res_string.h"

namespace qv {

namespace {
constexpr int kMargin = 12, kRow = 26;

TCheckBox* NewCheck(TForm* form, const std::string& key, int top) {
  auto* c = new TCheckBox(form);
  c->SetParent(form);
  c->SetText(LoadResString(key));
  c->SetBounds(kMargin, top, 300, 20);
  return c;
}

TStySpinEdit* NewSpin(TForm* form, TLabel*& label, const std::string& key, int max, int top) {
  label = new TLabel(form);
  label->SetParent(form);
  label->SetCaption(LoadResString(key));
  label->SetBounds(kMargin, top + 3, 220, 18);
  auto* e = new TStySpinEdit(form);
  e->SetParent(form);
  e->SetIntegersOnly(true);
  // Accepts whole numbers from 1 to max: 12 curves per diagram and 9 diagrams per monitor.
  e->SetMin(1);
  e->SetMax(max);
  e->SetCheckRange(true);
  e->SetBounds(kMargin + 230, top, 70, 22);
  return e;
}
}  // namespace

TD30_EdAutoMon::TD30_EdAutoMon(TComponent* owner) : TForm(owner) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("d30_Caption"));
  SetBounds(0, 0, 2 * kMargin + 310, 9 * kRow + 3 * kMargin + 30);
  int top = kMargin;
  EnabledRB = new TRadioButton(this);
  EnabledRB->SetParent(this);
  EnabledRB->SetText(LoadResString("d30_Enabled"));
  EnabledRB->SetBounds(kMargin, top, 150, 20);
  DisabledRB = new TRadioButton(this);
  DisabledRB->SetParent(this);
  DisabledRB->SetText(LoadResString("d30_Disabled"));
  DisabledRB->SetBounds(kMargin + 160, top, 150, 20);
  top += kRow + 6;
  CurvesEdit = NewSpin(this, CurvesLabel, "d30_CurvesPerDiag", 12, top);
  top += kRow;
  DiagramsEdit = NewSpin(this, DiagramsLabel, "d30_DiagPerMon", 9, top);
  top += kRow + 6;
  Use2YAxCB = NewCheck(this, "d30_Use2YAx", top);
  top += kRow;
  SepTableMonCB = NewCheck(this, "d30_SepTableMon", top);
  top += kRow + 6;
  SaveAsDefaultCB = NewCheck(this, "d30_SaveAsDefault", top);
  top += kRow;
  ApplyToAllCB = NewCheck(this, "d30_ApplyToAll", top);
  top += kRow + kMargin;
  OKBtn = new TButton(this);
  OKBtn->SetParent(this);
  OKBtn->SetText(LoadResString("b_&OK"));
  OKBtn->SetModalResult(mrOk);
  OKBtn->SetDefault(true);
  // Only Changed enables OK, so the dialog can close with OK only after the user has changed
  // something.
  OKBtn->SetEnabled(false);
  OKBtn->SetBounds(kMargin, top, 90, 26);
  CancelBtn = new TButton(this);
  CancelBtn->SetParent(this);
  CancelBtn->SetText(LoadResString("b_&Cancel"));
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  CancelBtn->SetBounds(kMargin + 100, top, 90, 26);
  for (TRadioButton* rb : {EnabledRB, DisabledRB}) rb->OnClick = [this](TComponent*) { Changed(); };
  for (TStySpinEdit* e : {CurvesEdit, DiagramsEdit}) e->OnChange = [this](TComponent*) { Changed(); };
  for (TCheckBox* c : {Use2YAxCB, SepTableMonCB, SaveAsDefaultCB, ApplyToAllCB})
    c->OnClick = [this](TComponent*) { Changed(); };
  OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
}

void TD30_EdAutoMon::Changed() {
  // Ignores the events fired while SetValues writes the controls.
  if (setting_) return;
  NoteUserActivity();
  UpdateEnabling();
  OKBtn->SetEnabled(true);
}

// Only the per-monitor controls follow the Enabled choice; SaveAsDefaultCB and ApplyToAllCB stay
// usable either way.
void TD30_EdAutoMon::UpdateEnabling() {
  const bool on = EnabledRB->Checked();
  for (TControl* c :
       std::initializer_list<TControl*>{CurvesEdit, CurvesLabel, DiagramsEdit, DiagramsLabel, Use2YAxCB, SepTableMonCB})
    c->SetEnabled(on);
}

void TD30_EdAutoMon::SetValues(const TAutoMonSettings& values) {
  setting_ = true;
  EnabledRB->SetChecked(values.Enabled);
  DisabledRB->SetChecked(!values.Enabled);
  CurvesEdit->SetValue(values.CurvesPerDiag);
  DiagramsEdit->SetValue(values.DiagPerMon);
  Use2YAxCB->SetChecked(values.Use2YAx);
  SepTableMonCB->SetChecked(values.SepTableMon);
  // The two action flags are never loaded from values, so each run starts with both cleared.
  SaveAsDefaultCB->SetChecked(false);
  ApplyToAllCB->SetChecked(false);
  UpdateEnabling();
  OKBtn->SetEnabled(false);
  setting_ = false;
}

void TD30_EdAutoMon::GetValues(TAutoMonSettings& values, bool& save_as_default, bool& apply_to_all) const {
  // With monitoring off only Enabled is written; the other settings and both flags keep what the
  // caller passed in.
  if (DisabledRB->Checked()) {
    values.Enabled = false;
    return;
  }
  values.Enabled = true;
  values.CurvesPerDiag = CurvesEdit->IntValue();
  values.DiagPerMon = DiagramsEdit->IntValue();
  values.Use2YAx = Use2YAxCB->Checked();
  values.SepTableMon = SepTableMonCB->Checked();
  save_as_default = SaveAsDefaultCB->Checked();
  apply_to_all = ApplyToAllCB->Checked();
}

bool RunEdAutoMonDlg(TAutoMonSettings& values, bool& save_as_default, bool& apply_to_all) {
  // The unique_ptr destroys the dialog when the function returns; any result other than mrOk gives
  // false and leaves values and both flags unchanged.
  auto dialog = std::make_unique<TD30_EdAutoMon>(Application);
  dialog->SetValues(values);
  if (dialog->ShowModal() != mrOk) return false;
  dialog->GetValues(values, save_as_default, apply_to_all);
  return true;
}

}  // namespace qv
