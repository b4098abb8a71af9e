#include "app/RestaureSeul.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "engine/deffic.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Screen.h"
#include "platform/win32/Threads.h"
#include "tests/app/AppSupport.h"
#include "tests/common/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using appsupport::ServeUntil;
using appsupport::Set;

// Answers every message box that opens while it lives, with its default button, and
// keeps what each one said; each box first runs pendant, when given.
class Boites {
 public:
  struct Boite {
    std::string titre, texte;
  };
  explicit Boites(std::function<void()> pendant = {}) : pendant_(std::move(pendant)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The timer goes on ticking while a box is open, so a box already in vues_ is passed over.
      // It enters that set before pendant_ runs: if pendant_ lets events through, a tick in the
      // middle neither records nor answers the box a second time.
      if (!box || !box->isVisible() || vues_.count(box)) return;
      vues_.insert(box);
      vu.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
      if (pendant_) pendant_();
      // A box without a default button is answered with OK.
      box->defaultButton() ? box->defaultButton()->click() : box->button(QMessageBox::Ok)->click();
    });
    // The ticks need a running event loop, which the modal box supplies itself. That is how a box
    // opened deep inside a drop gets its answer while the test is still waiting for sendEvent to
    // return.
    timer_.start();
  }
  std::vector<Boite> vu;

 private:
  std::function<void()> pendant_;
  std::set<QMessageBox*> vues_;
  QTimer timer_;
};

