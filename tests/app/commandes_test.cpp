#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/MenuItem.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Screen.h"
#include "platform/win32/Threads.h"
#include "sets/Definition.h"
#include "sets/Lstconf.h"
#include "sets/Param.h"
#include "tests/app/AppSupport.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/Reglable.h"
#include "tests/common/TestEnv.h"

namespace {

// Everything a configuration holds, one line per field, for comparing two of them.
std::string Description(const TListBox* liste) {
  std::ostringstream out;
  out << "journaux " << int(JournalConfig) << " " << int(JournalRtfConfig) << "\n";
  for (int i = 0; i < liste->Count(); ++i) {
    auto s = Champs(static_cast<TDefinition*>(liste->Items->Objects(i)));
    // The item's text is written as well as the set's own fields, because the two are stored apart
    // and can differ until OK is pressed.
    out << "[" << liste->Items->Get(i) << "]\n";
    for (const std::string& t : s->Textes()) out << t << "\n";
    for (int b : s->Octets()) out << b << " ";
    out << "\n";
  }
  return out.str();
}

using appsupport::ServeUntil;

struct Commandes : ::testing::Test {
  std::string dir = testenv::MakeDir("cwd");
  TDialMain* form = nullptr;

  void SetUp() override {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Francais = true;
    SetParamsForTesting({});
    form = new TDialMain(Application);
    DialMainFiche = form;
    ParamFiche = new TParamFiche(Application);
    // The lambda captures the fixture rather than the window, so form is looked up at each OK and
    // a test may replace the window without connecting the dialog again.
    ParamFiche->AppliquerParametres = [this] { form->AppliquerParametres(); };
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete ParamFiche;
    ParamFiche = nullptr;
    // The sets are freed while the list box that holds them still exists; after the window is
    // deleted there would be no list left to walk.
    ViderDefinitions();
    form->Modifie = false;
    delete form;
    DialMainFiche = nullptr;
    Francais = true;
  }

  TListBox* Liste() const { return form->ListBox; }
  TObject* Objet(int i) const { return Liste()->Items->Objects(i); }
  std::unique_ptr<const Reglable> SetA(int i) const { return Champs(static_cast<TDefinition*>(Objet(i))); }
  std::vector<std::string> Noms() const {
    std::vector<std::string> n;
    for (int i = 0; i < Liste()->Count(); ++i) n.push_back(Liste()->Items->Get(i));
    return n;
  }
  // Appends sets named after names, each with its own options.
  void Remplir(const std::vector<std::string>& noms) {
    int k = 0;
    for (const std::string& nom : noms) {
      auto* s = new Reglable;
      s->Nom = nom;
      s->Source = "/src/" + nom;
      // The pattern makes neighbouring sets differ, so a wrong copy or a swapped pair shows in
      // Octets. The first four values are 0 1 1 0 for the first set, 1 1 0 1 for the second and 0
      // 1 1 2 for the third; the whole pattern repeats after six sets.
      s->Octets({k % 2, 1, (k + 1) % 2, k % 3, 1, 0, 1, k % 2, 1, 0, 1});
      ++k;
      Liste()->Items->AddObject(nom, s);
    }
  }
  // The paths of the recent items, most recent first.
  std::vector<std::string> Recents() const {
    std::vector<std::string> r;
    // The recent items have no list of their own here: they are whatever stands after
    // FichierSeparateur in its menu and before N1. When N1 follows directly, the result is empty.
    TMenuItem* menu = form->FichierSeparateur->Parent();
    for (int k = form->FichierSeparateur->MenuIndex() + 1; k < menu->Count() && menu->Items(k) != form->N1; ++k)
      r.push_back(menu->Items(k)->Caption());
    return r;
  }
  // Index 0 is the item right after FichierSeparateur, as in Recents(). The index must be below
  // the number of recent items, since the items that follow them belong to the same menu.
  TMenuItem* Recent(int i) const {
    return form->FichierSeparateur->Parent()->Items(form->FichierSeparateur->MenuIndex() + 1 + i);
  }
  // The set written to path, as a new list holds it after reading.
  std::string Relu(const std::string& path) {
    std::string avant = Description(Liste());
    TListBox autre(nullptr);
    // LireConfiguration fills the registered list, so a temporary one takes the window's place. It
    // must be emptied before the window's list is registered again; in the other order
    // ViderDefinitions would free the window's sets. Comparing the description from before with
    // the one after shows that the reading left them alone.
    InitListeDefinitions(&autre);
    LireConfiguration(path);
    std::string relu = Description(&autre);
    ViderDefinitions();
    InitListeDefinitions(Liste());
    EXPECT_EQ(Description(Liste()), avant);
    return relu;
  }
};

// ---------------------------------------------------------------- the list

TEST_F(Commandes, AMouseDownSelectsTheItemUnderItOnly) {
  Remplir({"Un", "Deux", "Trois"});
  Liste()->SetItemIndex(0);
  int l, t, w, h;
  Liste()->ItemRect(2, l, t, w, h);
  // The first point lies in the middle of the third row. The second is five row heights further
  // down, where a list of three has nothing, and the selection must stay rather than be cleared.
  form->ListBoxMouseDown(Liste(), mbRight, 0, l + 2, t + h / 2);
  EXPECT_EQ(Liste()->ItemIndex(), 2);
  form->ListBoxMouseDown(Liste(), mbRight, 0, l + 2, t + 5 * h);  // below the last item
  EXPECT_EQ(Liste()->ItemIndex(), 2);
}

TEST_F(Commandes, AddWithoutSelectionAppendsADefaultSetAndOpensTheDialogOnIt) {
  Remplir({"Un"});
  Liste()->SetItemIndex(-1);
  // English shows that the label and the name are separate: the item gets the translated text,
  // while the set and the dialog keep the French default.
  Francais = false;
  form->AjouterSetClick(nullptr);
  ASSERT_EQ(Liste()->Count(), 2);
  EXPECT_EQ(Liste()->ItemIndex(), 1);
  EXPECT_EQ(Liste()->Items->Get(1), "New backup");
  TDefinition defaut;
  EXPECT_EQ(SetA(1)->Textes(), Champs(&defaut)->Textes());  // its own name stays the default
  EXPECT_EQ(SetA(1)->Octets(), Champs(&defaut)->Octets());
  EXPECT_TRUE(form->Modifie);
  EXPECT_TRUE(ParamFiche->Visible());
  EXPECT_EQ(ParamFiche->Nom->Text(), "Nouvelle sauvegarde");

  // OK names the item after what the dialog shows.
  ParamFiche->Nom->SetText("Photos");
  ParamFiche->Ok->Click();
  EXPECT_EQ(Liste()->Items->Get(1), "Photos");
  EXPECT_FALSE(ParamFiche->Visible());
}

TEST_F(Commandes, ANewSetsFoldersAreTheTemporaryFolderAndCreerMakesNoOtherFolder) {
  const std::string temp = std::getenv("TEMP");
  form->FichierNouveau->Click();
  ASSERT_TRUE(ParamFiche->Visible());
  EXPECT_EQ(ParamFiche->Source->Text(), temp);
  EXPECT_EQ(ParamFiche->Destination->Text(), temp);
  auto seen = modal::AnswerMessage();
  ParamFiche->Creer->Click();
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->title, "Répertoire créé");
  EXPECT_EQ(seen->text, temp);
  EXPECT_FALSE(testenv::Exists(dir + "/c:\\temp")) << "no folder of the original's name";
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing is made in the current folder";
  form->Modifie = false;
}

