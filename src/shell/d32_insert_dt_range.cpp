/*
 * A dialog that edits a start and a stop moment, each held by a date picker and a time picker, and
 * the function that runs it. Each moment is read back as the whole day from the date picker plus
 * the time of day from the time picker. A value of -1000 or less asks for a default taken from the
 * injected clock. OK starts disabled and is enabled by any change or typing in a picker. OKClick
 * closes with mrOk only for an acceptable range. Otherwise it shows why and disables OK again
 * until the next change.
 */
#include "shell/d32_insert_dt_range.h"

#include <cmath>
#include <memory>
#include <string>

#include "base/archive_hooks.h"
#include "base/dt_stamp.h"
#include "base/res_string.h"
#include "shell/dialog_parts.h"

namespace qv {

TD32_InsertDtRange* D32_InsertDtRange = nullptr;

namespace {
constexpr int GroupWidth = 200;
constexpr int GroupHeight = 88;
// TDateTime counts days, so ten seconds is 10 / 86400 of a day.
constexpr double TenSeconds = 10.0 / 86400.0;

TStyGroupBox* MakeGroup(TForm* form, const std::string& key, int left) {
  auto* g = new TStyGroupBox(form);
  g->SetParent(form);
  g->SetText(LoadResString(key));
  g->SetBounds(left, 8, GroupWidth, GroupHeight);
  return g;
}

TDateTimePicker* MakePicker(TStyGroupBox* group, TDateTimeKind kind, int top, const std::function<void()>& changed) {
  auto* p = new TDateTimePicker(group);
  p->SetParent(group);
  p->SetKind(kind);
  p->SetBounds(12, top, GroupWidth - 24, 22);
  p->OnChange = [changed](TComponent*) { changed(); };
  // A date being typed is a change already: OK is there before the field is left.
  p->OnTyping = p->OnChange;
  NoteActivityOnMouse(p);
  return p;
}
}  // namespace

TD32_InsertDtRange::TD32_InsertDtRange(TComponent* owner, const TWallClock* clock)
    : TForm(owner), clock_(clock ? clock : &DefaultWallClock()) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("d32_InsertDtRange"));
  NoteActivityOnMouse(this);
  auto changed = [this] {
    NoteUserActivity();
    OKBtn->SetEnabled(true);
  };
  StartGroup = MakeGroup(this, "d32_StartDt", 10);
  StopGroup = MakeGroup(this, "d32_StopDt", 20 + GroupWidth);
  StartDate = MakePicker(StartGroup, TDateTimeKind::dtkDate, 24, changed);
  StartTime = MakePicker(StartGroup, TDateTimeKind::dtkTime, 54, changed);
  StopDate = MakePicker(StopGroup, TDateTimeKind::dtkDate, 24, changed);
  StopTime = MakePicker(StopGroup, TDateTimeKind::dtkTime, 54, changed);

  OKBtn = MakeDlgButton(this, "b_&OK", mrNone);
  OKBtn->OnClick = [this](TComponent*) { OKClick(); };
  OKBtn->SetDefault(true);
  CancelBtn = MakeDlgButton(this, "b_&Cancel", mrCancel);
  CancelBtn->SetCancel(true);
  HelpBtn = MakeDlgButton(this, "b_&Help", mrNone);
  HelpBtn->SetVisible(false);
  // The width is two groups with margins, 30 + 400 = 430. The buttons sit 12 below the groups, at
  // 108.
  const int width = 30 + 2 * GroupWidth;
  const int buttons_top = 8 + GroupHeight + 12;
  // OK and Cancel end 10 from the right edge. Help is not placed.
  PlaceDlgButtons(width - 10 - 2 * DlgButtonWidth - DlgButtonGap, buttons_top, {OKBtn, CancelBtn});
  SetBounds(0, 0, width, buttons_top + DlgButtonHeight + 10);

  // OK is disabled last, after the pickers are filled, so the dialog opens with OK off.
  SetStartDt(-1000);
  SetStopDt(-1000);
  OKBtn->SetEnabled(false);
}

void TD32_InsertDtRange::SetPickers(TDateTimePicker* date, TDateTimePicker* time, TDateTime dt, int days_back) {
  // The default keeps the current time of day on a day days_back earlier. For example, now =
  // 45000.75 with days_back 1 gives 44999.75.
  if (dt <= -1000) {
    const TDateTime now = Now(*clock_);
    dt = std::floor(now) - days_back + (now - std::floor(now));
  }
  // Both pickers get the full value, and each shows its own part.
  date->SetDateTime(dt);
  time->SetDateTime(dt);
}

void TD32_InsertDtRange::SetStartDt(TDateTime dt) { SetPickers(StartDate, StartTime, dt, 1); }
void TD32_InsertDtRange::SetStopDt(TDateTime dt) { SetPickers(StopDate, StopTime, dt, 0); }

namespace {
TDateTime Combine(const TDateTimePicker* date, const TDateTimePicker* time) {
  const TDateTime t = time->DateTime();
  // For example, a date of 45000.3 and a time of 44000.5 combine to 45000 + 0.5 = 45000.5.
  return std::floor(date->DateTime()) + (t - std::floor(t));
}
}  // namespace

TDateTime TD32_InsertDtRange::GetStartDt() const { return Combine(StartDate, StartTime); }
TDateTime TD32_InsertDtRange::GetStopDt() const { return Combine(StopDate, StopTime); }

void TD32_InsertDtRange::OKClick() {
  NoteUserActivity();
  // Both limits apply to the ordered pair: a reversed range of two years is as big as any.
  TDateTime earlier = GetStartDt(), later = GetStopDt();
  // Swapping lets the size checks measure a reversed range the same as a forward one.
  if (later < earlier) std::swap(earlier, later);
  const std::string refusal = [&]() -> std::string {
    // A range the window cannot show would be taken and change nothing.
    if (std::string beyond = RangeBeyondStoredTimes(GetStartDt(), GetStopDt()); !beyond.empty()) return beyond;
    // Half a millisecond of slack: the pickers hold whole seconds, their sum is a double.
    if (later - earlier <= TenSeconds + 0.0005 / 86400.0) return LoadResString("err_TimeRangeTooSmall");
    // The check works on a copy, so the ordered limits stay as they are. Any limiting reported
    // means the range exceeds one year.
    if (TDateTime limited = later; LimitToOneYearDT(limited, earlier)) return LoadResString("err_TimeRangeTooBig");
    return "";
  }();
  if (refusal.empty()) {
    SetModalResult(mrOk);
    return;
  }
  MessageDlg(refusal, TMsgDlgType::mtError, mbOK);
  // OK stays disabled until a picker changes again.
  OKBtn->SetEnabled(false);
}

int RunD32InsertDtRange(TDateTime& start, TDateTime& stop) {
  auto dialog = std::make_unique<TD32_InsertDtRange>(Application);
  D32_InsertDtRange = dialog.get();
  struct ClearGlobal {
    ~ClearGlobal() { D32_InsertDtRange = nullptr; }
  } clear_global;
  dialog->SetStartDt(start);
  dialog->SetStopDt(stop);
  const int result = dialog->ShowModal();
  // On anything other than OK, start and stop are left as they were passed in.
  if (result == mrOk) {
    start = dialog->GetStartDt();
    stop = dialog->GetStopDt();
  }
  return result;
}

}  // namespace qv
