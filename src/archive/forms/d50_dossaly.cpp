/*
 * Builds and runs the archive's main window: actions, a menu and a toolbar with pictures drawn in
 * code, a tree of document types and documents, and an area of document windows. FormCreate wires
 * the window, installs the global hooks through which the logger window (QVMainFm), the document
 * windows and the user manager reach it, starts the logger side, reads the settings, loads the
 * users, records the start and logs a user on. Opening, creating and deleting documents and types
 * go through the catalogues DocTypes and DocList; deletions record an audit event together with
 * the file's removal, and the tree is rebuilt after each change. An inactivity timer asks for a
 * new log-on after the configured minutes. Closing asks each modified document first, then logs
 * off and records the end.
 */
#include "archive/forms/d50_dossaly.h"

#include "archive/forms/archive_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_globals.h"
#include "archive/archive_start.h"
#include "archive/dossaly_settings.h"
#include "archive/send_mail.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_data_import.h"
#include "archive/dy_doc_type_info.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/d51_kiro_document.h"
#include "archive/forms/d52_dossaly_about_box.h"
#include "archive/forms/d53_dossaly_options.h"
#include "archive/forms/d54_edit_document_type.h"
#include "archive/forms/d55_edit_user.h"
#include "archive/forms/d56_edit_group.h"
#include "archive/forms/d57_logon.h"
#include "archive/forms/d59_admin_user.h"
#include "archive/forms/d60_show_log.h"
#include "archive/forms/d61_select_doc_type.h"
#include "archive/forms/d65_edit_email.h"
#include "archive/forms/d68_print_user_data.h"
#include "archive/forms/select_channels_dialog.h"
#include "base/app_globals.h"
#include "base/forms/may_overwrite.h"
#include "comm/forms/phone_book.h"
#include "base/ini_file2.h"
#include "platform/gui/common_dialogs.h"
#include "base/res_string.h"
#include "controls/sty_edit.h"
#include "controls/sty_panel.h"
#include "controls/sty_tool_button.h"
#include "controls/sty_toolbar.h"
#include "platform/gui/actions.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/rtl/format.h"
#include "platform/gui/mdi.h"
#include "platform/gui/menus.h"
#include "platform/gui/outline.h"
#include "platform/gui/std_ctrls.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_utils.h"
#include "shell/process_window.h"
#include "shell/qv_main_fm.h"
#include "platform/rtl/stream.h"

namespace qv {

// The one live form. The constructor sets it and the destructor clears it only while it still
// points at that form. Every hook installed in FormCreate reaches the form through this pointer
// and does nothing once it is null.
TD50_Dossaly* D50_Dossaly = nullptr;

namespace {

// 35791 * 60000 ms = 2,147,460,000, which still fits a signed 32-bit value (2,147,483,647); 35792
// minutes would not.
constexpr int32_t MaxInactMinutes = 35791;  // the most minutes a timer's interval holds

std::string Int(int64_t v) { return std::to_string(v); }

// The toolbar's pictures.
enum TGlyph {
  // Each value is also the picture's index in DossalyImageList, because BuildToolbar adds the
  // pictures from gOpen through gLoggerWindow in this order. A kind placed after gLoggerWindow
  // would never be added.
  gOpen,
  gSave,
  gPrint,
  gNewDocument,
  gAddComment,
  gSign,
  gNewType,
  gEditType,
  gGroup,
  gUser,
  gNaviBar,
  gAuditLog,
  gPageUp,
  gPageDown,
  gLoggerWindow
};

// A sheet of paper with its corner folded.
void Sheet(TCanvas& c, int left, int top, int right, int bottom) {
  // Fills with white and outlines the page with its upper right corner cut 4 pixels in; the
  // polyline then draws the fold. The pen in use is the caller's, black in DrawGlyph.
  c.Brush().Color = clWhite;
  c.Polygon({{left, top}, {right - 4, top}, {right, top + 4}, {right, bottom}, {left, bottom}});
  c.Polyline({{right - 4, top}, {right - 4, top + 4}, {right, top + 4}});
}

// A green plus in the lower right corner: something new.
void Plus(TCanvas& c) {
  // The horizontal bar spans x 9..16, y 12..14, and the vertical bar spans x 11..13, y 10..16, so
  // they cross near (12, 13). The pen goes back to black, but the brush stays green.
  c.Brush().Color = clGreen;
  c.Pen().Color = clGreen;
  c.FillRect(Rect(9, 12, 16, 14));
  c.FillRect(Rect(11, 10, 13, 16));
  c.Pen().Color = clBlack;
}

// A head and shoulders.
void Person(TCanvas& c, int x, int y, TColor colour) {
  // The head is a 6-pixel circle at the top, and the shoulders a trapezoid from y+7 to y+12. The
  // figure is therefore 10 pixels wide and 12 high, which lets gGroup overlap two figures at
  // different offsets.
  c.Brush().Color = colour;
  c.Ellipse(Rect(x + 2, y, x + 8, y + 6));
  c.Polygon({{x, y + 12}, {x + 1, y + 7}, {x + 9, y + 7}, {x + 10, y + 12}});
}

// A pencil from the lower left to the upper right, its tip at (x, y).
void Pencil(TCanvas& c, int x, int y) {
  // The yellow body runs from the tip up to (x+8, y-10); the maroon cap closes its far end.
  c.Brush().Color = clYellow;
  c.Polygon({{x, y}, {x + 1, y - 3}, {x + 8, y - 10}, {x + 11, y - 7}, {x + 4, y}, {x, y}});
  c.Brush().Color = clMaroon;
  c.Polygon({{x + 8, y - 10}, {x + 9, y - 11}, {x + 12, y - 8}, {x + 11, y - 7}});
}

// Pictures drawn on a background that the image list leaves transparent.
void DrawGlyph(TBitmap& g, int kind) {
  // The fuchsia background is the colour AddMasked treats as transparent. Any pixel a picture
  // draws in clFuchsia would vanish as well.
  g.SetSize(16, 16);
  TCanvas& c = g.Canvas();
  c.Brush().Color = clFuchsia;
  c.Pen().Color = clFuchsia;
  c.FillRect(Rect(0, 0, 16, 16));
  c.Pen().Color = clBlack;
  switch (kind) {
    case gOpen:  // an opened folder
      c.Brush().Color = clOlive;
      c.Polygon({{0, 3}, {5, 3}, {6, 5}, {12, 5}, {12, 14}, {0, 14}});
      c.Brush().Color = clYellow;
      c.Polygon({{0, 14}, {3, 8}, {15, 8}, {12, 14}});
      break;
    case gSave:  // a diskette
      c.Brush().Color = clNavy;
      c.Rectangle(Rect(1, 1, 15, 15));
      c.Brush().Color = clWhite;
      c.FillRect(Rect(4, 2, 12, 8));
      c.Brush().Color = clSilver;
      c.FillRect(Rect(4, 10, 12, 15));
      c.Brush().Color = clNavy;
      c.FillRect(Rect(9, 11, 11, 14));
      break;
    case gPrint: DrawPrinterGlyph(c); break;
    case gNewDocument:
      Sheet(c, 2, 0, 12, 15);
      // Three text lines, at y 5, 7 and 9.
      for (int y = 5; y < 11; y += 2) c.MoveTo(4, y), c.LineTo(10, y);
      Plus(c);
      break;
    case gAddComment:  // a note with a pointer
      c.Brush().Color = clYellow;
      c.Polygon({{1, 1}, {15, 1}, {15, 10}, {7, 10}, {3, 14}, {4, 10}, {1, 10}});
      for (int y = 4; y < 9; y += 2) c.MoveTo(4, y), c.LineTo(12, y);
      break;
    case gSign:  // a sheet with a signature and the pen that wrote it
      Sheet(c, 1, 0, 11, 15);
      c.Pen().Color = clBlue;
      c.Polyline({{2, 12}, {4, 9}, {5, 12}, {7, 9}, {8, 12}});
      c.Pen().Color = clBlack;
      Pencil(c, 4, 11);
      break;
    case gNewType:  // a form: a sheet with a header band and fields
      Sheet(c, 1, 0, 12, 15);
      c.Brush().Color = clTeal;
      c.FillRect(Rect(2, 2, 8, 5));
      c.Brush().Color = clSilver;
      c.FillRect(Rect(3, 7, 10, 9));
      c.FillRect(Rect(3, 10, 8, 12));
      Plus(c);
      break;
    case gEditType:
      Sheet(c, 1, 0, 12, 15);
      c.Brush().Color = clTeal;
      c.FillRect(Rect(2, 2, 8, 5));
      c.Brush().Color = clSilver;
      c.FillRect(Rect(3, 7, 10, 9));
      c.FillRect(Rect(3, 10, 8, 12));
      Pencil(c, 4, 15);
      break;
    case gGroup:  // two people
      Person(c, 6, 0, clTeal);
      Person(c, 1, 3, clNavy);
      break;
    case gUser: Person(c, 3, 2, clNavy); break;
    case gNaviBar:  // a window with a tree pane on its left
      c.Brush().Color = clWhite;
      c.Rectangle(Rect(0, 1, 16, 15));
      c.Brush().Color = clNavy;
      c.FillRect(Rect(1, 2, 15, 4));
      c.MoveTo(6, 4), c.LineTo(6, 14);
      c.Pen().Color = clGray;
      c.MoveTo(2, 6), c.LineTo(2, 12);
      for (int y = 7; y < 13; y += 2) c.MoveTo(2, y), c.LineTo(5, y);
      break;
    case gAuditLog:  // a list of entries and a clock
      Sheet(c, 1, 0, 12, 15);
      for (int y = 3; y < 13; y += 2) c.MoveTo(3, y), c.LineTo(10, y);
      c.Brush().Color = clWhite;
      c.Ellipse(Rect(7, 7, 16, 16));
      c.MoveTo(11, 9), c.LineTo(11, 12), c.LineTo(13, 12);
      break;
    case gPageUp:
    case gPageDown: {
      Sheet(c, 3, 0, 13, 15);
      c.Brush().Color = clNavy;
      c.Pen().Color = clNavy;
      // The arrow's point is at (8, 3) for page up and at (8, 13) for page down; the shaft is the
      // same width in both.
      if (kind == gPageUp)
        c.Polygon({{8, 3}, {12, 8}, {10, 8}, {10, 12}, {6, 12}, {6, 8}, {4, 8}});
      else
        c.Polygon({{8, 13}, {12, 8}, {10, 8}, {10, 4}, {6, 4}, {6, 8}, {4, 8}});
      break;
    }
    case gLoggerWindow:  // the logger with its curve
      c.Brush().Color = clSilver;
      c.Rectangle(Rect(0, 1, 16, 15));
      c.Brush().Color = clBlack;
      c.FillRect(Rect(2, 3, 14, 12));
      c.Pen().Color = clLime;
      c.Polyline({{3, 10}, {6, 6}, {9, 8}, {13, 4}});
      break;
    // A kind outside the list leaves only the fuchsia ground, so its picture is fully transparent.
    default: break;
  }
}

// The file name as stored: relative to the data folder unless it holds a drive or is absolute.
std::string FullDocName(const std::string& name) {
  // An empty name is returned as it is rather than becoming the data folder itself. For example,
  // "Report/a.xml" becomes ArchiveDataPath + "Report/a.xml", while "C:x.xml" and "/tmp/a.xml" stay
  // unchanged.
  if (name.empty()) return name;
  if (name[0] == '/' || (name.size() > 1 && name[1] == ':')) return name;
  return ArchiveDataPath + name;
}

}  // namespace

// at() throws std::out_of_range for a negative index (cast to a huge size_t) or one past the end,
// before erase runs, so a bad index leaves the list as it was.
void TDY_DocList::Delete(int index) {
  items_.at(static_cast<size_t>(index));  // raises outside the list
  items_.erase(items_.begin() + index);
}

// Compares case-insensitively against both the full path and the stored name, so callers may pass
// either form. The first match wins; -1 when none matches.
int TDY_DocList::IndexOfDocFile(const std::string& file_name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(FullDocName(Get(i)->FileName), file_name) || SameText(Get(i)->FileName, file_name)) return i;
  return -1;
}

