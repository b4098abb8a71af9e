#include "platform/vcl/ExtCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <atomic>
#include <string>
#include <thread>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/common/Poll.h"

namespace {

struct Widgets : ::testing::Test {
  // The controls of a test take this form as owner and no test deletes them; the form is the one
  // object the fixture deletes.
  TForm* form = new TForm(nullptr);
  ~Widgets() override { delete form; }
};

// Serves the event loop until done() holds, or gives up after a few seconds.
template <typename F>
bool ServeUntil(F done) {
  return testenv::PollUntil(
      done, [] { Application->ProcessMessages(); }, 4000);
}

TEST_F(Widgets, TimerTicksOnTheMainThreadOnlyWhileEnabled) {
  auto* timer = new TTimer(form);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 1000);
  // A new timer is already enabled at 1000 ms, so it is stopped before it gets its short interval
  // and its event.
  timer->SetEnabled(false);
  timer->SetInterval(5);
  int ticks = 0;
  bool onMain = true;
  // The event holds references to this function's locals, while the timer lasts until the form
  // goes. It must be disabled before the function returns.
  timer->OnTimer = [&](TObject* s) {
    EXPECT_EQ(s, timer);
    onMain = onMain && IsMainThread();
    ++ticks;
  };
  // Twenty turns of at least 2 ms make 40 ms, the time of eight ticks at 5 ms, so a timer that ran
  // while disabled would be noticed.
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ticks, 0);
  timer->SetEnabled(true);
  EXPECT_TRUE(ServeUntil([&] { return ticks >= 2; }));
  EXPECT_TRUE(onMain);
  timer->SetEnabled(false);
  int stopped = ticks;
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ticks, stopped);
}

TEST_F(Widgets, ACallHandedOverBeforeATickRunsBeforeTheTimersEvent) {
  // The wake-up only says that the call is queued: it does not wake the loop, so only
  // the timer's own turn of the loop can run the call.
  std::atomic<bool> queued{false}, called{false};
  std::function<void()> wakeup = SetSynchronizeWakeup([&] { queued = true; });
  auto* timer = new TTimer(form);
  timer->SetEnabled(false);
  timer->SetInterval(1);
  std::thread worker([&] { TThread::Synchronize([&] { called = true; }); });
  ASSERT_TRUE(testenv::PollUntil([&] { return queued.load(); }));
  bool calledAtTick = false;
  int ticks = 0;
  timer->OnTimer = [&](TObject*) {
    if (ticks++ == 0) calledAtTick = called;
  };
  timer->SetEnabled(true);
  for (int i = 0; i < 2000 && ticks == 0; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  timer->SetEnabled(false);
  CheckSynchronize();
  worker.join();
  SetSynchronizeWakeup(wakeup);
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(calledAtTick);
}

TEST_F(Widgets, ProgressBarKeepsItsPositionAndShowsOutOfRangeAtTheNearerEnd) {
  auto* bar = new TProgressBar(form);
  bar->SetParent(form);
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), 100);
  struct Case {
    int position;
    double filled;
  } cases[] = {{0, 0.0}, {25, 0.25}, {100, 1.0}, {-1, 0.0}, {250, 1.0}};
  // The position reads back as it was given and only the filled part is held within the ends: 250
  // stays 250 but fills 1.0, and -1 fills 0.0.
  for (const Case& c : cases) {
    bar->SetPosition(c.position);
    EXPECT_EQ(bar->Position(), c.position);
    EXPECT_DOUBLE_EQ(bar->Filled(), c.filled) << c.position;
  }
  bar->SetMax(200);
  bar->SetPosition(50);
  // 50 of 200 is a quarter: the new maximum counts at once.
  EXPECT_DOUBLE_EQ(bar->Filled(), 0.25);
}

