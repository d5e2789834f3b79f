/*
 * Checks the styled edit, the spin edit built on it, the spin buttons and the frame controller,
 * through their painting, their colours and the keys, wheel and clicks they get. Two helpers read
 * what a control drew: LineColors records the canvas calls of one PaintTo, while RingPixels counts
 * pixels of one rectangular ring of the window's real image. Most cases send messages straight to
 * a control with Perform; others drive the shown form through the user-input functions and run the
 * message queue before asking about focus. Cases that need keyboard focus skip where the platform
 * gives none.
 */
#include "controls/sty_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "controls/draw_log.h"
#include "controls/sty_frame_controller.h"
#include "controls/sty_list_box.h"
#include "controls/sty_spin_edit.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

// Colours of the lines an edit's painting drew (its border included).
std::vector<TColor> LineColors(TWinControl* c) {
  // The recording canvas is the control's size, so its border fits; recording starts before
  // PaintTo so that every draw call of that one paint shows in Calls.
  TRecordingCanvas canvas(c->Width(), c->Height());
  canvas.StartRecording();
  c->PaintTo(canvas, 0, 0);
  std::vector<TColor> out;
  // Only "Line" calls count, so a frame drawn by other operations would not show here; each line
  // adds its pen colour, duplicates kept.
  for (const TCanvasCall& k : canvas.Calls())
    if (k.Op == "Line") out.push_back(k.Pen.Color);
  return out;
}
// True when any recorded line used exactly this TColor; the colours are compared as given, not
// turned into RGB.
bool Drew(TWinControl* c, TColor color) {
  auto v = LineColors(c);
  return std::find(v.begin(), v.end(), color) != v.end();
}

TEST(StyEdit, OwnFrameOnlyWhenVisibleAndHotWhileFocused) {
  TForm form(nullptr);
  auto* e = new TStyEdit(&form);
  e->SetParent(&form);
  e->SetFrameColor(clRed);
  e->SetFrameHotColor(clBlue);
  // Each Drew call paints afresh, so each expectation reflects only the state set just before it.
  EXPECT_FALSE(Drew(e, clRed)) << "no own frame while FrameVisible is off";
  e->SetFrameVisible(true);
  EXPECT_TRUE(Drew(e, clRed));
  EXPECT_FALSE(Drew(e, clBlue));
  e->SetFrameHotTrack(true);
  // CM_ENTER stands for gaining the focus; with hot track on, the frame takes the hot colour and
  // the normal colour is not drawn at all.
  e->Perform(CM_ENTER, 0, 0);
  EXPECT_TRUE(Drew(e, clBlue));
  EXPECT_FALSE(Drew(e, clRed));
  e->Perform(CM_EXIT, 0, 0);
  EXPECT_TRUE(Drew(e, clRed));
  // Hovering alone also makes the frame hot, and CM_MOUSELEAVE takes the hot colour away again.
  e->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(Drew(e, clBlue));
  e->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(Drew(e, clBlue));
}

// How many pixels of ring `ring` (0 the outermost) of the control's real pixels have `color`,
// and how many pixels the ring has.
std::pair<int, int> RingPixels(TWinControl* c, int ring, TColor color) {
  TBitmap shot;
  GrabWindowImage(c, shot);
  const TColor want = ColorToRGB(color);
  int found = 0, all = 0;
  // Ring n is the outline of the image inset n pixels on each side; for a 90 x 21 grab, ring 0
  // spans x 0..89 and y 0..20.
  const int l = ring, t = ring, r = shot.Width() - 1 - ring, b = shot.Height() - 1 - ring;
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) {
      // Inner pixels are skipped, so `all` counts only the ring: for 90 x 21 that is 2*90 + 2*19 =
      // 218 pixels.
      if (x != l && x != r && y != t && y != b) continue;
      ++all;
      // The grabbed image holds RGB pixels, which is why the colour was turned into RGB once
      // before the loop.
      if (shot.Pixel(x, y) == want) ++found;
    }
  return {found, all};
}

