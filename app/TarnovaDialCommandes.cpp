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
  delete SetDe(ListBox, i);
  ListBox->Items->SetObjects(i, nullptr);
  ListBox->Items->Delete(i);
  Modifie = true;
}

void TDialMain::ModifierSetClick(TObject*) {
  int i = ListBox->ItemIndex();
  if (i < 0 || !ParamFiche) return;
  SetDe(ListBox, i)->VersDialogue();
  EtatCommandes();
  ParamFiche->BringToFront();
}

void TDialMain::AppliquerParametres() {
  if (OperationEnCours()) return;
  // The set selected now, which need not be the one the dialog was filled from.
  int i = ListBox->ItemIndex();
  if (i < 0) return;
  TDefinition* set = SetDe(ListBox, i);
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
  ViderDefinitions();
  AjouterSetClick(this);
}

void TDialMain::FichierOuvrirClick(TObject*) {
  if (OperationEnCours()) return;
  if (!OpenDialog1->Execute()) return;
  FichierConfig = OpenDialog1->FileName();
  ViderDefinitions();
  LireConfiguration(FichierConfig);
  if (Historique) Historique->Ajouter(FichierConfig);
  Modifie = false;
  EtatCommandes();
}

void TDialMain::FichierEnregistrerClick(TObject*) {
  if (FichierConfig.empty()) {
    FichierEnregistrerSousClick(this);
    return;
  }
  EcrireConfiguration(FichierConfig);
  Modifie = false;
}

void TDialMain::FichierEnregistrerSousClick(TObject*) {
  if (!SaveDialog1->Execute()) return;
  FichierConfig = SaveDialog1->FileName();
  if (Historique) Historique->Ajouter(FichierConfig);
  EcrireConfiguration(FichierConfig);
  Modifie = false;
  // A save during a run adds a recent item, which must not be usable before the end.
  EtatCommandes();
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
  ViderDefinitions();
  LireConfiguration(chemin);
  FichierConfig = chemin;
  if (Historique) Historique->Ajouter(chemin);
  Modifie = false;
  EtatCommandes();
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