TEST_F(Widgets, AlignedControlsFollowTheParentAndTheSplitterResizesTheControlAbove) {
  form->SetBounds(0, 0, 400, 300);
  auto* top = new TPanel(form);
  top->SetParent(form);
  top->SetHeight(100);
  SetAlign(top, alTop);
  auto* splitter = new TSplitter(form);
  splitter->SetParent(form);
  SetAlign(splitter, alTop);
  auto* bottom = new TPanel(form);
  bottom->SetParent(form);
  bottom->SetHeight(50);
  SetAlign(bottom, alBottom);
  auto* client = new TPanel(form);
  client->SetParent(form);
  SetAlign(client, alClient);
  form->Show();
  Application->ProcessMessages();
  int h = form->ClientHeight();
  int w = form->ClientWidth();
  EXPECT_EQ(top->Top(), 0);
  EXPECT_EQ(top->Height(), 100);
  EXPECT_EQ(top->Width(), w);
  EXPECT_EQ(splitter->Top(), 100);
  EXPECT_EQ(splitter->Height(), 3);
  EXPECT_EQ(client->Top(), 103);
  EXPECT_EQ(bottom->Top(), h - 50);
  EXPECT_EQ(client->Height(), h - 50 - 103);

  splitter->Drag(40);
  EXPECT_EQ(top->Height(), 140);
  EXPECT_EQ(splitter->Top(), 140);
  EXPECT_EQ(client->Top(), 143);
  splitter->Drag(-1000);  // never below the smallest size
  EXPECT_EQ(top->Height(), splitter->MinSize());
  // Nor down past the smallest size of the control that fills the rest, whatever is
  // aligned below it.
  splitter->Drag(1000);
  EXPECT_EQ(client->Height(), splitter->MinSize());
  EXPECT_EQ(bottom->Top(), h - 50);
  splitter->SetMinSize(60);
  splitter->Drag(1000);
  EXPECT_EQ(client->Height(), 60);
  splitter->Drag(-1000);
  EXPECT_EQ(top->Height(), 60);
  splitter->SetMinSize(30);

  // A bigger window gives the room to the client control.
  form->SetBounds(0, 0, 500, 400);
  Application->ProcessMessages();
  EXPECT_EQ(client->Width(), form->ClientWidth());
  EXPECT_EQ(bottom->Top(), form->ClientHeight() - 50);
  EXPECT_EQ(client->Height(), form->ClientHeight() - 50 - client->Top());
}

TEST_F(Widgets, MainMenuShowsItsItemsInTheFormsMenuBarAndPopupMenusHostTheirs) {
  auto* menu = new TMainMenu(form);
  auto* fichier = new TMenuItem(form);
  fichier->SetCaption("&Configuration");
  menu->Items->Add(fichier);
  auto* quitter = new TMenuItem(form);
  quitter->SetCaption("&Quitter");
  fichier->Add(quitter);
  // The cast is not checked: it relies on the form's widget being a QMainWindow.
  auto* bar = static_cast<QMainWindow*>(form->Widget())->menuBar();
  // One action, since the second item belongs to the first one's submenu. The ASSERT also keeps
  // the next line from reading past an empty list.
  ASSERT_EQ(bar->actions().size(), 1);
  EXPECT_EQ(bar->actions()[0]->text().toStdString(), "&Configuration");

  auto* popup = new TPopupMenu(form);
  auto* ajouter = new TMenuItem(form);
  ajouter->SetCaption("Ajouter");
  popup->Items->Add(ajouter);
  int clicks = 0;
  ajouter->OnClick = [&](TObject*) { ++clicks; };
  ASSERT_EQ(popup->Menu()->actions().size(), 1);
  // Fires the action as a click would, without showing the popup.
  popup->Menu()->actions()[0]->trigger();
  EXPECT_EQ(clicks, 1);
}

TEST(ScreenCursor, BusyCursorIsSetAndClearedAndReadableFromAnyThread) {
  EXPECT_EQ(Screen->Cursor(), crDefault);
  Screen->SetCursor(crAppStart);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  TCursor seen = crDefault;
  // The join comes before the value is read, so the plain variable needs no lock.
  std::thread([&] { seen = Screen->Cursor(); }).join();
  EXPECT_EQ(seen, crAppStart);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
