#include "app/TarnovaDial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/RestaureSeul.h"
#include "app/batch.h"
#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/Walk.h"
#include "engine/console.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/RichEditRtf.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Disk.h"
#include "platform/win32/Io.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Shutdown.h"
#include "platform/win32/Threads.h"
#include "sets/Definition.h"
#include "sets/Lstconf.h"
#include "sets/Param.h"

extern char** environ;

TDialMain* DialMainFiche = nullptr;
TForm* AboutBox = nullptr;

namespace {

const char* const CleTarnova = "Software\\Vintor\\Tarnova";

// Set when the window closes during a run: the run ends after the file in hand and
// the sets left are skipped.
std::atomic<bool> FermetureDemandee{false};

bool Repertoire(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows compares environment names without regard to case; an exact match wins.
std::string Environnement(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return v;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq && SameFolded(std::string_view(*e, static_cast<size_t>(eq - *e)), name)) return eq + 1;
  }
  return {};
}

TMenuItem* Item(TDialMain* form, TMenuItem* parent, const char* name, const char* caption) {
  auto* item = new TMenuItem(form);
  item->SetName(name);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

TLabel* Etiquette(TDialMain* form, TWinControl* parent, int left, int top, const char* caption) {
  auto* l = new TLabel(form);
  l->SetParent(parent);
  l->SetBounds(left, top, 60, 14);
  l->SetCaption(caption);
  return l;
}

void CreeDossierJournaux() { MakeFolder("journaux"); }

bool MemeMot(const std::string& a, const char* b) { return SameFolded(a, b); }

std::atomic<bool> DernierResultat{true};
// A set of the last operation was not started (a folder missing): an automatic run
// that skipped one has not done its work, whatever its end line says.
std::atomic<bool> SetNonLance{false};

// The words that start an operation when the window opens; the automatic ones end the
// program afterwards.
struct Commande {
  const char* mot;
  int operation;
  bool automatique;
};
const Commande Commandes[] = {
    {"start", 1, false},       {"StartStop", 1, true}, {"StartDown", 1, true}, {"restaure", 6, false},
    {"RestaureStop", 6, true}, {"verif", 2, false},    {"VerifStop", 2, true},
};

const Commande* CommandeDe(const std::string& mot) {
  for (const Commande& c : Commandes)
    if (MemeMot(mot, c.mot)) return &c;
  return nullptr;
}

// Set by the constructor when a command word names a configuration that cannot be
// read: nothing may run then, least of all another configuration.
bool ConfigurationIllisible = false;
// True while the window waits for a stopped run to end: no run may start then.
bool AttenteArret = false;

}  // namespace

void SignaleEchecShell(int resultat, const std::string& fichier) {
  if (resultat <= 32)
    MainConsole.PrintColor(ConsoleRed, Texte("Impossible d'ouvrir %s\n", "Cannot open %s\n"), fichier.c_str());
}

bool MessageFin = true;
int HandleJournal = JournalAOuvrir;
std::string NomJournalTexte;
std::string NomJournalRtf;
int CodeSortie = 0;

// ---------------------------------------------------------------- construction

TDialMain::TDialMain(TComponent* owner) : TForm(owner) {
  DialMainFiche = this;
  ::DialMain = this;
  CreeComposants();
  FichierConfig.clear();
  Modifie = false;
  Registre = new TRegistry;
  Registre->SetRootKey(HKEY_CURRENT_USER);
  if (Registre->OpenKey(CleTarnova, true)) {
    try {
      if (Registre->ValueExists("Echelle") && Registre->GetDataType("Echelle") == rdString) {
        Echelle->SetText(Registre->ReadString("Echelle"));
        EchelleExit(nullptr);
      }
    } catch (const std::exception&) {
    }
    Historique = new TLstConf(FichierSeparateur, Registre, 8);
    try {
      SetHeight(Registre->ReadInteger("Height"));
      SetLeft(Registre->ReadInteger("Left"));
      SetTop(Registre->ReadInteger("Top"));
      SetWidth(Registre->ReadInteger("Width"));
      ListBox->SetHeight(Registre->ReadInteger("SHeight"));
      options_travail.Reduit = 0;
      options_travail.Journal = 0;
      options_travail.JournalRtf = 0;
      options_travail.Forcer = 0;
    } catch (const std::exception&) {
    }
    try {
      Francais = Registre->ReadBool("French");
    } catch (const std::exception&) {
      TRegistry machine;
      machine.SetRootKey(HKEY_LOCAL_MACHINE);
      if (machine.OpenKey(CleTarnova, true)) {
        try {
          Francais = machine.ReadBool("French");
        } catch (const std::exception&) {
        }
        machine.CloseKey();
      }
    }
    Registre->CloseKey();
  } else {
    // Without the key the recent list still has to exist: the file commands use it.
    Historique = new TLstConf(FichierSeparateur, Registre, 8);
  }
  InitListeDefinitions(ListBox);
  if (ParamCount() >= 1 && FichierExiste(ParamStr(1))) {
    // Kept in full: a name relative to the folder the program was started in would
    // name nothing from another folder, and the same file would come twice.
    FichierConfig = ExpandFileName(ParamStr(1));
    Historique->Ajouter(FichierConfig);
  }
  FichierConfig = Historique->Dernier();
  ConfigurationIllisible = false;
  if (ParamCount() >= 2 && CommandeDe(ParamStr(2))) {
    // An unattended run acts on the configuration it names, whole, or on nothing.
    bool lue = ParamCount() >= 1 && FichierExiste(ParamStr(1)) && LireConfiguration(FichierConfig);
    if (!lue) {
      ConfigurationIllisible = true;
      ViderDefinitions();
      FichierConfig.clear();
    }
    return;
  }
  if (!FichierConfig.empty() && FichierExiste(FichierConfig)) LireConfiguration(FichierConfig);
}

