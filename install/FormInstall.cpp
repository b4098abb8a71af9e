#include "install/FormInstall.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "install/DossiersSpeciaux.h"
#include "install/Install.h"
#include "platform/win32/Environment.h"
#include "platform/win32/Find.h"
#include "platform/win32/Io.h"
#include "platform/win32/Registry.h"
#include "resources/Images.h"
#include "resources/Version.h"
#include "sets/FolderBrowse.h"

const char* const CleMachine = "Software\\Vintor\\";
// CleMachine ends with a backslash, so the product becomes a subkey of it. This one does not: the
// product's name runs straight on from the last word, in the same key. Creation and deletion must
// join them alike.
const char* const CleDesinstallation = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vintor";

namespace {

// A text value of an open key; false when it is missing or holds no text.
bool LitValeur(HKEY cle, const char* nom, std::string& valeur) {
  DWORD type = REG_NONE, taille = 0;
  // The first call, without a buffer, gives the type and the size in bytes; the second reads into
  // a buffer of that size.
  if (RegQueryValueExA(cle, nom, nullptr, &type, nullptr, &taille) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::string lu(taille, '\0');
  if (RegQueryValueExA(cle, nom, nullptr, &type, reinterpret_cast<BYTE*>(lu.data()), &taille) != ERROR_SUCCESS)
    return false;
  // The size may have changed at the second call. The stored terminator is then dropped: "/opt" is
  // written as 5 bytes and comes back as 4 characters, ready to be joined with other text.
  lu.resize(taille);
  while (!lu.empty() && lu.back() == '\0') lu.pop_back();
  valeur = lu;
  return true;
}

// Texts are stored with their terminating NUL, as the registry keeps them.
LONG EcritTexte(HKEY cle, const char* nom, const std::string& texte) {
  return RegSetValueExA(cle, nom, 0, REG_SZ, reinterpret_cast<const BYTE*>(texte.c_str()),
                        static_cast<DWORD>(texte.size() + 1));
}

LONG EcritNombre(HKEY cle, const char* nom, DWORD nombre) {
  return RegSetValueExA(cle, nom, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nombre), sizeof nombre);
}

TLabel* Etiquette(TComponent* proprietaire, TWinControl* parent, int gauche, int haut, TFontStyles style,
                  int taille = 0) {
  // Every label starts at 160 by 18; a size of 0 keeps the font's own size.
  auto* l = Place<TLabel>(proprietaire, parent, gauche, haut, 160, 18);
  l->Font->SetStyle(style);
  if (taille) l->Font->SetSize(taille);
  return l;
}

// A form of the language setting that names no language: "C", "POSIX", or either with a
// codeset or a modifier ("C.UTF-8").
bool SansLangue(const std::string& reglage) {
  // Without a dot or an at sign, find_first_of gives npos and the whole setting is kept.
  std::string langue = reglage.substr(0, reglage.find_first_of(".@"));
  return langue == "C" || langue == "POSIX";
}

// The folder is a link: going through it would write, or delete, in the folder it
// names, which is not ours (a link to the user's documents, for one).
bool EstUnLien(std::string chemin) {
  while (chemin.size() > 1 && chemin.back() == '/') chemin.pop_back();
  return IsSymbolicLink(chemin.c_str());
}

// Why the settings refused a change, from the registry's answer; fichier is the file
// of the settings changed, when it is known.
std::string Raison(LONG code, bool francais, const std::string& fichier) {
  switch (code) {
    case ERROR_WRITE_FAULT:
      if (fichier.empty())
        return francais ? "le fichier des réglages ne peut être écrit" : "the settings file cannot be written";
      return francais ? "le fichier " + fichier + " ne peut être écrit" : "the file " + fichier + " cannot be written";
    case ERROR_ACCESS_DENIED:
      return francais ? "accès refusé" : "access denied";
    default:
      return (francais ? "erreur " : "error ") + std::to_string(code);
  }
}

// A record that could not be written or removed, with what it is and why.
void DireRegistreRate(const char* francais, const char* anglais, const std::string& quoi, LONG code,
                      HKEY racine = HKEY_LOCAL_MACHINE) {
  std::string fichier = racine == HKEY_LOCAL_MACHINE ? RegHivePath(HKEY_LOCAL_MACHINE) : std::string();
  MainConsole.PrintColor(ConsoleRed, francais, quoi.c_str(), Raison(code, true, fichier).c_str());
  InstallConsole.PrintColor(ConsoleRed, anglais, quoi.c_str(), Raison(code, false, fichier).c_str());
}

// A key of ours goes whole, with whatever was put below it. Gone already counts as done.
LONG SupprimeArbre(HKEY racine, const std::string& chemin) {
  HKEY cle;
  LONG code = RegOpenKeyA(racine, chemin.c_str(), &cle);
  if (code == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (code != ERROR_SUCCESS) return code;
  std::vector<std::string> enfants;
  char nom[300];
  for (DWORD i = 0; RegEnumKeyA(cle, i, nom, sizeof nom) == ERROR_SUCCESS; ++i) enfants.emplace_back(nom);
  RegCloseKey(cle);
  for (const std::string& enfant : enfants)
    if (LONG rc = SupprimeArbre(racine, chemin + "\\" + enfant); rc != ERROR_SUCCESS) return rc;
  code = RegDeleteKeyA(racine, chemin.c_str());
  return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : code;
}

// The levels above a key of ours that hold nothing once it has gone: the install made
// them for it (the vendor's key, the uninstall entries' folder), and nothing else uses
// a key that holds no value and no key.
void SupprimeParentsVides(HKEY racine, std::string chemin) {
  for (std::size_t fin = chemin.rfind('\\'); fin != std::string::npos && fin > 0; fin = chemin.rfind('\\')) {
    chemin.resize(fin);
    HKEY cle;
    if (RegOpenKeyA(racine, chemin.c_str(), &cle) != ERROR_SUCCESS) return;
    char nom[300];
    DWORD taille = sizeof nom;
    bool vide = RegEnumKeyA(cle, 0, nom, sizeof nom) == ERROR_NO_MORE_ITEMS &&
                RegEnumValueA(cle, 0, nom, &taille, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    RegCloseKey(cle);
    if (!vide || RegDeleteKeyA(racine, chemin.c_str()) != ERROR_SUCCESS) return;
  }
}

// Two texts name one folder: the same one once links are resolved, or, when either is
// not there, the same text.
bool MemeDossier(const std::string& a, const std::string& b) {
  std::string ca = CanonicalPath(a.c_str()), cb = CanonicalPath(b.c_str());
  if (!ca.empty() && !cb.empty()) return ca == cb;
  return WithoutFinalSlash(a) == WithoutFinalSlash(b);
}

// Neither a link nor, for root, a folder others may change: said in red when it is.
bool DossierInstallable(const std::string& repertoire) {
  if (EstUnLien(repertoire)) {
    DirePaireCouleur(ConsoleRed, "%s est un lien : rien n'y est installé\n",
                     "%s is a link: nothing is installed there\n", repertoire.c_str());
    return false;
  }
  return DossierSur(repertoire);
}

}  // namespace

// Root installs for every user: a folder another user may change would let them swap
// the program that every user, and root's uninstall, will run, or plant a link where
// root is about to write. Said, with the folder at fault, when it is one.
bool DossierSur(const std::string& repertoire) {
  std::string fautif;
  switch (ExposureToOthers(repertoire, fautif)) {
    case Exposure::None:
      return true;
    case Exposure::OwnedByOther:
      DirePaireCouleur(ConsoleRed, "%s appartient à un autre utilisateur : rien n'est installé dans %s\n",
                       "%s belongs to another user: nothing is installed in %s\n", fautif.c_str(), repertoire.c_str());
      return false;
    case Exposure::WritableByOthers:
      DirePaireCouleur(ConsoleRed, "d'autres utilisateurs peuvent modifier %s : rien n'est installé dans %s\n",
                       "other users may change %s: nothing is installed in %s\n", fautif.c_str(), repertoire.c_str());
      return false;
  }
  return false;
}

bool EstFrancais() {
  // The first variable that is set and not empty decides alone: with LC_ALL=en_US.UTF-8 and
  // LANG=fr_FR.UTF-8 the answer is English.
  for (const char* nom : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* valeur = std::getenv(nom);
    if (!valeur || !*valeur) continue;
    std::string reglage = valeur;
    // "C" and "POSIX" say nothing of the language, so they give French, as when no variable is
    // set.
    if (SansLangue(reglage)) return true;
    // rfind from position 0 can match only at the start, so this is a prefix test: "fr_CA" passes,
    // "en_fr" does not.
    return reglage.rfind("fr", 0) == 0;
  }
  return true;
}

TFormInstall::TFormInstall(TComponent* owner) : TForm(owner), InfoVersion(nullptr), FichierInstall(nullptr) {
  SetName("FormInstall");
  SetCaption("Installation");
  SetClientSize(518, 380);
  SetDialogBorder(true);

  ProgramIcon = Place<TImage>(this, this, 8, 8, 64, 64);
  ProgramIcon->SetName("ProgramIcon");
  ProgramIcon->SetStretch(true);
  ProgramIcon->LoadPicture(ImageProgramme.octets, ImageProgramme.taille);

  ProductName = Etiquette(this, this, 84, 8, fsBold, 14);
  Version = Etiquette(this, this, 84, 32, fsBold);
  // A description too long for one line goes on a second, above the memos.
  Description = Etiquette(this, this, 84, 50, 0);
  Description->SetAlignment(taCenter);
  Description->SetWordWrap(true);
  Description->SetBounds(84, 50, 246, 28);
  Societe = Etiquette(this, this, 340, 8, fsBold);
  Copyright = Etiquette(this, this, 340, 28, fsBold);
  TradeMark = Etiquette(this, this, 340, 48, 0);

  MemoFrench = Place<TMemo>(this, this, 8, 80, 502, 150);
  MemoEnglish = Place<TMemo>(this, this, 8, 80, 502, 150);
  for (TMemo* m : {MemoFrench, MemoEnglish}) {
    m->SetBorderless();
    m->SetVerticalScrollBar();
    m->SetReadOnly(true);
  }
  MemoFrench->Hide();

  RadioFrench = Place<TRadioButton>(this, this, 16, 238, 100, 20);
  RadioFrench->SetCaption("Français");
  RadioFrench->SetChecked(true);
  RadioEnglish = Place<TRadioButton>(this, this, 130, 238, 100, 20);
  RadioEnglish->SetCaption("English");

  GroupBox1 = Place<TGroupBox>(this, this, 8, 262, 502, 76);
  GroupBox1->SetCaption("Répertoires");
  LabelRepertoire = Etiquette(this, GroupBox1, 8, 22, 0);
  LabelRepertoire->SetCaption("Répertoire d'installation :");
  Repertoire = Place<TEdit>(this, GroupBox1, 170, 18, 290, 22);
  Repertoire->SetReadOnly(true);
  ButtonParcourirRepertoire = Place<TSpeedButton>(this, GroupBox1, 466, 18, 24, 22);
  Label1 = Etiquette(this, GroupBox1, 8, 48, 0);
  Label1->SetCaption("Menu :");
  Menu = Place<TEdit>(this, GroupBox1, 170, 44, 290, 22);
  ButtonParcourirMenu = Place<TSpeedButton>(this, GroupBox1, 466, 44, 24, 22);
  for (TSpeedButton* b : {ButtonParcourirRepertoire, ButtonParcourirMenu}) {
    b->SetGlyph(TGlyph::Folder);
    b->SetHint("Parcourir/Browser");
  }

  ButtonInstaller = Place<TButton>(this, this, 330, 346, 85, 26);
  ButtonInstaller->SetCaption("Installer");
  ButtonInstaller->SetDefault(true);
  ButtonCancel = Place<TButton>(this, this, 425, 346, 85, 26);
  ButtonCancel->SetCaption("Annuler");
  ButtonCancel->SetCancel(true);

  ButtonInstaller->OnClick = [this](TObject* s) { ButtonInstallerClick(s); };
  ButtonCancel->OnClick = [this](TObject* s) { ButtonCancelClick(s); };
  ButtonParcourirRepertoire->OnClick = [this](TObject* s) { ButtonParcourirRepertoireClick(s); };
  ButtonParcourirMenu->OnClick = [this](TObject* s) { ButtonParcourirMenuClick(s); };
  RadioFrench->OnClick = [this](TObject* s) { RadioFrenchClick(s); };
  RadioEnglish->OnClick = [this](TObject* s) { RadioEnglishClick(s); };

  MainConsole.AttachMemo(MemoFrench);
  InstallConsole.AttachMemo(MemoEnglish);

  InfoVersion = new TVersion;
  Version->SetCaption(std::string("Version=") + InfoVersion->FileVersion);
  ProductName->SetCaption(InfoVersion->ProductName);
  Description->SetCaption(InfoVersion->FileDescription);
  Societe->SetCaption(InfoVersion->CompanyName);
  Copyright->SetCaption(InfoVersion->LegalCopyright);
  TradeMark->SetCaption(InfoVersion->LegalTrademarks);

  if (EstFrancais())
    RadioFrenchClick(this);
  else
    RadioEnglishClick(this);

  std::string programme, menu, versionPrecedente;
  bool aProgramme = false, aMenu = false, aVersion = false;
  HKEY cle;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, (CleMachine + Produit()).c_str(), &cle) == ERROR_SUCCESS) {
    aProgramme = LitValeur(cle, "Program", programme);
    if (aProgramme) MontreChemin(Repertoire, CheminRepertoire, programme);
    aMenu = LitValeur(cle, "Menu", menu);
    if (aProgramme && aMenu) MontreChemin(Menu, CheminMenu, menu);
    aVersion = LitValeur(cle, "Version", versionPrecedente);
    RegCloseKey(cle);
  }
  if (!aProgramme || !aMenu) {
    std::string dossier;
    DossierProgrammes(dossier);
    MontreChemin(Repertoire, CheminRepertoire, dossier + "/" + Produit());
    DossierMenuProgrammes(dossier);
    MontreChemin(Menu, CheminMenu, dossier + "/" + Produit());
  }
  ProgrammeEnregistre = aProgramme;
  DossierEnregistre = programme;
  // The uninstall removes the installation it was started from, and shows it.
  if (!ModeInstallation && !InstallationDemarree.empty() && !AutreInstallation())
    MontreChemin(Repertoire, CheminRepertoire, DossierDemarre());

