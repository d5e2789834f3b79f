/*
 * A monitor page for automatic backup. It keeps a TAbCopyQueue holding the source folder, backup
 * folder and extensions, reads them with the scan interval from the "Autobac" section of the
 * settings file, and shows them in a TAbFrame whose events it wires up. Edits only enable Accept
 * and Undo: Accept checks and stores the values, Undo shows the stored ones again. The frame's
 * timer ticks each minute and starts a scan every ScanInt ticks; copied entries are listed in the
 * memo.
 */
#include "shell/ab_monitor.h"

#include <algorithm>

#include "base/app_globals.h"
#include "base/ini_file2.h"
#include "base/res_string.h"
#include "controls/sty_list_box.h"
#include "controls/sty_spin_edit.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text_utils.h"
#include "shell/ab_frame.h"

namespace qv {

namespace {
constexpr const char* kSection = "Autobac";

// A stored folder as this system writes it: "/" separators and a trailing "/". Folders stored
// with "\" by older installations are read with "/"; what is then still no full path is empty.
std::string StoredFolder(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  // E.g. "\srv\bak" becomes "/srv/bak/", while "C:\bak" becomes "C:/bak" and is therefore empty.
  if (text.empty() || text[0] != '/') return {};
  if (text.back() != '/') text += '/';
  return text;
}
}  // namespace

const TMonitorClass AbMonitorClass{"TAbMonitor", &MonitorManClass, [] { return LoadResString("amo_TypeDescr"); },
                                   [](TComponent* owner) -> TMonitorMan* { return CreateMonitor<TAbMonitor>(owner); }};

TAbMonitor::TAbMonitor(TComponent* owner) : TMonitorMan(owner) {
  DefaultMonOptions = 0;
  SetMonOptions(0);
}

// Settings are read before the frame is built because FillControls shows the queue's values.
void TAbMonitor::AfterConstruction() {
  TMonitorMan::AfterConstruction();
  ReadSettings();
  BuildFrame();
}

TAbMonitor::~TAbMonitor() {
  // StartDestroy comes first so that UpdateLanguage, which checks Destroying(), leaves the frame
  // alone; frame_ is then nulled so CopyPass and SettingChanged skip it.
  StartDestroy();
  delete frame_;
  frame_ = nullptr;
  if (OnMonitorDestroy) {
    try {
      OnMonitorDestroy(this);
    } catch (...) {
      // The page goes all the same.
    }
  }
}

// ---- settings ----

void TAbMonitor::ReadSettings() {
  TIniFile2 ini(IniFileName);
  queue_.Extensions = AbTextToExtensions(ini.ReadString(kSection, "Ext", ""));
  queue_.Source = StoredFolder(ini.ReadString(kSection, "Source", ""));
  // WriteSettings never writes Source; without a usable stored folder the program's folder ExePath
  // is scanned.
  if (queue_.Source.empty()) queue_.Source = ExePath;
  queue_.Destination = StoredFolder(ini.ReadString(kSection, "Destination", ""));
  // A stored 0 becomes 1 and 90 becomes 60; a missing value gives 1.
  ScanInt = std::clamp(ini.ReadInteger(kSection, "ScanInt", 1), TAbFrame::MinInterval, TAbFrame::MaxInterval);
}

void TAbMonitor::WriteSettings() {
  TIniFile2 ini(IniFileName);
  ini.WriteString(kSection, "Destination", queue_.Destination);
  ini.WriteInteger(kSection, "ScanInt", ScanInt);
  // Each extension is padded to four characters, so {".txt", ".c"} is written as ".txt.c  ", which
  // AbTextToExtensions splits at the dots and trims back.
  ini.WriteString(kSection, "Ext", AbExtensionsToText(queue_.Extensions));
}

// ---- the frame ----

void TAbMonitor::BuildFrame() {
  frame_ = new TAbFrame(this);
  frame_->SetParent(Page());
  frame_->SetAlign(TAlign::alClient);
  TAbFrame* f = frame_;
  f->AddBtn->OnClick = [this](TComponent*) { AddClick(); };
  f->DeleteBtn->OnClick = [this](TComponent*) { DeleteClick(); };
  f->IntervalEdit->OnChange = [this](TComponent*) { SettingChanged(); };
  f->DestRootEdit->OnChange = [this](TComponent*) { SettingChanged(); };
  f->AcceptBtn->OnClick = [this](TComponent*) { AcceptClick(); };
  f->UndoBtn->OnClick = [this](TComponent*) { UndoClick(); };
  f->StopBtn->OnClick = [this](TComponent*) { StopClick(); };
  f->Timer1->OnTimer = [this](TComponent*) { TimerTick(); };
  FillControls();
  f->SavedFileM->ClearLines();
  f->Timer1->SetInterval(60000);
  f->Timer1->SetEnabled(true);
  // The controls now match the stored values, so there is nothing to accept or undo.
  EnableEditButtons(false);
}

void TAbMonitor::FillControls() {
  // While filling_ is set, the OnChange events raised by setting the edits do not count as user
  // edits.
  filling_ = true;
  TStyListBox* list = frame_->ExtensionList;
  list->ClearItems();
  for (const std::string& e : queue_.Extensions) list->AddItem(e);
  frame_->IntervalEdit->SetIntValue(ScanInt);
  frame_->DestRootEdit->SetText(queue_.Destination);
  filling_ = false;
}

void TAbMonitor::EnableEditButtons(bool enabled) {
  frame_->AcceptBtn->SetEnabled(enabled);
  frame_->UndoBtn->SetEnabled(enabled);
  // Accept is the default button only while there are edits, so Enter accepts them.
  frame_->AcceptBtn->SetDefault(enabled);
}

void TAbMonitor::SettingChanged() {
  if (!filling_ && frame_) EnableEditButtons(true);
}

void TAbMonitor::AddClick() {
  const std::string text = frame_->ExtensionEdit->Text();
  // An empty edit passes this check and adds ".", which AbMatchesExtension matches to names with
  // no dot.
  if (!AbValidExtension(text)) {
    MessageDlg(Format(LoadResString("err_InvalidExtension"), text), TMsgDlgType::mtError, mbOK);
    frame_->AcceptBtn->SetEnabled(true);
    return;
  }
  const std::string ext = "." + text;
  TStyListBox* list = frame_->ExtensionList;
  bool present = false;
  for (int i = 0; i < list->Count() && !present; ++i) present = SameText(list->Item(i), ext);
  if (!present) list->AddItem(ext);
  frame_->ExtensionEdit->SetText("");
  EnableEditButtons(true);
}

void TAbMonitor::DeleteClick() {
  TStyListBox* box = frame_->ExtensionList;
  // Walks backwards so that deleting an item does not shift the indices still to be visited.
  for (int i = box->Count() - 1; i >= 0; --i)
    if (box->Selected(i)) box->DeleteItem(i);
  EnableEditButtons(true);
}

void TAbMonitor::AcceptClick() {
  std::string text = frame_->DestRootEdit->Text();
  // An empty text switches the copying off until a folder is accepted.
  if (!text.empty() && !AbValidDestination(text)) {
    MessageDlg(Format(LoadResString("err_InvalidExtension"), text), TMsgDlgType::mtError, mbOK);
    EnableEditButtons(false);
    return;
  }
  // The trailing "/" makes Destination + entry a path inside the folder: "/bak" would give
  // "/bakfile" instead of "/bak/file".
  if (!text.empty() && text.back() != '/') text += '/';
  queue_.Destination = text;
  queue_.Extensions.clear();
  queue_.Extensions = frame_->ExtensionList->ItemTexts();
  ScanInt = std::clamp(frame_->IntervalEdit->IntValue(), TAbFrame::MinInterval, TAbFrame::MaxInterval);
  // The controls show the values as stored, e.g. with the added slash.
  FillControls();
  WriteSettings();
  EnableEditButtons(false);
}

void TAbMonitor::UndoClick() {
  FillControls();
  EnableEditButtons(false);
}

void TAbMonitor::StopClick() {
  if (OnStopClick) OnStopClick(this);
}

// ---- scanning and copying ----

void TAbMonitor::TimerTick() {
  // MinuteCount counts one-minute ticks: with ScanInt 5 the scan runs on every fifth tick.
  if (++MinuteCount < ScanInt) return;
  MinuteCount = 0;
  Scan();
}

void TAbMonitor::CopyPass() {
  const std::vector<std::string> copied = queue_.CopyPass();
  if (copied.empty() || !frame_) return;
  // New entries are appended and the oldest lines dropped, so the memo keeps at most
  // MaxSavedLines.
  TMemo* memo = frame_->SavedFileM;
  for (const std::string& entry : copied) memo->AddLine(entry);
  while (memo->LineCount() > MaxSavedLines) memo->DeleteLine(0);
}

// ---- monitor operations ----

void TAbMonitor::LoadTitlePrefix() { AutoTitlePrefix = LoadResString("amo_TitPrefix"); }
std::string TAbMonitor::GetTypeDescr() const { return LoadResString("amo_TypeDescr"); }

void TAbMonitor::UpdateMenus() {
  TMonitorMan::UpdateMenus();
  if (EMenMonitor) EMenMonitor->SetVisible(false);
}

void TAbMonitor::UpdateLanguage() {
  TMonitorMan::UpdateLanguage();
  if (!Destroying() && frame_) frame_->UpdateLanguage();
}

// This page holds no visual objects, so each of these operations throws when called.
void TAbMonitor::InsertVisObj(int, const TVisObjClass*, TVisObj*&) {
  throw Exception("Error in TAbMonitor.InsertVisObj:No VisObject in AbMonitor");
}
void TAbMonitor::DeleteVisObj(TVisObj*, bool) {
  throw Exception("Error in TAbMonitor.DeleteVisObj:No VisObject in AbMonitor");
}
void TAbMonitor::VOStateChange(TComponent*) {
  throw Exception("Error in TAbMonitor.VOStateChange:No VisObject in AbMonitor");
}
void TAbMonitor::VODestroy(TComponent*) { throw Exception("Error in TABMonitor.VODestroy: no TVisObj"); }

}  // namespace qv