// The own frame shows in what the window system draws: the edit, the spin edit and the list box
// paint it on their border, outside the client area that their native part covers.
TEST(StyFramedControls, FrameAndHotFrameShowInTheRealPixels) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* edit = new TStyEdit(&form);
  auto* spin = new TStySpinEdit(&form);
  auto* list = new TStyListBox(&form);
  const int lefts[] = {10, 120, 10};
  const int tops[] = {10, 10, 50};
  TWinControl* controls[] = {edit, spin, list};
  for (int i = 0; i < 3; ++i) {
    controls[i]->SetParent(&form);
    controls[i]->SetBounds(lefts[i], tops[i], 90, i == 2 ? 80 : 21);
  }
  list->AddItem("Cellar");
  form.Show();
  const auto set_frame = [](auto* c) {
    c->SetFrameColor(clRed);
    c->SetFrameHotColor(clBlue);
    c->SetFrameHotTrack(true);  // also shows the frame
  };
  set_frame(edit);
  set_frame(spin);
  set_frame(list);
  // fsFlat: one ring of the frame colour on the outer edge, the control's colour inside it.
  const auto expect_plain = [](TWinControl* c) {
    SCOPED_TRACE(c->ClassName());
    // Every pixel of the outer ring must be red and every pixel of the next ring the window
    // colour, so a gap or a thicker frame fails.
    auto [red, ring0] = RingPixels(c, 0, clRed);
    EXPECT_EQ(red, ring0);
    auto [window, ring1] = RingPixels(c, 1, clWindow);
    EXPECT_EQ(window, ring1);
  };
  // The hot frame, fsFlatBold: two rings of the hot colour.
  const auto expect_hot = [](TWinControl* c) {
    SCOPED_TRACE(c->ClassName());
    for (int ring : {0, 1}) {
      auto [blue, all] = RingPixels(c, ring, clBlue);
      EXPECT_EQ(blue, all) << "ring " << ring;
    }
  };
  // The click goes through the real input path; ProcessMessages lets the focus change and the
  // repaint happen before any pixels are grabbed.
  UserClick(edit);
  Application->ProcessMessages();
  ASSERT_TRUE(edit->Focused());
  expect_hot(edit);
  expect_plain(spin);
  expect_plain(list);
  // The point lies inside the list box; once the focus moves there, the edit must be back to its
  // plain frame, so the hot frame follows the focus.
  UserClick(list, {20, 10});
  Application->ProcessMessages();
  ASSERT_TRUE(list->Focused());
  expect_plain(edit);
  expect_hot(list);
}

TEST(StyEdit, HotTrackSwitchesTheFrameOnWithAllSides) {
  TForm form(nullptr);
  auto* e = new TStyEdit(&form);
  // Only the top side is set, yet turning hot track on makes the frame visible and sets all four
  // sides.
  e->SetFrameSides(SideBit(TSide::sdTop));
  e->SetFrameHotTrack(true);
  EXPECT_TRUE(e->FrameVisible());
  EXPECT_EQ(e->FrameSides(), sdAllSides);
}

TEST(StyEdit, FrameControllerSetsTheFrameByName) {
  TForm form(nullptr);
  TStyFrameController fc(nullptr);
  fc.SetFrameVisible(true);
  fc.SetFrameColor(clRed);
  fc.SetFrameStyle(TFrameStyleEx::fsStatus);
  fc.SetFocusColor(clInfoBk);
  auto* e = new TStySpinEdit(&form);
  // The controller's frame settings pass to the spin edit, and a later change on the controller
  // reaches it as well, as the last check shows.
  e->SetFrameController(&fc);
  EXPECT_TRUE(e->FrameVisible());
  EXPECT_EQ(e->FrameColor(), clRed);
  EXPECT_EQ(e->FrameStyle(), TFrameStyleEx::fsStatus);
  EXPECT_EQ(e->FocusColor(), clInfoBk);
  EXPECT_TRUE(e->FlatButtons()) << "the spin edit takes the flat buttons too";
  fc.SetFrameColor(clBlue);
  EXPECT_EQ(e->FrameColor(), clBlue);
}

TEST(StyEdit, ColoursFollowTheStateAndKeepTheUsersColours) {
  TForm form(nullptr);
  auto* e = new TStyEdit(&form);
  e->SetParent(&form);
  e->SetFocusColor(clYellow);
  // The focus colour replaces Color while focused, and CM_EXIT brings back clWindow.
  e->Perform(CM_ENTER, 0, 0);
  EXPECT_EQ(e->Color(), clYellow);
  e->Perform(CM_EXIT, 0, 0);
  EXPECT_EQ(e->Color(), clWindow);
  // FocusColor differs from the normal colour: a new Color leaves it.
  e->SetColor(clAqua);
  EXPECT_EQ(e->FocusColor(), clYellow);
  // Once the focus colour equals the normal colour, setting Color moves both, so clLime becomes
  // the focus colour too.
  e->SetFocusColor(clAqua);
  e->SetColor(clLime);
  EXPECT_EQ(e->FocusColor(), clLime) << "equal colours move together";
  // Disabled shows clBtnFace; enabling again brings back the user's clLime, not clWindow.
  e->SetEnabled(false);
  EXPECT_EQ(e->Color(), clBtnFace);
  e->SetEnabled(true);
  EXPECT_EQ(e->Color(), clLime);
}

