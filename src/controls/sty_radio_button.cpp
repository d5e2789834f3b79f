/*
 * Draws a state glyph beside a wrapped caption into an off-screen bitmap, over a cached copy of
 * the background, and copies the result to the control in one step. Subclasses choose the glyph in
 * DrawStateGlyph, either as a cell of a custom strip split into state_count_ equal cells or as a
 * built-in glyph whose placeholder colours are remapped. The cached background is rebuilt whenever
 * background_outdated_ is set by transparency, strip, size, enabled or parent-colour changes, or
 * whenever its size differs. The radio button uses six states, makes only the checked button a tab
 * stop, and unchecks its sibling radio buttons under the same parent.
 */
#include "controls/sty_radio_button.h"

#include <algorithm>

#include "controls/gradients.h"
#include "controls/sty_framed.h"
#include "controls/sty_glyph_maps.h"
#include "controls/sty_messages.h"
#include "platform/gui/actions.h"
#include "platform/rtl/text_utils.h"

namespace qv {

TStyCustomGlyphButton::TStyCustomGlyphButton(TComponent* owner) : TStyCustomButton(owner) {
  control_style_ |= csSetCaption | csReplicatable;
  // A non-empty strip turns custom glyphs on, and an empty one turns them off. Either way the
  // cached background is marked stale and the control repainted.
  custom_glyphs_.OnChange = [this](TBitmap*) {
    SetUseCustomGlyphs(!custom_glyphs_.Empty());
    background_outdated_ = true;
    Invalidate();
  };
}

TStyCustomGlyphButton::~TStyCustomGlyphButton() {
  BeginDestroy();
  if (frame_controller_) frame_controller_->UnregisterControl(this);
}

void TStyCustomGlyphButton::ControllerChanged() {
  if (!frame_controller_ || !frame_controller_->FrameVisible()) return;
  frame_color_ = frame_controller_->FrameColor();
  disabled_color_ = frame_controller_->DisabledColor();
  Invalidate();
}

TColor TStyCustomGlyphButton::MakeUniqueColor(TColor color) const {
  TColor rgb = ColorToRGB(color);
  // Compares RGB values, so system colours match by their actual value. A colour that equals the
  // transparent, mask or gray colour goes through NudgeRed, so DrawGlyph's replacements of the
  // transparent and mask colours do not catch it.
  if (rgb == ColorToRGB(transparent_color_) || rgb == ColorToRGB(win_mask_color_) || rgb == ColorToRGB(clGray))
    return NudgeRed(rgb);
  return color;
}

void TStyCustomGlyphButton::ExtractGlyph(int index, TBitmap& bitmap, int width, int height, const TBitmap& strip) {
  bitmap.SetSize(width, height);
  // Cell index lies at x = index × width. Example: a width of 13 and index 3 copy x 39..52 of the
  // strip.
  bitmap.Canvas().CopyRect(Rect(0, 0, width, height), strip.Canvas(),
                           Rect(index * width, 0, (index + 1) * width, height));
}

QV_STY_REPAINT_SETTER(TStyCustomGlyphButton, Alignment, TAlignment, alignment_)
QV_STY_REPAINT_SETTER(TStyCustomGlyphButton, FrameColor, TColor, frame_color_)
QV_STY_REPAINT_SETTER(TStyCustomGlyphButton, DisabledColor, TColor, disabled_color_)
QV_STY_REPAINT_SETTER(TStyCustomGlyphButton, TransparentColor, TColor, transparent_color_)
QV_STY_REPAINT_SETTER(TStyCustomGlyphButton, WinMaskColor, TColor, win_mask_color_)

void TStyCustomGlyphButton::SetCustomGlyphs(const TBitmap& strip) { custom_glyphs_.Assign(strip); }

void TStyCustomGlyphButton::SetUseCustomGlyphs(bool v) {
  // An unchanged flag returns at once, without recomputing the glyph size.
  if (v == use_custom_glyphs_) return;
  use_custom_glyphs_ = v;
  if (v && !custom_glyphs_.Empty()) {
    // Example: a strip 78 wide with 6 states gives glyphs 13 wide.
    glyph_width_ = custom_glyphs_.Width() / state_count_;
    glyph_height_ = custom_glyphs_.Height();
  } else {
    glyph_width_ = glyph_height_ = kGlyphSize;
  }
  Invalidate();
}

void TStyCustomGlyphButton::SetFrameController(TStyFrameController* fc) {
  BindFrameController(*this, frame_controller_, fc);
}

void TStyCustomGlyphButton::Notification(TComponent* component, TOperation operation) {
  TStyCustomButton::Notification(component, operation);
  ForgetFreedFrameController(frame_controller_, component, operation);
}

void TStyCustomGlyphButton::ActionChange(TAction* sender, bool check_defaults) {
  TStyCustomButton::ActionChange(sender, check_defaults);
  // Takes the action's Checked value unless defaults are being checked and the button is already
  // checked.
  if (!check_defaults || !Checked()) SetChecked(sender->Checked());
}

void TStyCustomGlyphButton::SetTransparent(bool v) {
  // The cached background must be rebuilt with or without the parent's background.
  background_outdated_ = true;
  TStyCustomButton::SetTransparent(v);
}

TRect TStyCustomGlyphButton::GlyphRect() const {
  // Right-justified text puts the glyph at the left edge. Any other alignment puts it at the right
  // edge.
  int x = alignment_ == TAlignment::taRightJustify ? 0 : Width() - glyph_width_;
  int y = 2;
  // Example: avCenter with Height 17 and a glyph 13 high gives y 2. avTop keeps 2, and avBottom
  // leaves 2 pixels below the glyph.
  if (AlignmentVertical() == TAlignmentVertical::avCenter)
    y = (Height() - glyph_height_) / 2;
  else if (AlignmentVertical() == TAlignmentVertical::avBottom)
    y = Height() - glyph_height_ - 2;
  return Bounds(x, y, glyph_width_, glyph_height_);
}

void TStyCustomGlyphButton::DrawGlyph(TCanvas& canvas) {
  TRect at = GlyphRect();
  TBitmap g;
  g.SetSize(glyph_width_, glyph_height_);
  DrawStateGlyph(g);
  TBitmap b(glyph_width_, glyph_height_);
  // A transparent button first copies the pixels under the glyph from the off-screen canvas, then
  // draws the glyph over them with its transparent colour keyed out. An opaque button instead
  // paints those pixels in the control colour.
  if (Transparent()) {
    b.Canvas().CopyRect(Rect(0, 0, glyph_width_, glyph_height_), canvas, at);
    DrawTransparentStretched(b.Canvas(), g, Rect(0, 0, glyph_width_, glyph_height_),
                             Rect(0, 0, glyph_width_, glyph_height_), transparent_color_);
  } else {
    b.Assign(g);
    ReplaceBitmapColor(b, transparent_color_, Color());
  }
  ReplaceBitmapColor(b, win_mask_color_, clWindow);
  // The half-tone rim pixels blend with what lies under the control.
  ReplaceBitmapColor(b, clGreen, MixColors(frame_color_, canvas.Pixel(0, 0), 128));
  canvas.Draw(at.Left, at.Top, b);
}

void TStyCustomGlyphButton::AddShownTexts(std::vector<TShownText>& out) const {
  if (Caption().empty()) return;
  // Beside the glyph and its gap of 4, inside a rim of 1; the text wraps at blanks.
  const int room = Width() - 2 - glyph_width_ - 4;
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  TRect r{0, 0, std::max(1, room), 0};
  c.DrawText(Caption(), r, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
  out.push_back(
      {.Text = Caption(), .Width = r.Width(), .Room = room, .Height = r.Height(), .RoomHeight = Height() - 2});
}

void TStyCustomGlyphButton::Paint() {
  int w = std::max(1, Width()), h = std::max(1, Height());
  TBitmap off(w, h);
  TCanvas& oc = off.Canvas();
  oc.Font().Assign(Font());
  oc.Brush().Color = Color();
  // The background is rebuilt only when flagged or resized; otherwise the cached copy is reused.
  if (background_outdated_ || background_.Width() != w || background_.Height() != h) {
    background_.SetSize(w, h);
    background_.Canvas().Brush().Color = Color();
    background_.Canvas().FillRect(Rect(0, 0, w, h));
    if (Transparent()) PaintParentBackground(this, background_.Canvas(), false);
    background_outdated_ = false;
  }
  oc.Draw(0, 0, background_);
  DrawGlyph(oc);
  TRect r = ClientRect();
  InflateRect(r, -1, -1);
  // The text keeps a 4-pixel gap from the glyph and aligns towards it.
  if (alignment_ == TAlignment::taRightJustify)
    r.Left += glyph_width_ + 4;
  else
    r.Right -= glyph_width_ + 4;
  oc.Brush().Style = TBrushStyle::bsClear;
  DrawStyledText(oc, r, DT_WORDBREAK | DT_EXPANDTABS | (alignment_ == TAlignment::taRightJustify ? DT_LEFT : DT_RIGHT));
  oc.Brush().Style = TBrushStyle::bsSolid;
  if (Focused() && !Caption().empty()) {
    InflateRect(r, 1, 1);
    oc.Font().Assign(Font());
    const std::string trimmed = StripHotkey(Caption());
    // The focus frame's width is the caption width without the access-key marker plus 3, capped at
    // the text area. It is anchored at the right end in right-to-left layout.
    int tw = std::min(r.Width(), oc.TextWidth(trimmed) + 3);
    if (UseRightToLeftAlignment())
      r.Left = r.Right - tw;
    else
      r.Right = r.Left + tw;
    PaintDottedFocusFrame(oc, r);
  }
  Canvas().Draw(0, 0, off);
}

void TStyCustomGlyphButton::KeyPress(char& key) {
  // Enter is swallowed and a Tab is posted instead. WndProc passes the posted message to
  // HandlePostedTab before anything else.
  if (key == '\r' && tab_on_enter_) {
    key = 0;
    PostTabKey(this);
    return;
  }
  TStyCustomButton::KeyPress(key);
}

void TStyCustomGlyphButton::WndProc(TMessage& m) {
  if (HandlePostedTab(this, m)) return;
  switch (m.Msg) {
    case WM_ERASEBKGND:
    case CM_ENABLEDCHANGED:
    // These messages can change what lies behind the control, so the cache is marked stale. All of
    // them still go on to the base button.
    case CM_PARENTCOLORCHANGED: background_outdated_ = true; break;
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED: background_outdated_ = true; break;
    default: break;
  }
  TStyCustomButton::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
TStyRadioButton::TStyRadioButton(TComponent* owner) : TStyCustomGlyphButton(owner) {
  SetAlignmentVertical(TAlignmentVertical::avTop);
  // Six states, matching DrawStateGlyph's cells: unchecked or checked, each normal, down or
  // disabled.
  SetStateCount(6);
  SetTabStop(false);
  SetParentColor(true);
}

void TStyRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // Only the checked button in a group is a tab stop.
  SetTabStop(v);
  Repaint();
  if (!v) return;
  // Unchecks the other radio buttons of the same parent. Their SetChecked(false) returns before
  // reaching this loop, so the recursion stops. Click fires only when a button becomes checked.
  if (TWinControl* p = Parent())
    for (int i = 0; i < p->ControlCount(); ++i)
      if (auto* r = dynamic_cast<TStyRadioButton*>(p->Controls(i)); r && r != this) r->SetChecked(false);
  Click();
}

void TStyRadioButton::ReleasedInside() {
  // Releasing the mouse over a checked button leaves it checked.
  if (!checked_) SetChecked(true);
}

void TStyRadioButton::KeyDown(uint16_t& key, TShiftState shift) {
  // Down arrow without modifiers checks this button and consumes the key.
  if (key == VK_DOWN && (shift & (ssShift | ssCtrl | ssAlt)) == 0 && CanFocus()) {
    ReleasedInside();
    key = 0;
    return;
  }
  TStyCustomGlyphButton::KeyDown(key, shift);
}

void TStyRadioButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // using_mouse_ is true for the whole press, so the focus a click brings does not check the
      // button under CM_ENTER. The release checks it instead.
      using_mouse_ = true;
      TStyCustomGlyphButton::WndProc(m);
      return;
    case WM_LBUTTONUP:
      TStyCustomGlyphButton::WndProc(m);
      using_mouse_ = false;
      return;
    case CM_ENTER:
      TStyCustomGlyphButton::WndProc(m);
      // Tabbing or arrowing onto a radio button selects it, and so does its access letter.
      if (!using_mouse_) SetChecked(true);
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(static_cast<uint32_t>(m.WParam), Caption()) && CanFocus()) {
        // Focusing the button leads to CM_ENTER, which checks it because the mouse is not in use.
        SetFocus();
        m.Result = 1;
        return;
      }
      TStyCustomGlyphButton::WndProc(m);
      return;
    default: TStyCustomGlyphButton::WndProc(m);
  }
}