  FichierInstall = std::fopen("install.ini", "rb");

  if (ModeInstallation) {
    if (FichierInstall) {
      LitTexte(MemoFrench, FichierInstall);
      LitTexte(MemoEnglish, FichierInstall);
      if (aVersion) {
        InstallConsole.Print("Update from the version %s, ", versionPrecedente.c_str());
        InstallConsole.Print("previous %s must be not running.\n", Produit().c_str());
        MainConsole.Print("Mise à jour depuis la version %s, ", versionPrecedente.c_str());
        MainConsole.Print("Veillez à ce que %s soit arrêté.\n", Produit().c_str());
      }
    } else {
      DirePaire("Fichier d'installation introuvable\n", "Installation file not found\n");
    }
  } else {
    SetCaption("Desinstallation");
    InstallConsole.Print("You are uninstalling %s\n", Produit().c_str());
    InstallConsole.Print("Every files in the installation folder\n");
    InstallConsole.Print("menus and registry entry will be deleted\n");
    MainConsole.Print("Vous allez desinstaller %s\n", Produit().c_str());
    MainConsole.Print("Tous les fichiers du répertoire d'installation\n");
    MainConsole.Print("et les menus seront supprimés\n");
    MainConsole.Print("ainsi que toute trace dans le registre\n");
    ButtonInstaller->SetCaption(RadioFrench->Checked() ? "Desinstaller" : "Uninstall");
    ButtonParcourirRepertoire->Hide();
    ButtonParcourirMenu->Hide();
  }