TEST(StyEdit, EnterMovesTheFocusOnlyWithTabOnEnter) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 100);
  auto* a = new TStyEdit(&form);
  a->SetParent(&form);
  auto* b = new TStyEdit(&form);
  b->SetTop(40);
  b->SetParent(&form);
  form.Show();
  Application->ProcessMessages();
  a->SetFocus();
  Application->ProcessMessages();
  if (!a->Focused()) GTEST_SKIP() << "no keyboard focus on this platform";
  // Without TabOnEnter, Perform returns '\r', leaving the key to the edit; with it, 0 comes back
  // and the focus goes to b once the queue runs.
  EXPECT_EQ(a->Perform(WM_CHAR, '\r', 0), '\r');
  a->SetTabOnEnter(true);
  EXPECT_EQ(a->Perform(WM_CHAR, '\r', 0), 0) << "Enter is consumed";
  Application->ProcessMessages();
  EXPECT_TRUE(b->Focused());
}

// ---------------------------------------------------------------------------------------------
TEST(StySpinEdit, StartsAtZeroAndStepsWithinTheRange) {
  TForm form(nullptr);
  auto* s = new TStySpinEdit(&form);
  s->SetParent(&form);
  // A new spin edit shows "0", right-justified and 47 pixels wide.
  EXPECT_EQ(s->Text(), "0");
  EXPECT_EQ(s->Alignment(), TAlignment::taRightJustify);
  EXPECT_EQ(s->Width(), 47);
  s->SetMax(12);
  std::vector<TSpinButtonType> told;
  s->OnButtonClick = [&](TComponent*, TSpinButtonType b) { told.push_back(b); };
  // From 11 with Max 12, the button click reaches 12, and Up and PageUp stay there, yet all three
  // steps reach OnButtonClick.
  s->SetValue(11);
  s->GetSpinButton(TSpinButtonType::sbUp)->Click();
  uint16_t up = VK_UP, prior = VK_PRIOR;
  s->Perform(WM_KEYDOWN, up, 0);
  s->Perform(WM_KEYDOWN, prior, 0);
  EXPECT_EQ(s->Text(), "12");
  EXPECT_EQ(told.size(), 3u) << "a step at the bound is still announced";
  // A wheel delta of -120 in the high word is one notch down, 12 to 11; with MK_CONTROL in the low
  // word it steps by the page, 11 to 1, a page of 10.
  s->Perform(WM_MOUSEWHEEL, static_cast<uintptr_t>(-120) << 16, 0);
  EXPECT_EQ(s->Value(), 11);
  s->Perform(WM_MOUSEWHEEL, (static_cast<uintptr_t>(-120) << 16) | MK_CONTROL, 0);
  EXPECT_EQ(s->Value(), 1) << "Ctrl and the wheel step by the page";
  bool allow = false;
  // OnChanging answering false vetoes the step, so the value stays 1.
  s->OnChanging = [&](TComponent*, bool& a) { a = allow; };
  s->StepUp(1);
  EXPECT_EQ(s->Value(), 1);
  s->OnChanging = nullptr;
  // A read-only spin edit ignores StepDown and beeps exactly once.
  s->SetReadOnly(true);
  int beeps = BeepCount();
  s->StepDown(1);
  EXPECT_EQ(s->Value(), 1);
  EXPECT_EQ(BeepCount(), beeps + 1);
}