// A file's last-write time, seconds since the epoch.
std::time_t Date(const std::string& path) {
  struct stat st {};
  // A missing file gives 0, which can't be mistaken for the date a test expects.
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void Dater(const std::string& path, std::time_t t) {
  // The two fields are the access and the modification time; Date reads back the second.
  struct utimbuf u {
    t, t
  };
  ASSERT_EQ(utime(path.c_str(), &u), 0);
}

// 3 February 2001, 04:05:06 in the tests' time zone (+01): an even second, as stored
// dates are.
std::time_t Autrefois() { return 981169506; }

struct Isole : ::testing::Test {
  std::string dir = testenv::MakeDir("cwd");
  // Must stay declared before source and sauvegarde: members are initialised in order of
  // declaration, and both paths are built from it.
  std::string racine = testenv::MakeDir("isole");
  // The set: its source folder is the target of the restore, its destination the backup.
  std::string source = racine + "/source";
  std::string sauvegarde = racine + "/sauvegarde";
  TDialMain* form = nullptr;
  TRestaureFiche* fiche = nullptr;

  void SetUp() override {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // These globals outlive a test, and a test may change them: the language, the closing box
    // (MessageFin) and the options of the last operation. The tests that count boxes or compare
    // French lines start from these values.
    Francais = true;
    MessageFin = true;
    options_travail.Stop = 0;
    options_travail.Compression = 0;
    SetParamsForTesting({});
    InstalleCopiesCompressees();
    fs::create_directories(source);
    fs::create_directories(sauvegarde);
    form = new TDialMain(Application);
    // The program's global and the fixture hold the same dialog, so TearDown deletes it once,
    // through fiche, and then clears the global so that it doesn't point at a dead object.
    fiche = RestaureFiche = new TRestaureFiche(Application);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete fiche;
    RestaureFiche = nullptr;
    // A test that stops on a failed ASSERT may leave the busy cursor, which would make the next
    // test look as if an operation were running.
    Screen->SetCursor(crDefault);
    ViderDefinitions();
    form->Modifie = false;
    delete form;
    Francais = true;
  }

  // The set in the list, selected, and the dialog opened on it from the pop-up item.
  void Ouvrir(Set* set = nullptr) {
    if (!set) set = new Set("Isolé", source, sauvegarde);
    form->ListBox->Items->AddObject(set->GetNom(), set);
    // Selects the set just added, at the end of the list: with one set already there, the new one
    // is at index 1. A test can thus call Ouvrir twice and have the dialog follow the second set.
    form->ListBox->SetItemIndex(form->ListBox->Count() - 1);
    form->Restaurerisol1->Click();
    Application->ProcessMessages();
  }
  // Drops the URLs on the target as the file manager does: enter, then drop; whether
  // the drop was taken.
  bool Lacher(const std::vector<QUrl>& urls) {
    QMimeData donnees;
    donnees.setUrls(QList<QUrl>(urls.begin(), urls.end()));
    QWidget* panneau = fiche->PanelCible->Widget();
    QPoint ici(10, 12);
    QDragEnterEvent entree(ici, Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
    // Both events are set to ignored first, so that isAccepted is true only if the panel's own
    // handling took the event.
    entree.ignore();
    QApplication::sendEvent(panneau, &entree);
    QDropEvent lacher(QPointF(ici), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
    lacher.ignore();
    QApplication::sendEvent(panneau, &lacher);
    // The panel must give one answer for the whole gesture: if the entry is accepted and the drop
    // is not, or the reverse, the file manager would show the user the wrong cursor.
    EXPECT_EQ(entree.isAccepted(), lacher.isAccepted());
    return lacher.isAccepted();
  }
  bool Lacher(const std::vector<std::string>& chemins) {
    std::vector<QUrl> urls;
    for (const std::string& c : chemins) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(c)));
    return Lacher(urls);
  }
  std::string Pane() const { return form->Sortie->Text(); }
  // The lines of the pane from the heading of the last drop on.
  std::string Drop() const {
    std::string p = Pane();
    // The pane keeps the text of earlier drops, so the search runs from the end. The heading
    // depends on Francais at the time of the call: a test that changes language between the drop
    // and this call gets an empty string. The English heading begins with a small letter, unlike
    // the dialog's caption.
    size_t debut = p.rfind(Francais ? "Restaurations isolées\n" : "isolate restore\n");
    return debut == std::string::npos ? "" : p.substr(debut);
  }
  // The text ends with a newline at index length - 1, so length - 2 is the last visible character,
  // the one that carries the colour of the closing line.
  TColor CouleurFin() const { return form->Sortie->ColorAt(form->Sortie->GetTextLen() - 2); }
};

// ---------------------------------------------------------------- drops of plain copies

TEST_F(Isole, SeveralFilesComeBackInOrderWithTheirSubPathsAndDates) {
  testenv::WriteFile(sauvegarde + "/docs/2007/a.txt", "alpha");
  testenv::WriteFile(sauvegarde + "/b.txt", "bravo");
  testenv::WriteFile(sauvegarde + "/docs/c.txt", "charlie");
  Dater(sauvegarde + "/docs/2007/a.txt", Autrefois());
  Ouvrir();
  EXPECT_TRUE(fiche->Visible());
  EXPECT_EQ(fiche->Source->Text(), sauvegarde);
  EXPECT_EQ(fiche->Destination->Text(), source);
  ASSERT_TRUE(fiche->Reproduire->Checked());
  Boites boites;
  ASSERT_TRUE(Lacher(
      std::vector<std::string>{sauvegarde + "/docs/2007/a.txt", sauvegarde + "/b.txt", sauvegarde + "/docs/c.txt"}));
  // The lines follow the order of the drop, not that of the folders: b.txt of the root stands
  // between two files of docs. With Reproduire checked, the part of the path after the backup
  // folder is put behind the target.
  EXPECT_EQ(Drop(), "Restaurations isolées\n" + sauvegarde + "/docs/2007/a.txt->" + source + "/docs/2007/a.txt\n" +
                        sauvegarde + "/b.txt->" + source + "/b.txt\n" + sauvegarde + "/docs/c.txt->" + source +
                        "/docs/c.txt\nTerminé\n");
  EXPECT_EQ(CouleurFin(), ConsoleGreen);
  // MessageFin is on, yet a drop without errors opens no closing box; the green line in the pane
  // is the only sign.
  EXPECT_TRUE(boites.vu.empty());
  EXPECT_EQ(testenv::ReadFile(source + "/docs/2007/a.txt"), "alpha");
  EXPECT_EQ(testenv::ReadFile(source + "/b.txt"), "bravo");
  EXPECT_EQ(testenv::ReadFile(source + "/docs/c.txt"), "charlie");
  EXPECT_EQ(Date(source + "/docs/2007/a.txt"), Autrefois());
  // The drop component keeps the last drop.
  ASSERT_EQ(fiche->FilesDrop->FileCount(), 3);
  EXPECT_EQ(fiche->FilesDrop->Files()->Get(1), sauvegarde + "/b.txt");
  EXPECT_EQ(fiche->FilesDrop->DropPoint.X, 10);
  EXPECT_EQ(fiche->FilesDrop->DropPoint.Y, 12);
}

TEST_F(Isole, WithoutTheTreeEveryFileLandsInTheTargetItself) {
  testenv::WriteFile(sauvegarde + "/docs/2007/a.txt", "alpha");
  testenv::WriteFile(sauvegarde + "/e/b.txt", "bravo");
  testenv::WriteFile(sauvegarde + "/c.txt", "charlie");
  Ouvrir();
  fiche->Reproduire->SetChecked(false);
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/docs/2007/a.txt", sauvegarde + "/e/b.txt", sauvegarde + "/c.txt"});
  for (const char* nom : {"a.txt", "b.txt", "c.txt"}) EXPECT_TRUE(testenv::Exists(source + "/" + nom)) << nom;
  // Not only are the files elsewhere: the folders docs and e, which hold nothing here, are not
  // created either.
  EXPECT_FALSE(fs::exists(source + "/docs"));
  EXPECT_FALSE(fs::exists(source + "/e"));
  EXPECT_NE(Drop().find("Terminé\n"), std::string::npos);
}

TEST_F(Isole, AFileOutsideTheBackupIsSkippedWithABoxAndTheRestStillGreen) {
  std::string ailleurs = racine + "/ailleurs/x.txt";
  testenv::WriteFile(ailleurs, "x");
  testenv::WriteFile(sauvegarde + "/a.txt", "a");
  Ouvrir();
  Boites boites;
  Lacher(std::vector<std::string>{ailleurs, sauvegarde + "/a.txt"});
  // The single box is the one about the skipped file, titled with its path. The skip doesn't count
  // as an error: the pane has no line for it, ends with the usual closing line, and no second box
  // asks the user to look at the results.
  ASSERT_EQ(boites.vu.size(), 1u);
  EXPECT_EQ(boites.vu[0].titre, ailleurs);
  EXPECT_EQ(boites.vu[0].texte, "Le fichier n'est pas dans la sauvegarde");
  EXPECT_FALSE(testenv::Exists(source + "/x.txt"));
  EXPECT_TRUE(testenv::Exists(source + "/a.txt"));
  EXPECT_EQ(Drop(), "Restaurations isolées\n" + sauvegarde + "/a.txt->" + source + "/a.txt\nTerminé\n");
}

// The backup folder as the set names it, and where a file dropped from it lands.
struct Prefixe {
  const char* description;
  std::string sauvegarde;  // relative to the test's folder
  std::string lache;       // the file dropped, relative to the test's folder
  std::string arrivee;     // where it lands, relative to the target
};

void PrintTo(const Prefixe& c, std::ostream* os) { *os << c.description; }

class IsolePrefixe : public Isole, public ::testing::WithParamInterface<Prefixe> {};

TEST_P(IsolePrefixe, WhereTheFileLands) {
  const Prefixe& p = GetParam();
  testenv::WriteFile(racine + "/" + p.lache, "contenu");
  // The file comes first and may create the backup folder along with it. Where the names differ,
  // as for save and save2, this makes the backup an empty folder next to the one that holds the
  // file.
  fs::create_directories(racine + "/" + p.sauvegarde);
  Ouvrir(new Set("Préfixe", source, racine + "/" + p.sauvegarde));
  Boites boites;
  Lacher(std::vector<std::string>{racine + "/" + p.lache});
  EXPECT_EQ(testenv::ReadFile(source + "/" + p.arrivee), "contenu") << Drop();
  EXPECT_NE(Drop().find("Terminé\n"), std::string::npos) << Drop();
  EXPECT_TRUE(boites.vu.empty());
}

const Prefixe Prefixes[] = {
    {"directly_in_the_backup", "save", "save/x.txt", "x.txt"},
    // A backup folder given with its final separator keeps the whole relative part.
    {"a_backup_folder_with_a_final_slash", "save/", "save/d/x.txt", "d/x.txt"},
    {"a_file_of_the_root_of_a_backup_with_a_final_slash", "save/", "save/x.txt", "x.txt"},
};

INSTANTIATE_TEST_SUITE_P(Dossiers, IsolePrefixe, ::testing::ValuesIn(Prefixes),
                         [](const auto& info) { return std::string(info.param.description); });

// In the backup folder means below its whole components, byte for byte: a folder whose
// name only begins like it, or the same letters in another case, is another folder.
TEST_F(Isole, AFolderThatOnlyBeginsLikeTheBackupIsOutsideIt) {
  for (const auto& [backup, dropped] : std::vector<std::pair<std::string, std::string>>{
           {"save", "save2/x.txt"}, {"Save", "save/d/x.txt"}, {"save", "SAVE/x.txt"}}) {
    testenv::WriteFile(racine + "/" + dropped, "contenu");
    fs::create_directories(racine + "/" + backup);
    Ouvrir(new Set("Préfixe", source, racine + "/" + backup));
    Boites boites;
    Lacher(std::vector<std::string>{racine + "/" + dropped});
    ASSERT_EQ(boites.vu.size(), 1u) << dropped;
    EXPECT_EQ(boites.vu[0].texte, "Le fichier n'est pas dans la sauvegarde") << dropped;
    EXPECT_TRUE(fs::is_empty(source)) << dropped;
  }
}

// The same once the links inside the backup are resolved: a link to a folder beside it
// whose name begins like it leads outside.
TEST_F(Isole, ALinkInTheBackupToAFolderBesideItLeadsOutside) {
  testenv::WriteFile(sauvegarde + "2/x.txt", "ailleurs");
  fs::create_symlink(sauvegarde + "2", sauvegarde + "/vers2");
  Ouvrir();
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/vers2/x.txt"});
  EXPECT_NE(Drop().find("Erreur : " + sauvegarde + "/vers2/x.txt\n"), std::string::npos) << Drop();
  EXPECT_FALSE(testenv::Exists(source + "/vers2/x.txt"));
  EXPECT_FALSE(testenv::Exists(source + "/x.txt"));
}

TEST_F(Isole, ANameLongerThanTheFirstBufferComesThroughWhole) {
  // 204 characters with the extension, which still fits the 255 bytes that common Linux file
  // systems allow for one name.
  std::string nom(200, 'n');
  nom += ".txt";
  testenv::WriteFile(sauvegarde + "/" + nom, "long");
  Ouvrir();
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/" + nom});
  ASSERT_EQ(fiche->FilesDrop->FileCount(), 1);
  EXPECT_EQ(fiche->FilesDrop->Files()->Get(0), sauvegarde + "/" + nom);
  EXPECT_EQ(testenv::ReadFile(source + "/" + nom), "long");
}

// The dialog's feedback is the console pane's: it opens beside the pane where the screen
// has room, else against the screen's edge on the side with more room.
TEST_F(Isole, TheDialogOpensBesideTheConsoleWhereTheScreenHasRoom) {
  QWidget* fenetre = form->Widget();
  QWidget* pane = form->Sortie->Widget();
  const QRect ecran = fenetre->screen()->availableGeometry();
  const int large = fenetre->frameGeometry().width();
  struct Place {
    int left;
    const char* side;
  };
  // The main window out past the left edge, then past the right edge, then where the
  // design puts it.
  for (Place p : {Place{ecran.left() + 200 - large, "right"}, Place{ecran.right() - 200, "left"}, Place{62, "edge"}}) {
    fenetre->move(p.left, 129);
    Application->ProcessMessages();
    if (!fiche->Visible())
      Ouvrir();
    else
      form->Restaurerisol1->Click();
    Application->ProcessMessages();
    const QRect dialogue = fiche->Widget()->frameGeometry();
    const QRect console(pane->mapToGlobal(QPoint(0, 0)), pane->size());
    const std::string side = p.side;
    if (side == "edge") {
      EXPECT_TRUE(dialogue.right() == ecran.right() || dialogue.left() == ecran.left()) << side;
    } else {
      EXPECT_FALSE(dialogue.intersects(console)) << side;
      EXPECT_EQ(side == "right", dialogue.left() >= console.right()) << side;
    }
    EXPECT_TRUE(ecran.contains(dialogue)) << side;
    EXPECT_EQ(fiche->Widget()->geometry().top(), console.top()) << side;
  }
}

TEST_F(Isole, TheTargetsPictureHasThePanelsProportionsSoItsRingsStayRound) {
  Ouvrir();
  auto* cible = qobject_cast<QLabel*>(fiche->Cible->Widget());
  ASSERT_NE(cible, nullptr);
  const QPixmap image = cible->pixmap();
  ASSERT_FALSE(image.isNull());
  const double panneau = static_cast<double>(cible->width()) / cible->height();
  const double dessin = static_cast<double>(image.width()) / image.height();
  EXPECT_NEAR(dessin / panneau, 1.0, 0.05)
      << cible->width() << "x" << cible->height() << " shows " << image.width() << "x" << image.height();
}

TEST_F(Isole, ASecondShowingDoesNotHookTheTargetTwice) {
  testenv::WriteFile(sauvegarde + "/a.txt", "a");
  Ouvrir();
  // OK hides the dialog without destroying it, so the next opening shows the same object again,
  // with its panel already prepared for drops.
  fiche->OK->Click();
  EXPECT_FALSE(fiche->Visible());
  form->Restaurerisol1->Click();
  Application->ProcessMessages();
  EXPECT_TRUE(fiche->Visible());
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/a.txt"});
  std::string drop = Drop();
  // The first and the last heading are the same one: a panel hooked twice would have handled the
  // drop twice and written two.
  EXPECT_EQ(Pane().find("Restaurations isolées\n"), Pane().rfind("Restaurations isolées\n")) << Pane();
  EXPECT_EQ(drop, "Restaurations isolées\n" + sauvegarde + "/a.txt->" + source + "/a.txt\nTerminé\n");
}

TEST_F(Isole, ADropWithoutALocalFileIsNotTakenAndChangesNothing) {
  testenv::WriteFile(sauvegarde + "/a.txt", "a");
  Ouvrir();
  Boites boites;
  // A good drop first, so that there is a pane text and a kept file list that the refused drops
  // could spoil.
  ASSERT_TRUE(Lacher(std::vector<std::string>{sauvegarde + "/a.txt"}));
  std::string avant = Pane();
  EXPECT_FALSE(Lacher(std::vector<QUrl>{QUrl("https://example.org/a.txt")}));
  EXPECT_FALSE(Lacher(std::vector<QUrl>{}));
  EXPECT_EQ(Pane(), avant);
  ASSERT_EQ(fiche->FilesDrop->FileCount(), 1);
  // Among other URLs only the local files count.
  testenv::WriteFile(sauvegarde + "/b.txt", "b");
  EXPECT_TRUE(Lacher(std::vector<QUrl>{QUrl("https://example.org/x"),
                                       QUrl::fromLocalFile(QString::fromStdString(sauvegarde + "/b.txt"))}));
  // Two URLs were dropped but one is counted: the web address is left out of the list, and doesn't
  // make the drop refused.
  EXPECT_EQ(fiche->FilesDrop->FileCount(), 1);
  EXPECT_TRUE(testenv::Exists(source + "/b.txt"));
}

TEST_F(Isole, AMissingFileIsSaidAndSkipped) {
  Ouvrir();
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/parti.txt"});
  // A missing file gets a line in the pane but is no error: the drop still ends normally and no
  // box opens.
  EXPECT_EQ(Drop(), "Restaurations isolées\nFichier " + sauvegarde + "/parti.txt introuvable\nTerminé\n");
  EXPECT_TRUE(boites.vu.empty());
}

// A name may hold "*" and "?", which the directory search reads as wildcards: the drop
// must still restore the file dropped, never another that the pattern matches.
struct Joker {
  const char* description;
  std::string lache;                // the name dropped, in the backup folder
  bool present;                     // whether that file is there
  std::vector<std::string> autour;  // the other files of the folder
};

void PrintTo(const Joker& c, std::ostream* os) { *os << c.description; }

class IsoleJoker : public Isole, public ::testing::WithParamInterface<Joker> {};

TEST_P(IsoleJoker, OnlyTheDroppedNameIsRestored) {
  const Joker& j = GetParam();
  if (j.present) testenv::WriteFile(sauvegarde + "/" + j.lache, "lache");
  // The neighbours have other contents than the dropped file, so a restore that took the wrong one
  // under the right name would show in the text read back.
  for (const std::string& autre : j.autour) testenv::WriteFile(sauvegarde + "/" + autre, "autre");
  Ouvrir();
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/" + j.lache});
  std::string attendu = j.present ? sauvegarde + "/" + j.lache + "->" + source + "/" + j.lache + "\n"
                                  : "Fichier " + sauvegarde + "/" + j.lache + " introuvable\n";
  EXPECT_EQ(Drop(), "Restaurations isolées\n" + attendu + "Terminé\n");
  if (j.present) {
    EXPECT_EQ(testenv::ReadFile(source + "/" + j.lache), "lache");
  }
  for (const std::string& autre : j.autour) EXPECT_FALSE(testenv::Exists(source + "/" + autre)) << autre;
  // A directory iterator equals the default one when the folder is empty. The target must
  // therefore be empty exactly when the dropped file is absent: for a*b gone with aXb beside it,
  // nothing at all may be written.
  EXPECT_EQ(fs::directory_iterator(source) == fs::directory_iterator(), !j.present);
}

INSTANTIATE_TEST_SUITE_P(Jokers, IsoleJoker,
                         ::testing::Values(Joker{"a_star_beside_names_it_matches", "a*b", true, {"aXb", "a!b"}},
                                           Joker{
                                               "a_question_mark_beside_names_it_matches", "a?b", true, {"a!b", "aXb"}},
                                           // The search would also take a name differing in case only.
                                           Joker{"a_star_beside_its_other_case", "a*b", true, {"A*B"}},
                                           Joker{"a_star_that_is_gone", "a*b", false, {"aXb"}}),
                         [](const auto& info) { return info.param.description; });

// ---------------------------------------------------------------- compressed sets

TEST_F(Isole, ACompressedSetsStoredCopiesComeBackUnderTheirPlainNamesAndDates) {
  appsupport::MakeTree(source);
  Dater(source + "/sub/c.txt", Autrefois());
  // Compresse is called on the new set and gives back a reference to it, whose address is taken to
  // have a pointer for the list.
  auto* set = &(new Set("Compressé", source, sauvegarde))->Compresse();
  form->ListBox->Items->AddObject(set->GetNom(), set);
  form->Sauvegarder->Click();
  // The backup runs on its own thread. Waiting for both the end of the operation and the moment
  // when the thread's priority can no longer be read keeps the source from being deleted under a
  // running copy.
  ASSERT_TRUE(ServeUntil(
      [this] { return !form->OperationEnCours() && GetThreadPriority(HandleBatch) == THREAD_PRIORITY_ERROR_RETURN; }));
  std::string stockeA = sauvegarde + "/a@6.txt", stockeC = sauvegarde + "/sub/c@8.txt";
  ASSERT_TRUE(testenv::Exists(stockeA)) << Pane();
  ASSERT_TRUE(testenv::Exists(stockeC)) << Pane();
  // With the source emptied, a file found there later can only come from the drop.
  fs::remove_all(source);
  fs::create_directories(source);

  form->ListBox->SetItemIndex(0);
  form->Restaurerisol1->Click();
  // An operation run since the dialog opened leaves other options behind: the drop
  // still treats the set as compressed.
  options_travail.Compression = 0;
  Boites boites;
  Lacher(std::vector<std::string>{stockeA, stockeC});
  EXPECT_EQ(Drop(), "Restaurations isolées\n" + stockeA + "->" + source + "/a.txt\n" + stockeC + "->" + source +
                        "/sub/c.txt\nTerminé\n");
  EXPECT_EQ(testenv::ReadFile(source + "/a.txt"), "alpha\n");
  EXPECT_EQ(testenv::ReadFile(source + "/sub/c.txt"), "charlie\n");
  EXPECT_EQ(Date(source + "/sub/c.txt"), Autrefois());
}

TEST_F(Isole, APlainFileOnACompressedSetIsAnErrorAndTheEndBoxSaysSo) {
  testenv::WriteFile(sauvegarde + "/plat.txt", "pas gzip");
  Ouvrir(&(new Set("Compressé", source, sauvegarde))->Compresse());
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/plat.txt"});
  // On a compressed set the dropped file must be a gzip stream; plain text fails to unpack. Unlike
  // a skipped or missing file this is an error, so the normal closing line is absent and the
  // closing box asks the user to look at the results.
  EXPECT_NE(Drop().find("Erreur : " + sauvegarde + "/plat.txt\n"), std::string::npos) << Drop();
  EXPECT_EQ(Drop().find("Terminé"), std::string::npos);
  ASSERT_EQ(boites.vu.size(), 1u);
  EXPECT_EQ(boites.vu[0].texte, "Opération terminée avec des messages");
  EXPECT_EQ(boites.vu[0].titre, "Veuillez analyser les résultats");
  EXPECT_FALSE(testenv::Exists(source + "/plat.txt"));
}

TEST_F(Isole, ADamagedStoredCopyLeavesTheTargetItWouldReplaceAsItWas) {
  std::string gz = racine + "/a.gz";
  testenv::WriteFile(racine + "/a.txt", "tout le contenu de a\n");
  deffic e;
  ASSERT_TRUE(CompressFile("gzip -9", (racine + "/a.txt").c_str(), gz.c_str(), &e));
  std::string octets = testenv::ReadFile(gz);
  // Half of a real gzip file: the header is good, so unpacking can start, and the fault shows only
  // when the data runs out. A restore that wrote directly over the target would by then have
  // ruined it.
  testenv::WriteFile(sauvegarde + "/a@15.txt", octets.substr(0, octets.size() / 2));  // cut short
  testenv::WriteFile(source + "/a.txt", "à garder");
  Ouvrir(&(new Set("Compressé", source, sauvegarde))->Compresse());
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/a@15.txt"});
  EXPECT_NE(Drop().find("Erreur : " + sauvegarde + "/a@15.txt\n"), std::string::npos) << Drop();
  EXPECT_EQ(testenv::ReadFile(source + "/a.txt"), "à garder");
  // The whole folder is listed, so that a half-written or temporary file left beside a.txt fails
  // the test too.
  std::vector<std::string> restes;
  for (const auto& f : fs::directory_iterator(source)) restes.push_back(f.path().filename().string());
  EXPECT_EQ(restes, std::vector<std::string>{"a.txt"});
}

// ---------------------------------------------------------------- names that lead elsewhere

TEST_F(Isole, ANameThatClimbsOutOfTheBackupIsRefusedAndWritesNothing) {
  // The target and the backup in folders of their own, so that a climb from the
  // target would reach a folder that the test can watch.
  std::string b = racine + "/b", t = racine + "/t";
  // The file really exists, so the refusal can't be put down to a missing file.
  testenv::WriteFile(b + "/elsewhere/x", "x");
  fs::create_directories(b + "/backup");
  fs::create_directories(t + "/target");
  Ouvrir(new Set("Remonte", t + "/target", b + "/backup"));
  Boites boites;
  // As text the path begins with the backup folder, so a check of the first characters alone would
  // let it through. The rest, ../elsewhere/x, put behind t/target would give t/elsewhere/x,
  // outside the target.
  Lacher(std::vector<QUrl>{QUrl("file://" + QString::fromStdString(b) + "/backup/../elsewhere/x")});
  EXPECT_NE(Drop().find("Erreur : " + b + "/backup/../elsewhere/x\n"), std::string::npos) << Drop();
  EXPECT_FALSE(fs::exists(t + "/elsewhere"));
  EXPECT_TRUE(fs::is_empty(t + "/target"));
  ASSERT_EQ(boites.vu.size(), 1u);
  EXPECT_EQ(boites.vu[0].texte, "Opération terminée avec des messages");
}

TEST_F(Isole, ANameThatLeadsOutOfTheBackupThroughALinkIsRefused) {
  testenv::WriteFile(racine + "/secret/s.txt", "secret");
  // One link to a folder and one to a file. Neither dropped path contains "..", so only following
  // the links shows that they lead out of the backup.
  fs::create_symlink(racine + "/secret", sauvegarde + "/lien");
  fs::create_symlink(racine + "/secret/s.txt", sauvegarde + "/l.txt");
  Ouvrir();
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/lien/s.txt", sauvegarde + "/l.txt"});
  EXPECT_NE(Drop().find("Erreur : " + sauvegarde + "/lien/s.txt\n"), std::string::npos) << Drop();
  EXPECT_NE(Drop().find("Erreur : " + sauvegarde + "/l.txt\n"), std::string::npos) << Drop();
  EXPECT_TRUE(fs::is_empty(source));
}

TEST_F(Isole, AFolderLinkInTheTargetIsNeverWrittenThrough) {
  testenv::WriteFile(sauvegarde + "/docs/neuf/x.txt", "x");
  fs::create_directories(racine + "/dehors");
  // With the tree recreated, the path docs/neuf/x.txt would pass through this link and create neuf
  // in dehors. The folder must stay empty, which rules out a created subfolder as well as a
  // written file.
  fs::create_symlink(racine + "/dehors", source + "/docs");
  Ouvrir();
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/docs/neuf/x.txt"});
  EXPECT_NE(Drop().find("Erreur : " + sauvegarde + "/docs/neuf/x.txt\n"), std::string::npos) << Drop();
  EXPECT_TRUE(fs::is_empty(racine + "/dehors"));
  // Without the tree the file goes to the target itself, where no link is on the way.
  fiche->Reproduire->SetChecked(false);
  // The same file, the same dialog: only the way to the target has changed, which shows that the
  // refusal came from the link and not from the file.
  Lacher(std::vector<std::string>{sauvegarde + "/docs/neuf/x.txt"});
  EXPECT_EQ(testenv::ReadFile(source + "/x.txt"), "x");
}

TEST_F(Isole, ATargetPathLongerThanThePlatformAllowsIsAnError) {
  testenv::WriteFile(sauvegarde + "/a.txt", "a");
  Ouvrir();
  // 4100 characters for the folder alone, above the 4096 of PATH_MAX on Linux, so the limit is
  // passed before the file's name is added.
  std::string longue = racine + "/" + std::string(4100, 'd');
  fiche->Destination->SetText(longue);
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/a.txt"});
  EXPECT_NE(Drop().find("Erreur : " + sauvegarde + "/a.txt\n"), std::string::npos) << Drop();
  EXPECT_EQ(boites.vu.size(), 1u);
}

// ---------------------------------------------------------------- with the operations

TEST_F(Isole, WhileAnOperationRunsADropIsRefusedAndTheItemIsUnavailable) {
  testenv::WriteFile(sauvegarde + "/a.txt", "a");
  Ouvrir();
  // No thread is started: the cursor alone makes the program take an operation as running, and
  // EtatCommandes then brings the menu items in line with it.
  Screen->SetCursor(crAppStart);  // what a launch does first
  form->EtatCommandes();
  EXPECT_FALSE(form->Restaurerisol1->Enabled());
  for (bool francais : {true, false}) {
    Francais = francais;
    // A new recorder for each language, so that the count of one box holds in both rounds.
    Boites boites;
    std::string avant = Pane();
    Lacher(std::vector<std::string>{sauvegarde + "/a.txt"});
    // Not even the heading is written: the refusal comes before anything is sent to the pane,
    // which may belong to the running operation.
    EXPECT_EQ(Pane(), avant);
    ASSERT_EQ(boites.vu.size(), 1u);
    EXPECT_EQ(boites.vu[0].texte, francais ? "Une opération est en cours : rien n'a été restauré"
                                           : "An operation is running: nothing was restored");
    EXPECT_EQ(boites.vu[0].titre, francais ? "Restaurations isolées" : "Isolate restore");
  }
  EXPECT_FALSE(testenv::Exists(source + "/a.txt"));
  // Nor is the dialog opened on another set meanwhile.
  fiche->Source->SetText("");
  form->Restaurerisol1Click(nullptr);
  EXPECT_EQ(fiche->Source->Text(), "");
  Screen->SetCursor(crDefault);
  form->EtatCommandes();
  EXPECT_TRUE(form->Restaurerisol1->Enabled());
}

TEST_F(Isole, NoOperationStartsWhileADropIsRestored) {
  testenv::WriteFile(racine + "/ailleurs.txt", "x");
  testenv::WriteFile(sauvegarde + "/a.txt", "a");
  Ouvrir();
  HANDLE avant = HandleBatch;
  bool pendant = false;
  // The box of the file outside the backup waits for its answer: the window is live.
  Boites boites([&] {
    pendant = RestaurationIsoleeEnCours();
    // Tries to launch a backup and then a restore from within the drop, while its box is still
    // open. Both must be turned away, or they would work on the same folders as the drop.
    form->Sauvegarder->Click();
    form->ListBox->SetItemIndex(0);
    form->RestaurerSeulClick(nullptr);
  });
  // The outside file comes first, so that its box opens while a.txt is still to be restored; that
  // a.txt arrives shows that the drop went on after the attempts.
  Lacher(std::vector<std::string>{racine + "/ailleurs.txt", sauvegarde + "/a.txt"});
  EXPECT_TRUE(pendant);
  EXPECT_FALSE(RestaurationIsoleeEnCours());
  // An unchanged handle shows that no batch thread was launched, even one that has already ended.
  EXPECT_EQ(HandleBatch, avant);
  EXPECT_FALSE(form->OperationEnCours());
  EXPECT_TRUE(testenv::Exists(source + "/a.txt"));
}

// ---------------------------------------------------------------- the dialog

TEST_F(Isole, TheItemNeedsASelectionAndOpensOnTheSetsFoldersExpanded) {
  setenv("TARNOVA_ISOLE", racine.c_str(), 1);
  // The set keeps the variable in its paths; only the dialog shows them expanded, here to racine
  // followed by /source and /sauvegarde.
  auto* set = new Set("Variables", "%TARNOVA_ISOLE%/source", "%TARNOVA_ISOLE%/sauvegarde");
  form->ListBox->Items->AddObject(set->GetNom(), set);
  // No selection: the item must do nothing rather than open the dialog on no set.
  form->ListBox->SetItemIndex(-1);
  form->Restaurerisol1->Click();
  EXPECT_FALSE(fiche->Visible());
  form->ListBox->SetItemIndex(0);
  form->Restaurerisol1->Click();
  EXPECT_TRUE(fiche->Visible());
  EXPECT_EQ(fiche->Source->Text(), sauvegarde);
  EXPECT_EQ(fiche->Destination->Text(), source);
  EXPECT_FALSE(fiche->Source->Enabled());
}

TEST_F(Isole, EnglishRecaptionsTheDialogAndItsMessages) {
  EXPECT_EQ(fiche->Caption(), "Restaurations isolées");
  EXPECT_EQ(fiche->Reproduire->Caption(), "Reproduire l'arborescence");
  EXPECT_EQ(fiche->Cible->Hint(), "Larguer les fichier ici");
  // The command belongs to the main window, yet it must also reach the dialog, which already
  // exists but has not been shown.
  form->English1Click(nullptr);
  const std::vector<std::pair<std::string, std::string>> textes = {
      {fiche->Caption(), "Isolate restore"},
      {fiche->LabelSauvegarde->Caption(), "Backup"},
      {fiche->Label2->Caption(), "Destination ="},
      {fiche->Explorer->Caption(), "Explorer"},
      {fiche->Parcourir->Caption(), "Browse"},
      {fiche->Reproduire->Caption(), "Recreate the tree"},
      {fiche->Reproduire->Hint(), "Uncheck to copy at the root"},
      {fiche->StaticText1->Caption(), "Drag the file to restore"},
      {fiche->StaticText2->Caption(), "from the explorer"},
      {fiche->StaticText3->Caption(), "and drop it on the target"},
      {fiche->Cible->Hint(), "Drop it here"},
      {form->Restaurerisol1->Caption(), "Isolate restore"},
  };
  for (const auto& [vu, attendu] : textes) EXPECT_EQ(vu, attendu);

  testenv::WriteFile(sauvegarde + "/a.txt", "a");
  Ouvrir(&(new Set("Compressé", source, sauvegarde))->Compresse());
  Boites boites;
  Lacher(std::vector<std::string>{sauvegarde + "/a.txt"});
  EXPECT_NE(Drop().find("Error : " + sauvegarde + "/a.txt\n"), std::string::npos) << Pane();
  EXPECT_EQ(Drop().find("Finished"), std::string::npos) << Pane();
  ASSERT_EQ(boites.vu.size(), 1u);
  EXPECT_EQ(boites.vu[0].titre, "Check the results");

  // Adds a second set on the same folders, not compressed this time, so the plain file that has
  // just failed is now restored and the English closing line can be checked.
  Ouvrir();
  Lacher(std::vector<std::string>{sauvegarde + "/a.txt"});
  EXPECT_EQ(Drop(), "isolate restore\n" + sauvegarde + "/a.txt->" + source + "/a.txt\nFinished\n");
}

TEST_F(Isole, ExplorerOpensTheBackupFolderAndSaysWhenItCannot) {
  std::string record = racine + "/ouvert.txt";
  std::string outil = racine + "/outil.sh";
  // Stands in for the desktop's file manager: it adds its arguments to a file, so the test can
  // read which folder it was asked to open.
  testenv::WriteFile(outil, "#!/bin/sh\necho \"$@\" >> '" + record + "'\n");
  chmod(outil.c_str(), 0700);
  setenv("TARNOVA_OPEN_COMMAND", outil.c_str(), 1);
  Ouvrir();
  fiche->Explorer->Click();
  // The command runs as a separate process, so its record may come after Click has returned.
  EXPECT_TRUE(ServeUntil([&] { return !testenv::ReadFile(record).empty(); }));
  EXPECT_EQ(testenv::ReadFile(record), sauvegarde + "\n");
  // The button reads the field at the time of the click. For a folder that doesn't exist the
  // message is in the pane as soon as Click returns, without waiting.
  fiche->Source->SetText(racine + "/absent");
  fiche->Explorer->Click();
  EXPECT_NE(Pane().find("Impossible d'ouvrir " + racine + "/absent\n"), std::string::npos) << Pane();
}

}  // namespace
