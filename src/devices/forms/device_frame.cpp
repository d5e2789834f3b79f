/*
 * Builds the explorer's property frame for a plain device node and the editor that binds to it.
 * Helper functions make labels, edits and bevels. TEditorPages gives frames a tab bar over panels,
 * of which only the active one is visible. TDeviceEditor creates its frame through the FrameClass
 * factory, wires the change events of the edits, and touches controls only while a frame exists.
 * Program writes go through SetEditorText, which raises the editor's Updating flag so that
 * handlers can tell them apart from user edits.
 */
#include "devices/forms/device_frame.h"

#include <algorithm>
#include <charconv>

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/msg_dlg_types.h"
#include "platform/gui/forms.h"

namespace qv {

// An empty key gives an empty caption and skips the resource lookup; the label width is always
// 130.
TLabel* MakeFrameLabel(TWinControl* parent, const std::string& key, int left, int top) {
  auto* label = new TLabel(parent);
  label->SetParent(parent);
  label->SetCaption(key.empty() ? std::string() : LoadResString(key));
  label->SetBounds(left, top, 130, 16);
  return label;
}

TEdit* MakeFrameEdit(TWinControl* parent, int left, int top, int width, int max_length) {
  auto* edit = new TEdit(parent);
  edit->SetParent(parent);
  edit->SetBounds(left, top, width, 22);
  // A max_length of zero or less leaves the edit's own limit unchanged.
  if (max_length > 0) edit->SetMaxLength(max_length);
  return edit;
}

namespace {

TLabel* MakeLabel(TWinControl* parent, const std::string& key, int left, int top) {
  return MakeFrameLabel(parent, key, left, top);
}

TEdit* MakeEdit(TWinControl* parent, int left, int top, int width) { return MakeFrameEdit(parent, left, top, width); }

TBevel* MakeBevel(TWinControl* parent, int left, int top, int width, int height) {
  auto* bevel = new TBevel(parent);
  bevel->SetParent(parent);
  bevel->SetShape(TBevelShape::bsFrame);
  bevel->SetBounds(left, top, width, height);
  return bevel;
}

}  // namespace

// The host panel holds the tab bar along the top, kTabHeight high, and every sheet below it. A tab
// click shows the sheet with the same index.
TEditorPages::TEditorPages(TWinControl* parent, int left, int top, int width, int height) {
  Host = new TPanel(parent);
  Host->SetParent(parent);
  Host->SetBevelOuter(TPanelBevel::bvNone);
  Host->SetCaption("");
  Host->SetBounds(left, top, width, height);
  TabBar = new TTabSet(Host);
  TabBar->SetParent(Host);
  TabBar->SetTabPosition(TTabPosition::tpTop);
  TabBar->SetBounds(0, 0, width, kTabHeight);
  TabBar->OnClick = [this](TComponent*) { SetActivePage(TabBar->TabIndex()); };
}

TPanel* TEditorPages::AddSheet(const std::string& caption) {
  TabBar->InsertTab(TabBar->TabCount(), caption);
  auto* sheet = new TPanel(Host);
  sheet->SetParent(Host);
  sheet->SetCaption("");
  sheet->SetBevelOuter(TPanelBevel::bvRaised);
  // Each sheet fills the host below the tabs; the height is clamped at 0 when the host is shorter
  // than the tab bar.
  sheet->SetBounds(0, kTabHeight, Host->Width(), std::max(0, Host->Height() - kTabHeight));
  sheet->SetVisible(false);
  Sheets.push_back(sheet);
  // Sheets start hidden. The first sheet added becomes the active page, and later sheets stay
  // hidden until they are chosen.
  if (active_ < 0) SetActivePage(0);
  return sheet;
}

void TEditorPages::SetActivePage(int index) {
  // Indexes out of range, including the -1 that PageOf returns, are ignored and the current page
  // stays.
  if (index < 0 || index >= static_cast<int>(Sheets.size())) return;
  active_ = index;
  TabBar->SetTabIndex(index);
  for (size_t i = 0; i < Sheets.size(); ++i) Sheets[i]->SetVisible(static_cast<int>(i) == index);
}

int TEditorPages::PageOf(const TControl* control) const {
  // Walks from the control up through its parents and returns the first ancestor that is a sheet,
  // so controls inside group boxes still map to their page.
  for (; control; control = control->Parent())
    for (size_t i = 0; i < Sheets.size(); ++i)
      if (control == Sheets[i]) return static_cast<int>(i);
  return -1;
}

void TEditorPages::SetEnabled(bool enabled) {
  // The tab bar is disabled along with the host, so pages cannot be switched while it is off.
  Host->SetEnabled(enabled);
  TabBar->SetEnabled(enabled);
}

TDeviceFrame::TDeviceFrame(TWinControl* parent) {
  Panel = new TPanel(parent);
  Panel->SetParent(parent);
  Panel->SetBevelOuter(TPanelBevel::bvNone);
  Panel->SetCaption("");
  Panel->SetBounds(0, 0, 400, 200);
  Panel->SetAlign(TAlign::alClient);
  // Working in the frame keeps the archive's session alive.
  Panel->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };

