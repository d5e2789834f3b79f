#include "shell/d20_select_dlg.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/archive_hooks.h"
#include "controls/sty_combo_box.h"
#include "controls/sty_list_box.h"
#include "controls/sty_radio_group.h"
#include "platform/gui/user_input.h"
#include "support/list_clicks.h"

namespace qv {
namespace {

// Runs StartD20SelectDlg; `user` acts on the shown dialog from the main loop's idle pass.
int RunDialog(uint8_t style, TStringList& list, int32_t& index, const std::function<void(TD20_SelectDlg&)>& user,
              const std::string& text1 = "Pick one", const std::string& text2 = "") {
  InitializeGui();
  bool acted = false;
  Application->OnIdle = [&](TComponent*, bool& done) {
    done = true;
    if (acted || !D20_SelectDlg || !D20_SelectDlg->Modal()) return;
    acted = true;
    Application->ProcessMessages();  // the shown dialog takes the focus, as the user finds it
    user(*D20_SelectDlg);
    // A user's step that failed must not leave the test waiting on the open dialog.
    if (D20_SelectDlg->ModalResult() == mrNone) {
      ADD_FAILURE() << "the dialog is still open";
      D20_SelectDlg->SetModalResult(mrAbort);
    }
  };
  const int result = StartD20SelectDlg("Caption", text1, text2, style, list, index);
  Application->OnIdle = nullptr;
  return result;
}

TStringList Choices(std::initializer_list<const char*> texts) {
  TStringList list;
  for (const char* t : texts) list.Add(t);
  return list;
}

// The choice the control shows as chosen.
int ShownChoice(TD20_SelectDlg& dlg) {
  TWinControl* c = dlg.ChoiceControl();
  if (auto* combo = dynamic_cast<TStyComboBox*>(c)) return combo->ItemIndex();
  if (auto* list = dynamic_cast<TStyListBox*>(c)) return list->ItemIndex();
  if (auto* group = dynamic_cast<TStyRadioGroup*>(c)) return group->ItemIndex();
  return -2;
}

// Picks a choice with the mouse, as a user does: a list entry, a radio button, or an entry of the
// combo box's list, which a click on the box drops. With Ctrl a list entry joins the others.
void ClickChoice(TD20_SelectDlg& dlg, int index, TShiftState shift = 0) {
  TWinControl* c = dlg.ChoiceControl();
  if (auto* group = dynamic_cast<TStyRadioGroup*>(c)) {
    UserClick(group->GetButton(index));
  } else if (auto* combo = dynamic_cast<TStyComboBox*>(c)) {
    UserClick(combo);
    ASSERT_NE(combo->DropList(), nullptr) << "the click drops the list";
    Application->ProcessMessages();  // the user clicks into the list once it is shown
    EXPECT_TRUE(test::ClickListEntry(combo->DropList(), index));
    Application->ProcessMessages();  // the closed list goes once its click is over
    EXPECT_FALSE(combo->DroppedDown());
  } else if (auto* list = dynamic_cast<TStyListBox*>(c)) {
    EXPECT_TRUE(test::ClickListEntry(list, index, shift));
  } else {
    ADD_FAILURE() << "no choice control of a known kind: " << c->ClassName();
  }
}

TEST(SelectDialog, PickAndConfirmInEveryStyle) {
  for (uint8_t style : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(style));
    TArchiveStandIns archive;
    TStringList list = Choices({"DL001 Cellar", "DL002 Attic", "DL003 Garage"});
    int32_t index = -1;
    const int result = RunDialog(style, list, index, [](TD20_SelectDlg& dlg) {
      EXPECT_EQ(dlg.Text(), "Caption");
      EXPECT_EQ(dlg.ItemCount(), 3);
      EXPECT_FALSE(dlg.OKBtn->Enabled());
      EXPECT_TRUE(dlg.CancelBtn->Default());
      ClickChoice(dlg, 2);
      ClickChoice(dlg, 1);
      EXPECT_EQ(dlg.SelIndex(), 1);
      EXPECT_TRUE(dlg.OKBtn->Enabled());
      EXPECT_TRUE(dlg.OKBtn->Default());
      EXPECT_FALSE(dlg.CancelBtn->Default());
      UserClick(dlg.OKBtn);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(index, 1);
    EXPECT_GE(archive.UserActivity, 1);
  }
}

// The choices stand in the styled controls: a drop-down list of 8 rows, owner-drawn list boxes
// (one with multiple selection) and a radio group, all with rows 13 pixels high.
TEST(SelectDialog, EachStyleHasItsStyledControl) {
  struct Case {
    uint8_t style;
    const char* kind;
    bool multi;
  } cases[] = {{0, "TStyComboBox", false},
               {1, "TStyListBox", false},
               {2, "TStyRadioGroup", false},
               {3, "TStyListBox", true},
               {9, "TStyListBox", false}};  // an unknown style is the list box
  InitializeGui();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    TD20_SelectDlg dlg(nullptr);
    dlg.SetStyle(c.style);
    TWinControl* control = dlg.ChoiceControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->ClassName(), c.kind);
    EXPECT_EQ(control->Parent(), &dlg);
    if (auto* combo = dynamic_cast<TStyComboBox*>(control)) {
      EXPECT_EQ(combo->Style(), TComboBoxStyle2::csOwnerDrawFixed) << "a list without an edit part";
      EXPECT_EQ(combo->DropDownCount(), 8);
      EXPECT_EQ(combo->ItemHeight(), 13);
    } else if (auto* list = dynamic_cast<TStyListBox*>(control)) {
      EXPECT_EQ(list->Style(), TListBoxStyle::lbOwnerDrawFixed);
      EXPECT_EQ(list->ItemHeight(), 13);
      EXPECT_EQ(list->MultiSelect(), c.multi);
    } else if (auto* group = dynamic_cast<TStyRadioGroup*>(control)) {
      EXPECT_EQ(group->ItemHeight(), 13);
    }
  }
}

// Style 2 offers its choices as radio buttons, one per choice, none chosen at first.
TEST(SelectDialog, StyleTwoIsARadioGroup) {
  TStringList list = Choices({"COM1", "COM2", "COM9"});
  int32_t index = -1;
  RunDialog(2, list, index, [](TD20_SelectDlg& dlg) {
    auto* group = dynamic_cast<TStyRadioGroup*>(dlg.ChoiceControl());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->ButtonCount(), 3);
    EXPECT_EQ(group->GetButton(2)->Caption(), "COM9");
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_EQ(group->Height(), 3 * (13 + 4) + 8);
    UserClick(dlg.CancelBtn);
  });
}

