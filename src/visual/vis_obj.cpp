/*
 * Implements the panels that show visual objects. TVisObj holds a title, two flag sets (options
 * and control visibility), a state of 0, 1 or 2 (maximise sets 1, mask sets 2), a popup menu, a
 * list of global channels grouped by data set, printing, and storage in INI sections or registry
 * keys. TSizeVisObj adds a title bar with delete, maximise/normal and mask buttons, and TDiagramVO
 * changes its strings and storage. Option, visibility and state changes all end in UpdateMenus and
 * UpdateButtons, which refresh the popup, the external menu items and the buttons bound to the
 * object; FreeNotification clears those bindings when the controls are freed. The object registers
 * as a data client once per data set, and channel refreshes are batched until GlobChansChanged. A
 * shared alive_ flag, held through weak pointers, lets modal loops and deferred deletes detect
 * that the object was destroyed meanwhile.
 */
#include "visual/vis_obj.h"

#include <algorithm>
#include <array>

#include "base/app_globals.h"
#include "base/ini_file2.h"
#include "base/registry.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "base/select_dlg.h"
#include "comm/process_window_service.h"
#include "datastore/channel.h"
#include "datastore/channels.h"
#include "datastore/data.h"
#include "devices/visual_hooks.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/printers.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "visual/ddt_monitor.h"
#include "visual/monitor_book.h"
#include "visual/quick_print.h"
#include "visual/selector.h"
#include "visual/visual_services.h"

namespace qv {

// Dialog hooks start empty; EditTitle and PrintBtnMenuClick return without doing anything when the
// one they need is not set.
TEditTitleDlgProc EditTitleDlgProc;
TPrintSelectDlgProc PrintSelectDlgProc;
TPictureDialogProc PictureDialogProc;
// Read from the printer at each print start, before the progress window runs DoPrint.
bool PrinterIsColor = false;

namespace {

// Position i names bit 1 << i of the option set, so reordering the names changes what stored
// strings mean.
constexpr std::array<const char*, 8> kOptionNames = {"Expandable",  "Maskable",   "MaximEnabled",  "NormalEnabled",
                                                     "MaskEnabled", "DelEnabled", "EditTitleEnab", "PrintEnabled"};
// Position i names bit 1 << i of the visibility set, with the same ordering rule as the option
// names.
constexpr std::array<const char*, 7> kVisibNames = {"MaxNormBtnVisible", "MaskBtnVisible", "DelBtnVisible",
                                                    "DelMenVisible",     "EditTitleVis",   "AddDelChanVis",
                                                    "EditChanVis"};
// Unselected and selected border colours; SetvobSelected switches between them.
constexpr TColor kBorderGrey = 0x808080;
constexpr TColor kBorderSelected = 0xFF0000;
// A corrupt count must not drive millions of section look-ups.
constexpr int kMaxStoredChannels = 255;

// True when any bit of the mask is set, so a mask of several bits needs only one of them.
bool Has(uint8_t set, uint8_t bit) { return (set & bit) != 0; }

}  // namespace

// Each set bit that has a name adds that name plus "-". For example, bits 0b101 with the option
// names give "Expandable-MaximEnabled-". Bits past the end of the table are dropped, and zero
// gives an empty string.
std::string FlagSetToStr(uint8_t bits, std::span<const char* const> names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i)
    if (bits & (1u << i)) out += std::string(names[i]) + "-";
  return out;
}

// Removes the first "name-" of each known name and sets its bit. Parsing succeeds only if nothing
// is left over, so "Maskable-Expandable-" gives 0b11, while "Foo-" or "Maskable-Maskable-" fail.
// On failure bits is left untouched, and an empty text gives 0.
bool StrToFlagSet(std::string text, std::span<const char* const> names, uint8_t& bits) {
  uint8_t found = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string word = std::string(names[i]) + "-";
    const size_t pos = text.find(word);
    if (pos == std::string::npos) continue;
    text.erase(pos, word.size());
    found = static_cast<uint8_t>(found | (1u << i));
  }
  if (!text.empty()) return false;
  bits = found;
  return true;
}

// Typed wrappers bind each flag type to its own name table.
std::string VOOptionsToStr(TVOOptions options) { return FlagSetToStr(options, kOptionNames); }
std::string CntrVisibToStr(TCntrVisib flags) { return FlagSetToStr(flags, kVisibNames); }
bool StrToVOOptions(std::string text, TVOOptions& options) {
  return StrToFlagSet(std::move(text), kOptionNames, options);
}
bool StrToCntrVisib(std::string text, TCntrVisib& flags) { return StrToFlagSet(std::move(text), kVisibNames, flags); }

// Pixel width of one side of a frame style: 1 for flat, status and popup, 2 for the other styles
// listed, and 0 for anything else, fsNone included.
int FrameStyleWidth(TFrameStyleEx style) {
  switch (style) {
    case TFrameStyleEx::fsFlat:
    case TFrameStyleEx::fsStatus:
    case TFrameStyleEx::fsPopup: return 1;
    case TFrameStyleEx::fsGroove:
    case TFrameStyleEx::fsBump:
    case TFrameStyleEx::fsLowered:
    case TFrameStyleEx::fsButtonDown:
    case TFrameStyleEx::fsRaised:
    case TFrameStyleEx::fsButtonUp: return 2;
    default: return 0;
  }
}

// ---- TVoPanel ----

TVoPanel::TVoPanel(TComponent* owner) : TStyCustomPanel(owner) {}

// Only a real change acts, and switching it on resizes the panel at once.
void TVoPanel::SetAutoWidth(bool v) {
  if (v == auto_width_) return;
  auto_width_ = v;
  AdjustWidth();
}

// Width is the caption's text width, plus 1 for each left or right side the frame controller
// draws, plus 2 * BorderWidth, plus the outer and inner frame widths for each bordered side, plus
// 2 * TextMargin. For example, text 40 with raised outer and lowered inner frames on both sides
// and BorderWidth 0 gives 40 + 4 + 4 + 2 * TextMargin.
void TVoPanel::AdjustWidth() {
  if (!auto_width_) return;
  // A separate canvas measures the text in a copy of the panel's font.
  TCanvas canvas;
  canvas.Font().Assign(Font());
  int w = canvas.TextWidth(Caption());
  if (FrameController()) {
    const TSides fs = FrameController()->FrameSides();
    w += HasSide(fs, TSide::sdLeft) ? 1 : 0;
    w += HasSide(fs, TSide::sdRight) ? 1 : 0;
  }
  w += 2 * BorderWidth();
  const int frames = FrameStyleWidth(BorderOuter()) + FrameStyleWidth(BorderInner());
  if (HasSide(BorderSides(), TSide::sdLeft)) w += frames;
  if (HasSide(BorderSides(), TSide::sdRight)) w += frames;
  w += 2 * TextMargin;
  SetWidth(w);
}

// Refits after the base class has applied the new caption.
void TVoPanel::CMTextChanged(TMessage& m) {
  TStyCustomPanel::CMTextChanged(m);
  AdjustWidth();
}

// Refits after the base class has applied the new font.
void TVoPanel::CMFontChanged(TMessage& m) {
  TStyCustomPanel::CMFontChanged(m);
  AdjustWidth();
}