  for (TMemo* m : {MemoFrench, MemoEnglish}) m->SetSelStart(m->GetTextLen());
}

TFormInstall::~TFormInstall() {
  // The memos go with the form; what is printed afterwards is nobody's to see.
  if (MainConsole.AttachedControl() == MemoFrench->Output()) MainConsole.AttachOutput(nullptr);
  if (InstallConsole.AttachedControl() == MemoEnglish->Output()) InstallConsole.AttachOutput(nullptr);
  delete InfoVersion;
  if (FichierInstall) std::fclose(FichierInstall);
  if (!ModeInstallation) RetireCopiePrivee();
  if (FormInstall == this) FormInstall = nullptr;
}

// Valid only while InfoVersion exists, that is, once the constructor has made it.
std::string TFormInstall::Produit() const { return InfoVersion->ProductName; }

std::string TFormInstall::DossierDemarre() const {
  return ProgrammeEnregistre && MemeDossier(DossierEnregistre, InstallationDemarree) ? DossierEnregistre
                                                                                     : InstallationDemarree;
}

bool TFormInstall::AutreInstallation() const {
  // A relative path names nothing fixed: read from the second stage, whose current
  // folder is its private copy's, it would find that copy.
  return !InstallationDemarree.empty() && ProgrammeEnregistre && DossierEnregistre.rfind('/', 0) == 0 &&
         !MemeDossier(DossierEnregistre, InstallationDemarree) && ContientNotreProgramme(DossierEnregistre);
}

