/*
 * Draws and drives one toolbar button whose look is held in state_ (up, pressed, latched, menu
 * shown, disabled), which the mouse handlers set and Paint reads. Layout, size and caption display
 * come from a parent TStyToolbar through the CM_STY_* messages, sent by SyncWithToolbar; each
 * follows only while its use_toolbar flag is set, and the explicit setters clear that flag.
 * Buttons sharing a non-zero group index latch one at a time: a button broadcasts CM_BUTTONPRESSED
 * to its siblings, and each sibling in the same group releases itself. The drop-down style adds an
 * arrow strip of kArrowWidth pixels and shows a popup menu. Handlers that may free the button are
 * guarded by a weak copy of alive_.
 */
#include "controls/sty_tool_button.h"

#include <algorithm>

#include "controls/gradients.h"
#include "platform/rtl/store_changed.h"

namespace qv {

namespace {
// The 8 x 8 two-colour dither of a latched button.
std::shared_ptr<TBitmap> DitherBrush(TColor a, TColor b) {
  // Checkerboard pattern: a pixel gets colour a when x + y is even and colour b otherwise, so
  // (0,0) is a, (1,0) is b and (1,1) is a again.
  auto bmp = std::make_shared<TBitmap>(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) bmp->SetPixel(x, y, (x + y) % 2 == 0 ? a : b);
  return bmp;
}
}  // namespace

TStyToolButton::TStyToolButton(TComponent* owner) : TGraphicControl(owner) {
  // Capturing the mouse keeps MouseMove and MouseUp coming after the pointer leaves the button, so
  // the inside and outside tests there see the release wherever it happens.
  control_style_ = csCaptureMouse;
  SetBounds(0, 0, 25, 25);
  SetColor(clBtnFace);
  // Any change in the list may make the glyphs bigger, so the button grows to fit them before it
  // repaints.
  image_link_.OnChange = [this] {
    GrowToImages();
    Invalidate();
  };
}

TStyToolButton::~TStyToolButton() {
  BeginDestroy();
  // The button stops listening to its own list so the list no longer reaches image_link_ once the
  // button is gone.
  if (images_) images_->UnRegisterChanges(&image_link_);
}

TCustomImageList* TStyToolButton::ImageList() const {
  // A list set on the button itself wins over the toolbar's list.
  if (images_) return images_;
  if (TStyToolbar* t = Toolbar()) return t->Images();
  return nullptr;
}

TPoint TStyToolButton::GlyphSize() const {
  TCustomImageList* list = ImageList();
  // Without a list the glyph counts as 0 x 0, so the layout arithmetic treats it as absent.
  return list ? TPoint{list->Width(), list->Height()} : TPoint{0, 0};
}

// ---------------------------------------------------------------------------------------------
void TStyToolButton::SyncWithToolbar() {
  // Each of the three messages checks its own use_toolbar flag, so a value set explicitly on the
  // button is left alone.
  if (!Parent()) return;
  Perform(CM_STY_SHOWCAPTIONSCHANGED, 0, 0);
  Perform(CM_STY_BUTTONLAYOUTCHANGED, 0, 0);
  Perform(CM_STY_BUTTONSIZECHANGED, 0, 0);
}

void TStyToolButton::SetParent(TWinControl* parent) {
  // The base call runs first so Toolbar() already returns the new parent when the sync runs.
  TGraphicControl::SetParent(parent);
  SyncWithToolbar();
}

void TStyToolButton::WndProc(TMessage& m) {
  TStyToolbar* bar = Toolbar();
  switch (m.Msg) {
    case CM_STY_SHOWCAPTIONSCHANGED:
      // Only a button that follows the toolbar and holds a different value takes the new value and
      // repaints.
      if (use_toolbar_show_caption_ && bar && show_caption_ != bar->ShowButtonCaptions()) {
        show_caption_ = bar->ShowButtonCaptions();
        Invalidate();
      }
      return;
    case CM_STY_BUTTONLAYOUTCHANGED:
      if (use_toolbar_layout_ && bar && layout_ != bar->ButtonLayout()) {
        layout_ = bar->ButtonLayout();
        Invalidate();
      }
      return;
    case CM_STY_BUTTONSIZECHANGED: {
      // An explicit SetWidth or SetHeight clears use_toolbar_size_, after which the toolbar no
      // longer resizes the button.
      if (!use_toolbar_size_ || !bar) return;
      int w = bar->ButtonWidth();
      // The caption can widen the button beyond the toolbar's width. For example, with ButtonWidth
      // 23, a 16 px glyph and 40 px of text, a glyph-left layout gives max(23, 16 + 40 + 12) = 68,
      // and a glyph-top layout gives max(23, 40 + 8) = 48. A drop-down button then adds 14, giving
      // 82 in the first case.
      if (show_caption_) {
        TCanvas& c = ScreenCanvas();
        c.Font().Assign(Font());
        int text = c.TextWidth(Caption());
        if (layout_ == TButtonLayout::blGlyphLeft || layout_ == TButtonLayout::blGlyphRight)
          w = std::max(w, GlyphSize().X + text + 12);
        else
          w = std::max(w, text + 8);
      }
      if (tool_style_ == TStyToolStyle::tsDropDown) w += kArrowWidth;
      // The height always comes from the toolbar, even when the caption widened the button.
      SetBounds(Left(), Top(), w, bar->ButtonHeight());
      return;
    }
    case CM_BUTTONPRESSED: {
      // SendGroupMessage puts the sending button in LParam and its group index in WParam.
      auto* sender = dynamic_cast<TStyToolButton*>(reinterpret_cast<TControl*>(m.LParam));
      // Messages from other groups and from the button itself are ignored.
      if (!sender || sender == this || static_cast<int>(m.WParam) != group_index_) return;
      // A sender that is down releases this button, so only one button per group stays latched.
      if (sender->down_ && down_) {
        down_ = false;
        state_ = TStyToolButtonState::bsUp;
        Invalidate();
      }
      // Every member takes the sender's AllowAllUp, so the whole group shares one setting.
      allow_all_up_ = sender->allow_all_up_;
      return;
    }
    // These cases use break instead of return, so the base WndProc handles the message as well.
    case CM_MOUSEENTER: MouseEntered(); break;
    case CM_MOUSELEAVE: MouseLeft(); break;
    case CM_TEXTCHANGED:
      // The base class stores the new text first, so the size message measures the new caption.
      TGraphicControl::WndProc(m);
      SyncWithToolbar();
      return;
    case CM_DIALOGCHAR:
      // A letter the user does not see would take the key from the menu bar's letter he sees.
      if (show_caption_ && IsAccel(static_cast<uint32_t>(m.WParam), Caption()) && Enabled() && Visible() && Parent() &&
          Parent()->Showing()) {
        // A Result of 1 tells the sender the character was used as this button's accelerator.
        m.Result = 1;
        // Last: the click may free the button.
        if (TakeFocusedTypedValue(this)) Click();
        return;
      }
      break;
    default: break;
  }
  TGraphicControl::WndProc(m);
}

void TStyToolButton::SetWidth(int v) {
  // Sizing the button explicitly stops it following the toolbar's button size.
  use_toolbar_size_ = false;
  TGraphicControl::SetWidth(v);
}
void TStyToolButton::SetHeight(int v) {
  use_toolbar_size_ = false;
  TGraphicControl::SetHeight(v);
}
void TStyToolButton::SetLayout(TButtonLayout v) {
  use_toolbar_layout_ = false;
  // The sync that follows leaves the layout alone, because use_toolbar_layout_ is now false, but
  // it still recomputes the width, which depends on the layout.
  if (StoreChanged(layout_, v)) Invalidate();
  SyncWithToolbar();
}
void TStyToolButton::SetShowCaption(bool v) {
  use_toolbar_show_caption_ = false;
  if (!StoreChanged(show_caption_, v)) return;
  Invalidate();
}
void TStyToolButton::SetUseToolbarButtonLayout(bool v) {
  if (!StoreChanged(use_toolbar_layout_, v)) return;
  // Turning the flag on takes the toolbar's layout at once; turning it off keeps the current
  // layout.
  if (v) Perform(CM_STY_BUTTONLAYOUTCHANGED, 0, 0);
}
void TStyToolButton::SetUseToolbarButtonSize(bool v) {
  if (!StoreChanged(use_toolbar_size_, v)) return;
  if (v) Perform(CM_STY_BUTTONSIZECHANGED, 0, 0);
}
void TStyToolButton::SetUseToolbarShowCaption(bool v) {
  if (!StoreChanged(use_toolbar_show_caption_, v)) return;
  if (v) Perform(CM_STY_SHOWCAPTIONSCHANGED, 0, 0);
}

void TStyToolButton::SetToolStyle(TStyToolStyle v) {
  if (!StoreChanged(tool_style_, v)) return;
  // A drop-down button cannot belong to a group (SetGroupIndex also forces 0), so the index is
  // reset on every style change. The width gains or loses the arrow strip: 23 becomes 37 when
  // switching to drop-down, and goes back to 23 on the way back.
  group_index_ = 0;
  int w = Width() + (v == TStyToolStyle::tsDropDown ? kArrowWidth : -kArrowWidth);
  SetBounds(Left(), Top(), w, Height());
  Invalidate();
}

void TStyToolButton::SetTransparent(bool v) {
  if (!StoreChanged(transparent_, v)) return;
  Invalidate();
}
void TStyToolButton::SetFlat(bool v) {
  if (!StoreChanged(flat_, v)) return;
  Invalidate();
}

// Defines the setters for the four image indexes. In DrawImage an index of -1 means that picture
// is not set.
#define QV_INDEX_SETTER(Name, field)      \
  void TStyToolButton::Set##Name(int v) { \
    if (v == field) return;               \
    field = v;                            \
    Invalidate();                         \
  }
