#include "app/RestaureSeul.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Ouverture.h"
#include "app/TarnovaDial.h"
#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/File.h"
#include "engine/console.h"
#include "engine/deffic.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Find.h"
#include "platform/win32/Io.h"
#include "platform/win32/Shell.h"
#include "resources/Images.h"
#include "sets/FolderBrowse.h"

TRestaureFiche* RestaureFiche = nullptr;

namespace {

bool EnCours = false;

// The path lies in the folder: the folder's whole components, byte for byte, begin it
// (save2/x and SAVE/x are not in save).
bool DansLeDossier(const std::string& chemin, const std::string& dossier) {
  if (dossier.empty() || chemin.compare(0, dossier.size(), dossier) != 0) return false;
  return dossier.back() == PathDelim || chemin.size() == dossier.size() || chemin[dossier.size()] == PathDelim;
}

bool RemonteDossier(const std::string& relatif) {
  size_t debut = 0;
  for (;;) {
    size_t fin = relatif.find(PathDelim, debut);
    if (relatif.compare(debut, fin == std::string::npos ? std::string::npos : fin - debut, "..") == 0) return true;
    if (fin == std::string::npos) return false;
    debut = fin + 1;
  }
}

std::string Resolu(const std::string& path) {
  char* resolu = realpath(path.c_str(), nullptr);
  if (!resolu) return path;
  std::string r = resolu;
  std::free(resolu);
  return r;
}

// A name that could write outside the target: a ".." below the backup folder, or a
// file that lies elsewhere once the links on its way are followed.
bool HorsSauvegarde(const std::string& nom, const std::string& relatif, const std::string& sauvegarde) {
  return RemonteDossier(relatif) || !DansLeDossier(Resolu(nom), Resolu(sauvegarde));
}

// A folder of the sub-path that is a link would take the copy, and the folders made
// for it, outside the target.
bool LienSurLeChemin(std::string chemin, const std::string& sousChemin) {
  size_t debut = 0;
  for (size_t fin; (fin = sousChemin.find(PathDelim, debut)) != std::string::npos; debut = fin + 1) {
    if (fin == debut) continue;
    if (chemin.empty() || chemin.back() != PathDelim) chemin += PathDelim;
    chemin.append(sousChemin, debut, fin - debut);
    if (IsSymbolicLink(chemin.c_str())) return true;
  }
  return false;
}

// The directory search reads "*" and "?" in the dropped name as wildcards, and a name
// here may hold them: of what it finds, only the dropped name itself is taken, or
// failing that a name that differs from it in the case of a to z alone, as the search
// takes a plain name. The record's search stays open on success.
bool TrouveLeNom(const std::string& nom, FindRecord& trouve) {
  const std::string base = nom.substr(nom.rfind(PathDelim) + 1);
  for (bool exact : {true, false})
    for (int r = FindFirst(nom.c_str(), FaHidden | FaSystem, trouve); r == 0; r = FindNext(trouve))
      if (exact ? trouve.Name == base : trouve.Name.size() == base.size() && StartsFolded(trouve.Name, base))
        return true;
  return false;
}

TLabel* Libelle(TRestaureFiche* form, int left, int top, const char* caption) {
  auto* l = Place<TLabel>(form, form, left, top, 200, 14);
  l->SetCaption(caption);
  return l;
}

TButton* Bouton(TRestaureFiche* form, int left, int top, const char* caption, const char* hint) {
  auto* b = Place<TButton>(form, form, left, top, 75, 23);
  b->SetCaption(caption);
  b->SetHint(hint);
  return b;
}

}  // namespace

bool RestaurationIsoleeEnCours() { return EnCours; }

TRestaureFiche::TRestaureFiche(TComponent* owner) : TForm(owner) {
  SetName("RestaureFiche");
  SetCaption("Restaurations isolées");
  SetClientSize(433, 233);
  SetDialogBorder(true);

  LabelSauvegarde = Libelle(this, 8, 12, "Sauvegarde =");
  Label2 = Libelle(this, 8, 40, "Destination =");
  Source = Place<TEdit>(this, this, 100, 8, 240, 21);
  Source->SetEnabled(false);
  Source->SetHint("Répertoire à sauvegarder");
  Destination = Place<TEdit>(this, this, 100, 36, 240, 21);
  Destination->SetHint("Répertoire où sauvegarder");
  Explorer = Bouton(this, 348, 7, "Explorer", "Ouvrir l'explorateur");
  Parcourir = Bouton(this, 348, 35, "Parcourir", "Sélectionner la dest.");
  Reproduire = Place<TCheckBox>(this, this, 100, 64, 240, 17);
  Reproduire->SetCaption("Reproduire l'arborescence");
  Reproduire->SetHint("Décocher pour copier à la racine");
  Reproduire->SetChecked(true);
  StaticText1 = Libelle(this, 16, 112, "Prendre les fichiers à restaurer");
  StaticText2 = Libelle(this, 16, 132, "depuis l'explorateur");
  StaticText3 = Libelle(this, 16, 152, "et les lacher sur la cible");
  PanelCible = Place<TPanel>(this, this, 236, 92, 101, 101);
  PanelCible->SetName("PanelCible");
  PanelCible->SetBevelOuter(bvLowered);
  Cible = Place<TImage>(this, PanelCible, 2, 2, 97, 97);
  Cible->SetName("Cible");
  Cible->SetStretch(true);
  Cible->LoadPicture(ImageCible.octets, ImageCible.taille);
  Cible->SetHint("Larguer les fichier ici");
  OK = Bouton(this, 348, 200, "OK", "");
  // Its first field: a first Enter must not start the file manager (Explorer would come
  // first in reading order, and the dialog has no default button).
  SetActiveControl(Destination);

  Parcourir->OnClick = [this](TObject* s) { ParcourirClick(s); };
  Explorer->OnClick = [this](TObject* s) { ExplorerClick(s); };
  OK->OnClick = [this](TObject* s) { OKClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };

  FilesDrop = new TFilesDrop(this);
}