// A non-middle click first takes the focus, and focusing_ is true only during that SetFocus call.
// If the focus does not arrive, the click is dropped.
void TVoPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button != TMouseButton::mbMiddle && !Focused() && CanFocus()) {
    focusing_ = true;
    SetFocus();
    focusing_ = false;
    if (!Focused()) return;
  }
  TStyCustomPanel::MouseDown(button, shift, x, y);
}

// ---- TVisObj ----

TVisObj::TVisObj(TComponent* owner) : TStyCustomPanel(owner) {
  // The tab stop lets the panel take the focus that selection depends on; the border starts grey
  // and unselected.
  SetTabStop(true);
  SetBorderWidth(2);
  SetBevelWidth(1);
  SetBorderSides(sdAllSides);
  SetBorderInner(TFrameStyleEx::fsLowered);
  SetBorderOuter(TFrameStyleEx::fsRaised);
  SetBorderColor(kBorderGrey);
}

// Language strings come first, because CreatePopupMenu ends in UpdateMenus, which uses type_descr_
// and the channel count.
void TVisObj::AfterConstruction() {
  UpdateLanguage();
  CreateGlobChanList();
  CreatePopupMenu();
}

// being_destroyed_ makes the Update methods and Invalidate skip their work, and clearing *alive_
// tells RunModal, Delete and deferred calls that hold weak pointers that the object is gone.
TVisObj::~TVisObj() {
  being_destroyed_ = true;
  *alive_ = false;
  // Setting the modal result ends a ShowModal still running inside RunModal, which then finds the
  // object dead and returns false.
  if (modal_dialog_) modal_dialog_->SetModalResult(mrCancel);
  OnStartSelect = nullptr;
  OnDelete = nullptr;
  // Failures in menu and channel cleanup are swallowed so the remaining steps still run.
  try {
    DestroyPopupMenu();
    ClearGlobChans();
  } catch (...) {
    // The panel goes all the same.
  }
  // Channels were cleared above, which also detached the object from their data sets.
  glob_chan_list_.reset();
  if (selected_) DoDeregisterSel();
  OnDeregisterSel = nullptr;
  // An exception from the OnDestroy handler is swallowed so the bound controls are still released
  // below.
  try {
    DoDestroy();
  } catch (...) {
  }
  OnStateChange = nullptr;
  OnDestroy = nullptr;
  // Runs last, so external menus and buttons cannot call into the freed object.
  ReleaseBoundControls();
}

// Deselecting also unhooks the shared menu items and buttons from this object.
void TVisObj::SetvobSelected(bool value) {
  if (value == selected_) return;
  selected_ = value;
  if (value) {
    SetBorderColor(kBorderSelected);
  } else {
    SetBorderColor(kBorderGrey);
    ReleaseBoundControls();
  }
  if (!BeingDestroyed()) Invalidate();
}

// Each bound control is disabled and loses its click handler; buttons and the print item also get
// their generic resource text back. The pointers are dropped, so a later Set call binds again.
void TVisObj::ReleaseBoundControls() {
  for (TMenuItem* item : {EMenVO, VMenVO}) {
    if (!item) continue;
    item->SetEnabled(false);
    item->OnClick = nullptr;
  }
  EMenVO = VMenVO = nullptr;
  if (DelVObjButton) {
    DelVObjButton->SetHint(LoadResString("b_hint_DelVObj"));
    DelVObjButton->SetEnabled(false);
    DelVObjButton->OnClick = nullptr;
    DelVObjButton = nullptr;
  }
  if (PrintVoBtn) {
    PrintVoBtn->SetHint(LoadResString("b_hint_PrintVO"));
    PrintVoBtn->SetEnabled(false);
    PrintVoBtn->OnClick = nullptr;
    PrintVoBtn = nullptr;
  }
  if (FPMenPrintVo) {
    FPMenPrintVo->SetCaption(LoadResString("m_FPMenPrintVo"));
    FPMenPrintVo->SetEnabled(false);
    FPMenPrintVo->OnClick = nullptr;
    FPMenPrintVo = nullptr;
  }
}

// The id is part of the automatic title, so the caption is refreshed.
void TVisObj::SetvobId(int32_t id) {
  if (id == id_) return;
  id_ = id;
  UpdateTitle();
}

// The prefix comes from resources, so prefix "P" with id 3 gives "P3".
std::string TVisObj::GetAutoTitle() const { return AutoTitlePrefix + std::to_string(id_); }

// A non-empty custom title wins over the automatic one.
std::string TVisObj::GetvobTitle() const { return CustomTitle.empty() ? GetAutoTitle() : CustomTitle; }

void TVisObj::SetvobTitle(const std::string& text) {
  if (text == CustomTitle) return;
  CustomTitle = text;
  UpdateTitle();
}

// Resource strings are read again by UpdateLanguage after a language change.
void TVisObj::LoadTitlePrefix() { AutoTitlePrefix = LoadResString("vob_TitPrefix"); }
std::string TVisObj::GetTypeDescr() const { return LoadResString("vob_TypeDescr"); }
void TVisObj::UpdateTypeDescr() { type_descr_ = GetTypeDescr(); }
void TVisObj::UpdateTitle() { SetCaption(GetvobTitle()); }
std::string TVisObj::GetGlbChanDescr() const { return LoadResString("vob_GlbChanDescr"); }

void TVisObj::ReloadTitle() {
  LoadTitlePrefix();
  UpdateTitle();
}

// The title and type description are reloaded before the menus, because the menus build their
// captions from type_descr_.
void TVisObj::UpdateLanguage() {
  ReloadTitle();
  UpdateTypeDescr();
  UpdateMenus();
}

void TVisObj::EditTitle() {
  if (!EditTitleDlgProc) return;
  // When the shown title equals the automatic one, the dialog gets an empty custom title; typing
  // the automatic title back in therefore behaves like having none.
  std::string custom = GetvobTitle() == GetAutoTitle() ? std::string() : GetvobTitle();
  if (EditTitleDlgProc(Format(LoadResString("vob_EditTitleCap"), type_descr_), GetAutoTitle(), custom) != mrOk) return;
  SetvobTitle(custom);
  // A lone diagram and the table beside it share the title.
  if (!dynamic_cast<TDiagramVO*>(this)) return;
  auto* book = dynamic_cast<TMonitorBook*>(MonitorBook);
  auto* monitor = book ? dynamic_cast<TDDTMonitor*>(book->GetSelMonMan()) : nullptr;
  // The title is copied only when the selected monitor holds at most one diagram, has a table, and
  // contains this object.
  if (!monitor || monitor->DiagramList().size() > 1 || !monitor->TableVO() || monitor->IndexOfVisObj(this) < 0) return;
  // The table's title field is set directly, and UpdateLanguage then reloads its shown title.
  monitor->TableVO()->CustomTitle = custom;
  monitor->TableVO()->UpdateLanguage();
}

// Equal options return early, before any clearing.
void TVisObj::SetVOOptions(TVOOptions options) {
  if (options == vo_options_) return;
  // Without Expandable, MaximEnabled is cleared and a maximised object (state 1) goes back to 0.
  if (!Has(options, voExpandable)) {
    options = static_cast<TVOOptions>(options & ~voMaximEnabled);
    // SetState runs with the old options; the options it adjusts are then replaced by the ones
    // assigned below.
    if (state_ == 1) SetState(0);
  }
  // Without Maskable, MaskEnabled is cleared and a masked object (state 2) goes back to 0.
  if (!Has(options, voMaskable)) {
    options = static_cast<TVOOptions>(options & ~voMaskEnabled);
    if (state_ == 2) SetState(0);
  }
  vo_options_ = options;
  UpdateMenus();
}