// A choice made with the keys counts as one made with the mouse: the arrows (and Space on a
// radio button) choose, OK becomes the default button, and Return takes the choice.
TEST(SelectDialog, TheKeyboardChoosesAsTheMouseDoes) {
  for (uint8_t style : {0, 1, 2}) {
    SCOPED_TRACE(int(style));
    TArchiveStandIns archive;
    TStringList list = Choices({"COM1", "COM2", "COM9"});
    int32_t index = -1;
    const int result = RunDialog(style, list, index, [style](TD20_SelectDlg& dlg) {
      EXPECT_EQ(dlg.SelIndex(), -1);
      EXPECT_FALSE(dlg.OKBtn->Enabled());
      EXPECT_TRUE(dlg.ChoiceControl()->Focused());
      UserKey(VK_DOWN);
      EXPECT_EQ(dlg.SelIndex(), 0);
      EXPECT_TRUE(dlg.OKBtn->Enabled());
      EXPECT_TRUE(dlg.OKBtn->Default());
      EXPECT_FALSE(dlg.CancelBtn->Default());
      UserKey(VK_DOWN);
      UserKey(VK_DOWN);
      UserKey(VK_UP);
      if (style == 2) UserKey(VK_SPACE);
      EXPECT_EQ(dlg.SelIndex(), 1);
      UserKey(VK_RETURN);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(index, 1);
  }
}

// In the drop-down and list styles typed letters find the choice that begins with them.
TEST(SelectDialog, TypedLettersFindAChoice) {
  for (uint8_t style : {0, 1}) {
    SCOPED_TRACE(int(style));
    TStringList list = Choices({"Cellar", "Attic", "Garage", "Greenhouse"});
    int32_t index = -1;
    const int result = RunDialog(style, list, index, [](TD20_SelectDlg& dlg) {
      UserType("gr");
      EXPECT_EQ(dlg.SelIndex(), 3);
      EXPECT_TRUE(dlg.OKBtn->Default());
      UserKey(VK_RETURN);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(index, 3);
  }
}

// Escape cancels in every style, also after a choice, and the caller's index stays.
TEST(SelectDialog, EscapeCancelsAndKeepsTheIndex) {
  for (uint8_t style : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(style));
    TStringList list = Choices({"a", "b", "c"});
    int32_t index = 0;
    const int result = RunDialog(style, list, index, [](TD20_SelectDlg& dlg) {
      EXPECT_EQ(dlg.SelIndex(), 0);
      ClickChoice(dlg, 2);
      EXPECT_EQ(dlg.SelIndex(), 2);
      UserKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(index, 0);
  }
}

// Taking the preselected choice again is a pick too: OK becomes the default button.
TEST(SelectDialog, ThePreselectedChoiceTakenAgainMakesOKTheDefault) {
  for (uint8_t style : {0, 1}) {
    SCOPED_TRACE(int(style));
    TStringList list = Choices({"a", "b", "c"});
    int32_t index = 1;
    const int result = RunDialog(style, list, index, [](TD20_SelectDlg& dlg) {
      EXPECT_TRUE(dlg.OKBtn->Enabled());
      EXPECT_TRUE(dlg.CancelBtn->Default());
      ClickChoice(dlg, 1);
      EXPECT_EQ(dlg.SelIndex(), 1);
      EXPECT_TRUE(dlg.OKBtn->Default());
      UserKey(VK_RETURN);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(index, 1);
  }
}

TEST(SelectDialog, EmptyListAndCancelLeaveTheIndex) {
  TStringList empty;
  int32_t index = 7;
  EXPECT_EQ(RunDialog(1, empty, index,
                      [](TD20_SelectDlg& dlg) {
                        EXPECT_EQ(dlg.ItemCount(), 0);
                        EXPECT_FALSE(dlg.OKBtn->Enabled());
                        UserClick(dlg.CancelBtn);
                      }),
            mrCancel);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(D20_SelectDlg, nullptr);
}

TEST(SelectDialog, PreselectionIsShownAndOneBeyondTheListIgnored) {
  for (uint8_t style : {0, 1, 2}) {
    SCOPED_TRACE(int(style));
    TStringList list = Choices({"a", "b", "c"});
    int32_t index = 2;
    EXPECT_EQ(RunDialog(style, list, index,
                        [](TD20_SelectDlg& dlg) {
                          EXPECT_EQ(dlg.SelIndex(), 2);
                          EXPECT_EQ(ShownChoice(dlg), 2);
                          EXPECT_TRUE(dlg.OKBtn->Enabled());
                          dlg.SetSelIndex(-2);
                          dlg.SetSelIndex(3);
                          EXPECT_EQ(dlg.SelIndex(), 2);
                          UserClick(dlg.OKBtn);
                        }),
              mrOk);
    EXPECT_EQ(index, 2);
    index = 5;
    RunDialog(style, list, index, [](TD20_SelectDlg& dlg) {
      EXPECT_EQ(dlg.SelIndex(), -1);
      EXPECT_EQ(ShownChoice(dlg), -1);
      EXPECT_FALSE(dlg.OKBtn->Enabled());
      UserClick(dlg.CancelBtn);
    });
    EXPECT_EQ(index, 5);
  }
}

// The multiple-choice form answers every entry the user selected, in order, and nothing on Cancel.
TEST(SelectDialog, MultipleChoicesComeBackInOrder) {
  InitializeGui();
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    bool acted = false;
    Application->OnIdle = [&](TComponent*, bool& done) {
      done = true;
      if (acted || !D20_SelectDlg || !D20_SelectDlg->Modal()) return;
      acted = true;
      Application->ProcessMessages();
      TD20_SelectDlg& dlg = *D20_SelectDlg;
      // A click chooses one entry alone, Ctrl+click adds one or takes one away again.
      ClickChoice(dlg, 0);
      ClickChoice(dlg, 3);
      ClickChoice(dlg, 1, ssCtrl);
      ClickChoice(dlg, 2, ssCtrl);
      ClickChoice(dlg, 2, ssCtrl);
      EXPECT_TRUE(dlg.OKBtn->Enabled());
      UserClick(ok ? dlg.OKBtn : dlg.CancelBtn);
    };
    std::vector<int> chosen{9};
    const int result = StartD20MultiSelectDlg("Mask columns", {"Air", "Floor", "rH", "CO2"}, chosen);
    Application->OnIdle = nullptr;
    EXPECT_EQ(result, ok ? mrOk : mrCancel);
    EXPECT_EQ(chosen, ok ? std::vector<int>({1, 3}) : std::vector<int>());
    EXPECT_EQ(D20_SelectDlg, nullptr);
  }
}

TEST(SelectDialog, OnlyOneInstance) {
  TStringList list = Choices({"a"});
  int32_t index = -1;
  RunDialog(1, list, index, [&](TD20_SelectDlg& dlg) {
    int32_t inner = -1;
    try {
      StartD20SelectDlg("Second", "", "", 1, list, inner);
      ADD_FAILURE() << "a second dialog was shown";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Error in StartD20SelectDlg: only !one! instance permitted");
    }
    EXPECT_EQ(D20_SelectDlg, &dlg);
    UserClick(dlg.CancelBtn);
  });
  EXPECT_EQ(D20_SelectDlg, nullptr);
}

TEST(SelectDialog, LayoutFollowsPromptsAndChoices) {
  TStringList list = Choices({"short", std::string(80, 'W').c_str()});
  int32_t index = -1;
  RunDialog(
      1, list, index,
      [](TD20_SelectDlg& dlg) {
        TWinControl* c = dlg.ChoiceControl();
        EXPECT_EQ(c->Left(), 15);
        EXPECT_GT(c->Width(), 230);  // the widest choice + 15
        EXPECT_EQ(c->Height(), 120);
        EXPECT_EQ(c->Top(), dlg.Text1Label->Top());  // no first prompt
        EXPECT_EQ(dlg.Text2Label->Top(), c->Top() + c->Height() + 10);
        EXPECT_EQ(dlg.OKBtn->Top(), dlg.Text2Label->Top() + dlg.Text2Label->Height() + 20);
        EXPECT_EQ(dlg.Width(), c->Width() + 15 + 15);
        EXPECT_EQ(dlg.Height(), dlg.OKBtn->Top() + dlg.OKBtn->Height() + 10);
        UserClick(dlg.CancelBtn);
      },
      "", "Below");
  RunDialog(0, list, index, [](TD20_SelectDlg& dlg) {
    TWinControl* c = dlg.ChoiceControl();
    EXPECT_EQ(c->Height(), 21);
    EXPECT_EQ(c->Top(), dlg.Text1Label->Top() + dlg.Text1Label->Height() + 10);
    EXPECT_EQ(dlg.OKBtn->Top(), c->Top() + c->Height() + 20);  // no second prompt
    UserClick(dlg.CancelBtn);
  });
}

}  // namespace
}  // namespace qv
