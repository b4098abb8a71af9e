#pragma once

// The installer's window: the program's identity, a description from "install.ini" in
// French or English, the installation and menu folders, and one button that installs
// (or uninstalls) in one go, printing each step into the memo of the chosen language.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Image.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StdCtrls.h"

class TVersion;

// The colours the memos end in.
constexpr TColor CouleurReussite = 0x00FF00;
constexpr TColor CouleurEchec = 0x0000FF;

// The per-machine key and the uninstall entry, each followed by the product name.
extern const char* const CleMachine;
extern const char* const CleDesinstallation;

class TFormInstall : public TForm {
 public:
  explicit TFormInstall(TComponent* owner);
  ~TFormInstall() override;

  TImage* ProgramIcon;
  TLabel* ProductName;
  TLabel* Version;
  TLabel* Description;
  TLabel* Societe;
  TLabel* Copyright;
  TLabel* TradeMark;
  TMemo* MemoFrench;
  TMemo* MemoEnglish;
  TRadioButton* RadioFrench;
  TRadioButton* RadioEnglish;
  TGroupBox* GroupBox1;
  TLabel* LabelRepertoire;
  TEdit* Repertoire;
  TSpeedButton* ButtonParcourirRepertoire;
  TLabel* Label1;
  TEdit* Menu;
  TSpeedButton* ButtonParcourirMenu;
  TButton* ButtonInstaller;
  TButton* ButtonCancel;

  void ButtonInstallerClick(TObject* sender);
  void ButtonCancelClick(TObject* sender);
  void ButtonParcourirRepertoireClick(TObject* sender);
  void ButtonParcourirMenuClick(TObject* sender);
  void RadioFrenchClick(TObject* sender);
  void RadioEnglishClick(TObject* sender);

  // Creates every missing level of the folder, each open to every user to read and
  // search, whatever the process's mask; the levels made are kept for an install that
  // has to take back what it made.
  void CreerRepertoire(const std::string& chemin);
  // Deletes the files the install put in the folder, the names of its file list and the
  // program, says what else it holds, which stays, and removes the folder when nothing
  // is left in it. True when no file of ours stays.
  bool DetruitRepertoire(const std::string& chemin, const std::vector<std::string>& noms);

  // The readers of the sections of "install.ini", in file order (see Sections.cpp).
  void LitTexte(TMemo* memo, FILE* fichier);
  void SauteSection(FILE* fichier);
  bool CopieFichiers(const std::string& installation, FILE* fichier);
  // The names of the file list, for the uninstall: those the install could have copied.
  // False, with no name, when the list cannot be read whole.
  bool LitListe(FILE* fichier, std::vector<std::string>& noms);
  // With creerDossier the folder of the shortcuts is made before the first of them, and
  // not at all for a section that makes none.
  bool CreeRaccourcis(const std::string& dossier, const std::string& installation, FILE* fichier,
                      bool creerDossier = false);
  // Deletes only the entries that start the program of the installation folder: an
  // entry of that name that starts anything else is the user's. True when no entry of
  // ours stays.
  bool DetruitRaccourcis(FILE* fichier, const std::string& dossier, const std::string& installation);

  TVersion* InfoVersion;
  // The open "install.ini", null when there is none.
  FILE* FichierInstall;

 private:
  // A path as its bytes: an edit shows it through the toolkit's text, which cannot hold
  // every byte a file name may. What the edit shows stands for the bytes until the
  // user changes it.
  struct CheminMontre {
    std::string octets, montre;
  };
  static void MontreChemin(TEdit* edit, CheminMontre& chemin, const std::string& octets);
  static std::string LitChemin(const TEdit* edit, const CheminMontre& chemin);
  CheminMontre CheminRepertoire, CheminMenu;
  // The installation folder the settings name, when they name one.
  bool ProgrammeEnregistre = false;
  std::string DossierEnregistre;
  // The settings name another installation of ours than the one the uninstall was
  // started from.
  bool AutreInstallation() const;
  // The folder the uninstall was started from, under the path the settings give it when
  // they name that folder: the system names the running program through the folders
  // its links lead to, while the install recorded, and its menu entries start, the
  // path it was given.
  std::string DossierDemarre() const;
  // What this install made that was not there before, for a first install that fails:
  // the folders in the order made, the files (copies and entries).
  std::vector<std::string> DossiersCrees, FichiersCrees;
  void DefaitInstallation();
  bool Enregistre(const std::string& repertoire, const std::string& menu);
  bool RetireEnregistrements();
  void AppliqueLangue(bool francais);
  void Installe();
  void Desinstalle();
  void Couleur(TColor couleur);
  std::string Produit() const;
  // The folder holds our program: a file, not a link, carrying our version block.
  bool ContientNotreProgramme(const std::string& dossier) const;
  // The file (or what a link there names) carries our version block.
  bool EstNotreProgramme(const std::string& fichier) const;
};

// A name of the file list the install copies to the folder installation: it stays
// inside that folder and goes through no link on the way.
bool NomInstallable(const std::string& installation, const std::string& nom);

// What the whole installation file is worth to an install: every section read whole by
// its count, nothing after the last one, and a file list that holds the program. The
// file is left where it was. The install asks before it changes anything.
enum class EtatFichier { Entier, ListeIllisible, ComptesFaux, SansProgramme };
EtatFichier VerifieFichier(FILE* fichier, const std::string& programme);
// Says, in red, what is wrong with the file (nothing when it is whole).
void DireFichierEndommage(EtatFichier etat, const std::string& programme);
// Says, in red, that the file list cannot be read whole.
void DireListeEndommagee();

// Root installs for every user: false, said in red with the folder at fault, when
// another user could change the folder (see ExposureToOthers). Always true for a user
// who installs for themself.
bool DossierSur(const std::string& repertoire);

// True when the user's language is French, or cannot be told.
bool EstFrancais();
