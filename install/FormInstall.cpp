#include "install/FormInstall.h"

#include <algorithm>
#include <cstdlib>

#include "install/DossiersSpeciaux.h"
#include "install/Install.h"
#include "platform/win32/Find.h"
#include "platform/win32/Io.h"
#include "platform/win32/Registry.h"
#include "resources/Images.h"
#include "resources/Version.h"
#include "sets/FolderBrowse.h"

const char* const CleMachine = "Software\\Vintor\\";
const char* const CleDesinstallation = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vintor";

namespace {

// A text value of an open key; false when it is missing or holds no text.
bool LitValeur(HKEY cle, const char* nom, std::string& valeur) {
  DWORD type = REG_NONE, taille = 0;
  if (RegQueryValueExA(cle, nom, nullptr, &type, nullptr, &taille) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::string lu(taille, '\0');
  if (RegQueryValueExA(cle, nom, nullptr, &type, reinterpret_cast<BYTE*>(lu.data()), &taille) != ERROR_SUCCESS)
    return false;
  lu.resize(taille);
  while (!lu.empty() && lu.back() == '\0') lu.pop_back();
  valeur = lu;
  return true;
}

// Texts are stored with their terminating NUL, as the registry keeps them.
bool EcritTexte(HKEY cle, const char* nom, const std::string& texte) {
  return RegSetValueExA(cle, nom, 0, REG_SZ, reinterpret_cast<const BYTE*>(texte.c_str()),
                        static_cast<DWORD>(texte.size() + 1)) == ERROR_SUCCESS;
}

bool EcritNombre(HKEY cle, const char* nom, DWORD nombre) {
  return RegSetValueExA(cle, nom, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nombre), sizeof nombre) == ERROR_SUCCESS;
}

TLabel* Etiquette(TComponent* proprietaire, TWinControl* parent, int gauche, int haut, TFontStyles style,
                  int taille = 0) {
  auto* l = Place<TLabel>(proprietaire, parent, gauche, haut, 160, 18);
  l->Font->SetStyle(style);
  if (taille) l->Font->SetSize(taille);
  return l;
}

// A form of the language setting that names no language: "C", "POSIX", or either with a
// codeset or a modifier ("C.UTF-8").
bool SansLangue(const std::string& reglage) {
  std::string langue = reglage.substr(0, reglage.find_first_of(".@"));
  return langue == "C" || langue == "POSIX";
}

// The folder is a link: going through it would write, or delete, in the folder it
// names, which is not ours (a link to the user's documents, for one).
bool EstUnLien(std::string chemin) {
  while (chemin.size() > 1 && chemin.back() == '/') chemin.pop_back();
  return IsSymbolicLink(chemin.c_str());
}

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

bool EstFrancais() {
  for (const char* nom : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* valeur = std::getenv(nom);
    if (!valeur || !*valeur) continue;
    std::string reglage = valeur;
    if (SansLangue(reglage)) return true;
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
    if (aProgramme) Repertoire->SetText(programme);
    aMenu = LitValeur(cle, "Menu", menu);
    if (aProgramme && aMenu) Menu->SetText(menu);
    aVersion = LitValeur(cle, "Version", versionPrecedente);
    RegCloseKey(cle);
  }
  if (!aProgramme || !aMenu) {
    std::string dossier;
    DossierProgrammes(dossier);
    Repertoire->SetText(dossier + "/" + Produit());
    DossierMenuProgrammes(dossier);
    Menu->SetText(dossier + "/" + Produit());
  }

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

std::string TFormInstall::Produit() const { return InfoVersion->ProductName; }

// A file of the product's name proves nothing (a user's own script may bear it): our
// program carries our version block, and in it our product name. The reader puts the
// file's base name in place of a product name it did not find, so that name counts
// only when it comes from the block.
bool TFormInstall::ContientNotreProgramme(const std::string& dossier) const {
  std::string programme = dossier + "/" + Produit();
  DWORD attributs = GetFileAttributesA(programme.c_str());
  if (attributs == FaInvalid || (attributs & FaDirectory) || IsSymbolicLink(programme.c_str())) return false;
  TVersion version;
  version.Lire(programme);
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
  if (BrowseFolder(this, titre, choisi, nullptr)) Repertoire->SetText(choisi + "/" + Produit());
}

void TFormInstall::ButtonParcourirMenuClick(TObject*) {
  std::string titre = RadioFrench->Checked() ? "Choisir où placer le sous-menu " + Produit()
                                             : "Choose the menu location for " + Produit();
  std::string racine, choisi;
  DossierMenuProgrammes(racine);
  if (BrowseFolder(this, titre, choisi, racine.c_str())) Menu->SetText(choisi + "/" + Produit());
}

void TFormInstall::ButtonCancelClick(TObject*) { Close(); }

// ---------------------------------------------------------------- install and uninstall

void TFormInstall::ButtonInstallerClick(TObject*) {
  std::string bouton = ButtonInstaller->Caption();
  if (bouton == "Quitter" || bouton == "Quit") {
    Close();
    return;
  }
  if (ModeInstallation)
    Installe();
  else
    Desinstalle();
  ButtonInstaller->SetCaption(RadioFrench->Checked() ? "Quitter" : "Quit");
}

void TFormInstall::Couleur(TColor couleur) {
  MemoFrench->SetColor(couleur);
  MemoEnglish->SetColor(couleur);
}

void TFormInstall::Installe() {
  // Without its file the install has nothing to copy: it leaves the machine as it was.
  if (!FichierInstall) {
    Couleur(CouleurEchec);
    return;
  }
  std::string repertoire = Repertoire->Text();
  std::string menu = Menu->Text();
  if (!DossierInstallable(repertoire)) {
    Couleur(CouleurEchec);
    return;
  }
  // A damaged file installs nothing, so it records nothing either.
  if (!ListeEntiere(FichierInstall)) {
    DireListeEndommagee();
    Couleur(CouleurEchec);
    return;
  }
  // Judged again once made, before anything is recorded or written there: in a folder
  // where others may make names (a sticky one such as /tmp) another user may have made
  // it, or a link in its place, since it was judged; and it may have been made with
  // bits that let others in.
  CreerRepertoire(repertoire);
  if (!DossierInstallable(repertoire)) {
    Couleur(CouleurEchec);
    return;
  }

  HKEY cle;
  bool registre = RegCreateKeyA(HKEY_LOCAL_MACHINE, (CleMachine + Produit()).c_str(), &cle) == ERROR_SUCCESS;
  if (registre) {
    registre = EcritTexte(cle, "Program", repertoire);
    registre = EcritTexte(cle, "Menu", menu) && registre;
    registre = EcritTexte(cle, "Version", Version->Caption()) && registre;
    registre = EcritNombre(cle, "French", RadioFrench->Checked() ? 1 : 0) && registre;
    RegCloseKey(cle);
  }
  if (!registre) DirePaire("problème d'accès à la base de registre\n", "registry base access problem\n");

  CreerRepertoire(menu);
  bool resultat = CopieFichiers(repertoire, FichierInstall);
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
  DirePaire("Enregistrement de la desinstallation\n", "records for desinstallation\n");
  // The entry starts the installed program: where a failed first install left none,
  // it would name nothing.
  if (ContientNotreProgramme(repertoire) &&
      RegCreateKeyA(HKEY_LOCAL_MACHINE, (CleDesinstallation + Produit()).c_str(), &cle) == ERROR_SUCCESS) {
    EcritTexte(cle, "DisplayName", Produit() + " - Vintor");
    EcritTexte(cle, "UninstallString", repertoire + "/" + Produit() + " -uninstall");
    RegCloseKey(cle);
  }
  if (resultat) {
    DirePaire("Installation terminée\n", "Installation finished\n");
    Couleur(CouleurReussite);
  } else {
    Couleur(CouleurEchec);
  }
}

void TFormInstall::Desinstalle() {
  Menu->SetReadOnly(true);
  std::string repertoire = Repertoire->Text();
  std::string menu = Menu->Text();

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
  else if (ContientNotreProgramme(repertoire))
    resultat = DetruitRepertoire(repertoire, noms);
  else
    DirePaireCouleur(ConsoleRed, "%s ne contient pas %s : aucun fichier n'y est détruit\n",
                     "%s does not hold %s: no file deleted there\n", repertoire.c_str(), Produit().c_str());

  DirePaire("élimination des menus :\n", "Remove menus :\n");
  if (FichierInstall && liste) {
    resultat = DetruitRaccourcis(FichierInstall, menu, repertoire) && resultat;
    RemoveFolder(menu.c_str());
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
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, (CleMachine + Produit()).c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, (CleDesinstallation + Produit()).c_str());
  char utilisateur[300];
  for (DWORD i = 0; RegEnumKeyA(HKEY_USERS, i, utilisateur, sizeof utilisateur) == ERROR_SUCCESS; ++i) {
    std::string cleUtilisateur = std::string(utilisateur) + "\\" + CleMachine;
    DirePaire("-préférences %s\n", "-entry %s\n", cleUtilisateur.c_str());
    RegDeleteKeyA(HKEY_USERS, (cleUtilisateur + Produit()).c_str());
  }

  DirePaire("Desinstallation Terminée", "Uninstall finished");
  Couleur(CouleurReussite);
}

// ---------------------------------------------------------------- folders

void TFormInstall::CreerRepertoire(const std::string& chemin) {
  std::size_t debut = 0;
  for (;;) {
    std::size_t fin = chemin.find('/', debut);
    std::string niveau = fin == std::string::npos ? chemin : chemin.substr(0, fin);
    if (!niveau.empty() && MakeFolder(niveau.c_str()))
      DirePaire("Repertoire %s créé\n", "Folder %s created\n", niveau.c_str());
    if (fin == std::string::npos) break;
    debut = fin + 1;
  }
}

bool TFormInstall::DetruitRepertoire(const std::string& chemin, const std::vector<std::string>& noms) {
  bool resultat = true;
  std::vector<std::string> nos = noms;
  if (std::find(nos.begin(), nos.end(), Produit()) == nos.end()) nos.push_back(Produit());
  for (const std::string& nom : nos) {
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