TEST_F(Commandes, AddWithASelectionAppendsACopyOfIt) {
  Remplir({"Un", "Deux", "Trois", "Quatre", "Cinq"});
  // With the second of five selected, the copy must land at the end, index 5, and not beside its
  // model. Equal options on two different objects prove a real copy; with a shared one, editing
  // either entry would change both.
  Liste()->SetItemIndex(1);
  form->AjouterSetClick(nullptr);
  ASSERT_EQ(Liste()->Count(), 6);
  EXPECT_EQ(Liste()->ItemIndex(), 5);
  EXPECT_EQ(Liste()->Items->Get(5), "Nouvelle sauvegarde");
  EXPECT_EQ(SetA(5)->Nom, "Nouvelle sauvegarde");
  EXPECT_EQ(SetA(5)->Source, "/src/Deux");
  EXPECT_EQ(SetA(5)->Octets(), SetA(1)->Octets());
  EXPECT_NE(Objet(5), Objet(1));
  EXPECT_EQ(ParamFiche->Source->Text(), "/src/Deux");
}

TEST_F(Commandes, DeleteRemovesTheSelectedSetOrNothing) {
  Remplir({"Un", "Deux", "Trois"});
  Liste()->SetItemIndex(-1);
  form->SupprimerSetClick(nullptr);
  EXPECT_EQ(Liste()->Count(), 3);
  // A refused delete must leave Modifie alone too, or an untouched configuration would count as
  // changed.
  EXPECT_FALSE(form->Modifie);
  Liste()->SetItemIndex(1);
  form->SupprimerSetClick(nullptr);
  EXPECT_EQ(Noms(), (std::vector<std::string>{"Un", "Trois"}));
  EXPECT_TRUE(form->Modifie);
}

TEST_F(Commandes, MovesStopAtTheEndsOfTheList) {
  struct Cas {
    int selection;
    bool monter;
    std::vector<std::string> noms;
    int apres;
    bool modifie;
  };
  // Each row gives the selection, the direction (true is up), then the expected names, selection
  // and Modifie. In {2, true}, "Trois" goes from index 2 to 1 and the selection follows it. {1,
  // false} reaches the same order from the other side, with "Deux" selected at 2.
  const Cas cas[] = {
      {0, true, {"Un", "Deux", "Trois"}, 0, false},    {2, false, {"Un", "Deux", "Trois"}, 2, false},
      {-1, false, {"Un", "Deux", "Trois"}, -1, false}, {-1, true, {"Un", "Deux", "Trois"}, -1, false},
      {2, true, {"Un", "Trois", "Deux"}, 1, true},     {1, false, {"Un", "Trois", "Deux"}, 2, true},
  };
  for (const Cas& c : cas) {
    // Every case starts again from the same three sets and a cleared Modifie, so no row depends on
    // the one before it.
    ViderDefinitions();
    Remplir({"Un", "Deux", "Trois"});
    form->Modifie = false;
    Liste()->SetItemIndex(c.selection);
    if (c.monter)
      form->Monter1Click(nullptr);
    else
      form->Descendre1Click(nullptr);
    EXPECT_EQ(Noms(), c.noms) << c.selection << c.monter;
    EXPECT_EQ(Liste()->ItemIndex(), c.apres);
    EXPECT_EQ(form->Modifie, c.modifie);
  }
}