void TFormInstall::MontreChemin(TEdit* edit, CheminMontre& chemin, const std::string& octets) {
  edit->SetText(octets);
  chemin.octets = octets;
  chemin.montre = edit->Text();
}

std::string TFormInstall::LitChemin(const TEdit* edit, const CheminMontre& chemin) {
  std::string texte = edit->Text();
  return texte == chemin.montre ? chemin.octets : texte;
}

// A file of the product's name proves nothing (a user's own script may bear it): our
// program carries our version block, and in it our product name. The reader puts the
// file's base name in place of a product name it did not find, so that name counts
// only when it comes from the block.
bool TFormInstall::ContientNotreProgramme(const std::string& dossier) const {
  std::string programme = dossier + "/" + Produit();
  return !IsSymbolicLink(programme.c_str()) && EstNotreProgramme(programme);
}

bool TFormInstall::EstNotreProgramme(const std::string& fichier) const {
  DWORD attributs = GetFileAttributesA(fichier.c_str());
  if (attributs == FaInvalid || (attributs & FaDirectory)) return false;
  TVersion version;
  version.Lire(fichier);
  return version.Donnees && version.ProductName != version.NomBase && Produit() == version.ProductName;
}

// ---------------------------------------------------------------- language

void TFormInstall::RadioFrenchClick(TObject*) { AppliqueLangue(true); }
void TFormInstall::RadioEnglishClick(TObject*) { AppliqueLangue(false); }

