#include "platform/vcl/Menus.h"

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

void SetPopupMenu(TControl* control, TPopupMenu* popup) {
  QWidget* w = control->Widget();
  if (!w) return;
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(w, &QWidget::customContextMenuRequested, w, [w, popup](const QPoint& pos) {
    QPoint global = w->mapToGlobal(pos);
    popup->Popup(global.x(), global.y());
  });
}
