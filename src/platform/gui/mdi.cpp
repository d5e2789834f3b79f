#include "platform/gui/mdi.h"

#include <QMdiArea>
#include <QIcon>
#include <QMdiSubWindow>
#include <QPixmap>
#include <algorithm>

#include "platform/gui/forms.h"
#include "platform/gui/qt_private.h"

namespace qv {

namespace {
QMdiSubWindow* SubOf(const TForm* form) { return static_cast<QMdiSubWindow*>(form->MdiSubWindow()); }
// Title bar and frame heights of a minimised sub-window.
constexpr int IconWidth = 160;
}  // namespace

TMdiArea::TMdiArea(TComponent* owner) : TWinControl(owner) {
  auto* area = new QMdiArea;
  area->setBackground(QBrush(ToQColor(clAppWorkSpace)));
  Impl().native = area;
  area->setParent(Impl().widget);
  area->setGeometry(0, 0, Width(), Height());
  area->show();
  QObject::connect(area, &QMdiArea::subWindowActivated, [this](QMdiSubWindow* sub) {
    GuardedCall([&] {
      TForm* now = ChildOf(sub);
      if (!now && sub) return;
      ChildActivated(now);
    });
  });
  Screen->mdi_areas_.push_back(this);
}

TMdiArea::~TMdiArea() {
  BeginDestroy();
  // The area's widget goes with the control's base, and its children's end still activates one
  // sub-window after another: nobody here hears it any more.
  QObject::disconnect(static_cast<QMdiArea*>(Impl().native), &QMdiArea::subWindowActivated, nullptr, nullptr);
  auto& areas = Screen->mdi_areas_;
  areas.erase(std::remove(areas.begin(), areas.end(), this), areas.end());
  for (TForm* f : children_) f->RemoveFreeNotification(this);
}

TForm* TMdiArea::ChildOf(const void* sub) const {
  for (TForm* f : children_)
    if (sub && SubOf(f) == sub) return f;
  return nullptr;
}

void TMdiArea::ChildActivated(TForm* now) {
  if (now == last_active_) return;
  last_active_ = now;
  // A frame being freed takes its children with it: its own end moves the activation on.
  if (!BeingFreed(this)) Screen->ActivationChanged();
  if (OnActiveChildChange) OnActiveChildChange(this);
}

void TMdiArea::AddChild(TForm* form) {
  auto* area = static_cast<QMdiArea*>(Impl().native);
  QWidget* w = form->Impl().widget;
  w->setWindowFlags(Qt::Widget);
  QMdiSubWindow* sub = area->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  // No application icon in the title bar: a blank one keeps the title where it is.
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  sub->setWindowIcon(QIcon(blank));
  sub->resize(form->Width() + 8, form->Height() + 30);
  sub->hide();
  form->SetMdiSubWindow(sub);
  form->FreeNotification(this);
  children_.push_back(form);
}

void TMdiArea::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  auto it = std::find(children_.begin(), children_.end(), component);
  if (it != children_.end()) Remove(*it);
}

void TMdiArea::Remove(TForm* form) {
  // While the frame is not the active window the area has taken the activation away, yet its
  // current sub-window is still the active child: that one going changes the active child too.
  const bool was_active = ActiveChild() == form;
  children_.erase(std::remove(children_.begin(), children_.end(), form), children_.end());
  if (QMdiSubWindow* sub = SubOf(form)) {
    sub->setWidget(nullptr);
    form->SetMdiSubWindow(nullptr);
    sub->deleteLater();
  }
  if (last_active_ != form && !was_active) return;
  last_active_ = form;  // so that the change below is told even when the activation went before
  // The child active before it takes over at once, as the area itself does once the sub-window
  // is gone.
  TForm* next = nullptr;
  if (!BeingFreed(this)) {
    const QList<QMdiSubWindow*> history =
        static_cast<QMdiArea*>(Impl().native)->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.rbegin(); it != history.rend() && !next; ++it) {
      TForm* f = ChildOf(*it);
      if (f && (*it)->isVisible() && !BeingFreed(f)) next = f;
    }
  }
  ChildActivated(next);
}

TRect TMdiArea::ChildBounds(int index) const {
  const QRect r = SubOf(Children(index))->geometry();
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

TForm* TMdiArea::ActiveChild() const {
  auto* area = static_cast<QMdiArea*>(Impl().native);
  QMdiSubWindow* current = area->currentSubWindow();
  for (TForm* f : children_)
    if (SubOf(f) == current) return f;
  return last_active_;
}

void TMdiArea::SetActiveChild(TForm* form) {
  auto* area = static_cast<QMdiArea*>(Impl().native);
  if (form && SubOf(form)) area->setActiveSubWindow(SubOf(form));
  ChildActivated(form);
}

std::vector<TForm*> TMdiArea::Shown() const {
  std::vector<TForm*> shown;
  for (TForm* f : children_)
    if (SubOf(f) && SubOf(f)->isVisible()) shown.push_back(f);
  // The active one ends on top.
  TForm* active = ActiveChild();
  auto it = std::find(shown.begin(), shown.end(), active);
  if (it != shown.end()) std::rotate(it, it + 1, shown.end());
  return shown;
}

void TMdiArea::Cascade() {
  const std::vector<TForm*> shown = Shown();
  const int step = 24, w = Width() * 2 / 3, h = Height() * 2 / 3;
  int x = 0, y = 0;
  for (TForm* f : shown) {
    QMdiSubWindow* sub = SubOf(f);
    sub->showNormal();
    if (y + h > Height()) x = y = 0;
    sub->setGeometry(x, y, std::max(w, 100), std::max(h, 60));
    sub->raise();
    x += step, y += step;
  }
}

void TMdiArea::TileHorizontal() {
  const std::vector<TForm*> shown = Shown();
  const int n = static_cast<int>(shown.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = SubOf(shown[static_cast<size_t>(i)]);
    sub->showNormal();
    const int top = Height() * i / n, bottom = Height() * (i + 1) / n;
    sub->setGeometry(0, top, Width(), bottom - top);
  }
}

void TMdiArea::TileVertical() {
  const std::vector<TForm*> shown = Shown();
  const int n = static_cast<int>(shown.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = SubOf(shown[static_cast<size_t>(i)]);
    sub->showNormal();
    const int left = Width() * i / n, right = Width() * (i + 1) / n;
    sub->setGeometry(left, 0, right - left, Height());
  }
}

void TMdiArea::MinimizeAll() {
  for (TForm* f : children_)
    if (SubOf(f)->isVisible()) SubOf(f)->showMinimized();
  ArrangeIcons();
}

void TMdiArea::ArrangeIcons() {
  int x = 0;
  for (TForm* f : children_) {
    QMdiSubWindow* sub = SubOf(f);
    if (!sub->isVisible() || !sub->isMinimized()) continue;
    const int h = sub->height();
    sub->move(x, Height() - h);
    x += IconWidth;
  }
}

}  // namespace qv