  FTitleLbl = new TPanel(Panel);
  FTitleLbl->SetParent(Panel);
  FTitleLbl->SetBounds(0, 0, 400, 24);
  FTitleLbl->SetAlign(TAlign::alTop);
  FTitleLbl->SetBevelOuter(TPanelBevel::bvRaised);
  FTitleLbl->SetCaption(LoadResString("dev_EditDevice"));

  IdBevel = MakeBevel(Panel, 8, 34, 380, 40);
  IdLbl = MakeLabel(Panel, "dev_Id", 16, 46);
  IdPrefixLbl = MakeLabel(Panel, "", 140, 46);
  IdPrefixLbl->SetCaption("DL");
  IdPrefixLbl->SetWidth(20);
  IdMaskEdit = MakeEdit(Panel, 162, 43, 60);
  // At most five characters. The id starts read-only and disabled until SetIdReadOnly(false)
  // unlocks it.
  IdMaskEdit->SetMaxLength(5);
  IdMaskEdit->SetReadOnly(true);
  IdMaskEdit->SetEnabled(false);

  NameBevel = MakeBevel(Panel, 8, 82, 380, 72);
  NameLbl = MakeLabel(Panel, "dev_Name", 16, 94);
  LNameEdit = MakeEdit(Panel, 140, 91, 240);
  SNameLbl = MakeLabel(Panel, "dev_SName", 16, 124);
  SNameEdit = MakeEdit(Panel, 140, 121, 240);
}

// The element frees its editor, and with it the frame, before the explorer frees the parent.
TDeviceFrame::~TDeviceFrame() { delete Panel; }

// A factory that creates a TDeviceFrame on the given parent; GetFrameClass hands it out.
const TExplFrameClass TDeviceEditor::FrameClass{"TDeviceFrame", [](TWinControl* parent) -> std::unique_ptr<TExplFrame> {
                                                  return std::make_unique<TDeviceFrame>(parent);
                                                }};

void SetEditorText(TExplEditor& editor, TControl* control, const std::string& text) {
  // A null control or unchanged text is skipped, so no change event fires for them. The previous
  // Updating state is restored rather than cleared, so nested program writes keep the outer flag.
  if (!control || control->Text() == text) return;
  const bool old = editor.Updating();
  editor.SetUpdating(true);
  control->SetText(text);
  editor.SetUpdating(old);
}

bool ParseEditorId(const std::string& text, int32_t& id) {
  // Empty text fails. from_chars has to consume every character, so "12a" or " 12" fails, and a
  // value outside int32 fails with a range error. A leading minus is accepted: "-5" gives -5. On
  // failure, id is left untouched.
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return false;
  id = value;
  return true;
}