QV_INDEX_SETTER(HotIndex, hot_index_)
QV_INDEX_SETTER(ImageIndex, image_index_)
QV_INDEX_SETTER(DownIndex, down_index_)
QV_INDEX_SETTER(DisabledIndex, disabled_index_)
#undef QV_INDEX_SETTER

void TStyToolButton::GrowToImages() {
  if (!images_) return;
  // The button only grows to the list's image size; it never shrinks.
  SetBounds(Left(), Top(), std::max(Width(), images_->Width()), std::max(Height(), images_->Height()));
}

void TStyToolButton::SetImages(TCustomImageList* images) {
  if (images == images_) return;
  // The old list loses both the change link and the free notification before the pointer is
  // replaced.
  if (images_) {
    images_->UnRegisterChanges(&image_link_);
    RemoveFreeNotification(images_);
  }
  images_ = images;
  if (images_) {
    images_->RegisterChanges(&image_link_);
    // The free notification lets Notification clear images_ when the list is destroyed.
    FreeNotification(images_);
    GrowToImages();
  }
  Invalidate();
}

void TStyToolButton::SetDropDownMenu(TPopupMenu* menu) {
  if (!StoreChanged(drop_down_menu_, menu)) return;
  // The free notification lets Notification clear drop_down_menu_ if the menu is destroyed first.
  if (menu) FreeNotification(menu);
}

void TStyToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // Only removals matter here; each pointer that names the departing component is cleared.
  if (operation != TOperation::opRemove) return;
  if (component == images_) images_ = nullptr;
  if (component == drop_down_menu_) drop_down_menu_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
void TStyToolButton::SendGroupMessage() {
  // Every other control on the parent receives the message; sibling buttons filter it by group
  // index in their WndProc.
  if (!Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* sibling = Parent()->Controls(i);
    if (sibling != this)
      sibling->Perform(CM_BUTTONPRESSED, static_cast<uintptr_t>(group_index_),
                       reinterpret_cast<intptr_t>(static_cast<TControl*>(this)));
  }
}

void TStyToolButton::SetDown(bool v) {
  // Group 0 never latches. Setting the current value changes nothing. A button that is down can be
  // released only when AllowAllUp is set.
  if (group_index_ == 0 || v == down_ || (down_ && !allow_all_up_)) return;
  down_ = v;
  if (v) {
    // Only a change from bsUp is invalidated here; this is a deferred repaint, while a release
    // repaints at once.
    if (state_ == TStyToolButtonState::bsUp) Invalidate();
    state_ = TStyToolButtonState::bsLatched;
    // Announcing the latch releases whichever group member was down.
    SendGroupMessage();
  } else {
    state_ = TStyToolButtonState::bsUp;
    Repaint();
  }
}

