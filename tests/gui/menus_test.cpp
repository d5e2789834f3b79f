#include "platform/gui/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"
#include "platform/os/message_queue.h"

namespace qv {
namespace {

// A shown form with a menu bar whose items the test adds.
struct TMenuForm {
  TMenuForm() {
    form.SetBounds(50, 50, 300, 200);
    form.SetMenu(menu);
  }
  TMenuItem* Add(TMenuItem* parent, const std::string& caption) {
    auto* item = new TMenuItem(&form);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  }
  TForm form{nullptr};
  TMainMenu* menu = new TMainMenu(&form);
};

TEST(Menus, ItemsAreFoundByNameAndRadioItemsExcludeEachOther) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  file->SetCaption("&File");
  menu->Items()->Add(file);
  auto* a = new TMenuItem(&form);
  a->SetName("IMenComm");
  a->SetCaption("Communication");
  file->Add(a);
  auto* r1 = new TMenuItem(&form);
  auto* r2 = new TMenuItem(&form);
  for (auto* r : {r1, r2}) {
    r->SetRadioItem(true);
    file->Add(r);
  }
  EXPECT_EQ(menu->FindItemByName("imencomm"), a);
  EXPECT_EQ(menu->Items()->Find("File"), file);
  EXPECT_EQ(a->Menu(), menu);
  r1->SetChecked(true);
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());
  int clicks = 0;
  a->OnClick = [&](TComponent*) { ++clicks; };
  a->Click();
  a->SetEnabled(false);
  a->Click();
  EXPECT_EQ(clicks, 1);
  // The menu bar takes the top of the form's window.
  int before = form.ClientHeight();
  form.SetMenu(menu);
  EXPECT_LT(form.ClientHeight(), before);
  delete a;
  EXPECT_EQ(file->Count(), 2);
}

// A menu command that runs a modal window, or waits in a loop of its own (for the logger), during
// which the program changes the menus (a device change rebuilds them): the menu that was clicked
// lives until the command returns, and the new menus work afterwards.
TEST(Menus, AMenuRebuiltWhileItsCommandRunsLivesUntilTheCommandReturns) {
  for (const bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal window" : "wait loop");
    TMenuForm f;
    const auto add = [&](TMenuItem* parent, const std::string& caption) { return f.Add(parent, caption); };
    TMenuItem* device = add(f.menu->Items(), "&Device");
    TMenuItem* read = add(device, "&Read");
    TMenuItem* other = add(device, "&Other");
    f.form.Show();
    int others = 0;
    other->OnClick = [&](TComponent*) { ++others; };
    read->OnClick = [&](TComponent*) {
      TForm note(nullptr);
      TTimer tick(nullptr);
      tick.SetInterval(10);
      int ticks = 0;
      bool done = false;
      tick.OnTimer = [&](TComponent*) {
        // The rebuild (an item added), then a few more passes of the loop before it ends.
        if (++ticks == 1) {
          other->SetCaption("&Other logger");
          add(device, "&Added");
        }
        if (ticks == 5) {
          done = true;
          if (modal) note.SetModalResult(mrOk);
        }
      };
      if (modal) {
        note.ShowModal();
      } else {
        while (!done) {
          Application->ProcessMessages();
          WaitAndProcessMessages(5);
        }
      }
      EXPECT_TRUE(ClickedMenuAlive());
    };
    EXPECT_TRUE(UserChooseMenu(read));
    Application->ProcessMessages();
    EXPECT_TRUE(UserChooseMenu(other));
    EXPECT_EQ(others, 1);
  }
}