TD50_Dossaly::TD50_Dossaly(TComponent* owner) : TMultilingualForm1(owner) {
  // The logger window, made inside this constructor, already reports user activity here.
  D50_Dossaly = this;
  SetName("D50_Dossaly");
  Keys().Text(
      this, "Caption", [this](const std::string& text) { SetText(text); }, "D50_Dossaly");
  SetBounds(0, 0, 800, 560);
  OnShow = [this](TComponent*) { FormShow(); };
  OnHide = [this](TComponent*) { NoteUserActivity(); };
  OnResize = [this](TComponent*) { FormResize(); };
  // Runs last, after the event handlers are wired. It may return early, leaving settings_read_
  // false or start_error_ set, and CreateArchiveWindow checks start_error_.
  FormCreate();
}

TD50_Dossaly::~TD50_Dossaly() {
  // FormDestroy. Settings never read (the logger window failed to start) are not overwritten.
  try {
    if (settings_read_) SaveSettings();
  } catch (const std::exception& e) {
    ArchiveErrorBox(e.what());
  }
  // entries_ holds raw pointers into DocList's entries, so it is emptied before the list frees
  // them.
  entries_.clear();
  DocList.Clear();
  DocTypes.reset();
  try {
    // Any exception from the logger window's teardown is swallowed, so the hooks below are still
    // emptied.
    delete QVMainFm;
  } catch (...) {
  }
  TQVMainFm::ShowArchiveWindow = nullptr;
  TQVMainFm::CloseArchiveWindow = nullptr;
  TQVMainFm::ArchiveLanguageChanged = nullptr;
  TQVMainFm::RelogonOnResize = nullptr;
  SetCommandEnabled = nullptr;
  RunUnderProgress = nullptr;
  TerminateProgram = nullptr;
  DocumentPageNumText = nullptr;
  DocumentNameSharedInTrail = nullptr;
  AnyDocumentOpen = nullptr;
  EditEmailSettings = nullptr;
  SetUserActivityHook(nullptr);
  SetUserMayUseHook(nullptr);
  BeginDestroy();
  // A newer instance, started again in the same process, keeps its own pointer.
  if (D50_Dossaly == this) D50_Dossaly = nullptr;
}

