/*
 * Tests the drawn combo box, the drawn list box and tabbed text output: the combo box dropping its
 * list and choosing from it by click, editing by whole characters, list box keys, clicks and
 * scroll bar, and text placed at tab stops. Each test builds its controls on a form of its own.
 * Input goes in either as messages passed straight to Perform or as simulated user input.
 * ProcessMessages lets deferred work, such as freeing the dropped list, run before the checks.
 */
#include "platform/gui/list_ctrls.h"

#include <gtest/gtest.h>

#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

TEST(DrawnComboBox, DroppedListChoosesByClickAndGoesAway) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 300);
  auto* c = new TCustomComboBox(&form);
  c->SetParent(&form);
  for (const char* s : {"one", "two", "three"}) c->AddItem(s);
  int selects = 0, changes = 0;
  c->OnSelect = [&](TComponent*) { ++selects; };
  c->OnChange = [&](TComponent*) { ++changes; };
  c->SetDroppedDown(true);
  ASSERT_NE(c->DropList(), nullptr);
  EXPECT_EQ(c->DropList()->Count(), 3);
  EXPECT_EQ(c->DropList()->Top(), c->Height());
  int h = c->DropList()->ItemHeight();
  // The click at y = h + 2 lies just inside the second entry, index 1, so "two" is chosen and the
  // list closes at once.
  c->DropList()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, h + 2));
  EXPECT_FALSE(c->DroppedDown());
  Application->ProcessMessages();  // the list is freed after its handler returned
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_EQ(c->EditText(), "two");
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(changes, 1);
}

// The user's own clicks: one on the box drops the list, one on an entry of the list chooses it
// and closes the list; the box keeps the keyboard all the while.
TEST(DrawnComboBox, TheMouseChoosesFromTheDroppedList) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 300);
  auto* c = new TCustomComboBox(&form);
  c->SetParent(&form);
  c->SetStyle(TComboBoxStyle2::csDropDownList);
  c->SetBounds(10, 10, 150, 21);
  for (const char* s : {"one", "two", "three"}) c->AddItem(s);
  int selects = 0;
  c->OnSelect = [&](TComponent*) { ++selects; };
  form.Show();
  Application->ProcessMessages();
  UserClick(c);
  ASSERT_TRUE(c->DroppedDown());
  Application->ProcessMessages();
  TCustomListBox* list = c->DropList();
  const TRect r = list->ItemRect(2);
  // Clicking the centre of the third entry's rectangle hits index 2 whatever the item height is.
  UserClick(list, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  Application->ProcessMessages();
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 2);
  EXPECT_EQ(selects, 1);
  EXPECT_TRUE(c->Focused());
}

TEST(DrawnComboBox, EditingRemovesWholeCharacters) {
  TForm form(nullptr);
  auto* c = new TCustomComboBox(&form);
  c->SetParent(&form);
  c->SetEditText("a\xC3\xA4");  // "aä"
  // Backspace removes the two-byte "ä" as one character, leaving "a".
  c->Perform(WM_CHAR, '\b', 0);
  EXPECT_EQ(c->EditText(), "a");
  c->Perform(WM_CHAR, 'b', 0);
  c->Perform(WM_KEYDOWN, VK_HOME, 0);
  // Home then Delete removes the first character of "ab", leaving "b".
  c->Perform(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(c->EditText(), "b");
  c->SetMaxLength(0);
  c->SetEditReadOnly(true);
  // With the edit read-only, the typed 'x' is not inserted and the text stays "b".
  c->Perform(WM_CHAR, 'x', 0);
  EXPECT_EQ(c->EditText(), "b");
}

TEST(DrawnListBox, KeysAndClicksSelect) {
  TForm form(nullptr);
  auto* l = new TCustomListBox(&form);
  l->SetParent(&form);
  for (int i = 0; i < 30; ++i) l->AddItem("item " + std::to_string(i));
  int clicks = 0;
  l->OnClick = [&](TComponent*) { ++clicks; };
  // With nothing selected yet, Down selects the first item, index 0.
  l->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(l->ItemIndex(), 0);
  l->Perform(WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(l->ItemIndex(), 29);
  EXPECT_EQ(l->TopIndex(), l->MaxTopIndex()) << "the selection is scrolled into view";
  l->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 2));
  EXPECT_EQ(l->ItemIndex(), l->TopIndex());
  // Down, End and the click each fire OnClick once, giving 3.
  EXPECT_EQ(clicks, 3);
  // The match ignores case, and "item 2" at index 2 comes before "item 20" and the later items.
  EXPECT_EQ(l->FindPrefix("ITEM 2"), 2);
  l->DeleteItem(l->ItemIndex());
  EXPECT_EQ(l->ItemIndex(), -1);
}

TEST(DrawnListBox, ScrollBarPagesAndDrags) {
  TForm form(nullptr);
  auto* l = new TCustomListBox(&form);
  l->SetParent(&form);
  l->AddItem("one");
  EXPECT_FALSE(l->ScrollBarShown());
  for (int i = 0; i < 40; ++i) l->AddItem("item " + std::to_string(i));
  ASSERT_TRUE(l->ScrollBarShown());
  // The shown scroll bar takes the right 17 pixels of the client area, so item rectangles end
  // before it.
  EXPECT_EQ(l->ItemRect(0).Right, l->ClientWidth() - 17);
  TRect bar = l->ScrollBarRect();
  int x = bar.Left + 5;
  // A click near the bar's bottom, below the thumb, pages down from top index 0 by one less than
  // the visible count.
  l->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, bar.Bottom - 2));
  l->Perform(WM_LBUTTONUP, 0, MakeLParam(x, bar.Bottom - 2));
  EXPECT_EQ(l->TopIndex(), l->VisibleCount() - 1);
  EXPECT_EQ(l->ItemIndex(), -1) << "the bar selects nothing";
  TRect thumb = l->ScrollThumbRect();
  l->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, thumb.Top + 1));
  // Dragging the thumb far below the bar clamps the top index to its maximum.
  l->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, bar.Bottom + 50));
  l->Perform(WM_LBUTTONUP, 0, MakeLParam(x, bar.Bottom + 50));
  EXPECT_EQ(l->TopIndex(), l->MaxTopIndex());
  l->Perform(WM_MOUSEMOVE, 0, MakeLParam(x, 0));
  EXPECT_EQ(l->TopIndex(), l->MaxTopIndex()) << "the drag ended with the release";
}

TEST(TabbedText, CellsStartAtTheStops) {
  TRecordingCanvas c(300, 20);
  c.StartRecording();
  // The text starts at x 10 and the stops count from there, so the cells begin at 10, 50 and 110.
  TabbedTextOut(c, 10, 0, "a\tbb\tc", {40, 100});
  std::vector<int> xs;
  for (const TCanvasCall& k : c.Calls()) xs.push_back(k.Points.empty() ? k.Rect.Left : k.Points[0].X);
  EXPECT_EQ(xs, (std::vector<int>{10, 50, 110}));
  // The width runs to the last stop, 40, plus the width of the final cell "bb".
  EXPECT_EQ(TabbedTextWidth(c, "a\tbb", {40}), 40 + c.TextWidth("bb"));
}

}  // namespace
}  // namespace qv