void TStyToolButton::SetGroupIndex(int v) {
  // Drop-down buttons are kept in group 0.
  if (tool_style_ == TStyToolStyle::tsDropDown) v = 0;
  if (!StoreChanged(group_index_, v)) return;
  // Announcing the new group or setting releases a group member that is down when this button is
  // down, and shares AllowAllUp with the group.
  SendGroupMessage();
}

void TStyToolButton::SetAllowAllUp(bool v) {
  if (!StoreChanged(allow_all_up_, v)) return;
  SendGroupMessage();
}

void TStyToolButton::ActionChange(TAction* sender, bool check_defaults) {
  TGraphicControl::ActionChange(sender, check_defaults);
  // With check_defaults, Checked is applied only while the button is up. Otherwise it is applied
  // only while down_ still equals the Checked value remembered last time. Example: the remembered
  // value is false and the button is up, so the action's new true value latches it.
  if (check_defaults ? !down_ : action_link_.IsCheckedLinked(down_)) SetDown(sender->Checked());
  if (check_defaults ? image_index_ == -1 : action_link_.IsImageIndexLinked(image_index_))
    SetImageIndex(sender->ImageIndex());
  // The values are remembered after they are applied, so the next change is compared with what the
  // action sent this time.
  action_link_.Remember(*sender);
}

void TStyToolButton::AssignTo(TAction& action) const {
  action.SetChecked(down_);
  action.SetImageIndex(image_index_);
}

// ---------------------------------------------------------------------------------------------
void TStyToolButton::ButtonPress(int /*x*/, int /*y*/) {
  // An up button, or a latched one, shows as pressed. dragging_ tells MouseMove and MouseUp that a
  // press is under way.
  if (!down_ || state_ == TStyToolButtonState::bsLatched) state_ = TStyToolButtonState::bsPressed;
  dragging_ = true;
  Invalidate();
}

void TStyToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft || !Enabled()) return;
  if (tool_style_ == TStyToolStyle::tsButton) {
    ButtonPress(x, y);
    return;
  }
  // The press is handled like a plain button press when there is no menu, when it is anything
  // other than a left press (a double-click flag allowed), or when it lands left of the arrow and
  // a click handler exists. With Width 37 and an OnClick handler, x = 10 is normal and x = 30
  // opens the menu.
  bool normal = !drop_down_menu_ || (shift & ~ssDouble) != ssLeft || (x < Width() - kArrowWidth && HasClickHandler());
  if (normal) {
    // The press that closes a menu is swallowed.
    if (treat_as_normal_)
      ButtonPress(x, y);
    else
      treat_as_normal_ = true;
    return;
  }
  // An empty menu is never shown.
  if (drop_down_menu_->Items()->Count() == 0) return;
  uint32_t now = GetTickCount(*ticks_);
  // A second press within 100 ticks of the menu closing does not reopen it. menu_tick_ 0 means no
  // menu was timed, and the unsigned subtraction stays correct when the tick counter wraps.
  if (menu_tick_ != 0 && now - menu_tick_ < 100) {
    treat_as_normal_ = true;
    menu_tick_ = 0;
    ReleaseCapture();
  } else {
    // bsMenuShown makes the arrow draw sunk, and, with no click handler, the whole button look
    // pressed.
    state_ = TStyToolButtonState::bsMenuShown;
    Repaint();
    // The menu's loop runs until an entry is chosen, and the entry may free the button.
    const std::weak_ptr<bool> alive = alive_;
    DropDown();
    if (alive.expired()) return;
    treat_as_normal_ = false;
    // Records when the menu closed, which the 100-tick test above compares against.
    menu_tick_ = GetTickCount(*ticks_);
  }
  // Both branches end by resetting the state and the hover look.
  DropDownRelease();
}

void TStyToolButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (dragging_) {
    // While the button is held: a latched button stays latched, otherwise it looks pressed inside
    // and up outside. Dragging out of an unlatched button gives bsUp.
    TStyToolButtonState next = down_                           ? TStyToolButtonState::bsLatched
                               : ClientRect().Contains({x, y}) ? TStyToolButtonState::bsPressed
                                                               : TStyToolButtonState::bsUp;
    if (StoreChanged(state_, next)) Invalidate();
  } else if (!mouse_over_) {
    // A move over the button with no hover recorded re-checks the hover, catching a missed enter
    // message.
    SyncHover();
  }
}

void TStyToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (dragging_) {
    dragging_ = false;
    bool inside = ClientRect().Contains({x, y});
    bool click = inside;
    // Group 0 is a plain push button: it always springs back up.
    if (group_index_ == 0) {
      state_ = TStyToolButtonState::bsUp;
      mouse_over_ = false;
      if (inside) Repaint();
    } else if (inside) {
      bool was = down_;
      SetDown(!down_);
      // If SetDown refused (a down button without AllowAllUp), the release is not a click.
      if (down_ == was) click = false;
      // SetDown(false) already set bsUp; after a successful latch the state is set to bsLatched.
      if (down_) state_ = TStyToolButtonState::bsLatched;
      Repaint();
    } else {
      state_ = down_ ? TStyToolButtonState::bsLatched : TStyToolButtonState::bsUp;
      Repaint();
    }
    if (click) {
      // The click's handler may free the button (a rebuilt toolbar).
      const std::weak_ptr<bool> alive = alive_;
      Click();
      if (alive.expired()) return;
    }
    SyncHover();
  }
  // Every release of a drop-down button resets its state and hover look.
  if (tool_style_ == TStyToolStyle::tsDropDown) DropDownRelease();
}

void TStyToolButton::DropDownRelease() {
  // A release away from the button lets the next press act as a normal press.
  if (!ClientRect().Contains(ScreenToClient(CursorPos()))) treat_as_normal_ = true;
  state_ = TStyToolButtonState::bsUp;
  Repaint();
  SyncHover();
}

void TStyToolButton::Click() {
  // After a menu has opened from the arrow, clicks are suppressed until treat_as_normal_ is set
  // again.
  if (tool_style_ == TStyToolStyle::tsDropDown && !treat_as_normal_) return;
  TGraphicControl::Click();
}

