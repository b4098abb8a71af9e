#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>

#include "app/OuiNonDial.h"
#include "platform/vcl/QtSupport.h"
#include "tests/common/Poll.h"

namespace {

// Runs act once the dialog is shown modally.
void WhenShown(TOuiNonTousAucun* dialog, std::function<void()> act, int attempts = 500) {
  // Tries again every 5 ms while the dialog is hidden. With 500 further attempts that is about 2.5
  // seconds; after that act is dropped, and a modal loop started later would have nobody to answer
  // it.
  QTimer::singleShot(5, [=] {
    if (dialog->Widget()->isVisible()) {
      act();
    } else if (attempts > 0) {
      WhenShown(dialog, act, attempts - 1);
    }
  });
}

struct Answer {
  const char* how;
  std::function<void(TOuiNonTousAucun*)> act;
  TModalResult expected;
};

// Enter and Escape are the buttons' shortcuts, which answer only in the active window:
// the key waits for the dialog to be activated, which a busy machine may delay past its
// showing.
void PressKey(TOuiNonTousAucun* d, int key) {
  testenv::PollUntil([d] { return d->Widget()->isActiveWindow(); }, [] { QApplication::processEvents(); });
  QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : d->Widget();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

TEST(OuiNonTousAucun, EveryWayOfAnsweringGivesItsModalResult) {
  const Answer answers[] = {
      {"Oui", [](TOuiNonTousAucun* d) { d->Oui->Click(); }, 1},
      {"Non", [](TOuiNonTousAucun* d) { d->Non->Click(); }, 2},
      {"Tous", [](TOuiNonTousAucun* d) { d->Tous->Click(); }, 10},
      {"Aucun", [](TOuiNonTousAucun* d) { d->Aucun->Click(); }, 11},
      {"Enter", [](TOuiNonTousAucun* d) { PressKey(d, Qt::Key_Return); }, 2},
      {"Escape", [](TOuiNonTousAucun* d) { PressKey(d, Qt::Key_Escape); }, 2},
      {"Enter on Oui",
       [](TOuiNonTousAucun* d) {
         d->Oui->SetFocus();
         PressKey(d, Qt::Key_Return);
       },
       1},
      {"Enter on Tous",
       [](TOuiNonTousAucun* d) {
         d->Tous->SetFocus();
         PressKey(d, Qt::Key_Return);
       },
       10},
      {"Escape on Oui",
       [](TOuiNonTousAucun* d) {
         d->Oui->SetFocus();
         PressKey(d, Qt::Key_Escape);
       },
       2},
      {"close box", [](TOuiNonTousAucun* d) { d->Close(); }, 2},
  };
  for (const Answer& a : answers) {
    auto* dialog = new TOuiNonTousAucun(nullptr);
    dialog->NomFichier->SetCaption("/dest/vieux.txt");
    WhenShown(dialog, [dialog, &a] { a.act(dialog); });
    EXPECT_EQ(dialog->ShowModal(), a.expected) << a.how;
    delete dialog;
  }
}

TEST(OuiNonTousAucun, FrenchThenEnglishCaptionsKeepTheQuestionLabel) {
  TOuiNonTousAucun dialog(nullptr);
  EXPECT_EQ(dialog.Caption(), "Ce fichier n'existe plus dans la source");
  EXPECT_EQ(dialog.Oui->Caption(), "&Oui");
  EXPECT_EQ(dialog.Non->Caption(), "&Non");
  EXPECT_EQ(dialog.Tous->Caption(), "&Tous");
  EXPECT_EQ(dialog.Aucun->Caption(), "&Aucun");
  EXPECT_EQ(dialog.question->Caption(), "Voulez-vous détruire ");
  EXPECT_TRUE(dialog.Non->Default());
  EXPECT_TRUE(dialog.Non->Cancel());
  dialog.Anglais();
  EXPECT_EQ(dialog.Caption(), "This file doesn't exist in the source");
  EXPECT_EQ(dialog.Oui->Caption(), "Yes");
  EXPECT_EQ(dialog.Non->Caption(), "No");
  EXPECT_EQ(dialog.Tous->Caption(), "Always");
  EXPECT_EQ(dialog.Aucun->Caption(), "None");
  EXPECT_EQ(dialog.question->Caption(), "Voulez-vous détruire ");
}

TEST(OuiNonTousAucun, TheSizeTheUserGaveIsTheSizeOfTheNextQuestion) {
  {
    TOuiNonTousAucun first(nullptr);
    EXPECT_EQ(first.Width(), 614);
    EXPECT_EQ(first.Height(), 155);
    WhenShown(&first, [&first] {
      first.SetBounds(first.Left(), first.Top(), 700, 200);
      QApplication::processEvents();
      first.Oui->Click();
    });
    first.ShowModal();
  }
  EXPECT_TRUE(TailleMemorisee);
  TOuiNonTousAucun second(nullptr);
  EXPECT_EQ(second.Width(), 700);
  EXPECT_EQ(second.Height(), 200);
}

}  // namespace
