/*
 * Builds the parts the dialogs share: buttons and labels with translated captions, the painted
 * program icon, and mouse-move hooks that note user activity. It also measures caption widths,
 * lays buttons out in a row, opens the help file or reports it missing, and words the error for a
 * time range beyond the stored days. Each builder parents the new control and returns it, and the
 * caller places it.
 */
#include "shell/dialog_parts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/archive_hooks.h"
#include "base/dt_stamp.h"
#include "base/res_string.h"
#include "platform/gui/desktop.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/format.h"

namespace qv {

TButton* MakeDlgButton(TForm* form, const std::string& key, int modal_result) {
  auto* b = new TButton(form);
  b->SetParent(form);
  b->SetText(LoadResString(key));
  b->SetModalResult(modal_result);
  b->SetBounds(0, 0, DlgButtonWidth, DlgButtonHeight);
  NoteActivityOnMouse(b);
  return b;
}

TLabel* MakeDlgLabel(TForm* form, const std::string& key, int left, int top, int width) {
  auto* l = new TLabel(form);
  l->SetParent(form);
  l->SetWordWrap(true);
  l->SetBounds(left, top, width, 13);
  l->SetText(LoadResString(key));
  return l;
}

TPaintBox* MakeProgramIcon(TWinControl* parent, int left, int top) {
  auto* icon = new TPaintBox(parent);
  icon->SetParent(parent);
  icon->SetBounds(left, top, ProgramIconSize, ProgramIconSize);
  NoteActivityOnMouse(icon);
  // A sheet with a curve.
  icon->OnPaint = [icon](TComponent*) {
    TCanvas& c = icon->Canvas();
    const int w = icon->Width(), h = icon->Height();
    c.Pen().Color = clNavy;
    c.Pen().Width = 2;
    c.Brush().Color = clWhite;
    c.Rectangle(4, 2, w - 4, h - 2);
    c.Pen().Color = clTeal;
    c.Pen().Width = 3;
    c.Polyline({{10, h - 14}, {w / 3, h / 2}, {w / 2, h - 20}, {w - 10, 12}});
  };
  return icon;
}

void NoteActivityOnMouse(TControl* control) {
  control->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
}

int DlgTextWidth(const TControl* control, const std::string& text) {
  TCanvas& canvas = ScreenCanvas();
  // Measures on the screen canvas, whose font is set to the control's before each measurement.
  canvas.Font().Assign(control->Font());
  return canvas.TextWidth(text);
}

int DlgButtonWidthFor(TForm* form, std::initializer_list<const char*> keys, int least) {
  int width = least;
  // A scratch button is given the form as parent so that it measures in the form's font, once per
  // caption. It is unparented before it goes out of scope.
  TButton probe(nullptr);
  probe.SetParent(form);
  for (const char* key : keys) {
    probe.SetText(LoadResString(key));
    width = std::max(width, WidthForTexts(&probe));
  }
  probe.SetParent(nullptr);
  return width;
}

void ShowHelpTopic(int32_t context) {
  const std::string file = Application ? Application->HelpFile : std::string();
  std::error_code error;
  // Falls through to the message when there is no application, no help file name, no such file, or
  // the file cannot be opened.
  if (!file.empty() && std::filesystem::is_regular_file(file, error) && OpenDocumentFile(file)) return;
  (void)context;  // the desktop's viewer opens the file at its start
  MessageDlg(Format(LoadResString("app_NoHelpFile"), file), TMsgDlgType::mtInformation, mbOK);
}

void PlaceDlgButtons(int left, int top, std::initializer_list<TButton*> buttons) {
  for (TButton* b : buttons) {
    // Hidden buttons take no place and no gap, so the visible ones close up.
    if (!b->Visible()) continue;
    const int width = std::max(DlgButtonWidth, b->Width());
    b->SetBounds(left, top, width, DlgButtonHeight);
    left += width + DlgButtonGap;
  }
}

std::string RangeBeyondStoredTimes(TDateTime start, TDateTime stop) {
  TDtStamp first, last;
  DateTimeToDtStamp(first, start);
  DateTimeToDtStamp(last, stop);
  // DateTimeToDtStamp marks an end outside the stored days with NoDayNo; when both ends are
  // inside, the result is the empty string.
  if (first.Date != NoDayNo && last.Date != NoDayNo) return "";
  // The ends as the pickers show them.
  const auto shown = [](TDateTime dt) { return FormatDateTime("ddddd", dt) + " " + FormatDateTime("hh:nn:ss", dt); };
  return Format(LoadResString("err_TimeRangeBeyondStore"), shown(start), shown(stop), FormatDayNo("ddddd", 0),
                FormatDayNo("ddddd", LastDayNo));
}

}  // namespace qv
