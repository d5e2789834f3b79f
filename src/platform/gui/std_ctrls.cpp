/*
 * Wraps Qt widgets as the framework's standard controls: a label and a group box that paint
 * themselves on a canvas, and buttons, check and radio buttons, text fields, lists and a scroll
 * bar that each own a native widget. Each native-backed constructor creates its widget, hands it
 * to SetNative, and connects its signals through GuardedCall to the control's setters. The setters
 * keep the control's own fields as the state that counts and write back to the widget under a
 * QSignalBlocker, so a write made by code does not come back as a user change. The item lists of
 * the combo and list boxes are synced lazily: Items() marks them dirty and schedules SyncItems on
 * the event loop, and every reader calls SyncItems first. Enter and Escape reach the default and
 * cancel buttons through PressDialogButton.
 */
#include "platform/gui/std_ctrls.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPalette>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QTimer>

#include "platform/gui/controls_private.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/store_changed.h"

namespace qv {

namespace {
// Reads the bytes as UTF-8, as QString::fromStdString does.
QString Q(const std::string& s) { return QString::fromStdString(s); }
// The items were handed out for changing: the native list follows from the loop (or at the next
// question to the control).
void MarkItemsDirty(TWinControl* control, bool& dirty, std::function<void()> sync) {
  // A second call before the sync has run schedules nothing more, because the flag stays set until
  // SyncItems clears it, so many Items() calls in one pass of the loop cost a single sync.
  if (dirty) return;
  dirty = true;
  // The QPointer becomes null if the control's widget is destroyed before the timer fires, so a
  // freed control is never synced.
  QPointer<QWidget> guard = control->Impl().widget;
  // A zero-delay single shot runs once the event loop regains control, after the caller has
  // finished changing the list through the reference it was given.
  QTimer::singleShot(0, [guard, sync = std::move(sync)] {
    if (guard) GuardedCall(sync);
  });
}
// A native button's text and the room its widget leaves for it: the widget's width less what the
// style puts around the text (frame and margins, or indicator and spacing).
void AddNativeButtonText(const TWinControl* c, QAbstractButton* b, std::vector<TShownText>& out) {
  // A button with no text adds no entry.
  if (b->text().isEmpty()) return;
  // TextShowMnemonic makes the ampersand that marks the access letter take no width.
  const int text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
  QStyleOptionButton option;
  option.initFrom(b);
  option.text = b->text();
  int room = 0;
  if (auto* push = qobject_cast<QPushButton*>(b)) {
    // The frame and margins, measured around a wide text so that the style's least button width
    // does not count.
    if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    // Example: if the style returns 1022 for a 1000-pixel text, the frame and margins are 22, and
    // a 75-pixel button leaves 53 pixels of room.
    constexpr int kWide = 1000;
    const QSize wide(kWide, b->fontMetrics().height());
    room = b->width() - (push->style()->sizeFromContents(QStyle::CT_PushButton, &option, wide, push).width() - kWide);
  } else {
    // For check and radio buttons the room is the width of the contents area beside the indicator.
    const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
    room = b->style()
               ->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, b)
               .width();
  }
  // The entry carries the control's Caption, not the native text, which has had its shortcut
  // handling applied.
  out.push_back({.Text = c->Caption(), .Width = text, .Room = room});
}

}  // namespace

// Stores w as the control's native widget and parents it to the control's own widget, so Qt
// destroys it with that widget; it is placed over the client area and shown.
void SetNative(TWinControl* c, QWidget* w) {
  c->Impl().native = w;
  w->setParent(c->Impl().widget);
  w->setGeometry(c->ClientOffset().X, c->ClientOffset().Y, c->ClientWidth(), c->ClientHeight());
  w->show();
  ForwardNativeInput(c->Impl().widget, w);
}

// ---------------------------------------------------------------------------------------------
TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  // csOpaque is the flag that SetTransparent clears and sets; a new label starts opaque.
  control_style_ |= csOpaque | csReplicatable;
  SetBounds(0, 0, 65, 17);
}

// The same flags serve painting, auto-sizing and measuring, so all three wrap and align alike.
// Example: word wrap on, access letters hidden and centred text give DT_EXPANDTABS | DT_WORDBREAK
// | DT_NOPREFIX | DT_CENTER; left alignment adds no flag.
uint32_t TCustomLabel::TextFlags() const {
  uint32_t f = DT_EXPANDTABS;
  if (word_wrap_) f |= DT_WORDBREAK;
  if (!show_accel_char_) f |= DT_NOPREFIX;
  if (alignment_ == TAlignment::taCenter)
    f |= DT_CENTER;
  else if (alignment_ == TAlignment::taRightJustify)
    f |= DT_RIGHT;
  return f;
}

