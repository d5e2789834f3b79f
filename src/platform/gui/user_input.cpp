#include "platform/gui/user_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>
#include <QWindow>
#include <cstdio>
#include <string>

#include "platform/gui/controls_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/qt_private.h"
#include "platform/gui/std_ctrls.h"

namespace qv {

namespace {

Qt::KeyboardModifiers Modifiers(TShiftState shift) {
  Qt::KeyboardModifiers mods;
  if (shift & ssShift) mods |= Qt::ShiftModifier;
  if (shift & ssCtrl) mods |= Qt::ControlModifier;
  if (shift & ssAlt) mods |= Qt::AltModifier;
  return mods;
}

void Fail(const std::string& what) { std::fprintf(stderr, "user input: %s\n", what.c_str()); }

// Where a client point of the control lies: its top-level window and the point in that window.
bool Locate(const TControl* control, TPoint client, QWindow*& window, QPoint& at, QWidget** top_widget = nullptr) {
  EnsureGui();
  const TWinControl* host = dynamic_cast<const TWinControl*>(control);
  TPoint p = client;
  if (!host) {
    host = control->Parent();
    if (!host) {
      Fail("a windowless control without a parent: " + control->Name());
      return false;
    }
    p.X += control->Left();
    p.Y += control->Top();
  }
  const TPoint off = host->ClientOffset();
  QWidget* widget = const_cast<TWinControl*>(host)->Impl().widget;
  QWidget* top = widget->window();
  window = top->windowHandle();
  if (!window || !top->isVisible()) {
    Fail("the window of " + control->Name() + " is not shown");
    return false;
  }
  at = widget->mapTo(top, QPoint(p.X + off.X, p.Y + off.Y));
  if (top_widget) *top_widget = top;
  return true;
}

// The window the keyboard types into: the topmost modal one, else the focused one.
QWindow* KeyWindow() {
  EnsureGui();
  QWidget* w = QApplication::activePopupWidget();
  if (!w) w = QApplication::activeModalWidget();
  if (!w && QApplication::focusWidget()) w = QApplication::focusWidget()->window();
  if (!w) w = QApplication::activeWindow();
  if (w && w->windowHandle()) return w->windowHandle();
  return QGuiApplication::focusWindow();
}

// On a real display the window system's pointer is where the user's events happen: Qt asks the
// server for it (a menu tells a click from a drag by how far the pointer went since it opened),
// and it decides which window gets the events that the server sends itself. So the pointer is
// moved to each event's point first, as a user's hand moves the mouse there.
void PointTo(QWindow* window, QPoint at) {
  if (!OnRealDisplay()) return;
  const QPoint global = window->mapToGlobal(at);
  if (QCursor::pos(window->screen()) == global) return;
  QCursor::setPos(window->screen(), global);
}

void Press(QWindow* window, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at) {
  PointTo(window, at);
  QTest::mousePress(window, button, mods, at);
}
void Release(QWindow* window, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at) {
  PointTo(window, at);
  QTest::mouseRelease(window, button, mods, at);
}

std::string Plain(const QString& text) {
  QString t = text;
  t.remove(QLatin1Char('&'));
  return t.toStdString();
}

// Clicks the centre of a rectangle of a widget, through the widget's top-level window.
bool ClickWidgetRect(QWidget* widget, const QRect& r) {
  QWidget* top = widget->window();
  QWindow* window = top->windowHandle();
  if (!window || !widget->isVisible()) return false;
  const QPoint at = widget->mapTo(top, r.center());
  QPointer<QWindow> alive = window;
  Press(window, Qt::LeftButton, Qt::NoModifier, at);
  if (alive) Release(window, Qt::LeftButton, Qt::NoModifier, at);
  return true;
}

QAction* ActionByText(const QList<QAction*>& actions, const std::string& caption) {
  for (QAction* a : actions)
    if (!a->isSeparator() && a->isVisible() && a->text().toStdString() == caption) return a;
  return nullptr;
}

// The menu that a menu entry opened, shown as a pop-up now. Opening a menu may rebuild the menus
// (the program refreshes items when a menu drops down), so the entry is looked up again by its
// caption among the actions of its holder rather than kept across the events.
QMenu* OpenMenu(QWidget* holder, const std::string& caption) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass) QApplication::processEvents();
    if (QApplication::activePopupWidget()) {
      if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        QAction* owner = holder ? ActionByText(holder->actions(), caption) : nullptr;
        if (owner && owner->menu() == open) return open;
      }
    }
    QAction* action = holder ? ActionByText(holder->actions(), caption) : nullptr;
    QMenu* menu = action ? action->menu() : nullptr;
    if (menu && menu->isVisible()) return menu;
  }
  return nullptr;
}

