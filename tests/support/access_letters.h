#pragma once
// Access letters that two captions of one menu or of one dialog share, or a window's control and
// its menu bar, collected from the menus and the controls that show them.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "controls/sty_tool_button.h"
#include "platform/gui/controls.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/grids.h"
#include "platform/gui/list_ctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/rich_edit.h"
#include "platform/gui/std_ctrls.h"
#include "letter_clashes.h"

namespace qv::test {

// Clashes within each menu of the tree, sub-menus each on their own. Hidden items count too: the
// program shows them in other states.
inline void AddMenuLetterClashes(const TMenuItem* menu, const std::string& path, std::vector<std::string>& clashes) {
  std::vector<std::string> captions;
  for (int i = 0; i < menu->Count(); ++i) captions.push_back(menu->Items(i)->Caption());
  AddLetterClashes(captions, path, clashes);
  for (int i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Count() > 0)
      AddMenuLetterClashes(menu->Items(i), path + " > " + menu->Items(i)->Caption(), clashes);
}

// The captions with access letters that a control and its children show: buttons, check boxes,
// radio buttons, group boxes, labels that show their "&", tool buttons that show their caption,
// the tabs of a tab row. What users type into (edits, lists, grids) is no caption. The pages of a notebook are shown one at a time:
// each page's captions go to `pages`, together with those around the notebook. Without
// `hidden_too` the children hidden now are left out (the pages of a notebook all count).
inline void CollectCaptions(const TControl* control, std::vector<std::string>& captions,
                            std::vector<std::vector<std::string>>& pages, bool hidden_too = true) {
  if (dynamic_cast<const TEdit*>(control) || dynamic_cast<const TMemo*>(control) ||
      dynamic_cast<const TComboBox*>(control) || dynamic_cast<const TCustomComboBox*>(control) ||
      dynamic_cast<const TListBox*>(control) || dynamic_cast<const TCustomListBox*>(control) ||
      dynamic_cast<const TRichEdit*>(control) || dynamic_cast<const TStringGrid*>(control) ||
      dynamic_cast<const TDateTimePicker*>(control))
    return;
  const auto* label = dynamic_cast<const TCustomLabel*>(control);
  const auto* tool = dynamic_cast<const TStyToolButton*>(control);
  if (!dynamic_cast<const TForm*>(control) && (!label || label->ShowAccelChar()) && (!tool || tool->ShowCaption()))
    captions.push_back(control->Caption());
  if (const auto* tabs = dynamic_cast<const TTabSet*>(control))
    for (int i = 0; i < tabs->TabCount(); ++i) captions.push_back(tabs->Tab(i));
  const auto* parent = dynamic_cast<const TWinControl*>(control);
  if (!parent) return;
  if (const auto* book = dynamic_cast<const TNotebook*>(control)) {
    for (int i = 0; i < book->PageCount(); ++i) {
      std::vector<std::string> page;
      std::vector<std::vector<std::string>> inner;
      CollectCaptions(book->Page(i), page, inner, hidden_too);
      pages.push_back(page);
      for (auto& p : inner) {
        p.insert(p.end(), page.begin(), page.end());
        pages.push_back(p);
      }
    }
    return;
  }
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (hidden_too || parent->Controls(i)->Visible()) CollectCaptions(parent->Controls(i), captions, pages, hidden_too);
}

// Clashes among the captions a form shows at one time.
inline void AddFormLetterClashes(const TForm* form, const std::string& where, std::vector<std::string>& clashes) {
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> pages;
  CollectCaptions(form, captions, pages);
  AddLetterClashes(captions, where, clashes);
  // A clash among the captions around the notebook is told once, above.
  const auto around = LetterClashes(captions);
  for (size_t i = 0; i < pages.size(); ++i) {
    std::vector<std::string> shown = captions;
    shown.insert(shown.end(), pages[i].begin(), pages[i].end());
    for (const auto& [a, b] : LetterClashes(shown))
      if (std::find(around.begin(), around.end(), std::pair(a, b)) == around.end())
        clashes.push_back(where + " page " + std::to_string(i + 1) + ": \"" + a + "\" and \"" + b + "\"");
  }
}

// Captions of a window that share their letter with a menu of its menu bar: the window's controls
// take Alt and their letter first, so that menu would no longer open from the keyboard while the
// control shows. Each page of a notebook counts, as any of them may be the one shown; a hidden
// control takes no letter (a Help button while no help is installed).
inline void AddMenuBarLetterClashes(const TForm* form, const TMenu* bar, const std::string& where,
                                    std::vector<std::string>& clashes) {
  std::map<std::string, std::string> menus;
  for (int i = 0; i < bar->Items()->Count(); ++i) {
    const std::string& caption = bar->Items()->Items(i)->Caption();
    if (!AccessLetter(caption).empty()) menus.emplace(AccessLetter(caption), caption);
  }
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> pages;
  CollectCaptions(form, captions, pages, false);
  for (const auto& page : pages) captions.insert(captions.end(), page.begin(), page.end());
  std::set<std::string> told;
  for (const std::string& caption : captions) {
    const auto menu = menus.find(AccessLetter(caption));
    if (menu != menus.end() && told.insert(caption).second)
      clashes.push_back(where + ": \"" + caption + "\" and the menu \"" + menu->second + "\"");
  }
}

}  // namespace qv::test