// Shows the memo of the language and its captions. The main button's three states are
// translated; any other caption of it is left as it is.
void TFormInstall::AppliqueLangue(bool francais) {
  // The folder browser speaks the language the dialog shows.
  LoadQtTranslations(francais ? "fr" : "en");
  (francais ? MemoFrench : MemoEnglish)->Show();
  (francais ? MemoEnglish : MemoFrench)->Hide();
  LabelRepertoire->SetCaption(francais ? "Répertoire d'installation :" : "Installation folder");
  ButtonCancel->SetCaption(francais ? "Annuler" : "Cancel");
  GroupBox1->SetCaption(francais ? "Répertoires" : "Folders");
  static const char* const etats[][2] = {{"Installer", "Install"}, {"Desinstaller", "Uninstall"}, {"Quitter", "Quit"}};
  std::string bouton = ButtonInstaller->Caption();
  for (const auto& etat : etats)
    if (bouton == etat[francais ? 1 : 0]) ButtonInstaller->SetCaption(etat[francais ? 0 : 1]);
  (francais ? RadioFrench : RadioEnglish)->SetChecked(true);
}

// ---------------------------------------------------------------- browsing

void TFormInstall::ButtonParcourirRepertoireClick(TObject*) {
  std::string titre = RadioFrench->Checked() ? "Choisir où placer le sous-répertoire " + Produit()
                                             : "Choose the folder for " + Produit();
  std::string choisi;
  if (BrowseFolder(this, titre, choisi, nullptr)) MontreChemin(Repertoire, CheminRepertoire, choisi + "/" + Produit());
}

void TFormInstall::ButtonParcourirMenuClick(TObject*) {
  std::string titre = RadioFrench->Checked() ? "Choisir où placer le sous-menu " + Produit()
                                             : "Choose the menu location for " + Produit();
  std::string racine, choisi;
  DossierMenuProgrammes(racine);
  if (BrowseFolder(this, titre, choisi, racine.c_str())) MontreChemin(Menu, CheminMenu, choisi + "/" + Produit());
}

void TFormInstall::ButtonCancelClick(TObject*) { Close(); }

// ---------------------------------------------------------------- install and uninstall

void TFormInstall::ButtonInstallerClick(TObject*) {
  std::string bouton = ButtonInstaller->Caption();
  // After a run the caption says quit, so a second click closes the window. The work cannot simply
  // be run again, since the sections of "install.ini" have been read past.
  if (bouton == "Quitter" || bouton == "Quit") {
    Close();
    return;
  }
  if (ModeInstallation)
    Installe();
  else
    Desinstalle();
  // Set after a failure as well; the colour of the memos tells the two apart.
  ButtonInstaller->SetCaption(RadioFrench->Checked() ? "Quitter" : "Quit");
}

void TFormInstall::Couleur(TColor couleur) {
  // Both memos are coloured, so the outcome stays visible after a change of language. An
  // unattended run also takes its exit status from the colour of the memo shown.
  MemoFrench->SetColor(couleur);
  MemoEnglish->SetColor(couleur);
}

