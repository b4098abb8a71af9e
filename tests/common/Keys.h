#pragma once

// Pressing a key in a form as the user does: the key goes to the control that has the
// focus in the form's window (the window itself when none has), and on to its parents
// when that control leaves it alone.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/vcl/Forms.h"

namespace keys {

inline void Press(TForm* form, int key) {
  QWidget* window = form->Widget();
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

}  // namespace keys
