#include "platform/gui/menus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <utility>

#include "platform/gui/controls.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/store_changed.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {
TPopupMenuHook& Hook() {
  static TPopupMenuHook hook;
  return hook;
}
}  // namespace

void SetPopupMenuHook(TPopupMenuHook hook) { Hook() = std::move(hook); }

// The entries that show an item in the menus built from it: an action of a menu (a line's
// separator; for an item with sub-items the menu it opens) or a flat button of a menu column.
// They belong to their menus and go with them.
struct TMenuItemViews {
  std::vector<QPointer<QObject>> shown;

  static void Add(TMenuItem* item, QObject* view) {
    if (!item->views_) item->views_ = std::make_unique<TMenuItemViews>();
    auto& shown = item->views_->shown;
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](const QPointer<QObject>& v) { return v.isNull(); }),
                shown.end());
    shown.emplace_back(view);
  }

  // Every entry of the item takes its caption and state, as it would when built anew.
  static void Show(const TMenuItem* item) {
    if (!item->views_) return;
    const QString text = QString::fromStdString(item->Caption());
    for (const QPointer<QObject>& view : item->views_->shown) {
      if (auto* menu = qobject_cast<QMenu*>(view.data())) {
        menu->setTitle(text);
        menu->setEnabled(item->Enabled());
        menu->menuAction()->setEnabled(item->Enabled());
        menu->menuAction()->setVisible(item->Visible());
      } else if (auto* action = qobject_cast<QAction*>(view.data())) {
        action->setVisible(item->Visible());
        if (action->isSeparator()) continue;
        action->setText(text);
        action->setEnabled(item->Enabled());
        action->setCheckable(item->Checked());
        action->setChecked(item->Checked());
      } else if (auto* button = qobject_cast<QPushButton*>(view.data())) {
        button->setText(text);
        button->setEnabled(item->Enabled());
        button->setCheckable(item->Checked());
        button->setChecked(item->Checked());
      }
    }
  }

  // The item left its menu: an entry still shown (in a menu open until it closes) does nothing
  // any more and shows so.
  static void Retire(TMenuItem* item) {
    if (!item->views_) return;
    for (const QPointer<QObject>& view : item->views_->shown) {
      if (auto* action = qobject_cast<QAction*>(view.data())) {
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setEnabled(false);
      } else if (auto* button = qobject_cast<QPushButton*>(view.data())) {
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        button->setEnabled(false);
      } else if (auto* menu = qobject_cast<QMenu*>(view.data())) {
        menu->setEnabled(false);
        menu->menuAction()->setEnabled(false);
      }
    }
    item->views_.reset();
  }
};

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}
TMenuItem::~TMenuItem() {
  BeginDestroy();
  TMenuItemViews::Retire(this);
  while (!items_.empty()) {
    TMenuItem* i = items_.back();
    items_.pop_back();
    i->parent_ = nullptr;
    if (!i->Owner()) delete i;
  }
  if (parent_) parent_->Remove(this);
}