void TCustomLabel::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  if (!Transparent()) {
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = Color();
    c.FillRect(r);
  }
  c.Brush().Style = TBrushStyle::bsClear;
  c.Font().Assign(Font());
  TRect calc = r;
  // DT_CALCRECT only measures; h is the height of the text within the client width, used to place
  // it vertically. Example: client height 40 and h 14 put the top at 13 for tlCenter, and at 26
  // for tlBottom.
  int h = c.DrawText(Caption(), calc, TextFlags() | DT_CALCRECT);
  if (layout_ == TTextLayout::tlCenter)
    r.Top = (r.Height() - h) / 2;
  else if (layout_ == TTextLayout::tlBottom)
    r.Top = r.Height() - h;
  // A disabled label draws the caption once in the highlight colour one pixel down and right, then
  // in the shadow colour over it, which gives an engraved look.
  if (!Enabled()) {
    c.Font().SetColor(clBtnHighlight);
    TRect shadow = r;
    OffsetRect(shadow, 1, 1);
    c.DrawText(Caption(), shadow, TextFlags());
    c.Font().SetColor(clBtnShadow);
  }
  c.DrawText(Caption(), r, TextFlags());
  // Leaves the brush solid again for later painting on this canvas.
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TCustomLabel::AdjustBounds() {
  // Does nothing unless AutoSize is on, so every setter below may call it freely.
  if (!auto_size_) return;
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  // Without word wrap the text is measured against a 100000-pixel width, so it breaks only at line
  // breaks and the label takes its width; with wrap the label keeps its width and takes only the
  // height.
  TRect r = Rect(0, 0, word_wrap_ ? Width() : 100000, 0);
  // An empty caption is measured as a space, so the label keeps one line's height instead of
  // collapsing to zero.
  c.DrawText(Caption().empty() ? " " : Caption(), r, TextFlags() | DT_CALCRECT);
  int x = Left();
  // A right-aligned label grows to the left and keeps its right edge. Example: Left 100, Width 80
  // and a new text width of 50 give x = 130.
  if (alignment_ == TAlignment::taRightJustify) x = Left() + Width() - r.Width();
  SetBounds(x, Top(), word_wrap_ ? Width() : r.Width(), r.Height());
}

void TCustomLabel::AddShownTexts(std::vector<TShownText>& out) const {
  if (Caption().empty()) return;
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  TRect r = Rect(0, 0, word_wrap_ ? Width() : 100000, 0);
  c.DrawText(Caption(), r, TextFlags() | DT_CALCRECT);
  // Width is the measured text and Room the label's width, so a caller can see whether the caption
  // fits.
  TShownText shown{.Text = Caption(), .Width = r.Width(), .Room = Width()};
  if (word_wrap_) {
    // A word longer than the line is broken inside; the lines must all show.
    shown.Height = r.Height();
    shown.RoomHeight = Height();
  }
  out.push_back(shown);
}

void TCustomLabel::SetAutoSize(bool v) {
  // StoreChanged stores the value and reports a change; setting the same value again returns
  // before any resize or repaint.
  if (!StoreChanged(auto_size_, v)) return;
  AdjustBounds();
}
void TCustomLabel::SetAlignment(TAlignment a) {
  if (!StoreChanged(alignment_, a)) return;
  Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout l) {
  if (!StoreChanged(layout_, l)) return;
  Invalidate();
}
void TCustomLabel::SetWordWrap(bool v) {
  if (!StoreChanged(word_wrap_, v)) return;
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::SetTransparent(bool v) {
  // Transparency is kept only in csOpaque, so the current value is read through Transparent()
  // rather than a field.
  if (v == Transparent()) return;
  if (v)
    control_style_ &= ~csOpaque;
  else
    control_style_ |= csOpaque;
  Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool v) {
  if (!StoreChanged(show_accel_char_, v)) return;
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::CMTextChanged(TMessage&) {
  // A text or font change repaints and, with AutoSize on, resizes the label.
  Invalidate();
  AdjustBounds();
}
void TCustomLabel::CMFontChanged(TMessage&) {
  Invalidate();
  AdjustBounds();
}
void TCustomLabel::SetFocusControl(TWinControl* control) {
  // The old control's free notification is removed first, so only the current focus control can
  // clear the pointer through Notification.
  if (focus_control_) RemoveFreeNotification(focus_control_);
  focus_control_ = control;
  if (control) FreeNotification(control);
}
void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // Clears the pointer when the focus control is destroyed, so CMDialogChar never reaches a freed
  // control.
  if (operation == TOperation::opRemove && component == focus_control_) focus_control_ = nullptr;
}
void TCustomLabel::CMDialogChar(TMessage& m) {
  // The label takes the access letter only if it has a focus control, is enabled, shows access
  // letters, and the target can take the focus; otherwise the message is left for others.
  if (!focus_control_ || !Enabled() || !show_accel_char_ || !IsAccel(static_cast<uint32_t>(m.WParam), Caption()) ||
      !focus_control_->CanFocus())
    return;
  // A result of 1 marks the letter as handled.
  m.Result = 1;
  focus_control_->SetFocus();
}

// ---------------------------------------------------------------------------------------------
namespace {
// A native button shows its caption's access letter; the form hands the letter to the control
// (CM_DIALOGCHAR), so the native button registers no key of its own.
void SetNativeCaption(QAbstractButton* b, const std::string& caption) {
  b->setText(QString::fromStdString(caption));
  // This must come after setText, which sets the shortcut from the ampersand in the text.
  b->setShortcut(QKeySequence());
}
}  // namespace

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  auto* b = new QPushButton;
  SetNative(this, b);
  // A native click goes through Press, so it passes the same TakeFocusedTypedValue check as Enter
  // and the access letter.
  QObject::connect(b, &QPushButton::clicked, [this] { GuardedCall([this] { Press(); }); });
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}
void TButton::Click() {
  // The modal result is set on the parent form before the OnClick handlers run through
  // TWinControl::Click.
  if (modal_result_ != 0)
    if (TForm* f = GetParentForm(this)) f->SetModalResult(modal_result_);
  TWinControl::Click();
}
bool TButton::Press() {
  // If TakeFocusedTypedValue refuses, nothing is clicked and false is returned.
  if (!TakeFocusedTypedValue(this)) return false;
  // Last: the click may free the button.
  Click();
  return true;
}
namespace {
TButton* FindDialogButton(TWinControl* parent, bool want_default) {
  // Searches depth first in tab order: each control is checked, then everything inside it, before
  // its later siblings, so the first focusable match in that order wins.
  for (TWinControl* c : parent->TabList()) {
    if (auto* b = dynamic_cast<TButton*>(c); b && (want_default ? b->Default() : b->Cancel()) && b->CanFocus())
      return b;
    if (TButton* inner = FindDialogButton(c, want_default)) return inner;
  }
  return nullptr;
}
// Counts the shown buttons below parent.
int ShownButtons(TWinControl* parent) {
  int count = 0;
  for (TWinControl* c : parent->TabList())
    if (c->Showing()) count += (dynamic_cast<TButton*>(c) ? 1 : 0) + ShownButtons(c);
  return count;
}
}  // namespace

