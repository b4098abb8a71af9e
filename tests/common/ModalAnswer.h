#pragma once

// Answering the real modal windows (message boxes, file and folder dialogs) from a test:
// a queued step waits for the window to be shown by the code under test, then fills and
// clicks it as a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace modal {

// Counts the cases that have ended in this process: an answer still waiting when its
// case ends is dropped, so that it never meets a window of a later case.
inline unsigned& EndedCases() {
  static unsigned ended = 0;
  return ended;
}
inline void ForgetUnanswered() { ++EndedCases(); }

// Runs act on the next modal window of kind W once it is the active one; gives up after
// a few seconds so that a test whose window never comes fails on its expectations
// instead of hanging, and when its case ends.
template <typename W = QWidget>
void WhenShown(std::function<void(W*)> act, int attempts = 500, unsigned caseEnded = EndedCases()) {
  QTimer::singleShot(10, [act = std::move(act), attempts, caseEnded] {
    if (EndedCases() != caseEnded) return;
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (w && w->isVisible()) {
      act(w);
    } else if (attempts > 0) {
      WhenShown<W>(act, attempts - 1, caseEnded);
    }
  });
}

inline QAbstractButton* ButtonOfRole(QWidget* dialog, QDialogButtonBox::ButtonRole role) {
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == role) return b;
  return nullptr;
}

// What the test saw of the window it answered.
struct Seen {
  bool shown = false;
  std::string title;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Types path into the file or folder dialog that opens next and presses its accept button.
inline std::shared_ptr<Seen> ChooseFile(const std::string& path) {
  auto seen = std::make_shared<Seen>();
  WhenShown<QFileDialog>([seen, path](QFileDialog* w) {
    seen->shown = true;
    seen->title = w->windowTitle().toStdString();
    auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
    if (edit) edit->setText(QString::fromStdString(path));
    if (QAbstractButton* ok = ButtonOfRole(w, QDialogButtonBox::AcceptRole)) ok->click();
  });
  return seen;
}

// Presses the cancel button of the dialog that opens next.
inline std::shared_ptr<Seen> Cancel() {
  auto seen = std::make_shared<Seen>();
  WhenShown<QDialog>([seen](QDialog* w) {
    seen->shown = true;
    seen->title = w->windowTitle().toStdString();
    if (QAbstractButton* b = ButtonOfRole(w, QDialogButtonBox::RejectRole))
      b->click();
    else
      w->close();
  });
  return seen;
}

// Answers the message box that opens next with the given button and records it.
inline std::shared_ptr<Seen> AnswerMessage(QMessageBox::StandardButton answer = QMessageBox::Ok) {
  auto seen = std::make_shared<Seen>();
  WhenShown<QMessageBox>([seen, answer](QMessageBox* box) {
    seen->shown = true;
    seen->title = box->windowTitle().toStdString();
    seen->text = box->text().toStdString();
    seen->icon = box->icon();
    if (QAbstractButton* b = box->button(answer)) b->click();
  });
  return seen;
}

}  // namespace modal
