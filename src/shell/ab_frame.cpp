/*
 * Builds the backup page's controls in code at fixed positions: three group boxes stacked on the
 * left, a row of four buttons under them, and the read-only saved-files memo to their right.
 * Arrange stretches the memo on each resize. Captions come from resource strings in
 * UpdateLanguage, called once at construction and again when the language changes. The minute
 * timer is created disabled; the page that owns the frame wires its events and starts it.
 */
#include "shell/ab_frame.h"

#include <algorithm>

#include "base/res_string.h"
#include "controls/sty_list_box.h"
#include "controls/sty_spin_edit.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"

namespace qv {

namespace {
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;
// The four buttons below the groups take their width.
constexpr int kGroupWidth = 4 * kButtonWidth + 3 * kButtonGap;
constexpr int kEditHeight = 21;
// With the values above this is 8 + 324 + 16 = 348, leaving a 16 pixel gap between the groups'
// right edge at 332 and the memo.
constexpr int kListLeft = kMargin + kGroupWidth + 16;
constexpr int kMinuteMs = 60000;

// Creates a control of type T owned by owner, placed inside parent, with the given name and bounds
// in parent's client coordinates.
template <class T>
T* Make(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width, int height) {
  T* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}
}  // namespace

TAbFrame::TAbFrame(TComponent* owner) : TCustomPanel(owner) {
  SetName("AbFrame");
  SetBevelOuter(TPanelBevel::bvNone);
  SetCaption("");

  ExtensionGroup = Make<TGroupBox>(this, this, "ExtensionGroup", kMargin, kMargin, kGroupWidth, 178);
  EnterExtLabel = Make<TLabel>(ExtensionGroup, this, "EnterExtLabel", 12, 22, 240, 17);
  ExtensionEdit = Make<TEdit>(ExtensionGroup, this, "ExtensionEdit", 12, 40, 64, kEditHeight);
  // Three characters fit the stored format, where each extension is a dot and at most three
  // characters.
  ExtensionEdit->SetMaxLength(3);
  AddBtn =
      Make<TButton>(ExtensionGroup, this, "AddBtn", kGroupWidth - 12 - kButtonWidth, 38, kButtonWidth, kButtonHeight);
  DelExtLabel = Make<TLabel>(ExtensionGroup, this, "DelExtLabel", 12, 72, 240, 17);
  // A width of 324 - 32 - 75 = 217 ends the list at 229, eight pixels left of the Delete button at
  // 237.
  ExtensionList = Make<TStyListBox>(ExtensionGroup, this, "ExtensionList", 12, 90, kGroupWidth - 32 - kButtonWidth, 78);
  ExtensionList->SetMultiSelect(true);
  ExtensionList->SetSorted(true);
  DeleteBtn = Make<TButton>(ExtensionGroup, this, "DeleteBtn", kGroupWidth - 12 - kButtonWidth, 90, kButtonWidth,
                            kButtonHeight);

  // The groups stack with 8 pixel gaps: extensions 8 to 186, interval 194 to 248, folder 256 to
  // 310; the buttons start at 322.
  IntervalGroup = Make<TGroupBox>(this, this, "IntervalGroup", kMargin, 194, kGroupWidth, 54);
  IntervalEdit = Make<TStySpinEdit>(IntervalGroup, this, "IntervalEdit", 12, 22, 64, kEditHeight);
  IntervalEdit->SetIntegersOnly(true);
  IntervalEdit->SetMin(MinInterval);
  IntervalEdit->SetMax(MaxInterval);
  IntervalEdit->SetAllowKeyEdit(true);
  IntervalEdit->SetIntValue(MinInterval);
  MinuteLabel = Make<TLabel>(IntervalGroup, this, "MinuteLabel", 84, 25, 160, 17);

  DestRootGroup = Make<TGroupBox>(this, this, "DestRootGroup", kMargin, 256, kGroupWidth, 54);
  DestRootEdit = Make<TEdit>(DestRootGroup, this, "DestRootEdit", 12, 22, kGroupWidth - 24, kEditHeight);

  const int top = 322;
  int left = kMargin;
  // Help last: it is hidden while no help files are installed.
  for (auto [slot, name] : {std::pair{&AcceptBtn, "AcceptBtn"}, std::pair{&UndoBtn, "UndoBtn"},
                            std::pair{&StopBtn, "StopBtn"}, std::pair{&HelpBtn, "HelpBtn"}}) {
    *slot = Make<TButton>(this, this, name, left, top, kButtonWidth, kButtonHeight);
    // The buttons land at left 8, 91, 174 and 257, so the last ends at 332, the groups' right
    // edge.
    left += kButtonWidth + kButtonGap;
  }
  // Accept stays disabled until an edit is made.
  AcceptBtn->SetEnabled(false);
  HelpBtn->SetVisible(false);

  SavedFilesLabel = Make<TLabel>(this, this, "SavedFilesLabel", kListLeft, kMargin + 6, 240, 17);
  SavedFileM = Make<TMemo>(this, this, "SavedFileM", kListLeft, kMargin + 26, 300, 300);
  SavedFileM->SetReadOnly(true);

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetEnabled(false);
  Timer1->SetInterval(kMinuteMs);

  OnResize = [this](TComponent*) { Arrange(); };
  UpdateLanguage();
}

void TAbFrame::UpdateLanguage() {
  ExtensionGroup->SetCaption(LoadResString("abf_Extension"));
  EnterExtLabel->SetCaption(LoadResString("abf_EnterExt"));
  DelExtLabel->SetCaption(LoadResString("abf_DelExt"));
  AddBtn->SetCaption(LoadResString("abf_Add"));
  DeleteBtn->SetCaption(LoadResString("abf_Delete"));
  IntervalGroup->SetCaption(LoadResString("abf_ScanInt"));
  MinuteLabel->SetCaption(LoadResString("abf_Minute"));
  DestRootGroup->SetCaption(LoadResString("abf_DestRoot"));
  // The page shows under the main window's menu bar, whose letters its buttons leave alone: Add
  // gives D up to the Device menu and takes A, so Accept has a text of its own.
  AcceptBtn->SetCaption(LoadResString("abf_Accept"));
  UndoBtn->SetCaption(LoadResString("b_&Undo"));
  HelpBtn->SetCaption(LoadResString("b_&Help"));
  StopBtn->SetCaption(LoadResString("abf_Stop"));
  SavedFilesLabel->SetCaption(LoadResString("abf_SavedFiles"));
}

void TAbFrame::Arrange() {
  // The memo keeps its left and top and takes the rest of the client area less the margin, never
  // under 120 by 60; a client 800 wide gives 800 - 348 - 8 = 444.
  const int width = std::max(ClientWidth() - kListLeft - kMargin, 120);
  const int height = std::max(ClientHeight() - SavedFileM->Top() - kMargin, 60);
  SavedFileM->SetBounds(kListLeft, SavedFileM->Top(), width, height);
}

}  // namespace qv