void TStyToolButton::DropDown() {
  if (!drop_down_menu_) return;
  // OnDropDown runs first, so a handler can fill the menu before its captions are measured.
  if (OnDropDown) OnDropDown(drop_down_menu_);
  TPoint p = ClientToScreen({0, Height()});
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Screen->MenuFont());
  int widest = 0;
  TMenuItem* items = drop_down_menu_->Items();
  for (int i = 0; i < items->Count(); ++i) widest = std::max(widest, c.TextWidth(items->Items(i)->Caption()));
  // The menu's width is estimated as its widest caption plus 56 px. If the menu would pass the
  // work area's right edge, it moves left so its right edge lines up with the button's right edge.
  // Example: p.X 900, Width 37, estimate 156, right 1000: 1056 > 1000, so p.X becomes 781.
  int estimate = widest + 56;
  int monitor = Screen->MonitorFromPoint(p);
  int right = monitor >= 0 ? Screen->Monitors(monitor).WorkareaRect.Right
                           : (Parent() ? WindowMonitorWorkWidth(Parent()) : Screen->Width());
  if (right < p.X + estimate) p.X += Width() - estimate;
  // The menu's popup component is set to this button before it opens.
  drop_down_menu_->SetPopupComponent(this);
  drop_down_menu_->Popup(p.X, p.Y);
}

void TStyToolButton::MouseEntered() {
  mouse_over_ = true;
  if (OnMouseEnter) OnMouseEnter(this);
  // Only a flat button changes its look on hover, so only a flat button repaints.
  if (flat_) Refresh();
}

void TStyToolButton::MouseLeft() {
  mouse_over_ = false;
  if (OnMouseLeave) OnMouseLeave(this);
  if (flat_) Refresh();
}

void TStyToolButton::SyncHover() {
  // Hover is tracked only for flat, enabled buttons; the message is chosen by whichever control is
  // under the cursor now.
  if (!flat_ || !Enabled()) return;
  if (FindControlAtScreen(CursorPos()) == this)
    Perform(CM_MOUSEENTER, 0, 0);
  else
    Perform(CM_MOUSELEAVE, 0, 0);
}

// ---------------------------------------------------------------------------------------------
bool TStyToolButton::PressedLook() const {
  // An open menu makes the whole button look pressed only when it has no click handler, that is,
  // when the whole button is the menu.
  return state_ == TStyToolButtonState::bsPressed || state_ == TStyToolButtonState::bsLatched ||
         (state_ == TStyToolButtonState::bsMenuShown && !HasClickHandler());
}

int TStyToolButton::CaptionHeight(const TRect& r) {
  // Zero when no caption is shown or the caption is empty, so the glyph then takes the full
  // height.
  if (!show_caption_ || Caption().empty()) return 0;
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  TRect calc = r;
  // DT_CALCRECT only measures. The call returns the word-wrapped text height, and calc is a copy
  // so r is not changed.
  return c.DrawText(Caption(), calc, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK | DT_VCENTER | DT_CENTER);
}

TRect TStyToolButton::GlyphRect(const TRect& client) {
  TRect r = client;
  if (tool_style_ == TStyToolStyle::tsDropDown) r.Right -= kArrowWidth;
  InflateRect(r, -2, -2);
  TPoint g = GlyphSize();
  int t = CaptionHeight(r);
  // spare is half the height left after the text, the glyph and 4 px. For example, Height 40, t 13
  // and g.Y 16 give (40 - 33) / 2 = 3.
  int spare = (Height() - (t + g.Y + 4)) / 2;
  int left = r.Left, top = r.Top;
  switch (layout_) {
    case TButtonLayout::blGlyphLeft: left = r.Left + 2; break;
    case TButtonLayout::blGlyphRight: left = r.Right - g.X - 2; break;
    case TButtonLayout::blGlyphTop: top = spare; break;
    // With the glyph at the bottom, the text sits above it. With r.Top 2, the glyph starts at 2 +
    // 13 + 3 = 18.
    case TButtonLayout::blGlyphBottom: top = r.Top + t + spare; break;
  }
  // The glyph is centred on the other axis: horizontally for top and bottom layouts, vertically
  // for left and right layouts.
  if (layout_ == TButtonLayout::blGlyphTop || layout_ == TButtonLayout::blGlyphBottom)
    left = r.Left + (r.Width() - g.X) / 2;
  else
    top = r.Top + (r.Height() - g.Y) / 2;
  TRect out = Bounds(left, top, g.X, g.Y);
  // A pressed look shifts the glyph 1 px right and down, as CaptionRect does for the text.
  if (PressedLook()) OffsetRect(out, 1, 1);
  return out;
}

