#pragma once
// Access letters ("&" in a caption, Alt+letter for the user) that two captions of one menu or of
// one dialog share: the user's key would pick the wrong one, or only ever the first.
#include <algorithm>
#include <cctype>
#include <map>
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

namespace qv::test {

// The caption's access letter, a whole UTF-8 character in lower case; empty without one ("&&"
// stands for an "&" itself).
inline std::string AccessLetter(const std::string& caption) {
  for (size_t p = 0; p + 1 < caption.size(); ++p) {
    if (caption[p] != '&') continue;
    if (caption[p + 1] == '&') {
      ++p;
      continue;
    }
    size_t n = 1;
    while (p + 1 + n < caption.size() && (static_cast<unsigned char>(caption[p + 1 + n]) & 0xC0) == 0x80) ++n;
    std::string letter = caption.substr(p + 1, n);
    if (n == 1) letter[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(letter[0])));
    if (letter == "Ä") letter = "ä";
    if (letter == "Ö") letter = "ö";
    if (letter == "Ü") letter = "ü";
    return letter;
  }
  return "";
}

// The pairs of captions among these that share a letter.
inline std::vector<std::pair<std::string, std::string>> LetterClashes(const std::vector<std::string>& captions) {
  std::vector<std::pair<std::string, std::string>> clashes;
  std::map<std::string, std::string> seen;
  for (const std::string& c : captions) {
    const std::string letter = AccessLetter(c);
    if (letter.empty()) continue;
    auto [at, fresh] = seen.emplace(letter, c);
    if (!fresh) clashes.emplace_back(at->second, c);
  }
  return clashes;
}

inline void AddLetterClashes(const std::vector<std::string>& captions, const std::string& where,
                             std::vector<std::string>& clashes) {
  for (const auto& [a, b] : LetterClashes(captions)) clashes.push_back(where + ": \"" + a + "\" and \"" + b + "\"");
}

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
// each page's captions go to `pages`, together with those around the notebook.
inline void CollectCaptions(const TControl* control, std::vector<std::string>& captions,
                            std::vector<std::vector<std::string>>& pages) {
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
      CollectCaptions(book->Page(i), page, inner);
      pages.push_back(page);
      for (auto& p : inner) {
        p.insert(p.end(), page.begin(), page.end());
        pages.push_back(p);
      }
    }
    return;
  }
  for (int i = 0; i < parent->ControlCount(); ++i) CollectCaptions(parent->Controls(i), captions, pages);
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

inline std::string ClashLines(const std::vector<std::string>& clashes) {
  std::string all;
  for (const std::string& clash : clashes) all += "\n  " + clash;
  return all;
}

}  // namespace qv::test