bool PressDialogButton(TWinControl* focused, uint16_t key) {
  // Returns true when the key was used. Only Enter and Escape are handled, and only inside a
  // visible form.
  if (key != VK_RETURN && key != VK_ESCAPE) return false;
  TForm* form = GetParentForm(focused);
  if (!form || !form->Visible()) return false;
  TButton* button = nullptr;
  if (key == VK_RETURN) {
    // Enter presses the focused control if it is a button, and otherwise the form's default
    // button.
    button = dynamic_cast<TButton*>(focused);
    if (!button) button = FindDialogButton(form, true);
  } else {
    button = FindDialogButton(form, false);
    // A modal form without a cancel button that shows one button only (an about box, a box with
    // only OK) has nothing for Escape to press: Escape closes it as its title bar's close button
    // does, as it closes a message box with only OK.
    if (!button && form->Modal() && ShownButtons(form) == 1) {
      // Last: closing may free the form.
      form->Close();
      return true;
    }
  }
  // Checked again here because a focused button found above has not been checked for CanFocus.
  if (!button || !button->CanFocus()) return false;
  // Last: the press may free the form. A refused press has used the key too.
  button->Press();
  return true;
}

void TButton::SetDefault(bool v) {
  default_ = v;
  // default_ is stored and also drives Qt's own default-button look and behaviour.
  Native<QPushButton>(this)->setDefault(v);
}
void TButton::AddShownTexts(std::vector<TShownText>& out) const {
  AddNativeButtonText(this, Native<QPushButton>(this), out);
}
void TButton::CMTextChanged(TMessage&) { SetNativeCaption(Native<QPushButton>(this), Caption()); }
void TButton::CMDialogChar(TMessage& m) {
  // The access letter presses the button as a click would, through Press.
  if (!IsAccel(static_cast<uint32_t>(m.WParam), Caption()) || !CanFocus()) return;
  m.Result = 1;
  // Last: the press may free the button.
  Press();
}

// ---------------------------------------------------------------------------------------------
struct CheckBoxBridge {
  static void FromNative(TCheckBox* c, int qt_state) {
    // Maps Qt's check state to the control's state and applies it through SetState, so a user's
    // click fires Click as a change from code does.
    TCheckBoxState s = qt_state == Qt::Checked            ? TCheckBoxState::cbChecked
                       : qt_state == Qt::PartiallyChecked ? TCheckBoxState::cbGrayed
                                                          : TCheckBoxState::cbUnchecked;
    c->SetState(s);
  }
};

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  auto* b = new QCheckBox;
  SetNative(this, b);
  QObject::connect(b, &QCheckBox::stateChanged,
                   [this](int s) { GuardedCall([&] { CheckBoxBridge::FromNative(this, s); }); });
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
}
void TCheckBox::SetState(TCheckBoxState s) {
  // An unchanged state does nothing and fires no Click.
  if (!StoreChanged(state_, s)) return;
  auto* b = Native<QCheckBox>(this);
  Qt::CheckState q = s == TCheckBoxState::cbChecked  ? Qt::Checked
                     : s == TCheckBoxState::cbGrayed ? Qt::PartiallyChecked
                                                     : Qt::Unchecked;
  // A change that came from the native box already matches and is not written back; a change from
  // code is written under a blocker so stateChanged does not re-enter.
  if (b->checkState() != q) {
    QSignalBlocker block(b);
    b->setCheckState(q);
  }
  // Click runs on every real change, whether it came from the user or from code.
  Click();
}
void TCheckBox::SetAllowGrayed(bool v) {
  allow_grayed_ = v;
  // Tristate lets the user reach the partly checked state by clicking.
  Native<QCheckBox>(this)->setTristate(v);
}
void TCheckBox::AddShownTexts(std::vector<TShownText>& out) const {
  AddNativeButtonText(this, Native<QCheckBox>(this), out);
}
void TCheckBox::CMTextChanged(TMessage&) { SetNativeCaption(Native<QCheckBox>(this), Caption()); }
void TCheckBox::CMDialogChar(TMessage& m) {
  if (!IsAccel(static_cast<uint32_t>(m.WParam), Caption()) || !CanFocus()) return;
  m.Result = 1;
  // A field that refuses to be left keeps the focus, and the box stays as it was.
  SetFocus();
  // click() goes through the native box, whose stateChanged reaches SetState and Click.
  if (Focused() && !LeavingPressRefused()) Native<QCheckBox>(this)->click();
}