TRect TStyToolButton::CaptionRect(const TRect& client) {
  TRect start = client;
  if (tool_style_ == TStyToolStyle::tsDropDown) start.Right -= kArrowWidth;
  InflateRect(start, -2, -2);
  TRect r = start;
  TPoint g = GlyphSize();
  // Without a drawable glyph, the caption uses the whole inner rectangle.
  if (ImageList() && image_index_ != -1) {
    int t = CaptionHeight(start);
    int spare = (Height() - (t + g.Y + 4)) / 2;
    switch (layout_) {
      // The text starts 4 px past the glyph.
      case TButtonLayout::blGlyphLeft: r.Left += g.X + 4; break;
      case TButtonLayout::blGlyphRight: r.Right -= g.X + 4; break;
      case TButtonLayout::blGlyphTop:
        r.Top = start.Top + spare + g.Y;
        r.Bottom = r.Top + t;
        break;
      case TButtonLayout::blGlyphBottom:
        r.Top = start.Top + spare;
        r.Bottom = r.Top + t;
        break;
    }
  }
  if (PressedLook()) OffsetRect(r, 1, 1);
  return r;
}

void TStyToolButton::DrawButtonFrame(TRect& rect) {
  TCanvas& c = Canvas();
  // A pressed or latched button counts as sunk. A flat button gets a frame only when sunk or
  // hovered; a non-flat button always has one.
  bool sunk = state_ == TStyToolButtonState::bsPressed || state_ == TStyToolButtonState::bsLatched;
  if (flat_) {
    if (sunk)
      rect = PaintFrame(c, rect, TFrameStyleEx::fsStatus);
    else if (mouse_over_ && state_ != TStyToolButtonState::bsDisabled)
      rect = PaintFrame(c, rect, TFrameStyleEx::fsPopup);
  } else {
    rect = PaintFrame(c, rect, sunk ? TFrameStyleEx::fsLowered : TFrameStyleEx::fsButtonUp);
  }
}

void TStyToolButton::DrawImage(const TRect& rect) {
  TCustomImageList* list = ImageList();
  if (!list || image_index_ == -1) return;
  TCanvas& c = Canvas();
  bool hot = hot_index_ != -1 && mouse_over_ && Enabled();
  // The down picture shows whenever the button looks pressed. Without a disabled picture, the list
  // draws the normal or hot picture itself in its disabled style.
  if (PressedLook() && down_index_ != -1) {
    list->Draw(c, rect.Left, rect.Top, down_index_, true);
  } else if (disabled_index_ == -1) {
    list->Draw(c, rect.Left, rect.Top, hot ? hot_index_ : image_index_, Enabled());
  } else {
    int index = Enabled() ? (hot ? hot_index_ : image_index_) : disabled_index_;
    list->Draw(c, rect.Left, rect.Top, index, true);
  }
}