TEST_F(Commandes, TwoMovesDownTakeTheFirstSetToTheEnd) {
  Remplir({"Un", "Deux", "Trois"});
  TObject* un = Objet(0);
  Liste()->SetItemIndex(0);
  form->Descendre1->Click();
  // The second move needs the selection to have followed the set. Had it stayed at 0, "Deux" would
  // now move down and the list would be back at Un, Deux, Trois.
  form->Descendre1->Click();
  EXPECT_EQ(Noms(), (std::vector<std::string>{"Deux", "Trois", "Un"}));
  EXPECT_EQ(Objet(2), un);  // the object travels with its text
  EXPECT_EQ(Liste()->ItemIndex(), 2);
  EXPECT_TRUE(form->Modifie);
}

// Ok stores into the set the dialog was filled from: selecting another set to look at
// it must not turn that one into a copy.
TEST_F(Commandes, OkStoresIntoTheSetTheDialogWasOpenedOn) {
  Remplir({"Un", "Deux"});
  Liste()->SetItemIndex(0);
  form->ModifierSetClick(nullptr);
  ASSERT_TRUE(ParamFiche->Visible());
  EXPECT_EQ(ParamFiche->Nom->Text(), "Un");
  const std::string deux = Description(Liste()).substr(Description(Liste()).find("[Deux]"));
  ParamFiche->Nom->SetText("Renommé");
  ParamFiche->CheckBoxReduit->SetChecked(true);
  Liste()->SetItemIndex(1);
  ParamFiche->Ok->Click();
  EXPECT_EQ(Noms(), (std::vector<std::string>{"Renommé", "Deux"}));
  EXPECT_EQ(SetA(0)->Source, "/src/Un");
  EXPECT_EQ(SetA(0)->Reduit, 1);
  EXPECT_EQ(Description(Liste()).substr(Description(Liste()).find("[Deux]")), deux);
  EXPECT_TRUE(form->Modifie);

  // With no set selected any more, the set it was opened on still takes it.
  form->Modifie = false;
  Liste()->SetItemIndex(1);
  form->ModifierSetClick(nullptr);
  ParamFiche->Nom->SetText("Autre");
  Liste()->SetItemIndex(-1);
  ParamFiche->Ok->Click();
  EXPECT_EQ(Noms(), (std::vector<std::string>{"Renommé", "Autre"}));
  EXPECT_TRUE(form->Modifie);
}

TEST_F(Commandes, OkAfterItsSetWasDeletedStoresNothing) {
  Remplir({"Un", "Deux"});
  Liste()->SetItemIndex(0);
  form->ModifierSetClick(nullptr);
  ParamFiche->Nom->SetText("Autre");
  form->SupprimerSetClick(nullptr);
  form->Modifie = false;
  std::string avant = Description(Liste());
  Liste()->SetItemIndex(0);
  ParamFiche->Ok->Click();
  EXPECT_EQ(Description(Liste()), avant);
  EXPECT_FALSE(form->Modifie);
  EXPECT_FALSE(ParamFiche->Visible());
}

// A field the user left alone keeps its bytes: the format holds 8-bit text as it
// stands, and a folder named in Latin-1 is no other folder once saved again.
TEST_F(Commandes, OkWithoutAChangeKeepsTheBytesOfEveryText) {
  auto* s = new Reglable;
  s->Nom = "Sauvegarde \xe9t\xe9";
  s->Source = "/src/caf\xe9";
  s->Destination = "/d\xe9st";
  s->Inclus = "*.\xe9";
  s->Exclus = "\xff";
  s->RepertoiresExclus = "/src/caf\xe9/tmp";
  Liste()->Items->AddObject(s->Nom, s);
  const std::string avant = Description(Liste());
  Liste()->SetItemIndex(0);
  form->ModifierSetClick(nullptr);
  ParamFiche->Ok->Click();
  EXPECT_EQ(Description(Liste()), avant);

  // A text typed in the dialog is stored as UTF-8; the others still keep theirs.
  form->ModifierSetClick(nullptr);
  ParamFiche->Destination->SetText("/d\xc3\xa9st");
  ParamFiche->Ok->Click();
  EXPECT_EQ(SetA(0)->Destination, "/d\xc3\xa9st");
  EXPECT_EQ(SetA(0)->Source, "/src/caf\xe9");
  EXPECT_EQ(SetA(0)->Nom, "Sauvegarde \xe9t\xe9");
}

