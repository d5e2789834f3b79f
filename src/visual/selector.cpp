/*
 * Keeps one selected visualisation object for the program, holds the registries of visualisation
 * and monitor classes, and provides helpers for a class selection dialog and for copying menus.
 * The global pointers are set elsewhere; each destructor here sets its global back to null when it
 * points at the object being destroyed. A visualisation object reaches the selector through the
 * two handlers that RegisterVisObj installs: starting a selection calls SetSelObj, and
 * deregistering clears the selection. Each registry fills itself from its default class list when
 * it is constructed, so classes added to those lists later do not reach a registry that already
 * exists.
 */
#include "visual/selector.h"

#include "base/res_string.h"
#include "base/select_dlg.h"
#include "comm/process_window_service.h"
#include "platform/gui/menus.h"
#include "platform/rtl/string_list.h"
#include "visual/vis_obj.h"

namespace qv {

TSelector* Selector = nullptr;
TVOClassRegistry* VOClassRegistry = nullptr;
TMonitorClassReg* MonitorClassReg = nullptr;
// Read only by the registries' constructors, through RegisterDefaults.
std::vector<const TVisObjClass*> DefaultVisObjClasses;
std::vector<const TMonitorClass*> DefaultMonitorClasses;

// Each class descriptor points to its parent, giving the chain TDiagramVO, TSizeVisObj, TVisObj,
// then null. The description is a lambda, so its text is loaded each time it is asked for and
// follows the current language.
const TVisObjClass VisObjClass{"TVisObj", nullptr, [] { return LoadResString("vob_TypeDescr"); }, nullptr};
const TVisObjClass SizeVisObjClass{"TSizeVisObj", &VisObjClass, [] { return LoadResString("vob_TypeDescr"); }, nullptr};
const TVisObjClass DiagramVOClass{"TDiagramVO", &SizeVisObjClass, [] { return LoadResString("dvo_TypeDescr"); },
                                  nullptr};

// ---- TSelector ----

TSelector::~TSelector() {
  // Cleared first, so no listener is told about the change that clearing the selection makes while
  // the selector goes away.
  OnChange = nullptr;
  ClearSelection();
  if (Selector == this) Selector = nullptr;
}

void TSelector::SetSelObj(TComponent* sender) {
  // Without a global selector nothing is selected or deselected, even when this is called on a
  // selector object directly.
  if (!Selector) return;
  if (sender) {
    auto* vo = dynamic_cast<TVisObj*>(sender);
    if (!vo) throw Exception("Error in TSelector.SetSelObj: Sender is not a visualisation object!");
    // Choosing the object that is already selected neither re-selects it nor reports a change.
    if (vo == sel_obj_) return;
    if (sel_obj_) sel_obj_->SetvobSelected(false);
    sel_obj_ = vo;
    vo->SetvobSelected(true);
    DoChange();
  } else if (sel_obj_) {
    TVisObj* old = sel_obj_;
    // The pointer is cleared before the old object hears it lost the selection, so anything it
    // calls at that point sees no selection.
    sel_obj_ = nullptr;
    old->SetvobSelected(false);
    DoChange();
  }
}

void TSelector::RegisterVisObj(TVisObj* vo) {
  if (!vo) return;
  vo->OnStartSelect = [this](TComponent* s) { SetSelObj(s); };
  // Any deregistering object clears the selection, whichever object is selected.
  vo->OnDeregisterSel = [this](TComponent*) { ClearSelection(); };
}

void TSelector::DoChange() {
  if (OnChange) OnChange(nullptr);
}

// ---- registries ----

int RunClassSelectDlg(const std::string& caption, const std::string& text1, const std::string& text2,
                      const std::vector<std::string>& texts, int32_t& index) {
  // Without a dialog procedure this returns 2 at once and leaves index as it was.
  if (!SelectDlgProc) return 2;
  TStringList list;
  for (const std::string& t : texts) list.Add(t);
  index = -1;
  // The caption and first text are resource keys; an empty second key is passed on as an empty
  // text instead of being looked up.
  return SelectDlgProc(LoadResString(caption), LoadResString(text1), text2.empty() ? "" : LoadResString(text2), 2, list,
                       index);
}

TVOClassRegistry::TVOClassRegistry() : TClassRegistryOf<TVisObj>("TVOClassRegistry") { RegisterDefaults(); }
TVOClassRegistry::~TVOClassRegistry() {
  if (VOClassRegistry == this) VOClassRegistry = nullptr;
}
void TVOClassRegistry::RegisterDefaults() {
  for (const TVisObjClass* c : DefaultVisObjClasses) RegisterClass(c);
}

TMonitorClassReg::TMonitorClassReg() : TClassRegistryOf<TMonitorMan>("TMonitorClassReg") { RegisterDefaults(); }
TMonitorClassReg::~TMonitorClassReg() {
  if (MonitorClassReg == this) MonitorClassReg = nullptr;
}
void TMonitorClassReg::RegisterDefaults() {
  for (const TMonitorClass* c : DefaultMonitorClasses) RegisterClass(c);
}

// ---- menu routines ----

void SetMenuItemCount(TMenuItem* item, int count) {
  if (!item || count < 0) return;
  // Items are removed from the front, so the last ones remain: with 5 items and a count of 2, the
  // first three are deleted and the former fourth and fifth stay.
  while (item->Count() > count) {
    TMenuItem* first = item->Items(0);
    item->Remove(first);
    delete first;
  }
  while (item->Count() < count) item->Add(new TMenuItem(item->Owner()));
}

void CopyMenuItem(const TMenuItem* source, TMenuItem* dest) {
  if (!source || !dest) return;
  dest->SetCaption(source->Caption());
  dest->SetChecked(source->Checked());
  dest->SetEnabled(source->Enabled());
  dest->SetGroupIndex(source->GroupIndex());
  dest->SetVisible(source->Visible());
  // The handler is copied, so both items run the same click.
  dest->OnClick = source->OnClick;
  dest->SetRadioItem(source->RadioItem());
  dest->SetBreak(source->Break());
}

void CopyMenuItems(TMenuItem* dest, const TMenuItem* source, int from_index, int to_index) {
  if (!dest || !source) throw Exception("Error in : DestMenu or SourceMenu = nil");
  // The menu bar is built again once for the whole copy, not for each entry.
  TMenuUpdate update(dest->Menu());
  // The range is inclusive and clamped to the source: with 4 source items, from -1 to 10 becomes 0
  // to 3 and the destination gets 4 items. An empty source or an inverted range empties the
  // destination.
  from_index = std::max(from_index, 0);
  if (to_index >= source->Count()) to_index = source->Count() - 1;
  if (source->Count() == 0 || to_index < from_index) {
    SetMenuItemCount(dest, 0);
    return;
  }
  // The destination is resized first, so its item i can take source item from_index + i.
  SetMenuItemCount(dest, to_index - from_index + 1);
  for (int i = 0; i <= to_index - from_index; ++i) CopyMenuItem(source->Items(from_index + i), dest->Items(i));
}

}  // namespace qv