void TStyToolButton::DrawDropDownPart() {
  TCanvas& c = Canvas();
  TRect client = ClientRect();
  bool pressed = state_ == TStyToolButtonState::bsPressed;
  auto line = [&](TColor col, int x) {
    c.Pen().Color = col;
    c.MoveTo(x, client.Top);
    c.LineTo(x, client.Bottom);
  };
  if (state_ == TStyToolButtonState::bsMenuShown) {
    // With a click handler, a line separates the arrow strip and only the strip is sunk; otherwise
    // the whole button is sunk.
    if (HasClickHandler()) line(clBtnShadow, Width() - kArrowWidth - 1);
    TRect arrow = HasClickHandler() ? TRect{Width() - kArrowWidth, 0, Width(), Height()} : client;
    PaintFrame(c, arrow, TFrameStyleEx::fsStatus);
  } else if (((flat_ && mouse_over_ && Enabled()) || (!flat_ && Enabled())) && HasClickHandler()) {
    // A pressed button shifts the divider 1 px and drops its highlight line.
    int x = Width() - kArrowWidth + (pressed ? 1 : 0);
    if (!pressed) line(clBtnHighlight, x);
    line(clBtnShadow, x - 1);
  }
  // The arrow is a small downward triangle with its tip at (ax, ay), its base 4 px wide and 2 px
  // higher, and its tip 8 px from the right edge. It shifts 1 px when pressed or when the menu is
  // open.
  int ax = client.Right - 8, ay = client.Top + client.Height() / 2 + 2;
  if (pressed || state_ == TStyToolButtonState::bsMenuShown) ++ax, ++ay;
  // The brush colour and pen style are restored so the glyph and caption drawing that follows is
  // unaffected.
  TColor saved = c.Brush().Color;
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = Enabled() ? clWindowText : clBtnShadow;
  c.Pen().Style = TPenStyle::psClear;
  c.Polygon({{ax, ay}, {ax - 2, ay - 2}, {ax + 2, ay - 2}});
  c.Pen().Style = TPenStyle::psSolid;
  c.Brush().Color = saved;
}

void TStyToolButton::DrawCaptionText(const TRect& rect) {
  if (!show_caption_) return;
  TCanvas& c = Canvas();
  c.Brush().Style = TBrushStyle::bsClear;
  c.Font().Assign(Font());
  // The disabled colour is set after the pressed colour, so a disabled button always shows
  // shadow-coloured text.
  if (state_ == TStyToolButtonState::bsPressed) c.Font().SetColor(clHighlightText);
  if (!Enabled()) c.Font().SetColor(clBtnShadow);
  uint32_t flags = DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_EXPANDTABS;
  if (UseRightToLeftReading()) flags |= DT_RTLREADING | DT_RIGHT;
  TRect calc = rect;
  // The text is measured first and then centred vertically. For a rectangle from 2 to 38 with h
  // 13, the top becomes (40 - 13) >> 1 = 13.
  int h = c.DrawText(Caption(), calc, flags | DT_CALCRECT);
  TRect r = rect;
  r.Top = (rect.Top + rect.Bottom - h) >> 1;
  r.Bottom = r.Top + h;
  c.DrawText(Caption(), r, flags);
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TStyToolButton::Paint() {
  // Disabling forces bsDisabled and drops any press. Re-enabling returns a grouped button that is
  // down to bsLatched and any other button to bsUp.
  if (!Enabled()) {
    state_ = TStyToolButtonState::bsDisabled;
    dragging_ = false;
  } else if (state_ == TStyToolButtonState::bsDisabled) {
    state_ = down_ && group_index_ != 0 ? TStyToolButtonState::bsLatched : TStyToolButtonState::bsUp;
  }
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  // The frame is drawn first and shrinks r, so the fill stays inside it.
  DrawButtonFrame(r);
  c.Brush().Style = TBrushStyle::bsSolid;
  if (!transparent_) {
    c.Brush().Color = Color();
    c.FillRect(r);
  }
  // A latched button gets the dither fill, except a flat button under the mouse.
  if (state_ == TStyToolButtonState::bsLatched && (!flat_ || !mouse_over_)) {
    c.Brush().Bitmap =
        transparent_ ? DitherBrush(clBtnFace, clBtnHighlight) : DitherBrush(Color(), LightenColor(Color(), 20));
    c.FillRect(r);
    // The pattern is dropped so later fills on this canvas are solid.
    c.Brush().Bitmap.reset();
  }
  // The arrow part is drawn before the glyph and caption, which are laid out against the full
  // client rectangle.
  if (tool_style_ == TStyToolStyle::tsDropDown) DrawDropDownPart();
  TRect client = ClientRect();
  DrawImage(GlyphRect(client));
  DrawCaptionText(CaptionRect(client));
}

}  // namespace qv