TEST_F(Commandes, ModifyWithoutSelectionShowsNothingAndAnOpenDialogIsRefilled) {
  Remplir({"Un", "Deux"});
  Liste()->SetItemIndex(-1);
  form->ModifierSetClick(nullptr);
  EXPECT_FALSE(ParamFiche->Visible());
  Liste()->SetItemIndex(0);
  form->ModifierSet->Click();
  // The dialog is still open on "Un" here. The second click has to load "Deux" into it, and since
  // filling the dialog stores nothing, Modifie stays false.
  Liste()->SetItemIndex(1);
  form->ModifierSet->Click();
  EXPECT_TRUE(ParamFiche->Visible());
  EXPECT_EQ(ParamFiche->Nom->Text(), "Deux");
  EXPECT_FALSE(form->Modifie);
}

// ---------------------------------------------------------------- files

TEST_F(Commandes, NewThenSaveAsksForAFileThenSaveWritesThere) {
  Remplir({"Un", "Deux"});
  // A name left from an earlier file must be forgotten by the new configuration; otherwise the
  // next save would write over that file without asking.
  form->FichierConfig = "/ailleurs.tnv";
  form->FichierNouveau->Click();
  ASSERT_EQ(Liste()->Count(), 1);
  TDefinition defaut;
  EXPECT_EQ(SetA(0)->Octets(), Champs(&defaut)->Octets());
  EXPECT_EQ(form->FichierConfig, "");
  EXPECT_TRUE(form->Modifie);
  EXPECT_EQ(form->Caption(), "Tarnova - Nouveau");
  ParamFiche->Close();

  // Save with no file name runs save as; cancelled, nothing changes.
  auto annule = modal::Cancel();
  form->FichierEnregistrer->Click();
  EXPECT_TRUE(annule->shown);
  EXPECT_TRUE(form->Modifie);
  EXPECT_EQ(form->FichierConfig, "");
  EXPECT_TRUE(Recents().empty());

  // The name chosen in the dialog has no extension while the expected file ends in .tnv, so the
  // save has to add it, and the recent item and the caption must show the completed name.
  std::string path = dir + "/neuf.tnv";
  auto choisi = modal::ChooseFile(dir + "/neuf");
  form->FichierEnregistrer->Click();
  EXPECT_EQ(choisi->title, "Enregistrer la configuration sous...");
  EXPECT_EQ(form->FichierConfig, path);
  EXPECT_FALSE(form->Modifie);
  EXPECT_EQ(Recents(), (std::vector<std::string>{path}));
  EXPECT_EQ(form->Caption(), "Tarnova - " + path);
  EXPECT_EQ(Relu(path), Description(Liste()));

  // A later save writes to the same file without asking.
  Liste()->SetItemIndex(0);
  // Adding a copy of the first set makes the list differ from what is already in the file, so the
  // second comparison can only hold if the file was written again.
  form->AjouterSetClick(nullptr);
  ParamFiche->Close();
  form->FichierEnregistrer->Click();
  EXPECT_FALSE(form->Modifie);
  EXPECT_EQ(Relu(path), Description(Liste()));
  EXPECT_EQ(form->Caption(), "Tarnova - " + path);
}

// A save that failed says why, with the path, and leaves the window changed; a close
// whose save failed does not close.
TEST_F(Commandes, AFailedSaveSaysWhyAndKeepsTheEdits) {
  Remplir({"Un"});
  const std::string lecture = dir + "/lecture.tnv";
  EcrireConfiguration(lecture);
  ASSERT_EQ(chmod(lecture.c_str(), 0444), 0);
  const std::string avant = testenv::ReadFile(lecture);
  struct Cas {
    std::string path;
    std::string reason;
  } cas[] = {{lecture, "accès refusé"}, {dir + "/parti/c.tnv", "non trouvé"}};
  for (const Cas& c : cas) {
    form->FichierConfig = c.path;
    form->Modifie = true;
    auto message = modal::AnswerMessage();
    form->FichierEnregistrer->Click();
    EXPECT_TRUE(message->shown) << c.path;
    EXPECT_EQ(message->title, "Enregistrement impossible");
    EXPECT_EQ(message->icon, QMessageBox::Critical);
    EXPECT_EQ(message->text, "La configuration n'a pas été enregistrée dans " + c.path + "\n" + c.reason);
    EXPECT_TRUE(form->Modifie);
  }
  EXPECT_EQ(testenv::ReadFile(lecture), avant);

  // Quitter, "Oui", and the save fails: the window stays, with its edits.
  form->FichierConfig = lecture;
  auto question = modal::AnswerMessage(QMessageBox::Yes);
  QTimer::singleShot(0, [] { modal::AnswerMessage(); });
  form->FichierQuitter->Click();
  EXPECT_TRUE(question->shown);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->Modifie);

  // A text the file cannot keep: nothing is written, and the box names set and field.
  const std::string bon = dir + "/bon.tnv";
  EcrireConfiguration(bon);
  const std::string garde = testenv::ReadFile(bon);
  Liste()->SetItemIndex(0);
  form->ModifierSetClick(nullptr);
  ParamFiche->Source->SetText("/" + std::string(1118, 's'));
  ParamFiche->Ok->Click();
  form->FichierConfig = bon;
  auto message = modal::AnswerMessage();
  form->FichierEnregistrer->Click();
  EXPECT_EQ(message->text, "La configuration n'a pas été enregistrée dans " + bon +
                               "\nsauvegarde 1 « Un », source : plus de 1021 caractères");
  EXPECT_EQ(testenv::ReadFile(bon), garde);
  EXPECT_TRUE(form->Modifie);
}