void TFormInstall::Installe() {
  // Without its file the install has nothing to copy: it leaves the machine as it was.
  if (!FichierInstall) {
    Couleur(CouleurEchec);
    return;
  }
  std::string repertoire = LitChemin(Repertoire, CheminRepertoire);
  std::string menu = LitChemin(Menu, CheminMenu);
  if (!DossierInstallable(repertoire)) {
    Couleur(CouleurEchec);
    return;
  }
  // A damaged file installs nothing, so it records nothing either.
  EtatFichier etat = VerifieFichier(FichierInstall, Produit());
  if (etat != EtatFichier::Entier) {
    DireFichierEndommage(etat, Produit());
    Couleur(CouleurEchec);
    return;
  }
  // The program is copied from the folder the install was started in: a file of its
  // name there that is not our program (a script) would be installed as the program,
  // which neither the menu nor an uninstall entry could remove.
  std::string source = CurrentFolder() + "/" + Produit();
  if (!EstNotreProgramme(source)) {
    DirePaireCouleur(ConsoleRed, "%s n'est pas le programme %s : rien n'est installé\n",
                     "%s is not the program %s: nothing is installed\n", source.c_str(), Produit().c_str());
    Couleur(CouleurEchec);
    return;
  }
  DossiersCrees.clear();
  FichiersCrees.clear();
  // An update that fails keeps the program that worked; a first install that fails
  // takes back all it made.
  bool premiere = !ContientNotreProgramme(repertoire);
  // Judged again once made, before anything is recorded or written there: in a folder
  // where others may make names (a sticky one such as /tmp) another user may have made
  // it, or a link in its place, since it was judged. The menu folder holds the entry
  // every user starts: it is judged as strictly.
  CreerRepertoire(repertoire);
  bool dossiers = DossierInstallable(repertoire);
  if (dossiers) {
    CreerRepertoire(menu);
    dossiers = DossierSur(menu);
  }
  if (!dossiers) {
    DefaitInstallation();
    Couleur(CouleurEchec);
    return;
  }

  bool fichiers = CopieFichiers(repertoire, FichierInstall);
  bool resultat = fichiers;
  DirePaire("Création des raccourcis\n", "Create shortcuts\n");
  if (resultat) {
    bool menuFait = CreeRaccourcis(menu, repertoire, FichierInstall);
    std::string demarrage;
    DossierDemarrage(demarrage);
    // An empty folder of what starts at log-on would be a trace of an install that
    // asked for nothing there.
    bool demarrageFait = CreeRaccourcis(demarrage, repertoire, FichierInstall, true);
    resultat = menuFait && demarrageFait;
  }
  if (!resultat && premiere) {
    DefaitInstallation();
    Couleur(CouleurEchec);
    return;
  }
  // The records name what is there once the files are whole: an update that failed
  // midway leaves those of the installation that still works.
  if (!fichiers) {
    Couleur(CouleurEchec);
    return;
  }
  DirePaire("Enregistrement de la desinstallation\n", "records for desinstallation\n");
  if (!Enregistre(repertoire, menu)) {
    std::string commande = repertoire + "/" + Produit() + " -uninstall";
    DirePaireCouleur(ConsoleRed,
                     "%s est installé mais ne peut être désinstallé par le menu ; pour le désinstaller : %s\n",
                     "%s is installed but cannot be uninstalled by the menu; to uninstall it run: %s\n",
                     Produit().c_str(), commande.c_str());
    resultat = false;
  }
  if (resultat) {
    DirePaire("Installation terminée\n", "Installation finished\n");
    Couleur(CouleurReussite);
  } else {
    Couleur(CouleurEchec);
  }
}

bool TFormInstall::Enregistre(const std::string& repertoire, const std::string& menu) {
  std::string nomCle = CleMachine + Produit();
  HKEY cle;
  LONG code = RegCreateKeyA(HKEY_LOCAL_MACHINE, nomCle.c_str(), &cle);
  bool fait = code == ERROR_SUCCESS;
  if (fait) {
    std::pair<const char*, std::string> textes[] = {
        {"Program", repertoire}, {"Menu", menu}, {"Version", Version->Caption()}};
    for (const auto& [nom, texte] : textes)
      if ((code = EcritTexte(cle, nom, texte)) != ERROR_SUCCESS) break;
    if (code == ERROR_SUCCESS) code = EcritNombre(cle, "French", RadioFrench->Checked() ? 1 : 0);
    RegCloseKey(cle);
    fait = code == ERROR_SUCCESS;
  }
  if (!fait) {
    DirePaire("problème d'accès à la base de registre\n", "registry base access problem\n");
    DireRegistreRate("impossible d'enregistrer %s : %s\n", "unable to record %s: %s\n", nomCle, code);
  }
  // The entry starts the installed program: where a failed first install left none,
  // it would name nothing.
  if (!ContientNotreProgramme(repertoire)) return fait;
  std::string nomEntree = CleDesinstallation + Produit();
  code = RegCreateKeyA(HKEY_LOCAL_MACHINE, nomEntree.c_str(), &cle);
  if (code == ERROR_SUCCESS) {
    code = EcritTexte(cle, "DisplayName", Produit() + " - Vintor");
    if (code == ERROR_SUCCESS) code = EcritTexte(cle, "UninstallString", repertoire + "/" + Produit() + " -uninstall");
    RegCloseKey(cle);
  }
  if (code != ERROR_SUCCESS) {
    DireRegistreRate("impossible d'enregistrer %s : %s\n", "unable to record %s: %s\n", nomEntree, code);
    fait = false;
  }
  return fait;
}

