// The styled controls answer the access letter their caption shows, typed with Alt from a field
// of the form, or plainly on a styled button.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/sty_label.h"
#include "controls/sty_panel.h"
#include "controls/sty_radio_group.h"
#include "controls/sty_tool_button.h"
#include "controls/sty_toolbar.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

template <class T>
T* Add(TWinControl* parent, const std::string& caption, int left, int top, int width = 90, int height = 21) {
  auto* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  c->SetCaption(caption);
  return c;
}

struct StyledForm {
  StyledForm() : form(nullptr) {
    form.SetBounds(40, 40, 420, 300);
    auto* bar = new TStyToolbar(&form);
    bar->SetParent(&form);
    bar->SetAlign(TAlign::alTop);
    const auto tool = [&](const std::string& caption, bool shown, int& clicks) {
      auto* b = new TStyToolButton(&form);
      b->SetParent(bar);
      b->SetCaption(caption);
      b->SetShowCaption(shown);
      b->OnClick = [&clicks](TComponent*) { ++clicks; };
      return b;
    };
    tool("&Save", true, saves);
    // A caption the button does not show has no letter to take; nor has a disabled button.
    tool("&Print", false, prints);
    tool("&Undo", true, undos)->SetEnabled(false);
    field = Add<TEdit>(&form, "", 10, 40);
    title_label = Add<TStyLabel>(&form, "&Title:", 10, 70);
    title = Add<TEdit>(&form, "", 100, 70);
    title_label->SetFocusControl(title);
    box = Add<TStyGroupBox>(&form, "&Box", 10, 100, 180, 60);
    in_box = Add<TEdit>(box, "", 10, 25);
    choice = Add<TStyRadioGroup>(&form, "&Choice", 200, 100, 180, 90);
    choice->AddItem("&Morning");
    choice->AddItem("&Evening");
    choice->SetItemIndex(0);
    choice->OnClick = [this](TComponent*) { ++choices; };
    form.Show();
  }
  TForm form;
  TEdit* field;
  TStyLabel* title_label;
  TEdit* title;
  TStyGroupBox* box;
  TEdit* in_box;
  TStyRadioGroup* choice;
  int saves = 0, prints = 0, undos = 0, choices = 0;
};

TEST(StyAccessKeys, AltAndTheLetterActsOnTheStyledControlThatShowsIt) {
  StyledForm f;
  const struct {
    char letter;
    std::function<bool()> acted;
  } cases[] = {
      {'S', [&] { return f.saves == 1; }},
      {'T', [&] { return f.title->Focused(); }},
      {'B', [&] { return f.in_box->Focused(); }},
      // The group's letter goes to its checked button, an item's letter checks that item.
      {'C', [&] { return f.choice->GetButton(0)->Focused() && f.choice->ItemIndex() == 0; }},
      {'E', [&] { return f.choice->ItemIndex() == 1 && f.choices == 1; }},
      {'P', [&] { return f.prints == 0; }},
      {'U', [&] { return f.undos == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    UserClick(f.field);
    ASSERT_TRUE(f.field->Focused());
    UserKey(static_cast<uint16_t>(c.letter), ssAlt);
    EXPECT_TRUE(c.acted());
    EXPECT_EQ(f.field->Text(), "");
  }
}

// A styled radio button takes no typing: a letter typed on it is an access letter.
TEST(StyAccessKeys, APlainLetterOnAStyledButtonIsAnAccessLetter) {
  StyledForm f;
  TStyGroupButton* morning = f.choice->GetButton(0);
  UserClick(morning);
  ASSERT_TRUE(morning->Focused());
  UserType("e");
  EXPECT_EQ(f.choice->ItemIndex(), 1);
  UserType("s");
  EXPECT_EQ(f.saves, 1);
}

}  // namespace
}  // namespace qv