// Save As names a file (caption, recent list, the file in use) only once it holds the
// configuration; a name in a folder that does not exist is refused by the dialog.
TEST_F(Commandes, SaveAsNamesTheFileOnlyOnceItIsWritten) {
  Remplir({"Un"});
  form->FichierConfig = "";
  form->Modifie = true;
  const std::string caption = form->Caption();
  const std::string nulle = dir + "/nulle/part.tnv";
  modal::ChooseFile(nulle);
  auto refus = modal::AnswerMessage();
  form->FichierEnregistrerSous->Click();
  EXPECT_TRUE(refus->shown);
  EXPECT_NE(refus->text.find(dir + "/nulle"), std::string::npos) << refus->text;
  EXPECT_FALSE(testenv::Exists(nulle));

  const std::string lecture = dir + "/lecture.tnv";
  testenv::WriteFile(lecture, "x");
  ASSERT_EQ(chmod(lecture.c_str(), 0444), 0);
  modal::ChooseFile(lecture);
  auto remplacer = modal::AnswerMessage(QMessageBox::Yes);
  QTimer::singleShot(0, [] { modal::AnswerMessage(); });
  form->FichierEnregistrerSous->Click();
  EXPECT_TRUE(remplacer->shown);
  EXPECT_EQ(testenv::ReadFile(lecture), "x");
  EXPECT_EQ(form->FichierConfig, "");
  EXPECT_TRUE(Recents().empty());
  EXPECT_EQ(form->Caption(), caption);
  EXPECT_TRUE(form->Modifie);
}

TEST_F(Commandes, SaveAsOverAnExistingFileAsksFirst) {
  Remplir({"Un"});
  std::string path = dir + "/vieux.tnv";
  testenv::WriteFile(path, "ancien");
  form->Modifie = true;
  modal::ChooseFile(path);
  auto question = modal::AnswerMessage(QMessageBox::No);
  // A zero timer fires when an event loop next turns, here inside the command's own dialogs. The
  // cancel is thus set up after the two answers above instead of together with them.
  QTimer::singleShot(0, [] { modal::Cancel(); });
  form->FichierEnregistrerSous->Click();
  EXPECT_TRUE(question->shown);
  EXPECT_EQ(testenv::ReadFile(path), "ancien");
  EXPECT_TRUE(form->Modifie);
  EXPECT_EQ(form->FichierConfig, "");
}