// ---------------------------------------------------------------------------------------------
TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  auto* e = new QLineEdit;
  SetNative(this, e);
  // textEdited fires only for the user's edits, not for setText, so only typing flows into SetText
  // from here.
  QObject::connect(e, &QLineEdit::textEdited,
                   [this](const QString& t) { GuardedCall([&] { SetText(t.toStdString()); }); });
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
}
void TEdit::CMTextChanged(TMessage&) {
  auto* e = Native<QLineEdit>(this);
  // Only a different text is written back, so text the user has just typed, which already matches,
  // is not replaced.
  if (e->text().toStdString() != Text()) e->setText(Q(Text()));
  // OnChange fires for every text change, whether from the user or from code.
  if (OnChange) OnChange(this);
}
void TEdit::SetMaxLength(int n) {
  max_length_ = n;
  // A length of zero or less means no limit; 32767 is QLineEdit's default maximum.
  Native<QLineEdit>(this)->setMaxLength(n > 0 ? n : 32767);
}
void TEdit::SetReadOnly(bool v) {
  read_only_ = v;
  Native<QLineEdit>(this)->setReadOnly(v);
}
void TEdit::SetPasswordChar(char c) {
  password_char_ = c;
  // Any non-zero character switches to Qt's password echo; the character itself is not what is
  // shown.
  Native<QLineEdit>(this)->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}
