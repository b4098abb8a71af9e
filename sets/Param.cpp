#include "sets/Param.h"

#include <string>

#include "engine/Config.h"
#include "platform/vcl/SysUtils.h"
#include "sets/Definition.h"
#include "sets/FolderBrowse.h"

// While this pointer is null, VersDialogue and DepuisDialogue return without touching the set or
// the log switches.
TParamFiche* ParamFiche = nullptr;

namespace {

// The form and the parent are passed separately because a control may sit inside a group box; its
// position then counts from that group, not from the form.
TCheckBox* Check(TParamFiche* form, TWinControl* parent, int l, int t, int w, int h, const char* caption) {
  auto* c = Place<TCheckBox>(form, parent, l, t, w, h);
  c->SetCaption(caption);
  return c;
}

// Sized to its text, as a label of the class library is.
TLabel* Label(TParamFiche* form, TWinControl* parent, int l, int t, int w, int h, const char* caption) {
  auto* c = Place<TLabel>(form, parent, l, t, w, h);
  c->SetCaption(caption);
  return c;
}

TEdit* Edit(TParamFiche* form, TWinControl* parent, int l, int t, int w, int h, const char* placeholder,
            const char* hint) {
  auto* c = Place<TEdit>(form, parent, l, t, w, h);
  // Each text is one line of the configuration file, which holds no longer one.
  c->SetMaxLength(static_cast<int>(LongueurTexteMax));
  c->SetText(placeholder);
  c->SetHint(hint);
  return c;
}

// The parent is always the form, so groups are siblings and their positions are form coordinates,
// even for one drawn over another.
TGroupBox* Group(TParamFiche* form, int l, int t, int w, int h, const char* caption) {
  auto* c = Place<TGroupBox>(form, form, l, t, w, h);
  c->SetCaption(caption);
  return c;
}

void BoldBig(TFont* font) {
  font->SetStyle(fsBold);
  font->SetSize(12);  // the 16-pixel height of the original design
}

// The folder the user picked for one of the dialog's edits, or nothing when cancelled.
bool Browse(TParamFiche* form, const char* francais, const char* anglais, std::string& path) {
  // The null root sets no starting folder. On a cancelled browse the result is false and path
  // keeps its value.
  return BrowseFolder(form, Texte(francais, anglais), path, nullptr);
}

}  // namespace