void TVisObj::SetCntrVisib(TCntrVisib flags) {
  if (flags == cntr_visib_) return;
  cntr_visib_ = flags;
  UpdateMenus();
}

// Values above 2 are ignored. 0 is always allowed, 1 only from 0 and only when Expandable is set,
// and 2 whenever Maskable is set. For example, going from 2 to 1 is refused and must pass through
// 0 first.
void TVisObj::SetState(uint8_t new_state) {
  if (new_state == state_ || new_state > 2) return;
  bool allowed = false;
  switch (new_state) {
    case 0: allowed = true; break;
    case 1: allowed = state_ == 0 && Has(vo_options_, voExpandable); break;
    case 2: allowed = Has(vo_options_, voMaskable); break;
  }
  if (!allowed) return;
  const uint8_t old_state = state_;
  state_ = new_state;
  TVOOptions options = vo_options_;
  // The hook for subclasses can change the options for the new state before menus and buttons read
  // them.
  AdjustOptionsForState(options, new_state);
  vo_options_ = options;
  UpdateMenus();
  UpdateButtons();
  DoStateChange();
  // Masking removes the object from selection, and leaving the masked state restores it.
  if (new_state == 2)
    Deactivate();
  else if (old_state == 2)
    Activate();
}

void TVisObj::AdjustOptionsForState(TVOOptions&, uint8_t) {}

// Remembers whether the object was selected so that Activate can ask for selection again.
void TVisObj::Deactivate() {
  Deactivated = true;
  WasSelected = selected_;
  if (selected_) DoDeregisterSel();
}

// Asks for selection through OnStartSelect only if the object was selected when it was masked.
void TVisObj::Activate() {
  if (WasSelected) {
    WasSelected = false;
    DoStartSelect();
  }
  Deactivated = false;
}

// No selection requests are made while the object is being destroyed.
void TVisObj::DoStartSelect() {
  if (BeingDestroyed()) return;
  if (OnStartSelect) OnStartSelect(this);
}
void TVisObj::DoDeregisterSel() {
  if (OnDeregisterSel) OnDeregisterSel(this);
}
void TVisObj::DoStateChange() {
  if (OnStateChange) OnStateChange(this);
}
// Records whether the request comes from the object's own click handler; Delete reads this to
// choose between deferred and immediate deletion.
void TVisObj::DoDelete(bool pending_release) {
  PendingRelease = pending_release;
  if (OnDelete) OnDelete(this);
}
void TVisObj::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
// Passes false, so a delete reached this way frees the object at once.
void TVisObj::RequestDelete() { DoDelete(false); }

// Runs a dialog as the current modal one and restores the previous one afterwards, so nested
// dialogs unwind in order. It returns false when the object was destroyed during the dialog, and
// the caller must then touch no member.
bool TVisObj::RunModal(TForm& dialog, int& result) {
  // The weak copy is taken before the loop, because the object and its flag may be freed while the
  // loop runs.
  std::weak_ptr<bool> alive = alive_;
  TForm* outer = modal_dialog_;
  modal_dialog_ = &dialog;
  try {
    result = dialog.ShowModal();
  } catch (...) {
    // On an exception the previous dialog is restored only if the object still exists, and the
    // exception is rethrown.
    if (const auto flag = alive.lock(); flag && *flag) modal_dialog_ = outer;
    throw;
  }
  if (const auto flag = alive.lock(); !flag || !*flag) return false;
  modal_dialog_ = outer;
  return true;
}

// With confirm, the user is asked first. After an immediate delete the caller must not touch the
// object.
void TVisObj::Delete(bool confirm) {
  std::weak_ptr<bool> alive = alive_;
  if (confirm) {
    const bool yes = MessageDlg(Format(LoadResString("vob_ConfDelVObj"), GetvobTitle()), TMsgDlgType::mtConfirmation,
                                mbOKCancel, 0, mbCancel) == mrOk;
    // The question's loop runs the program's other work: a device change may have rebuilt the
    // page and freed the object meanwhile.
    if (const auto flag = alive.lock(); !flag || !*flag) return;
    // A refusal clears PendingRelease, so a later delete without the flag is not deferred by
    // mistake.
    if (!yes) {
      PendingRelease = false;
      return;
    }
  }
  if (PendingRelease) {
    // The object's own button or menu handler is still running: free it after that returns.
    PostDeferredCall([this, alive] {
      // Checked again when the call runs, since the object may have been freed after the call was
      // posted.
      auto flag = alive.lock();
      if (flag && *flag) delete this;
    });
  } else {
    delete this;
  }
}

// ---- menus ----

TMenuItem* TVisObj::AddPopupItem(const std::string& caption, TNotifyEvent on_click) {
  // The object owns the item, and items are appended in call order. Captions given here are
  // resource keys that UpdateMenus replaces with loaded text.
  auto* item = new TMenuItem(this);
  item->SetCaption(caption);
  item->OnClick = std::move(on_click);
  popup_->Items()->Add(item);
  return item;
}

// UpdateMenus copies index ranges from this order into the external menus, so the position of the
// print separator matters.
void TVisObj::CreatePopupMenu() {
  popup_ = new TPopupMenu(this);
  men_edit_title_ = AddPopupItem("vob_EMenEditTitle", [this](TComponent* s) { EditTitleMenuClick(s); });
  men_del_ = AddPopupItem("vob_EMenDelVObjF", [this](TComponent* s) { DelMenuClick(s); });
  men_sep_chan_ = AddPopupItem("-", nullptr);
  men_add_chan_ = AddPopupItem("vob_EMenAddChanF", [this](TComponent* s) { AddChanMenuClick(s); });
  men_del_chan_ = AddPopupItem("vob_EMenDelChanF", [this](TComponent* s) { DelChanMenuClick(s); });
  men_edit_chan_ = AddPopupItem("vob_EMenEditChanF", [this](TComponent* s) { EditChanMenuClick(s); });
  men_sep_print_ = AddPopupItem("-", nullptr);
  men_print_ = AddPopupItem("m_FPMenPrintVoF", [this](TComponent* s) { PrintBtnMenuClick(s); });
  SetPopupMenu(popup_);
  UpdateMenus();
}

void TVisObj::DestroyPopupMenu() {
  SetPopupMenu(nullptr);
  // ClassSeparator is not created here but is freed here when set. Each pointer is cleared so that
  // UpdateMenus skips the item.
  for (TMenuItem** item : {&men_edit_title_, &men_del_, &men_sep_chan_, &men_add_chan_, &men_del_chan_, &men_edit_chan_,
                           &ClassSeparator, &men_sep_print_, &men_print_}) {
    delete *item;
    *item = nullptr;
  }
  // The items are freed first, then the popup.
  delete popup_;
  popup_ = nullptr;
}