TColor TStyRadioButton::GlyphColor(int index) const {
  TColor frame = FrameColor(), high = HighlightColor();
  TColor p = DarkenColor(clWindow, 20);
  auto mix = [](TColor a, TColor b, int n) { return MixColors(a, b, static_cast<uint8_t>(n)); };
  // Without true colour, only indexes 1, 2 and 12 take the frame colour and 10 and 11 the
  // highlight colour. Every other index gets the window colour.
  if (!ScreenHasTrueColor()) {
    if (index == 1 || index == 2 || index == 12) return MakeUniqueColor(frame);
    if (index == 10 || index == 11) return MakeUniqueColor(high);
    return clWindow;
  }
  TColor base[13] = {clWindow,
                     MakeUniqueColor(frame),
                     LightenColor(frame, 10),
                     mix(frame, clWindow, 128),
                     mix(frame, clWindow, 128),
                     mix(frame, clWindow, 80),
                     mix(frame, clWindow, 80),
                     clWindow,
                     clWindow,
                     clWindow,
                     MakeUniqueColor(high),
                     mix(high, clWindow, 153),
                     clGreen};
  // Disabled takes precedence over pressed, and pressed over hover. Indexes not listed in a state
  // fall back to base.
  if (!Enabled()) {
    TColor d = DisabledColor();
    switch (index) {
      case 0:
      case 7:
      case 8:
      case 9: return d;
      case 3:
      case 4: return mix(frame, d, 128);
      case 5:
      case 6: return mix(frame, d, 80);
      case 10: return clBtnShadow;
      case 11: return mix(high, d, 128);
      default: return base[index];
    }
  }
  if (ShowDown()) {
    switch (index) {
      case 0:
      case 7:
      case 8:
      case 9: return p;
      case 3:
      case 4: return mix(frame, p, 128);
      case 5:
      case 6: return mix(frame, p, 80);
      case 11: return mix(high, p, 153);
      default: return base[index];
    }
  }
  if (MouseOver()) {
    TColor hl, hd;
    if (HotTrackColorType() == TStyHotTrackColorType::htctActual) {
      hl = LightenColor(HotTrackColor(), 30);
      hd = DarkenColor(HotTrackColor(), 30);
    } else {
      // Turns the hue by 120. Example: hue 200 gives 80, and hue 50 gives 170.
      int hue = ColorHueOf(HotTrackColor());
      hue = hue < 120 ? hue + 120 : hue - 120;
      hl = HueZivLumToColor(hue, 220, 180);
      hd = DarkenColor(hl, 30);
    }
    switch (index) {
      case 3: return mix(frame, hd, 128);
      case 4: return mix(frame, hl, 128);
      case 5: return mix(frame, hd, 80);
      case 6: return mix(frame, hl, 80);
      case 7: return hd;
      case 8: return hl;
      case 9: return mix(hl, clWindow, 128);
      default: return base[index];
    }
  }
  return base[index];
}

