/*
 * Tests the control layer: a non-client border that shrinks the client area and paints before it,
 * alignment of children, mouse capture and clicks, cursors, hints, colour and font taken from the
 * parent, freeing of children, posted messages and notebook pages. Box is a windowed control that
 * logs mouse entry and presses, can reserve a border through its message handler, and fills its
 * client area blue. Dot is a windowless control that marks a single lime pixel at its own origin.
 * Each test builds a form, parents controls to it and checks the result through Perform, PaintTo
 * or simulated user input.
 */
#include "platform/gui/controls.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"
#include "platform/os/message_queue.h"

namespace qv {
namespace {

class Box : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  std::vector<std::string> log;
  int border = 0;
  // CM_MOUSEENTER is logged and still passed to the base. With a nonzero border, the non-client
  // size and paint messages are answered here and never reach the base; with border 0 the base
  // handles both.
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_MOUSEENTER) log.push_back("enter");
    if (m.Msg == WM_NCCALCSIZE && border) {
      auto* r = reinterpret_cast<TRect*>(m.LParam);
      // The rectangle in LParam shrinks by border on every side: bounds 20 by 16 with border 3
      // leave a client area of 14 by 10.
      r->Left += border, r->Top += border, r->Right -= border, r->Bottom -= border;
      return;
    }
    if (m.Msg == WM_NCPAINT && border) {
      auto* c = reinterpret_cast<TCanvas*>(m.LParam);
      c->Brush().Color = clRed;
      // Paints the whole window rectangle red; the client area is drawn blue over it afterwards,
      // so only the border stays red.
      c->FillRect(WindowRect());
      return;
    }
    TCustomControl::WndProc(m);
  }

protected:
  void Paint() override {
    Canvas().Brush().Color = clBlue;
    Canvas().FillRect(ClientRect());
  }
  // Coordinates are client coordinates, as received from the message.
  void MouseDown(TMouseButton, TShiftState, int x, int y) override {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  }
};

class Dot : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;

protected:
  // One lime pixel at the control's origin lets a test find where the control landed on the
  // canvas.
  void Paint() override { Canvas().SetPixel(0, 0, clLime); }
};

TEST(Controls, NonClientBorderHoldsTheClientAreaAndIsPaintedFirst) {
  TForm form(nullptr);
  auto* box = new Box(&form);
  box->border = 3;
  box->SetParent(&form);
  box->SetBounds(10, 10, 20, 16);
  // Asks again for the non-client area, now that border is set.
  box->RecalcNonClient();
  EXPECT_EQ(box->ClientRect(), Rect(0, 0, 14, 10));
  auto* dot = new Dot(&form);
  dot->SetParent(box);
  dot->SetBounds(2, 2, 4, 4);
  TRecordingCanvas c(20, 16);
  box->PaintTo(c, 0, 0);
  EXPECT_EQ(c.Pixel(0, 0), clRed);
  EXPECT_EQ(c.Pixel(3, 3), clBlue);
  // The client area spans x 3 to 17 and y 3 to 13, so 16 is its last column and 17 is the first
  // border column.
  EXPECT_EQ(c.Pixel(16, 12), clBlue);
  EXPECT_EQ(c.Pixel(17, 12), clRed);
  EXPECT_EQ(c.Pixel(5, 5), clLime);  // the windowless child, at border + its place
}

TEST(Controls, AlignmentStacksChildrenAndIgnoresUnchangedBounds) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* top = new Box(&form);
  top->SetHeight(20);
  top->SetAlign(TAlign::alTop);
  top->SetParent(&form);
  auto* bottom = new Box(&form);
  bottom->SetHeight(10);
  bottom->SetAlign(TAlign::alBottom);
  bottom->SetParent(&form);
  auto* client = new Box(&form);
  client->SetAlign(TAlign::alClient);
  client->SetParent(&form);
  // From a height of 100, top takes rows 0 to 20 and bottom takes rows 90 to 100; client fills the
  // 70 rows between.
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 200, 20));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 90, 200, 100));
  EXPECT_EQ(client->BoundsRect(), Rect(0, 20, 200, 90));
  int resized = 0;
  client->OnResize = [&](TComponent*) { ++resized; };
  // The form grows by 20 rows, so client grows to end at row 110, with one resize.
  form.SetBounds(0, 0, 200, 120);
  EXPECT_EQ(client->BoundsRect(), Rect(0, 20, 200, 110));
  EXPECT_EQ(resized, 1);
  // A top of 20 plus a height of 90 ends at 110, the current bounds, so OnResize is not called
  // again.
  client->SetBounds(0, 20, 200, 90);  // same again
  EXPECT_EQ(resized, 1);
  // A hidden child gives up its room.
  top->SetVisible(false);
  // The 20 rows that top held go to client.
  EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 200, 110));
}