void TMenuItem::Changed() {
  TMenu* m = Menu();
  // A menu that goes with its window is not built again for each item it frees.
  if (!m || BeingFreed(m)) return;
  if (m->update_count_ > 0) {
    m->changed_in_update_ = true;
    return;
  }
  if (m->OnItemsChanged) m->OnItemsChanged();
}
void TMenuItem::StateChanged() { TMenuItemViews::Show(this); }
bool TMenuItem::VisibilityIsStructure() const {
  // Columns are laid out from the visible items of their level.
  return parent_ && std::any_of(parent_->items_.begin(), parent_->items_.end(),
                                [](const TMenuItem* s) { return s->break_ != TMenuBreak::mbNone; });
}
void TMenuItem::SetCaption(const std::string& c) {
  const bool was_line = IsLine();
  if (!StoreChanged(caption_, c)) return;
  if (IsLine() != was_line)
    Changed();
  else
    StateChanged();
}
void TMenuItem::SetChecked(bool v) {
  if (!StoreChanged(checked_, v)) return;
  if (v && radio_item_ && parent_)
    for (TMenuItem* s : parent_->items_)
      if (s != this && s->radio_item_ && s->group_index_ == group_index_ && s->checked_) {
        s->checked_ = false;
        s->StateChanged();
      }
  StateChanged();
}
void TMenuItem::SetEnabled(bool v) {
  if (!StoreChanged(enabled_, v)) return;
  StateChanged();
}
void TMenuItem::SetVisible(bool v) {
  if (!StoreChanged(visible_, v)) return;
  if (VisibilityIsStructure())
    Changed();
  else
    StateChanged();
}
void TMenuItem::SetBreak(TMenuBreak v) {
  if (!StoreChanged(break_, v)) return;
  Changed();
}
void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  TMenuItemViews::Retire(item);
  Changed();
}
void TMenuItem::Delete(int index) { Remove(Items(index)); }
void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* i = items_.back();
    Remove(i);
    delete i;
  }
}
int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}
TMenuItem* TMenuItem::Find(const std::string& caption) const {
  for (TMenuItem* i : items_)
    if (SameText(StripHotkey(i->caption_), StripHotkey(caption))) return i;
  return nullptr;
}
TMenuItem* TMenuItem::FindByName(const std::string& name) {
  if (!Name().empty() && SameText(Name(), name)) return this;
  for (TMenuItem* i : items_)
    if (TMenuItem* f = i->FindByName(name)) return f;
  return nullptr;
}
void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}
TMenu* TMenuItem::Menu() const {
  const TMenuItem* i = this;
  while (i->parent_) i = i->parent_;
  return i->menu_;
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }
void TMenu::EndUpdate() {
  if (update_count_ == 0 || --update_count_ > 0 || !std::exchange(changed_in_update_, false)) return;
  if (OnItemsChanged) OnItemsChanged();
}

TMenu::~TMenu() {
  BeginDestroy();
  delete items_;
}

namespace {
void FillQMenu(QMenu* menu, TMenuItem* items);

// Whether a visible item after the first of the level starts a new column.
bool HasColumns(const TMenuItem* items) {
  bool first = true;
  for (int i = 0; i < items->Count(); ++i) {
    const TMenuItem* item = items->Items(i);
    if (!item->Visible()) continue;
    if (!first && item->Break() != TMenuBreak::mbNone) return true;
    first = false;
  }
  return false;
}

QFrame* MenuLine(QFrame::Shape shape) {
  auto* line = new QFrame;
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// A letter typed in the open panel of columns chooses the entry whose access letter it is, as in
// a menu of one column.
class ColumnLetters : public QObject {
public:
  ColumnLetters(QMenu* menu, QWidget* panel) : QObject(menu), panel_(panel) {}

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    if ((key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier)) || key->text().size() != 1)
      return false;
    for (QPushButton* b : panel_->findChildren<QPushButton*>())
      if (b->isEnabled() && IsAccel(key->text()[0].unicode(), b->text().toStdString())) {
        b->click();
        return true;
      }
    return false;
  }

private:
  QWidget* panel_;
};

// Qt menus know no columns: a level whose items start new columns is shown as one panel with a
// column of flat buttons per menu column (a checked entry shows pressed). A click closes every open menu, as a chosen entry does.
void FillColumns(QMenu* menu, TMenuItem* items) {
  auto* panel = new QWidget;
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  QVBoxLayout* column = nullptr;
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (!item->Visible()) continue;
    if (!column || item->Break() != TMenuBreak::mbNone) {
      if (column) {
        column->addStretch();
        if (item->Break() == TMenuBreak::mbBarBreak) row->addWidget(MenuLine(QFrame::VLine));
      }
      column = new QVBoxLayout;
      column->setSpacing(0);
      row->addLayout(column);
    }
    if (item->IsLine()) {
      column->addWidget(MenuLine(QFrame::HLine));
      continue;
    }
    auto* button = new QPushButton(QString::fromStdString(item->Caption()));
    button->setFlat(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet("text-align: left; padding: 3px 16px 3px 6px;");
    button->setEnabled(item->Enabled());
    button->setCheckable(item->Checked());
    button->setChecked(item->Checked());
    if (item->Count() > 0) {
      auto* sub = new QMenu(button);
      FillQMenu(sub, item);
      button->setMenu(sub);
    } else {
      QObject::connect(button, &QPushButton::clicked, menu, [item] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* open = qobject_cast<QMenu*>(w); open && open->isVisible()) open->close();
        MenuCommand command;
        GuardedCall([item] { item->Click(); });
      });
    }
    TMenuItemViews::Add(item, button);
    column->addWidget(button);
  }
  if (column) column->addStretch();
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(panel);
  menu->addAction(action);
  menu->installEventFilter(new ColumnLetters(menu, panel));
}