void TFormInstall::DefaitInstallation() {
  for (auto f = FichiersCrees.rbegin(); f != FichiersCrees.rend(); ++f) UnlinkFile(f->c_str());
  // A folder goes only empty: what someone else put there meanwhile stays.
  for (auto d = DossiersCrees.rbegin(); d != DossiersCrees.rend(); ++d) RemoveFolder(d->c_str());
  FichiersCrees.clear();
  DossiersCrees.clear();
}

void TFormInstall::Desinstalle() {
  Menu->SetReadOnly(true);
  std::string repertoire = LitChemin(Repertoire, CheminRepertoire);
  std::string menu = LitChemin(Menu, CheminMenu);

  // The uninstall removes the installation it was started from. Settings that name
  // another one, still there, belong to that one: neither is touched.
  if (!InstallationDemarree.empty()) {
    if (AutreInstallation()) {
      DirePaireCouleur(ConsoleRed,
                       "les réglages désignent l'installation %s, pas %s qui a été lancée : rien n'est désinstallé\n",
                       "the settings name the installation %s, not %s, which was started: nothing is uninstalled\n",
                       DossierEnregistre.c_str(), InstallationDemarree.c_str());
      Couleur(CouleurEchec);
      return;
    }
    repertoire = DossierDemarre();
  }

  // Only what the install put in the folder goes: the names of its file list.
  std::vector<std::string> noms;
  bool liste = true;
  if (FichierInstall) {
    SauteSection(FichierInstall);
    SauteSection(FichierInstall);
    liste = LitListe(FichierInstall, noms);
  }
  // Stays true while nothing of ours that should go has stayed.
  bool resultat = liste;
  bool programmeRetire = false;
  DirePaire("élimination des fichiers :\n", "Remove files :\n");
  // Without the list nothing tells our files from the user's, nor where the entries
  // of the menus are named. The folder comes from the registry, which anyone with the
  // rights may have edited: its files are deleted only when it holds our program, so
  // that a damaged value never empties a folder of someone else's.
  if (!liste)
    DireListeEndommagee();
  else if (EstUnLien(repertoire))
    DirePaireCouleur(ConsoleRed, "%s est un lien : aucun fichier n'y est détruit\n",
                     "%s is a link: no file deleted there\n", repertoire.c_str());
  else if (ContientNotreProgramme(repertoire)) {
    resultat = DetruitRepertoire(repertoire, noms);
    programmeRetire = !ContientNotreProgramme(repertoire);
  } else
    DirePaireCouleur(ConsoleRed, "%s ne contient pas %s : aucun fichier n'y est détruit\n",
                     "%s does not hold %s: no file deleted there\n", repertoire.c_str(), Produit().c_str());

  DirePaire("élimination des menus :\n", "Remove menus :\n");
  if (FichierInstall && liste) {
    resultat = DetruitRaccourcis(FichierInstall, menu, repertoire) && resultat;
    // Only the product's own menu folder, once empty: a "Menu" value edited to name a
    // folder of the user's (their desktop) leaves that folder where it is.
    if (LastComponent(menu.c_str()) == Produit() && !EstUnLien(menu)) RemoveFolder(menu.c_str());
    std::string demarrage;
    DossierDemarrage(demarrage);
    resultat = DetruitRaccourcis(FichierInstall, demarrage, repertoire) && resultat;
  }

  // The records are what lets the uninstall be run again: they go only with the last
  // of our files.
  if (!resultat) {
    DirePaireCouleur(ConsoleRed,
                     "des fichiers restent : les entrées du registre sont gardées pour désinstaller à nouveau\n",
                     "files remain: the registry entries are kept, to uninstall again\n");
    Couleur(CouleurEchec);
    return;
  }
  DirePaire("élimination des entrées dans les registres\n", "Remove registry entry\n");
  bool registres = RetireEnregistrements();
  if (!programmeRetire) {
    DirePaireCouleur(ConsoleRed, "aucune installation de %s trouvée dans %s\n", "no installation of %s found in %s\n",
                     Produit().c_str(), repertoire.c_str());
    Couleur(CouleurEchec);
    return;
  }
  if (!registres) {
    Couleur(CouleurEchec);
    return;
  }
  DirePaire("Desinstallation Terminée", "Uninstall finished");
  Couleur(CouleurReussite);
}