// Enabled states come from the options and visibility from cntr_visib_. Deleting or editing a
// channel also needs at least one channel, while adding one depends only on visibility.
void TVisObj::UpdateMenus() {
  if (BeingDestroyed()) return;
  const std::string chan_descr = GetGlbChanDescr();
  const bool has_chan = GetGlobChanCount() > 0;
  if (men_edit_title_) {
    men_edit_title_->SetCaption(LoadResString("vob_EMenEditTitle"));
    men_edit_title_->SetEnabled(Has(vo_options_, voEditTitleEnab));
    men_edit_title_->SetVisible(Has(cntr_visib_, cvEditTitleVis));
  }
  if (men_del_) {
    men_del_->SetCaption(Format(LoadResString("vob_EMenDelVObjF"), type_descr_));
    men_del_->SetEnabled(Has(vo_options_, voDelEnabled));
    men_del_->SetVisible(Has(cntr_visib_, cvDelMenVisible));
  }
  if (popup_ && men_add_chan_ && men_del_chan_ && men_edit_chan_) {
    men_add_chan_->SetCaption(Format(LoadResString("vob_EMenAddChanF"), chan_descr));
    men_add_chan_->SetVisible(Has(cntr_visib_, cvAddDelChanVis));
    men_del_chan_->SetCaption(Format(LoadResString("vob_EMenDelChanF"), chan_descr));
    men_del_chan_->SetEnabled(has_chan);
    men_del_chan_->SetVisible(Has(cntr_visib_, cvAddDelChanVis));
    men_edit_chan_->SetCaption(Format(LoadResString("vob_EMenEditChanF"), chan_descr));
    men_edit_chan_->SetEnabled(has_chan);
    men_edit_chan_->SetVisible(Has(cntr_visib_, cvEditChanVis));
    // The channel separator shows only when at least one channel item is visible.
    if (men_sep_chan_)
      men_sep_chan_->SetVisible(men_add_chan_->Visible() || men_del_chan_->Visible() || men_edit_chan_->Visible());
  }
  if (men_print_) {
    men_print_->SetCaption(Format(LoadResString("m_FPMenPrintVoF"), type_descr_));
    men_print_->SetEnabled(Has(vo_options_, voPrintEnabled));
  }
  if (popup_) {
    TMenuItem* items = popup_->Items();
    // a and b are the positions of the class separator and the print separator, or -1 when
    // missing.
    const int a = ClassSeparator ? items->IndexOf(ClassSeparator) : -1;
    const int b = men_sep_print_ ? items->IndexOf(men_sep_print_) : -1;
    if (EMenVO) {
      EMenVO->SetCaption(type_descr_);
      // In this class's own order (edit title 0, delete 1, separator 2, three channel items, print
      // separator 6, print 7) there is no ClassSeparator, so the edit menu gets items 0 to 5.
      if (a >= 1)
        CopyMenuItems(EMenVO, items, 0, a - 1);
      else if (b >= 1)
        CopyMenuItems(EMenVO, items, 0, b - 1);
      else
        CopyMenuItems(EMenVO, items, 0, items->Count() - 1);
    }
    if (VMenVO) {
      // Without a class separator the view menu stays hidden. With one, it gets the items after
      // the class separator, up to the print separator or the end.
      if (a < 0) {
        VMenVO->SetVisible(false);
      } else {
        VMenVO->SetVisible(true);
        VMenVO->SetCaption(type_descr_);
        CopyMenuItems(VMenVO, items, a + 1, b < 1 ? items->Count() - 1 : b - 1);
      }
    }
  }
  if (FPMenPrintVo) {
    FPMenPrintVo->SetCaption(Format(LoadResString("m_FPMenPrintVoF"), type_descr_));
    FPMenPrintVo->SetEnabled(Has(vo_options_, voPrintEnabled));
  }
}

// The external delete and print buttons follow the options, and their hints name the type.
void TVisObj::UpdateButtons() {
  if (BeingDestroyed()) return;
  if (DelVObjButton) {
    DelVObjButton->SetHint(Format(LoadResString("b_hint_DelVObjF"), type_descr_));
    DelVObjButton->SetEnabled(Has(vo_options_, voDelEnabled));
  }
  if (PrintVoBtn) {
    PrintVoBtn->SetHint(Format(LoadResString("b_hint_PrintVoF"), type_descr_));
    PrintVoBtn->SetEnabled(Has(vo_options_, voPrintEnabled));
  }
}

// Asks for a removal notice, so Notification can clear the pointer when the control is freed.
void TVisObj::Bind(TComponent* component) {
  if (component) component->FreeNotification(this);
}

void TVisObj::Notification(TComponent* component, TOperation operation) {
  TStyCustomPanel::Notification(component, operation);
  // Only removals matter; every pointer that matches the freed component is cleared.
  if (operation != TOperation::opRemove) return;
  if (component == EMenVO) EMenVO = nullptr;
  if (component == VMenVO) VMenVO = nullptr;
  if (component == DelVObjButton) DelVObjButton = nullptr;
  if (component == PrintVoBtn) PrintVoBtn = nullptr;
  if (component == FPMenPrintVo) FPMenPrintVo = nullptr;
}

// There is no change check, so setting the same item again refills it.
void TVisObj::SetEditMenu(TMenuItem* item) {
  Bind(item);
  EMenVO = item;
  UpdateMenus();
}

void TVisObj::SetViewMenu(TMenuItem* item) {
  Bind(item);
  VMenVO = item;
  UpdateMenus();
}

// The click handler is installed only for a new button; setting the same one again only refreshes
// its state.
void TVisObj::SetDelButton(TControl* button) {
  if (button != DelVObjButton) {
    DelVObjButton = button;
    Bind(button);
    if (button) button->OnClick = [this](TComponent* s) { DelMenuClick(s); };
  }
  UpdateButtons();
}

void TVisObj::SetPrintButton(TControl* button) {
  if (button != PrintVoBtn) {
    PrintVoBtn = button;
    Bind(button);
    if (button) button->OnClick = [this](TComponent* s) { PrintBtnMenuClick(s); };
  }
  UpdateButtons();
}

// Installs the print handler on a new item, then lets UpdateMenus set its caption and enabled
// state.
void TVisObj::SetPrintMenu(TMenuItem* item) {
  if (item != FPMenPrintVo) {
    FPMenPrintVo = item;
    Bind(item);
    if (item) item->OnClick = [this](TComponent* s) { PrintBtnMenuClick(s); };
  }
  UpdateMenus();
}

void TVisObj::EditTitleMenuClick(TComponent*) { EditTitle(); }

// Passes true because this runs inside the clicked control's own handler; nothing happens when
// deleting is disabled.
void TVisObj::DelMenuClick(TComponent*) {
  if (Has(vo_options_, voDelEnabled)) DoDelete(true);
}

// Empty here; subclasses supply adding.
void TVisObj::AddChanMenuClick(TComponent*) {}

// With one channel, index 0 is used without asking. With more, the user picks one in the select
// dialog, and a cancel or an index out of range stops.
void TVisObj::DelChanMenuClick(TComponent*) {
  const int count = GetGlobChanCount();
  if (count == 0) return;
  int32_t index = 0;
  if (count > 1) {
    if (!SelectDlgProc) return;
    TStringList list;
    for (int i = 0; i < count; ++i) list.Add(glob_chan_list_->GetGlobChan_I(i)->GetText());
    index = -1;
    if (SelectDlgProc(Format(LoadResString("vob_DelChanF"), GetGlbChanDescr()), LoadResString("vob_SelDelElement"), "",
                      2, list, index) != mrOk ||
        index < 0 || index >= count)
      return;
  }
  const std::string question =
      Format(LoadResString("vob_ConfDelChanF"), GetGlbChanDescr(), glob_chan_list_->GetGlobChan_I(index)->GetText());
  // Without a message handler nothing is deleted; only a Yes answer deletes.
  if (MsgHandler && MsgHandler->DoMessage(question, "", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mrNo, true,
                                          mkQuestion, mbNo) == mrYes)
    DeleteGlobChan(index);
}

