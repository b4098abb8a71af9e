// The window's side of the logs and of the automatic end: the log commands of its menu,
// the colour log of its pane, and the timer that ends an automatic run. The logs and
// the run themselves are the operation's (Journaux, Automatique).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/Automatique.h"
#include "app/Journaux.h"
#include "app/Operation.h"
#include "app/Ouverture.h"
#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/Params.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Threads.h"

void TDialMain::CheckLog() {
  // On the main thread already: the change is made here and now.
  ::CheckLog([](const std::function<void()>& change) { change(); });
}

void TDialMain::SauveJournalRtf() { ::SauveJournalRtf(Sortie); }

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

void TDialMain::SignaleConfigurationIllisible(const std::string& chemin) {
  const char* texte = Texte("impossible de lire la configuration %s : %s ; rien n'est lancé\n",
                            "cannot read the configuration %s: %s; nothing started\n");
  std::fprintf(stderr, texte, chemin.c_str(), RaisonIllisible.c_str());
  // The text log gets it whatever the configuration would have said: it is where an
  // unattended run is looked at.
  options_travail.Journal = 1;
  CheckLog();
  MainConsole.PrintColor(ConsoleRed, texte, chemin.c_str(), RaisonIllisible.c_str());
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
  bool imprimer = ParamCount() >= 3 && SameFolded(ParamStr(3), "print");
  bool imprime = true;
  if (HandleJournal >= 0 && imprimer && !ArretParSignal) imprime = Imprime(NomJournalTexte, ArretParSignal);
  if (options_travail.JournalRtf) {
    SauveJournalRtf();
    if (imprimer && !ArretParSignal && FichierExiste(NomJournalRtf))
      imprime = Imprime(NomJournalRtf, ArretParSignal) && imprime;
  }
  if (!DernierResultat || JournalPerdu || !imprime) CodeSortie = 1;
  if (SameFolded(ParamStr(2), "StartDown") && !ArretParSignal) {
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