// The program changes the items of a menu the user has open, from a deferred call as its
// deferred update and the recorder do: the menu stays open and shows the new state at once, and
// the entry enabled meanwhile runs when clicked. Items added or removed meanwhile change the menu
// once it has closed; till then the entry of a removed item is disabled.
TEST(Menus, AnOpenMenuStaysOpenWhileTheProgramChangesItsItems) {
  TMenuForm f;
  const auto add = [&](TMenuItem* parent, const std::string& caption) { return f.Add(parent, caption); };
  TMenuItem* device = add(f.menu->Items(), "&Device");
  TMenuItem* read = add(device, "&Read");
  read->SetEnabled(false);
  TMenuItem* clock = add(device, "&Clock");
  TMenuItem* extra = add(device, "&Extra");
  extra->SetVisible(false);
  add(add(f.menu->Items(), "&Help"), "&About");
  f.form.Show();
  int reads = 0;
  read->OnClick = [&](TComponent*) { ++reads; };
  const auto program_does = [](std::function<void()> change) {
    bool done = false;
    PostDeferredCall([&] {
      change();
      done = true;
    });
    for (int i = 0; i < 100 && !done; ++i) Application->ProcessMessages();
    ASSERT_TRUE(done);
  };
  using Shown = std::vector<TShownMenuEntry>;
  const auto shown = [] {
    Shown entries;
    if (!OpenMenuEntries(entries)) ADD_FAILURE() << "the menu closed";
    return entries;
  };
  const auto same = [](const Shown& a, const Shown& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TShownMenuEntry& x, const TShownMenuEntry& y) {
      return x.Caption == y.Caption && x.Enabled == y.Enabled && x.Checked == y.Checked;
    });
  };

  ASSERT_TRUE(UserOpenMenu(device));
  EXPECT_TRUE(same(shown(), Shown{{"&Read", false, false}, {"&Clock", true, false}}));
  program_does([&] {
    read->SetEnabled(true);
    clock->SetChecked(true);
    clock->SetCaption("&Clock set");
    extra->SetVisible(true);
  });
  EXPECT_TRUE(same(shown(), Shown{{"&Read", true, false}, {"&Clock set", true, true}, {"&Extra", true, false}}));
  EXPECT_TRUE(UserChoosePopupItem("&Read"));
  EXPECT_EQ(reads, 1);
  Application->ProcessMessages();
  Shown none;
  EXPECT_FALSE(OpenMenuEntries(none));  // a chosen entry closes the menu

  ASSERT_TRUE(UserOpenMenu(device));
  TMenuItem* later = nullptr;
  program_does([&] {
    later = add(device, "&Later");
    delete clock;
  });
  EXPECT_TRUE(same(shown(), Shown{{"&Read", true, false}, {"&Clock set", false, true}, {"&Extra", true, false}}));
  UserKey(VK_ESCAPE);
  Application->ProcessMessages();
  ASSERT_TRUE(UserOpenMenu(device));
  EXPECT_TRUE(same(shown(), Shown{{"&Read", true, false}, {"&Extra", true, false}, {"&Later", true, false}}));
  UserKey(VK_ESCAPE);
  int laters = 0;
  later->OnClick = [&](TComponent*) { ++laters; };
  EXPECT_TRUE(UserChooseMenu(later));
  EXPECT_EQ(laters, 1);
}

TEST(Menus, PopupGoesThroughTheTestHook) {
  TPopupMenu menu(nullptr);
  auto* item = new TMenuItem(&menu);
  item->SetCaption("Item");
  menu.Items()->Add(item);
  int popups = 0, clicked = 0;
  item->OnClick = [&](TComponent*) { ++clicked; };
  menu.OnPopup = [&](TComponent*) { ++popups; };
  SetPopupMenuHook([](TPopupMenu* m, int x, int y) {
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    m->Items()->Items(0)->Click();
  });
  menu.Popup(10, 20);
  SetPopupMenuHook(nullptr);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicked, 1);
}

QV_DECLARE_EXCEPTION(EAbort, Exception);

TEST(ApplicationExceptions, SilentAbortShowsNothing) {
  InitializeGui();
  int dialogs = 0;
  SetMessageDlgAnswerer([&](const std::string&, TMsgDlgType, TMsgDlgButtons) { return ++dialogs, mrOk; });
  try {
    throw EAbort("");
  } catch (...) {
    Application->HandleException();
  }
  EXPECT_EQ(dialogs, 0);
  SetMessageDlgAnswerer(nullptr);
}

}  // namespace
}  // namespace qv