void TEdit::SelectAll() { Native<QLineEdit>(this)->selectAll(); }
int TEdit::SelStart() const {
  auto* e = Native<QLineEdit>(this);
  // With a selection this is its start; without one it is the caret, and SelLength is then 0.
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
int TEdit::SelLength() const { return static_cast<int>(Native<QLineEdit>(this)->selectedText().size()); }
void TEdit::SetSelStart(int pos) { Native<QLineEdit>(this)->setCursorPosition(pos); }
void TEdit::SetSelLength(int len) {
  auto* e = Native<QLineEdit>(this);
  // The selection runs from the current caret, so SetSelStart has to be called before
  // SetSelLength.
  e->setSelection(e->cursorPosition(), len);
}

void TEdit::SetEditAlignment(TAlignment a) {
  edit_alignment_ = a;
  // Every alignment other than right-justified, centred included, shows left aligned.
  Native<QLineEdit>(this)->setAlignment((a == TAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft) |
                                        Qt::AlignVCenter);
}
void TEdit::SetTextMargins(int left, int right) {
  margin_left_ = left;
  margin_right_ = right;
  Native<QLineEdit>(this)->setTextMargins(left, 0, right, 0);
}
void TEdit::CMColorChanged(TMessage&) {
  auto* e = Native<QLineEdit>(this);
  QPalette pal = e->palette();
  // The Base role is the field's background.
  pal.setColor(QPalette::Base, ToQColor(Color()));
  e->setPalette(pal);
  Invalidate();
}
void TEdit::SetNativeFrame(bool on) { Native<QLineEdit>(this)->setFrame(on); }
std::string TEdit::SelText() const { return Native<QLineEdit>(this)->selectedText().toStdString(); }
void TEdit::PasteFromClipboard() {
  // Paste and cut do nothing in a read-only field.
  if (!read_only_) Native<QLineEdit>(this)->paste();
}
void TEdit::CutToClipboard() {
  if (!read_only_) Native<QLineEdit>(this)->cut();
}
void TEdit::SetNativeClipboardMenu(bool on) {
  Native<QLineEdit>(this)->setContextMenuPolicy(on ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

// ---------------------------------------------------------------------------------------------
TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
  auto* c = new QComboBox;
  // The box starts editable; SetStyle changes that.
  c->setEditable(true);
  SetNative(this, c);
  // activated fires for a choice made by the user; the text is taken first, so OnSelect sees the
  // new text.
  QObject::connect(c, &QComboBox::activated, [this](int) {
    GuardedCall([this] {
      SetText(Native<QComboBox>(this)->currentText().toStdString());
      if (OnSelect) OnSelect(this);
    });
  });
  // editTextChanged also fires for setEditText from code, which is why the writes in SyncItems and
  // CMTextChanged are blocked.
  QObject::connect(c, &QComboBox::editTextChanged,
                   [this](const QString& t) { GuardedCall([&] { SetText(t.toStdString()); }); });
  SetTabStop(true);
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
}
TStringList& TComboBox::Items() {
  // The list is marked dirty because the caller can change it through the returned reference.
  MarkItemsDirty(this, items_dirty_, [this] { SyncItems(); });
  return items_;
}
void TComboBox::SyncItems() {
  if (!items_dirty_) return;
  items_dirty_ = false;
  auto* c = Native<QComboBox>(this);
  // Reading the list through Items() marks it changed too: a list that is still the same keeps
  // the shown choice.
  bool same = c->count() == items_.Count();
  // Compares item by item with the native list; only a real difference triggers a rebuild.
  for (int i = 0; same && i < items_.Count(); ++i) same = c->itemText(i) == Q(items_[i]);
  if (same) return;
  QSignalBlocker block(c);
  QString text = c->currentText();
  c->clear();
  for (int i = 0; i < items_.Count(); ++i) c->addItem(Q(items_[i]));
  // A drop-down list is left with no choice after a rebuild; an editable box keeps the text it
  // showed before.
  if (style_ == TComboBoxStyle::csDropDownList)
    c->setCurrentIndex(-1);
  else
    c->setEditText(text);
}
int TComboBox::ItemIndex() {
  SyncItems();
  auto* c = Native<QComboBox>(this);
  // The index is found by the shown text, so a typed text that matches no item gives -1, and
  // duplicate items give the first match.
  int i = c->findText(c->currentText(), Qt::MatchExactly);
  return i;
}
void TComboBox::SetItemIndex(int index) {
  SyncItems();
  auto* c = Native<QComboBox>(this);
  {
    QSignalBlocker block(c);
    c->setCurrentIndex(index);
    // An index of -1 also clears the edit text.
    if (index < 0) c->setEditText("");
  }
  // The text becomes the chosen item, or empty for an index outside the list.
  TControl::SetText(index >= 0 && index < items_.Count() ? items_[index] : "");
}
void TComboBox::SetStyle(TComboBoxStyle s) {
  style_ = s;
  // Only csDropDown and csSimple are editable.
  Native<QComboBox>(this)->setEditable(s == TComboBoxStyle::csDropDown || s == TComboBoxStyle::csSimple);
}
void TComboBox::SetDropDownCount(int n) {
  drop_down_count_ = n;
  Native<QComboBox>(this)->setMaxVisibleItems(n);
}
void TComboBox::CMTextChanged(TMessage&) {
  auto* c = Native<QComboBox>(this);
  // Only an editable box has edit text to follow Text(); a non-editable one shows its current
  // item.
  if (c->isEditable() && c->currentText().toStdString() != Text()) {
    QSignalBlocker block(c);
    c->setEditText(Q(Text()));
  }
  // OnChange fires for each text change, from the user or from code.
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------
TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  auto* m = new QPlainTextEdit;
  // Tab moves on to the next control, as in the form's other controls.
  m->setTabChangesFocus(true);
  SetNative(this, m);
  QObject::connect(m, &QPlainTextEdit::textChanged, [this] { GuardedCall([&] { UserTextChanged(); }); });
  SetTabStop(true);
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
}
// lines_ is the content that counts; this writes it to the widget joined with '\n', with no break
// after the last line.
void TMemo::ShowLines(bool to_end) {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += '\n';
    text += lines_[i];
  }
  auto* m = Native<QPlainTextEdit>(this);
  // showing_ makes UserTextChanged ignore the textChanged that setPlainText emits, so the lines
  // are not parsed back.
  showing_ = true;
  m->setPlainText(Q(text));
  showing_ = false;
  m->moveCursor(to_end ? QTextCursor::End : QTextCursor::Start);
  m->ensureCursorVisible();
}
void TMemo::UserTextChanged() {
  if (showing_) return;
  // Splits the shown text at '\n' into lines_. Example: "a\nb\n" gives "a", "b" and an empty third
  // line; an empty text gives no lines at all.
  const std::string text = ShownText();
  lines_.clear();
  if (!text.empty()) {
    size_t pos = 0;
    for (size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
      lines_.push_back(text.substr(pos, nl - pos));
    lines_.push_back(text.substr(pos));
  }
  if (OnChange) OnChange(this);
}
// Joins with CR LF and adds no break after the last line.
std::string TMemo::LinesText() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += "\r\n";
    text += lines_[i];
  }
  return text;
}
void TMemo::SetLinesText(const std::string& text) {
  // A break is CR, LF or CR LF. Example: "a\r\nb" gives "a" and "b"; "a\r\r" gives "a" and two
  // empty lines, since a break at the very end adds an empty last line.
  lines_.clear();
  size_t start = 0;
  if (!text.empty())
    for (;;) {
      const size_t lf = text.find_first_of("\r\n", start);
      lines_.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
      if (lf == std::string::npos) break;
      start = lf + (text[lf] == '\r' && lf + 1 < text.size() && text[lf + 1] == '\n' ? 2 : 1);
      if (start == text.size()) {
        lines_.emplace_back();
        break;
      }
    }
  ShowLines(false);
}
std::string TMemo::ShownText() const { return Native<QPlainTextEdit>(this)->toPlainText().toStdString(); }
void TMemo::AddLine(const std::string& line) {
  // Each added line rewrites the whole text and moves the view to the end.
  lines_.push_back(line);
  ShowLines(true);
}
void TMemo::SetLines(std::vector<std::string> lines, bool to_end) {
  lines_ = std::move(lines);
  ShowLines(to_end);
  if (!to_end) return;
  // The last line from its start: the view comes down to it and keeps the lines' starts in view.
  auto* m = Native<QPlainTextEdit>(this);
  m->moveCursor(QTextCursor::StartOfBlock);
  m->ensureCursorVisible();
  // Scrolls back to the left edge in case a long last line carried the view sideways.
  m->horizontalScrollBar()->setValue(0);
}
int TMemo::TopLine() const {
  const auto* m = Native<QPlainTextEdit>(this);
  // The block under the viewport's top-left corner is the first visible line; it counts lines
  // split at '\n', not wrapped rows.
  return m->cursorForPosition(QPoint(0, 0)).blockNumber();
}
void TMemo::DeleteLine(int index) {
  // An index outside the lines does nothing.
  if (index < 0 || index >= LineCount()) return;
  lines_.erase(lines_.begin() + index);
  ShowLines(true);
}
void TMemo::ClearLines() {
  lines_.clear();
  ShowLines(false);
}
void TMemo::SetReadOnly(bool v) {
  read_only_ = v;
  Native<QPlainTextEdit>(this)->setReadOnly(v);
}
void TMemo::SetWordWrap(bool v) {
  word_wrap_ = v;
  Native<QPlainTextEdit>(this)->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
void TMemo::SetScrollBars(bool horizontal, bool vertical) {
  auto* m = Native<QPlainTextEdit>(this);
  // Each bar is either always shown or never shown; there is no as-needed setting here.
  m->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  m->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}
void TMemo::CMColorChanged(TMessage&) {
  auto* m = Native<QPlainTextEdit>(this);
  QPalette pal = m->palette();
  pal.setColor(QPalette::Base, ToQColor(Color()));
  m->setPalette(pal);
}

namespace {
// Notes whether the list is handling a key, so that only a key moves its choice with a click:
// the list also moves its current row by itself when it takes the focus.
class ListKeyWatch : public QObject {
public:
  explicit ListKeyWatch(QObject* parent) : QObject(parent) {}
  // True from a key press until its release or a change of focus.
  bool keyed = false;

protected:
  // Never consumes an event; it only watches.
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: {
        keyed = true;
        // The row the list made current on taking the focus is no choice: the first arrow chooses
        // the first row, as in a list that shows none chosen.
        auto* list = static_cast<QListWidget*>(watched);
        if (list->selectionMode() == QAbstractItemView::SingleSelection && list->selectedItems().isEmpty() &&
            list->currentRow() >= 0) {
          const QSignalBlocker quiet(list);
          // NoUpdate leaves the selection untouched, and the blocker hides the currentRowChanged,
          // so this reset clicks nothing.
          list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        }
        break;
      }
      case QEvent::KeyRelease:
      case QEvent::FocusIn:
      case QEvent::FocusOut: keyed = false; break;
      default: break;
    }
    return false;
  }
};
}  // namespace

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  auto* l = new QListWidget;
  SetNative(this, l);
  QObject::connect(l, &QListWidget::itemClicked, [this](QListWidgetItem*) { GuardedCall([this] { Click(); }); });
  // A choice made with the keys clicks as one made with the mouse; the mouse's own click comes
  // with its release, and a change the program makes clicks nothing.
  auto* keys = new ListKeyWatch(l);
  l->installEventFilter(keys);
  QObject::connect(l, &QListWidget::currentRowChanged, [this, keys](int row) {
    // Clicks only for a new row, outside SyncItems and SetItemIndex, during a key press, and with
    // no mouse button held.
    if (row < 0 || setting_ || !keys->keyed || QApplication::mouseButtons() != Qt::NoButton) return;
    GuardedCall([this] { Click(); });
  });
  SetTabStop(true);
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
}
TStringList& TListBox::Items() {
  MarkItemsDirty(this, items_dirty_, [this] { SyncItems(); });
  return items_;
}
void TListBox::SyncItems() {
  if (!items_dirty_) return;
  items_dirty_ = false;
  auto* l = Native<QListWidget>(this);
  // setting_ is held while the list is rebuilt so that the row changes caused by clear and addItem
  // click nothing; std::exchange restores the previous value, so nested calls stay correct.
  const bool was_setting = std::exchange(setting_, true);
  int row = l->currentRow();
  l->clear();
  for (int i = 0; i < items_.Count(); ++i) l->addItem(Q(items_[i]));
  // The current row is kept when it still lies in the new list; otherwise the list is left with no
  // current row after clear.
  if (row < items_.Count()) l->setCurrentRow(row);
  setting_ = was_setting;
}
int TListBox::ItemIndex() {
  SyncItems();
  // -1 when no row is current. With MultiSelect this is the focus row, which need not be selected.
  return Native<QListWidget>(this)->currentRow();
}
void TListBox::SetItemIndex(int index) {
  SyncItems();
  const bool was_setting = std::exchange(setting_, true);
  Native<QListWidget>(this)->setCurrentRow(index);
  setting_ = was_setting;
}
void TListBox::SetMultiSelect(bool v) {
  multi_select_ = v;
  // In Qt's MultiSelection a click toggles an item without any modifier key.
  Native<QListWidget>(this)->setSelectionMode(v ? QAbstractItemView::MultiSelection
                                                : QAbstractItemView::SingleSelection);
}
bool TListBox::Selected(int index) {
  SyncItems();
  auto* item = Native<QListWidget>(this)->item(index);
  // An index outside the list has no item and reads as not selected; SetSelected ignores it too.
  return item && item->isSelected();
}
void TListBox::SetSelected(int index, bool v) {
  SyncItems();
  if (auto* item = Native<QListWidget>(this)->item(index)) item->setSelected(v);
}