// Always edits the first channel through the hook below, which is empty here.
void TVisObj::EditChanMenuClick(TComponent*) { EditGlobChan(0); }

void TVisObj::EditGlobChan(int) {}

bool TVisObj::HandleKey(uint16_t& key, TShiftState shift) {
  // Only Ctrl is tested, so Ctrl+Shift+P also prints. The null sender makes printing take the
  // quick path without the print dialog.
  if (Has(vo_options_, voPrintEnabled) && (shift & ssCtrl) && key == 'P') {
    PrintBtnMenuClick(nullptr);
    return true;
  }
  return false;
}

void TVisObj::KeyDown(uint16_t& key, TShiftState shift) {
  if (HandleKey(key, shift)) {
    // A handled key is zeroed so that the base class does not act on it again.
    key = 0;
    return;
  }
  TStyCustomPanel::KeyDown(key, shift);
}

void TVisObj::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Only a left click on an object that is not masked takes the focus first.
  if (button == TMouseButton::mbLeft && state_ != 2 && !Focused()) {
    focusing_ = true;
    SetFocus();
    focusing_ = false;
    // A click that could not take the focus is not handled further.
    if (!Focused()) return;
  }
  TStyCustomPanel::MouseDown(button, shift, x, y);
}

void TVisObj::CMEnter(TMessage& m) {
  // Focus entering a masked object does not select it.
  if (state_ != 2) DoStartSelect();
  TStyCustomPanel::CMEnter(m);
}

// ---- channels ----

void TVisObj::CreateGlobChanList() { glob_chan_list_ = std::make_unique<TGlobChanList>(); }

// Factory that subclasses can override to create their own channel type.
std::unique_ptr<TGlobalChannel> TVisObj::CreateGlobChan(TData* data, TChannel* channel) {
  return std::make_unique<TGlobalChannel>(data, channel);
}

// The base class accepts every channel with reason 0.
bool TVisObj::CanAcceptGlbChan(TData*, TChannel*, uint8_t& reason) {
  reason = 0;
  return true;
}

// Subscribes only to the destroying and channel-changed events, which DataNotify handles.
void TVisObj::AddDataClient(TData* data) {
  data->AddClient(this, DataEventBit(deDestroying) | DataEventBit(deChannelsChanged),
                  [this](TData* d, int32_t event) { DataNotify(d, event); });
}

bool TVisObj::AddGlobChan(TData* data, TChannel* channel) {
  uint8_t reason = 0;
  // A missing list, data or channel, or a refusal, adds nothing and returns false.
  if (!glob_chan_list_ || !data || !channel || !CanAcceptGlbChan(data, channel, reason)) return false;
  // Only the first channel of a data set registers the object as its client, so each set is
  // registered once.
  if (!glob_chan_list_->ContainsData(data)) AddDataClient(data);
  glob_chan_list_->Add(CreateGlobChan(data, channel));
  // While a batch is running, the refresh waits for GlobChansChanged.
  if (!GlobChanUpdating) GlobChansChanged();
  return true;
}

void TVisObj::DeleteGlobChan(int index) {
  if (!glob_chan_list_ || index < 0 || index >= glob_chan_list_->Count()) return;
  // The data pointer is read before the entry is deleted, so it can still be checked afterwards.
  TData* data = glob_chan_list_->GetGlobChan_I(index)->Data();
  glob_chan_list_->Delete(index, true);
  // The client is detached only when no other channel uses the same data set.
  if (!glob_chan_list_->ContainsData(data)) data->DetachClient(this);
  if (!GlobChanUpdating) GlobChansChanged();
}

void TVisObj::ClearGlobChans() {
  if (!glob_chan_list_) return;
  // One refresh at the end replaces one refresh for each deletion.
  BeginGlobChanUpdate();
  while (glob_chan_list_->Count() > 0) DeleteGlobChan(0);
  GlobChansChanged();
}

void TVisObj::GlobChansChanged() {
  // Ends any batch; the refresh is skipped during destruction.
  GlobChanUpdating = false;
  if (BeingDestroyed()) return;
  UpdateMenus();
  Invalidate();
}

// Zero when the list does not exist, so callers need no null check.
int TVisObj::GetGlobChanCount() const { return glob_chan_list_ ? glob_chan_list_->Count() : 0; }

// The channel must already be in the list, normally added by AddGlobChan. If it is not found,
// nothing is loaded, and GlobChanLoaded still runs with nullptr.
TGlobalChannel* TVisObj::LoadGlobChanIni(TIniFile2* ini, const std::string& section, TChannel* channel) {
  if (!ini || section.empty()) throw Exception("TVisObj.LoadGlobChanIni: IniFile nil or invalid Section!");
  TGlobalChannel* glob_chan = glob_chan_list_ ? glob_chan_list_->FindChan(channel) : nullptr;
  if (glob_chan) glob_chan->LoadIniFile(*ini, section);
  GlobChanLoaded(glob_chan);
  return glob_chan;
}

void TVisObj::GlobChanLoaded(TGlobalChannel*) {}

// On destroying, every channel of that data set is dropped, and the last deletion detaches the
// client.
void TVisObj::DataNotify(TData* data, int32_t event) {
  if (event == deDestroying) {
    if (glob_chan_list_ && glob_chan_list_->ContainsData(data)) {
      BeginGlobChanUpdate();
      // Walks backwards so deletions do not shift entries not yet visited. For example, with
      // matches at 0 and 2, deleting 2 and then 0 works, while deleting 0 first would move 2 to
      // index 1.
      for (int i = glob_chan_list_->Count() - 1; i >= 0; --i)
        if (glob_chan_list_->GetGlobChan_I(i)->Data() == data) DeleteGlobChan(i);
      GlobChansChanged();
    } else {
      // No channel uses this data set, so the object only stops listening.
      data->DetachClient(this);
    }
  } else if (event == deChannelsChanged) {
    // On a channel change, the list looks up its indexes again.
    if (glob_chan_list_) glob_chan_list_->UpdateIndexes();
  }
}

// ---- printing ----

int32_t TVisObj::GetPrintPageCount() {
  // The count is recomputed only outside a print run, so it stays fixed while printing.
  if (!Printing) DefinePrintPgCnt();
  return PageCount;
}

// The base class prints one page; subclasses recompute the count.
void TVisObj::DefinePrintPgCnt() { PageCount = 1; }

void TVisObj::EndPrint() { Printing = false; }

void TVisObj::DoPrint(TProcessWindowService* window) {
  // The base class closes at once, with mrOk, the progress window this object opened.
  if (window && window == ProcessWindow) window->Finish(mrOk);
}

