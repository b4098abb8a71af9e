#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/OuiNonDial.h"
#include "app/RestaureSeul.h"
#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "engine/Config.h"
#include "engine/Services.h"
#include "engine/console.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/RichEditRtf.h"
#include "platform/vcl/Screen.h"
#include "platform/win32/Disk.h"
#include "platform/win32/Io.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Threads.h"
#include "sets/Lstconf.h"
#include "tests/app/AppSupport.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/TestEnv.h"

namespace {

using appsupport::Set;

// Stands between the engine and the window's progress counter, so that a test can act
// at a known point of a run: when the engine reports its first file.
struct Hook : TCompteurProgression {
  // Must be set before a run starts: every report is passed on to it without a null test.
  TCompteurProgression* next = nullptr;
  std::function<void()> first;
  // Atomic because the worker counts here while the test reads the value from the main thread.
  std::atomic<int> calls{0};
  void AjouteOctets(std::uint64_t n) override {
    // The old value is tested, so first runs on report number one only. It runs on the worker and
    // before the bytes are passed on, so a callback that waits holds the whole run there.
    if (calls++ == 0 && first) first();
    next->AjouteOctets(n);
  }
};

// Runs f on the main thread's event loop, later.
void Post(std::function<void()> f) { QMetaObject::invokeMethod(qApp, f, Qt::QueuedConnection); }

using appsupport::ServeUntil;

struct Window : ::testing::Test {
  std::string dir = testenv::MakeDir("cwd");
  // Owned by the fixture. A case that closes the window early deletes it and sets this back to
  // null, so that TearDown does not delete it twice.
  TDialMain* form = nullptr;
  Hook hook;

  void SetUp() override {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The program's globals start each case as at program start.
    Francais = true;
    MessageFin = true;
    if (HandleJournal >= 0) close(HandleJournal);
    HandleJournal = JournalAOuvrir;
    NomJournalTexte.clear();
    NomJournalRtf.clear();
    JournalConfig = 0;
    JournalRtfConfig = 0;
    CodeSortie = 0;
    JournalPerdu = false;
    options_travail.Journal = 0;
    options_travail.JournalRtf = 0;
    options_travail.Stop = 0;
    Application->SetHelpFile("Tarnova.html");
  }
  void TearDown() override { delete form; }

  void Open(const std::vector<std::string>& args = {}) {
    SetParamsForTesting(args);
    form = new TDialMain(Application);
    form->Show();
    Application->ProcessMessages();
  }
  // A set whose source holds the small tree and whose destination exists, empty.
  Set* NewSet(const std::string& name) {
    std::string root = testenv::MakeDir(name);
    appsupport::MakeTree(root + "/src");
    std::filesystem::create_directories(root + "/dst");
    return new Set(name, root + "/src", root + "/dst");
  }
  void Add(Set* s) { form->ListBox->Items->AddObject(s->GetNom(), s); }
  // A set added whose run asks whether to delete old1.txt and old2.txt of its destination.
  Set* AddAskingTwoDeletions() {
    Set* set = NewSet("Un");
    set->Detruit(2);
    testenv::WriteFile(set->GetDestination() + "/old1.txt", "1");
    testenv::WriteFile(set->GetDestination() + "/old2.txt", "2");
    Add(set);
    return set;
  }
  void HookProgress() {
    hook.next = form;
    ::DialMain = &hook;
  }
  bool Idle() const {
    return !form->OperationEnCours() && GetThreadPriority(HandleBatch) == THREAD_PRIORITY_ERROR_RETURN;
  }
  void WaitIdle() {
    ASSERT_TRUE(ServeUntil([this] { return Idle(); }));
  }
  std::string Pane() const { return form->Sortie->Text(); }
};

TEST_F(Window, LaunchButtonsAndPopupItemsStartTheirOperation) {
  Open();
  Set* one = NewSet("Un");
  Set* two = NewSet("Deux");
  Add(one);
  Add(two);
  form->Sauvegarder->Click();
  WaitIdle();
  EXPECT_TRUE(testenv::Exists(one->GetDestination() + "/a.txt"));
  EXPECT_TRUE(testenv::Exists(two->GetDestination() + "/a.txt"));
  EXPECT_NE(Pane().find("Sauvegarde Deux de "), std::string::npos) << Pane();
  EXPECT_NE(Pane().find("Fin des sauvegardes\n"), std::string::npos) << Pane();
  // The pane ends with a newline at length - 1, so length - 2 is the last visible character of the
  // end line. With "Fin des sauvegardes\n" alone, 20 characters, that is index 18, the final "s".
  int end = form->Sortie->GetTextLen() - 2;
  EXPECT_EQ(form->Sortie->ColorAt(end), ConsoleGreen);
  EXPECT_EQ(form->Sortie->StyleAt(end), fsUnderline);

  form->Verifier->Click();
  WaitIdle();
  EXPECT_NE(Pane().find("Vérification Un de "), std::string::npos) << Pane();
  EXPECT_NE(Pane().find("Fin des vérifications\n"), std::string::npos) << Pane();

  // A single-set item with nothing selected does nothing at all.
  form->ListBox->SetItemIndex(-1);
  // A launch would store the handle of a new thread, so an unchanged handle shows that none of the
  // three clicks started one.
  HANDLE before = HandleBatch;
  form->SauvegarderSeul->Click();
  form->VerifierSeul->Click();
  form->RestaurerSeul->Click();
  EXPECT_EQ(HandleBatch, before);
  EXPECT_FALSE(form->OperationEnCours());

  // With a selection only that set runs.
  form->ListBox->SetItemIndex(1);
  form->VerifierSeul->Click();
  WaitIdle();
  // The verification of both sets printed this text earlier, so its absence shows two things: the
  // first set did not run, and a launch empties the pane.
  EXPECT_EQ(Pane().find("Vérification Un"), std::string::npos) << Pane();
  EXPECT_NE(Pane().find("Vérification Deux de "), std::string::npos) << Pane();
  // A run of a single set ends with a singular line, where the runs of the whole list above end
  // with a plural one.
  EXPECT_NE(Pane().find("Fin de la vérification\n"), std::string::npos) << Pane();
  form->SauvegarderSeul->Click();
  WaitIdle();
  EXPECT_NE(Pane().find("Fin de la sauvegarde\n"), std::string::npos) << Pane();
}

TEST_F(Window, ASecondLaunchDuringARunDoesNothing) {
  Open();
  Add(NewSet("Un"));
  HookProgress();
  std::atomic<bool> release{false};
  // Keeps the worker inside its first report until release is set, which leaves the main thread
  // free to try further launches against a run that is surely in progress.
  hook.first = [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  form->Sauvegarder->Click();
  // The run is refused from its launch on, before its worker has even started.
  HANDLE running = HandleBatch;
  EXPECT_TRUE(form->OperationEnCours());
  form->Sauvegarder->Click();
  // From here on the worker is known to be inside the engine, so the refusals below cover the
  // running state, while the click above covered the moment just after the launch.
  ASSERT_TRUE(ServeUntil([&] { return hook.calls > 0; }));
  form->Verifier->Click();
  // The single-set item needs a selection, otherwise it would do nothing for that reason and not
  // because a run is in progress.
  form->ListBox->SetItemIndex(0);
  form->SauvegarderSeul->Click();
  form->RestaurerToutClick(nullptr);
  EXPECT_EQ(HandleBatch, running);
  EXPECT_NE(BatchEnCours, nullptr);
  // Has to come before the wait, since the worker cannot finish while it is held.
  release = true;
  WaitIdle();
  // The same handle once all is quiet: the refused launches were dropped, not queued to start
  // after the run.
  EXPECT_EQ(HandleBatch, running);
  // The engine's question pointer does not outlive the thread it names.
  EXPECT_EQ(BatchEnCours, nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(Window, ARunStartedTheInstantTheLastOneEndsTakesItsConsoleSlotAgain) {
  Open();
  Add(NewSet("Un"));
  form->Sauvegarder->Click();
  WaitIdle();
  // The number of slots after one full run. It is the yardstick for the end of the test: thirty
  // more runs that each reuse a freed slot leave it as it is.
  int taken = ThreadSlots.Count;
  for (int i = 0; i < 30; ++i) {
    // The launch comes from the main thread's first look after the busy state ends;
    // by then the last worker has left its slot.
    ASSERT_TRUE(ServeUntil([this] { return !form->OperationEnCours(); }));
    // A worker that cleared the busy state before leaving its slot would show here as a pointer
    // that is not null, and the next run would then need another slot.
    for (int k = 0; k < ThreadSlots.Count; ++k) ASSERT_EQ(ThreadSlots.Threads[k], nullptr) << "run " << i;
    form->Sauvegarder->Click();
  }
  WaitIdle();
  EXPECT_EQ(ThreadSlots.Count, taken);
  EXPECT_NE(Pane().find("Fin des sauvegardes\n"), std::string::npos) << Pane();
}

TEST_F(Window, StopEndsTheSetInProgressAndTheNextSetRuns) {
  Open();
  Set* one = NewSet("Un");
  Set* two = NewSet("Deux");
  Add(one);
  Add(two);
  HookProgress();
  // The button must be clicked on the main thread, so the click is posted there. The worker then
  // waits until it can see the stop flag, which makes sure that the stop falls inside the first
  // set and not after it.
  hook.first = [&] {
    Post([this] { form->Button1->Click(); });
    while (!options_travail.Stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  form->Sauvegarder->Click();
  WaitIdle();
  std::string pane = Pane();
  size_t stop = pane.find("Stop\n");
  ASSERT_NE(stop, std::string::npos) << pane;
  EXPECT_LT(stop, pane.find("Sauvegarde Deux de "));
  // The offset found in the text is also a position in the pane, so it can be used to ask for the
  // colour of the "S" of "Stop".
  EXPECT_EQ(form->Sortie->ColorAt(static_cast<int>(stop)), ConsoleRed);
  EXPECT_TRUE(testenv::Exists(two->GetDestination() + "/a.txt"));
  // Files at both levels of the second set's tree are there, so the stop raised for the first set
  // no longer held when the second one ran.
  EXPECT_TRUE(testenv::Exists(two->GetDestination() + "/sub/c.txt"));
}

TEST_F(Window, StopWhileIdleHasNoEffectOnTheNextRun) {
  Open();
  Set* one = NewSet("Un");
  Add(one);
  // Clicked with no run in progress. Were the stop request kept until the launch, the first set
  // would end at once with a "Stop" line and an incomplete copy.
  form->Button1->Click();
  form->Sauvegarder->Click();
  WaitIdle();
  EXPECT_EQ(Pane().find("Stop\n"), std::string::npos) << Pane();
  EXPECT_TRUE(testenv::Exists(one->GetDestination() + "/sub/c.txt"));
}

struct DeletionCase {
  // Selects the button to click: 1 is Oui, 2 is Non, 10 is Tous, and other values fall to Aucun.
  int answer;
  bool firstKept;
  bool secondKept;
  // How often the dialog should appear for the two surplus files: once per file for Oui and Non,
  // once in all for Tous and Aucun, whose answer also covers the files that follow.
  int questions;
};

struct DeletionQuestion : Window, ::testing::WithParamInterface<DeletionCase> {};

TEST_P(DeletionQuestion, EachAnswerReachesTheEngine) {
  const DeletionCase& c = GetParam();
  Open();
  Set* set = AddAskingTwoDeletions();
  int questions = 0;
  std::string asked;
  // Answers every question the run asks; the timer goes with the test.
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    TOuiNonTousAucun* dialog = nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* d = dynamic_cast<TOuiNonTousAucun*>(form->Components(i))) dialog = d;
    if (!w || !dialog || dialog->Widget() != w || !w->isVisible()) return;
    ++questions;
    asked += dialog->NomFichier->Caption() + "\n";
    switch (c.answer) {
      case 1:
        dialog->Oui->Click();
        break;
      case 2:
        dialog->Non->Click();
        break;
      case 10:
        dialog->Tous->Click();
        break;
      default:
        dialog->Aucun->Click();
        break;
    }
  });
  answerer.start(5);
  form->Sauvegarder->Click();
  WaitIdle();
  EXPECT_EQ(questions, c.questions) << asked;
  EXPECT_NE(asked.find(set->GetDestination() + "/old"), std::string::npos) << asked;
  bool kept1 = testenv::Exists(set->GetDestination() + "/old1.txt");
  bool kept2 = testenv::Exists(set->GetDestination() + "/old2.txt");
  // The order in which the two are asked is the folder's: compare as a pair.
  EXPECT_EQ(kept1 + kept2, c.firstKept + c.secondKept);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeletionQuestion,
                         ::testing::Values(DeletionCase{1, false, false, 2}, DeletionCase{2, true, true, 2},
                                           DeletionCase{10, false, false, 1}, DeletionCase{11, true, true, 1}),
                         [](const auto& info) {
                           switch (info.param.answer) {
                             case 1:
                               return "Oui";
                             case 2:
                               return "Non";
                             case 10:
                               return "Tous";
                             default:
                               return "Aucun";
                           }
                         });

// An end signal that comes while the deletion question waits for its answer (the handler
// runs from the question's own loop, as the signal's notifier does): the question is
// answered "no", none other is asked, and the program ends with status 1.
TEST_F(Window, AnEndSignalDuringTheDeletionQuestionAnswersNoAndEnds) {
  Open();
  Set* set = AddAskingTwoDeletions();
  int questions = 0;
  QTimer signal;
  QObject::connect(&signal, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || questions++ > 0) return;
    form->FinParSignal();
  });
  signal.start(5);
  form->Sauvegarder->Click();
  ASSERT_TRUE(ServeUntil([&] { return Application->Terminated() && Idle(); }));
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(testenv::Exists(set->GetDestination() + "/old1.txt"));
  EXPECT_TRUE(testenv::Exists(set->GetDestination() + "/old2.txt"));
  EXPECT_EQ(CodeSortie, 1);
}

TEST_F(Window, DecliningTheRestoreQuestionChangesNothing) {
  Open();
  Set* set = NewSet("Un");
  Add(set);
  form->ListBox->SetItemIndex(0);
  // The file is now only in the backup, so a restore would bring it back. Its absence from the
  // source is the proof that nothing was restored.
  std::filesystem::remove(set->GetSource() + "/a.txt");
  testenv::WriteFile(set->GetDestination() + "/a.txt", "alpha\n");
  // Marks that a launch would wipe: this line in the pane and the position 7 on the bar below.
  // Finding both unchanged shows that declining stops before anything is reset.
  MainConsole.Print("avant\n");
  form->Progression->SetPosition(7);
  for (auto button : {QMessageBox::No, QMessageBox::Cancel}) {
    // The answer is arranged before the click, because the click itself stays inside the message
    // box until someone replies.
    auto seen = modal::AnswerMessage(button);
    form->RestaurerSeul->Click();
    WaitIdle();
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->text, "Voulez-vous restaurer Un ?");
    EXPECT_EQ(seen->title, "Restauration");
    EXPECT_EQ(Pane(), "avant\n");
    EXPECT_EQ(form->Progression->Position(), 7);
    EXPECT_FALSE(testenv::Exists(set->GetSource() + "/a.txt"));
  }
  // The same click with Yes does restore the file, which shows that the checks above could have
  // failed.
  auto yes = modal::AnswerMessage(QMessageBox::Yes);
  form->RestaurerSeul->Click();
  WaitIdle();
  EXPECT_TRUE(testenv::Exists(set->GetSource() + "/a.txt"));
  EXPECT_NE(Pane().find("Fin des restauration\n"), std::string::npos) << Pane();
}