// An item with sub-items as a menu of its holder (a menu or the menu bar): its entry opens it.
template <class Holder>
void AddSubMenu(Holder* holder, TMenuItem* item) {
  QMenu* sub = holder->addMenu(QString());
  TMenuItemViews::Add(item, sub);
  TMenuItemViews::Show(item);
  FillQMenu(sub, item);
}

void FillQMenu(QMenu* menu, TMenuItem* items) {
  if (HasColumns(items)) {
    FillColumns(menu, items);
    return;
  }
  // A hidden item has its entry too, hidden: showing it again leaves the menu as it is.
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (item->Count() > 0 && !item->IsLine()) {
      AddSubMenu(menu, item);
      continue;
    }
    QAction* a = item->IsLine() ? menu->addSeparator() : menu->addAction(QString());
    TMenuItemViews::Add(item, a);
    TMenuItemViews::Show(item);
    if (item->IsLine()) continue;
    QObject::connect(a, &QAction::triggered, [item] {
      MenuCommand command;
      GuardedCall([item] { item->Click(); });
    });
  }
}

bool AnyMenuOpen(const QMenuBar* bar) {
  const auto menus = bar->findChildren<QMenu*>();
  return std::any_of(menus.begin(), menus.end(), [](const QMenu* m) { return m->isVisible(); });
}

constexpr char kRebuildWaiting[] = "qvRebuildWaiting";
}  // namespace

void TPopupMenu::Popup(int x, int y) {
  EnsureGui();
  QV_GUI_THREAD();
  if (OnPopup) OnPopup(this);
  if (Hook()) {
    Hook()(this, x, y);
    return;
  }
  QMenu menu;
  FillQMenu(&menu, Items());
  NestedLoop nested;
  menu.exec(QPoint(x, y));
}

bool SaveMenuImage(TMenuItem* items, const std::string& png_file) {
  EnsureGui();
  QV_GUI_THREAD();
  QMenu menu;
  FillQMenu(&menu, items);
  menu.popup(QPoint(0, 0));
  QApplication::processEvents();
  const bool ok = menu.grab().save(QString::fromStdString(png_file), "PNG");
  menu.close();
  return ok;
}

// Used by the forms to build a menu bar.
void FillMenuBar(QMenuBar* bar, TMenuItem* items) {
  for (int i = 0; i < items->Count(); ++i) AddSubMenu(bar, items->Items(i));
}

// Whether a menu of the bar is open: the bar is then built again only once its menus have closed,
// so that the user's menu does not vanish under the pointer. Meanwhile its entries follow their
// items' state, and those of items that went do nothing.
bool RebuildWhenMenusClose(QMenuBar* bar, const std::function<void()>& rebuild) {
  if (!AnyMenuOpen(bar)) {
    bar->setProperty(kRebuildWaiting, false);
    return false;
  }
  if (bar->property(kRebuildWaiting).toBool()) return true;
  bar->setProperty(kRebuildWaiting, true);
  for (QMenu* top : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
    QObject::connect(top, &QMenu::aboutToHide, bar, [bar, rebuild] {
      // Once it has hidden; the user may have opened the next menu of the bar by then.
      QMetaObject::invokeMethod(
          bar,
          [bar, rebuild] {
            if (bar->property(kRebuildWaiting).toBool() && !AnyMenuOpen(bar)) GuardedCall(rebuild);
          },
          Qt::QueuedConnection);
    });
  return true;
}

}  // namespace qv