// A menu item as sender opens the print dialog; the buttons and Ctrl+P (nullptr) take the quick
// confirm path. A zero page count or a run already in progress ends here.
void TVisObj::PrintBtnMenuClick(TComponent* sender) {
  if (!Has(vo_options_, voPrintEnabled)) return;
  const int32_t pages = GetPrintPageCount();
  if (pages < 1 || Printing) {
    EndPrint();
    return;
  }
  // The print settings are reset for every run.
  Copies = 1;
  Collate = false;
  PrintRange = 0;
  FromPage = 1;
  ToPage = pages;
  // Stays -1 except for diagrams, which first ask which part to print.
  PrintSelection = -1;
  if (dynamic_cast<TDiagramVO*>(this)) {
    int32_t selection = -1;
    if (!PrintSelectDlgProc || PrintSelectDlgProc(selection) != mrOk) return;
    PrintSelection = selection;
  }
  // Named before the dialog, which proposes a PDF file after the object's title.
  Printer().Title = "Quarvel - " + GetvobTitle();
  Printer().FileTitle = GetvobTitle();
  const bool with_dialog = dynamic_cast<TMenuItem*>(sender) != nullptr;
  TQuickPrint quick;
  if (with_dialog) {
    TPrintDialog dialog(nullptr);
    // Page limits are set only when there is more than one page.
    if (pages > 1) {
      dialog.MinPage = 1;
      dialog.MaxPage = pages;
    }
    dialog.Copies = Copies;
    dialog.PrintRange = static_cast<TPrintRange>(PrintRange);
    dialog.FromPage = FromPage;
    dialog.ToPage = ToPage;
    if (!dialog.Execute()) {
      EndPrint();
      return;
    }
    PrintRange = static_cast<uint8_t>(dialog.PrintRange);
    FromPage = dialog.FromPage;
    ToPage = dialog.ToPage;
    // The printer makes no copies itself: the object prints them.
    if (dialog.Copies > 1) Copies = dialog.Copies;
  } else if (!quick.Confirm()) {
    EndPrint();
    return;
  }
  // A progress window still held by this object stops the run before Printing is set.
  if (ProcessWindow) throw Exception("TVisObj.PrintBtnMenuClick: ProcessWindow in use");
  Printing = true;
  // Printing is cleared on every way out, so that a failed start does not block the next one.
  try {
    if (!ProcessWindowFactory) throw Exception("TVisObj.PrintBtnMenuClick: no progress window");
    ProcessWindow = ProcessWindowFactory();
    TProcessWindowService* window = ProcessWindow;
    // A printer index outside the list gives an empty device name in the message.
    const std::vector<std::string> printers = Printer().Printers();
    const int index = Printer().PrinterIndex();
    const std::string device =
        index >= 0 && index < static_cast<int>(printers.size()) ? printers[static_cast<size_t>(index)] : std::string();
    PrinterIsColor = Printer().Color();
    window->SetText1(Format(LoadResString("m_PrintMsgF"), GetvobTitle(), device, std::string()));
    window->SetCancelVisible(false);
    // The progress window calls DoPrint, which subclasses override to do the printing.
    window->OnProcess = [this](TProcessWindowService* w) { DoPrint(w); };
    window->ShowModal();
    // Cleared only if DoPrint or a nested call has not already replaced it.
    if (ProcessWindow == window) ProcessWindow = nullptr;
    window->Free();
  } catch (...) {
    Printing = false;
    throw;
  }
  Printing = false;
  // Reports the end of the quick print that Confirm began.
  if (!with_dialog) quick.Done();
}

// ---- stored keys ----

void TVisObj::StoreIniSection(TIniFile2* ini, const std::string& section) {
  // Channel n goes to the subsection section + "/GlobChan" + n; for example "Obj/GlobChan0".
  if (!ini) throw Exception("Error in TVisObj.StoreIniSection: IniFile not assigned!");
  ini->WriteString(section, "ClassName", ClassName());
  ini->WriteString(section, "CustomTitle", CustomTitle);
  // Flags are stored as name strings, so the stored values do not depend on bit numbers.
  ini->WriteString(section, "VOOptions", VOOptionsToStr(vo_options_));
  ini->WriteString(section, "CntrVisib", CntrVisibToStr(cntr_visib_));
  ini->WriteInteger(section, "State", state_);
  ini->WriteString(section, "TypeDescr", type_descr_);
  ini->WriteString(section, "AutoTitlePrefix", AutoTitlePrefix);
  ini->WriteString(section, "GlbChanDescr", GetGlbChanDescr());
  ini->WriteBool(section, "Selected", selected_);
  const int count = GetGlobChanCount();
  ini->WriteInteger(section, "ChanCount", count);
  for (int n = 0; n < count; ++n)
    glob_chan_list_->GetGlobChan_I(n)->StoreIniFile(ini, section + "/GlobChan" + std::to_string(n));
}

namespace {
// The data set or its channel is gone: this channel is dropped, the others stay.
void ReportDroppedChannel(const TIniFile2& ini, const std::string& section, const std::string& where) {
  // Writes a log-only warning that names the stored data ident and channel key.
  if (MsgHandler)
    MsgHandler->DoMessage("Stored channel " + where + " (" + ini.ReadString(section, "DataIdent", "") + ", key " +
                              ini.ReadString(section, "ChanKey", "") + ") not found: dropped",
                          "", TMsgDlgType::mtWarning, mbOK, 0, mrOk, true, mkLogOnly);
}
}  // namespace

// A string that does not parse fully falls back to the defaults. The "$$Invalid$$" default used
// for a missing key never parses, while an empty string parses to no flags.
void TVisObj::LoadSets(const std::string& options_text, const std::string& visib_text) {
  TVOOptions options = 0;
  SetVOOptions(StrToVOOptions(options_text, options) ? options : DefaultVOOptions);
  TCntrVisib flags = 0;
  SetCntrVisib(StrToCntrVisib(visib_text, flags) ? flags : DefaultCntrVisib);
}

void TVisObj::LoadIniSection(TIniFile2* ini, const std::string& section) {
  if (!ini) throw Exception("Error in TVisObj.LoadIniSection: IniFile not assigned!");
  // A missing key gives an empty custom title, and the automatic title is shown.
  SetvobTitle(ini->ReadString(section, "CustomTitle", ""));
  LoadSets(ini->ReadString(section, "VOOptions", "$$Invalid$$"), ini->ReadString(section, "CntrVisib", "$$Invalid$$"));
  // The count is capped at 255. Zero or a negative count loads no channels.
  const int count = std::min(ini->ReadInteger(section, "ChanCount", 0), kMaxStoredChannels);
  if (count <= 0) return;
  BeginGlobChanUpdate();
  for (int n = 0; n < count; ++n) {
    const std::string chan_section = section + "/GlobChan" + std::to_string(n);
    // Channels are added to any the object already holds.
    const TGlobChanRef ref = FindStoredGlobChan(*ini, chan_section);
    // A channel whose data set or channel cannot be found is reported and skipped; the others
    // still load.
    if (!ref.Data) {
      ReportDroppedChannel(*ini, chan_section, "[" + chan_section + "]");
      continue;
    }
    // A channel that AddGlobChan refuses is skipped without a message.
    if (AddGlobChan(ref.Data, ref.Channel)) LoadGlobChanIni(ini, chan_section, ref.Channel);
  }
  GlobChansChanged();
}