// ---------------------------------------------------------------------------------------------
TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
  // The style is replaced rather than added to, and it includes csAcceptsControls, so other
  // controls can be placed in the box.
  control_style_ =
      csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks | csReplicatable;
  SetBounds(0, 0, 185, 105);
  SetColor(clBtnFace);
}
void TGroupBox::CMDialogChar(TMessage& m) {
  // A letter that is not this box's is passed to TCustomControl's handler.
  if (!IsAccel(static_cast<uint32_t>(m.WParam), Caption()) || !CanFocus()) {
    TCustomControl::CMDialogChar(m);
    return;
  }
  // The letter is taken even when no control inside can take the focus.
  if (TWinControl* first = FirstControl()) first->SetFocus();
  m.Result = 1;
}
TWinControl* TGroupBox::FirstControl() const {
  // The first control in tab order that is a tab stop and can take the focus; null if there is
  // none.
  for (TWinControl* c : TabList())
    if (c->TabStop() && c->CanFocus()) return c;
  return nullptr;
}
void TGroupBox::AddShownTexts(std::vector<TShownText>& out) const {
  // The caption is written from 8 pixels in, and the frame goes on 8 pixels before the edge.
  if (!Caption().empty())
    out.push_back({.Text = Caption(), .Width = CaptionWidth(Font(), Caption()), .Room = Width() - 16});
}
void TGroupBox::Paint() {
  TCanvas& c = Canvas();
  c.Font().Assign(Font());
  c.Brush().Style = TBrushStyle::bsSolid;
  c.Brush().Color = Color();
  c.FillRect(ClientRect());
  // An etched frame whose top runs through the middle of the caption.
  const int h = c.TextHeight("0");
  TRect outer = Rect(0, h / 2, Width() - 1, Height() - 1);
  // The shadow frame and a highlight frame one pixel down and right together draw the etched line.
  Frame3D(c, outer, clBtnShadow, clBtnShadow, 1);
  TRect inner = Rect(1, h / 2 + 1, Width(), Height());
  Frame3D(c, inner, clBtnHighlight, clBtnHighlight, 1);
  if (Caption().empty()) return;
  TRect text = Rect(8, 0, Width() - 8, h);
  // DT_CALCRECT shrinks the rectangle to the caption, starting 8 pixels in.
  c.DrawText(Caption(), text, DT_SINGLELINE | DT_CALCRECT);
  // Fills one pixel beyond each side of the caption with the solid background, erasing the frame's
  // top line behind it.
  c.FillRect(Rect(text.Left - 1, 0, text.Right + 1, h));
  c.Brush().Style = TBrushStyle::bsClear;
  c.DrawText(Caption(), text, DT_SINGLELINE);
  c.Brush().Style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------------------------------------
// The exclusion among siblings is kept here rather than by the native buttons, so that it holds
// the same for changes from code; a click on the checked button leaves it checked.
struct RadioButtonBridge {
  static void FromNative(TRadioButton* b, QRadioButton* native, bool checked) {
    // A true from the native button checks the control and unchecks its siblings. A false while
    // the control is still checked comes from a click on the checked button, and the native button
    // is checked again without a signal.
    if (checked) {
      b->SetChecked(true);
    } else if (b->checked_) {
      QSignalBlocker block(native);
      native->setChecked(true);
    }
  }
  static void LeftPressed(TRadioButton* b, const QMouseEvent* e) {
    TShiftState shift = ShiftFromQt(e->modifiers(), e->buttons());
    // A double click reaches MouseDown as a press with ssDouble added.
    if (e->type() == QEvent::MouseButtonDblClick) shift |= ssDouble;
    // The native button fills the client area, so its points are client points.
    const QPoint at = e->position().toPoint();
    b->MouseDown(TMouseButton::mbLeft, shift, at.x(), at.y());
  }
};

namespace {
// The whole button takes the left mouse button, not only its circle and text, as the control's
// window does.
class WholeRadioButton : public QRadioButton {
protected:
  // Any point inside the widget counts as a hit.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The native button takes the left mouse button in place of the control's own window: its
// presses are passed on to the control, so that OnMouseDown sees them as on any other control.
// The other buttons go on to the control's window by themselves.
class RadioPressWatch : public QObject {
public:
  RadioPressWatch(TRadioButton* button, QObject* native) : QObject(native), button_(button) {}

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only left presses and double clicks are passed on; everything else goes to the native button
    // untouched.
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
    if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
    QPointer<QObject> alive = watched;
    GuardedCall([&] { RadioButtonBridge::LeftPressed(button_, static_cast<QMouseEvent*>(e)); });
    // A handler that freed the button leaves nothing for the press to reach.
    return !alive;
  }

private:
  TRadioButton* button_;
};
}  // namespace

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
  auto* b = new WholeRadioButton;
  // Qt's own exclusion among sibling radio buttons is turned off; SetChecked does this work.
  b->setAutoExclusive(false);
  SetNative(this, b);
  QObject::connect(b, &QRadioButton::toggled,
                   [this, b](bool on) { GuardedCall([&] { RadioButtonBridge::FromNative(this, b, on); }); });
  // The filter is parented to the native button, so Qt deletes it with the button.
  b->installEventFilter(new RadioPressWatch(this, b));
  SetTabStop(true);
  SetBounds(0, 0, 113, 17);
}
void TRadioButton::SetChecked(bool v) {
  // An unchanged value does nothing and fires no click.
  if (!StoreChanged(checked_, v)) return;
  auto* b = Native<QRadioButton>(this);
  if (b->isChecked() != v) {
    QSignalBlocker block(b);
    b->setChecked(v);
  }
  // Unchecking only updates the native button and fires no click.
  if (!v) return;
  if (TWinControl* parent = Parent()) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i));
      // Every other radio button with the same parent is unchecked; those calls stop at the
      // unchecked return, so only this button fires a click.
      if (other && other != this) other->SetChecked(false);
    }
  }
  // TWinControl::Click is called directly, since this class's Click would call SetChecked again.
  TWinControl::Click();
}
// A click (by mouse or from code) checks the button; on the checked one it changes nothing.
void TRadioButton::Click() {
  // Checking fires OnClick from within SetChecked; on the checked button nothing is fired at all.
  if (!checked_) SetChecked(true);
}
void TRadioButton::AddShownTexts(std::vector<TShownText>& out) const {
  AddNativeButtonText(this, Native<QRadioButton>(this), out);
}
void TRadioButton::CMTextChanged(TMessage&) { SetNativeCaption(Native<QRadioButton>(this), Caption()); }
void TRadioButton::CMDialogChar(TMessage& m) {
  if (!IsAccel(static_cast<uint32_t>(m.WParam), Caption()) || !CanFocus()) return;
  m.Result = 1;
  SetFocus();
  // As with the check box, a refused leave keeps the focus and leaves the button unchecked.
  if (Focused() && !LeavingPressRefused()) Click();
}