TEST(StySpinEdit, LimitsAndDecimals) {
  TForm form(nullptr);
  auto* s = new TStySpinEdit(&form);
  // Min = Max without CheckRange accepts anything.
  s->SetMax(0);
  s->StepDown(5);
  EXPECT_EQ(s->Value(), -5);
  s->SetCheckRange(true);
  EXPECT_EQ(s->Value(), 0);
  s->SetCheckRange(false);
  s->SetMax(100);
  s->SetValue(50);
  // Raising Min above the value lifts the value to 60; a Max below Min moves Min down to 20 and
  // the value with it.
  s->SetMin(60);
  EXPECT_EQ(s->Value(), 60);
  s->SetMax(20);
  EXPECT_EQ(s->Min(), 20);
  EXPECT_EQ(s->Value(), 20);
  s->SetMin(0);
  s->SetMax(10);
  s->SetIntegersOnly(false);
  s->SetDecimals(2);
  // With two decimals 2.5 shows as "2.50"; back to integers it rounds to the even 2 and Decimals
  // drops to 0.
  s->SetValue(2.5);
  EXPECT_EQ(s->Text(), "2.50");
  s->SetIntegersOnly(true);
  EXPECT_EQ(s->Text(), "2") << "halves go to the even neighbour";
  EXPECT_EQ(s->Decimals(), 0);
  s->SetText("abc");
  EXPECT_EQ(s->Value(), 0) << "a text that is no number reads as Min";
  s->SetText("");
  EXPECT_EQ(s->Value(), 0);
  EXPECT_EQ(s->Text(), "0") << "an empty text is replaced by Min";
  // With AllowBlank an empty text reads as BlankValue 7 and stays empty past CM_EXIT; without it,
  // a typed 99 is clamped to Max 10 on leaving.
  s->SetAllowBlank(true);
  s->SetBlankValue(7);
  s->SetText("");
  EXPECT_EQ(s->Value(), 7);
  s->Perform(CM_EXIT, 0, 0);
  EXPECT_EQ(s->Text(), "");
  s->SetAllowBlank(false);
  s->SetText("99");
  s->Perform(CM_EXIT, 0, 0);
  EXPECT_EQ(s->Text(), "10") << "leaving clamps what was typed";
}

TEST(StySpinEdit, TypedCharacters) {
  TForm form(nullptr);
  auto* s = new TStySpinEdit(&form);
  s->SetParent(&form);
  s->SetMin(-100);
  s->SetText("12");
  s->SetSelStart(2);
  // Without AllowKeyEdit only control characters pass (Backspace not).
  for (char c : {'5', '-', '\b', 'x'}) EXPECT_FALSE(s->AcceptsChar(c)) << c;
  // Code 3, Ctrl+C, is a control character and passes.
  EXPECT_TRUE(s->AcceptsChar(3));
  int beeps = BeepCount();
  // A refused digit returns 0 and beeps once; Ctrl+V (code 22) and Delete are eaten too, so keys
  // cannot change the text.
  EXPECT_EQ(s->Perform(WM_CHAR, '5', 0), 0);
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(s->Perform(WM_CHAR, 22, 0), 0) << "no paste";
  EXPECT_EQ(s->Perform(WM_KEYDOWN, VK_DELETE, 0), 0);
  s->SetAllowKeyEdit(true);
  struct Case {
    const char* text;
    int sel_start, sel_length;
    char key;
    bool integers, accepted;
  } cases[] = {
      {"12", 2, 0, '5', true, true},  {"12", 2, 0, 'x', true, false},   {"12", 2, 0, '.', true, false},
      {"12", 2, 0, '.', false, true}, {"1.2", 3, 0, '.', false, false}, {"1.2", 0, 3, '.', false, true},
      {"12", 0, 0, '-', true, true},  {"12", 1, 0, '-', true, false},   {"-12", 0, 0, '-', true, false},
      {"-12", 0, 3, '-', true, true}, {"12", 2, 0, '\b', true, true},   {"12", 2, 0, '\r', true, false},
  };
  // Text and selection are set before each check: a minus is taken only at position 0 with no
  // minus left outside the selection, as "-12" fully selected shows; a point only when
  // IntegersOnly is off and no unselected point remains; Enter is refused.
  for (const Case& k : cases) {
    s->SetIntegersOnly(k.integers);
    s->SetText(k.text);
    s->SetSelStart(k.sel_start);
    s->SetSelLength(k.sel_length);
    EXPECT_EQ(s->AcceptsChar(k.key), k.accepted) << k.text << " " << k.key;
  }
}

TEST(StySpinEdit, PressingASpinButtonFocusesTheEditAndStepsUntilTheBound) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* other = new TStyEdit(&form);
  other->SetParent(&form);
  auto* s = new TStySpinEdit(&form);
  s->SetTop(40);
  s->SetParent(&form);
  s->SetMax(2);
  s->SetValue(1);
  form.Show();
  Application->ProcessMessages();
  other->SetFocus();
  Application->ProcessMessages();
  if (!other->Focused()) GTEST_SKIP() << "no keyboard focus on this platform";
  TStyControlButton* up = s->GetSpinButton(TSpinButtonType::sbUp);
  for (int i = 0; i < 3; ++i) {
    // Three press-release pairs from 1 with Max 2: the first steps to 2, the others stop at the
    // bound, and the press takes the focus from the other edit.
    up->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(2, 2));
    up->Perform(WM_LBUTTONUP, 0, MakeLParam(2, 2));
  }
  Application->ProcessMessages();
  EXPECT_TRUE(s->Focused());
  EXPECT_EQ(s->Value(), 2);
}

