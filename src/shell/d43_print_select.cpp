/*
 * Builds the print-choice dialog: a radio group of the seven choices in kItems, starting on the
 * first, with OK and Cancel below it. Each caption is bound to its key through TTextKeys.
 * PrintSelectDialog creates the dialog on first call with Application as owner, and the destructor
 * clears d43_PrintSelect.
 */
#include "shell/d43_print_select.h"

#include <iterator>
#include <string>
#include <vector>

#include "base/archive_hooks.h"
#include "base/forms/text_keys.h"
#include "shell/dialog_parts.h"

namespace qv {

Td43_PrintSelect* d43_PrintSelect = nullptr;

namespace {
constexpr const char* kItems[] = {
    "d43_SelectCurrentDiagr",      "d43_SelectAllDiagr", "d43_SelectAllDiagr4pp", "d43_SelectAllDiagrAllMon",
    "d43_SelectAllDiagrAllMon4pp", "d43_SelectDiagrams", "d43_SelectDiagrams4pp",
};
}  // namespace

Td43_PrintSelect::Td43_PrintSelect(TComponent* owner) : TForm(owner) {
  // Kept for the program's whole run: its texts are bound to their keys, so that they follow
  // each switch of the language.
  auto* keys = new TTextKeys(this);
  SetPosition(TPosition::poOwnerFormCenter);
  keys->Caption(this, "d43_PrintSelect");
  NoteActivityOnMouse(this);
  SelectGroup = new TRadioGroup(this);
  SelectGroup->SetParent(this);
  keys->Caption(SelectGroup, "d43_SelectGroup");
  // The items start as empty strings and get their texts from the keys, one radio button per entry
  // of kItems.
  SelectGroup->SetItems(std::vector<std::string>(std::size(kItems)));
  for (size_t i = 0; i < std::size(kItems); ++i) keys->Caption(SelectGroup->Button(static_cast<int>(i)), kItems[i]);
  SelectGroup->SetItemIndex(0);
  // 24 + 7 * 22 gives a 22-pixel row to each of the seven items below the caption.
  SelectGroup->SetBounds(10, 8, 330, 24 + 7 * 22);
  SelectGroup->OnClick = [](TComponent*) { NoteUserActivity(); };
  NoteActivityOnMouse(SelectGroup);
  OKBtn = MakeDlgButton(this, "b_&OK", mrOk);
  keys->Caption(OKBtn, "b_&OK");
  OKBtn->SetDefault(true);
  CancelBtn = MakeDlgButton(this, "&Cancel", mrCancel);
  keys->Caption(CancelBtn, "&Cancel");
  CancelBtn->SetCancel(true);
  const int top = SelectGroup->Top() + SelectGroup->Height() + 12;
  // Right-aligns OK and Cancel in the 350-pixel form: the left edge is 350 - 10 - 150 - 8 = 182,
  // so Cancel ends at 340.
  PlaceDlgButtons(350 - 10 - 2 * DlgButtonWidth - DlgButtonGap, top, {OKBtn, CancelBtn});
  SetBounds(0, 0, 350, top + DlgButtonHeight + 10);
}

Td43_PrintSelect::~Td43_PrintSelect() {
  if (d43_PrintSelect == this) d43_PrintSelect = nullptr;
}

Td43_PrintSelect* PrintSelectDialog() {
  if (!d43_PrintSelect) d43_PrintSelect = new Td43_PrintSelect(Application);
  return d43_PrintSelect;
}

}  // namespace qv