// As in a dialog's group of radio buttons: the arrows go round the siblings in tab order, passing
// over those that cannot take the focus, and the one reached is checked.
void TRadioButton::KeyDown(uint16_t& key, TShiftState shift) {
  const bool on = key == VK_DOWN || key == VK_RIGHT;
  const bool back = key == VK_UP || key == VK_LEFT;
  TWinControl* parent = Parent();
  // Only plain arrows are handled, and only when the button has a parent; otherwise the key goes
  // to the base handler.
  if ((on || back) && (shift & (ssShift | ssCtrl | ssAlt)) == 0 && parent) {
    std::vector<TRadioButton*> group;
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TRadioButton*>(parent->Controls(i))) group.push_back(b);
    // The stable sort keeps buttons with equal tab orders in their Controls order.
    std::stable_sort(group.begin(), group.end(),
                     [](const TRadioButton* a, const TRadioButton* b) { return a->TabOrder() < b->TabOrder(); });
    const auto self = std::find(group.begin(), group.end(), this);
    const int count = static_cast<int>(group.size());
    const int from = static_cast<int>(self - group.begin());
    // Each other button is tried once, going round. Example: four buttons, this one at 1, going
    // back: step 1 gives 0, step 2 gives 3.
    for (int step = 1; self != group.end() && step < count; ++step) {
      TRadioButton* next = group[static_cast<size_t>((from + (on ? step : count - step)) % count)];
      if (!next->CanFocus()) continue;
      // Setting the key to 0 marks it as used, so the base handler does not act on it.
      key = 0;
      next->SetFocus();
      next->Click();
      return;
    }
  }
  TWinControl::KeyDown(key, shift);
}