void TDialMain::CreeComposants() {
  SetName("DialMain");
  SetCaption("Tarnova");
  SetBounds(62, 129, 528, 349);

  CreeMenus();
  // Below this the scale panel would cover the launch buttons and the pane would go.
  SetMinClientSize(MinLargeur, MinHauteur);

  ListBox = new TListBox(this);
  ListBox->SetName("ListBox");
  ListBox->SetParent(this);
  ListBox->SetHeight(113);
  SetAlign(ListBox, alTop);
  Splitter1 = new TSplitter(this);
  Splitter1->SetName("Splitter1");
  Splitter1->SetParent(this);
  SetAlign(Splitter1, alTop);

  Voletinf = new TPanel(this);
  Voletinf->SetName("Voletinf");
  Voletinf->SetParent(this);
  Voletinf->SetBevelOuter(bvNone);
  Voletinf->SetHeight(79);
  SetAlign(Voletinf, alBottom);

  Sortie = new TRichEdit(this);
  Sortie->SetName("Sortie");
  Sortie->SetParent(this);
  Sortie->SetReadOnly(true);
  SetAlign(Sortie, alClient);

  Sauvegarder = new TButton(this);
  Sauvegarder->SetParent(Voletinf);
  Sauvegarder->SetBounds(8, 8, 121, 25);
  Sauvegarder->SetCaption("Sauvegarder");
  Sauvegarder->Font->SetName("MS Sans Serif");
  Sauvegarder->Font->SetSize(14);
  Sauvegarder->Font->SetColor(clBlack);
  Verifier = new TButton(this);
  Verifier->SetParent(Voletinf);
  Verifier->SetBounds(136, 8, 73, 25);
  Verifier->SetCaption("Vérifier");
  Verifier->Font->SetName("MS Sans Serif");
  Verifier->Font->SetSize(14);
  Verifier->Font->SetColor(clBlack);
  Button1 = new TButton(this);
  Button1->SetParent(Voletinf);
  Button1->SetBounds(215, 8, 41, 26);
  Button1->SetCaption("Stop");
  Button1->Font->SetStyle(fsBold);
  CheckBoxFreeze = new TCheckBox(this);
  CheckBoxFreeze->SetParent(Voletinf);
  CheckBoxFreeze->SetBounds(264, 0, 61, 17);
  CheckBoxFreeze->SetCaption("Freeze");
  TailleCourante = Etiquette(this, Voletinf, 264, 18, "0 Mo");
  SpeedButtonEffacer = new TSpeedButton(this);
  SpeedButtonEffacer->SetParent(Voletinf);
  SpeedButtonEffacer->SetBounds(323, 0, 25, 25);
  SpeedButtonEffacer->SetGlyph(TGlyph::Clear);
  SpeedButtonEffacer->SetGroupIndex(11);
  SpeedButtonEffacer->SetAllowAllUp(true);
  PanEchelle = new TPanel(this);
  PanEchelle->SetParent(Voletinf);
  PanEchelle->SetBounds(385, 8, 121, 25);
  // The edit stands clear of the panel's bevel, centred in its height, and the labels
  // on either side line up with its text.
  LabelEchelle = Etiquette(this, PanEchelle, 8, 6, "Echelle :");
  LabelEchelle->SetWidth(48);
  Echelle = new TEdit(this);
  Echelle->SetParent(PanEchelle);
  Echelle->SetBounds(56, 2, 41, 21);
  Echelle->SetText("100");
  LabelMo = Etiquette(this, PanEchelle, 98, 6, "Mo");
  LabelMo->SetWidth(22);
  Label3 = Etiquette(this, Voletinf, 8, 40, "Total");
  Label3->SetWidth(30);
  Progression = new TProgressBar(this);
  Progression->SetParent(Voletinf);
  Progression->SetBounds(40, 40, 481, 9);
  LibreMo = Etiquette(this, Voletinf, 8, 56, "Libre");
  LibreMo->SetWidth(30);
  LibreBarre = new TProgressBar(this);
  LibreBarre->SetParent(Voletinf);
  LibreBarre->SetBounds(40, 57, 481, 10);

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->SetDefaultExt("tnv");
  OpenDialog1->SetFilter("Configurations|*.tnv");
  OpenDialog1->SetTitle("Lire la configuration sous ...");
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetDefaultExt("tnv");
  SaveDialog1->SetFilter("Configurations|*.tnv");
  SaveDialog1->SetTitle("Enregistrer la configuration sous...");
  SaveDialog1->SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist);

  AfficherThread = new TTimer(this);
  AfficherThread->SetInterval(1000);
  AfficherThread->SetEnabled(true);
  TimerFinAuto = new TTimer(this);
  TimerFinAuto->SetInterval(1000);
  TimerFinAuto->SetEnabled(false);

  SetPopupMenu(ListBox, SetMenu);
  // A run prints a line per file: the window is drawn at most 25 times a second.
  ThrottlePainting(this, 40);

  // The events, as the form binds them.
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  ListBox->OnDblClick = [this](TObject* s) { ModifierSetClick(s); };
  ListBox->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    ListBoxMouseDown(s, b, sh, x, y);
  };
  Sauvegarder->OnClick = [this](TObject* s) { SauvegarderClick(s); };
  Verifier->OnClick = [this](TObject* s) { VerifierClick(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  CheckBoxFreeze->OnClick = [this](TObject* s) { CheckBoxFreezeClick(s); };
  SpeedButtonEffacer->OnClick = [this](TObject* s) { SpeedButtonEffacerClick(s); };
  Echelle->OnExit = [this](TObject* s) { EchelleExit(s); };
  AfficherThread->OnTimer = [this](TObject* s) { AfficherThreadTimer(s); };
  TimerFinAuto->OnTimer = [this](TObject* s) { TimerFinAutoTimer(s); };
  if (ParamFiche) ParamFiche->AppliquerParametres = [this] { AppliquerParametres(); };
}

void TDialMain::CreeMenus() {
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetAutoHotkeys(false);
  TMenuItem* bar = MainMenu1->Items;
  MenuFichier = Item(this, bar, "MenuFichier", "&Configuration");
  FichierNouveau = Item(this, MenuFichier, "FichierNouveau", "&Nouveau");
  FichierNouveau->SetShortCut(ShortCut('N', ssCtrl));
  FichierOuvrir = Item(this, MenuFichier, "FichierOuvrir", "&Ouvrir...");
  FichierOuvrir->SetShortCut(ShortCut('O', ssCtrl));
  N8 = Item(this, MenuFichier, "N8", "-");
  FichierEnregistrer = Item(this, MenuFichier, "FichierEnregistrer", "&Enregistrer");
  FichierEnregistrer->SetShortCut(ShortCut('E', ssCtrl));
  FichierEnregistrerSous = Item(this, MenuFichier, "FichierEnregistrerSous", "En&registrer sous...");
  FichierSeparateur = Item(this, MenuFichier, "FichierSeparateur", "-");
  N1 = Item(this, MenuFichier, "N1", "-");
  FichierQuitter = Item(this, MenuFichier, "FichierQuitter", "&Quitter");
  OptionsJournaux = Item(this, bar, "OptionsJournaux", "&Journaux");
  Voirlejournal1 = Item(this, OptionsJournaux, "Voirlejournal1", "Voir le journal");
  Voirlesjournaux1 = Item(this, OptionsJournaux, "Voirlesjournaux1", "Voir les journaux");
  Langage1 = Item(this, bar, "Langage1", "Langage");
  English1 = Item(this, Langage1, "English1", "English");
  Franais1 = Item(this, Langage1, "Franais1", "Français");
  Franais1->SetChecked(true);
  Help1 = Item(this, bar, "Help1", "&Aide");
  AideIndex = Item(this, Help1, "AideIndex", "&Index");
  Forcercopie1 = Item(this, Help1, "Forcercopie1", "Forcer copie");
  AideAPropos = Item(this, Help1, "AideAPropos", "&A propos...");

  SetMenu = new TPopupMenu(this);
  TMenuItem* pop = SetMenu->Items;
  AjouterSet = Item(this, pop, "AjouterSet", "Ajouter");
  SupprimerSet = Item(this, pop, "SupprimerSet", "Supprimer");
  ModifierSet = Item(this, pop, "ModifierSet", "Modifier");
  ModifierSet->SetDefault(true);
  SauvegarderSeul = Item(this, pop, "SauvegarderSeul", "Sauvegarder");
  VerifierSeul = Item(this, pop, "VerifierSeul", "Vérifier");
  RestaurerSeul = Item(this, pop, "RestaurerSeul", "Restaurer");
  Restaurerisol1 = Item(this, pop, "Restaurerisol1", "Restaurer isolé");
  Monter1 = Item(this, pop, "Monter1", "Monter");
  Descendre1 = Item(this, pop, "Descendre1", "Descendre");

  FichierNouveau->OnClick = [this](TObject* s) { FichierNouveauClick(s); };
  FichierOuvrir->OnClick = [this](TObject* s) { FichierOuvrirClick(s); };
  FichierEnregistrer->OnClick = [this](TObject* s) { FichierEnregistrerClick(s); };
  FichierEnregistrerSous->OnClick = [this](TObject* s) { FichierEnregistrerSousClick(s); };
  FichierSeparateur->OnClick = [this](TObject* s) { FichierSeparateurClick(s); };
  FichierQuitter->OnClick = [this](TObject* s) { FichierQuitterClick(s); };
  Voirlejournal1->OnClick = [this](TObject* s) { Voirlejournal1Click(s); };
  Voirlesjournaux1->OnClick = [this](TObject* s) { Voirlesjournaux1Click(s); };
  English1->OnClick = [this](TObject* s) { English1Click(s); };
  Franais1->OnClick = [this](TObject* s) { Franais1Click(s); };
  AideIndex->OnClick = [this](TObject* s) { AideIndexClick(s); };
  Forcercopie1->OnClick = [this](TObject* s) { Forcercopie1Click(s); };
  AideAPropos->OnClick = [this](TObject* s) { AideAProposClick(s); };
  AjouterSet->OnClick = [this](TObject* s) { AjouterSetClick(s); };
  SupprimerSet->OnClick = [this](TObject* s) { SupprimerSetClick(s); };
  ModifierSet->OnClick = [this](TObject* s) { ModifierSetClick(s); };
  SauvegarderSeul->OnClick = [this](TObject* s) { SauvegarderSeulClick(s); };
  VerifierSeul->OnClick = [this](TObject* s) { VerifierSeulClick(s); };
  RestaurerSeul->OnClick = [this](TObject* s) { RestaurerSeulClick(s); };
  Restaurerisol1->OnClick = [this](TObject* s) { Restaurerisol1Click(s); };
  Monter1->OnClick = [this](TObject* s) { Monter1Click(s); };
  Descendre1->OnClick = [this](TObject* s) { Descendre1Click(s); };
}

TDialMain::~TDialMain() {
  // A run still going (the program ends without the close query) stops first, so
  // that no worker outlives the window it writes to.
  ArreteOperation();
  if (Registre->OpenKey(CleTarnova, true)) {
    // A settings file that cannot be written must not end the program here, before
    // the logs are closed and written: the values are lost, said on standard error.
    try {
      Registre->WriteString("Echelle", Echelle->Text());
      Registre->WriteInteger("Height", Height());
      Registre->WriteInteger("Left", Left());
      Registre->WriteInteger("Top", Top());
      Registre->WriteInteger("Width", Width());
      Registre->WriteInteger("SHeight", ListBox->Height());
      delete Historique;
      Historique = nullptr;
      Registre->WriteBool("French", Francais);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tarnova: %s\n", e.what());
    }
    Registre->CloseKey();
  }
  delete Historique;
  std::string temporaire = TempFileName();
  if (access(temporaire.c_str(), F_OK) == 0) unlink(temporaire.c_str());
  if (HandleJournal >= 0) {
    MainConsole.DetachLog();
    FileClose(HandleJournal);
    HandleJournal = JournalAOuvrir;
  }
  SauveJournalRtf();
  ViderDefinitions();
  InitListeDefinitions(nullptr);
  // The pane goes with the window: nothing may be written to it any more.
  if (MainConsole.AttachedControl() == Sortie->Output()) MainConsole.AttachOutput(nullptr);
  delete Registre;
  if (::DialMain == this) ::DialMain = nullptr;
  if (DialMainFiche == this) DialMainFiche = nullptr;
}

// ---------------------------------------------------------------- frame

void TDialMain::FormCloseQuery(TObject*, bool& canClose) {
  canClose = true;
  if (Modifie) {
    int reponse = Application->MessageBox(
        Texte("Voulez vous sauvegarder vos modifications ?", "Do you want to save your configuration ?"),
        Texte("Vous avez modifié la définition de vos sauvegardes", "Your configuration has been modified"),
        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (reponse == IDYES) {
      FichierEnregistrerClick(nullptr);
    } else if (reponse == IDCANCEL) {
      canClose = false;
      return;
    }
  }
  if (OperationEnCours()) ArreteOperation();
}

void TDialMain::FormResize(TObject*) {
  int w = Width();
  Progression->SetWidth(w - Progression->Left() - 20);
  LibreBarre->SetWidth(w - LibreBarre->Left() - 20);
  PanEchelle->SetLeft(w - PanEchelle->Width() - 20);
}

void TDialMain::EchelleExit(TObject*) {
  std::string text = Echelle->Text();
  const char* p = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(p, &end, 10);
  // A scale must be a whole number of at least 1: the bars take no maximum below
  // their minimum 0, and a maximum of 0 would show every run as full.
  bool ok = end != p && *end == '\0' && errno == 0 && v >= 1 && v <= INT_MAX;
  if (!ok) {
    v = 100;
    Echelle->SetText("100");
  }
  Progression->SetMax(static_cast<int>(v));
  LibreBarre->SetMax(static_cast<int>(v));
}

void TDialMain::English1Click(TObject*) {
  Franais1->SetChecked(false);
  English1->SetChecked(true);
  Francais = false;
  FichierNouveau->SetCaption("&New");
  FichierOuvrir->SetCaption("&Open");
  FichierEnregistrer->SetCaption("&Save");
  FichierEnregistrerSous->SetCaption("Sa&ve as");
  FichierQuitter->SetCaption("&Quit");
  Langage1->SetCaption("Language");
  Help1->SetCaption("Help");
  AideAPropos->SetCaption("&About");
  OptionsJournaux->SetCaption("Log");
  Voirlejournal1->SetCaption("Display the log");
  Voirlesjournaux1->SetCaption("Display the logs");
  Forcercopie1->SetCaption("Force copy");
  OpenDialog1->SetTitle("Select the configuration");
  SaveDialog1->SetTitle("Save as");
  AjouterSet->SetCaption("Add");
  SupprimerSet->SetCaption("Delete");
  ModifierSet->SetCaption("Modify");
  SauvegarderSeul->SetCaption("Save");
  VerifierSeul->SetCaption("Check");
  RestaurerSeul->SetCaption("Restore");
  Restaurerisol1->SetCaption("Isolate restore");
  Monter1->SetCaption("Up");
  Descendre1->SetCaption("Down");
  Sauvegarder->SetCaption("Save");
  Verifier->SetCaption("Check");
  LabelEchelle->SetCaption("Scale");
  LabelMo->SetCaption("Mb");
  LibreMo->SetCaption("Free");
  Application->SetHelpFile("Tarnova2.hlp");
  if (ParamFiche) ParamFiche->Anglais();
  if (RestaureFiche) RestaureFiche->Anglais();
}

void TDialMain::Franais1Click(TObject*) {
  Franais1->SetChecked(true);
  English1->SetChecked(false);
  Application->MessageBox("Ne sera complet qu'au prochain lancement", "Passage en français", MB_OK | MB_ICONWARNING);
  Francais = true;
}

void TDialMain::AideIndexClick(TObject*) {
  // The help pages ship beside the program; a help file in the current folder wins.
  // The desktop's opener starts even for a missing file and then fails unseen, so the
  // file is looked for first.
  std::string aide = Application->HelpFile();
  std::string chemin = aide;
  if (access(chemin.c_str(), R_OK) != 0 && aide.find(PathDelim) == std::string::npos)
    chemin = ProgramFolder() + PathDelimStr + aide;
  bool ouvert = false;
  if (access(chemin.c_str(), R_OK) == 0) {
    Application->SetHelpFile(chemin);
    ouvert = Application->HelpCommand(HELP_FINDER, 0);
    Application->SetHelpFile(aide);
  }
  if (!ouvert) SignaleEchecShell(0, aide);
}

void TDialMain::AideAProposClick(TObject*) {
  if (AboutBox) AboutBox->Show();
}

void TDialMain::Restaurerisol1Click(TObject*) {
  // The run options and the dialog serve the drop in progress or the running worker.
  if (OperationEnCours() || RestaurationIsoleeEnCours() || !RestaureFiche) return;
  int i = ListBox->ItemIndex();
  if (i < 0 || i >= ListBox->Items->Count()) return;
  auto* set = static_cast<TDefinition*>(ListBox->Items->Objects(i));
  if (!set) return;
  set->VersOptions();
  RestaureFiche->Compression = options_travail.Compression;
  // The folders as a run of the set sees them.
  std::string source = set->GetSource();
  std::string sauvegarde = set->GetDestination();
  DevelopperVariables(source);
  DevelopperVariables(sauvegarde);
  RestaureFiche->Destination->SetText(source);
  RestaureFiche->Source->SetText(sauvegarde);
  RestaureFiche->BringToFront();
}

// ---------------------------------------------------------------- operations

bool TDialMain::OperationEnCours() const { return Screen->Cursor() == crAppStart; }

void TDialMain::Lance(int type) {
  if (OperationEnCours() || AttenteArret || RestaurationIsoleeEnCours()) return;
  if (type >= 3 && type <= 5 && ListBox->ItemIndex() < 0) return;
  FermetureDemandee = false;
  SetNonLance = false;
  auto* batch = new Tbatch(true);
  BatchEnCours = batch;
  batch->OperationType = static_cast<std::uint8_t>(type);
  Screen->SetCursor(crAppStart);
  EtatCommandes();
  batch->Start();
}

void TDialMain::SauvegarderClick(TObject*) { Lance(1); }
void TDialMain::VerifierClick(TObject*) { Lance(2); }
void TDialMain::SauvegarderSeulClick(TObject*) { Lance(3); }
void TDialMain::VerifierSeulClick(TObject*) { Lance(4); }
void TDialMain::RestaurerSeulClick(TObject*) { Lance(5); }
void TDialMain::RestaurerToutClick(TObject*) { Lance(6); }

void TDialMain::ArreteOperation() {
  if (!OperationEnCours() && GetThreadPriority(HandleBatch) == THREAD_PRIORITY_ERROR_RETURN) return;
  FermetureDemandee = true;
  options_travail.Stop = 1;
  AttenteArret = true;
  while (GetThreadPriority(HandleBatch) != THREAD_PRIORITY_ERROR_RETURN) {
    Application->ProcessMessages();
    usleep(5000);
  }
  AttenteArret = false;
}

bool TDialMain::ArretDemande() const { return FermetureDemandee; }

TDefinition* TDialMain::SetSelectionne() {
  // The run works on its own copy, so that the list commands cannot pull a set from
  // under it.
  TDefinition* copie = nullptr;
  TThread::Synchronize([this, &copie] {
    int i = ListBox->ItemIndex();
    if (i < 0 || i >= ListBox->Items->Count()) return;
    auto* d = static_cast<TDefinition*>(ListBox->Items->Objects(i));
    if (d) copie = new TDefinition(d, d->GetNom());
  });
  return copie;
}

void TDialMain::RemetProgression(bool libreAuMaximum) {
  OctetsCopies = 0;
  OctetsAffiches = 0;
  TThread::Synchronize([this, libreAuMaximum] {
    Progression->SetPosition(0);
    TailleCourante->SetCaption("0 Mo");
    if (libreAuMaximum) LibreBarre->SetPosition(LibreBarre->Max());
  });
}

namespace {

void VideConsole() {
  TThread::Synchronize([] { MainConsole.Clear(); });
}

const char* TexteFin(int type) {
  switch (type) {
    case 1:
      return Texte("Fin des sauvegardes\n", "End of backup\n");
    case 2:
      return Texte("Fin des vérifications\n", "End of check\n");
    case 3:
      return Texte("Fin de la sauvegarde\n", "End of backup\n");
    case 4:
      return Texte("Fin de la vérification\n", "End of check\n");
    default:
      // Worded as the program has always printed it: scripts look for these lines.
      return Texte("Fin des restauration\n", "End of restore\n");
  }
}

}  // namespace

void TDialMain::FinOperation(int type, bool resultat) {
  MainConsole.PrintColorStyle(resultat ? ConsoleGreen : ConsoleRed, fsUnderline, "%s", TexteFin(type));
  DernierResultat = resultat;
  if (!resultat && MessageFin && !FermetureDemandee) {
    // The English words are the program's own, slips included, as users know them.
    TThread::Synchronize([] {
      Application->MessageBox(Texte("Opération terminée avec des messages", "Opération finished with errors"),
                              Texte("Veuillez analyser les résultats", "Analyze the resulrs"), MB_OK | MB_ICONWARNING);
    });
  }
}

void TDialMain::OperationToutes(int type, std::uint8_t action, const char* verbe) {
  RemetProgression(false);
  VideConsole();
  options_travail.Action = action;
  FinOperation(type, TraiteToutes(verbe));
}

void TDialMain::OperationSelection(int type, std::uint8_t action, const char* verbe) {
  std::unique_ptr<TDefinition> d(SetSelectionne());
  if (!d) return;
  if (action == 1) {
    std::string nom = d->GetNom();
    int reponse = IDNO;
    TThread::Synchronize([&reponse, &nom] {
      std::string texte = Texte("Voulez-vous restaurer ", "Do you want to restore ") + nom + " ?";
      reponse = Application->MessageBox(texte, Texte("Restauration", "Restore"), MB_YESNOCANCEL | MB_ICONQUESTION);
    });
    // Declined: the pane and the bars keep what the last run left.
    if (reponse != IDYES) return;
  }
  // The free-space bar stands full until the first MiB brings the real figure.
  RemetProgression(true);
  VideConsole();
  options_travail.Action = action;
  FinOperation(type, TraiteDefinition(verbe, d.get()));
}

// The verbs are French in both languages: the header lines carry them unchanged.
void TDialMain::SauvegarderTout() { OperationToutes(1, 0, "Sauvegarde"); }
void TDialMain::VerifierTout() { OperationToutes(2, 2, "Vérification"); }
void TDialMain::RestaurerTout() { OperationToutes(6, 1, "Restauration"); }
void TDialMain::SauvegarderSelection() { OperationSelection(3, 0, "Sauvegarde"); }
void TDialMain::VerifierSelection() { OperationSelection(4, 2, "Vérification"); }
void TDialMain::RestaurerSelection() { OperationSelection(5, 1, "Restauration"); }

bool TDialMain::TraiteToutes(const char* verbe) {
  bool resultat = true;
  // The body has just done both: done again so that this run of all sets stands whole
  // on its own; nothing has been counted or printed in between.
  RemetProgression(false);
  VideConsole();
  // The number of sets is read again before each one, on the main thread, where the
  // list lives.
  for (int i = 0;; ++i) {
    if (FermetureDemandee) break;
    TDefinition* copie = nullptr;
    bool fin = false;
    TThread::Synchronize([this, i, &copie, &fin] {
      if (i >= ListBox->Items->Count()) {
        fin = true;
        return;
      }
      ListBox->SetItemIndex(i);
      auto* d = static_cast<TDefinition*>(ListBox->Items->Objects(i));
      if (d) copie = new TDefinition(d, d->GetNom());
    });
    if (fin) break;
    if (!copie) continue;
    resultat = TraiteDefinition(verbe, copie) && resultat;
    delete copie;
  }
  return resultat;
}

bool TDialMain::TraiteDefinition(const char* verbeOperation, TDefinition* definition) {
  definition->VersOptions();
  // A stop ends only the set in progress (and one pressed while idle is forgotten here),
  // unless the window is closing.
  options_travail.Stop = FermetureDemandee ? 1 : 0;
  options_travail.Comparer = 1;
  options_travail.IgnorerExtension = 0;
  options_travail.Trace = 0;
  bool coche = false;
  TThread::Synchronize([this, &coche] { coche = Forcercopie1->Checked(); });
  options_travail.Forcer = (options_travail.Forcer || coche) ? 1 : 0;
  CheckLog();

  std::string depuis, vers;
  bool sens = true;
  switch (options_travail.Action) {
    case 1:
      if (!definition->GetDelRestaure()) options_travail.Detruire = 0;
      depuis = definition->GetDestination();
      vers = definition->GetSource();
      options_travail.CopierVerifier = 1;
      sens = false;
      break;
    case 2:
      options_travail.Detruire = 0;
      depuis = definition->GetSource();
      vers = definition->GetDestination();
      break;
    default:
      depuis = definition->GetSource();
      vers = definition->GetDestination();
      break;
  }
  DevelopperVariables(depuis);
  DevelopperVariables(vers);
  DisqueCible = DriveNumberOf(vers);

  std::string verbe = verbeOperation;
  std::string nom = definition->GetNom();
  // Asked twice: a target on a drive that is waking up or being mounted may answer only
  // the second time.
  if (!Repertoire(vers) && !Repertoire(vers)) {
    MainConsole.PrintColor(ConsoleRed,
                           Texte("%s %s non lancée : répertoire destination inexistant\n",
                                 "%s %s not started : destination folder doesn't exist\n"),
                           verbe.c_str(), nom.c_str());
    SetNonLance = true;
    return true;
  }
  if (!Repertoire(depuis)) {
    MainConsole.PrintColor(
        ConsoleRed,
        Texte("%s %s non lancée : répertoire source inexistant\n", "%s %s not started : source folder doesn't exist\n"),
        verbe.c_str(), nom.c_str());
    SetNonLance = true;
    return true;
  }
  if (depuis.empty() || depuis.back() != PathDelim) depuis += PathDelim;
  if (vers.empty() || vers.back() != PathDelim) vers += PathDelim;
  if (options_travail.Synchronisation) {
    if (options_travail.Action == 1) {
      MainConsole.PrintColor(ConsoleRed, "%s",
                             Texte("La restauration ne s'applique pas à la synchronisation\n",
                                   "The restore function can't be used in synchronization mode\n"));
      SetNonLance = true;
      return true;
    }
    if (options_travail.Action == 0) verbe = "Synchronisation";
  }
  // A destination inside the source would be copied into itself without end; a source
  // inside the destination would be deleted as one of its vanished folders.
  if (repertoires_imbriques(depuis.c_str(), vers.c_str())) {
    MainConsole.PrintColor(ConsoleRed,
                           Texte("%s %s non lancée : répertoires source et destination imbriqués\n",
                                 "%s %s not started : source and destination folders are nested\n"),
                           verbe.c_str(), nom.c_str());
    return false;
  }
  // An empty source beside a full destination is what a disk that is not mounted looks
  // like (its mount point stays, empty): the deletions would empty the backup.
  if (options_travail.Detruire != 0 && !options_travail.Synchronisation &&
      contenu_repertoire(depuis.c_str()) == ContenuRepertoire::Vide &&
      contenu_repertoire(vers.c_str()) == ContenuRepertoire::NonVide) {
    MainConsole.PrintColor(ConsoleRed,
                           Texte("%s %s non lancée : répertoire source vide, la destruction viderait la destination\n",
                                 "%s %s not started : source folder is empty, deletion would empty the destination\n"),
                           verbe.c_str(), nom.c_str());
    return false;
  }
  char date[128];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (std::strftime(date, sizeof date, "%x %X", &local) == 0) date[0] = '\0';
  MainConsole.PrintStyle(fsUnderline, "%s\n", date);
  MainConsole.Print(Texte("%s %s de %s vers %s\n", "%s %s from %s to %s\n"), verbe.c_str(), nom.c_str(), depuis.c_str(),
                    vers.c_str());
  bool resultat =
      traite_repertoire(depuis.c_str(), vers.c_str(), definition->GetInclus().c_str(), definition->GetExclus().c_str(),
                        definition->GetRepertoiresExclus().c_str(), definition->GetSousRepertoires() != 0, sens);
  if (options_travail.Stop) MainConsole.PrintColor(ConsoleRed, "Stop\n");
  return resultat;
}

bool DevelopperVariables(std::string& path) {
  for (int substitutions = 0;; ++substitutions) {
    size_t premier = path.find('%');
    if (premier == std::string::npos) return true;
    size_t second = path.find('%', premier + 1);
    if (second == std::string::npos) return true;
    if (substitutions >= LimiteExpansions || path.size() > LimiteLongueurExpansion) return false;
    std::string nom = path.substr(premier + 1, second - premier - 1);
    std::string valeur = nom.empty() ? "%" : Environnement(nom);
    path = path.substr(0, premier) + valeur + path.substr(second + 1);
  }
}

// ---------------------------------------------------------------- progress, stop, logs

void TDialMain::AjouteOctets(std::uint64_t octets) { OctetsCopies.fetch_add(octets, std::memory_order_relaxed); }

void TDialMain::AfficherThreadTimer(TObject*) {
  if (OctetsCopies.load() >= OctetsAffiches.load() + 0x100000) AfficheProgression();
}

void TDialMain::AfficheProgression() {
  OctetsAffiches = OctetsCopies.load();
  auto n = static_cast<std::int32_t>(OctetsAffiches.load() >> 20);
  char texte[64];
  std::snprintf(texte, sizeof texte, Texte("%ld Mo", "%ld Mb"), static_cast<long>(n));
  Progression->SetPosition(n);
  std::int64_t libre = DiskFree(DisqueCible);
  LibreBarre->SetPosition(static_cast<std::int32_t>(libre >> 20));
  TailleCourante->SetCaption(texte);
}

void TDialMain::Button1Click(TObject*) { options_travail.Stop = 1; }

void TDialMain::CheckLog() {
  // A set without a log only detaches it: the file stays open for the next set that
  // wants it, and a failed opening (-1) is not tried again in this program run.
  if (options_travail.Journal == 0) {
    MainConsole.DetachLog();
    return;
  }
  if (HandleJournal == JournalAOuvrir) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CreeDossierJournaux();
    char nom[64];
    std::snprintf(nom, sizeof nom, "journaux%ctnv%04d%02d%02d.txt", PathDelim, local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    // Through the file layer, so that a log made read-only stays as it is.
    int h = FileOpen(nom, OpenMode::ReadWrite);
    if (h >= 0) {
      FileSeek(h, 0, SEEK_END);
    } else {
      h = FileCreate(nom);
    }
    // "Voir le journal" and the automatic end read these on the main thread while a
    // run goes on: they change there.
    TThread::Synchronize([nom, h] {
      NomJournalTexte = nom;
      HandleJournal = h >= 0 ? h : -1;
    });
  }
  if (HandleJournal >= 0) MainConsole.AttachLog(HandleJournal);
}

void TDialMain::SauveJournalRtf() {
  if (options_travail.JournalRtf == 0 || !NomJournalRtf.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CreeDossierJournaux();
  char nom[96];
  std::snprintf(nom, sizeof nom, "journaux%ctnv%04d_%02d_%02d_%02dh%02d.rtf", PathDelim, local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  NomJournalRtf = nom;
  if (!SaveRichEditRtf(Sortie, NomJournalRtf))
    std::fprintf(stderr, "%s %s\n", Texte("Impossible d'écrire", "Cannot write"), NomJournalRtf.c_str());
}

void TDialMain::Voirlejournal1Click(TObject*) {
  if (HandleJournal >= 0) {
    SignaleEchecShell(ShellExecuteA(Widget(), "open", NomJournalTexte.c_str(), "", "", SW_SHOW), NomJournalTexte);
  } else {
    Application->MessageBox(Texte("Opération impossible", "Operation not possible"),
                            Texte("Pas de journal en cours", "No current log"), MB_OK | MB_ICONWARNING);
  }
}

void TDialMain::Voirlesjournaux1Click(TObject*) {
  SignaleEchecShell(ShellExecuteA(Widget(), "explore", "journaux", "", "", SW_SHOW), "journaux");
}

void TDialMain::FormShow(TObject*) {
  if (Montree) return;
  Montree = true;
  MainConsole.AttachRichEdit(Sortie);
  MainConsole.EnableThreads();
  if (!Francais) English1Click(nullptr);
  if (ParamCount() < 2) return;
  if (ParamCount() >= 3 && MemeMot(ParamStr(3), "nomessage")) MessageFin = false;
  const Commande* c = CommandeDe(ParamStr(2));
  if (!c) return;
  if (ConfigurationIllisible) {
    SignaleConfigurationIllisible(ParamStr(1));
    CodeSortie = 1;
    // Nothing was run, so nothing is ended or shut down after it: the program ends.
    if (c->automatique) Application->Terminate();
    return;
  }
  if (c->automatique) MinimizeForm(this);
  Lance(c->operation);
  if (c->automatique) {
    TimerFinAuto->SetEnabled(true);
    // A second's head start for the worker before the timer first looks for its end;
    // the window is minimised, so nobody waits on it.
    usleep(1000 * 1000);
  }
}

void TDialMain::SignaleConfigurationIllisible(const std::string& chemin) {
  const char* texte =
      Texte("impossible de lire la configuration %s : rien n'est lancé\n", "cannot read the configuration %s: nothing started\n");
  std::fprintf(stderr, texte, chemin.c_str());
  // The text log gets it whatever the configuration would have said: it is where an
  // unattended run is looked at.
  options_travail.Journal = 1;
  CheckLog();
  MainConsole.PrintColor(ConsoleRed, texte, chemin.c_str());
}

void TDialMain::TimerFinAutoTimer(TObject*) {
  if (GetThreadPriority(HandleBatch) != THREAD_PRIORITY_ERROR_RETURN) return;
  bool imprimer = ParamCount() >= 3 && MemeMot(ParamStr(3), "print");
  if (HandleJournal >= 0 && imprimer)
    SignaleEchecShell(ShellExecuteA(Widget(), "print", NomJournalTexte.c_str(), "", "", SW_SHOW), NomJournalTexte);
  if (options_travail.JournalRtf) {
    SauveJournalRtf();
    if (imprimer)
      SignaleEchecShell(ShellExecuteA(Widget(), "print", NomJournalRtf.c_str(), "", "", SW_SHOW), NomJournalRtf);
  }
  if (!DernierResultat || SetNonLance) CodeSortie = 1;
  if (MemeMot(ParamStr(2), "StartDown")) {
    // Ten seconds, on purpose on the main thread: the run is over and the logs written,
    // and whoever sits at the machine sees the end before it goes down.
    usleep(static_cast<useconds_t>(DelaiArretSysteme()) * 1000);
    ArretSysteme();
  }
  Application->Terminate();
  TimerFinAuto->SetEnabled(false);
}

int DelaiArretSysteme() {
  const char* v = std::getenv("TARNOVA_SHUTDOWN_DELAY_MS");
  if (v && *v) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 600000) return static_cast<int>(ms);
  }
  return 10000;
}

// Its messages are in French only, in both languages, as they always were.
void ArretSysteme() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges;
    if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
      MainConsole.Print("privilèges refusés\n");
    } else {
      privileges.PrivilegeCount = 1;
      privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
      TOKEN_PRIVILEGES previous;
      DWORD length = 0;
      AdjustTokenPrivileges(token, FALSE_, &privileges, sizeof previous, &previous, &length);
      if (GetLastError() != 0) MainConsole.Print("modification des privilèges refusés\n");
    }
    CloseHandle(token);
  } else if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
    MainConsole.Print("appel non implémenté\n");
  }
  if (!ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0)) MainConsole.Print("exit refusé\n");
}