// A set that was not started has not done its work: the end line says so in red, and
// the end box follows, as after a failed copy.
TEST_F(Window, MissingFoldersAndASynchronisedRestoreAreNotStartedAndEndTheRunRed) {
  Open();
  auto box = modal::AnswerMessage(QMessageBox::Ok);
  Set* noTarget = NewSet("SansCible");
  std::filesystem::remove_all(noTarget->GetDestination());
  Set* noSource = NewSet("SansSource");
  std::filesystem::remove_all(noSource->GetSource());
  Set* sync = NewSet("Synchro");
  sync->Synchronise();
  Add(noTarget);
  Add(noSource);
  Add(sync);
  form->RestaurerToutClick(nullptr);
  WaitIdle();
  std::string pane = Pane();
  // In a restore the target is the set's source.
  EXPECT_NE(pane.find("Restauration SansSource non lancée : répertoire destination inexistant\n"), std::string::npos)
      << pane;
  EXPECT_NE(pane.find("Restauration SansCible non lancée : répertoire source inexistant\n"), std::string::npos) << pane;
  EXPECT_NE(pane.find("La restauration ne s'applique pas à la synchronisation\n"), std::string::npos) << pane;
  int end = form->Sortie->GetTextLen() - 2;
  EXPECT_EQ(form->Sortie->ColorAt(end), ConsoleRed);
  EXPECT_TRUE(box->shown);
  EXPECT_EQ(box->text, "Opération terminée avec des messages");
  // Had the run been an automatic one, it would end with failure: sets were skipped.
  form->TimerFinAutoTimer(nullptr);
  EXPECT_EQ(CodeSortie, 1);

  MessageFin = false;
  form->Sauvegarder->Click();
  WaitIdle();
  EXPECT_NE(Pane().find("Synchronisation Synchro de "), std::string::npos) << Pane();
}

// What the engine calls may throw (memory, a library); the run must still end.
class ThrowingCopies : public TCopiesCompressees {
 public:
  bool CompressFile(const char*, const char*, const char*, deffic*) override {
    throw std::runtime_error("plus de mémoire");
  }
  bool DecompressFile(const char*, const char*, const char*, deffic*) override { return false; }
  bool CompareCompressed(const char*, const char*, const char*, deffic*, unsigned char) override { return false; }
};

TEST_F(Window, AnExceptionInTheRunEndsItRedAndLeavesTheWindowFree) {
  Open();
  MessageFin = false;
  Set* set = NewSet("Un");
  set->Compresse();
  Add(set);
  ThrowingCopies throwing;
  TCopiesCompressees* installed = CopiesCompressees;
  CopiesCompressees = &throwing;
  form->Sauvegarder->Click();
  WaitIdle();
  CopiesCompressees = installed;
  EXPECT_NE(Pane().find("Opération interrompue : plus de mémoire\n"), std::string::npos) << Pane();
  int end = form->Sortie->GetTextLen() - 2;
  EXPECT_EQ(form->Sortie->ColorAt(end), ConsoleRed);
  form->TimerFinAutoTimer(nullptr);
  EXPECT_EQ(CodeSortie, 1);
  // The next run starts, and its thread has a console slot of its own.
  ViderDefinitions();
  Set* plain = NewSet("Deux");
  Add(plain);
  form->Sauvegarder->Click();
  WaitIdle();
  EXPECT_TRUE(testenv::Exists(plain->GetDestination() + "/a.txt"));
  EXPECT_NE(Pane().find("Fin des sauvegardes\n"), std::string::npos) << Pane();
}

