#pragma once

// The main window: the list of sets, the console pane, the progress bars and the
// launch buttons, with the menus that drive them. The operations it launches run on
// the worker thread in app/Operation, the logs are in app/Journaux, and the command
// words of an unattended run in app/Automatique.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Automatique.h"
#include "app/Journaux.h"
#include "app/Operation.h"
#include "engine/Config.h"
#include "engine/Services.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ListBox.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TRegistry;
class TLstConf;
class TDefinition;

class TDialMain : public TForm, public TCompteurProgression, public TFenetreOperation {
 public:
  // The smallest client area that keeps every control usable: the lower panel's
  // controls side by side with the scale panel at the right edge, the list at its
  // design height and a few lines of the pane.
  static constexpr int MinLargeur = 500;
  // Four lines of the pane (13 design pixels a line of the window's font) above its
  // horizontal scroll bar, within its frame: the least it keeps, whether the window is
  // made smaller or the splitter is dragged down.
  static constexpr int MinConsole = 4 * 13 + 17 + 4;
  static constexpr int MinHauteur = 113 + 3 + MinConsole + 79;

  explicit TDialMain(TComponent* owner);
  ~TDialMain() override;
  // The window's end, once the message loop is over: a run still going stops, then the
  // settings and the recent list are written into the per-user key. Done once; the
  // destructor does it for a window deleted without it.
  void FinFenetre();
  // A signal that ends the program (SIGTERM, SIGINT, SIGHUP) acts as Stop does, for
  // the whole run, then the program ends with exit status 1.
  void FinParSignal();

  // Components, as the form lays them out.
  TListBox* ListBox;
  TSplitter* Splitter1;
  TRichEdit* Sortie;
  TPanel* Voletinf;
  TButton* Sauvegarder;
  TButton* Verifier;
  TButton* Button1;
  TCheckBox* CheckBoxFreeze;
  TLabel* TailleCourante;
  TSpeedButton* SpeedButtonEffacer;
  TPanel* PanEchelle;
  TLabel* LabelEchelle;
  TEdit* Echelle;
  TLabel* LabelMo;
  TLabel* Label3;
  TProgressBar* Progression;
  TLabel* LibreMo;
  TProgressBar* LibreBarre;
  TMainMenu* MainMenu1;
  TMenuItem* MenuFichier;
  TMenuItem* FichierNouveau;
  TMenuItem* FichierOuvrir;
  TMenuItem* N8;
  TMenuItem* FichierEnregistrer;
  TMenuItem* FichierEnregistrerSous;
  TMenuItem* FichierSeparateur;
  TMenuItem* N1;
  TMenuItem* FichierQuitter;
  TMenuItem* OptionsJournaux;
  TMenuItem* Voirlejournal1;
  TMenuItem* Voirlesjournaux1;
  TMenuItem* Langage1;
  TMenuItem* English1;
  TMenuItem* Franais1;
  TMenuItem* Help1;
  TMenuItem* AideIndex;
  TMenuItem* Forcercopie1;
  TMenuItem* AideAPropos;
  TPopupMenu* SetMenu;
  TMenuItem* AjouterSet;
  TMenuItem* SupprimerSet;
  TMenuItem* ModifierSet;
  TMenuItem* SauvegarderSeul;
  TMenuItem* VerifierSeul;
  TMenuItem* RestaurerSeul;
  TMenuItem* Restaurerisol1;
  TMenuItem* Monter1;
  TMenuItem* Descendre1;
  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;
  TTimer* AfficherThread;
  TTimer* TimerFinAuto;

  // Shared by the window's commands and operations.
  std::atomic<std::uint64_t> OctetsAffiches{0};
  std::atomic<std::uint64_t> OctetsCopies{0};
  std::unique_ptr<TRegistry> Registre;
  bool Modifie = false;
  std::string FichierConfig;
  std::atomic<int> DisqueCible{0};
  std::unique_ptr<TLstConf> Historique;