TEST(StySpinButtons, DirectionDropsCustomGlyphsAndLayoutSplitsTheHeight) {
  TForm form(nullptr);
  auto* b = new TStySpinButtons(&form);
  b->SetParent(&form);
  // A custom glyph sets the button's style to cbsNone; changing Direction drops the glyph and
  // gives the right and left styles.
  EXPECT_EQ(b->UpRightButton()->Style(), TStyControlButtonStyle::cbsUp);
  TBitmap glyph(8, 8);
  b->SetGlyphUpRight(&glyph);
  EXPECT_TRUE(b->CustomUpRight());
  EXPECT_EQ(b->UpRightButton()->Style(), TStyControlButtonStyle::cbsNone);
  b->SetDirection(TSpinDirection::sdLeftRight);
  EXPECT_FALSE(b->CustomUpRight());
  EXPECT_EQ(b->UpRightButton()->Style(), TStyControlButtonStyle::cbsRight);
  EXPECT_EQ(b->DownLeftButton()->Style(), TStyControlButtonStyle::cbsLeft);
  // Vertically, a height of 25 gives two buttons of 25 / 2 = 12 pixels, leaving the last row
  // unused; horizontal orientation doubles the width to 32, DownLeft at 0..16 and UpRight at
  // 16..32.
  b->SetBounds(0, 0, 16, 25);
  EXPECT_EQ(b->UpRightButton()->BoundsRect(), Rect(0, 0, 16, 12));
  EXPECT_EQ(b->DownLeftButton()->BoundsRect(), Rect(0, 12, 16, 24));
  b->SetOrientation(TOrientation::orHorizontal);
  EXPECT_EQ(b->Width(), 32);
  EXPECT_EQ(b->DownLeftButton()->BoundsRect(), Rect(0, 0, 16, 24));
  EXPECT_EQ(b->UpRightButton()->BoundsRect(), Rect(16, 0, 32, 24));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {
// A key the edit's native box leaves unused reaches the control once: one Up is one step.
TEST(StySpinEdit, ARealKeyStepsOnce) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 80);
  auto* s = new TStySpinEdit(&form);
  s->SetParent(&form);
  s->SetBounds(10, 10, 80, 21);
  s->SetMax(100);
  s->SetValue(5);
  form.Show();
  UserClick(s);
  Application->ProcessMessages();
  int downs = 0;
  // OnKeyDown counts what reaches the control: three keys give three calls, and each steps once, 5
  // to 6 to 4.
  s->OnKeyDown = [&](TComponent*, uint16_t&, TShiftState) { ++downs; };
  UserKey(VK_UP);
  EXPECT_EQ(s->Value(), 6);
  UserKey(VK_DOWN);
  UserKey(VK_DOWN);
  EXPECT_EQ(s->Value(), 4);
  EXPECT_EQ(downs, 3);
}
}  // namespace
}  // namespace qv

namespace qv {
namespace {
// A button pressed while a number is typed sees it as leaving the field makes it: within the
// limits, whichever way the button is pressed.
TEST(StySpinEdit, APressedButtonSeesTheTypedNumberAsLeavingMakesIt) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* s = new TStySpinEdit(&form);
  s->SetParent(&form);
  s->SetBounds(10, 10, 80, 21);
  s->SetAllowKeyEdit(true);
  s->SetMax(100);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetBounds(10, 50, 75, 25);
  ok->SetCaption("&OK");
  ok->SetDefault(true);
  std::vector<double> seen;
  ok->OnClick = [&](TComponent*) { seen.push_back(s->Value()); };
  form.Show();
  for (const auto& press :
       {std::function<void()>([] { UserKey('O', ssAlt); }), std::function<void()>([] { UserKey(VK_RETURN); })}) {
    s->SetValue(5);
    // The field holds the typed "500" without having been left; Alt+O and Enter each click the
    // default OK button, whose handler reads 100 both times, clamped to Max as leaving would.
    UserRetype(s, "500");
    press();
  }
  // Afterwards the text also shows the clamped 100.
  EXPECT_EQ(seen, (std::vector<double>{100, 100}));
  EXPECT_EQ(s->Text(), "100");
}
}  // namespace
}  // namespace qv