TParamFiche::TParamFiche(TComponent* owner) : TForm(owner) {
  SetName("ParamFiche");
  SetCaption("Paramètres de la sauvegarde");
  SetClientSize(483, 407);
  SetDialogBorder(true);

  Ok = Place<TButton>(this, this, 264, 371, 75, 25);
  Ok->SetCaption("Ok");
  Ok->SetDefault(true);
  Ok->SetHint("Mémoriser les paramètres");
  Ok->SetShowHint(false);
  Ok->OnClick = [this](TObject* s) { OkClick(s); };

  Annuler = Place<TButton>(this, this, 367, 370, 75, 25);
  Annuler->SetCaption("Annuler");
  Annuler->SetHint("Sortir sans mémoriser les paramètres");
  Annuler->SetShowHint(false);
  Annuler->OnClick = [this](TObject* s) { AnnulerClick(s); };

  // The top of -8 pushes the first eight pixels of the frame above the client area; this group is
  // given no caption.
  RadioGroupType = Place<TRadioGroup>(this, this, 8, -8, 353, 65);
  BoldBig(RadioGroupType->Font);
  // The item order carries meaning: index 0 is a plain backup and index 1 a synchronisation, as
  // tested in RadioGroupTypeClick and in both transfers of the set.
  RadioGroupType->Items->Add("Sauvegarde        Source-->Destination");
  RadioGroupType->Items->Add("Synchronisation  Source<->Destination");
  RadioGroupType->SetItemIndex(0);

  // The group must exist before its controls, which take it as parent. It spans 88 to 220
  // vertically, so the exclusion group created later, from 153 to 214, falls inside it.
  GroupBox1 = Group(this, 8, 88, 457, 132, "Source");
  Source = Edit(this, GroupBox1, 8, 14, 403, 21, "Source", "Répertoire à sauvegarder");
  LabelFichiersInclus = Label(this, GroupBox1, 8, 47, 112, 13, "Fichiers inclus masque :");
  Inclus = Edit(this, GroupBox1, 128, 39, 137, 21, "*.*", "*.*");

  GroupBox2 = Group(this, 8, 219, 457, 112, "Destination");
  Destination = Edit(this, GroupBox2, 6, 12, 367, 21, "Destination", "Répertoire où sauvegarder");
  Creer = Place<TButton>(this, GroupBox2, 407, 16, 43, 23);
  Creer->SetCaption("Créer");
  Creer->SetHint("Créer le répertoire de destination");
  Creer->OnClick = [this](TObject* s) { CreerClick(s); };

  SousRepertoires = Check(this, GroupBox1, 274, 44, 177, 17, "Sauvegarder les sous-répertoires");
  CopierVerifier = Check(this, GroupBox2, 8, 68, 161, 17, "Vérifier après chaque copie");
  ResetReadOnly = Check(this, GroupBox2, 8, 85, 161, 17, "Reset l'attribut lecture seule");

  RadioGroupDetruire = Place<TRadioGroup>(this, GroupBox2, 177, 42, 273, 65);
  RadioGroupDetruire->SetCaption("Détruire lorsque la source a disparue");
  // The position of these three items is what the transfers translate into stored codes.
  // Reordering them without changing both mappings would turn a confirmed deletion into an
  // unconditional one, or the reverse.
  RadioGroupDetruire->Items->Add("Jamais");
  RadioGroupDetruire->Items->Add("Confirmer");
  RadioGroupDetruire->Items->Add("Toujours");
  RadioGroupDetruire->SetItemIndex(0);

  LabelName = Label(this, this, 8, 72, 31, 13, "Nom =");
  Nom = Edit(this, this, 48, 64, 417, 21, "Nom", "Nom de votre sauvegarde");
  // This box lies within the rectangle of RadioGroupDetruire (177 to 450 across, 42 to 107 down).
  // Both are children of GroupBox2, and the box is created after the radio group it overlaps.
  CheckBoxDelRestaure = Check(this, GroupBox2, 264, 64, 177, 17, "Applicable aussi en restauration");
  CheckBox1Heure = Check(this, this, 8, 335, 441, 17,
                         "Ignorer un décalage d'une heure juste (problème heure d'été/d'hiver sous NT/2000/XP)");
  CheckBoxJournal = Check(this, this, 368, 7, 97, 17, "Ecrire un journal");
  CheckBoxReduit = Check(this, this, 8, 367, 233, 17, "Affichage réduit (seulement les erreurs)");
  CheckBox2Secondes = Check(this, this, 8, 351, 441, 17, "Ignorer un décalage de deux secondes");

  ParcourirSource = Place<TSpeedButton>(this, GroupBox1, 422, 15, 23, 22);
  ParcourirSource->SetGlyph(TGlyph::Folder);
  ParcourirSource->SetHint("Parcourir");
  ParcourirSource->OnClick = [this](TObject* s) { ParcourirSourceClick(s); };
  ParcourirDestination = Place<TSpeedButton>(this, GroupBox2, 381, 16, 23, 22);
  ParcourirDestination->SetGlyph(TGlyph::Folder);
  ParcourirDestination->SetHint("Parcourir");
  ParcourirDestination->OnClick = [this](TObject* s) { ParcourirDestinationClick(s); };

  // Drawn over the lower part of the source group, as designed.
  GroupBox3 = Group(this, 16, 153, 451, 61, "Exclus");
  Exclus = Edit(this, GroupBox3, 95, 10, 340, 21, "Exclus", "ex1,ex2,ex3...");
  LabelFichiersExclus = Label(this, GroupBox3, 5, 17, 87, 13, "Fichiers masques :");
  RepertoiresExclus = Edit(this, GroupBox3, 71, 35, 342, 21, "RepertoiresExclus", "répertoire1,repertoire2,...");
  LabelReperoiresExclus = Label(this, GroupBox3, 6, 39, 60, 13, "Répertoires :");
  ButtonAjouter = Place<TButton>(this, GroupBox3, 418, 34, 26, 22);
  BoldBig(ButtonAjouter->Font);
  ButtonAjouter->SetCaption("+");
  ButtonAjouter->SetHint("Ajouter une exception");
  ButtonAjouter->OnClick = [this](TObject* s) { ButtonAjouterClick(s); };

  Compression = Check(this, GroupBox2, 8, 48, 97, 17, "Compression");
  CheckBoxJournalRtf = Check(this, this, 368, 24, 97, 17, "Journal couleur");
  CheckBoxForcer = Check(this, this, 8, 384, 201, 17, "Forcer la copie même si plus ancien");

  // Bound last, so that building the groups runs no rule on half-made controls.
  RadioGroupType->OnClick = [this](TObject* s) { RadioGroupTypeClick(s); };
  // The deletion group shares the handler of the type group, so picking Toujours during a
  // synchronisation is undone as well.
  RadioGroupDetruire->OnClick = [this](TObject* s) { RadioGroupTypeClick(s); };
}

