#include "app/TarnovaDial.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/OuiNonDial.h"
#include "app/Ouverture.h"
#include "app/RestaureSeul.h"
#include "app/batch.h"
#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Disk.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Threads.h"
#include "sets/Definition.h"
#include "sets/Lstconf.h"
#include "sets/Param.h"

// Set at the start of the constructor, before the controls exist, and cleared by the destructor if
// it still points to the window being destroyed.
TDialMain* DialMainFiche = nullptr;
// May stay null: AideAProposClick then does nothing.
TForm* AboutBox = nullptr;

namespace {

// The same path serves under both roots: the current user's for the settings, the machine's as a
// fallback for the language alone.
const char* const CleTarnova = "Software\\Vintor\\Tarnova";

// Entries come out in the order of the calls, since Add appends. The form is the owner and frees
// them; a caption of "-" makes a separator line.
TMenuItem* Item(TDialMain* form, TMenuItem* parent, const char* name, const char* caption) {
  auto* item = new TMenuItem(form);
  item->SetName(name);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// Gives a fixed 60 by 14 box; callers whose neighbours stand closer set the width afterwards, as
// "Total" does with 30 to end before the bar at 40.
TLabel* Etiquette(TDialMain* form, TWinControl* parent, int left, int top, const char* caption) {
  auto* l = new TLabel(form);
  l->SetParent(parent);
  l->SetBounds(left, top, 60, 14);
  l->SetCaption(caption);
  return l;
}

// True while the window waits for a stopped run to end: no run may start then.
bool AttenteArret = false;

}  // namespace

// ---------------------------------------------------------------- construction

TDialMain::TDialMain(TComponent* owner) : TForm(owner) {
  DialMainFiche = this;
  ::DialMain = this;
  CreeComposants();
  SetShellEndHandler(SignaleFinShell);
  FichierConfig.clear();
  Modifie = false;
  Registre = std::make_unique<TRegistry>();
  Registre->SetRootKey(HKEY_CURRENT_USER);
  if (Registre->OpenKey(CleTarnova, true)) {
    try {
      if (Registre->ValueExists("Echelle") && Registre->GetDataType("Echelle") == rdString) {
        Echelle->SetText(Registre->ReadString("Echelle"));
        EchelleExit(nullptr);
      }
    } catch (const std::exception&) {
    }
    Historique = std::make_unique<TLstConf>(FichierSeparateur, Registre.get(), 8);
    try {
      // A number that cannot be a place or a size on this desktop reads as absent, as a
      // missing one does: 0x7fffffff overflows the window system, and a height of
      // 0x01000000 would ask for gigabytes of backing store.
      TWorkArea area = DesktopWorkArea();
      auto dans = [this](const char* nom, int min, int max) {
        int v = Registre->ReadInteger(nom);
        if (v < min || v >= max) throw ERegistryException(std::string("Out of range '") + nom + "'");
        return v;
      };
      SetHeight(dans("Height", 1, area.Height + 1));
      SetLeft(dans("Left", area.Left, area.Right));
      SetTop(dans("Top", area.Top, area.Bottom));
      SetWidth(dans("Width", 1, area.Width + 1));
      ListBox->SetHeight(dans("SHeight", 1, area.Height + 1));
      options_travail.Reduit = 0;
      options_travail.Journal = 0;
      options_travail.JournalRtf = 0;
      options_travail.Forcer = 0;
    } catch (const std::exception&) {
    }
    KeepInWorkArea(this);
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
    Historique = std::make_unique<TLstConf>(FichierSeparateur, Registre.get(), 8);
  }
  // Qt's own buttons and dialogs speak the language the window shows.
  LoadQtTranslations(Francais ? "fr" : "en");
  InitListeDefinitions(ListBox);
  // Kept in full: a name relative to the folder the program was started in would name
  // nothing from another folder, and the same file would come twice.
  const std::string nomme = ParamCount() >= 1 && FichierExiste(ParamStr(1)) ? ExpandFileName(ParamStr(1)) : "";
  FichierConfig = Historique->Dernier();
  ConfigurationIllisible = false;
  if (ParamCount() >= 2 && CommandeDe(ParamStr(2))) {
    // An unattended run acts on the configuration it names, whole, or on nothing; one
    // it refused is not remembered either.
    const std::string donne = ExpandFileName(ParamStr(1));
    if (LireConfiguration(donne, &RaisonIllisible)) {
      FichierConfig = donne;
      Historique->Ajouter(donne);
    } else {
      ConfigurationIllisible = true;
      FichierConfig.clear();
    }
    return;
  }
  std::string raison;
  if (!nomme.empty()) {
    if (LireConfiguration(nomme, &raison)) {
      FichierConfig = nomme;
      Historique->Ajouter(nomme);
      return;
    }
    SignaleConfigurationRefusee(nomme, raison);
  }
  if (!FichierConfig.empty() && FichierExiste(FichierConfig) && !LireConfiguration(FichierConfig, &raison)) {
    // A damaged file is not the configuration in use: a save must not write over it.
    SignaleConfigurationRefusee(FichierConfig, raison);
    FichierConfig.clear();
    Historique->AfficheTitre(Texte("Nouveau", "New"));
  }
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
  Splitter1->SetMinSize(MinConsole);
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
  // With automatic hotkeys off, the letters marked by "&" stay as written in the captions, in both
  // languages.
  MainMenu1->SetAutoHotkeys(false);
  TMenuItem* bar = MainMenu1->Items;
  MenuFichier = Item(this, bar, "MenuFichier", "&Configuration");
  FichierNouveau = Item(this, MenuFichier, "FichierNouveau", "&Nouveau");
  FichierNouveau->SetShortCut(ShortCut('N', ssCtrl));
  FichierOuvrir = Item(this, MenuFichier, "FichierOuvrir", "&Ouvrir...");
  FichierOuvrir->SetShortCut(ShortCut('O', ssCtrl));
  N8 = Item(this, MenuFichier, "N8", "-");
  FichierEnregistrer = Item(this, MenuFichier, "FichierEnregistrer", "&Enregistrer");
  // English1Click changes captions but not shortcuts, so Ctrl+E still saves when the entry reads
  // "Save".
  FichierEnregistrer->SetShortCut(ShortCut('E', ssCtrl));
  FichierEnregistrerSous = Item(this, MenuFichier, "FichierEnregistrerSous", "En&registrer sous...");
  // Passed to the recent list's constructor, so the menus must be built before Historique.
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
  // Matches the double click on the list, which calls the same handler.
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

void TDialMain::FinFenetre() {
  if (Finie) return;
  Finie = true;
  // A run still going (the program ends without the close query) stops first, so
  // that no worker outlives the window it writes to.
  ArreteOperation();
  if (Registre->OpenKey(CleTarnova, true)) {
    // A settings file that cannot be written must not end the program here, before
    // the logs are closed and written. The hive has said why, once, with its path.
    try {
      Registre->WriteString("Echelle", Echelle->Text());
      Registre->WriteInteger("Height", Height());
      Registre->WriteInteger("Left", Left());
      Registre->WriteInteger("Top", Top());
      Registre->WriteInteger("Width", Width());
      Registre->WriteInteger("SHeight", ListBox->Height());
      Historique->Enregistrer();
      Registre->WriteBool("French", Francais);
    } catch (const std::exception&) {
    }
    Registre->CloseKey();
  }
}

TDialMain::~TDialMain() {
  // For a window deleted without its end having been called.
  FinFenetre();
  RetireFichierTemporaire();
  FermeJournalTexte();
  SauveJournalRtf();
  ViderDefinitions();
  InitListeDefinitions(nullptr);
  // The pane goes with the window: nothing may be written to it any more.
  if (MainConsole.AttachedControl() == Sortie->Output()) MainConsole.AttachOutput(nullptr);
  if (::DialMain == this) ::DialMain = nullptr;
  if (DialMainFiche == this) {
    DialMainFiche = nullptr;
    SetShellEndHandler(nullptr);
  }
}

// ---------------------------------------------------------------- frame

// The window's first showing binds the console to its pane for every run, then starts
// what a command word asks for.
void TDialMain::FormShow(TObject*) {
  if (Montree) return;
  Montree = true;
  // Again now that the window has its frame, which the stored geometry leaves out.
  KeepInWorkArea(this);
  MainConsole.AttachRichEdit(Sortie);
  MainConsole.EnableThreads();
  if (!Francais) English1Click(nullptr);
  if (ParamCount() < 2) return;
  if (ParamCount() >= 3 && SameFolded(ParamStr(3), "nomessage")) MessageFin = false;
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
    // A second in which the main thread does nothing before an automatic run: the
    // worker's first message waits on the main thread for it, so the run starts that
    // much later, and the end timer's first tick comes after it. The window is
    // minimised, so nobody sees it stand still.
    usleep(1000 * 1000);
  }
}

void TDialMain::FormCloseQuery(TObject*, bool& canClose) {
  canClose = true;
  if (Modifie) {
    int reponse = Application->MessageBox(
        Texte("Voulez vous sauvegarder vos modifications ?", "Do you want to save your configuration ?"),
        Texte("Vous avez modifié la définition de vos sauvegardes", "Your configuration has been modified"),
        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (reponse == IDYES) {
      // A save that was not made (failed, or no file chosen) keeps the window and the edits.
      if (!EnregistreConfiguration()) {
        canClose = false;
        return;
      }
    } else if (reponse == IDCANCEL) {
      canClose = false;
      return;
    }
  }
  if (OperationEnCours()) ArreteOperation();
}

// Keeps a margin of 20 on the right, counted from the outer width. At a width of 528 the bars,
// which start at 40, get 468, and the 121-wide scale panel goes to 387.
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
  // strtol sets errno on overflow but does not reset it on success, so an old error would make a
  // good number look bad.
  errno = 0;
  long v = std::strtol(p, &end, 10);
  // A scale must be a whole number of at least 1: the bars take no maximum below
  // their minimum 0, and a maximum of 0 would show every run as full.
  bool ok = end != p && *end == '\0' && errno == 0 && v >= 1 && v <= INT_MAX;
  // Anything but a plain number falls back to 100: "12x" stops the conversion at the x, an empty
  // text converts nothing, and a value above INT_MAX would not survive the cast below.
  if (!ok) {
    v = 100;
    Echelle->SetText("100");
  }
  // One unit is one Mo (1,048,576 bytes), the unit in which AfficheProgression sets the positions,
  // so both bars share the scale.
  Progression->SetMax(static_cast<int>(v));
  LibreBarre->SetMax(static_cast<int>(v));
}

void TDialMain::English1Click(TObject*) {
  Franais1->SetChecked(false);
  English1->SetChecked(true);
  Francais = false;
  LoadQtTranslations("en");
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
  Application->SetHelpFile("Tarnova2.html");
  if (ParamFiche) ParamFiche->Anglais();
  if (RestaureFiche) RestaureFiche->Anglais();
}

void TDialMain::Franais1Click(TObject*) {
  Franais1->SetChecked(true);
  English1->SetChecked(false);
  LoadQtTranslations("fr");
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
  if (!ouvert) SignaleEchecShell(access(chemin.c_str(), R_OK) == 0 ? SE_ERR_NOASSOC : SE_ERR_FNF, aide);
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
  // Its only feedback is the pane's: beside it, not over it.
  PlaceBeside(RestaureFiche, Sortie);
  RestaureFiche->BringToFront();
}

// ---------------------------------------------------------------- operations

bool TDialMain::OperationEnCours() const { return Screen->Cursor() == crAppStart; }

void TDialMain::Lance(int type) {
  if (OperationEnCours() || AttenteArret || RestaurationIsoleeEnCours()) return;
  if (type >= 3 && type <= 5 && ListBox->ItemIndex() < 0) return;
  FermetureDemandee = false;
  auto* batch = new Tbatch(*this, true);
  BatchEnCours = batch;
  batch->OperationType = static_cast<std::uint8_t>(type);
  Screen->SetCursor(crAppStart);
  EtatCommandes();
  batch->Start();
}

void TDialMain::SauvegarderClick(TObject*) { Lance(OperationSauvegarderTout); }
void TDialMain::VerifierClick(TObject*) { Lance(OperationVerifierTout); }
void TDialMain::SauvegarderSeulClick(TObject*) { Lance(OperationSauvegarderSelection); }
void TDialMain::VerifierSeulClick(TObject*) { Lance(OperationVerifierSelection); }
void TDialMain::RestaurerSeulClick(TObject*) { Lance(OperationRestaurerSelection); }
void TDialMain::RestaurerToutClick(TObject*) { Lance(OperationRestaurerTout); }

void TDialMain::ArreteOperation(std::uint8_t stop) {
  if (!OperationEnCours() && GetThreadPriority(HandleBatch) == THREAD_PRIORITY_ERROR_RETURN) return;
  FermetureDemandee = true;
  options_travail.Stop = stop;
  AttenteArret = true;
  while (GetThreadPriority(HandleBatch) != THREAD_PRIORITY_ERROR_RETURN) {
    Application->ProcessMessages();
    usleep(5000);
  }
  AttenteArret = false;
}

// Moves the visible selection to entry i and returns a copy the caller owns. Null has two
// meanings: with fin set, i is past the end (i = 3 for three sets); with fin untouched, the entry
// has no definition. As fin is never set to false here, the caller must do so first.
std::unique_ptr<TDefinition> TDialMain::SelectionneSet(int i, bool& fin) {
  if (i >= ListBox->Items->Count()) {
    fin = true;
    return nullptr;
  }
  ListBox->SetItemIndex(i);
  auto* d = static_cast<TDefinition*>(ListBox->Items->Objects(i));
  return d ? std::make_unique<TDefinition>(d, d->GetNom()) : nullptr;
}

// Gives the caller its own copy of the selected set, or null when nothing is selected or the entry
// has no definition.
std::unique_ptr<TDefinition> TDialMain::CopieSelection() {
  int i = ListBox->ItemIndex();
  if (i < 0 || i >= ListBox->Items->Count()) return nullptr;
  auto* d = static_cast<TDefinition*>(ListBox->Items->Objects(i));
  return d ? std::make_unique<TDefinition>(d, d->GetNom()) : nullptr;
}

// Both counters go back together. Were OctetsAffiches left at the old total, the timer would show
// nothing until the new run had passed it by 1 Mo.
void TDialMain::RemetProgression(bool libreAuMaximum) {
  OctetsCopies = 0;
  OctetsAffiches = 0;
  Progression->SetPosition(0);
  TailleCourante->SetCaption("0 Mo");
  if (libreAuMaximum) LibreBarre->SetPosition(LibreBarre->Max());
}

// Only Yes gives true; No and Cancel both count as a refusal.
bool TDialMain::DemandeRestauration(const std::string& nom) {
  std::string texte = Texte("Voulez-vous restaurer ", "Do you want to restore ") + nom + " ?";
  return Application->MessageBox(texte, Texte("Restauration", "Restore"), MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES;
}

void TDialMain::BoiteFin() {
  // The English words are the program's own, slips included, as users know them.
  Application->MessageBox(Texte("Opération terminée avec des messages", "Opération finished with errors"),
                          Texte("Veuillez analyser les résultats", "Analyze the resulrs"), MB_OK | MB_ICONWARNING);
}

int TDialMain::QuestionSuppression(const std::string& chemin) {
  auto* dialog = new TOuiNonTousAucun(this);
  dialog->NomFichier->SetCaption(chemin);
  if (!Francais) dialog->Anglais();
  int reponse = dialog->ShowModal();
  delete dialog;
  return reponse;
}

bool TDialMain::CopieForcee() { return Forcercopie1->Checked(); }

// Changes the running state through the cursor. The cursor goes first, so EtatCommandes finds
// OperationEnCours already false; for the busy side, Lance calls EtatCommandes itself.
void TDialMain::Occupe(bool occupe) {
  Screen->SetCursor(occupe ? crAppStart : crDefault);
  if (!occupe) EtatCommandes();
}

// The number is the one AfficheProgression passes to DiskFree for the free-space bar.
void TDialMain::ChangeDisqueCible(int disque) { DisqueCible = disque; }

// ---------------------------------------------------------------- progress, stop

void TDialMain::AjouteOctets(std::uint64_t octets) { OctetsCopies.fetch_add(octets, std::memory_order_relaxed); }

// Redraws once at least 0x100000 bytes (1 Mo) have come in since the last display: after 5,000,000
// bytes shown, the next redraw waits for 6,048,576. The count is atomic because AjouteOctets can
// add to it while this reads.
void TDialMain::AfficherThreadTimer(TObject*) {
  if (OctetsCopies.load() >= OctetsAffiches.load() + 0x100000) AfficheProgression();
}

void TDialMain::AfficheProgression() {
  // The count is taken once and the bar and text both come from it, so they agree even if bytes
  // are added meanwhile. The shift by 20 drops the fraction: 7,900,000 bytes show as 7 Mo.
  OctetsAffiches = OctetsCopies.load();
  auto n = static_cast<std::int32_t>(OctetsAffiches.load() >> 20);
  char texte[64];
  std::snprintf(texte, sizeof texte, Texte("%ld Mo", "%ld Mb"), static_cast<long>(n));
  Progression->SetPosition(n);
  std::int64_t libre = DiskFree(DisqueCible);
  LibreBarre->SetPosition(static_cast<std::int32_t>(libre >> 20));
  TailleCourante->SetCaption(texte);
}

// Raises the flag and returns without waiting. Unlike ArreteOperation it leaves FermetureDemandee
// alone, so ArretDemande does not report this stop.
void TDialMain::Button1Click(TObject*) { options_travail.Stop = 1; }