void TStyRadioButton::DrawStateGlyph(TBitmap& bitmap) {
  if (UseCustomGlyphs()) {
    // Example: checked and disabled give cell 1 + 4 = 5, and unchecked and pressed give cell 2.
    int index = checked_ ? 1 : 0;
    if (!Enabled())
      index += 4;
    else if (ShowDown())
      index += 2;
    ExtractGlyph(index, bitmap, GlyphWidth(), GlyphHeight(), CustomGlyphs());
    return;
  }
  TBuiltInGlyph glyph = checked_ ? TBuiltInGlyph::RadioChecked : TBuiltInGlyph::RadioUnchecked;
  static constexpr TColor kPlaceholders[13] = {clWhite, clBlack,   clGreen,  clGray, clPurple, clMaroon, clLime,
                                               clRed,   clFuchsia, clYellow, clNavy, clBlue,   clAqua};
  if (HotTrack()) {
    // Each placeholder colour is replaced by GlyphColor of its position in kPlaceholders, so index
    // stays within 0..12.
    DrawBuiltInGlyph(bitmap, glyph, [this](int, int, TColor ph) {
      for (int i = 0; i < 13; ++i)
        if (kPlaceholders[i] == ph) return GlyphColor(i);
      return ph;  // the transparent colour stays
    });
    return;
  }
  // The classic look: a sunken ring (dark at the upper left) round a window-coloured inside.
  bool inactive = !Enabled(), pushed = ShowDown();
  TColor transparent = TransparentColor();
  DrawBuiltInGlyph(bitmap, glyph, [&](int x, int y, TColor ph) -> TColor {
    // Pixels with x + y below 12 count as the upper-left half, such as (3,4) with a sum of 7, and
    // take the darker shades.
    bool upper_left = x + y < 12;
    switch (ph) {
      case clAqua:
      case clGreen:
      case clBlack:
      case clGray:
      case clPurple: return upper_left ? clBtnShadow : clBtnHighlight;
      case clLime:
      case clFuchsia:
      case clRed:
      case clMaroon: return upper_left ? cl3DDkShadow : cl3DLight;
      case clWhite:
      case clYellow: return pushed || inactive ? clBtnFace : clWindow;
      case clNavy:
      case clBlue: return inactive ? clBtnShadow : clWindowText;
      default: return transparent;
    }
  });
}

}  // namespace qv