// Reads from the current key and opens one subkey per channel, then reopens the starting key on
// every exit, error or not.
void TVisObj::LoadRegKey(TRegistry* registry) {
  if (!registry || !registry->HasCurrentKey()) throw Exception("TVisObj.LoadRegKey: registry nil or invalid key!");
  // The leading backslash makes the path absolute, so reopening it does not depend on the key open
  // at the time.
  const std::string path = "\\" + registry->CurrentPath();
  try {
    if (registry->ValueExists("CustomTitle")) {
      const std::string title = registry->ReadString("CustomTitle");
      // Unlike the INI load, an empty stored title leaves the current title as it is.
      if (!title.empty()) SetvobTitle(title);
    }
    LoadSets(registry->ValueExists("VOOptions") ? registry->ReadString("VOOptions") : "$$Invalid$$",
             registry->ValueExists("CntrVisib") ? registry->ReadString("CntrVisib") : "$$Invalid$$");
    const int count =
        std::min(registry->ValueExists("ChanCount") ? registry->ReadInteger("ChanCount") : 0, kMaxStoredChannels);
    if (count > 0) {
      BeginGlobChanUpdate();
      for (int n = 0; n < count; ++n) {
        const std::string key = path + "\\GlobChan" + std::to_string(n);
        // Each channel key is opened by absolute path, so the subkey opened in the previous pass
        // does not nest. A missing key is skipped without a message.
        if (!registry->OpenKey(key, false)) continue;
        // A key without both identifying values is skipped without a message.
        if (!registry->ValueExists("DataIdent") || !registry->ValueExists("ChanKey")) continue;
        const TGlobChanRef ref = FindStoredGlobChan(registry->Ini(), registry->Section());
        if (!ref.Data) {
          ReportDroppedChannel(registry->Ini(), registry->Section(), "key " + key);
          continue;
        }
        if (AddGlobChan(ref.Data, ref.Channel)) LoadGlobChan(registry, ref.Channel);
      }
      GlobChansChanged();
    }
  } catch (...) {
    registry->OpenKey(path, false);
    throw;
  }
  registry->OpenKey(path, false);
}

// The same as LoadGlobChanIni, but it reads the registry's current key, which must already be the
// channel's subkey.
TGlobalChannel* TVisObj::LoadGlobChan(TRegistry* registry, TChannel* channel) {
  if (!registry || !registry->HasCurrentKey()) throw Exception("TVisObj.LoadGlobChan: registry nil or invalid key!");
  TGlobalChannel* glob_chan = glob_chan_list_ ? glob_chan_list_->FindChan(channel) : nullptr;
  if (glob_chan) glob_chan->LoadRegKey(registry->Ini(), registry->Section());
  GlobChanLoaded(glob_chan);
  return glob_chan;
}

// ---- TSizeVisObj ----

namespace {
// Title bar button size in pixels, shared by layout and placement.
constexpr int kBtnWidth = 17, kBtnHeight = 15;

// A borderless child panel that takes its colour and font from the object, aligned as given.
TVoPanel* NewBarPanel(TSizeVisObj* owner, TAlign align) {
  auto* p = new TVoPanel(owner);
  p->SetParent(owner);
  p->SetAlign(align);
  p->SetCaption("");
  p->SetBorderInner(TFrameStyleEx::fsNone);
  p->SetBorderOuter(TFrameStyleEx::fsNone);
  p->SetBevelWidth(0);
  p->SetBorderWidth(0);
  p->SetBorderSides(0);
  p->SetParentColor(true);
  p->SetParentFont(true);
  return p;
}
}  // namespace

void LoadButtonGlyph(TSpeedButton* button, const std::string& relative_file) {
  if (!button) return;
  // The file is looked up under ExePath without regard to case. A missing or unreadable file
  // leaves the button with an empty glyph.
  const std::string file = FindPathIgnoringCase(ExePath, relative_file);
  TBitmap strip;
  try {
    if (file.empty()) throw Exception("missing");
    strip.LoadFromFile(file);
  } catch (const std::exception&) {
    button->Glyph().SetSize(0, 0);
    return;
  }
  // The strip holds the normal and the disabled glyph side by side.
  const int w = strip.Width() / 2 > 0 ? strip.Width() / 2 : strip.Width();
  button->Glyph().SetSize(w, strip.Height());
  button->Glyph().Canvas().CopyRect(TRect{0, 0, w, strip.Height()}, strip.Canvas(), TRect{0, 0, w, strip.Height()});
  button->Glyph().SetTransparent(true);
  button->Invalidate();
}

TSizeVisObj::TSizeVisObj(TComponent* owner) : TVisObj(owner) {}

// The base part runs first. Its UpdateTitle call falls back to the panel caption, because the
// label does not exist yet.
void TSizeVisObj::AfterConstruction() {
  TVisObj::AfterConstruction();
  title_bar_ = NewBarPanel(this, TAlign::alTop);
  client_panel_ = NewBarPanel(this, TAlign::alClient);
  del_btn_ = new TSpeedButton(this);
  del_btn_->SetParent(title_bar_);
  LoadButtonGlyph(del_btn_, "Support/DeleteVo.bmp");
  del_btn_->SetHint(LoadResString("b_hint_DelVObj"));
  del_btn_->SetShowHint(true);
  del_btn_->OnClick = [this](TComponent* s) { DelBtnClick(s); };
  max_norm_btn_ = new TSpeedButton(this);
  max_norm_btn_->SetParent(title_bar_);
  max_norm_btn_->SetShowHint(true);
  max_norm_btn_->OnClick = [this](TComponent* s) { MaxNormBtnClick(s); };
  mask_btn_ = new TSpeedButton(this);
  mask_btn_->SetParent(title_bar_);
  LoadButtonGlyph(mask_btn_, "Support/MaskVo.bmp");
  mask_btn_->SetHint(LoadResString("b_hint_MaskObj"));
  mask_btn_->SetShowHint(true);
  mask_btn_->OnClick = [this](TComponent* s) { MaskBtnClick(s); };
  title_label_ = new TLabel(this);
  title_label_->SetParent(title_bar_);
  title_label_->SetAutoSize(false);
  title_label_->SetAlignment(TAlignment::taCenter);
  title_label_->Font().SetName("MS Sans Serif");
  title_label_->Font().SetSize(9);
  title_label_->Font().SetStyle(TFontStyles(TFontStyle::fsBold));
  // Clears the caption the base part set, since the label now shows the title.
  SetCaption("");
  const TVOOptions sizable = voExpandable | voMaskable | voMaximEnabled | voMaskEnabled;
  const TCntrVisib buttons = cvMaxNormBtnVisible | cvMaskBtnVisible | cvDelBtnVisible;
  // The sizing bits are added both to the defaults that LoadSets falls back to and to the current
  // flags.
  DefaultVOOptions = static_cast<TVOOptions>(DefaultVOOptions | sizable);
  DefaultCntrVisib = static_cast<TCntrVisib>(DefaultCntrVisib | buttons);
  SetVOOptions(static_cast<TVOOptions>(VOOptions() | sizable));
  SetCntrVisib(static_cast<TCntrVisib>(CntrVisib() | buttons));
  UpdateTitle();
  ArrangeTitleBar();
  UpdateButtons();
}

// One button toggles the state. It maximises when MaximEnabled is set, otherwise it restores when
// NormalEnabled is set. State 1 clears MaximEnabled and sets NormalEnabled, so the next click
// restores.
void TSizeVisObj::MaxNormBtnClick(TComponent*) {
  if (Has(VOOptions(), voMaximEnabled))
    SetState(1);
  else if (Has(VOOptions(), voNormalEnabled))
    SetState(0);
}

void TSizeVisObj::MaskBtnClick(TComponent*) {
  if (Has(VOOptions(), voMaskable)) SetState(2);
}

// Not checked against the options here; UpdateButtons keeps the button disabled when deleting is
// not allowed.
void TSizeVisObj::DelBtnClick(TComponent*) { DoDelete(true); }

