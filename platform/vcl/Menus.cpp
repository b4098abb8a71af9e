#include "platform/vcl/Menus.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QWidget>

TMainMenu::TMainMenu(TForm* form) : TComponent(form), Items(new TMenuItem(nullptr)), bar_(new QMenuBar) {
  Items->SetContainer(bar_);
  if (auto* window = qobject_cast<QMainWindow*>(form->Widget())) {
    window->setMenuBar(bar_);  // the window now owns the bar
  }
}

TMainMenu::~TMainMenu() {
  delete Items;
  // The window may already have destroyed its bar.
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), Items(new TMenuItem(nullptr)), menu_(new QMenu) {
  Items->SetContainer(menu_);
}

TPopupMenu::~TPopupMenu() {
  delete Items;
  delete menu_;
}

void TPopupMenu::Popup(int x, int y) { menu_->popup(QPoint(x, y)); }

namespace {

// Shift+F10 asks for a control's pop-up menu as the menu key does, at the current item
// of a list, else in the middle of the control.
class PopupKey : public QObject {
 public:
  PopupKey(QWidget* control, TPopupMenu* popup) : QObject(control), control_(control), popup_(popup) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
    QPoint at = control_->rect().center();
    if (auto* view = qobject_cast<QAbstractItemView*>(control_); view && view->currentIndex().isValid())
      at = view->viewport()->mapTo(control_, view->visualRect(view->currentIndex()).center());
    QPoint global = control_->mapToGlobal(at);
    popup_->Popup(global.x(), global.y());
    return true;
  }

 private:
  QWidget* control_;
  TPopupMenu* popup_;
};

}  // namespace

void SetPopupMenu(TControl* control, TPopupMenu* popup) {
  QWidget* w = control->Widget();
  if (!w) return;
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(w, &QWidget::customContextMenuRequested, w, [w, popup](const QPoint& pos) {
    QPoint global = w->mapToGlobal(pos);
    popup->Popup(global.x(), global.y());
  });
  w->installEventFilter(new PopupKey(w, popup));
}
