#include "app/Automatique.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Journaux.h"
#include "app/Operation.h"
#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/Params.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Shutdown.h"
#include "platform/win32/Threads.h"

namespace {

bool MemeMot(const std::string& a, const char* b) { return SameFolded(a, b); }

const Commande Commandes[] = {
    {"start", 1, false},       {"StartStop", 1, true}, {"StartDown", 1, true}, {"restaure", 6, false},
    {"RestaureStop", 6, true}, {"verif", 2, false},    {"VerifStop", 2, true},
};

}  // namespace

bool MessageFin = true;
int CodeSortie = 0;

const Commande* CommandeDe(const std::string& mot) {
  for (const Commande& c : Commandes)
    if (MemeMot(mot, c.mot)) return &c;
  return nullptr;
}

void TDialMain::SignaleConfigurationIllisible(const std::string& chemin) {
  const char* texte = Texte("impossible de lire la configuration %s : rien n'est lancé\n",
                            "cannot read the configuration %s: nothing started\n");
  std::fprintf(stderr, texte, chemin.c_str());
  // The text log gets it whatever the configuration would have said: it is where an
  // unattended run is looked at.
  options_travail.Journal = 1;
  CheckLog();
  MainConsole.PrintColor(ConsoleRed, texte, chemin.c_str());
}

namespace {

// Printing is the run's last step: it is waited for, and a printing that could not start
// or that failed is said in red and on standard error and fails the run. An end signal
// that comes meanwhile gives the printing up (the run already fails by it), so that a
// printer command that hangs cannot keep the program.
bool Imprime(const std::string& chemin, const bool& arrete) {
  ShellEnd fin;
  int resultat = ShellExecuteWait("print", chemin.c_str(), fin, [&arrete] {
    TApplication::ServeEndSignals();
    return arrete;
  });
  std::string ligne;
  if (fin.abandoned) {
    return false;
  } else if (resultat == SE_ERR_NOASSOC) {
    ShellFailure echec = LastShellFailure();
    char texte[2048];
    std::snprintf(texte, sizeof texte,
                  Texte("Impossible d'imprimer %s : %s n'a pas pu être lancé (%s)\n",
                        "Cannot print %s: %s could not be started (%s)\n"),
                  chemin.c_str(), echec.program.c_str(), std::strerror(echec.error));
    ligne = texte;
  } else if (resultat <= 32) {
    ligne = std::string(Texte("Impossible d'imprimer ", "Cannot print ")) + chemin + "\n";
  } else if (fin.Failed()) {
    ligne =
        TexteFinShell("Impossible d'imprimer %s : %s a échoué (%s)%s\n", "Cannot print %s: %s failed (%s)%s\n", fin);
  } else {
    return true;
  }
  std::fputs(ligne.c_str(), stderr);
  MainConsole.PrintColor(ConsoleRed, "%s", ligne.c_str());
  return false;
}

}  // namespace

void TDialMain::TimerFinAutoTimer(TObject*) {
  if (GetThreadPriority(HandleBatch) != THREAD_PRIORITY_ERROR_RETURN) return;
  // After an end signal nothing more is started: the program is asked to end. One
  // received since the event loop last ran counts too.
  TApplication::ServeEndSignals();
  bool imprimer = ParamCount() >= 3 && MemeMot(ParamStr(3), "print");
  bool imprime = true;
  if (HandleJournal >= 0 && imprimer && !ArretParSignal) imprime = Imprime(NomJournalTexte, ArretParSignal);
  if (options_travail.JournalRtf) {
    SauveJournalRtf();
    if (imprimer && !ArretParSignal && FichierExiste(NomJournalRtf))
      imprime = Imprime(NomJournalRtf, ArretParSignal) && imprime;
  }
  if (!DernierResultat || JournalPerdu || !imprime) CodeSortie = 1;
  if (MemeMot(ParamStr(2), "StartDown") && !ArretParSignal) {
    // Ten seconds, on purpose on the main thread: the run is over and the logs written,
    // and whoever sits at the machine sees the end before it goes down. An end signal
    // meanwhile (the user's Ctrl+C, the system's own shutdown) cancels it.
    auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(DelaiArretSysteme());
    for (auto reste = fin - std::chrono::steady_clock::now(); reste > reste.zero() && !ArretParSignal;
         reste = fin - std::chrono::steady_clock::now())
      TApplication::WaitForEndSignal(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(reste).count()));
    if (!ArretParSignal) ArretSysteme();
  }
  Application->Terminate();
  TimerFinAuto->SetEnabled(false);
}

void TDialMain::FinParSignal() {
  CodeSortie = 1;
  if (ArretParSignal) return;
  ArretParSignal = true;
  if (Application->CloseModalWindows()) {
    // A question open when the signal came (a deletion, a restore, a message) takes the
    // answer of its Escape, and none is asked any more. Its loop lies below this call
    // and would never return to a wait here for the run's end: the end is watched for.
    FermetureDemandee = true;
    options_travail.Stop = StopImmediat;
    if (TimerFinAuto->Enabled()) return;
    auto* fin = new TTimer(this);
    fin->SetInterval(50);
    fin->OnTimer = [this](TObject*) {
      if (!OperationEnCours() && GetThreadPriority(HandleBatch) == THREAD_PRIORITY_ERROR_RETURN)
        Application->Terminate();
    };
    fin->SetEnabled(true);
    return;
  }
  ArreteOperation(StopImmediat);
  // An automatic run ends through its end timer, which writes the colour log.
  if (!TimerFinAuto->Enabled()) Application->Terminate();
}

void FinParSignal(int) {
  if (DialMainFiche)
    DialMainFiche->FinParSignal();
  else
    Application->Terminate();
  CodeSortie = 1;
}

bool DepartPossible() {
  const Commande* c = ParamCount() >= 2 ? CommandeDe(ParamStr(2)) : nullptr;
  bool automatique = c && c->automatique;
  // The display named: X's, else Wayland's (a session of Wayland alone names no X one).
  const char* display = std::getenv("DISPLAY");
  if (!(display && *display)) display = std::getenv("WAYLAND_DISPLAY");
  if (Application->DisplayUnreachable()) {
    std::fprintf(stderr,
                 automatique ? "tarnova: cannot reach the display %s; the run goes on without a window\n"
                             : "tarnova: cannot reach the display %s; the window cannot open\n",
                 display ? display : "");
    if (automatique) return true;
  } else if (Application->Unattended() && !automatique) {
    std::fputs(
        "tarnova: the window needs a display, and there is none here; an unattended run is:\n"
        "  tarnova CONFIGURATION StartStop|VerifStop|RestaureStop|StartDown [nomessage|print]\n",
        stderr);
  } else {
    return true;
  }
  CodeSortie = 2;
  return false;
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
