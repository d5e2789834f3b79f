/*
 * Shows an audit trail file as read-only text, one page at a time. The user can page back and
 * forth, narrow the view to a time range, print it, open another trail file and archive the trail.
 * The form keeps the file shown and the current page's bounds in first_ and last_. Every page load
 * goes through ShowPage, which reads into display_lines_ under an hourglass cursor and moves those
 * lines into the memo. Each button handler notes user activity, then calls its member function,
 * and Escape on any control closes the form.
 */
#include "archive/forms/d60_show_log.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "archive/archive_globals.h"
#include "archive/dy_audit_manager.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/gui/printers.h"
#include "platform/gui/rich_edit.h"
#include "platform/rtl/exception.h"
#include "shell/d32_insert_dt_range.h"
#include "shell/d70_sel_date_time.h"
#include "shell/dialog_parts.h"
#include "shell/std_dialog_form.h"

namespace qv {

namespace {

constexpr int PanelWidth = 128;
constexpr int ButtonWidth = PanelWidth - 16;
// Caption and pattern pairs; FilterIndex 1 selects the first pair, the Audit*.dat files.
constexpr const char* TrailFilter = "AuditTrail (Audit*.dat)|Audit*.dat|AuditTrail (*.dat)|*.dat|(*.*)|*.*";

// The hourglass while a page loads; the cursor before it comes back however the load ends.
class THourGlass {
public:
  // Without a Screen the cursor is neither set nor restored.
  THourGlass() : saved_(Screen ? Screen->Cursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(saved_);
  }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;

private:
  TCursor saved_;
};

// An empty hint_key gives a button without a hint. Each button sits 8 pixels in from the panel's
// left edge.
TButton* PanelButton(TForm* form, TPanel* panel, const std::string& caption, const std::string& hint_key, int top) {
  auto* b = new TButton(form);
  b->SetParent(panel);
  b->SetBounds(8, top, ButtonWidth, DlgButtonHeight);
  b->SetCaption(caption);
  if (!hint_key.empty()) {
    b->SetHint(LoadResString(hint_key));
    b->SetShowHint(true);
  }
  NoteActivityOnMouse(b);
  return b;
}

bool TryReadDateTime(const std::string& text, TDateTime& out) {
  // The date and the time are apart by a blank; a date format may hold blanks of its own, so
  // every blank is tried in turn.
  for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', blank + 1)) {
    try {
      const TDateTime date = StrToDate(text.substr(0, blank));
      const TDateTime time = StrToTime(text.substr(blank + 1));
      // A negative date has its time subtracted rather than added, so the time part points away
      // from zero as the date part does.
      out = date + (date < 0 ? -time : time);
      return true;
    } catch (const Exception&) {
    }
  }
  // Reached when no split at a blank worked, or when there was no blank: the whole text is then
  // tried as a date alone, with no time part.
  try {
    out = StrToDate(text);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

TDateTime DisplayLineTime(const std::string& line) {
  // The time ends where the first '<' or, failing that, the first '[' starts. Trailing blanks are
  // dropped before the text is read.
  size_t end = line.find('<');
  if (end == std::string::npos) end = line.find('[');
  // -1000 means no time was found; BtnEditDtClick passes it on as its preset.
  if (end == std::string::npos) return -1000;
  std::string text = line.substr(0, end);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  TDateTime t = 0;
  return !text.empty() && TryReadDateTime(text, t) ? t : -1000;
}

// A null clock falls back to the default wall clock, and the file shown starts as the trail's own
// file.
TD60_ShowLog::TD60_ShowLog(TComponent* owner, TDY_AuditManager& trail, const TWallClock* clock)
    : TForm(owner), trail_(trail), clock_(clock ? clock : &DefaultWallClock()), file_(trail.FileName()) {
  SetName("D60_ShowLog");
  ShowFileInCaption();
  SetPosition(TPosition::poScreenCenter);
  SetBounds(0, 0, 760, 520);
  NoteActivityOnMouse(this);

  ButtonPanel = new TPanel(this);
  ButtonPanel->SetParent(this);
  ButtonPanel->SetAlign(TAlign::alRight);
  ButtonPanel->SetWidth(PanelWidth);
  ButtonPanel->SetBevelOuter(TPanelBevel::bvNone);
  NoteActivityOnMouse(ButtonPanel);
  int top = 8;
  const int step = DlgButtonHeight + 6;
  BitBtn1 = PanelButton(this, ButtonPanel, LoadResString("b_&Back"), "", top);
  BitBtn2 = PanelButton(this, ButtonPanel, LoadResString("b_&Next"), "", top += step);
  // The extra 12 pixels set the paging buttons apart from the rest.
  PrintLog = PanelButton(this, ButtonPanel, LoadResString("b_&Print"), "b_hint_print_audittrail", top += step + 12);
  BtnEditDt = PanelButton(this, ButtonPanel, LoadResString("D60_TimeRange"), "b_hint_EditDt", top += step);
  BtnSave = PanelButton(this, ButtonPanel, LoadResString("D60_Archive"), "b_hint_archive_audittrail", top += step);
  BtnOpen = PanelButton(this, ButtonPanel, LoadResString("D60_Open"), "b_hint_open_audittrail", top += step);

  RichEdit = new TMemo(this);
  RichEdit->SetParent(this);
  RichEdit->SetAlign(TAlign::alClient);
  RichEdit->SetReadOnly(true);
  RichEdit->SetWordWrap(false);
  RichEdit->SetScrollBars(true, true);
  NoteActivityOnMouse(RichEdit);

  BitBtn1->OnClick = [this](TComponent*) {
    NoteUserActivity();
    BitBtn1Click();
  };
  BitBtn2->OnClick = [this](TComponent*) {
    NoteUserActivity();
    BitBtn2Click();
  };
  PrintLog->OnClick = [this](TComponent*) {
    NoteUserActivity();
    PrintLogClick();
  };
  BtnEditDt->OnClick = [this](TComponent*) {
    NoteUserActivity();
    BtnEditDtClick();
  };
  BtnSave->OnClick = [this](TComponent*) {
    NoteUserActivity();
    BtnSaveClick();
  };
  BtnOpen->OnClick = [this](TComponent*) {
    NoteUserActivity();
    BtnOpenClick();
  };
  OnShow = [this](TComponent*) { FormShow(); };
  OnResize = [this](TComponent*) {
    NoteUserActivity();
    FormResize();
  };
  // Escape closes the viewer, as it does every dialog, wherever the focus is.
  for (TWinControl* c :
       {static_cast<TWinControl*>(RichEdit), static_cast<TWinControl*>(BitBtn1), static_cast<TWinControl*>(BitBtn2),
        static_cast<TWinControl*>(PrintLog), static_cast<TWinControl*>(BtnEditDt), static_cast<TWinControl*>(BtnSave),
        static_cast<TWinControl*>(BtnOpen)})
    c->OnKeyDown = [this](TComponent*, uint16_t& key, TShiftState shift) {
      // Only Escape without Shift, Ctrl or Alt closes the form. The key is zeroed so the focused
      // control does not handle it as well.
      if (key != VK_ESCAPE || shift != 0) return;
      key = 0;
      Close();
    };
}

void TD60_ShowLog::ShowFileInCaption() {
  // The live trail and an opened archive look alike: the caption names the file.
  SetText(LoadResString("D60_ShowLog") + " - " + file_);
}

TD60_ShowLog::~TD60_ShowLog() = default;

void TD60_ShowLog::FillText(bool to_end) {
  // The lines are moved into the memo. The clear after it leaves display_lines_ empty for the next
  // read, since a moved-from vector's contents are unspecified.
  RichEdit->SetLines(std::move(display_lines_), to_end);
  display_lines_.clear();
}

void TD60_ShowLog::ShowPage(bool to_end) {
  // ready_ stays false during the load, so a resize that the load causes does not start another
  // load through FormResize.
  ready_ = false;
  {
    THourGlass hour_glass;
    try {
      trail_.ReadPage(file_, PageSize, display_lines_, first_, last_);
      // A missing or empty file keeps the page it had; the text shows what was read.
      FillText(to_end);
    } catch (...) {
      // On failure the partial read is dropped and resizing is allowed again before the error goes
      // on to the caller.
      display_lines_.clear();
      ready_ = true;
      throw;
    }
  }
  // Set only after the hourglass's destructor has restored the cursor.
  ready_ = true;
}

void TD60_ShowLog::FormShow() {
  // -1 asks for the last page, so the viewer opens on the newest events.
  last_ = -1;
  ShowPage(true);
}

void TD60_ShowLog::BitBtn1Click() {
  // When first_ is 0 or less, the shown page already starts the trail and there is nothing before
  // it.
  if (first_ <= 0) return;
  // The previous page is the one that ends where this one starts: a page from 1000 to 1500 sets
  // last_ to 1000.
  last_ = first_;
  ShowPage(false);
}

void TD60_ShowLog::BitBtn2Click() {
  // When last_ is -1 (the last page) or 0, there is nothing to step forward to.
  if (last_ <= 0) return;
  // Moves the end forward by one page, so last_ 1000 becomes 1500.
  last_ += PageSize;
  ShowPage(true);
}

void TD60_ShowLog::FormResize() {
  // Reloads so the page is scrolled to the end again. The reload is skipped while a load runs and
  // before the first one.
  if (ready_) ShowPage(true);
}

void TD60_ShowLog::BtnOpenClick() {
  if (!StdDialogForm) return;
  TOpenDialog& dialog = *StdDialogForm->OpenDialog;
  dialog.FileName = file_;
  dialog.DefaultExt = "dat";
  dialog.Filter = TrailFilter;
  dialog.FilterIndex = 1;
  // Cancel keeps the file and page shown.
  if (!dialog.Execute()) return;
  file_ = dialog.FileName;
  ShowFileInCaption();
  // A newly opened file starts on its last page.
  last_ = -1;
  ShowPage(true);
}

void TD60_ShowLog::BtnEditDtClick() {
  const int n = RichEdit->LineCount();
  // An empty view gives -1000 to both presets.
  TDateTime start = n > 0 ? DisplayLineTime(RichEdit->Line(0)) : -1000;
  TDateTime stop = n > 0 ? DisplayLineTime(RichEdit->Line(n - 1)) : -1000;
  // The range dialog edits start and stop in place; any result other than OK leaves the view as it
  // is.
  if (RunD32InsertDtRange(start, stop) != mrOk) return;
  // The two ends are put in order, so a stop earlier than the start still gives a usable range.
  const TDateTime from = std::min(start, stop);
  const TDateTime to = std::max(start, stop);
  int count = 0;
  {
    THourGlass hour_glass;
    // The events between from and to replace the shown page, which is scrolled to the end.
    trail_.ReadRange(file_, count, display_lines_, first_, last_, to, from);
    FillText(true);
  }
}

void TD60_ShowLog::BtnSaveClick() {
  // The picker reads "now" from clock_, so its preset follows the clock passed in.
  auto picker = std::make_unique<TD70_SelDateTime>(this, clock_);
  uint16_t year = 0, month = 0, day = 0;
  DecodeDate(clock_->Now(), year, month, day);
  // The preset is day 1 of the current month, whatever day it is now.
  picker->SetSelDt(EncodeDate(year, month, 1));
  if (picker->ShowModal() != mrOk) return;
  const TDateTime from = picker->GetSelDt();
  // The picker is freed before the save dialog opens.
  picker.reset();
  if (!StdDialogForm) return;
  TSaveDialog& dialog = *StdDialogForm->SaveDialog;
  dialog.DefaultExt = "dat";
  dialog.FileName = ArchiveDataPath + "AuditTrail_" + DateStamp(from) + ".dat";
  dialog.Filter = TrailFilter;
  dialog.FilterIndex = 1;
  // An existing file is refused below, with the trail's own message.
  dialog.Options &= ~ofOverwritePrompt;
  // The dialog is shown again after each name that already exists. Cancel ends without archiving.
  for (;;) {
    if (!dialog.Execute()) return;
    // exists answers false when it fails, so an error counts as the file being absent.
    std::error_code error;
    if (std::filesystem::exists(dialog.FileName, error)) {
      ArchiveInfoBox(LoadResString("D60_FileExists"));
      continue;
    }
    // Success reloads the last page of the shown file.
    if (trail_.ArchiveLog(dialog.FileName, from)) {
      ArchiveInfoBox(LoadResString("D60_ArchiveCreated"));
      last_ = -1;
      ShowPage(true);
    } else {
      ArchiveInfoBox(LoadResString("D60_ArchiveError"));
    }
    return;
  }
}

void TD60_ShowLog::PrintLogClick() {
  // Named before the dialog, which proposes a PDF file after what is printed.
  Printer().Title = LoadResString("D60_AuditLogPrintCaption");
  Printer().FileTitle.clear();
  if (!StdDialogForm || !StdDialogForm->PrintDialog->Execute()) return;
  TPrinter& printer = Printer();
  const int x = printer.PixelsPerInch();
  const int y = printer.PixelsPerInch();
  // Half-inch margins at the sides and three-quarter-inch margins at top and bottom. At 600 pixels
  // per inch these are 300 and 450 pixels.
  const TRect page{x / 2, y * 3 / 4, printer.PageWidth() - x / 2, printer.PageHeight() - y * 3 / 4};
  PrintTextLines(RichEdit->Lines(), RichEdit->Font(), page, LoadResString("D60_AuditLogPrintCaption"));
}

void RunD60ShowLog(TDY_AuditManager& trail) {
  // The viewer is freed when the modal loop returns.
  auto viewer = std::make_unique<TD60_ShowLog>(Application, trail);
  viewer->ShowModal();
}

}  // namespace qv