// Sets whose run could only destroy: folders nested one in the other, and an empty
// source (a disk that is not mounted) beside a full destination with deletion on.
TEST_F(Window, NestedFoldersAndAnEmptySourceWithDeletionAreNotStartedAndFail) {
  Open();
  // These runs end in failure, and the closing message box would otherwise wait for an answer.
  MessageFin = false;
  std::string root = testenv::MakeDir("sets");
  appsupport::MakeTree(root + "/home");
  std::filesystem::create_directories(root + "/home/backup");
  appsupport::MakeTree(root + "/disk/mine");
  std::filesystem::create_directories(root + "/mnt");
  appsupport::MakeTree(root + "/kept");
  // Detruit returns the set itself, so its address can go straight to Add. Here the destination
  // lies inside the source.
  Add(&(new Set("Dedans", root + "/home", root + "/home/backup"))->Detruit(1));
  // The reverse nesting: the source lies inside the destination, where deletion would find the
  // source itself as surplus.
  Add(&(new Set("Autour", root + "/disk/mine", root + "/disk"))->Detruit(1));
  // Two spellings of one folder. "kept/../kept" resolves to "kept", and this is treated as the
  // same folder, not as a nested one.
  Add(&(new Set("Meme", root + "/kept", root + "/kept/../kept"))->Detruit(1));
  Add(&(new Set("Vide", root + "/mnt", root + "/kept"))->Detruit(1));
  // The same empty source and full destination as "Vide", but without deletion. It runs, so the
  // refusal depends on both conditions together.
  Add(new Set("SansDestruction", root + "/mnt", root + "/kept"));
  form->Sauvegarder->Click();
  WaitIdle();
  std::string pane = Pane();
  for (const char* line : {"Sauvegarde Dedans non lancée : répertoires source et destination imbriqués\n",
                           "Sauvegarde Autour non lancée : répertoires source et destination imbriqués\n",
                           "Sauvegarde Vide non lancée : répertoire source vide, la destruction viderait la "
                           "destination\n"}) {
    std::size_t at = pane.find(line);
    ASSERT_NE(at, std::string::npos) << line << pane;
    EXPECT_EQ(form->Sortie->ColorAt(static_cast<int>(at)), ConsoleRed);
  }
  EXPECT_NE(pane.find("Sauvegarde Meme de "), std::string::npos) << "the same folder on both sides runs" << pane;
  EXPECT_NE(pane.find("Sauvegarde SansDestruction de "), std::string::npos) << pane;
  // The tree in home was not copied into its own subfolder, so the refusal came before the first
  // file.
  EXPECT_TRUE(std::filesystem::is_empty(root + "/home/backup"));
  EXPECT_TRUE(testenv::Exists(root + "/disk/mine/sub/c.txt"));
  EXPECT_TRUE(testenv::Exists(root + "/kept/sub/c.txt"));
  // Red at the end: refusing a set as dangerous counts as a failure, unlike skipping one whose
  // folder is missing.
  EXPECT_EQ(form->Sortie->ColorAt(form->Sortie->GetTextLen() - 2), ConsoleRed);
}

TEST_F(Window, AnEmptyBackupIsNotRestoredWithDeletionAndASideThatHoldsSomethingRuns) {
  Open();
  MessageFin = false;
  std::string root = testenv::MakeDir("sets");
  appsupport::MakeTree(root + "/mine");
  std::filesystem::create_directories(root + "/mnt");
  // Deletion is switched on for restores too. The backup side is empty, so restoring would delete
  // the whole of "mine".
  Add(&(new Set("Restaure", root + "/mine", root + "/mnt"))->Detruit(1).DetruitEnRestaurant());
  form->RestaurerToutClick(nullptr);
  WaitIdle();
  std::string line =
      "Restauration Restaure non lancée : répertoire source vide, la destruction viderait la destination\n";
  EXPECT_NE(Pane().find(line), std::string::npos) << Pane();
  EXPECT_TRUE(testenv::Exists(root + "/mine/sub/c.txt"));
  EXPECT_EQ(form->Sortie->ColorAt(form->Sortie->GetTextLen() - 2), ConsoleRed);

  // Set directly instead of through the menu: the messages printed from here on are in English,
  // while the window's captions are not touched.
  Francais = false;
  form->Sauvegarder->Click();  // the other way: a full source, an empty destination
  WaitIdle();
  EXPECT_TRUE(testenv::Exists(root + "/mnt/sub/c.txt"));
  // The source is emptied while the backup now holds the tree. The restore reads from the full
  // side, so it is allowed to run.
  std::filesystem::remove_all(root + "/mine");
  std::filesystem::create_directories(root + "/mine");
  form->RestaurerToutClick(nullptr);
  WaitIdle();
  EXPECT_NE(Pane().find("Restauration Restaure from "), std::string::npos) << "the backup holds something" << Pane();
  // The restore has just refilled the folder, so it is emptied again. This time the run would read
  // from the empty side, and the backup is refused.
  std::filesystem::remove_all(root + "/mine");
  std::filesystem::create_directories(root + "/mine");
  form->Sauvegarder->Click();
  WaitIdle();
  EXPECT_NE(Pane().find("Sauvegarde Restaure not started : source folder is empty, deletion would empty the "
                        "destination\n"),
            std::string::npos)
      << Pane();
  EXPECT_TRUE(testenv::Exists(root + "/mnt/sub/c.txt"));
}