TParamFiche::~TParamFiche() {
  if (ParamFiche == this) ParamFiche = nullptr;
}

// The callback runs while the controls still hold the edited values, and an empty callback is
// skipped. If it throws, Close is not reached.
void TParamFiche::OkClick(TObject*) {
  if (AppliquerParametres) AppliquerParametres();
  Close();
}

void TParamFiche::AnnulerClick(TObject*) { Close(); }

// The path starts empty, so the browser is not told the folder already in the edit. Cancelling
// leaves the edit unchanged.
void TParamFiche::ParcourirSourceClick(TObject*) {
  std::string path;
  if (Browse(this, "Sélectionner le répertoire source", "Select the source folder", path)) Source->SetText(path);
}

void TParamFiche::ParcourirDestinationClick(TObject*) {
  std::string path;
  if (Browse(this, "Sélectionner le répertoire destination", "Select the destination folder", path))
    Destination->SetText(path);
}

void TParamFiche::ButtonAjouterClick(TObject*) {
  std::string path;
  if (!Browse(this, "Sélectionner le répertoire source exclus", "Selecte the excluded source folder", path)) return;
  std::string list = RepertoiresExclus->Text();
  if (!list.empty()) list += ",";
  list += path;
  if (list.size() > LongueurTexteMax) {
    // The file could not keep the longer list: the set would lose its exclusions.
    Application->MessageBox(Texte("La liste des répertoires exclus ne peut dépasser 1021 caractères : ",
                                  "The list of excluded folders cannot be longer than 1021 characters: ") +
                                path + Texte(" n'est pas ajouté.", " is not added."),
                            Texte("Répertoires exclus", "Excluded folders"), MB_OK | MB_ICONWARNING);
    return;
  }
  RepertoiresExclus->SetText(list);
}

// Works on the text now in the edit, so the folder can be created before Ok stores anything.
void TParamFiche::CreerClick(TObject*) {
  std::string path = Destination->Text();
  bool created;
  try {
    // Failure can arrive in two ways, as an exception or as false. The exception path shows its
    // own message and returns, so created is always assigned when tested below and only one
    // message appears.
    created = ForceDirectories(path);
  } catch (const Exception& e) {
    Application->ShowException(e);
    return;
  }
  if (created)
    Application->MessageBox(path, Texte("Répertoire créé", "Folder created"), MB_OK | MB_ICONINFORMATION);
  else
    Application->MessageBox(path, Texte("Impossible de créer le répertoire", "Unable to create the folder"),
                            MB_OK | MB_ICONERROR);
}

// The test for a nonzero index also stops any recursion: if setting index 0 fires the click again,
// the second pass finds 0 and does nothing.
void TParamFiche::RadioGroupTypeClick(TObject*) {
  // A synchronisation never deletes: it falls back to "Jamais" whichever group moved.
  if (RadioGroupType->ItemIndex() == 1 && RadioGroupDetruire->ItemIndex() != 0) RadioGroupDetruire->SetItemIndex(0);
}

// Radio items are replaced at their own index, so the meaning of each position, and with it the
// stored codes, is the same in both languages.
void TParamFiche::Anglais() {
  SetCaption("Configuration");
  RadioGroupType->Items->Put(0, "Save             Source-->Destination");
  RadioGroupType->Items->Put(1, "Synchronisation  Source<->Destination");
  CheckBoxJournal->SetCaption("Log");
  CheckBoxJournalRtf->SetCaption("Color log");
  LabelName->SetCaption("Name");
  LabelFichiersInclus->SetCaption("included files masks");
  SousRepertoires->SetCaption("Save the subfolders");
  LabelFichiersExclus->SetCaption("Files mask");
  LabelReperoiresExclus->SetCaption("Folders");
  CopierVerifier->SetCaption("Check after each copy");
  ResetReadOnly->SetCaption("Reset readonly attribute");
  RadioGroupDetruire->SetCaption("Delete when the source disappeare");
  RadioGroupDetruire->Items->Put(0, "Never");
  RadioGroupDetruire->Items->Put(1, "Confirm");
  RadioGroupDetruire->Items->Put(2, "Always");
  CheckBoxDelRestaure->SetCaption("Applied in restoration too");
  CheckBox1Heure->SetCaption("Ignore a shift of 1 hour exactly (daylight problem)");
  CheckBox2Secondes->SetCaption("Ignore a shift of 2 seconds");
  CheckBoxReduit->SetCaption("Display only the errors");
  Annuler->SetCaption("Cancel");
  CheckBoxForcer->SetCaption("Force the copy even the older files");
}
