#include "app/Ouverture.h"
#include "app/TarnovaDial.h"

// The commands on the list of sets and on configuration files.
//
// While an operation runs, its worker reads the list's sets and selects its items, so
// every command that changes the list or replaces the configuration (add, delete,
// apply the parameters dialog, up, down, new, open, a recent item) is refused without
// effect, and EtatCommandes shows those commands unavailable until the run ends.

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/win32/Io.h"
#include "sets/Definition.h"
#include "sets/Lstconf.h"
#include "sets/Param.h"

namespace {

TDefinition* SetDe(const TListBox* liste, int i) { return static_cast<TDefinition*>(liste->Items->Objects(i)); }

}  // namespace

void TDialMain::EtatCommandes() {
  bool libre = !OperationEnCours();
  for (TMenuItem* item : {AjouterSet, SupprimerSet, Monter1, Descendre1, FichierNouveau, FichierOuvrir, Restaurerisol1})
    item->SetEnabled(libre);
  // The recent items stand between their anchor and the separator that closes them.
  if (TMenuItem* menu = FichierSeparateur->Parent())
    for (int k = FichierSeparateur->MenuIndex() + 1; k < menu->Count() && menu->Items(k) != N1; ++k)
      menu->Items(k)->SetEnabled(libre);
  if (ParamFiche) ParamFiche->Ok->SetEnabled(libre);
}

void TDialMain::ListBoxMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  int i = ListBox->ItemAtPos(TPoint{x, y}, true);
  if (i >= 0) ListBox->SetItemIndex(i);
}

void TDialMain::AjouterSetClick(TObject*) {
  if (OperationEnCours()) return;
  const char* nom = Texte("Nouvelle sauvegarde", "New backup");
  int i = ListBox->ItemIndex();
  TDefinition* nouveau = i >= 0 ? new TDefinition(SetDe(ListBox, i), nom) : new TDefinition();
  ListBox->Items->AddObject(nom, nouveau);
  ListBox->SetItemIndex(ListBox->Count() - 1);
  ModifierSetClick(this);
  Modifie = true;
}

void TDialMain::SupprimerSetClick(TObject*) {
  if (OperationEnCours()) return;
  int i = ListBox->ItemIndex();
  if (i < 0) return;
  if (SetDe(ListBox, i) == SetAffiche) SetAffiche = nullptr;
  delete SetDe(ListBox, i);
  ListBox->Items->SetObjects(i, nullptr);
  ListBox->Items->Delete(i);
  Modifie = true;
}

void TDialMain::ModifierSetClick(TObject*) {
  int i = ListBox->ItemIndex();
  if (i < 0 || !ParamFiche) return;
  SetAffiche = SetDe(ListBox, i);
  SetAffiche->VersDialogue();
  EtatCommandes();
  ParamFiche->BringToFront();
}

void TDialMain::AppliquerParametres() {
  if (OperationEnCours()) return;
  // The set the dialog was filled from, wherever the selection has gone since: another
  // set selected to be looked at must not become a copy of it.
  int i = 0;
  while (i < ListBox->Count() && (!SetAffiche || SetDe(ListBox, i) != SetAffiche)) ++i;
  if (i >= ListBox->Count()) return;
  TDefinition* set = SetAffiche;
  set->DepuisDialogue();
  ListBox->Items->Put(i, set->GetNom());
  Modifie = true;
}

void TDialMain::Monter1Click(TObject*) {
  if (OperationEnCours()) return;
  int i = ListBox->ItemIndex();
  if (i <= 0) return;
  ListBox->Items->Exchange(i - 1, i);
  Modifie = true;
  ListBox->SetItemIndex(i - 1);
}

void TDialMain::Descendre1Click(TObject*) {
  if (OperationEnCours()) return;
  int i = ListBox->ItemIndex();
  if (i < 0 || i >= ListBox->Count() - 1) return;
  ListBox->Items->Exchange(i, i + 1);
  Modifie = true;
  ListBox->SetItemIndex(i + 1);
}

