#include "sets/Param.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <string>

#include "engine/Config.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/TestEnv.h"

namespace {

struct Param : ::testing::Test {
  TParamFiche* fiche = new TParamFiche(nullptr);
  ~Param() override {
    delete fiche;
    // Some tests switch this global to English and leave it so; without the reset, a later test
    // that expects French titles would depend on the run order.
    Francais = true;
  }
};

// Synchronisation (type 1) forces the deletion choice back to 0, whichever of the two groups is
// clicked. With type 0 the choice stands.
TEST_F(Param, SynchronisationNeverDeletesWhicheverGroupMoves) {
  struct Case {
    int type, detruire;            // what is selected first
    int clickType, clickDetruire;  // what the user then clicks (-1: nothing)
    int expectType, expectDetruire;
  };
  const Case cases[] = {
      {0, 2, 1, -1, 1, 0},  // "Toujours", then synchronisation: "Jamais"
      {1, 0, -1, 1, 1, 0},  // synchronisation, then "Confirmer": back to "Jamais"
      {1, 0, -1, 2, 1, 0},  // synchronisation, then "Toujours": back to "Jamais"
      {0, 0, -1, 1, 0, 1},  // a save keeps "Confirmer"
      {1, 0, 0, 2, 0, 2},   // back to a save, then "Toujours" holds
  };
  for (const Case& c : cases) {
    // One dialog serves all the cases, so both groups are set again here to wipe what the previous
    // case left.
    fiche->RadioGroupType->SetItemIndex(c.type);
    fiche->RadioGroupDetruire->SetItemIndex(c.detruire);
    // The type is clicked before the deletion choice, and the last case needs that order: from
    // 1/0, clicking type 0 lifts the restriction, so the click on 2 holds and gives 0/2. Clicked
    // first, the 2 would fall back to 0, as in the third case.
    if (c.clickType >= 0) fiche->RadioGroupType->ClickItem(c.clickType);
    if (c.clickDetruire >= 0) fiche->RadioGroupDetruire->ClickItem(c.clickDetruire);
    EXPECT_EQ(fiche->RadioGroupType->ItemIndex(), c.expectType);
    EXPECT_EQ(fiche->RadioGroupDetruire->ItemIndex(), c.expectDetruire);
  }
}

TEST_F(Param, FrenchTextsAndHintsAsDesigned) {
  EXPECT_EQ(fiche->Caption(), "Paramètres de la sauvegarde");
  // The comparison is exact, so the run of blanks counts as part of the text.
  EXPECT_EQ(fiche->RadioGroupType->Items->Get(0), "Sauvegarde        Source-->Destination");
  EXPECT_EQ(fiche->RadioGroupType->ItemIndex(), 0);
  EXPECT_EQ(fiche->RadioGroupDetruire->ItemIndex(), 0);
  EXPECT_EQ(fiche->RadioGroupDetruire->Caption(), "Détruire lorsque la source a disparue");
  EXPECT_EQ(fiche->Source->Hint(), "Répertoire à sauvegarder");
  EXPECT_EQ(fiche->ButtonAjouter->Hint(), "Ajouter une exception");
  EXPECT_TRUE(fiche->Source->ShowHint());
  EXPECT_FALSE(fiche->Ok->ShowHint());
  EXPECT_FALSE(fiche->Annuler->ShowHint());
  EXPECT_TRUE(fiche->Ok->Default());
  EXPECT_EQ(fiche->ClientWidth(), 483);
  EXPECT_EQ(fiche->ClientHeight(), 407);
  EXPECT_EQ(fiche->Exclus->Widget()->parentWidget(), fiche->GroupBox3->Widget());
}

TEST_F(Param, EnglishKeepsTheSelectionsAndLeavesSomeTextsFrench) {
  fiche->RadioGroupType->SetItemIndex(0);
  // Index 2 differs from the initial 0, so a selection lost while the items are translated would
  // show. It needs type 0, since synchronisation would not keep it.
  fiche->RadioGroupDetruire->SetItemIndex(2);
  fiche->Anglais();
  EXPECT_EQ(fiche->RadioGroupType->ItemIndex(), 0);
  EXPECT_EQ(fiche->RadioGroupDetruire->ItemIndex(), 2);
  EXPECT_EQ(fiche->Caption(), "Configuration");
  EXPECT_EQ(fiche->RadioGroupType->Items->Get(0), "Save             Source-->Destination");
  EXPECT_EQ(fiche->RadioGroupDetruire->Items->Get(2), "Always");
  EXPECT_EQ(fiche->RadioGroupDetruire->Caption(), "Delete when the source disappeare");
  EXPECT_EQ(fiche->LabelReperoiresExclus->Caption(), "Folders");
  EXPECT_EQ(fiche->Annuler->Caption(), "Cancel");
  EXPECT_EQ(fiche->CheckBoxForcer->Caption(), "Force the copy even the older files");
  // Kept French.
  EXPECT_EQ(fiche->Ok->Caption(), "Ok");
  EXPECT_EQ(fiche->Creer->Caption(), "Créer");
  EXPECT_EQ(fiche->Compression->Caption(), "Compression");
  EXPECT_EQ(fiche->GroupBox1->Caption(), "Source");
  EXPECT_EQ(fiche->GroupBox3->Caption(), "Exclus");
  EXPECT_EQ(fiche->Source->Hint(), "Répertoire à sauvegarder");
}

TEST_F(Param, OkAppliesThenHidesCancelAndFrameOnlyHide) {
  int applied = 0;
  fiche->AppliquerParametres = [&] {
    // Checked inside the callback because the order matters: the settings are applied while the
    // dialog is still open, and it hides afterwards. The counter proves that the callback ran at
    // all.
    EXPECT_TRUE(fiche->Visible());
    ++applied;
  };
  fiche->Show();  // modeless: returns at once
  // Stops the test if the dialog never opened, as the later checks that it is hidden would then
  // pass without proving anything.
  ASSERT_TRUE(fiche->Visible());
  fiche->Ok->Click();
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(fiche->Visible());

  fiche->Show();
  fiche->Annuler->Click();
  EXPECT_FALSE(fiche->Visible());
  fiche->Show();
  fiche->Close();
  EXPECT_FALSE(fiche->Visible());
  // Still 1 from the OK click: neither Cancel nor closing the frame applied anything.
  EXPECT_EQ(applied, 1);

  // Without a main window to call, OK still closes.
  fiche->AppliquerParametres = nullptr;
  fiche->Show();
  fiche->Ok->Click();
  EXPECT_FALSE(fiche->Visible());
}

TEST_F(Param, BrowsingFillsTheEditOrLeavesIt) {
  std::string a = testenv::MakeDir("a"), b = testenv::MakeDir("b");
  // A recognisable text, so that a cancelled choice that emptied the edit would be noticed.
  fiche->Source->SetText("avant");
  auto cancelled = modal::Cancel();
  fiche->ParcourirSource->Click();
  EXPECT_TRUE(cancelled->shown);
  EXPECT_EQ(cancelled->title, "Sélectionner le répertoire source");
  EXPECT_EQ(fiche->Source->Text(), "avant");

  modal::ChooseFile(a);
  fiche->ParcourirSource->Click();
  EXPECT_EQ(fiche->Source->Text(), a);

  // Only the flag changes and Anglais() is not called: the chooser's title follows Francais at the
  // time of the click.
  Francais = false;
  auto seen = modal::ChooseFile(b);
  fiche->ParcourirDestination->Click();
  EXPECT_EQ(seen->title, "Select the destination folder");
  EXPECT_EQ(fiche->Destination->Text(), b);
}

TEST_F(Param, ExcludedFoldersAreAppendedWithACommaAndNoBlank) {
  std::string a = testenv::MakeDir("x1"), b = testenv::MakeDir("x2");
  // Starts from an empty list so that the first folder must come out alone, with no leading comma;
  // the second then gives a + "," + b.
  fiche->RepertoiresExclus->SetText("");
  auto seen = modal::ChooseFile(a);
  fiche->ButtonAjouter->Click();
  EXPECT_EQ(seen->title, "Sélectionner le répertoire source exclus");
  EXPECT_EQ(fiche->RepertoiresExclus->Text(), a);
  modal::ChooseFile(b);
  fiche->ButtonAjouter->Click();
  EXPECT_EQ(fiche->RepertoiresExclus->Text(), a + "," + b);
  modal::Cancel();
  fiche->ButtonAjouter->Click();
  EXPECT_EQ(fiche->RepertoiresExclus->Text(), a + "," + b);
}

// A text field holds no more than a line of the configuration file: typing stops at
// the limit, and "+" refuses to grow the excluded folders past it, with a word.
TEST_F(Param, TextFieldsStopAtTheLengthTheFileKeeps) {
  for (TEdit* edit :
       {fiche->Nom, fiche->Source, fiche->Destination, fiche->Inclus, fiche->Exclus, fiche->RepertoiresExclus}) {
    edit->SetText("");
    auto* line = static_cast<QLineEdit*>(edit->Widget());
    line->insert(QString(1030, QLatin1Char('a')));  // as typing or pasting does
    EXPECT_EQ(edit->Text(), std::string(1021, 'a')) << edit->Name();
  }

  std::string longue = testenv::MakeDir(std::string(200, 'p'));
  const std::string presque = std::string(1021 - longue.size(), 'x');
  fiche->RepertoiresExclus->SetText(presque);
  modal::ChooseFile(longue);
  auto said = modal::AnswerMessage();
  fiche->ButtonAjouter->Click();
  EXPECT_TRUE(said->shown);
  EXPECT_EQ(said->title, "Répertoires exclus");
  EXPECT_EQ(said->text,
            "La liste des répertoires exclus ne peut dépasser 1021 caractères : " + longue + " n'est pas ajouté.");
  EXPECT_EQ(fiche->RepertoiresExclus->Text(), presque);
  // Up to the limit itself it grows.
  fiche->RepertoiresExclus->SetText(presque.substr(1));
  modal::ChooseFile(longue);
  fiche->ButtonAjouter->Click();
  EXPECT_EQ(fiche->RepertoiresExclus->Text(), presque.substr(1) + "," + longue);
  EXPECT_EQ(fiche->RepertoiresExclus->Text().size(), 1021u);
}

// A longer text given to the dialog (one read from a legacy outline) shows whole: an edit
// of it keeps its tail, which the save then refuses with a word, rather than storing a
// path or an exclusion list cut where the field stopped showing it.
TEST_F(Param, ALongerTextGivenShowsWholeAndAnEditKeepsItsTail) {
  const std::string longue = "/" + std::string(1117, 's') + "/z";
  for (TEdit* edit : {fiche->Source, fiche->RepertoiresExclus}) {
    edit->SetText(longue);
    auto* line = static_cast<QLineEdit*>(edit->Widget());
    line->end(false);
    line->backspace();  // as the user's key does
    EXPECT_EQ(edit->Text(), longue.substr(0, longue.size() - 1)) << edit->Name();
    line->insert(QStringLiteral("yy"));
    EXPECT_EQ(edit->Text(), longue.substr(0, longue.size() - 1) + "y") << edit->Name();
    // The next set's text is held to the limit again.
    edit->SetText("");
    line->insert(QString(1030, QLatin1Char('a')));
    EXPECT_EQ(edit->Text(), std::string(1021, 'a')) << edit->Name();
  }
}

TEST_F(Param, CreateTellsTheOutcomeWithThePath) {
  std::string root = testenv::MakeDir("cible");
  // A plain file standing where a parent folder would be needed makes creation below it fail
  // whatever the user's rights.
  testenv::WriteFile(root + "/fichier", "x");
  struct Case {
    std::string path;
    bool french;
    const char* caption;
    QMessageBox::Icon icon;
    bool exists;
  };
  // A folder that already exists counts as created, and n1/n2/n3 needs its missing parents made on
  // the way.
  const Case cases[] = {
      {root, true, "Répertoire créé", QMessageBox::Information, true},
      {root + "/n1/n2/n3", false, "Folder created", QMessageBox::Information, true},
      {root + "/fichier/dessous", true, "Impossible de créer le répertoire", QMessageBox::Critical, false},
      {root + "/fichier/dessous", false, "Unable to create the folder", QMessageBox::Critical, false},
  };
  for (const Case& c : cases) {
    Francais = c.french;
    fiche->Destination->SetText(c.path);
    auto seen = modal::AnswerMessage();
    fiche->Creer->Click();
    EXPECT_TRUE(seen->shown) << c.path;
    EXPECT_EQ(seen->title, c.caption);
    EXPECT_EQ(seen->text, c.path);
    EXPECT_EQ(seen->icon, c.icon);
    EXPECT_EQ(testenv::Exists(c.path), c.exists);
  }
}

TEST_F(Param, CreatingAnEmptyDestinationShowsTheLibraryError) {
  // English is chosen so that the French message expected below shows that this error ignores the
  // flag.
  Francais = false;
  Application->SetTitle("Sauvegarde de disque");
  fiche->Destination->SetText("");
  auto seen = modal::AnswerMessage();
  fiche->Creer->Click();
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->text, "Impossible de créer le répertoire");
  // The roles differ from the other failures: there the title tells the outcome and the text is
  // the path, here the title is the application's and the text tells the outcome.
  EXPECT_EQ(seen->title, "Sauvegarde de disque");
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
}

}  // namespace