QPointer<QMenu>& ClickedMenu() {
  static QPointer<QMenu> menu;
  return menu;
}

// Closes every menu now open, as the user does with Escape when an entry is not there.
void CloseMenus() {
  for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
}

}  // namespace

bool OnRealDisplay() {
  EnsureGui();
  return QGuiApplication::platformName() != QLatin1String("offscreen") &&
         QGuiApplication::platformName() != QLatin1String("minimal");
}

TPoint CentreOf(const TControl* control) { return {control->Width() / 2, control->Height() / 2}; }

TPoint TextPointOf(const TControl* edit, int index) {
  const auto* host = dynamic_cast<const TWinControl*>(edit);
  QWidget* widget = host ? const_cast<TWinControl*>(host)->Impl().widget : nullptr;
  auto* line = qobject_cast<QLineEdit*>(widget);
  if (!line && widget) line = widget->findChild<QLineEdit*>();
  if (!line) {
    Fail("no text field in " + edit->Name());
    return CentreOf(edit);
  }
  // A click puts the cursor at the nearest gap between characters: the last point whose gap is
  // the one before the character lies in the character's left half.
  const int y = line->height() / 2;
  int x = -1;
  for (int i = 0; i < line->width(); ++i)
    if (line->cursorPositionAt(QPoint(i, y)) == index) x = i;
  if (x < 0) {
    Fail("no character " + std::to_string(index) + " shown in " + edit->Name());
    return CentreOf(edit);
  }
  const QPoint in_widget = line->mapTo(widget, QPoint(x, y));
  const TPoint off = host->ClientOffset();
  return {in_widget.x() - off.X, in_widget.y() - off.Y};
}

void UserClick(TControl* control) { UserClick(control, CentreOf(control)); }

void UserClick(TControl* control, TPoint client, TShiftState shift) {
  QWindow* window = nullptr;
  QPoint at;
  if (!Locate(control, client, window, at)) return;
  QPointer<QWindow> alive = window;
  Press(window, Qt::LeftButton, Modifiers(shift), at);
  // The press may have closed the window (a modal answer) or opened a loop that ended.
  if (alive) Release(window, Qt::LeftButton, Modifiers(shift), at);
}