void TDeviceEditor::CreateFrame(TWinControl* parent) {
  // The base class creates the frame first. If it did not, DeviceFrame is null and no events are
  // wired.
  TExplEditor::CreateFrame(parent);
  TDeviceFrame* frame = DeviceFrame();
  if (!frame) return;
  // The id and the short name only report a change; the long name also goes through NameChanged.
  frame->IdMaskEdit->OnChange = [this](TComponent* sender) { EditChange(sender); };
  frame->SNameEdit->OnChange = [this](TComponent* sender) { EditChange(sender); };
  frame->LNameEdit->OnChange = [this](TComponent* sender) { NameChanged(sender); };
}

// Without a frame the id counts as read-only, so Validate skips the id check.
bool TDeviceEditor::GetIdReadOnly() const { return DeviceFrame() ? DeviceFrame()->IdMaskEdit->ReadOnly() : true; }

void TDeviceEditor::SetIdReadOnly(bool read_only) {
  TDeviceFrame* frame = DeviceFrame();
  if (!frame || frame->IdMaskEdit->ReadOnly() == read_only) return;
  frame->IdMaskEdit->SetReadOnly(read_only);
  frame->IdMaskEdit->SetEnabled(!read_only);
}

void TDeviceEditor::SetId(int32_t id) {
  TDeviceFrame* frame = DeviceFrame();
  // shown_id_ caches the last id written, so repeating the same id does nothing. Every negative id
  // maps to -1 and an empty edit.
  if (!frame || id == shown_id_) return;
  if (id < 0) {
    shown_id_ = -1;
    SetEditorText(*this, frame->IdMaskEdit, "");
  } else {
    shown_id_ = id;
    // Zero-padded to at least three digits: 7 shows as 007, and 1234 as 1234.
    SetEditorText(*this, frame->IdMaskEdit, Format("%.3d", id));
  }
}

std::string TDeviceEditor::GetNameText() const { return DeviceFrame() ? DeviceFrame()->LNameEdit->Text() : ""; }
std::string TDeviceEditor::GetSNameText() const { return DeviceFrame() ? DeviceFrame()->SNameEdit->Text() : ""; }

void TDeviceEditor::SetNameText(const std::string& text) {
  if (DeviceFrame()) SetEditorText(*this, DeviceFrame()->LNameEdit, text);
}

void TDeviceEditor::SetSNameText(const std::string& text) {
  if (DeviceFrame()) SetEditorText(*this, DeviceFrame()->SNameEdit, text);
}

void TDeviceEditor::NameChanged(void*) {
  // DoModified runs on every change, program writes included.
  DoModified();
  // Program writes are no user edits: the outline already shows the node's name.
  if (!Updating()) DoNameChange(GetNameText());
}

// The && in GetIdReadOnly means a false result implies a frame, so DeviceFrame() is non-null
// whenever ValidateIdEdit is called here.
bool TDeviceEditor::Validate() { return GetIdReadOnly() || ValidateIdEdit(*this, DeviceFrame()->IdMaskEdit); }

bool ValidateIdEdit(TDevEditor& editor, TEdit* edit) {
  int32_t id = 0;
  // Text that is not a number brings a warning that shows the text. A number is stored in
  // editor.Id only when OnCheckId is unset or accepts it. On any failure the edit gets the focus
  // with its text selected.
  bool ok = ParseEditorId(edit->Text(), id);
  if (!ok) {
    MessageDlg(Format(LoadResString("err_InvalidInteger"), edit->Text()), TMsgDlgType::mtWarning, mbOK);
  } else {
    ok = !editor.OnCheckId || editor.OnCheckId(id);
    if (ok) editor.Id = id;
  }
  if (!ok) {
    edit->SetFocus();
    edit->SelectAll();
  }
  return ok;
}

}  // namespace qv