  // Frame of the window.
  void FormShow(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  void FormResize(TObject* sender);
  void EchelleExit(TObject* sender);
  void English1Click(TObject* sender);
  void Franais1Click(TObject* sender);
  void AideIndexClick(TObject* sender);
  void AideAProposClick(TObject* sender);

  // Operations: the launch handlers (main thread); their bodies run on the worker
  // thread, in TOperation.
  void SauvegarderClick(TObject* sender);
  void VerifierClick(TObject* sender);
  void SauvegarderSeulClick(TObject* sender);
  void VerifierSeulClick(TObject* sender);
  void RestaurerSeulClick(TObject* sender);
  void RestaurerToutClick(TObject* sender);
  void Restaurerisol1Click(TObject* sender);

  // The window as the operation sees it (main thread).
  std::unique_ptr<TDefinition> SelectionneSet(int i, bool& fin) override;
  std::unique_ptr<TDefinition> CopieSelection() override;
  void RemetProgression(bool libreAuMaximum) override;
  bool DemandeRestauration(const std::string& nom) override;
  void BoiteFin() override;
  int QuestionSuppression(const std::string& chemin) override;
  bool CopieForcee() override;
  void Occupe(bool occupe) override;
  void ChangeDisqueCible(int disque) override;

  // Progress, stop, logs and automatic runs.
  void AjouteOctets(std::uint64_t octets) override;
  void AfficherThreadTimer(TObject* sender);
  void AfficheProgression();
  void Button1Click(TObject* sender);
  void CheckLog();
  void SauveJournalRtf();
  void Voirlejournal1Click(TObject* sender);
  void Voirlesjournaux1Click(TObject* sender);
  void TimerFinAutoTimer(TObject* sender);
  // Says on standard error, in the text log and in the pane that the configuration an
  // unattended run names cannot be read, and why.
  void SignaleConfigurationIllisible(const std::string& chemin);

  // The list and file commands.
  void ListBoxMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void AjouterSetClick(TObject* sender);
  void SupprimerSetClick(TObject* sender);
  void ModifierSetClick(TObject* sender);
  void AppliquerParametres();
  void Monter1Click(TObject* sender);
  void Descendre1Click(TObject* sender);
  void FichierNouveauClick(TObject* sender);
  void FichierOuvrirClick(TObject* sender);
  void FichierEnregistrerClick(TObject* sender);
  void FichierEnregistrerSousClick(TObject* sender);
  void FichierSeparateurClick(TObject* sender);
  void FichierQuitterClick(TObject* sender);
  void Forcercopie1Click(TObject* sender);
  void CheckBoxFreezeClick(TObject* sender);
  void SpeedButtonEffacerClick(TObject* sender);
  // Saves the configuration in use into its file, or through Save As when it has none;
  // a save that failed says why in a box and leaves the window changed. True when the
  // configuration was written.
  bool EnregistreConfiguration();
  bool EnregistreSous();
  bool Enregistre(const std::string& chemin);
  // Makes the file the configuration in use when it reads whole; otherwise says why in
  // a box and keeps the configuration in use. True when it was read.
  bool OuvreConfiguration(const std::string& chemin);
  // Says in a box that a file is no configuration that can be read whole, and why.
  void SignaleConfigurationRefusee(const std::string& chemin, const std::string& raison);
  // Shows the list and file commands available or not, by whether an operation runs;
  // to be called when a run starts and when it ends.
  void EtatCommandes();

  // True from a launch until its worker's body has returned.
  bool OperationEnCours() const;
  // Asks the run in progress to stop after the file in hand (StopImmediat: abandoning
  // it), skipping the sets left, and waits for its worker to end, serving its calls to the main thread meanwhile.
  void ArreteOperation(std::uint8_t stop = StopApresFichier);

 private:
  // The window acts on its showing once, at program start.
  bool Montree = false;
  // Set by the constructor when a command word names a configuration that cannot be
  // read: nothing may run then, least of all another configuration.
  bool ConfigurationIllisible = false;
  std::string RaisonIllisible;
  // The set the parameters dialog was last filled from: Ok stores into it, whichever
  // set is selected by then. Null when it is no longer in the list.
  TDefinition* SetAffiche = nullptr;
  bool Finie = false;
  bool ArretParSignal = false;
  void CreeComposants();
  void CreeMenus();
  void Lance(int type);
};

// The form, as the window's own code and the tests see it. The engine reaches it
// through its progress interface DialMain.
extern TDialMain* DialMainFiche;

// The about box, once a form gives it; the about command shows it without waiting.
extern TForm* AboutBox;