void UserDoubleClick(TControl* control, TPoint client) {
  QWindow* window = nullptr;
  QPoint at;
  if (!Locate(control, client, window, at)) return;
  PointTo(window, at);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

void UserRightClick(TControl* control, TPoint client) {
  QWindow* window = nullptr;
  QPoint at;
  if (!Locate(control, client, window, at)) return;
  QPointer<QWindow> alive = window;
  Press(window, Qt::RightButton, Qt::NoModifier, at);
  if (alive) Release(window, Qt::RightButton, Qt::NoModifier, at);
}

void UserPress(TControl* control, TPoint client) {
  QWindow* window = nullptr;
  QPoint at;
  if (Locate(control, client, window, at)) Press(window, Qt::LeftButton, Qt::NoModifier, at);
}

void UserWheel(TControl* control, TPoint client, int notches) {
  QWindow* window = nullptr;
  QPoint at;
  if (!Locate(control, client, window, at)) return;
  // The top-level window takes it as from the window system and hands it to the widget there;
  // as one from the window system, a wheel that widget leaves alone goes on to its parents.
  QWheelEvent event(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  // Sending would clear the mark; the application takes it as the window system's.
  QCoreApplication::instance()->notify(window, &event);
}

void UserMove(TControl* control, TPoint client) {
  QWindow* window = nullptr;
  QPoint at;
  if (!Locate(control, client, window, at)) return;
  PointTo(window, at);
  QTest::mouseMove(window, at);
}

void UserRelease(TControl* control, TPoint client) {
  QWindow* window = nullptr;
  QPoint at;
  if (Locate(control, client, window, at)) Release(window, Qt::LeftButton, Qt::NoModifier, at);
}

TCursor ShownCursor(const TControl* control, TPoint client) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  QWindow* window = nullptr;
  QWidget* top = nullptr;
  QPoint at;
  if (const QCursor* over = QApplication::overrideCursor()) {
    shape = over->shape();
  } else if (Locate(control, client, window, at, &top)) {
    QWidget* under = top->childAt(at);
    shape = (under ? under : top)->cursor().shape();
  }
  return shape == Qt::ArrowCursor ? crDefault : CursorOfShape(shape);
}

std::string ShownHint() { return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string(); }

bool UserClickListItem(TListBox* list, int index) {
  auto* l = qobject_cast<QListWidget*>(list->Impl().native);
  if (!l || index < 0 || index >= l->count()) {
    Fail("no entry " + std::to_string(index) + " in " + list->Name());
    return false;
  }
  const QRect first = l->visualItemRect(l->item(0));
  if (!ClickWidgetRect(l->viewport(), first.isValid() ? first : l->viewport()->rect())) return false;
  QWindow* window = l->window()->windowHandle();
  QTest::keyClick(window, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(window, Qt::Key_Down);
  return ClickWidgetRect(l->viewport(), l->visualItemRect(l->item(index)));
}

void UserKey(uint16_t virtual_key, TShiftState shift) {
  QWindow* window = KeyWindow();
  if (!window) {
    Fail("no window has the keyboard");
    return;
  }
  Qt::KeyboardModifiers mods = Modifiers(shift);
  if (KeypadKey(virtual_key)) mods |= Qt::KeypadModifier;
  QTest::keyClick(window, static_cast<Qt::Key>(QtKey(virtual_key)), mods);
}

void UserType(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    QWindow* window = KeyWindow();
    if (!window) {
      Fail("no window has the keyboard");
      return;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      QTest::keyClick(window, text[i++]);
      continue;
    }
    // A letter beyond ASCII, as a keyboard of its language gives it: the key of the letter,
    // carrying the letter as its text.
    size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
    const QString letter = QString::fromUtf8(text.data() + i, static_cast<qsizetype>(len));
    i += len;
    const char32_t code = letter.isEmpty() ? 0 : letter.toUcs4().front();
    const auto key = static_cast<Qt::Key>(QString::fromUcs4(&code, 1).toUpper().toUcs4().front());
    QTest::sendKeyEvent(QTest::Click, window, key, letter, Qt::NoModifier);
  }
}

void UserRetype(TControl* edit, const std::string& text) {
  UserClick(edit);
  UserKey(VK_END);
  UserKey(VK_HOME, ssShift);
  UserType(text);
}

void UserPaste(TControl* edit, const std::string& text) {
  UserClick(edit);
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  UserKey('V', ssCtrl);
}

namespace {

// Clicks the entries of path from the form's menu bar down; each click but the last opens the
// next menu. With `opened`, the last click opens a menu too, which is handed back.
bool ClickMenuPath(const std::vector<TMenuItem*>& path, QMenu** opened) {
  if (path.empty()) return false;
  // The form whose menu bar shows the top item.
  QMenuBar* bar = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (QMenuBar* b : top->findChildren<QMenuBar*>())
      if (ActionByText(b->actions(), path[0]->Caption())) bar = b;
  }
  if (!bar) {
    Fail("no menu bar shows " + path[0]->Caption());
    return false;
  }
  QAction* action = ActionByText(bar->actions(), path[0]->Caption());
  if (!action->isEnabled() || !ClickWidgetRect(bar, bar->actionGeometry(action))) {
    Fail("menu not enabled: " + path[0]->Caption());
    return false;
  }
  QMenu* menu = OpenMenu(bar, path[0]->Caption());
  for (size_t level = 1; level < path.size(); ++level) {
    if (!menu) {
      Fail("menu did not open above " + path[level]->Caption());
      CloseMenus();
      return false;
    }
    QAction* a = ActionByText(menu->actions(), path[level]->Caption());
    if (!a || !a->isEnabled() || !a->isVisible()) {
      Fail("menu item not shown or not enabled: " + path[level]->Caption());
      CloseMenus();
      return false;
    }
    // The click on the last item runs its command, which may open a modal loop of its own.
    QPointer<QMenu> holder = menu;
    ClickedMenu() = menu;
    ClickWidgetRect(menu, menu->actionGeometry(a));
    if (level + 1 < path.size() || opened) menu = holder ? OpenMenu(holder, path[level]->Caption()) : nullptr;
  }
  if (!opened) return true;
  *opened = menu;
  if (!menu) {
    Fail("menu did not open: " + path.back()->Caption());
    CloseMenus();
  }
  return menu != nullptr;
}

std::vector<TMenuItem*> MenuPath(TMenuItem* item) {
  std::vector<TMenuItem*> path;
  for (TMenuItem* i = item; i && i->Parent(); i = i->Parent()) path.insert(path.begin(), i);
  return path;
}

}  // namespace