TEST(Controls, MouseMessagesReachVirtualOperationsAndCaptureEndsOnRelease) {
  TForm form(nullptr);
  auto* box = new Box(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 50, 50);
  int clicks = 0;
  box->OnClick = [&](TComponent*) { ++clicks; };
  // Perform delivers the message at once; the press captures the mouse.
  box->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 7));
  EXPECT_TRUE(box->MouseCapture());
  box->Perform(WM_LBUTTONUP, 0, MakeLParam(5, 7));
  EXPECT_FALSE(box->MouseCapture());
  EXPECT_EQ(box->log, (std::vector<std::string>{"down 5,7"}));
  EXPECT_EQ(clicks, 1);
  // Released outside: no click.
  box->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 7));
  // (-5, 70) lies outside the 50 by 50 box, so releasing there ends capture without a click.
  box->Perform(WM_LBUTTONUP, 0, MakeLParam(-5, 70));
  EXPECT_EQ(clicks, 1);
}

// A control's cursor is what the user sees over it: a window's over its window, a windowless
// control's while the pointer is over it; the screen's cursor stands above both while it is set.
TEST(Controls, TheCursorOfAControlShowsOverIt) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* box = new Box(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 100, 100);
  auto* dot = new Dot(&form);
  dot->SetParent(box);
  dot->SetBounds(60, 60, 20, 20);
  auto* inner = new Box(&form);
  inner->SetParent(box);
  inner->SetBounds(60, 10, 20, 20);
  form.Show();
  box->SetCursor(crSizeAll);
  dot->SetCursor(crHandPoint);
  EXPECT_EQ(ShownCursor(box, {10, 10}), crSizeAll);
  // (150, 50) lies outside the box, over the form's own default cursor.
  EXPECT_EQ(ShownCursor(&form, {150, 50}), crDefault);
  EXPECT_EQ(ShownCursor(inner, {5, 5}), crDefault);  // a window's own, not its parent's
  // A windowless control's cursor shows only while the pointer is over it, so the pointer is moved
  // there first.
  UserMove(dot, {5, 5});
  EXPECT_EQ(ShownCursor(dot, {5, 5}), crHandPoint);
  dot->SetCursor(crCross);  // changed under the pointer
  EXPECT_EQ(ShownCursor(dot, {5, 5}), crCross);
  UserMove(box, {10, 10});
  EXPECT_EQ(ShownCursor(box, {10, 10}), crSizeAll);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(ShownCursor(box, {10, 10}), crHourGlass);
  // Both cursors are reset so that nothing carries into later tests.
  Screen->SetCursor(crDefault);
  box->SetCursor(crDefault);
  EXPECT_EQ(ShownCursor(box, {10, 10}), crDefault);
}

// A control's hint shows once the pointer has rested on it for the application's hint pause,
// not before.
TEST(Controls, AHintShowsAfterThePointerRestedForTheHintPause) {
  InitializeGui();
  // Saves the platform pause on construction and puts it back on destruction, even when an
  // assertion fails.
  struct RestorePause {
    int ms = Application->HintPause;
    ~RestorePause() { Application->HintPause = ms; }
  } restore;
  EXPECT_GT(Application->HintPause, 0);  // the platform's own
  Application->HintPause = 300;
  const auto pause = std::chrono::milliseconds(Application->HintPause);
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* box = new Box(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 100, 100);
  box->SetHint("Cellar");
  box->SetShowHint(true);
  form.Show();
  Application->ProcessMessages();  // the window is active before the user moves the mouse
  // The pointer comes in over the box and rests; two points, since a move to where the pointer
  // already is moves nothing.
  UserMove(box, {20, 30});
  const auto rest = std::chrono::steady_clock::now();
  UserMove(box, {10, 10});
  Application->ProcessMessages();
  // The empty-hint check is made only while still inside the pause, since a slow run may already
  // be past it.
  if (std::chrono::steady_clock::now() - rest < pause) {
    EXPECT_EQ(ShownHint(), "");
  }
  // Polls the message loop until the hint shows, giving up after ten seconds.
  while (ShownHint().empty() && std::chrono::steady_clock::now() - rest < std::chrono::seconds(10)) {
    WaitAndProcessMessages(10);
    Application->ProcessMessages();
  }
  EXPECT_EQ(ShownHint(), "Cellar");
  // Not before the pause; a coarse timer may fire a few per cent early.
  EXPECT_GE(std::chrono::steady_clock::now() - rest, pause * 9 / 10);
}