void TDialMain::FichierNouveauClick(TObject*) {
  if (OperationEnCours()) return;
  FichierConfig.clear();
  Modifie = true;
  if (Historique) Historique->AfficheTitre(Texte("Nouveau", "New"));
  SetAffiche = nullptr;
  ViderDefinitions();
  AjouterSetClick(this);
}

void TDialMain::FichierOuvrirClick(TObject*) {
  if (OperationEnCours()) return;
  if (!OpenDialog1->Execute()) return;
  OuvreConfiguration(OpenDialog1->FileName());
}

bool TDialMain::OuvreConfiguration(const std::string& chemin) {
  std::string raison;
  if (!RemplacerConfiguration(chemin, &raison)) {
    SignaleConfigurationRefusee(chemin, raison);
    return false;
  }
  SetAffiche = nullptr;
  FichierConfig = chemin;
  if (Historique) Historique->Ajouter(chemin);
  Modifie = false;
  EtatCommandes();
  return true;
}

void TDialMain::SignaleConfigurationRefusee(const std::string& chemin, const std::string& raison) {
  std::string texte =
      Texte("Ce fichier n'est pas une configuration lisible : ", "This file is no readable configuration: ") + chemin +
      "\n" + raison + "\n" + Texte("La configuration en cours est gardée.", "The configuration in use is kept.");
  Application->MessageBox(texte, Texte("Configuration illisible", "Unreadable configuration"), MB_OK | MB_ICONWARNING);
}

void TDialMain::FichierEnregistrerClick(TObject*) { EnregistreConfiguration(); }

void TDialMain::FichierEnregistrerSousClick(TObject*) { EnregistreSous(); }

bool TDialMain::EnregistreConfiguration() {
  if (FichierConfig.empty()) return EnregistreSous();
  return Enregistre(FichierConfig);
}

bool TDialMain::EnregistreSous() {
  if (!SaveDialog1->Execute()) return false;
  const std::string chemin = SaveDialog1->FileName();
  // The caption and the recent list name a file only once it holds the configuration.
  if (!Enregistre(chemin)) return false;
  FichierConfig = chemin;
  if (Historique) Historique->Ajouter(chemin);
  // A save during a run adds a recent item, which must not be usable before the end.
  EtatCommandes();
  return true;
}

bool TDialMain::Enregistre(const std::string& chemin) {
  std::string raison;
  if (!EcrireConfiguration(chemin, &raison)) {
    // The edits are still only in the window: it still counts as changed.
    Application->MessageBox(
        Texte("La configuration n'a pas été enregistrée dans ", "The configuration was not saved to ") + chemin + "\n" +
            raison,
        Texte("Enregistrement impossible", "Save failed"), MB_OK | MB_ICONERROR);
    return false;
  }
  Modifie = false;
  return true;
}

void TDialMain::FichierSeparateurClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item == FichierSeparateur) return;
  if (OperationEnCours()) return;
  // Taken now: adding the path to the recent list takes this item out of the menu.
  const std::string chemin = item->Caption();
  if (chemin.empty() || !FichierExiste(chemin)) {
    Application->MessageBox(Texte("Fichier de configuration introuvable", "configuration file not found"),
                            Texte("Attention", "Warning"), MB_OK | MB_ICONWARNING);
    return;
  }
  OuvreConfiguration(chemin);
}

void TDialMain::FichierQuitterClick(TObject*) { Close(); }

void TDialMain::Forcercopie1Click(TObject*) { Forcercopie1->SetChecked(!Forcercopie1->Checked()); }

void TDialMain::CheckBoxFreezeClick(TObject*) {
  if (CheckBoxFreeze->Checked())
    MainConsole.Freeze();
  else
    MainConsole.Unfreeze();
}

void TDialMain::SpeedButtonEffacerClick(TObject*) {
  Sortie->Clear();
  SpeedButtonEffacer->SetDown(false);
}