TEST_F(Commandes, OpenReplacesTheListOrLeavesItWhenCancelled) {
  Remplir({"A", "B"});
  std::string path = dir + "/deux.tnv";
  // The file is written from the window's own list, which is then emptied and refilled. The names
  // "A" and "B" can come back only by reading the file.
  EcrireConfiguration(path);
  ViderDefinitions();
  Remplir({"Ancien"});
  form->Modifie = true;

  auto annule = modal::Cancel();
  form->FichierOuvrir->Click();
  EXPECT_EQ(annule->title, "Lire la configuration sous ...");
  EXPECT_EQ(Noms(), (std::vector<std::string>{"Ancien"}));
  EXPECT_TRUE(form->Modifie);

  modal::ChooseFile(path);
  form->FichierOuvrir->Click();
  EXPECT_EQ(Noms(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(form->FichierConfig, path);
  EXPECT_FALSE(form->Modifie);
  EXPECT_EQ(Recents(), (std::vector<std::string>{path}));
  EXPECT_EQ(form->Caption(), "Tarnova - " + path);
}

// A file that is no whole configuration, opened through Ouvrir or a recent item, is
// refused with a box: the configuration in use stays, with its file and its changes,
// and the file is not remembered.
TEST_F(Commandes, AFileThatIsNoConfigurationIsRefusedAndTheOpenOneKept) {
  Remplir({"A"});
  std::string bon = dir + "/bon.tnv";
  EcrireConfiguration(bon);
  ViderDefinitions();
  std::string notes = dir + "/notes.tnv", coupe = dir + "/coupe.tnv";
  testenv::WriteFile(notes, "des notes\nqui ne sont pas une configuration\n");
  testenv::WriteFile(coupe, testenv::ReadFile(bon).substr(0, 40));
  form->Historique->Ajouter(coupe);
  form->Historique->Ajouter(bon);
  ASSERT_TRUE(form->OuvreConfiguration(bon));
  Remplir({"Ajouté"});
  form->Modifie = true;
  const std::string avant = Description(Liste());

  modal::ChooseFile(notes);
  auto message = modal::AnswerMessage();
  form->FichierOuvrir->Click();
  EXPECT_TRUE(message->shown);
  EXPECT_EQ(message->title, "Configuration illisible");
  EXPECT_EQ(message->icon, QMessageBox::Warning);
  EXPECT_EQ(message->text, "Ce fichier n'est pas une configuration lisible : " + notes +
                               "\nce n'est pas une configuration\nLa configuration en cours est gardée.");
  EXPECT_EQ(Description(Liste()), avant);
  EXPECT_EQ(form->FichierConfig, bon);
  EXPECT_TRUE(form->Modifie);
  EXPECT_EQ(Recents(), (std::vector<std::string>{bon, coupe}));
  EXPECT_EQ(form->Caption(), "Tarnova - " + bon);

  message = modal::AnswerMessage();
  Recent(1)->Click();
  EXPECT_TRUE(message->shown);
  EXPECT_NE(message->text.find("sauvegarde 1 sur 1, destination : coupé par la fin du fichier"), std::string::npos)
      << message->text;
  EXPECT_EQ(Description(Liste()), avant);
  EXPECT_EQ(form->FichierConfig, bon);
  EXPECT_EQ(Recents(), (std::vector<std::string>{bon, coupe}));

  // So a save goes on writing the configuration in use, never over the refused file.
  form->FichierEnregistrer->Click();
  EXPECT_EQ(testenv::ReadFile(notes), "des notes\nqui ne sont pas une configuration\n");
  EXPECT_EQ(Relu(bon), avant);
}

// A path holding "&" shows as it is in the menu, not as a mnemonic, and opens.
TEST_F(Commandes, ARecentPathWithAnAmpersandShowsAsItIs) {
  Remplir({"P"});
  std::string path = dir + "/Photos & Vidéos.tnv";
  EcrireConfiguration(path);
  ViderDefinitions();
  form->Historique->Ajouter(path);
  EXPECT_EQ(Recent(0)->Action()->text().toStdString(), dir + "/Photos && Vidéos.tnv");
  EXPECT_EQ(Recents(), (std::vector<std::string>{path}));
  Recent(0)->Click();
  EXPECT_EQ(Noms(), (std::vector<std::string>{"P"}));
  EXPECT_EQ(form->FichierConfig, path);
}

TEST_F(Commandes, ARecentItemOpensItsFileOrSaysItIsMissing) {
  Remplir({"A"});
  std::string a = dir + "/a.tnv", b = dir + "/b.tnv";
  EcrireConfiguration(a);
  ViderDefinitions();
  Remplir({"B1", "B2"});
  EcrireConfiguration(b);
  // The last one added comes first: a is Recent(0) and b is Recent(1). A failed opening must keep
  // that order, whereas the successful one further down moves b to the front.
  form->Historique->Ajouter(b);
  form->Historique->Ajouter(a);
  form->FichierConfig = a;
  form->Modifie = true;

  // The anchor itself does nothing.
  form->FichierSeparateurClick(form->FichierSeparateur);
  EXPECT_EQ(Noms(), (std::vector<std::string>{"B1", "B2"}));

  std::remove(b.c_str());
  std::string avant = Description(Liste());
  auto message = modal::AnswerMessage();
  Recent(1)->Click();
  EXPECT_TRUE(message->shown);
  EXPECT_EQ(message->text, "Fichier de configuration introuvable");
  EXPECT_EQ(message->title, "Attention");
  EXPECT_EQ(message->icon, QMessageBox::Warning);
  EXPECT_EQ(Description(Liste()), avant);
  EXPECT_EQ(form->FichierConfig, a);
  EXPECT_TRUE(form->Modifie);
  EXPECT_EQ(Recents(), (std::vector<std::string>{a, b}));

  Francais = false;
  message = modal::AnswerMessage();
  Recent(1)->Click();
  EXPECT_EQ(message->text, "configuration file not found");
  EXPECT_EQ(message->title, "Warning");

  // The list still holds B1 and B2 after the failed attempts, so this writes the missing file back
  // with its former content. The list is then changed, to make the reading visible.
  EcrireConfiguration(b);
  ViderDefinitions();
  Remplir({"Autre"});
  Recent(1)->Click();
  EXPECT_EQ(Noms(), (std::vector<std::string>{"B1", "B2"}));
  EXPECT_EQ(form->FichierConfig, b);
  EXPECT_FALSE(form->Modifie);
  EXPECT_EQ(Recents(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(form->Caption(), "Tarnova - " + b);
}

TEST_F(Commandes, ARecentItemStoredByAnEarlierRunOpensItsFile) {
  Remplir({"Gardé"});
  std::string path = dir + "/garde.tnv";
  EcrireConfiguration(path);
  form->Historique->Ajouter(path);
  ViderDefinitions();
  // The next run of the window finds the entry in the registry and loads it.
  delete form;
  form = new TDialMain(Application);
  DialMainFiche = form;
  ASSERT_EQ(Recents(), (std::vector<std::string>{path}));
  ASSERT_EQ(Noms(), (std::vector<std::string>{"Gardé"}));
  // The new window has already loaded the file while being built. Without emptying the list first,
  // the names would be right even if the click did nothing.
  ViderDefinitions();
  Recent(0)->Click();
  EXPECT_EQ(Noms(), (std::vector<std::string>{"Gardé"}));
  EXPECT_EQ(form->FichierConfig, path);
}

TEST_F(Commandes, QuitAsksTheWindowToClose) {
  form->Modifie = false;
  form->FichierQuitter->Click();
  EXPECT_FALSE(form->Visible());
}

// ---------------------------------------------------------------- small controls

TEST_F(Commandes, ForceCopyTogglesItsMark) {
  EXPECT_FALSE(form->Forcercopie1->Checked());
  form->Forcercopie1->Click();
  EXPECT_TRUE(form->Forcercopie1->Checked());
  form->Forcercopie1->Click();
  EXPECT_FALSE(form->Forcercopie1->Checked());
}

TEST_F(Commandes, FreezePrintClearThaw) {
  MainConsole.Print("avant\n");
  form->CheckBoxFreeze->Click();
  ASSERT_TRUE(form->CheckBoxFreeze->Checked());
  // Text printed while frozen is held back, not lost. The clear in between empties what the pane
  // shows but not what is held, so after the thaw "pendant" appears and "avant" does not.
  MainConsole.Print("pendant\n");
  EXPECT_EQ(form->Sortie->Text().find("pendant"), std::string::npos);
  form->SpeedButtonEffacer->Click();
  EXPECT_FALSE(form->SpeedButtonEffacer->Down());
  EXPECT_EQ(form->Sortie->Text().find("avant"), std::string::npos);
  form->CheckBoxFreeze->Click();
  EXPECT_NE(form->Sortie->Text().find("pendant"), std::string::npos) << form->Sortie->Text();
  EXPECT_EQ(form->Sortie->Text().find("avant"), std::string::npos);
}

// ---------------------------------------------------------------- during a run

TEST_F(Commandes, DuringARunTheListAndFileCommandsAreRefusedAndShownUnavailable) {
  Remplir({"Un", "Deux", "Trois"});
  std::string recent = dir + "/r.tnv";
  EcrireConfiguration(recent);
  form->Historique->Ajouter(recent);
  Liste()->SetItemIndex(1);
  form->ModifierSetClick(nullptr);
  // The new name gives AppliquerParametres something to store: if the call below were not refused,
  // "Changé" would turn up in the description.
  ParamFiche->Nom->SetText("Changé");
  form->Modifie = false;
  std::string avant = Description(Liste());

  Screen->SetCursor(crAppStart);  // what a launch does first
  // The cursor alone stands for the run, with no thread started. EtatCommandes has to be called
  // after each change of cursor to bring the menu items and the dialog's OK in line with it.
  form->EtatCommandes();
  for (TMenuItem* item : {form->AjouterSet, form->SupprimerSet, form->Monter1, form->Descendre1, form->FichierNouveau,
                          form->FichierOuvrir, Recent(0)})
    EXPECT_FALSE(item->Enabled()) << item->Caption();
  EXPECT_FALSE(ParamFiche->Ok->Enabled());
  EXPECT_TRUE(form->FichierEnregistrer->Enabled());
  EXPECT_TRUE(form->ModifierSet->Enabled());

  // Calling the handlers directly goes past the Enabled state of the items, so each one has to
  // refuse by itself. Selection, Modifie and file name are compared as well as the sets, since a
  // half-refused command could still touch them.
  form->AjouterSetClick(nullptr);
  form->SupprimerSetClick(nullptr);
  form->Monter1Click(nullptr);
  form->Descendre1Click(nullptr);
  form->AppliquerParametres();
  form->FichierNouveauClick(nullptr);
  auto dialogue = modal::Cancel();  // answers a dialog that must not come
  form->FichierOuvrirClick(nullptr);
  form->FichierSeparateurClick(Recent(0));
  EXPECT_FALSE(dialogue->shown);
  EXPECT_EQ(Description(Liste()), avant);
  EXPECT_EQ(Liste()->ItemIndex(), 1);
  EXPECT_FALSE(form->Modifie);
  EXPECT_EQ(form->FichierConfig, "");

  Screen->SetCursor(crDefault);
  form->EtatCommandes();
  for (TMenuItem* item : {form->AjouterSet, form->SupprimerSet, form->Monter1, form->Descendre1, form->FichierNouveau,
                          form->FichierOuvrir, Recent(0)})
    EXPECT_TRUE(item->Enabled()) << item->Caption();
  EXPECT_TRUE(ParamFiche->Ok->Enabled());
}

TEST_F(Commandes, ARealRunDisablesTheCommandsUntilItEnds) {
  std::string root = testenv::MakeDir("run");
  testenv::WriteFile(root + "/src/a.txt", "a");
  auto* s = new Reglable;
  s->Nom = "Run";
  s->Source = root + "/src";
  s->Destination = root + "/dst";
  ::mkdir((root + "/dst").c_str(), 0777);
  Liste()->Items->AddObject("Run", s);
  form->Sauvegarder->Click();
  // No events have been served since the click, so the launch itself must have disabled the
  // commands before returning.
  EXPECT_TRUE(form->OperationEnCours());
  EXPECT_FALSE(form->AjouterSet->Enabled());
  EXPECT_FALSE(form->FichierOuvrir->Enabled());
  // The end of the operation is not enough to wait for. GetThreadPriority fails once HandleBatch
  // no longer stands for a live thread, and only then can the window be taken down without a batch
  // thread still using it.
  ASSERT_TRUE(ServeUntil(
      [this] { return !form->OperationEnCours() && GetThreadPriority(HandleBatch) == THREAD_PRIORITY_ERROR_RETURN; }));
  EXPECT_TRUE(form->AjouterSet->Enabled());
  EXPECT_TRUE(form->FichierOuvrir->Enabled());
  EXPECT_TRUE(testenv::Exists(root + "/dst/a.txt"));
}

// ---------------------------------------------------------------- through the window only

// The second process of the test below: opens the configuration through the window and
// writes what it holds. It is a case of that process alone, registered only where the
// test below gives it its files.
struct ReopenedInAnotherProcess : Commandes {
  void TestBody() override {
    const char* chemin = std::getenv("TARNOVA_TEST_REOUVRIR");
    modal::ChooseFile(chemin);
    form->FichierOuvrir->Click();
    ASSERT_EQ(form->FichierConfig, chemin);
    testenv::WriteFile(std::getenv("TARNOVA_TEST_DESCRIPTION"), Description(Liste()));
  }
};

const bool ReouvertureInscrite =
    std::getenv("TARNOVA_TEST_REOUVRIR") && std::getenv("TARNOVA_TEST_DESCRIPTION") &&
    ::testing::RegisterTest("Commandes", "ReopenedInAnotherProcess", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> Commandes* { return new ReopenedInAnotherProcess; });

TEST_F(Commandes, ABuiltConfigurationComesBackIdenticalInANewProcess) {
  std::string src = testenv::MakeDir("source"), dst = testenv::MakeDir("destination");
  std::string ex1 = testenv::MakeDir("ex1"), ex2 = testenv::MakeDir("ex2");

  form->FichierNouveau->Click();
  ASSERT_TRUE(ParamFiche->Visible());
  ParamFiche->Nom->SetText("Documents été");
  modal::ChooseFile(src);
  ParamFiche->ParcourirSource->Click();
  modal::ChooseFile(dst);
  ParamFiche->ParcourirDestination->Click();
  ParamFiche->Inclus->SetText("*.doc");
  ParamFiche->Exclus->SetText("*.tmp,*.bak");
  modal::ChooseFile(ex1);
  ParamFiche->ButtonAjouter->Click();
  modal::ChooseFile(ex2);
  ParamFiche->ButtonAjouter->Click();
  ParamFiche->SousRepertoires->Click();
  ParamFiche->Compression->Click();
  ParamFiche->CopierVerifier->Click();
  ParamFiche->RadioGroupDetruire->ClickItem(2);
  ParamFiche->CheckBox1Heure->Click();
  ParamFiche->CheckBoxJournalRtf->Click();
  ParamFiche->Ok->Click();

  form->AjouterSet->Click();  // a copy of the first
  ParamFiche->Nom->SetText("Miroir");
  ParamFiche->RadioGroupType->ClickItem(1);
  ParamFiche->CheckBoxForcer->Click();
  ParamFiche->CheckBoxReduit->Click();
  ParamFiche->CheckBoxDelRestaure->Click();
  ParamFiche->CheckBox2Secondes->Click();
  ParamFiche->ResetReadOnly->Click();
  ParamFiche->Ok->Click();

  Liste()->SetItemIndex(-1);
  form->AjouterSet->Click();  // the defaults
  ParamFiche->Nom->SetText("Troisième");
  ParamFiche->CheckBoxJournal->Click();
  ParamFiche->Ok->Click();
  form->Monter1->Click();

  ASSERT_EQ(Noms(), (std::vector<std::string>{"Documents été", "Troisième", "Miroir"}));
  EXPECT_EQ(SetA(0)->RepertoiresExclus, ex1 + "," + ex2);
  EXPECT_EQ(SetA(2)->Synchronisation, 1);
  EXPECT_EQ(SetA(2)->Detruire, 0);

  std::string path = dir + "/fenetre.tnv";
  modal::ChooseFile(path);
  form->FichierEnregistrerSous->Click();
  ASSERT_FALSE(form->Modifie);

  std::string description = dir + "/relu.txt";
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string commande = "TARNOVA_TEST_REOUVRIR='" + path + "' TARNOVA_TEST_DESCRIPTION='" + description + "' '" +
                         self + "' --gtest_filter=Commandes.ReopenedInAnotherProcess >/dev/null 2>&1";
  ASSERT_EQ(std::system(commande.c_str()), 0);
  EXPECT_EQ(testenv::ReadFile(description), Description(Liste()));
}

}  // namespace