TRestaureFiche::~TRestaureFiche() {
  if (RestaureFiche == this) RestaureFiche = nullptr;
}

void TRestaureFiche::FormShow(TObject*) {
  // The same control at every later showing: the drops are hooked once.
  FilesDrop->SetParentControl(PanelCible);
  FilesDrop->OnDrop = [this](TObject* s) { CibleDrop(s); };
  FilesDrop->SetEnabled(true);
}

void TRestaureFiche::ParcourirClick(TObject*) {
  std::string path;
  if (BrowseFolder(this, Texte("Sélectionner le répertoire source", "Select the source folder"), path, nullptr))
    Destination->SetText(path);
}

void TRestaureFiche::ExplorerClick(TObject*) {
  std::string dossier = Source->Text();
  SignaleEchecShell(ShellExecuteA(Widget(), "explore", dossier.c_str(), "", "", SW_SHOW), dossier);
}

void TRestaureFiche::OKClick(TObject*) { Close(); }

void TRestaureFiche::CibleDrop(TObject*) {
  // A drop arriving while a message box of this one waits is not taken.
  if (EnCours) return;
  if (DialMainFiche && DialMainFiche->OperationEnCours()) {
    Application->MessageBox(
        Texte("Une opération est en cours : rien n'a été restauré", "An operation is running: nothing was restored"),
        Texte("Restaurations isolées", "Isolate restore"), MB_OK | MB_ICONWARNING);
    return;
  }
  EnCours = true;
  struct Fin {
    ~Fin() { EnCours = false; }
  } fin;
  // What was dropped and where, as it stood at the drop.
  const std::string sauvegarde = Source->Text();
  const std::string cible = Destination->Text();
  std::vector<std::string> noms;
  for (int i = 0; i < FilesDrop->Files()->Count(); ++i) noms.push_back(FilesDrop->Files()->Get(i));
  const size_t longueur = sauvegarde.size();
  deffic entree(false);
  bool resultat = true;

  MainConsole.PrintStyle(fsUnderline, "%s", Texte("Restaurations isolées\n", "isolate restore\n"));
  options_travail.Compression = Compression;
  options_travail.Stop = 0;
  for (const std::string& nom : noms) {
    if (!DansLeDossier(nom, sauvegarde)) {
      Application->MessageBox(Texte("Le fichier n'est pas dans la sauvegarde", "The file is not in the backup"), nom,
                              MB_OK | MB_ICONWARNING);
      continue;
    }
    // After the backup folder and the separator that follows it, unless the folder
    // ends with one.
    size_t debut = longueur + (longueur > 0 && sauvegarde.back() == PathDelim ? 0 : 1);
    std::string relatif = debut < nom.size() ? nom.substr(debut) : std::string();
    auto erreur = [&resultat, &nom] {
      MainConsole.PrintColor(ConsoleRed, Texte("Erreur : %s\n", "Error : %s\n"), nom.c_str());
      resultat = false;
    };
    if (HorsSauvegarde(nom, relatif, sauvegarde) || cible.empty()) {
      erreur();
      continue;
    }
    FindRecord trouve;
    if (!TrouveLeNom(nom, trouve)) {
      MainConsole.PrintColor(ConsoleRed, Texte("Fichier %s introuvable\n", "File %s not found\n"), nom.c_str());
      continue;
    }
    entree.compresse = Compression != 0;
    entree.charge(trouve);
    FindClose(trouve);

    std::string vers = cible;
    if (vers.back() != PathDelim) vers += PathDelim;
    size_t dernier = relatif.rfind(PathDelim);
    std::string sousChemin =
        Reproduire->Checked() && dernier != std::string::npos ? relatif.substr(0, dernier + 1) : "";
    vers += sousChemin;
    vers += entree.nom;
    if (vers.size() > IoMaxPath || LienSurLeChemin(cible, sousChemin)) {
      erreur();
      continue;
    }
    try {
      ForceDirectories(vers.substr(0, vers.rfind(PathDelim)));
    } catch (const Exception&) {
    }
    bool copie = Compression ? DecompressFile("gzip -9", nom.c_str(), vers.c_str(), &entree)
                             : CopyFileDated(nom.c_str(), vers.c_str(), &entree);
    if (copie)
      MainConsole.Print("%s->%s\n", nom.c_str(), vers.c_str());
    else
      erreur();
  }
  if (resultat)
    MainConsole.PrintColor(ConsoleGreen, "%s", Texte("Terminé\n", "Finished\n"));
  else
    Application->MessageBox(Texte("Opération terminée avec des messages", "Opération finished with messages"),
                            Texte("Veuillez analyser les résultats", "Check the results"), MB_OK | MB_ICONWARNING);
}

void TRestaureFiche::Anglais() {
  SetCaption("Isolate restore");
  LabelSauvegarde->SetCaption("Backup");
  Explorer->SetCaption("Explorer");
  Parcourir->SetCaption("Browse");
  Reproduire->SetCaption("Recreate the tree");
  Reproduire->SetHint("Uncheck to copy at the root");
  StaticText1->SetCaption("Drag the file to restore");
  StaticText2->SetCaption("from the explorer");
  StaticText3->SetCaption("and drop it on the target");
  Cible->SetHint("Drop it here");
}