TEST(Controls, ColourAndFontFollowTheParentUntilSetOwn) {
  TForm form(nullptr);
  auto* box = new Box(&form);
  box->SetParent(&form);
  // An unset colour follows the parent; once set, a change to the parent no longer reaches it.
  EXPECT_EQ(box->Color(), clBtnFace);
  form.SetColor(clRed);
  EXPECT_EQ(box->Color(), clRed);
  box->SetColor(clBlue);
  form.SetColor(clLime);
  EXPECT_EQ(box->Color(), clBlue);
  form.Font().SetSize(12);
  EXPECT_EQ(box->Font().Size(), 12);
  EXPECT_TRUE(box->ParentFont());
}

TEST(Controls, FreeingAParentFreesItsChildrenAndAChildLeavesItsParent) {
  TForm form(nullptr);
  // With no owner, only the parent link ties these controls together.
  auto* outer = new Box(nullptr);
  outer->SetParent(&form);
  auto* inner = new Dot(nullptr);
  inner->SetParent(outer);
  auto* other = new Dot(nullptr);
  other->SetParent(outer);
  delete other;
  // Deleting a child removes it from its parent's list.
  EXPECT_EQ(outer->ControlCount(), 1);
  delete outer;  // frees inner too (ASan checks)
  EXPECT_EQ(form.ControlCount(), 0);
}

TEST(Controls, PostedMessageReachesWndProcFromTheLoop) {
  InitializeGui();
  TForm form(nullptr);
  auto* box = new Box(&form);
  box->SetParent(&form);
  box->PostMessage(CM_MOUSEENTER, 0, 0);
  // A posted message waits in the queue; it is delivered only when the loop runs.
  EXPECT_TRUE(box->log.empty());
  Application->ProcessMessages();
  EXPECT_EQ(box->log, (std::vector<std::string>{"enter"}));
}

// Only the current page shows; inserting or deleting pages before it keeps it current.
TEST(Controls, NotebookKeepsItsCurrentPage) {
  InitializeGui();
  TForm form(nullptr);
  auto* book = new TNotebook(&form);
  book->SetParent(&form);
  book->SetBounds(0, 0, 200, 100);
  // An empty notebook has index -1 and no active page.
  EXPECT_EQ(book->PageIndex(), -1);
  EXPECT_EQ(book->ActivePage(), nullptr);
  book->AddPage("a");
  book->AddPage("b");
  EXPECT_EQ(book->PageIndex(), 0);
  int changes = 0;
  book->OnPageChanged = [&](TComponent*) { ++changes; };
  book->SetPageIndex(1);
  book->SetPageIndex(1);
  // Setting the same index again and an index past the last page both leave the count at one
  // change.
  book->SetPageIndex(5);
  EXPECT_EQ(changes, 1);
  TPage* b = book->ActivePage();
  EXPECT_EQ(b->Caption(), "b");
  EXPECT_FALSE(book->Page(0)->Visible());
  EXPECT_TRUE(b->Visible());
  // The current page takes the notebook's width.
  EXPECT_EQ(b->Width(), 200);
  // Inserting before the current page moves its index to 2 but keeps the same page current.
  book->InsertPage(0, "first");
  EXPECT_EQ(book->ActivePage(), b);
  book->DeletePage(0);
  EXPECT_EQ(book->ActivePage(), b);
  // The current page b is deleted; page 0 becomes current and shows, and deleting the last page
  // leaves -1.
  book->DeletePage(1);
  EXPECT_EQ(book->PageIndex(), 0);
  EXPECT_TRUE(book->ActivePage()->Visible());
  book->DeletePage(0);
  EXPECT_EQ(book->PageIndex(), -1);
}

}  // namespace
}  // namespace qv