bool TFormInstall::RetireEnregistrements() {
  bool fait = true;
  for (const std::string& nom : {CleMachine + Produit(), CleDesinstallation + Produit()}) {
    LONG code = SupprimeArbre(HKEY_LOCAL_MACHINE, nom);
    if (code == ERROR_SUCCESS) {
      SupprimeParentsVides(HKEY_LOCAL_MACHINE, nom);
      continue;
    }
    DireRegistreRate("impossible de supprimer %s : %s\n", "unable to remove %s: %s\n", nom, code);
    fait = false;
  }
  char utilisateur[300];
  std::vector<std::string> utilisateurs;
  for (DWORD i = 0; RegEnumKeyA(HKEY_USERS, i, utilisateur, sizeof utilisateur) == ERROR_SUCCESS; ++i)
    utilisateurs.emplace_back(utilisateur);
  for (const std::string& u : utilisateurs) {
    std::string cleUtilisateur = u + "\\" + CleMachine;
    DirePaire("-préférences %s\n", "-entry %s\n", cleUtilisateur.c_str());
    LONG code = SupprimeArbre(HKEY_USERS, cleUtilisateur + Produit());
    if (code != ERROR_SUCCESS) {
      DireRegistreRate("impossible de supprimer %s : %s\n", "unable to remove %s: %s\n", cleUtilisateur + Produit(),
                       code, HKEY_USERS);
      fait = false;
    }
  }
  return fait;
}

// ---------------------------------------------------------------- folders

void TFormInstall::CreerRepertoire(const std::string& chemin) {
  std::size_t debut = 0;
  for (;;) {
    std::size_t fin = chemin.find('/', debut);
    std::string niveau = fin == std::string::npos ? chemin : chemin.substr(0, fin);
    if (!niveau.empty() && MakeFolderWithMode(niveau.c_str(), 0755)) {
      DirePaire("Repertoire %s créé\n", "Folder %s created\n", niveau.c_str());
      DossiersCrees.push_back(niveau);
    }
    if (fin == std::string::npos) break;
    debut = fin + 1;
  }
}

bool TFormInstall::DetruitRepertoire(const std::string& chemin, const std::vector<std::string>& noms) {
  bool resultat = true;
  // The program and its installation file are what runs the uninstall again, which the
  // records kept after a file that stays promise: they go last, and only once every
  // other file of ours has gone (an uninstall stopped midway can be run again too).
  std::vector<std::string> nos, derniers;
  for (const std::string& nom : noms)
    if (nom != Produit() && nom != "install.ini") nos.push_back(nom);
  if (std::find(noms.begin(), noms.end(), "install.ini") != noms.end()) derniers.push_back("install.ini");
  derniers.push_back(Produit());
  std::size_t autres = nos.size();
  nos.insert(nos.end(), derniers.begin(), derniers.end());
  for (std::size_t i = 0; i < nos.size(); ++i) {
    const std::string& nom = nos[i];
    if (i >= autres && !resultat) break;
    // A name the install would have refused was never copied there.
    if (!NomInstallable(chemin, nom)) continue;
    std::string fichier = chemin + "/" + nom;
    if (!IsSymbolicLink(fichier.c_str()) && GetFileAttributesA(fichier.c_str()) == FaInvalid) continue;
    if (UnlinkFile(fichier.c_str())) {
      DirePaire("- %s\n", "- %s\n", fichier.c_str());
    } else {
      DirePaireCouleur(ConsoleRed, "impossible de détruire %s\n", "unable to delete %s\n", fichier.c_str());
      resultat = false;
    }
  }
  // What the user put there (a configuration saved from the program, notes) is theirs.
  bool reste = false;
  FindRecord trouve;
  if (FindFirst((chemin + "/*.*").c_str(), FaDirectory | FaHidden | FaSystem, trouve) == 0) {
    do {
      if (trouve.Name == "." || trouve.Name == "..") continue;
      reste = true;
      DirePaire("conservé %s\n", "kept %s\n", (chemin + "/" + trouve.Name).c_str());
    } while (FindNext(trouve) == 0);
  }
  FindClose(trouve);
  if (!reste) RemoveFolder(chemin.c_str());
  return resultat;
}