// The numbered steps run in order. The controls and hooks come first, then the logger side (2),
// settings and tree (3, 4), users (5), administrator and start event (6, 7), log-on (8) and timer
// (9). Any early return skips the steps after it.
void TD50_Dossaly::FormCreate() {
  // 1.
  DocTypes = std::make_unique<TDY_DocTypeList>();
  // ChildCloseQuery clears a document's DocOpen only while Running is true.
  Running = true;
  // Must come before BuildMenu and BuildToolbar: they look actions up with at(), which throws for
  // a name not yet added.
  BuildActions();
  // The pop-up menus exist before BuildMenu fills them with items.
  DocPopupMenu = new TPopupMenu(this);
  DocPopupMenu->SetName("DocPopupMenu");
  DocTypePopupMenu = new TPopupMenu(this);
  DocTypePopupMenu->SetName("DocTypePopupMenu");
  BuildMenu();
  BuildToolbar();
  DossalyStatusBar = new TPanel(this);
  DossalyStatusBar->SetName("DossalyStatusBar");
  DossalyStatusBar->SetAlign(TAlign::alBottom);
  DossalyStatusBar->SetHeight(19);
  DossalyStatusBar->SetParent(this);
  DossalyTreeView = new TOutline(this);
  DossalyTreeView->SetName("DossalyTreeView");
  DossalyTreeView->SetAlign(TAlign::alLeft);
  DossalyTreeView->SetWidth(180);
  DossalyTreeView->SetParent(this);
  DossalyTreeView->OnMouseMove = [this](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  DossalyTreeView->OnDblClick = [this](TComponent*) { DossalyTreeViewDblClick(); };
  DossalyTreeView->OnMouseDown = [this](TComponent*, TMouseButton button, TShiftState, int x, int y) {
    DossalyTreeViewMouseDown(button, x, y);
  };
  ClientArea = new TMdiArea(this);
  ClientArea->SetName("ClientArea");
  ClientArea->SetAlign(TAlign::alClient);
  ClientArea->SetParent(this);
  ClientArea->OnActiveChildChange = [this](TComponent*) { ActiveDocumentChanged(); };
  // Called once with no child, so the page field shows "0/0" and WindowCloseAction starts
  // disabled. PageNumEdit already exists from BuildToolbar.
  ActiveDocumentChanged();
  InactTimer = new TTimer(this);
  InactTimer->SetName("InactTimer");
  // Kept off until step 9, so no re-log-on can fire while the program is starting.
  InactTimer->SetEnabled(false);
  InactTimer->OnTimer = [this](TComponent*) { InactTimerTimer(); };

  // The hooks through which the users, the document windows and the logger side reach here.
  SetUserActivityHook([] {
    if (D50_Dossaly) D50_Dossaly->NoteUserActivity();
  });
  SetUserMayUseHook(UserMayUseCommand);
  // This form's actions are tried first. SetActionEnabled returns false for a name it does not
  // know, and only then does the logger window get the name.
  SetCommandEnabled = [](const std::string& name, bool enabled) {
    // A changed document enables its save, but only for a user who may save.
    if (enabled && name == "FileSaveAction" && !UserHasRight(urSaveDocument)) enabled = false;
    if (D50_Dossaly && D50_Dossaly->SetActionEnabled(name, enabled)) return;
    if (QVMainFm) QVMainFm->SetCommandEnabled(name, enabled);
  };
  // Each factory is installed only when empty, so one put in place earlier (a test's, for
  // instance) stays.
  if (!CreateLogonDialog) CreateLogonDialog = CreateD57Logon;
  if (!CreateEditUserDialog) CreateEditUserDialog = CreateD55EditUser;
  if (!CreateAdminUserDialog) CreateAdminUserDialog = CreateD59AdminUser;
  if (!CreateAdminGroupDialog) CreateAdminGroupDialog = CreateD58AdminGroup;
  if (!CreateEditGroupDialog) CreateEditGroupDialog = CreateD56EditGroup;
  if (!PrintUserSheet) PrintUserSheet = PrintD68UserSheet;
  // The key generation and the document print run under the progress window.
  RunUnderProgress = RunUnderProcessWindow;
  // Counts document windows in the client area, not entries of DocList.
  AnyDocumentOpen = [] { return D50_Dossaly && D50_Dossaly->DocumentWindowCount() > 0; };
  TerminateProgram = [] { Application->Terminate(); };
  // Gives an empty name when no user manager exists.
  AuditUserNameOfId = [](int32_t id) { return UserManager ? UserManager->UserNameOfId(id) : std::string(); };
  // The options dialog's button for the alarm e-mail settings.
  EditEmailSettings = [] {
    if (MailSender && DemandRight(urIsAdmin)) RunD65EditEmail(*MailSender);
  };
  // The document type dialogs of the tree's commands (a test may have put its own in place).
  if (!RunD61SelectDocType)
    RunD61SelectDocType = [](const std::vector<std::string>& names, bool all_buttons, int& selected) {
      // Note the argument order: the selection comes before the all_buttons flag in
      // RunSelectDocType.
      return RunSelectDocType(names, selected, all_buttons);
    };
  if (!RunD54EditDocumentType)
    RunD54EditDocumentType = [](const std::string& file_name) -> std::unique_ptr<TDY_DocTypeInfo> {
      // A null result is what callers treat as a cancelled editor.
      if (!D50_Dossaly || !D50_Dossaly->DocTypes) return nullptr;
      return RunEditDocumentType(file_name, *D50_Dossaly->DocTypes);
    };
  if (!RunD67EnterFileName)
    RunD67EnterFileName = [](const std::string& proposed) -> std::optional<std::string> {
      // Copied because RunEnterFileName edits the name in place; a cancelled dialog gives
      // std::nullopt.
      std::string name = proposed;
      if (!RunEnterFileName(ArchiveDataPath, name)) return std::nullopt;
      return name;
    };
  // The type editor's channel choice (a test may have put its own in place).
  if (!SelectChannelsDialog)
    SelectChannelsDialog = [](ChannelCellList& cells) { return SelectChannelsWithDialog(cells); };
  // A document's events in the trail are known by its name as the trail stores it; the list
  // names the archive's documents. "\" of older lists counts as "/".
  DocumentNameSharedInTrail = [](const std::string& subject) {
    if (!D50_Dossaly) return false;
    const auto plain = [](std::string name) {
      std::replace(name.begin(), name.end(), '\\', '/');
      return name;
    };
    // The subject itself is skipped by the other != own test, so only a different listed file that
    // maps to the same stored text counts.
    const std::string own = plain(subject), stored = AuditStoredText(own);
    for (int i = 0; i < D50_Dossaly->DocList.Count(); ++i) {
      const std::string other = plain(D50_Dossaly->DocList.Get(i)->FileName);
      if (other != own && AuditStoredText(other) == stored) return true;
    }
    return false;
  };
  DocumentPageNumText = [](const std::string& text) {
    // Skipped while the user is typing, so a document reporting its page does not overwrite the
    // digits being typed. page_edit_busy_ keeps OnChange from taking the text set here as typed.
    if (!D50_Dossaly || !D50_Dossaly->PageNumEdit || D50_Dossaly->page_edit_typing_) return;
    D50_Dossaly->page_edit_busy_ = true;
    D50_Dossaly->PageNumEdit->SetText(text);
    D50_Dossaly->page_edit_busy_ = false;
  };
  TQVMainFm::ShowArchiveWindow = [] {
    if (D50_Dossaly) D50_Dossaly->Show();
  };
  TQVMainFm::CloseArchiveWindow = [] {
    // Returns true when there is no form or it is already closing. Otherwise the result is the
    // logger window's Closing flag after Close(), which the refuse path in FormCloseQuery resets
    // when the close is turned down.
    if (!D50_Dossaly || D50_Dossaly->closing_) return true;
    D50_Dossaly->Close();
    return QVMainFm && QVMainFm->Closing;
  };
  TQVMainFm::ArchiveLanguageChanged = [] {
    if (D50_Dossaly) D50_Dossaly->SetLanguage();
  };
  TQVMainFm::RelogonOnResize = [] {
    if (D50_Dossaly) D50_Dossaly->FormResize();
  };

  // 2. The whole logger side starts here.
  CreateQVMainFm(nullptr);
  // Without a working logger window, settings_read_ stays false, so the destructor does not
  // overwrite the settings file.
  if (!QVMainFm || QVMainFm->InitFailed()) return;

  // 3. and 4.
  ArchiveIniFile = ExePath + "Dossaly.ini";
  // The trailing "/" matters: FullDocName and every path built here append names to it directly.
  ArchiveDataPath = ExePath + "Dossaly/";
  LoadSettings();
  settings_read_ = true;
  // The e-mail settings live in the data folder the settings just named.
  if (MailSender) MailSender->LoadSettings();
  ::mkdir(ArchiveDataPath.Get().c_str(), 0755);  // one level; a missing parent shows later
  // Built only after LoadSettings, so the tree lists the loaded types and documents.
  BuildDocumentTree();

  // 5.
  UsersFile = ArchiveDataPath + "Users.dat";
  // A program started again in the same process (tests) reads the users afresh.
  delete UserManager;
  // Cleared before construction so that, should the constructor throw, the global does not point
  // at the freed manager.
  UserManager = nullptr;
  UserManager = new TDY_UserManager();

  // 6. and 7. The start is a deed of the trail: one the trail cannot record (a read-only data
  // folder) does not happen, and nothing of it is stored.
  try {
    UserManager->EnsureAdministrator();
    // EnsureAdministrator may end the program; nothing further is started then.
    if (Application->Terminated()) return;
    try {
      AddAuditEvent(TDY_AuditEventKind::DossalyStart);
    } catch (const EInOutError& e) {
      // In the program's words and language: the trail's file and the system's reason.
      throw Exception(Format(LoadResString("DY_StartNotRecorded"), ArchiveDataPath + "AuditLog.dat",
                             (SystemErrorText(e.ErrorCode))));
    }
  } catch (const std::exception& e) {
    // The message is kept for CreateArchiveWindow, which deletes the form and throws it.
    // settings_read_ is cleared so the destructor leaves the settings file alone.
    start_error_ = e.what();
    settings_read_ = false;
    return;
  }

  // 8.
  if (!UserManager->CurrentUserName().empty() || UserManager->Logon(false)) {
    UpdateRights(false);
    QVMainFm->Show();
  } else {
    AddAuditEvent(TDY_AuditEventKind::DossalyEnd);
    Application->Terminate();
  }
  // 9.
  InactTimer->SetEnabled(true);
  ResetTimer();
}

// --- Actions, menu and toolbar -------------------------------------------------------------

TAction* TD50_Dossaly::AddAction(const std::string& name, const std::string& caption_key, const std::string& hint_key,
                                 std::function<void()> execute) {
  // The caption and hint keys are kept by action name so AddMenuItem can give its item the same
  // caption key. Every execution first counts as user activity; a null execute gives an action
  // that does only that. A reused name replaces the map entry, while the earlier action stays
  // owned by the form.
  auto* action = new TAction(this);
  action->SetName(name);
  Keys().Text(
      action, "Caption", [action](const std::string& text) { action->SetCaption(text); }, caption_key);
  if (!hint_key.empty())
    Keys().Text(
        action, "Hint", [action](const std::string& text) { action->SetHint(text); }, hint_key);
  caption_keys_[name] = caption_key;
  hint_keys_[name] = hint_key;
  action->OnExecute = [this, execute](TComponent*) {
    NoteUserActivity();
    if (execute) execute();
  };
  actions_[name] = action;
  return action;
}

void TD50_Dossaly::OnDocument(const std::function<void(TD51_KiroDocument&)>& command) {
  // Does nothing without an active document window. ActiveDocument's dynamic_cast gives null for a
  // child of another kind.
  if (TD51_KiroDocument* doc = ActiveDocument()) command(*doc);
}

void TD50_Dossaly::BuildActions() {
  AddAction("FileOpenAction", "m_File&Open", "hint_FileOpen", [this] {
    TOpenDialog dialog(this);
    dialog.DefaultExt = "xml";
    dialog.Filter = "KiroDocument (*.xml)|*.xml";
    dialog.InitialDir = ArchiveDataPath;
    dialog.Options |= ofAllowMultiSelect;
    if (!dialog.Execute()) return;
    // Every selected file goes through FileOpenActionAccept, which checks and lists each one
    // separately.
    FileOpenActionAccept(dialog.Files.Strings());
  });
  AddAction("FileSaveAction", "m_&FileSave", "hint_FileSave",
            [this] { OnDocument([](auto& d) { d.SaveDocument(); }); });
  AddAction("FileSaveAsAction", "m_FileSave&As", "hint_FileSaveAs", [this] {
    TD51_KiroDocument* doc = ActiveDocument();
    // The right is asked before the dialog opens.
    if (!doc || !DemandRight(urSaveDocumentAs)) return;
    TSaveDialog dialog(this);
    dialog.DefaultExt = "xml";
    dialog.Filter = "KiroDocument (*.xml)|*.xml";
    const std::string& name = doc->FileName;
    const size_t slash = name.find_last_of('/');
    // Only the last part of the stored name is proposed: "Report/a.xml" shows as "a.xml".
    dialog.FileName = slash == std::string::npos ? name : name.substr(slash + 1);
    dialog.InitialDir = ArchiveDataPath;
    dialog.Options |= ofOverwritePrompt;
    // Saves only if that window is still the active one when the modal dialog returns.
    if (dialog.Execute() && !dialog.FileName.empty() && ActiveDocument() == doc) doc->SaveDocumentAs(dialog.FileName);
  });
  AddAction("FilePrintAction", "m_File&Print", "hint_FilePrint", [this] { OnDocument([](auto& d) { d.PrintDoc(); }); });
  AddAction("FilePrintSetupAction", "m_FilePr&intSetup", "hint_FilePrintSetup",
            [this] { OnDocument([](auto& d) { d.FilePrintSetup(); }); });
  // A null command gives an action that only notes activity.
  AddAction("FilePageSetupAction", "m_FilePage&Setup", "hint_FilePageSetup", nullptr);
  AddAction("FileExitAction", "m_File&Exit", "hint_FileExit", [this] { Close(); });
  // The document and type commands of the tree.
  AddAction("NewDocumentAction", "m_New&Document", "hint_NewDocument", [this] { NewDocumentActionExecute(); });
  AddAction("NewDocumentTypeAction", "m_NewDocument&Type", "hint_NewDocumentType",
            [this] { NewDocumentTypeActionExecute(); });
  AddAction("EditDocumentTypeAction", "m_EditDocumentType", "hint_EditDocumentType",
            [this] { EditDocumentTypeActionExecute(); });
  // Shares its caption with EditDocumentTypeAction, but edits the type selected in the tree
  // instead of asking for one.
  AddAction("EditKnownDocumentTypeAction", "m_EditDocumentType", "hint_EditKnownDocumentType",
            [this] { EditKnownDocumentTypeActionExecute(); });
  // Both delete actions run the same handler, which decides by the kind of node selected.
  AddAction("DeleteDocTypeAction", "m_deleteDocType", "hint_DeleteDocType", [this] { DeleteActionExecute(); });
  AddAction("DeleteDocumentAction", "m_DeleteDocument", "hint_DeleteDocument", [this] { DeleteActionExecute(); });
  AddAction("ShowDocumentAction", "m_ShowDocument", "hint_ShowDocument", [this] { ShowDocumentActionExecute(); });
  AddAction("NewDocOfTypeAction", "m_NewDocOfType", "hint_NewDocOfType", [this] { NewDocOfTypeActionExecute(); });
  AddAction("SignDocumentAction", "m_&SignDocument", "hint_SignDocument",
            [this] { OnDocument([](auto& d) { d.SignDocument(); }); });
  AddAction("AddCommentAction", "m_AddComment", "hint_AddComment",
            [this] { OnDocument([](auto& d) { d.AddComment(); }); });
  AddAction("PageUpAction", "m_PageUp", "hint_PageUp", [this] { OnDocument([](auto& d) { d.PreviousPage(); }); });
  AddAction("PageDownAction", "m_PageDown", "hint_PageDown", [this] { OnDocument([](auto& d) { d.NextPage(); }); });
  AddAction("AdminUserAction", "m_&AdminUser", "hint_AdminUser", [] {
    if (UserManager) UserManager->AdminUsers();
  });
  AddAction("AdminGroupAction", "m_Admin&Group", "hint_AdminGroup", [this] {
    if (UserManager) UserManager->AdminGroups();
    // Rights are applied again because editing groups may have changed what the current user may
    // do.
    UpdateRights(false);
  });
  AddAction("ShowAuditLogAction", "m_ShowAuditLog", "hint_ShowAuditLog", [] {
    if (AuditTrail && DemandRight(urShowAuditLog)) RunD60ShowLog(*AuditTrail);
  });
  AddAction("PhoneBookAction", "m_PhoneBook", "hint_PhoneBook", [] {
    if (PhoneBook) PhoneBook->Edit();
  });
  AddAction("OptionsAction", "m_&Options", "hint_Options", [this] {
    // Settings are written only when the options dialog reports true.
    if (DemandRight(urIsAdmin) && ShowD53DossalyOptions()) SaveSettings();
  });
  AddAction("AboutAction", "m_&About", "hint_About", ShowD52DossalyAboutBox);
  AddAction("ShowNaviBarAction", "m_ShowNaviBar", "hint_ShowNaviBar",
            [this] { DossalyTreeView->SetVisible(!DossalyTreeView->Visible()); });
  AddAction("CustomizeActionBarsAction", "m_&EditToolbars", "hint_EditToolbars", nullptr);
  AddAction("WindowCloseAction", "m_WindowClos&e", "hint_WindowClose", [this] {
    if (TForm* f = ClientArea->ActiveChild()) f->Close();
  });
  AddAction("WindowCascade", "m_Window&Cascade", "hint_WindowCascade", [this] { ClientArea->Cascade(); });
  AddAction("WindowTileHorizontalAction", "m_WindowTile&Horizontal", "hint_WindowTileHorizontal",
            [this] { ClientArea->TileHorizontal(); });
  AddAction("WindowTileVerticalAction", "m_WindowTile&Vertical", "hint_WindowTileVertical",
            [this] { ClientArea->TileVertical(); });
  AddAction("WindowMinimizeAllAction", "m_Window&MinimizeAll", "hint_WindowMinimizeAll",
            [this] { ClientArea->MinimizeAll(); });
  AddAction("WindowArrangeAction", "m_Window&Arrange", "hint_WindowArrange", [this] { ClientArea->ArrangeIcons(); });
  for (const auto& [name, key] :
       std::vector<std::pair<std::string, std::string>>{{"HelpContentsAction", "m_Help&Contents"},
                                                        {"HelpTopicSearchAction", "m_HelpTopic&Search"},
                                                        {"HelpOnHelpAction", "m_Help&OnHelp"},
                                                        {"HelpContextAction", "m_HelpContext"}})
    AddAction(name, key, "", nullptr)->SetEnabled(false);
}

TMenuItem* TD50_Dossaly::AddMenu(TMenuItem* parent, const std::string& name, const std::string& caption_key) {
  auto* item = new TMenuItem(this);
  item->SetName(name);
  Keys().Text(
      item, "Caption", [item](const std::string& text) { item->SetCaption(text); }, caption_key);
  parent->Add(item);
  return item;
}

// Throws std::out_of_range for an action name not added yet. The item's name drops a trailing
// "Action": "FileOpenAction" gives "FileOpenItem", and "WindowCascade" gives "WindowCascadeItem".
// The enabled state is copied once; later changes reach the item through items_ in
// SetActionEnabled.
TMenuItem* TD50_Dossaly::AddMenuItem(TMenuItem* parent, const std::string& action_name) {
  TAction* action = actions_.at(action_name);
  auto* item = new TMenuItem(this);
  item->SetName(action_name.substr(0, action_name.size() - (action_name.ends_with("Action") ? 6 : 0)) + "Item");
  item->SetEnabled(action->Enabled());
  Keys().Text(
      item, "Caption", [item](const std::string& text) { item->SetCaption(text); }, caption_keys_.at(action_name));
  // Execute goes through the action's OnExecute, so a menu click also counts as activity.
  item->OnClick = [action](TComponent*) { action->Execute(); };
  parent->Add(item);
  items_[action_name] = item;
  return item;
}

void TD50_Dossaly::AddMenuSeparator(TMenuItem* parent) {
  auto* item = new TMenuItem(this);
  item->SetCaption("-");
  parent->Add(item);
}

void TD50_Dossaly::BuildMenu() {
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  TMenuItem* root = MainMenu1->Items();
  TMenuItem* file = AddMenu(root, "m_file", "m_file");
  for (const char* a : {"FileOpenAction", "FileSaveAction", "FileSaveAsAction", "-", "FilePrintAction",
                        "FilePrintSetupAction", "-", "FileExitAction"})
    std::string(a) == "-" ? AddMenuSeparator(file) : (void)AddMenuItem(file, a);
  TMenuItem* document = AddMenu(root, "m_document", "m_document");
  for (const char* a : {"NewDocumentAction", "SignDocumentAction", "AddCommentAction", "-", "NewDocumentTypeAction",
                        "EditDocumentTypeAction"})
    std::string(a) == "-" ? AddMenuSeparator(document) : (void)AddMenuItem(document, a);
  TMenuItem* window = AddMenu(root, "m_window", "m_window");
  for (const char* a : {"WindowCloseAction", "WindowCascade", "WindowTileHorizontalAction", "WindowTileVerticalAction",
                        "WindowMinimizeAllAction", "WindowArrangeAction"})
    AddMenuItem(window, a);
  TMenuItem* tools = AddMenu(root, "m_tools", "m_tools");
  for (const char* a : {"AdminUserAction", "AdminGroupAction", "-", "ShowAuditLogAction", "-", "ShowNaviBarAction", "-",
                        "PhoneBookAction", "OptionsAction"})
    std::string(a) == "-" ? AddMenuSeparator(tools) : (void)AddMenuItem(tools, a);
  TMenuItem* help = AddMenu(root, "m_help", "m_help");
  for (const char* a :
       {"HelpContentsAction", "HelpTopicSearchAction", "HelpOnHelpAction", "HelpContextAction", "-", "AboutAction"})
    std::string(a) == "-" ? AddMenuSeparator(help) : (void)AddMenuItem(help, a);
  // The tree's pop-up menus.
  for (const char* a : {"ShowDocumentAction", "DeleteDocumentAction"}) AddMenuItem(DocPopupMenu->Items(), a);
  for (const char* a : {"NewDocOfTypeAction", "EditKnownDocumentTypeAction", "DeleteDocTypeAction"})
    AddMenuItem(DocTypePopupMenu->Items(), a);
  SetMenu(MainMenu1);
}

// An empty action name gives a button with no action and no entry in buttons_, as the logger
// button at the end of BuildToolbar shows.
TStyToolButton* TD50_Dossaly::AddToolButton(const std::string& name, const std::string& action_name) {
  auto* button = new TStyToolButton(this);
  button->SetName(name);
  button->SetShowHint(true);
  // Caption, hint, picture and enabled state come from the action, and a click runs it.
  if (!action_name.empty()) {
    button->SetAction(actions_.at(action_name));
    buttons_[action_name] = button;
  }
  button->OnMouseMove = [this](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  button->SetParent(StyToolbar);
  return button;
}

void TD50_Dossaly::AddToolSpacer() {
  auto* s = new TStySpacer(this);
  s->SetGrooved(true);
  s->SetParent(StyToolbar);
}

void TD50_Dossaly::BuildToolbar() {
  DossalyImageList = new TImageList(this);
  DossalyImageList->SetName("DossalyImageList");
  DossalyImageList->SetSize(16, 16);
  for (int kind = gOpen; kind <= gLoggerWindow; ++kind) {
    TBitmap glyph;
    DrawGlyph(glyph, kind);
    DossalyImageList->AddMasked(glyph, clFuchsia);
  }
  const std::pair<const char*, TGlyph> pictures[] = {
      {"FileOpenAction", gOpen},           {"FileSaveAction", gSave},
      {"FilePrintAction", gPrint},         {"NewDocumentAction", gNewDocument},
      {"AddCommentAction", gAddComment},   {"SignDocumentAction", gSign},
      {"NewDocumentTypeAction", gNewType}, {"EditDocumentTypeAction", gEditType},
      {"AdminGroupAction", gGroup},        {"AdminUserAction", gUser},
      {"ShowNaviBarAction", gNaviBar},     {"ShowAuditLogAction", gAuditLog},
      {"PageUpAction", gPageUp},           {"PageDownAction", gPageDown}};
  // Actions not listed here get no image index set.
  for (const auto& [action, glyph] : pictures) actions_.at(action)->SetImageIndex(glyph);

  StyToolbar = new TStyToolbar(this);
  StyToolbar->SetName("StyToolbar");
  StyToolbar->SetAlign(TAlign::alTop);
  StyToolbar->SetParent(this);
  StyToolbar->SetMargin(5);
  StyToolbar->SetImages(DossalyImageList);
  StyToolbar->OnMouseMove = [this](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  AddToolButton("FileOpenToolButton", "FileOpenAction");
  AddToolButton("FileSaveToolButton", "FileSaveAction");
  AddToolButton("FilePrintToolButton", "FilePrintAction");
  AddToolSpacer();
  AddToolButton("NewDocumentToolButton", "NewDocumentAction");
  AddToolButton("AddCommentToolButton", "AddCommentAction");
  AddToolButton("SignDocumentToolButton", "SignDocumentAction");
  AddToolSpacer();
  AddToolButton("NewDocumentTypeToolButton", "NewDocumentTypeAction");
  AddToolButton("EditDocumentTypeToolButton", "EditDocumentTypeAction");
  AddToolSpacer();
  AddToolButton("AdminGroupToolButton", "AdminGroupAction");
  AddToolButton("AdminUserToolButton", "AdminUserAction");
  AddToolSpacer();
  AddToolButton("ShowNaviBarToolButton", "ShowNaviBarAction");
  AddToolButton("ShowAuditLogToolButton", "ShowAuditLogAction");
  AddToolSpacer();
  AddToolButton("PageUpToolButton", "PageUpAction");
  PageNumEdit = new TStyEdit(this);
  PageNumEdit->SetName("PageNumEdit");
  PageNumEdit->SetBounds(0, 0, 60, 21);
  PageNumEdit->SetAlignment(TAlignment::taRightJustify);
  PageNumEdit->SetText("0/0");
  Keys().Hint(PageNumEdit, "hint_PageNum");
  PageNumEdit->SetShowHint(true);
  PageNumEdit->OnChange = [this](TComponent*) {
    // Text set by code (page_edit_busy_) is not taken as typing.
    if (!page_edit_busy_) PageNumEditChange();
  };
  PageNumEdit->OnKeyDown = [this](TComponent*, uint16_t& key, TShiftState shift) {
    // Only a plain Return jumps; zeroing the key stops it going further.
    if (key != VK_RETURN || shift != 0) return;
    key = 0;
    PageNumEditEnter();
  };
  // A number left unfinished goes with the focus: the field shows the page shown.
  PageNumEdit->OnExit = [this](TComponent*) { ShowActivePageNumber(); };
  PageNumEdit->SetParent(StyToolbar);
  AddToolButton("PageDownToolButton", "PageDownAction");
  // Has no action; it gets its own picture, hint and click handler below.
  quarvel_button_ = AddToolButton("QuarvelToolButton", "");
  quarvel_button_->SetImageIndex(gLoggerWindow);
  Keys().Hint(quarvel_button_, "Quarvel");
  quarvel_button_->OnClick = [this](TComponent*) { QuarvelToolButtonClick(); };
}

// The lookups give null for unknown names, unlike the at() used while building.
TAction* TD50_Dossaly::Action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}
TMenuItem* TD50_Dossaly::MenuItemOf(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}
TStyToolButton* TD50_Dossaly::ButtonOf(const std::string& name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

// Returning false for an unknown name lets the SetCommandEnabled hook pass the name on to the
// logger window. Menu items are set directly because AddMenuItem copied the enabled state only
// once.
bool TD50_Dossaly::SetActionEnabled(const std::string& name, bool enabled) {
  TAction* action = Action(name);
  if (!action) return false;
  action->SetEnabled(enabled);
  if (TMenuItem* item = MenuItemOf(name)) item->SetEnabled(enabled);
  return true;
}

// --- Documents -----------------------------------------------------------------------------

TD51_KiroDocument* TD50_Dossaly::ActiveDocument() const {
  // Null before ClientArea exists and when the active child is not a document window.
  return ClientArea ? dynamic_cast<TD51_KiroDocument*>(ClientArea->ActiveChild()) : nullptr;
}

int TD50_Dossaly::DocumentWindowCount() const { return ClientArea ? ClientArea->ChildCount() : 0; }

TD51_KiroDocument* TD50_Dossaly::DocumentWindow(int index) const {
  // Expects a valid index; callers loop up to DocumentWindowCount, which is 0 without a client
  // area.
  return dynamic_cast<TD51_KiroDocument*>(ClientArea->Children(index));
}

namespace {

// The full path of a stored name; "\" from older installations separates folders as "/" does.
std::string DocPath(const std::string& name) {
  // For example, "Report\a.xml" becomes ArchiveDataPath + "Report/a.xml".
  std::string full = FullDocName(name);
  std::replace(full.begin(), full.end(), '\\', '/');
  return full;
}

bool FileExistsAt(const std::string& path) {
  struct stat st {};
  // Any existing entry counts, a folder as well.
  return ::stat(path.c_str(), &st) == 0;
}

// Deletes a file; one that is gone already counts as deleted. Empty when done, else the
// system's reason.
std::string DeleteFileReason(const std::string& path) {
  // errno is read only when unlink failed, because of the short-circuit; ENOENT counts as done.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return SystemErrorText(errno);
}

// Deletes the file (one that is gone already counts as deleted) together with its audit event:
// an event that cannot be written keeps the file, a file that cannot be deleted records nothing.
// False, after the error box, when nothing was done.
bool DeleteWithAuditEvent(TDY_AuditEventKind kind, const std::string& subject, const std::string& path) {
  try {
    RecordDeed({DeedEvent(kind, subject)}, [&] {
      const std::string reason = DeleteFileReason(path);
      // Throwing inside the deed is how a failed deletion keeps its event from being recorded; the
      // path is added in brackets to the system's reason.
      if (!reason.empty()) throw Exception(reason + " [" + path + "]");
    });
  } catch (const Exception& e) {
    ArchiveErrorBox(e.Message());
    return false;
  }
  return true;
}

// A name that stays inside its folder.
bool IsFolderSafeName(const std::string& name) {
  // For example, "Report" passes, while "a/b", "a\b", "." and ".." are refused.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// A name typed for a new document, without the extension its file gets anyway: a user who typed
// it wants it once.
std::string WithoutDocumentExtension(const std::string& typed) {
  // For example, "Smith.XML" becomes "Smith". A name that is only ".xml" stays as it is, because
  // the length must exceed the extension's.
  const std::string ext = ".xml";
  if (typed.size() > ext.size() && SameText(typed.substr(typed.size() - ext.size()), ext))
    return typed.substr(0, typed.size() - ext.size());
  return typed;
}

std::string WithoutFolderAndExtension(const std::string& name) {
  // For example, "Report/Report-1.xml" becomes "Report-1", "a.b.xml" becomes "a.b", and a name
  // with no dot is unchanged.
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace

// Returns a name relative to the data folder: "Type/base.xml", or the first free
// "Type/base-1.xml", "Type/base-2.xml" and so on. The loop ends only at a name no existing entry
// uses.
std::string FreeDocumentName(const std::string& type_name, const std::string& base) {
  const std::string stem = type_name + "/" + base;
  if (!FileExistsAt(ArchiveDataPath + stem + ".xml")) return stem + ".xml";
  for (int k = 1;; ++k) {
    const std::string name = stem + "-" + std::to_string(k) + ".xml";
    if (!FileExistsAt(ArchiveDataPath + name)) return name;
  }
}

// Returns the dialog's result. EditDocumentTypeActionExecute takes mrOk as edit, 3 as delete and 4
// as new; selected holds the chosen index.
std::function<int(const std::vector<std::string>& names, bool all_buttons, int& selected)> RunD61SelectDocType;
std::function<std::unique_ptr<TDY_DocTypeInfo>(const std::string& file_name)> RunD54EditDocumentType;
std::function<std::optional<std::string>(const std::string& proposed)> RunD67EnterFileName;

// Rebuilds the whole tree. Each node's data points at a TTreeRef owned by tree_refs_, which is
// emptied together with the old nodes. Each document is listed once, under the first type whose ID
// matches. Documents named with a drive letter, or matching no type (TypeID -1 from
// FileOpenActionAccept), go under an "external" node made only when needed.
void TD50_Dossaly::BuildDocumentTree() {
  if (!DossalyTreeView) return;
  DossalyTreeView->BeginUpdate();
  DossalyTreeView->Clear();
  tree_refs_.clear();
  // Listed marks a document already placed, so the external pass below takes only the rest.
  for (int i = 0; i < DocList.Count(); ++i) DocList.Get(i)->Listed = false;
  auto ref = [this](TDY_DocInfo* doc, TDY_DocTypeInfo* type) {
    tree_refs_.push_back(std::make_unique<TTreeRef>(TTreeRef{doc, type}));
    return static_cast<void*>(tree_refs_.back().get());
  };
  auto text = [](const TDY_DocInfo& e) {
    return FileExistsAt(DocPath(e.FileName)) ? e.Name : e.Name + " (" + LoadResString("DY_FileDoesNotExist") + ")";
  };
  // The root and the external node carry no data, so selecting them gives no document and no type.
  const int root = DossalyTreeView->AddChildObject(0, "Dossaly", nullptr);
  for (int t = 0; DocTypes && t < DocTypes->Count(); ++t) {
    TDY_DocTypeInfo* type = DocTypes->Get(t);
    const int node = DossalyTreeView->AddChildObject(root, type->Name, ref(nullptr, type));
    for (int i = 0; i < DocList.Count(); ++i) {
      TDY_DocInfo* e = DocList.Get(i);
      const bool drive = e->FileName.size() > 1 && e->FileName[1] == ':';
      if (e->Listed || e->TypeID != type->ID || drive) continue;
      DossalyTreeView->AddChildObject(node, text(*e), ref(e, nullptr));
      e->Listed = true;
    }
  }
  // 0 means the external node is not made yet; node numbers start at 1.
  int external = 0;
  for (int i = 0; i < DocList.Count(); ++i) {
    TDY_DocInfo* e = DocList.Get(i);
    if (e->Listed) continue;
    if (!external) external = DossalyTreeView->AddChildObject(root, LoadResString("DY_ExternalDoc"), nullptr);
    DossalyTreeView->AddChildObject(external, text(*e), ref(e, nullptr));
  }
  DossalyTreeView->FullExpand();
  DossalyTreeView->EndUpdate();
}

// Node 0 means nothing is selected; a node without data also gives null.
const TD50_Dossaly::TTreeRef* TD50_Dossaly::SelectedRef() const {
  const int node = DossalyTreeView ? DossalyTreeView->SelectedItem() : 0;
  return node ? static_cast<const TTreeRef*>(DossalyTreeView->NodeData(node)) : nullptr;
}

TDY_DocInfo* TD50_Dossaly::SelectedDocument() const {
  const TTreeRef* r = SelectedRef();
  return r ? r->Doc : nullptr;
}

TDY_DocTypeInfo* TD50_Dossaly::SelectedDocType() const {
  const TTreeRef* r = SelectedRef();
  return r ? r->Type : nullptr;
}

// Searches nodes 1..ItemCount for a ref whose document or type is entry, which is why it takes
// either kind as void*; 0 when none matches.
int TD50_Dossaly::NodeOf(const void* entry) const {
  for (int n = 1; DossalyTreeView && n <= DossalyTreeView->ItemCount(); ++n) {
    const auto* r = static_cast<const TTreeRef*>(DossalyTreeView->NodeData(n));
    if (r && (r->Doc == entry || r->Type == entry)) return n;
  }
  return 0;
}

// Counts links in entries_, not the DocOpen flag.
bool TD50_Dossaly::IsDocumentOpen(const TDY_DocInfo& entry) const {
  for (const auto& [window, e] : entries_)
    if (e == &entry) return true;
  return false;
}

TDY_DocInfo* TD50_Dossaly::EntryOf(const TD51_KiroDocument* window) const {
  auto it = entries_.find(static_cast<const TComponent*>(window));
  return it == entries_.end() ? nullptr : it->second;
}

// Drops every window link to the entry before the list frees it, so entries_ never holds a freed
// pointer; the windows themselves stay open.
void TD50_Dossaly::RemoveDocListEntry(int index) {
  TDY_DocInfo* entry = DocList.Get(index);
  for (auto it = entries_.begin(); it != entries_.end();) it = it->second == entry ? entries_.erase(it) : std::next(it);
  DocList.Delete(index);
}

void TD50_Dossaly::LinkDocumentWindow(TD51_KiroDocument* doc, TDY_DocInfo* entry) {
  doc->OnCloseQuery = [this](TComponent* sender, bool& can_close) { ChildCloseQuery(sender, can_close); };
  // The window is half freed by then: it is only looked up, never used.
  doc->OnDestroy = [this](TComponent* sender) { entries_.erase(sender); };
  // A window for a file outside the list is shown but not linked, so UpdateRights does not count
  // it.
  if (entry) {
    entries_[static_cast<const TComponent*>(doc)] = entry;
    entry->DocOpen = true;
  }
  doc->Show();
  ClientArea->SetActiveChild(doc);
  ShowActivePageNumber();
}

// There are three outcomes. A missing file is recorded as deleted and leaves the list. A file
// already shown is brought forward. Any other file is loaded into a new window.
bool TD50_Dossaly::OpenDocument(const std::string& file_name) {
  NoteUserActivity();
  const std::string full = DocPath(file_name);
  if (!FileExistsAt(full)) {
    const std::string missing = LoadResString("DY_FileDoesNotExist");
    // Only a vanishing the trail has recorded leaves the list: one that cannot be recorded is
    // said in the same box and the entry stays, so that the next open records it.
    try {
      // An empty deed: only the event is recorded.
      RecordDeed({DeedEvent(TDY_AuditEventKind::DocumentDeleted, file_name, missing)}, [] {});
    } catch (const Exception& e) {
      ArchiveErrorBox(missing + " [" + full + "]\n" + e.Message());
      return false;
    }
    ArchiveErrorBox(missing + " [" + full + "]");
    const int index = DocList.IndexOfDocFile(file_name);
    if (index >= 0) {
      RemoveDocListEntry(index);
      BuildDocumentTree();
    }
    return false;
  }
  for (int i = 0; i < DocumentWindowCount(); ++i) {
    TD51_KiroDocument* shown = DocumentWindow(i);
    // Matched against the same full path a window was loaded from.
    if (!shown || shown->FileName != full) continue;
    if (shown->WindowState() == TWindowState::wsMinimized) shown->SetWindowState(TWindowState::wsNormal);
    ClientArea->SetActiveChild(shown);
    ShowActivePageNumber();
    return true;
  }
  auto* doc = new TD51_KiroDocument(this);
  // The window joins the area before loading. A failed load drops the list entry, rebuilds the
  // tree and deletes the window.
  ClientArea->AddChild(doc);
  if (!doc->LoadDocument(full)) {
    const int index = DocList.IndexOfDocFile(file_name);
    if (index >= 0) RemoveDocListEntry(index);
    BuildDocumentTree();
    delete doc;
    return false;
  }
  const int index = DocList.IndexOfDocFile(file_name);
  // A file outside the list opens unlinked.
  LinkDocumentWindow(doc, index >= 0 ? DocList.Get(index) : nullptr);
  return true;
}

void TD50_Dossaly::FileOpenActionAccept(const std::vector<std::string>& files) {
  NoteUserActivity();
  // Each file is checked on its own; a refusal skips only that file.
  for (const std::string& file : files) {
    // The list stores the name on a line of its own.
    if (HasControlCharacter(file)) {
      ArchiveErrorBox(FieldControlCharText(file));
      continue;
    }
    // The list reads its texts without the blanks around them.
    if (Trim(file, " \t") != file) {
      ArchiveErrorBox(LoadResString("DY_DocNameBlanks") + " [" + file + "]");
      continue;
    }
    if (DocList.IndexOfDocFile(file) >= 0) {
      OpenDocument(file);
      continue;
    }
    auto entry = std::make_unique<TDY_DocInfo>();
    const size_t slash = file.find_last_of('/');
    // A file named with blanks around its name (kept from earlier) is listed without them.
    entry->Name = Trim(slash == std::string::npos ? file : file.substr(slash + 1), " \t");
    entry->FileName = file;
    // -1 matches no type, so the tree lists the file under the external node.
    entry->TypeID = -1;
    DocList.Add(std::move(entry));
    // A failed open removes the new entry again inside OpenDocument, before the tree is rebuilt
    // here.
    OpenDocument(file);
    BuildDocumentTree();
  }
}

void TD50_Dossaly::NewDocumentActionExecute() {
  NoteUserActivity();
  if (!DemandRight(urCreateDocument)) return;
  if (!DocTypes || DocTypes->Count() == 0) {
    ArchiveErrorBox(LoadResString("DY_NoDocType"));
    return;
  }
  if (!RunD61SelectDocType) return;
  std::vector<std::string> names;
  for (int t = 0; t < DocTypes->Count(); ++t) names.push_back(DocTypes->Get(t)->Name);
  int selected = 0;
  // The index is checked against the catalogue, since the dialog may leave any value.
  if (RunD61SelectDocType(names, false, selected) == mrOk && selected >= 0 && selected < DocTypes->Count())
    NewDocOfType(*DocTypes->Get(selected));
}

bool TD50_Dossaly::NewDocOfType(TDY_DocTypeInfo& type) {
  NoteUserActivity();
  if (!DemandRight(urCreateDocument)) return false;
  if (!IsFolderSafeName(type.Name)) {
    ArchiveErrorBox("NewDocOfType: Document type nicht gefunden !");
    return false;
  }
  // A document's name in the trail begins with its type's: a type named before such names were
  // refused keeps its documents, and takes new ones once renamed.
  if (const std::string chars = TrailAmbiguousChars(type.Name); !chars.empty()) {
    ArchiveErrorBox(TrailAmbiguousNameText(type.Name, chars));
    return false;
  }
  ::mkdir((ArchiveDataPath + type.Name).c_str(), 0755);
  // For type "Report" this gives "Report/Report-<stamp>.xml", or a "-1", "-2" suffix when that
  // file exists.
  std::string name = FreeDocumentName(type.Name, type.Name + "-" + DateStamp(DefaultWallClock().Now()));
  const std::string proposed = WithoutFolderAndExtension(name);
  if (RunD67EnterFileName) {
    // A user who went back from the name wants no document.
    const std::optional<std::string> typed = RunD67EnterFileName(proposed);
    if (!typed) return false;
    const std::string text = WithoutDocumentExtension(*typed);
    // A typed name is used only when it differs and is folder-safe; otherwise the proposed name
    // stays. "Smith.xml" typed gives "Report/Smith.xml", or "Report/Smith-1.xml" when taken.
    if (text != proposed && IsFolderSafeName(text)) name = FreeDocumentName(type.Name, text);
  }
  auto* doc = new TD51_KiroDocument(this);
  ClientArea->AddChild(doc);
  if (!doc->NewDocument(type.FileName, name)) {
    delete doc;
    return false;
  }
  auto entry = std::make_unique<TDY_DocInfo>();
  entry->Name = WithoutFolderAndExtension(name);
  entry->FileName = name;
  entry->TypeID = type.ID;
  TDY_DocInfo* added = DocList.Add(std::move(entry));
  LinkDocumentWindow(doc, added);
  BuildDocumentTree();
  // Rights are applied again because an open document now exists.
  UpdateRights(false);
  return true;
}

void TD50_Dossaly::NewDocumentTypeActionExecute() {
  NoteUserActivity();
  if (!RunD54EditDocumentType || !DocTypes || !DemandRight(urCreateDocumentType)) return;
  std::unique_ptr<TDY_DocTypeInfo> type = RunD54EditDocumentType(std::string());
  // The editor's OK asks again: the user may have changed under it.
  if (!type || !IsFolderSafeName(type->Name) || !DemandRight(urCreateDocumentType)) return;
  // Without a file name from the editor, the type file is "<Name>.dyt".
  if (type->FileName.empty()) type->FileName = type->Name + ".dyt";
  // The editor refuses the names of the catalogue's types; a type file that none of them names
  // may still lie there (copied from another installation).
  if (!MayOverwrite(ArchiveDataPath + type->FileName) || !DemandRight(urCreateDocumentType)) return;
  ::mkdir((ArchiveDataPath + type->Name).c_str(), 0755);
  // The ID is taken only after every check has passed.
  type->ID = DocTypes->NextId();
  try {
    type->Save(ArchiveDataPath + type->FileName);
  } catch (const std::exception& e) {
    ArchiveErrorBox(e.what());
    return;
  }
  // The catalogue keeps its own copy with only the ID, name and file; the editor's full result
  // lives in the saved file.
  auto entry = std::make_unique<TDY_DocTypeInfo>();
  entry->ID = type->ID;
  entry->Name = type->Name;
  entry->FileName = type->FileName;
  DocTypes->Add(std::move(entry));
  BuildDocumentTree();
}

void TD50_Dossaly::EditDocumentTypeActionExecute() {
  NoteUserActivity();
  if (!RunD61SelectDocType || !DocTypes || !DemandRight(urCreateDocumentType)) return;
  std::vector<std::string> names;
  for (int t = 0; t < DocTypes->Count(); ++t) names.push_back(DocTypes->Get(t)->Name);
  int selected = 0;
  const int result = RunD61SelectDocType(names, true, selected);
  TDY_DocTypeInfo* type = selected >= 0 && selected < DocTypes->Count() ? DocTypes->Get(selected) : nullptr;
  if (result == mrOk && type)
    EditDocType(*type);
  else if (result == 3 && type)
    DeleteDocType(*type);
  else if (result == 4)
    NewDocumentTypeActionExecute();
}

void TD50_Dossaly::EditDocType(TDY_DocTypeInfo& type) {
  NoteUserActivity();
  if (!RunD54EditDocumentType || !DemandRight(urCreateDocumentType)) return;
  const std::string path = DocPath(type.FileName);
  std::unique_ptr<TDY_DocTypeInfo> edited = RunD54EditDocumentType(path);
  if (!edited || !DemandRight(urCreateDocumentType)) return;
  // The catalogue's id and file stay with the type.
  edited->ID = type.ID;
  if (edited->FileName.empty()) edited->FileName = type.FileName;
  try {
    // Written back to the type's own file, whatever file name the edited copy holds.
    edited->Save(path);
  } catch (const std::exception& e) {
    ArchiveErrorBox(e.what());
    return;
  }
  // A rename is taken only for a folder-safe name; the settings are then saved and the tree
  // rebuilt.
  if (edited->Name != type.Name && IsFolderSafeName(edited->Name)) {
    type.Name = edited->Name;
    SaveSettings();
    BuildDocumentTree();
  }
}

void TD50_Dossaly::DeleteDocType(TDY_DocTypeInfo& type) {
  NoteUserActivity();
  // The right is asked again after the confirmation, since the user may have changed while the
  // dialog was open.
  if (!DemandRight(urCreateDocumentType)) return;
  if (MessageDlg(LoadResString("DY_DeleteDocType"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbNo) != mrYes ||
      !DemandRight(urCreateDocumentType))
    return;
  const std::string file = type.FileName;
  // False leaves the catalogue unchanged.
  if (!DeleteWithAuditEvent(TDY_AuditEventKind::DocTypeDeleted, file, DocPath(file))) return;
  // The type is found by identity, not by name.
  for (int t = 0; t < DocTypes->Count(); ++t)
    if (DocTypes->Get(t) == &type) {
      DocTypes->Delete(t);
      break;
    }
  SaveSettings();
  BuildDocumentTree();
}

void TD50_Dossaly::DeleteDocument(TDY_DocInfo& entry) {
  NoteUserActivity();
  if (!DemandRight(urCreateDocument)) return;
  if (MessageDlg(LoadResString("DY_DeleteDocument"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbNo) != mrYes ||
      !DemandRight(urCreateDocument))
    return;
  const std::string file = entry.FileName;
  // When the deletion fails, the list keeps its entry.
  if (!DeleteWithAuditEvent(TDY_AuditEventKind::DocumentDeleted, file, DocPath(file))) return;
  for (int i = 0; i < DocList.Count(); ++i)
    if (DocList.Get(i) == &entry) {
      // An open window for the document stays open, now unlinked.
      RemoveDocListEntry(i);
      break;
    }
  SaveSettings();
  BuildDocumentTree();
}

void TD50_Dossaly::DossalyTreeViewDblClick() {
  NoteUserActivity();
  if (TDY_DocInfo* doc = SelectedDocument())
    OpenDocument(doc->FileName);
  else if (TDY_DocTypeInfo* type = SelectedDocType(); type && UserHasRight(urCreateDocumentType))
    EditDocType(*type);
}

void TD50_Dossaly::DossalyTreeViewMouseDown(TMouseButton button, int x, int y) {
  NoteUserActivity();
  if (button != TMouseButton::mbRight) return;
  // A right click first selects the node under the pointer. The menu then depends on its kind; the
  // root and external nodes get none.
  const int row = DossalyTreeView->ItemAtPos({x, y}, true);
  const int node = row >= 0 ? DossalyTreeView->RowNode(row) : 0;
  if (!node) return;
  DossalyTreeView->SetSelectedItem(node);
  const TPoint at = DossalyTreeView->ClientToScreen({x, y});
  if (SelectedDocument())
    DocPopupMenu->Popup(at.X, at.Y);
  else if (SelectedDocType())
    DocTypePopupMenu->Popup(at.X, at.Y);
}

// The deletion of a node's entry needs the right of its kind; each deletion checks it.
void TD50_Dossaly::DeleteActionExecute() {
  NoteUserActivity();
  if (TDY_DocInfo* doc = SelectedDocument())
    DeleteDocument(*doc);
  else if (TDY_DocTypeInfo* type = SelectedDocType())
    DeleteDocType(*type);
}

void TD50_Dossaly::ShowDocumentActionExecute() {
  NoteUserActivity();
  if (TDY_DocInfo* doc = SelectedDocument()) OpenDocument(doc->FileName);
}

void TD50_Dossaly::NewDocOfTypeActionExecute() {
  NoteUserActivity();
  if (TDY_DocTypeInfo* type = SelectedDocType()) NewDocOfType(*type);
}

void TD50_Dossaly::EditKnownDocumentTypeActionExecute() {
  NoteUserActivity();
  if (TDY_DocTypeInfo* type = SelectedDocType()) EditDocType(*type);
}

void TD50_Dossaly::ShowActivePageNumber() {
  TD51_KiroDocument* doc = ActiveDocument();
  if (!PageNumEdit) return;
  page_edit_busy_ = true;
  // For example, page 3 of 12 shows as "3/12"; with no document it shows "0/0".
  PageNumEdit->SetText(doc ? Int(doc->CurrentPageNumber()) + "/" + Int(doc->PageCount()) : "0/0");
  page_edit_busy_ = false;
}

void TD50_Dossaly::ActiveDocumentChanged() {
  ShowActivePageNumber();
  SetActionEnabled("WindowCloseAction", ClientArea->ActiveChild() != nullptr);
}

namespace {
// The number before the first "/" of the page field's text; 0 when that is no whole number.
int TypedPageNumber(const std::string& text) {
  // For example, "12/112" gives 12, while "", "abc" and "1a/5" give 0. At most 9 digits keeps stoi
  // inside int: 999,999,999 is below 2^31.
  const std::string number = text.substr(0, text.find('/'));
  if (number.empty() || number.size() > 9 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(number);
}
}  // namespace

void TD50_Dossaly::PageNumEditChange() {
  try {
    const int n = TypedPageNumber(PageNumEdit->Text());
    TD51_KiroDocument* doc = ActiveDocument();
    if (n <= 0 || !doc || n > doc->PageCount() || n == doc->CurrentPageNumber()) return;
    // Taken while typing only when no longer page number starts with these digits: of 112 pages,
    // "12" is page 12 at once, while "1" and "11" wait for more digits or Return.
    if (int64_t{n} * 10 <= doc->PageCount()) return;
    // Set before the jump, so DocumentPageNumText leaves the typed digits alone; it is cleared
    // below whether or not the jump throws.
    page_edit_typing_ = true;
    doc->GotoPageNumber(n);
  } catch (...) {
    // A page number that cannot be shown changes nothing.
  }
  page_edit_typing_ = false;
}

void TD50_Dossaly::PageNumEditEnter() {
  NoteUserActivity();
  try {
    const int n = TypedPageNumber(PageNumEdit->Text());
    TD51_KiroDocument* doc = ActiveDocument();
    // Return takes any page in range, without waiting for more digits.
    if (n > 0 && doc && n <= doc->PageCount() && n != doc->CurrentPageNumber()) doc->GotoPageNumber(n);
  } catch (...) {
    // As above; the field shows the page shown.
  }
  // Rewritten afterwards, so invalid input is replaced by the page shown.
  ShowActivePageNumber();
}

void TD50_Dossaly::ChildCloseQuery(TComponent* sender, bool& can_close) {
  NoteUserActivity();
  // The close is never refused here.
  can_close = true;
  TDY_DocInfo* entry = EntryOf(dynamic_cast<TD51_KiroDocument*>(sender));
  // DocOpen is kept as it is while the program or the logger window is closing.
  if (entry && Running && !(QVMainFm && QVMainFm->Closing)) entry->DocOpen = false;
  // true because the closing window is still in entries_ until its OnDestroy: two linked windows
  // with one closing count as 1.
  UpdateRights(true);
}

void TD50_Dossaly::UpdateRights(bool closing) {
  int open = 0;
  for (int i = 0; i < DocList.Count(); ++i)
    if (IsDocumentOpen(*DocList.Get(i))) ++open;
  if (closing) --open;
  // The document commands act on the active document: one that is not valid stays read-only.
  const TD51_KiroDocument* active = closing ? nullptr : ActiveDocument();
  // Document rights are granted only with at least one linked window open, and only when the
  // active document is valid or there is none.
  if (UserManager) UserManager->ApplyRights(open > 0 && (!active || active->Valid));
}

void TD50_Dossaly::ApplyRightsToDocuments() {
  for (int i = 0; i < DocumentWindowCount(); ++i)
    if (TD51_KiroDocument* doc = DocumentWindow(i)) doc->BuildPages();
}

// --- Activity and re-log-on ----------------------------------------------------------------

void TD50_Dossaly::NoteUserActivity() {
  if (!InactTimer) return;
  if (!UseInactTimer) {
    if (InactTimer->Enabled()) InactTimer->SetEnabled(false);
    return;
  }
  // During a re-log-on, activity in the dialog does not re-arm the timer.
  if (RelogonActive) return;
  // Switching off and on restarts the countdown from zero.
  InactTimer->SetEnabled(false);
  InactTimer->SetEnabled(true);
  ResetTimer();
}

void TD50_Dossaly::ResetTimer() {
  // A value outside what the timer holds, like 0, never fires.
  if (InactInterval <= 0 || InactInterval > MaxInactMinutes) {
    InactTimer->SetEnabled(false);
    return;
  }
  // For example, 30 minutes gives 1,800,000 ms.
  InactTimer->SetInterval(static_cast<uint32_t>(InactInterval) * 60000u);
}

void TD50_Dossaly::InactTimerTimer() {
  // The timer fires once; NoteUserActivity arms it again after a successful log-on.
  InactTimer->SetEnabled(false);
  if (!UseInactTimer) return;
  RelogonPending = true;
  // While a top window is minimised, the re-log-on waits for FormResize on restore.
  if (!TopWindowMinimized()) RelogonAfterInactivity();
}

bool TD50_Dossaly::TopWindowMinimized() const {
  const auto minimized = [](const TForm* w) {
    return w && w->Visible() && w->WindowState() == TWindowState::wsMinimized;
  };
  // Either window counts, since one of them may be hidden.
  return minimized(this) || minimized(QVMainFm);
}

void TD50_Dossaly::FormResize() {
  // A resize while a top window is still minimised (the other, hidden one's) is no restore.
  if (RelogonPending && !TopWindowMinimized()) RelogonAfterInactivity();
}

void TD50_Dossaly::RelogonAfterInactivity() {
  InactTimer->SetEnabled(false);
  if (!UseInactTimer) return;
  // Guards against re-entry, for example from a resize while the log-on dialog is open.
  if (RelogonActive) return;
  RelogonActive = true;
  if (UserManager && UserManager->Logon(false)) {
    RelogonActive = false;
    NoteUserActivity();
    RelogonPending = false;
    // The user now logged on may be another one: the rights are theirs from now on.
    UpdateRights(false);
    ApplyRightsToDocuments();
  } else {
    // A failed or cancelled log-on records the end and ends the program.
    AddAuditEvent(TDY_AuditEventKind::DossalyEnd);
    Application->Terminate();
  }
  // Cleared on both paths.
  RelogonActive = false;
}

// --- Showing, swapping, closing --------------------------------------------------------------

void TD50_Dossaly::FormShow() {
  if (!QVMainFm) return;
  // Takes the logger window's state and bounds, so the swap appears in place.
  SetWindowState(QVMainFm->WindowState());
  SetBounds(QVMainFm->Left(), QVMainFm->Top(), QVMainFm->Width(), QVMainFm->Height());
}

void TD50_Dossaly::QuarvelToolButtonClick() {
  NoteUserActivity();
  // Hides this window and shows the logger window in its place.
  Hide();
  if (QVMainFm) QVMainFm->Show();
}

void TD50_Dossaly::SetLanguage() {
  // Rebuilt for the texts of the new language.
  BuildDocumentTree();
  // Closed from last to first, so windows that leave the list while it is walked are not skipped.
  for (int i = DocumentWindowCount() - 1; i >= 0; --i) ClientArea->Children(i)->Close();
}

// FormCloseQuery runs only when the base class agrees.
bool TD50_Dossaly::CloseQuery() { return TMultilingualForm1::CloseQuery() && FormCloseQuery(); }

bool TD50_Dossaly::FormCloseQuery() {
  NoteUserActivity();
  // QVMainFm->Close below comes back through CloseArchiveWindow, which returns true while closing_
  // is set.
  if (closing_) return true;
  closing_ = true;
  // Closed here rather than from the logger window: that window's own question comes first.
  const bool from_here = QVMainFm && !QVMainFm->Closing;
  if (from_here) {
    // The logger window's own question comes first; a refusal there undoes closing_.
    if (!QVMainFm->TQvBaseForm::mehFormCloseQuery()) {
      closing_ = false;
      return false;
    }
    QVMainFm->Closing = true;
  }
  // Undoes both closing flags so the program keeps running.
  auto refuse = [this] {
    closing_ = false;
    if (QVMainFm) QVMainFm->Closing = false;
    return false;
  };
  // Every document is asked while its user is still logged on; one that keeps unsaved changes
  // after the user chose to save them keeps the program open.
  std::vector<TD51_KiroDocument*> discarded;
  for (int i = 0; i < DocumentWindowCount(); ++i) {
    TD51_KiroDocument* doc = DocumentWindow(i);
    if (!doc || !doc->Modified) continue;
    const int answer = MessageDlg(LoadResString("KD_SaveChanges") + " [" + doc->Caption() + "]",
                                  TMsgDlgType::mtConfirmation, mbYes | mbNo);
    if (answer != mrYes) {
      discarded.push_back(doc);
      continue;
    }
    doc->SaveDocument();
    if (doc->Modified) return refuse();
  }
  // Cleared before the windows close, so ChildCloseQuery keeps their DocOpen flags.
  Running = false;
  // Cleared so that closing these windows below finds no unsaved changes.
  for (TD51_KiroDocument* doc : discarded) doc->SetModified(false);
  for (int i = DocumentWindowCount() - 1; i >= 0; --i) ClientArea->Children(i)->Close();
  // The log-off comes before the end event.
  if (UserManager) UserManager->Logoff();
  AddAuditEvent(TDY_AuditEventKind::DossalyEnd);
  InactTimer->SetEnabled(false);
  // The logger window ends as when it is closed itself: its pages are kept.
  if (from_here && QVMainFm) QVMainFm->Close();
  return true;
}

void TD50_Dossaly::DoClose(TCloseAction& action) { TMultilingualForm1::DoClose(action); }

// Ends at once, without asking any document; the closing_ guard makes a second call do nothing.
void TD50_Dossaly::EndWithoutQuestions() {
  if (closing_) return;
  closing_ = true;
  Running = false;
  // What was not saved stays unsaved: the files keep what they held.
  for (int i = 0; i < DocumentWindowCount(); ++i)
    if (TD51_KiroDocument* doc = DocumentWindow(i)) doc->SetModified(false);
  for (int i = DocumentWindowCount() - 1; i >= 0; --i) ClientArea->Children(i)->Close();
  // A re-log-on that is open ends as cancelled, and its cancel records the end.
  if (RelogonActive) return;
  if (UserManager) UserManager->Logoff();
  AddAuditEvent(TDY_AuditEventKind::DossalyEnd);
  if (InactTimer) InactTimer->SetEnabled(false);
}

// --- Settings ------------------------------------------------------------------------------

void TD50_Dossaly::LoadSettings() {
  // When the load returns true, the links to the old list entries are dropped.
  if (LoadDossalySettings(DocList, *DocTypes)) entries_.clear();
}

// Writes both catalogues through SaveDossalySettings; the destructor calls this only after a
// successful read.
void TD50_Dossaly::SaveSettings() { SaveDossalySettings(DocList, *DocTypes); }

TD50_Dossaly* CreateD50Dossaly() {
  auto* form = new TD50_Dossaly(Application);
  // Even a form whose start failed is the main form until CreateArchiveWindow deletes it.
  Application->SetMainForm(form);
  return form;
}

TForm* CreateArchiveWindow() {
  TD50_Dossaly* form = CreateD50Dossaly();
  if (form->StartError().empty()) return form;
  // The message is copied into the exception before the form that holds it is deleted.
  const Exception refused(form->StartError());
  delete form;
  throw refused;
}

void EndArchiveWithoutQuestions() {
  // Does nothing when no archive window exists.
  if (D50_Dossaly) D50_Dossaly->EndWithoutQuestions();
}

}  // namespace qv