TEST_F(Window, ClosingDuringARunStopsItAfterTheFileInHandAndSkipsTheSetsLeft) {
  Open();
  Set* one = NewSet("Un");
  Set* two = NewSet("Deux");
  Add(one);
  Add(two);
  // Turned on after the window is open and before the launch, so that this run writes the text log
  // compared at the end.
  JournalConfig = 1;
  HookProgress();
  // Closing is posted to the main thread, where the window lives, and the worker waits for the
  // stop flag that closing raises. The run is therefore certain to be inside the first set when
  // the window is told to close.
  hook.first = [&] {
    Post([this] { form->Close(); });
    while (!options_travail.Stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  form->Sauvegarder->Click();
  ASSERT_TRUE(ServeUntil([this] { return !form->Widget()->isVisible(); }));
  // Checked without waiting: by the time the window has disappeared, the worker must already be
  // gone.
  EXPECT_TRUE(Idle());
  // Closing is stronger than the Stop button, which would have let the second set run.
  EXPECT_FALSE(testenv::Exists(two->GetDestination() + "/a.txt"));
  // How many files got across is left open, but each one that did must be complete. Cutting the
  // destination's length from ".../dst/sub/c.txt" leaves "/sub/c.txt", which is appended to the
  // source to find its original.
  for (const auto& e : std::filesystem::recursive_directory_iterator(one->GetDestination()))
    if (e.is_regular_file()) {
      EXPECT_EQ(testenv::ReadFile(e.path().string()),
                testenv::ReadFile(one->GetSource() + e.path().string().substr(one->GetDestination().size())));
    }
  // The log holds what the pane shows.
  EXPECT_EQ(testenv::ReadFile(dir + "/" + NomJournalTexte), Pane());
}

TEST_F(Window, CloseQueryAsksOnlyAboutChangesAndCancelKeepsTheWindow) {
  Open();
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  EXPECT_TRUE(canClose);
  form->Modifie = true;
  struct Case {
    QMessageBox::StandardButton answer;
    bool closes;
  } cases[] = {{QMessageBox::Cancel, false}, {QMessageBox::No, true}, {QMessageBox::Yes, false}};
  for (const Case& c : cases) {
    auto seen = modal::AnswerMessage(c.answer);
    // With no file name the save opens the save-as dialog: cancelled, nothing was saved,
    // and the window stays with its edits.
    if (c.answer == QMessageBox::Yes) modal::WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    canClose = !c.closes;
    form->FormCloseQuery(form, canClose);
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->text, "Voulez vous sauvegarder vos modifications ?");
    EXPECT_EQ(seen->title, "Vous avez modifié la définition de vos sauvegardes");
    EXPECT_EQ(seen->icon, QMessageBox::Question);
    EXPECT_EQ(canClose, c.closes) << c.answer;
  }
}

TEST_F(Window, TheTextLogHoldsExactlyTheConsolesText) {
  Open();
  Add(NewSet("Un"));
  JournalConfig = 1;
  form->Sauvegarder->Click();
  WaitIdle();
  std::string log = testenv::ReadFile(dir + "/" + NomJournalTexte);
  EXPECT_EQ(log, Pane());
  // The lines end in a bare newline on disk, as they do in the pane.
  EXPECT_EQ(log.find('\r'), std::string::npos);
  // rfind with position 0 can match only at the very start, so this says that the name begins with
  // the log folder and prefix.
  EXPECT_EQ(NomJournalTexte.rfind("journaux/tnv", 0), 0u);
}

TEST_F(Window, ALogOpenedOnDescriptorZeroHoldsEverySet) {
  // As in a program started with standard input closed, the log is to get descriptor
  // 0. Another part of the process (the sanitizers' runtime, Qt) may take that free
  // descriptor first; the case is then set up again, a few times at most.
  std::string log;
  bool onZero = false;
  for (int attempt = 0; attempt < 5 && !onZero; ++attempt) {
    // The log of a failed attempt has the same folder to go to, so it is removed to keep its lines
    // out of the text read below.
    if (!NomJournalTexte.empty()) std::remove((dir + "/" + NomJournalTexte).c_str());
    Open();
    Add(NewSet("Un"));
    Add(NewSet("Deux"));
    // A first run without the log, so that what a run opens once for itself is open.
    form->Sauvegarder->Click();
    WaitIdle();
    JournalConfig = 1;
    // A new file gets the lowest free descriptor, so once 0 is closed the next one opened should
    // take it. The copy allows standard input to be put back.
    int input = dup(0);
    close(0);
    form->Sauvegarder->Click();
    WaitIdle();
    // Read before the window is deleted, because closing the window also closes the log and resets
    // the handle.
    onZero = HandleJournal == 0;
    log = testenv::ReadFile(dir + "/" + NomJournalTexte);
    // The window goes first, so that it closes its log on descriptor 0. Were standard input
    // restored before that, the window would close standard input instead.
    delete form;
    form = nullptr;
    // The copy is -1 if descriptor 0 was not open to begin with, and then there is nothing to put
    // back.
    if (input >= 0) {
      dup2(input, 0);
      close(input);
    }
    // The next attempt must again begin with a run that has no log.
    JournalConfig = 0;
    HandleJournal = JournalAOuvrir;
  }
  ASSERT_TRUE(onZero) << "descriptor 0 was taken before the log each time";
  // Both sets are looked for, because a handle of 0 taken for "no log" part of the way through
  // would lose lines.
  EXPECT_NE(log.find("Sauvegarde Un de "), std::string::npos) << log;
  EXPECT_NE(log.find("Sauvegarde Deux de "), std::string::npos) << log;
}

TEST_F(Window, ALogThatCannotBeCreatedIsLeftOutAndTheRunGoesOn) {
  Open();
  // A plain file takes the name of the log folder, so neither the folder nor a log inside it can
  // be created.
  testenv::WriteFile(dir + "/journaux", "a file where the log folder should be");
  Set* set = NewSet("Un");
  Add(set);
  JournalConfig = 1;
  form->Sauvegarder->Click();
  WaitIdle();
  // -1 records that opening was tried and failed, as distinct from JournalAOuvrir, which means
  // that it is still to be tried.
  EXPECT_EQ(HandleJournal, -1);
  EXPECT_TRUE(testenv::Exists(set->GetDestination() + "/a.txt"));
  EXPECT_NE(Pane().find("Fin des sauvegardes\n"), std::string::npos) << Pane();
  // With no log open, the menu item answers with a message box, so the reply is arranged first.
  auto seen = modal::AnswerMessage(QMessageBox::Ok);
  form->Voirlejournal1->Click();
  EXPECT_EQ(seen->text, "Opération impossible");
}

TEST_F(Window, AReadOnlyLogOfTheDayIsLeftAsItIs) {
  Open();
  Add(NewSet("Un"));
  JournalConfig = 1;
  form->Sauvegarder->Click();
  WaitIdle();
  std::string log = dir + "/" + NomJournalTexte;
  delete form;
  form = nullptr;
  // Deleting the window has closed the log and put the handle back to its starting value, so the
  // second window will try to open the file again.
  ASSERT_EQ(HandleJournal, JournalAOuvrir);
  std::string before = testenv::ReadFile(log);
  ASSERT_TRUE(SetFileAttributesA(log.c_str(), FaReadOnly));
  // JournalConfig is a global and still 1, so this second window also wants to write a log.
  Open();
  Add(NewSet("Deux"));
  form->Sauvegarder->Click();
  WaitIdle();
  EXPECT_EQ(HandleJournal, -1);
  // The content is compared in full: a failed opening must neither empty the file nor add to it.
  EXPECT_EQ(testenv::ReadFile(log), before);
  EXPECT_NE(Pane().find("Fin des sauvegardes\n"), std::string::npos) << Pane();
}

TEST_F(Window, TheColourLogIsWrittenOnceAndReadBackWithItsColours) {
  Open();
  Set* set = NewSet("Un");
  std::filesystem::remove_all(set->GetDestination());
  Add(set);
  Add(NewSet("Deux"));
  JournalRtfConfig = 1;
  MessageFin = false;
  form->Sauvegarder->Click();
  WaitIdle();
  form->SauveJournalRtf();
  ASSERT_FALSE(NomJournalRtf.empty());
  std::string first = NomJournalRtf;
  form->SauveJournalRtf();
  EXPECT_EQ(NomJournalRtf, first);
  std::string html;
  if (FILE* p = popen(("unrtf --html '" + dir + "/" + NomJournalRtf + "' 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) html.append(buf, n);
    pclose(p);
  }
  EXPECT_NE(
      html.find(
          "<font color=\"#ff0000\">Sauvegarde Un non lanc&eacute;e : r&eacute;pertoire destination inexistant</font>"),
      std::string::npos)
      << html;
  // The set that was not started makes the end line red.
  EXPECT_NE(html.find("<font color=\"#ff0000\"><u>Fin des sauvegardes</u></font>"), std::string::npos) << html;
}

TEST_F(Window, ProgressMovesOnlyAfterEachFurtherMebibyte) {
  Open();
  form->AjouteOctets(1048575);
  form->AfficherThreadTimer(nullptr);
  EXPECT_EQ(form->TailleCourante->Caption(), "0 Mo");
  EXPECT_EQ(form->Progression->Position(), 0);
  form->AjouteOctets(1);
  form->AfficherThreadTimer(nullptr);
  EXPECT_EQ(form->TailleCourante->Caption(), "1 Mo");
  EXPECT_EQ(form->Progression->Position(), 1);
  // More than 4 GiB counts in full.
  form->AjouteOctets(5ull << 30);
  form->AfficherThreadTimer(nullptr);
  EXPECT_EQ(form->TailleCourante->Caption(), "5121 Mo");
  EXPECT_DOUBLE_EQ(form->Progression->Filled(), 1.0);
  // No drive known: the free-space bar shows empty.
  EXPECT_EQ(form->LibreBarre->Position(), -1);
  EXPECT_DOUBLE_EQ(form->LibreBarre->Filled(), 0.0);
  // The target's file system: its free mebibytes.
  // Other programs write on that file system meanwhile, so its free room is taken on
  // either side of the redraw and the bar may stand a little outside them.
  form->DisqueCible = DriveNumberOf(dir);
  form->AjouteOctets(1 << 20);
  const long long before = DiskFree(DriveNumberOf(dir)) >> 20;
  form->AfficherThreadTimer(nullptr);
  const long long after = DiskFree(DriveNumberOf(dir)) >> 20;
  const long long slack = 256;
  EXPECT_GT(form->LibreBarre->Position(), 0);
  EXPECT_GE(form->LibreBarre->Position(), std::min(before, after) - slack);
  EXPECT_LE(form->LibreBarre->Position(), std::max(before, after) + slack);
}

TEST_F(Window, ScaleEditTakesWholeNumbersOnly) {
  Open();
  // The cases share one window. "abc" follows "250" and must give 100, so a refused text brings
  // back the default and not the last good value. "12x" is refused as a whole, not read as 12.
  struct Case {
    const char* text;
    const char* shown;
    int max;
  } cases[] = {{"250", "250", 250}, {"abc", "100", 100}, {"12x", "100", 100}, {"-5", "100", 100}, {"0", "100", 100}};
  for (const Case& c : cases) {
    form->Echelle->SetText(c.text);
    // Called directly in place of moving the focus away, which is when the typed text is checked.
    form->EchelleExit(form->Echelle);
    EXPECT_EQ(form->Echelle->Text(), c.shown) << c.text;
    EXPECT_EQ(form->Progression->Max(), c.max) << c.text;
    EXPECT_EQ(form->LibreBarre->Max(), c.max) << c.text;
  }
}

TEST_F(Window, EnglishThenFrenchCaptions) {
  Open();
  EXPECT_EQ(form->Caption(), "Tarnova");
  EXPECT_EQ(form->Sauvegarder->Caption(), "Sauvegarder");
  EXPECT_EQ(form->FichierOuvrir->Caption(), "&Ouvrir...");
  EXPECT_EQ(form->FichierNouveau->ShortCut(), ShortCut('N', ssCtrl));
  EXPECT_EQ(form->FichierOuvrir->ShortCut(), ShortCut('O', ssCtrl));
  EXPECT_EQ(form->FichierEnregistrer->ShortCut(), ShortCut('E', ssCtrl));
  EXPECT_TRUE(form->Franais1->Checked());
  EXPECT_TRUE(form->ModifierSet->Default());
  EXPECT_EQ(form->OpenDialog1->Title(), "Lire la configuration sous ...");
  form->English1->Click();
  EXPECT_FALSE(Francais);
  EXPECT_TRUE(form->English1->Checked());
  EXPECT_FALSE(form->Franais1->Checked());
  struct Caption {
    std::string got;
    const char* want;
  } english[] = {
      {form->FichierNouveau->Caption(), "&New"},
      {form->FichierOuvrir->Caption(), "&Open"},
      {form->FichierEnregistrer->Caption(), "&Save"},
      {form->FichierEnregistrerSous->Caption(), "Sa&ve as"},
      {form->FichierQuitter->Caption(), "&Quit"},
      {form->MenuFichier->Caption(), "&Configuration"},
      {form->OptionsJournaux->Caption(), "Log"},
      {form->Voirlejournal1->Caption(), "Display the log"},
      {form->Voirlesjournaux1->Caption(), "Display the logs"},
      {form->Langage1->Caption(), "Language"},
      {form->Help1->Caption(), "Help"},
      {form->AideIndex->Caption(), "&Index"},
      {form->Forcercopie1->Caption(), "Force copy"},
      {form->AideAPropos->Caption(), "&About"},
      {form->AjouterSet->Caption(), "Add"},
      {form->SupprimerSet->Caption(), "Delete"},
      {form->ModifierSet->Caption(), "Modify"},
      {form->SauvegarderSeul->Caption(), "Save"},
      {form->VerifierSeul->Caption(), "Check"},
      {form->RestaurerSeul->Caption(), "Restore"},
      {form->Restaurerisol1->Caption(), "Isolate restore"},
      {form->Monter1->Caption(), "Up"},
      {form->Descendre1->Caption(), "Down"},
      {form->Sauvegarder->Caption(), "Save"},
      {form->Verifier->Caption(), "Check"},
      {form->Button1->Caption(), "Stop"},
      {form->CheckBoxFreeze->Caption(), "Freeze"},
      {form->LabelEchelle->Caption(), "Scale"},
      {form->LabelMo->Caption(), "Mb"},
      {form->Label3->Caption(), "Total"},
      {form->LibreMo->Caption(), "Free"},
      {form->OpenDialog1->Title(), "Select the configuration"},
      {form->SaveDialog1->Title(), "Save as"},
      {Application->HelpFile(), "Tarnova2.html"},
  };
  for (const Caption& c : english) EXPECT_EQ(c.got, c.want);

  auto seen = modal::AnswerMessage(QMessageBox::Ok);
  form->Franais1->Click();
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->text, "Ne sera complet qu'au prochain lancement");
  EXPECT_EQ(seen->title, "Passage en français");
  EXPECT_TRUE(Francais);
  EXPECT_TRUE(form->Franais1->Checked());
  EXPECT_EQ(form->Sauvegarder->Caption(), "Save");
  EXPECT_EQ(Application->HelpFile(), "Tarnova2.html");
}

TEST_F(Window, ResizeKeepsTheBarsAndTheScaleAtTheRightEdge) {
  Open();
  form->SetWidth(800);
  Application->ProcessMessages();
  // With a width of 800 the bars are 740 wide and the scale panel starts at 659, so they follow
  // the form's width.
  EXPECT_EQ(form->Progression->Width(), 800 - 40 - 20);
  EXPECT_EQ(form->LibreBarre->Width(), 800 - 40 - 20);
  EXPECT_EQ(form->PanEchelle->Left(), 800 - 121 - 20);
  EXPECT_EQ(form->ListBox->Width(), form->ClientWidth());
  EXPECT_EQ(form->Sortie->Top(), form->ListBox->Height() + 3);
}

// How the window is kept out of sight while a run fills its pane.
enum class OutOfSight { Minimised, Hidden, NeverShown };

// The same case is run for a minimised, a hidden and a never shown window.
struct PaneOutOfSight : Window, ::testing::WithParamInterface<OutOfSight> {};

// Pixels of what the pane shows that are near the colour c (the text is smoothed).
int PixelsNear(TRichEdit* pane, TColor c) {
  auto* view = dynamic_cast<QAbstractScrollArea*>(pane->Widget());
  // Only the viewport is drawn, so scroll bars and borders do not count as text colours.
  QImage image = view->viewport()->grab().toImage();
  // A TColor holds red in its lowest byte, then green, then blue, so 0x0000FF is pure red.
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor p = image.pixelColor(x, y);
      // Each channel may differ by up to 59. For pure red, (255, 40, 40) counts, while a
      // half-blended (255, 128, 128) does not.
      if (std::abs(p.red() - r) < 60 && std::abs(p.green() - g) < 60 && std::abs(p.blue() - b) < 60) ++n;
    }
  return n;
}

TEST_P(PaneOutOfSight, EveryLineShowsInItsColoursOnceSeenAndTheColourLogIsTheWholePane) {
  SetParamsForTesting({});
  form = new TDialMain(Application);
  if (GetParam() == OutOfSight::NeverShown) {
    // What the first showing binds, with nothing shown.
    MainConsole.AttachRichEdit(form->Sortie);
    MainConsole.EnableThreads();
  } else {
    form->Show();
    Application->ProcessMessages();
    if (GetParam() == OutOfSight::Minimised)
      MinimizeForm(form);
    else
      form->Hide();
    Application->ProcessMessages();
  }
  // A red line that does not fail the run: a backup copy of the same date and another
  // size, which the save replaces.
  Set* sized = NewSet("Un");
  testenv::WriteFile(sized->GetDestination() + "/a.txt", "another size\n");
  std::filesystem::last_write_time(sized->GetDestination() + "/a.txt",
                                   std::filesystem::last_write_time(sized->GetSource() + "/a.txt"));
  Add(sized);
  Set* many = NewSet("Deux");
  for (int i = 0; i < 100; ++i) testenv::WriteFile(many->GetSource() + "/lot/f" + std::to_string(i) + ".txt", "x");
  Add(many);
  JournalConfig = 1;
  JournalRtfConfig = 1;
  form->Sauvegarder->Click();
  WaitIdle();

  QWidget* window = form->Widget();
  window->setWindowState(Qt::WindowNoState);
  window->show();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();

  // Every line, as the text log has them.
  std::string pane = Pane();
  EXPECT_EQ(pane, testenv::ReadFile(dir + "/" + NomJournalTexte));
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = pane.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(pane.substr(at, end - at));
  ASSERT_GT(lines.size(), 100u);
  const std::string refused = "erreur taille " + sized->GetDestination() + "/a.txt";
  auto red = std::find(lines.begin(), lines.end(), refused);
  ASSERT_NE(red, lines.end()) << pane;
  EXPECT_EQ(lines.back(), "Fin des sauvegardes");

  // In their colours: the pane shows its end first, the green end line, and the red
  // line once scrolled to it.
  int end = form->Sortie->GetTextLen() - 2;
  EXPECT_EQ(form->Sortie->ColorAt(end), ConsoleGreen);
  EXPECT_EQ(form->Sortie->StyleAt(end), fsUnderline);
  EXPECT_GT(PixelsNear(form->Sortie, ConsoleGreen), 0);
  EXPECT_EQ(PixelsNear(form->Sortie, ConsoleRed), 0);
  auto* view = dynamic_cast<QAbstractScrollArea*>(form->Sortie->Widget());
  view->verticalScrollBar()->setValue(static_cast<int>(red - lines.begin()));
  Application->ProcessMessages();
  EXPECT_GT(PixelsNear(form->Sortie, ConsoleRed), 0);

  // The colour log holds every line of the pane, the red and the green one included.
  form->SauveJournalRtf();
  ASSERT_FALSE(NomJournalRtf.empty());
  std::string rtf = testenv::ReadFile(dir + "/" + NomJournalRtf);
  EXPECT_EQ(rtf, RichEditToRtf(form->Sortie));
  std::size_t paragraphs = 0;
  for (std::size_t at = 0; (at = rtf.find("\\par\n", at)) != std::string::npos; at += 5) ++paragraphs;
  EXPECT_EQ(paragraphs, lines.size());
  EXPECT_NE(rtf.find("{\\cf2 erreur taille " + sized->GetDestination() + "/a.txt}"), std::string::npos);
  EXPECT_NE(rtf.find("\\ul Fin des sauvegardes}"), std::string::npos);
  EXPECT_NE(rtf.find("lot/f99.txt"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneOutOfSight,
                         ::testing::Values(OutOfSight::Minimised, OutOfSight::Hidden, OutOfSight::NeverShown));

// The per-user values, as the registry object reads and writes them.
struct Settings : Window {
  // Writes values as an earlier run would have left them. It has to be called while no window is
  // open, because a window reads them when it starts and writes its own when it is deleted. The
  // key is created if it does not exist.
  void Store(const std::function<void(TRegistry&)>& write, HKEY root = HKEY_CURRENT_USER) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey("Software\\Vintor\\Tarnova", true));
    write(r);
    r.CloseKey();
  }
};

// Two runs of the day share the text log: each line lands at the end of the file as
// it is then, so that what another program appended meanwhile stays.
TEST_F(Window, TheTextLogIsAppendedToSoThatTwoRunsInterleaveWholeLines) {
  Open();
  options_travail.Journal = 1;
  form->CheckLog();
  ASSERT_GE(HandleJournal, 0);
  MainConsole.Print("un\n");
  int autre = open(NomJournalTexte.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(autre, 0);
  ASSERT_EQ(write(autre, "autre\n", 6), 6);
  close(autre);
  MainConsole.Print("deux\n");
  EXPECT_EQ(testenv::ReadFile(dir + "/" + NomJournalTexte), "un\nautre\ndeux\n");
}

// The colour log of a minute is taken already (by another run; by a pipe, which must
// neither be written into nor block the run): the new one takes the next number.
TEST_F(Window, AColourLogNeverReplacesAFileTheSecondOfAMinuteGetsASuffix) {
  Open();
  MainConsole.Print("ligne\n");
  auto nom = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char n[64];
    std::snprintf(n, sizeof n, "journaux/tnv%04d_%02d_%02d_%02dh%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return std::string(n);
  };
  std::time_t now = std::time(nullptr);
  const std::string premier = nom(now), suivant = nom(now + 60);
  testenv::WriteFile(dir + "/" + premier + ".rtf", "an earlier run's log");
  ASSERT_EQ(mkfifo((dir + "/" + suivant + ".rtf").c_str(), 0600), 0);
  int lecteur = open((dir + "/" + suivant + ".rtf").c_str(), O_RDONLY | O_NONBLOCK);
  options_travail.JournalRtf = 1;
  form->SauveJournalRtf();
  close(lecteur);
  EXPECT_EQ(testenv::ReadFile(dir + "/" + premier + ".rtf"), "an earlier run's log");
  struct stat st;
  ASSERT_EQ(lstat((dir + "/" + suivant + ".rtf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(NomJournalRtf == premier + "-2.rtf" || NomJournalRtf == suivant + "-2.rtf") << NomJournalRtf;
  EXPECT_NE(testenv::ReadFile(dir + "/" + NomJournalRtf).find("ligne"), std::string::npos);
}

TEST_F(Settings, FirstStartHasTheDesignLayoutAndWritesEveryValueAtExit) {
  Open();
  EXPECT_EQ(form->Width(), 528);
  EXPECT_EQ(form->Height(), 349);
  EXPECT_EQ(form->Left(), 62);
  EXPECT_EQ(form->Top(), 129);
  EXPECT_EQ(form->ListBox->Height(), 113);
  EXPECT_EQ(form->Echelle->Text(), "100");
  // The launch buttons' larger font (19 pixels), black; Stop in bold.
  for (TButton* b : {form->Sauvegarder, form->Verifier}) {
    EXPECT_EQ(b->Font->Name(), "MS Sans Serif");
    EXPECT_EQ(b->Font->Size(), 14);
    EXPECT_EQ(b->Font->Color(), clBlack);
  }
  EXPECT_EQ(form->Button1->Font->Style(), fsBold);
  EXPECT_TRUE(Francais);
  // The text is set without leaving the field, and still it is this text that is stored at exit.
  form->Echelle->SetText("300");
  form->English1->Click();
  // The values are written when the window is deleted, so they can be read only after this.
  delete form;
  form = nullptr;
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("Software\\Vintor\\Tarnova", false));
  // The scale is stored as text and the others as integers. The type matters: a scale stored as an
  // integer is ignored at the next start.
  EXPECT_EQ(r.GetDataType("Echelle"), rdString);
  EXPECT_EQ(r.ReadString("Echelle"), "300");
  EXPECT_EQ(r.GetDataType("Height"), rdInteger);
  EXPECT_EQ(r.ReadInteger("Height"), 349);
  EXPECT_EQ(r.ReadInteger("Width"), 528);
  EXPECT_EQ(r.ReadInteger("Left"), 62);
  EXPECT_EQ(r.ReadInteger("Top"), 129);
  EXPECT_EQ(r.ReadInteger("SHeight"), 113);
  EXPECT_EQ(r.GetDataType("French"), rdInteger);
  EXPECT_EQ(r.ReadInteger("French"), 0);
  // No configuration was opened, so the history is written as empty.
  EXPECT_EQ(r.ReadInteger("TailleHistorique"), 0);
}

TEST_F(Settings, GeometryStopsAtTheFirstMissingValueAndAnIntegerScaleIsIgnored) {
  Store([](TRegistry& r) {
    r.WriteInteger("Height", 400);
    r.WriteInteger("Top", 10);  // after the missing "Left": not applied
    // A number where text is expected: the value is passed over and the scale keeps its 100.
    r.WriteInteger("Echelle", 5);
    r.WriteBool("French", false);
  });
  Open();
  EXPECT_EQ(form->Height(), 400);
  // Height was applied, Left is missing, and reading stops there. Top keeps the design value 129
  // although 10 is stored.
  EXPECT_EQ(form->Left(), 62);
  EXPECT_EQ(form->Top(), 129);
  EXPECT_EQ(form->Width(), 528);
  EXPECT_EQ(form->Echelle->Text(), "100");
  // "French" 0: the window shows English captions once shown.
  EXPECT_FALSE(Francais);
  EXPECT_EQ(form->Sauvegarder->Caption(), "Save");
}

// A number that cannot be a place or a size on this desktop reads as absent, so it and
// the values after it keep their design values.
struct Geometrie {
  const char* value;
  std::uint32_t stored;
};

void PrintTo(const Geometrie& g, std::ostream* os) { *os << g.value << " " << g.stored; }

class SettingsOutOfRange : public Settings, public ::testing::WithParamInterface<Geometrie> {};

TEST_P(SettingsOutOfRange, ReadsAsAbsent) {
  Store([](TRegistry& r) {
    r.WriteInteger("Height", 300);
    r.WriteInteger("Left", 20);
    r.WriteInteger("Top", 30);
    r.WriteInteger("Width", 500);
    r.WriteInteger("SHeight", 90);
    r.WriteInteger(GetParam().value, static_cast<int>(GetParam().stored));
  });
  Open();
  const std::vector<std::string> order{"Height", "Left", "Top", "Width", "SHeight"};
  const std::vector<int> stored{300, 20, 30, 500, 90}, design{349, 62, 129, 528, 113};
  const std::vector<int> now{form->Height(), form->Left(), form->Top(), form->Width(), form->ListBox->Height()};
  size_t bad = static_cast<size_t>(std::find(order.begin(), order.end(), GetParam().value) - order.begin());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(now[i], i < bad ? stored[i] : design[i]) << order[i];
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsOutOfRange,
                         ::testing::Values(Geometrie{"Height", 0x01000000}, Geometrie{"Height", 0},
                                           Geometrie{"Left", 0x7fffffff}, Geometrie{"Left", 0x80000000},
                                           Geometrie{"Top", 0x7fffffff}, Geometrie{"Width", 0xffffffff},
                                           Geometrie{"Width", 100000}, Geometrie{"SHeight", 0x01000000}),
                         [](const auto& info) {
                           return std::string(info.param.value) + "_" + std::to_string(info.param.stored);
                         });

// Places and sizes that each fit the screen alone but not together, as a larger screen
// or another scale stored them: the window opens wholly inside the available area of
// the offscreen platform's small screen, moved in, its size kept unless it cannot be.
struct Ailleurs {
  const char* name;
  int fromRight, fromBottom;  // the stored left and top, back from the area's far edges
  int width, height;          // in design pixels, as stored
  bool shrunk;                // the screen's whole size: its frame makes the window too large
};

struct SettingsOnASmallerScreen : Settings, ::testing::WithParamInterface<Ailleurs> {};

TEST_P(SettingsOnASmallerScreen, TheWindowOpensWhollyInsideTheScreen) {
  const Ailleurs& c = GetParam();
  TWorkArea area = DesktopWorkArea();
  Store([&](TRegistry& r) {
    r.WriteInteger("Height", std::min(c.height, area.Height));
    r.WriteInteger("Left", area.Right - c.fromRight);
    r.WriteInteger("Top", area.Bottom - c.fromBottom);
    r.WriteInteger("Width", std::min(c.width, area.Width));
    r.WriteInteger("SHeight", 90);
  });
  Open();
  QRect inside = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  QWidget* w = form->Widget();
  QRect frame = w->frameGeometry();
  EXPECT_TRUE(inside.contains(frame)) << inside.x() << "," << inside.y() << " " << inside.width() << "x"
                                      << inside.height() << " holds no " << frame.x() << "," << frame.y() << " "
                                      << frame.width() << "x" << frame.height();
  if (c.shrunk) {
    EXPECT_LT(form->Width(), area.Width);
    EXPECT_LT(form->Height(), area.Height);
  } else {
    EXPECT_EQ(form->Width(), c.width);
    EXPECT_EQ(form->Height(), c.height);
  }
  // The buttons, bars and console below the list are in the window, so on the screen.
  QWidget* panel = form->Voletinf->Widget();
  QRect placed(panel->mapTo(w, QPoint(0, 0)), panel->size());
  EXPECT_TRUE(w->rect().contains(placed));
}

const Ailleurs kAilleurs[] = {
    {"BelowTheBottom", 700, 100, 560, 400, false},
    {"PastTheRight", 100, 500, 560, 300, false},
    {"PastBothAndAsLargeAsTheScreen", 10, 10, 100000, 100000, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SettingsOnASmallerScreen, ::testing::ValuesIn(kAilleurs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Settings, AllValuesAreAppliedAndAStringScaleIsTaken) {
  Store([](TRegistry& r) {
    r.WriteString("Echelle", "abc");
    r.WriteInteger("Height", 420);
    r.WriteInteger("Left", 5);
    r.WriteInteger("Top", 6);
    // Within the test screen's 800 by 600 pixels.
    r.WriteInteger("Width", 560);
    r.WriteInteger("SHeight", 150);
  });
  Open();
  EXPECT_EQ(form->Height(), 420);
  EXPECT_EQ(form->Left(), 5);
  EXPECT_EQ(form->Top(), 6);
  EXPECT_EQ(form->Width(), 560);
  EXPECT_EQ(form->ListBox->Height(), 150);
  EXPECT_EQ(form->Echelle->Text(), "100");
  delete form;
  form = nullptr;
  Store([](TRegistry& r) { r.WriteString("Echelle", "40"); });
  Open();
  EXPECT_EQ(form->Progression->Max(), 40);
}

TEST_F(Settings, ASettingsFileThatCannotBeWrittenStillLetsTheWindowCloseAndWriteItsLogs) {
  // A folder where the settings file should be: nothing can be read or written there.
  std::string hive = RegHivePath(HKEY_CURRENT_USER);
  std::filesystem::remove(hive);
  // The inner folder keeps the outer one from being empty, so it cannot simply be removed or
  // replaced by a file.
  std::filesystem::create_directories(hive + "/blocked");
  Open();
  Add(NewSet("Un"));
  JournalRtfConfig = 1;
  form->Sauvegarder->Click();
  WaitIdle();
  // No call to SauveJournalRtf is made here: the colour log is written while the window is being
  // deleted, and must be even when the settings cannot be stored.
  delete form;
  form = nullptr;
  ASSERT_FALSE(NomJournalRtf.empty());
  EXPECT_TRUE(testenv::Exists(dir + "/" + NomJournalRtf));
}

TEST_F(Settings, WithoutAUserValueThePerMachineLanguageHolds) {
  // Only the machine-wide root gets a value, and the user's root has none, so the language must
  // come from the fallback.
  Store([](TRegistry& r) { r.WriteBool("French", false); }, HKEY_LOCAL_MACHINE);
  Open();
  EXPECT_FALSE(Francais);
  EXPECT_TRUE(form->English1->Checked());
}

TEST_F(Window, TheConfigurationNamedOnTheCommandLineIsLoadedAndRemembered) {
  std::string config = dir + "/named.tnv";
  std::string root = testenv::MakeDir("named");
  appsupport::WriteConfiguration(config, {new Set("Nomme", root, root)}, false, false);
  Open({config});
  ASSERT_EQ(form->ListBox->Items->Count(), 1);
  EXPECT_EQ(form->ListBox->Items->Get(0), "Nomme");
  EXPECT_EQ(form->FichierConfig, config);
  EXPECT_EQ(form->Caption(), "Tarnova - " + config);
  // Loading a configuration is not a change, so closing would not ask to save.
  EXPECT_FALSE(form->Modifie);
  delete form;
  form = nullptr;
  // Next start without an argument: the most recent configuration comes back.
  Open({dir + "/absent.tnv"});
  EXPECT_EQ(form->FichierConfig, config);
  EXPECT_EQ(form->ListBox->Items->Count(), 1);
  delete form;
  form = nullptr;
  // A folder is no configuration file: ignored like a missing one, not remembered.
  Open({root});
  EXPECT_EQ(form->FichierConfig, config);
  EXPECT_EQ(form->ListBox->Items->Count(), 1);
  EXPECT_EQ(form->Caption(), "Tarnova - " + config);
}

// A command word acts on the configuration it names, or on nothing: the most recent
// one is not loaded in its place, and the window that stays says why it is empty.
TEST_F(Settings, ACommandWordWithAConfigurationThatCannotBeReadRunsNothing) {
  std::string recent = dir + "/recent.tnv";
  Set* set = NewSet("Recent");
  std::string destination = set->GetDestination();
  appsupport::WriteConfiguration(recent, {set}, false, false);
  Open({recent});
  delete form;
  form = nullptr;
  std::string absent = dir + "/absent.tnv";
  Open({absent, "start"});
  Application->ProcessMessages();
  EXPECT_FALSE(form->OperationEnCours());
  EXPECT_EQ(form->ListBox->Items->Count(), 0);
  EXPECT_EQ(form->FichierConfig, "") << "a save must not write over the most recent file";
  EXPECT_EQ(Pane(), "impossible de lire la configuration " + absent + " : non trouvé ; rien n'est lancé\n");
  EXPECT_EQ(form->Sortie->ColorAt(0), ConsoleRed);
  EXPECT_EQ(testenv::ReadFile(dir + "/" + NomJournalTexte), Pane());
  EXPECT_EQ(CodeSortie, 1);
  EXPECT_FALSE(Application->Terminated()) << "a word that keeps the window keeps it";
  EXPECT_FALSE(testenv::Exists(destination + "/a.txt"));
  delete form;
  form = nullptr;

  Store([](TRegistry& r) { r.WriteBool("French", false); });
  Open({absent, "verif"});
  EXPECT_EQ(Pane(), "cannot read the configuration " + absent + ": not found; nothing started\n");
  delete form;
  form = nullptr;
  // Without a command word the most recent configuration still comes back.
  Open({absent});
  EXPECT_EQ(form->ListBox->Items->Count(), 1);
}

// A configuration named on the command line that does not read whole is said in a
// box; the most recent configuration opens instead, and the refused one is not
// remembered. A most recent configuration that is damaged is said the same way and is
// not the file in use, so a save cannot write over it.
TEST_F(Window, ADamagedConfigurationAtStartIsSaidAndNotTaken) {
  std::string config = dir + "/bon.tnv";
  std::string root = testenv::MakeDir("bon");
  appsupport::WriteConfiguration(config, {new Set("Bon", root, root)}, false, false);
  Open({config});
  delete form;
  form = nullptr;
  std::string notes = dir + "/notes.tnv";
  testenv::WriteFile(notes, "des notes\n");
  auto message = modal::AnswerMessage();
  Open({notes});
  EXPECT_TRUE(message->shown);
  EXPECT_EQ(message->title, "Configuration illisible");
  EXPECT_EQ(message->text, "Ce fichier n'est pas une configuration lisible : " + notes +
                               "\nce n'est pas une configuration\nLa configuration en cours est gardée.");
  EXPECT_EQ(form->FichierConfig, config);
  ASSERT_EQ(form->ListBox->Items->Count(), 1);
  EXPECT_EQ(form->ListBox->Items->Get(0), "Bon");
  EXPECT_EQ(form->Caption(), "Tarnova - " + config);
  EXPECT_EQ(form->Historique->Dernier(), config);
  delete form;
  form = nullptr;

  const std::string bon = testenv::ReadFile(config);
  testenv::WriteFile(config, bon + "x");
  message = modal::AnswerMessage();
  Open();
  EXPECT_TRUE(message->shown);
  EXPECT_NE(message->text.find("des octets suivent la dernière sauvegarde"), std::string::npos) << message->text;
  EXPECT_EQ(form->FichierConfig, "");
  EXPECT_EQ(form->ListBox->Items->Count(), 0);
  EXPECT_EQ(form->Caption(), "Tarnova - Nouveau");
}

TEST_F(Window, AConfigurationNamedFromTheCurrentFolderIsRememberedInFull) {
  std::string config = dir + "/named.tnv";
  std::string root = testenv::MakeDir("named");
  appsupport::WriteConfiguration(config, {new Set("Nomme", root, root)}, false, false);
  std::filesystem::create_directories(dir + "/sub");
  // Four ways to the same file: a bare name, a path with detours, no argument at all ("" stands
  // for that) and the full path. In the third case the file comes from the history, which shows
  // what was remembered.
  for (const char* name : {"named.tnv", "./sub/../named.tnv", "", config.c_str()}) {
    Open(*name ? std::vector<std::string>{name} : std::vector<std::string>{});
    EXPECT_EQ(form->FichierConfig, config) << name;
    EXPECT_EQ(form->Caption(), "Tarnova - " + config) << name;
    delete form;
    form = nullptr;
  }
  // One entry however it was named, and it still opens from another folder.
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("Software\\Vintor\\Tarnova", false));
  // One entry after four starts: the names were brought to a single full path before being
  // compared with the history.
  EXPECT_EQ(r.ReadInteger("TailleHistorique"), 1);
  EXPECT_EQ(r.ReadString("Emplacement0"), config);
  r.CloseKey();
  // A relative entry in the history would no longer be found from this folder.
  ASSERT_EQ(chdir(root.c_str()), 0);
  Open();
  EXPECT_EQ(form->ListBox->Items->Count(), 1);
}

TEST_F(Window, CommandWordsStartTheirOperationAndNomessageSilencesTheEndBox) {
  std::string config = dir + "/c.tnv";
  Set* set = NewSet("Un");
  std::string destination = set->GetDestination();
  appsupport::WriteConfiguration(config, {set}, false, false);
  // The words are taken whatever their case, and the second one only changes how the first one
  // ends.
  Open({config, "VERIF", "NoMessage"});
  EXPECT_FALSE(MessageFin);
  WaitIdle();
  // The verification fails (nothing was saved): red end line, no box, window stays.
  EXPECT_NE(Pane().find("Fin des vérifications\n"), std::string::npos) << Pane();
  EXPECT_EQ(form->Sortie->ColorAt(form->Sortie->GetTextLen() - 2), ConsoleRed);
  // This word does not end the program by itself, so the timer that closes it is not started.
  EXPECT_FALSE(form->TimerFinAuto->Enabled());
  EXPECT_FALSE(FormMinimized(form));
  EXPECT_FALSE(testenv::Exists(destination + "/a.txt"));
}

TEST_F(Window, AnAutomaticWordMinimisesRunsAndEnds) {
  std::string config = dir + "/c.tnv";
  Set* set = NewSet("Un");
  std::string destination = set->GetDestination();
  appsupport::WriteConfiguration(config, {set}, false, false);
  Open({config, "startstop"});
  EXPECT_TRUE(FormMinimized(form));
  EXPECT_TRUE(form->TimerFinAuto->Enabled());
  WaitIdle();
  // The timer's handler is called directly rather than waiting for its next tick. With the run
  // over, it stops the timer and ends the application.
  form->TimerFinAutoTimer(nullptr);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(form->TimerFinAuto->Enabled());
  EXPECT_TRUE(testenv::Exists(destination + "/a.txt"));
  // Every set succeeded, so the exit code is 0, where skipped sets would have made it 1.
  EXPECT_EQ(CodeSortie, 0);
}

TEST_F(Window, HelpOpensTheHelpFileOfTheLanguageInForce) {
  Open();
  // A stand-in for the desktop's opener, first in the search path.
  std::string bin = testenv::MakeDir("bin");
  std::string record = dir + "/help.txt";
  testenv::WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + record + "'\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
  testenv::WriteFile(dir + "/Tarnova.html", "<html>aide</html>");
  testenv::WriteFile(dir + "/Tarnova2.html", "<html>help</html>");
  form->AideIndex->Click();
  ASSERT_TRUE(ServeUntil([&] { return !testenv::ReadFile(record).empty(); }));
  form->English1->Click();
  form->AideIndex->Click();
  ASSERT_TRUE(ServeUntil([&] { return testenv::ReadFile(record).find("Tarnova2") != std::string::npos; }));
  EXPECT_EQ(testenv::ReadFile(record), "Tarnova.html\nTarnova2.html\n");
  EXPECT_EQ(Application->HelpFile(), "Tarnova2.html");
}

TEST_F(Window, ViewingTheLogWithoutOneSaysSo) {
  Open();
  auto seen = modal::AnswerMessage(QMessageBox::Ok);
  form->Voirlejournal1->Click();
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->text, "Opération impossible");
  EXPECT_EQ(seen->title, "Pas de journal en cours");
  // With a log open, the shell's open verb gets its name.
  std::string record = dir + "/opened.txt";
  std::string tool = dir + "/open.sh";
  testenv::WriteFile(tool, "#!/bin/sh\necho \"$1\" >> '" + record + "'\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  setenv("TARNOVA_OPEN_COMMAND", tool.c_str(), 1);
  Add(NewSet("Un"));
  JournalConfig = 1;
  form->Sauvegarder->Click();
  WaitIdle();
  form->Voirlejournal1->Click();
  form->Voirlesjournaux1->Click();
  // Two openers run at once and may finish in either order: both lines are awaited.
  auto opened = [&](const std::string& line) { return testenv::ReadFile(record).find(line) != std::string::npos; };
  EXPECT_TRUE(ServeUntil([&] { return opened("journaux\n") && opened(NomJournalTexte + "\n"); }))
      << testenv::ReadFile(record);
  // No help file here: said on the console; with one, the desktop's opener gets it.
  form->AideIndex->Click();
  EXPECT_NE(Pane().find("Impossible d'ouvrir Tarnova.html\n"), std::string::npos) << Pane();
}

// Each command that opens a file that is there with the desktop's opener, when the
// opener cannot be started, says which program failed and why.
struct Opener {
  const char* name;
  std::function<std::string(TDialMain*, const std::string& dir)> run;  // gives the file it opened
};

struct OpenerMissing : Window, ::testing::WithParamInterface<Opener> {};

TEST_P(OpenerMissing, SaysWhichProgramCouldNotBeStartedAndWhy) {
  Open();
  setenv("TARNOVA_OPEN_COMMAND", "/no/such/opener", 1);
  const std::string fichier = GetParam().run(form, dir);
  const std::string attendu =
      "Impossible d'ouvrir " + fichier + " : /no/such/opener n'a pas pu être lancé (" + std::strerror(ENOENT) + ")\n";
  EXPECT_NE(Pane().find(attendu), std::string::npos) << Pane();
  form->Sortie->Clear();
  Francais = false;
  GetParam().run(form, dir);
  EXPECT_NE(Pane().find("Cannot open " + fichier + ": /no/such/opener could not be started (" + std::strerror(ENOENT) +
                        ")\n"),
            std::string::npos)
      << Pane();
}

const Opener kOpeners[] = {
    {"VoirLeJournal",
     [](TDialMain* form, const std::string&) {
       MakeFolder("journaux");
       NomJournalTexte = "journaux/tnv20260101.txt";
       testenv::WriteFile(NomJournalTexte, "journal");
       HandleJournal = FileOpen(NomJournalTexte.c_str(), OpenMode::Read);
       form->Voirlejournal1->Click();
       return NomJournalTexte;
     }},
    {"VoirLesJournaux",
     [](TDialMain* form, const std::string&) {
       MakeFolder("journaux");
       form->Voirlesjournaux1->Click();
       return std::string("journaux");
     }},
    {"Explorer",
     [](TDialMain*, const std::string& dir) {
       TRestaureFiche fiche(Application);
       fiche.Source->SetText(dir);
       fiche.Explorer->Click();
       return dir;
     }},
    {"AideIndex",
     [](TDialMain* form, const std::string&) {
       testenv::WriteFile("Tarnova.html", "<html>aide</html>");
       Application->SetHelpFile("Tarnova.html");
       form->AideIndex->Click();
       return std::string("Tarnova.html");
     }},
};
INSTANTIATE_TEST_SUITE_P(Commands, OpenerMissing, ::testing::ValuesIn(kOpeners),
                         [](const auto& info) { return std::string(info.param.name); });

// An opener that starts and then fails, as xdg-open does with nothing set up to open
// the file: once it has ended, the console says so with its status and the first line
// of its message, while the window went on meanwhile.
struct OpenerFails : Window, ::testing::WithParamInterface<Opener> {};

TEST_P(OpenerFails, SaysItsStatusAndTheFirstLineOfItsMessage) {
  Open();
  std::string tool = dir + "/opener.sh";
  testenv::WriteFile(tool,
                     "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
                     "echo second line >&2\nexit 3\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  setenv("TARNOVA_OPEN_COMMAND", tool.c_str(), 1);
  const std::string fichier = GetParam().run(form, dir);
  const std::string attendu = "Impossible d'ouvrir " + fichier + " : " + tool +
                              " a échoué (status 3) : xdg-open: no method available for opening '" + fichier + "'\n";
  EXPECT_TRUE(ServeUntil([&] { return Pane().find(attendu) != std::string::npos; })) << Pane();
  EXPECT_EQ(Pane().find("second line"), std::string::npos) << Pane();
  form->Sortie->Clear();
  Francais = false;
  GetParam().run(form, dir);
  const std::string expected =
      "Cannot open " + fichier + ": " + tool + " failed (status 3): xdg-open: no method available for opening '";
  EXPECT_TRUE(ServeUntil([&] { return Pane().find(expected) != std::string::npos; })) << Pane();
}
INSTANTIATE_TEST_SUITE_P(Commands, OpenerFails, ::testing::ValuesIn(kOpeners),
                         [](const auto& info) { return std::string(info.param.name); });

struct Expansion {
  const char* path;
  // Null where the final text is not fixed, as for a variable that grows with each round; then
  // only the return value is compared.
  const char* expanded;
  // The expected return value: true when the expansion came to an end, false when it was given up.
  bool complete;
};

struct Variables : ::testing::TestWithParam<Expansion> {
  // Runs once before the first case. The variables cover a plain value, a value that is itself a
  // percent sign, two that refer to themselves, and one that is surely not set.
  static void SetUpTestSuite() {
    setenv("TARNOVA_BASE", "/data", 1);
    setenv("TARNOVA_PCT", "%", 1);
    setenv("TARNOVA_SELF", "x%TARNOVA_SELF%", 1);
    setenv("TARNOVA_LOOP", "%TARNOVA_LOOP%", 1);
    unsetenv("TARNOVA_UNSET");
  }
};

TEST_P(Variables, ExpandInPlace) {
  std::string path = GetParam().path;
  // The path is changed in place, so the text is compared only after the call.
  EXPECT_EQ(DevelopperVariables(path), GetParam().complete) << GetParam().path;
  if (GetParam().expanded) {
    EXPECT_EQ(path, GetParam().expanded) << GetParam().path;
  }
}

// A replacement is read again together with what follows. "%TARNOVA_PCT%TARNOVA_BASE%" first
// becomes "%TARNOVA_BASE%" and then "/data". In "/a%%b%TARNOVA_BASE%c" the double sign becomes
// one, "%b%" is then taken as an unset variable and vanishes, and "/aTARNOVA_BASE%c" remains.
INSTANTIATE_TEST_SUITE_P(
    Paths, Variables,
    ::testing::Values(Expansion{"/plain/path", "/plain/path", true}, Expansion{"%TARNOVA_BASE%/x", "/data/x", true},
                      Expansion{"%tarnova_base%/x", "/data/x", true}, Expansion{"/a/%TARNOVA_UNSET%b", "/a/b", true},
                      Expansion{"/100%%", "/100%", true}, Expansion{"/one % sign", "/one % sign", true},
                      Expansion{"/a%%b%TARNOVA_BASE%c", "/aTARNOVA_BASE%c", true},
                      Expansion{"%TARNOVA_PCT%TARNOVA_BASE%", "/data", true},
                      Expansion{"%TARNOVA_LOOP%", "%TARNOVA_LOOP%", false},
                      Expansion{"%TARNOVA_SELF%", nullptr, false}),
    [](const auto& info) { return testenv::CaseName(info.param.path); });

TEST(VariablesBound, ALongPathIsNeverCut) {
  setenv("TARNOVA_BASE", "/data", 1);
  // Long enough to overrun a short fixed buffer. The second variable stands after it, so both ends
  // of the path have to survive.
  std::string tail(1500, 'x');
  std::string path = "%TARNOVA_BASE%/" + tail + "/%TARNOVA_BASE%";
  EXPECT_TRUE(DevelopperVariables(path));
  // The double slash is right: one comes from the path and one from the value, and the expansion
  // does not tidy them.
  EXPECT_EQ(path, "/data/" + tail + "//data");
}

TEST(VariablesBound, AGrowingSelfReferenceStopsAtTheBound) {
  // Each replacement turns one reference into two, so the text would grow without end.
  setenv("TARNOVA_GROW", "%TARNOVA_GROW%%TARNOVA_GROW%", 1);
  std::string path = "/base/%TARNOVA_GROW%";
  EXPECT_FALSE(DevelopperVariables(path));
  // The limit may be passed by the last replacement, hence the margin; what matters is that the
  // growth stops.
  EXPECT_LE(path.size(), 2 * LimiteLongueurExpansion + 64);
  // The text before the variable is left alone even when the expansion is given up.
  EXPECT_EQ(path.rfind("/base/", 0), 0u);
}

}  // namespace
