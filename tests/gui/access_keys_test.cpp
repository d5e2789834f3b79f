// Access letters: Alt and the letter a caption shows act on that control from anywhere in its
// form, and so does the plain letter on a control that takes no typing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

template <class T>
T* Add(TWinControl* parent, const std::string& caption, int left, int top, int width = 80, int height = 21) {
  auto* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  c->SetCaption(caption);
  return c;
}

// A form with a control of each kind that shows an access letter, a field to type into, and a
// menu bar.
struct AccessForm {
  AccessForm() : form(nullptr) {
    form.SetBounds(40, 40, 420, 330);
    auto* menu = new TMainMenu(&form);
    for (const char* caption : {"&File", "&View"}) {
      auto* top = new TMenuItem(&form);
      top->SetCaption(caption);
      menu->Items()->Add(top);
      auto* open = new TMenuItem(&form);
      open->SetCaption(std::string(caption) + " &open");
      open->OnClick = [this, caption](TComponent*) { chosen = caption; };
      top->Add(open);
    }
    form.SetMenu(menu);
    field = Add<TEdit>(&form, "", 10, 10);
    name_label = Add<TLabel>(&form, "&Name:", 10, 40);
    name = Add<TEdit>(&form, "", 80, 40);
    name_label->SetFocusControl(name);
    read = Add<TSpeedButton>(&form, "&Read", 10, 70);
    read->OnClick = [this](TComponent*) { ++reads; };
    verify = Add<TSpeedButton>(&form, "&Verify", 100, 70);
    verify->OnClick = [this](TComponent*) { ++verifies; };
    cellar = Add<TCheckBox>(&form, "&Cellar", 10, 100);
    attic = Add<TRadioButton>(&form, "&Attic", 100, 100);
    Add<TRadioButton>(&form, "Roof", 200, 100);
    group = Add<TGroupBox>(&form, "&Group", 10, 130, 200, 60);
    in_group = Add<TEdit>(group, "", 10, 20);
    tabs = Add<TTabSet>(&form, "", 10, 200, 200, 21);
    tabs->InsertTab(0, "Da&y");
    tabs->InsertTab(1, "&Week");
    tabs->OnClick = [this](TComponent*) { ++tab_clicks; };
    // What is hidden or disabled takes no letter, and the menu bar's letter is then the menu's.
    auto* hidden = Add<TPanel>(&form, "", 220, 130, 150, 60);
    hidden_button = Add<TSpeedButton>(hidden, "&Hide", 10, 10);
    hidden_button->OnClick = [this](TComponent*) { ++reads; };
    hidden->SetVisible(false);
    fetch = Add<TButton>(&form, "&Fetch", 220, 200);
    fetch->SetEnabled(false);
    fetch->OnClick = [this](TComponent*) { ++reads; };
    ok = Add<TButton>(&form, "&OK", 10, 240);
    ok->OnClick = [this](TComponent*) { ++oks; };
    form.Show();
  }

  TForm form;
  TEdit* field;
  TLabel* name_label;
  TEdit* name;
  TSpeedButton* read;
  TSpeedButton* verify;
  TCheckBox* cellar;
  TRadioButton* attic;
  TGroupBox* group;
  TEdit* in_group;
  TTabSet* tabs;
  TSpeedButton* hidden_button;
  TButton* fetch;
  TButton* ok;
  int reads = 0, verifies = 0, oks = 0, tab_clicks = 0;
  std::string chosen;
};

TEST(AccessKeys, TheLetterIsTheCharacterAfterTheMark) {
  const struct {
    uint32_t ch;
    const char* caption;
    bool accel;
  } cases[] = {
      {'o', "&OK", true},
      {'O', "&ok", true},
      {'k', "&OK", false},
      {'s', "Save &as", false},
      {'a', "Save &as", true},
      {'&', "Fish && &chips", false},
      {'c', "Fish && &chips", true},
      {'x', "No mark", false},
      {'x', "Mark at the end&", false},
      {0xFC, "&Übernehmen", true},
      {0xDC, "Z&ürich", true},
      {'U', "&Übernehmen", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAccel(c.ch, c.caption), c.accel) << c.caption << " " << c.ch;
}

TEST(AccessKeys, AltAndTheLetterActsOnTheControlThatShowsIt) {
  AccessForm f;
  const struct {
    char letter;
    std::function<bool()> acted;
  } cases[] = {
      {'R', [&] { return f.reads == 1; }},
      {'N', [&] { return f.name->Focused(); }},
      {'C', [&] { return f.cellar->Checked() && f.cellar->Focused(); }},
      {'A', [&] { return f.attic->Checked(); }},
      {'G', [&] { return f.in_group->Focused(); }},
      {'W', [&] { return f.tabs->TabIndex() == 1 && f.tab_clicks == 1; }},
      {'O', [&] { return f.oks == 1; }},
      // The control's letter comes before the menu bar's.
      {'V', [&] { return f.verifies == 1 && f.chosen.empty(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    UserClick(f.field);
    ASSERT_TRUE(f.field->Focused());
    UserKey(static_cast<uint16_t>(c.letter), ssAlt);
    EXPECT_TRUE(c.acted());
    // A letter that a control took is no typing.
    EXPECT_EQ(f.field->Text(), "");
  }
}

TEST(AccessKeys, HiddenAndDisabledControlsTakeNoLetterAndTheMenuBarKeepsItsOwn) {
  AccessForm f;
  UserClick(f.field);
  for (const char letter : {'H', 'X'}) UserKey(static_cast<uint16_t>(letter), ssAlt);
  EXPECT_EQ(f.reads, 0);
  // A letter that nothing took is no typing either.
  EXPECT_EQ(f.field->Text(), "");
  EXPECT_TRUE(f.field->Focused());
  // The disabled button's letter is the menu bar's.
  UserKey('F', ssAlt);
  EXPECT_TRUE(UserChoosePopupItem("&File &open"));
  EXPECT_EQ(f.chosen, "&File");
  EXPECT_EQ(f.reads, 0);
}

// On a button, which takes no typing, the plain letter acts as with Alt; in a field it is typed.
TEST(AccessKeys, APlainLetterOnAButtonIsAnAccessLetter) {
  AccessForm f;
  UserClick(f.attic);
  ASSERT_TRUE(f.attic->Focused());
  UserType("r");
  EXPECT_EQ(f.reads, 1);
  UserType("c");
  EXPECT_TRUE(f.cellar->Checked());
  UserClick(f.field);
  UserType("rc");
  EXPECT_EQ(f.field->Text(), "rc");
  EXPECT_EQ(f.reads, 1);
  EXPECT_TRUE(f.cellar->Checked());
}

}  // namespace
}  // namespace qv