TRadioGroup::TRadioGroup(TComponent* owner) : TGroupBox(owner) {}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  // The old buttons are deleted, and the index goes back to -1 without a click.
  for (TRadioButton* b : buttons_) delete b;
  buttons_.clear();
  item_index_ = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    auto* b = new TRadioButton(this);
    b->SetParent(this);
    b->SetText(items[i]);
    const int index = static_cast<int>(i);
    // A button's click changes the group's index and fires the group's Click only when the index
    // really changes.
    b->OnClick = [this, index](TComponent*) {
      if (StoreChanged(item_index_, index)) Click();
    };
    buttons_.push_back(b);
  }
  ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index) {
  // An index outside -1 to ItemCount()-1 is treated as -1.
  if (index < -1 || index >= ItemCount()) index = -1;
  if (index == item_index_) return;
  if (index < 0) {
    // item_index_ is at least 0 here, since an index equal to it has already returned.
    Button(item_index_)->SetChecked(false);
    item_index_ = -1;
    Click();
    return;
  }
  Button(index)->SetChecked(true);  // its OnClick stores the index and fires OnClick
}

TWinControl* TRadioGroup::FirstControl() const {
  // The checked button takes the focus first; without one the first focusable button does.
  if (item_index_ >= 0 && Button(item_index_)->CanFocus()) return Button(item_index_);
  return TGroupBox::FirstControl();
}

void TRadioGroup::Resize() {
  TGroupBox::Resize();
  ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const int top = 16;
  // Rows start 16 pixels down and share the height left. Example: a height of 105 with 3 items
  // gives a step of max(17, 85 / 3) = 28.
  const int step = std::max(17, (Height() - top - 4) / ItemCount());
  for (size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->SetBounds(8, top + static_cast<int>(i) * step, std::max(20, Width() - 16), 17);
}

// ---------------------------------------------------------------------------------------------
TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  // The bar starts vertical with the range held in min_ and max_.
  auto* bar = new QScrollBar(Qt::Vertical);
  SetNative(this, bar);
  bar->setRange(min_, max_);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, [this, bar](int action) {
    GuardedCall([&] {
      switch (action) {
        // Each target is worked out from position_ and then clamped by Scroll before OnScroll sees
        // it.
        case QAbstractSlider::SliderSingleStepAdd: Scroll(TScrollCode::scLineDown, position_ + 1); break;
        case QAbstractSlider::SliderSingleStepSub: Scroll(TScrollCode::scLineUp, position_ - 1); break;
        case QAbstractSlider::SliderPageStepAdd: Scroll(TScrollCode::scPageDown, position_ + bar->pageStep()); break;
        case QAbstractSlider::SliderPageStepSub: Scroll(TScrollCode::scPageUp, position_ - bar->pageStep()); break;
        case QAbstractSlider::SliderMove: Scroll(TScrollCode::scTrack, bar->sliderPosition()); break;
        default: break;
      }
    });
  });
  // Releasing the thumb reports its final place as scPosition, after the scTrack moves.
  QObject::connect(bar, &QAbstractSlider::sliderReleased,
                   [this, bar] { GuardedCall([&] { Scroll(TScrollCode::scPosition, bar->sliderPosition()); }); });
  SetBounds(0, 0, 17, 121);
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  kind_ = kind;
  Native<QScrollBar>(this)->setOrientation(kind == TScrollBarKind::sbVertical ? Qt::Vertical : Qt::Horizontal);
}

void TScrollBar::SetPageSize(int page) {
  auto* bar = Native<QScrollBar>(this);
  QSignalBlocker block(bar);
  // The page step is at least 1, and it is set without a signal.
  bar->setPageStep(std::max(1, page));
}

void TScrollBar::SetRange(int min, int max) {
  min_ = min;
  // A max below min is raised to min. Example: SetRange(10, 5) gives the range 10 to 10.
  max_ = std::max(min, max);
  auto* bar = Native<QScrollBar>(this);
  QSignalBlocker block(bar);
  bar->setRange(min_, max_);
  // The position is clamped again into the new range.
  SetPosition(position_);
}

void TScrollBar::SetPosition(int position) {
  // Example: with a range of 0 to 100, SetPosition(150) stores 100.
  position_ = std::clamp(position, min_, max_);
  auto* bar = Native<QScrollBar>(this);
  QSignalBlocker block(bar);
  bar->setSliderPosition(position_);
  bar->setValue(position_);
}

void TScrollBar::Scroll(TScrollCode code, int position) {
  position = std::clamp(position, min_, max_);
  // OnScroll gets the clamped target while position_ still holds the old position.
  if (OnScroll) OnScroll(this, code, position);
  // While the thumb is dragged it shows where the user holds it; the handler's position counts
  // for every other move.
  if (code == TScrollCode::scTrack) return;
  SetPosition(position);
}

}  // namespace qv
