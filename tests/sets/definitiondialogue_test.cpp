/*
 * Checks the passage of a set through the parameter dialog and back. VersDialogue fills the
 * controls of the global ParamFiche and the log switches, and DepuisDialogue reads them into the
 * set and the globals, so the dialog must exist before either call. Radio buttons are compared by
 * their place on screen, which differs from the stored value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sets/Definition.h"
#include "sets/Param.h"
#include "tests/common/Reglable.h"

namespace {

using Jeu = Reglable;

// Places in the vector of option bytes that Octets() takes and gives.
constexpr int kDetruire = 3, kSynchronisation = 5;

// Each test gets a new dialog. Afterwards the global pointer is reset so that it does not dangle,
// and the log switches return to 0.
struct Transfert : ::testing::Test {
  Transfert() { ParamFiche = new TParamFiche(nullptr); }
  ~Transfert() override {
    delete ParamFiche;
    ParamFiche = nullptr;
    JournalConfig = JournalRtfConfig = 0;
  }
};

struct Cas {
  std::vector<int> octets;
  int journal, journalRtf;
};

TEST_F(Transfert, ShowingThenStoringChangesNothingButASynchronisedDeletion) {
  const Cas cas[] = {
      {{1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 0, 0},  // defaults
      {{0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, 1, 1},  // every option on, "Toujours"
      {{1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1}, 1, 0},  // "Jamais"
      {{0, 1, 0, 2, 1, 1, 0, 1, 0, 1, 0}, 0, 1},  // synchronised with "Confirmer" (from a file)
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 1},  // synchronised with "Toujours"
      {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 0, 0},  // synchronised, "Jamais"
  };
  for (const Cas& c : cas) {
    Jeu jeu;
    jeu.Nom = "Données été";
    jeu.Source = "/src/a b";
    jeu.Destination = "";
    jeu.Inclus = "*.txt";
    jeu.Exclus = "*.obj,*.o";
    jeu.RepertoiresExclus = "/src/a b/tmp,/src/x";
    jeu.Octets(c.octets);
    JournalConfig = static_cast<unsigned char>(c.journal);
    JournalRtfConfig = static_cast<unsigned char>(c.journalRtf);
    auto textes = jeu.Textes();
    auto attendu = c.octets;
    // The one permitted difference: a synchronised set comes back with deletion 0, so the fourth
    // row goes from 2 to 0 and the fifth from 1 to 0.
    if (attendu[kSynchronisation]) attendu[kDetruire] = 0;

    jeu.VersDialogue();
    JournalConfig = JournalRtfConfig = 7;  // the dialog, not the globals, must carry them
    jeu.DepuisDialogue();

    EXPECT_EQ(jeu.Textes(), textes);
    EXPECT_EQ(jeu.Octets(), attendu);
    EXPECT_EQ(JournalConfig, c.journal);
    EXPECT_EQ(JournalRtfConfig, c.journalRtf);
  }
}

// Values 1 and 2 trade places between storage and screen. An unknown stored value such as 9 shows
// as the choice that asks first.
TEST_F(Transfert, TheDeletionChoiceShowsInScreenOrder) {
  // Stored 0 never, 1 always, 2 ask; shown never, ask, always.
  const std::pair<int, int> cas[] = {{0, 0}, {1, 2}, {2, 1}, {9, 1}};
  for (auto [stocke, affiche] : cas) {
    Jeu jeu;
    jeu.Detruire = static_cast<unsigned char>(stocke);
    jeu.VersDialogue();
    EXPECT_EQ(ParamFiche->RadioGroupDetruire->ItemIndex(), affiche) << stocke;
  }
}

// One dialog serves both sets in turn. The first forces the deletion choice to 0 on screen, and
// the second must still show its own 2, at place 1.
TEST_F(Transfert, ASaveShownAfterASynchronisationKeepsItsOwnChoice) {
  Jeu sync;
  sync.Synchronisation = 1;
  sync.Detruire = 2;
  sync.VersDialogue();
  EXPECT_EQ(ParamFiche->RadioGroupType->ItemIndex(), 1);
  EXPECT_EQ(ParamFiche->RadioGroupDetruire->ItemIndex(), 0);

  Jeu sauvegarde;
  sauvegarde.Detruire = 2;
  sauvegarde.VersDialogue();
  EXPECT_EQ(ParamFiche->RadioGroupType->ItemIndex(), 0);
  EXPECT_EQ(ParamFiche->RadioGroupDetruire->ItemIndex(), 1);
  EXPECT_EQ(ParamFiche->RadioGroupDetruire->Items->Get(1), "Confirmer");
}

TEST_F(Transfert, StoringTakesWhatTheUserChanged) {
  Jeu jeu;
  jeu.VersDialogue();
  ParamFiche->Nom->SetText("");
  ParamFiche->Source->SetText("/home/moi");
  ParamFiche->CheckBoxForcer->Click();
  ParamFiche->CheckBoxJournalRtf->Click();
  // Place 2 on screen is "always", which is stored as 1.
  ParamFiche->RadioGroupDetruire->ClickItem(2);
  jeu.DepuisDialogue();
  EXPECT_EQ(jeu.Nom, "");  // nothing is validated
  EXPECT_EQ(jeu.Source, "/home/moi");
  EXPECT_EQ(jeu.Forcer, 1);
  EXPECT_EQ(jeu.Detruire, 1);
  EXPECT_EQ(JournalRtfConfig, 1);
}

}  // namespace