bool UserChooseMenu(TMenuItem* item) {
  EnsureGui();
  return ClickMenuPath(MenuPath(item), nullptr);
}

bool UserOpenMenu(TMenuItem* menu) {
  EnsureGui();
  QMenu* opened = nullptr;
  return ClickMenuPath(MenuPath(menu), &opened);
}

bool OpenMenuEntries(std::vector<TShownMenuEntry>& out) {
  EnsureGui();
  out.clear();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu || !menu->isVisible()) return false;
  for (QAction* a : menu->actions())
    if (a->isVisible() && !a->isSeparator())
      out.push_back({a->text().toStdString(), a->isEnabled(), a->isCheckable() && a->isChecked()});
  return true;
}

bool ClickedMenuAlive() { return !ClickedMenu().isNull(); }

bool UserChoosePopupItem(const std::string& caption) {
  EnsureGui();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QAction* a = menu ? ActionByText(menu->actions(), caption) : nullptr;
  if (!a || !a->isEnabled()) {
    Fail("no enabled pop-up entry " + caption);
    return false;
  }
  return ClickWidgetRect(menu, menu->actionGeometry(a));
}

bool TopModalWindow(TModalWindow& out) {
  EnsureGui();
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return false;
  out = TModalWindow();
  out.Id = modal;
  for (TWinControl* w : TopLevels())
    if (w->Impl().widget == modal) out.Form = dynamic_cast<TForm*>(w);
  if (auto* box = qobject_cast<QMessageBox*>(modal))
    out.Text = box->text().toStdString();
  else
    out.Text = modal->windowTitle().toStdString();
  for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) out.Buttons.push_back(Plain(b->text()));
  return true;
}

bool UserClickDialogButton(const std::string& caption) {
  EnsureGui();
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) {
    Fail("no modal window for the button " + caption);
    return false;
  }
  for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->isEnabled() && Plain(b->text()) == caption) return ClickWidgetRect(b, b->rect());
  Fail("no button " + caption + " in the modal window");
  return false;
}

namespace {

// As a window manager does it: a maximised window stays maximised while it is minimised, and is
// maximised again when restored.
void UserSetMinimized(TForm* form, bool minimized) {
  EnsureGui();
  QWidget* top = form->Impl().widget->window();
  QWindow* window = top->windowHandle();
  if (!window || !top->isVisible()) {
    Fail("the window of " + form->Name() + " is not shown");
    return;
  }
  Qt::WindowStates states = top->windowState();
  states.setFlag(Qt::WindowMinimized, minimized);
  window->setWindowStates(states);
  // The program learns it from the window system's report, which a real manager sends later.
  if (!QTest::qWaitFor([&] { return top->isMinimized() == minimized; }, 5000))
    Fail("the window system did not change the state of " + form->Name());
}

}  // namespace

void UserMinimize(TForm* form) { UserSetMinimized(form, true); }

void UserRestore(TForm* form) { UserSetMinimized(form, false); }

bool UserCloseModalWindow() {
  EnsureGui();
  QWidget* modal = QApplication::activeModalWidget();
  QWindow* window = modal ? modal->windowHandle() : nullptr;
  if (!window) {
    Fail("no modal window to close");
    return false;
  }
  // As from the window system, which the window may refuse.
  QCloseEvent event;
  QSpontaneKeyEvent::setSpontaneous(&event);
  QCoreApplication::instance()->notify(window, &event);
  return true;
}

}  // namespace qv