void TSizeVisObj::ArrangeTitleBar() {
  if (BeingDestroyed() || !title_bar_) return;
  // e is the frame inset: 2, plus BevelWidth for each frame that is not fsNone, plus BorderWidth
  // when any side has a border. With the defaults (bevel 1, border 2) e is 6.
  int e = 2;
  if (BorderInner() != TFrameStyleEx::fsNone) e += BevelWidth();
  if (BorderOuter() != TFrameStyleEx::fsNone) e += BevelWidth();
  if (BorderSides() != 0) e += BorderWidth();
  const int top = e + 2;
  // Buttons are placed from right to left. With width 200 and e = 6, x starts at 192: delete sits
  // at 175, x becomes 173, maximise sits at 156, mask sits at 139, and x ends at 137.
  int x = title_bar_->Width() - e - 2;
  const TCntrVisib flags = CntrVisib();
  del_btn_->SetVisible(Has(flags, cvDelBtnVisible));
  if (del_btn_->Visible()) {
    del_btn_->SetBounds(x - kBtnWidth, top, kBtnWidth, kBtnHeight);
    x -= kBtnWidth + 2;
  }
  max_norm_btn_->SetVisible(Has(flags, cvMaxNormBtnVisible));
  if (max_norm_btn_->Visible()) {
    max_norm_btn_->SetBounds(x - kBtnWidth, top, kBtnWidth, kBtnHeight);
    x -= kBtnWidth;
  }
  mask_btn_->SetVisible(Has(flags, cvMaskBtnVisible));
  if (mask_btn_->Visible()) {
    mask_btn_->SetBounds(x - kBtnWidth, top, kBtnWidth, kBtnHeight);
    x -= kBtnWidth + 2;
  } else if (max_norm_btn_->Visible()) {
    x -= 2;
  }
  // The label fills what is left: with the numbers above it sits at 8 and is 129 wide, and it
  // never gets a negative width.
  title_label_->SetBounds(e + 2, e + 2, std::max(x - e - 2, 0), kBtnHeight);
  // With e = 6 the bar is 25 high.
  title_bar_->SetHeight(e + 19);
}

void TSizeVisObj::SetVOOptions(TVOOptions options) {
  const TVOOptions old = VOOptions();
  TVisObj::SetVOOptions(options);
  // Buttons are refreshed only when the options really changed.
  if (VOOptions() != old) UpdateButtons();
}

void TSizeVisObj::AdjustOptionsForState(TVOOptions& options, uint8_t state) {
  switch (state) {
    case 0:
      // Back in the normal state, maximise and mask come back according to the capabilities.
      // NormalEnabled is not cleared here, so after a restore both bits can be set, and
      // MaxNormBtnClick then maximises.
      if (Has(options, voExpandable)) options |= voMaximEnabled;
      if (Has(options, voMaskable)) options |= voMaskEnabled;
      break;
    case 1:
      // Maximised: maximise turns into restore, and mask stays available when Maskable is set.
      options = static_cast<TVOOptions>((options & ~voMaximEnabled) | voNormalEnabled);
      if (Has(options, voMaskable)) options |= voMaskEnabled;
      break;
    // Masked: neither maximise nor mask is offered.
    case 2: options = static_cast<TVOOptions>(options & ~(voMaximEnabled | voMaskEnabled)); break;
  }
}

// The title bar is laid out again only when visibility really changed.
void TSizeVisObj::SetCntrVisib(TCntrVisib flags) {
  const TCntrVisib old = CntrVisib();
  TVisObj::SetCntrVisib(flags);
  if (CntrVisib() != old) ArrangeTitleBar();
}

// Uses the label once it exists, and the panel caption before that.
void TSizeVisObj::UpdateTitle() {
  if (title_label_)
    title_label_->SetCaption(GetvobTitle());
  else
    TVisObj::UpdateTitle();
}

// The max/normal button's glyph and hint follow whichever of maximise or restore is enabled. The
// glyph file is read again on every call.
void TSizeVisObj::UpdateButtons() {
  if (BeingDestroyed()) return;
  TVisObj::UpdateButtons();
  if (!del_btn_) return;
  const TVOOptions o = VOOptions();
  del_btn_->SetEnabled(Has(o, voDelEnabled));
  if (Has(o, voMaximEnabled)) {
    LoadButtonGlyph(max_norm_btn_, "Support/MaximVo.bmp");
    max_norm_btn_->SetHint(LoadResString("b_hint_ObjMaxim"));
    max_norm_btn_->SetEnabled(true);
  } else if (Has(o, voNormalEnabled)) {
    LoadButtonGlyph(max_norm_btn_, "Support/NormalVo.bmp");
    max_norm_btn_->SetHint(LoadResString("b_hint_ObjNormal"));
    max_norm_btn_->SetEnabled(true);
  } else {
    // With neither enabled, the button shows a disabled maximise glyph.
    LoadButtonGlyph(max_norm_btn_, "Support/MaximVo.bmp");
    max_norm_btn_->SetHint(LoadResString("b_hint_ObjMaxim"));
    max_norm_btn_->SetEnabled(false);
  }
  mask_btn_->SetEnabled(Has(o, voMaskEnabled));
}

bool TSizeVisObj::HandleKey(uint16_t& key, TShiftState shift) {
  const bool ctrl = (shift & ssCtrl) != 0;
  // The main keyboard's plus and minus arrive only as the keys that typed "+" and "-" in the
  // user's keyboard layout, with whatever Shift that layout needs for them (on a US keyboard "+"
  // is Shift and "="): that is the key the user means, Shift or not.
  if (ctrl && Has(VOOptions(), voMaximEnabled) && (key == VK_ADD || key == VK_OEM_PLUS)) {
    SetState(1);
    return true;
  }
  // Ctrl with minus restores, when allowed.
  if (ctrl && Has(VOOptions(), voNormalEnabled) && (key == VK_SUBTRACT || key == VK_OEM_MINUS)) {
    SetState(0);
    return true;
  }
  // Other keys, Ctrl+P included, go to the base class.
  return TVisObj::HandleKey(key, shift);
}

void TSizeVisObj::UpdateLanguage() {
  TVisObj::UpdateLanguage();
  if (del_btn_) del_btn_->SetHint(LoadResString("b_hint_DelVObj"));
  if (mask_btn_) mask_btn_->SetHint(LoadResString("b_hint_MaskObj"));
  // Refreshes the max/normal hint, which depends on the current options.
  UpdateButtons();
}

void TSizeVisObj::SetBounds(int left, int top, int width, int height) {
  const int old_width = Width();
  TVisObj::SetBounds(left, top, width, height);
  // The buttons are anchored to the right edge, so only a width change needs a new layout.
  if (Width() != old_width) ArrangeTitleBar();
}

// ---- TDiagramVO ----

void TDiagramVO::LoadTitlePrefix() { AutoTitlePrefix = LoadResString("dvo_TitPrefix"); }
// Diagrams load their own title prefix and type description from resources.
std::string TDiagramVO::GetTypeDescr() const { return LoadResString("dvo_TypeDescr"); }

void TDiagramVO::StoreIniSection(TIniFile2* ini, const std::string& section) {
  TSizeVisObj::StoreIniSection(ini, section);
  // Adds Tag after the keys the base classes wrote.
  ini->WriteInteger(section, "Tag", static_cast<int32_t>(Tag));
}

}  // namespace qv
