#include "app/Operation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include "app/Automatique.h"
#include "app/Journaux.h"
#include "app/batch.h"
#include "engine/Config.h"
#include "engine/Walk.h"
#include "engine/console.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Disk.h"
#include "sets/Definition.h"

extern char** environ;

std::atomic<bool> FermetureDemandee{false};
std::atomic<bool> DernierResultat{true};

namespace {

// The passage: every call of the operation that must run on the main thread goes
// through here, and the worker waits until it has run.
void Passage(const std::function<void()>& appel) { TThread::Synchronize(appel); }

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

}  // namespace

// ---------------------------------------------------------------- the crossings

void TOperation::Debut() {
  // The launch set it already, before this thread ran, so that a second launch is
  // refused at once; kept here too, where the run's own busy time begins.
  Passage([this] { Fenetre.Occupe(true); });
}

void TOperation::Fin(Tbatch* batch) {
  // On the main thread, so that a launch cannot come between the two: the engine's
  // question pointer must not outlive the thread object.
  Passage([this, batch] {
    if (BatchEnCours == batch) BatchEnCours = nullptr;
    Fenetre.Occupe(false);
  });
}

void TOperation::Question(Tbatch* batch) {
  Passage([batch] { batch->QuestionSync(); });
}

void TOperation::RemetProgression(bool libreAuMaximum) {
  Passage([this, libreAuMaximum] { Fenetre.RemetProgression(libreAuMaximum); });
}

void TOperation::VideConsole() {
  Passage([] { MainConsole.Clear(); });
}

void TOperation::CheckLog() {
  // "Voir le journal" and the automatic end read the log's handle and name on the main
  // thread while a run goes on: they change there.
  ::CheckLog(Passage);
}

// ---------------------------------------------------------------- the bodies

const char* TexteFin(int type) {
  switch (type) {
    case OperationSauvegarderTout:
      return Texte("Fin des sauvegardes\n", "End of backup\n");
    case OperationVerifierTout:
      return Texte("Fin des vérifications\n", "End of check\n");
    case OperationSauvegarderSelection:
      return Texte("Fin de la sauvegarde\n", "End of backup\n");
    case OperationVerifierSelection:
      return Texte("Fin de la vérification\n", "End of check\n");
    default:
      // "Fin des restauration", not mended: scripts look for these lines as they stand.
      return Texte("Fin des restauration\n", "End of restore\n");
  }
}

void TOperation::FinOperation(int type, bool resultat) {
  MainConsole.PrintColorStyle(resultat ? ConsoleGreen : ConsoleRed, fsUnderline, "%s", TexteFin(type));
  DernierResultat = resultat;
  if (!resultat && MessageFin && !FermetureDemandee) Passage([this] { Fenetre.BoiteFin(); });
}

void TOperation::Interrompue(const char* raison) {
  MainConsole.PrintColorStyle(ConsoleRed, fsUnderline,
                              Texte("Opération interrompue : %s\n", "Operation interrupted: %s\n"), raison);
  DernierResultat = false;
}

void TOperation::OperationToutes(int type, std::uint8_t action, const char* verbe) {
  RemetProgression(false);
  VideConsole();
  options_travail.Action = action;
  FinOperation(type, TraiteToutes(verbe));
}

void TOperation::OperationSelection(int type, std::uint8_t action, const char* verbe) {
  std::unique_ptr<TDefinition> d;
  Passage([this, &d] { d = Fenetre.CopieSelection(); });
  if (!d) return;
  if (action == 1) {
    std::string nom = d->GetNom();
    bool oui = false;
    Passage([this, &oui, &nom] { oui = Fenetre.DemandeRestauration(nom); });
    // Declined: the pane and the bars keep what the last run left.
    if (!oui) return;
  }
  // The free-space bar stands full until the first MiB brings the real figure.
  RemetProgression(true);
  VideConsole();
  options_travail.Action = action;
  FinOperation(type, TraiteDefinition(verbe, d.get()));
}

// The verbs are French in both languages: the header lines carry them unchanged.
void TOperation::SauvegarderTout() { OperationToutes(OperationSauvegarderTout, 0, "Sauvegarde"); }
void TOperation::VerifierTout() { OperationToutes(OperationVerifierTout, 2, "Vérification"); }
void TOperation::RestaurerTout() { OperationToutes(OperationRestaurerTout, 1, "Restauration"); }
void TOperation::SauvegarderSelection() { OperationSelection(OperationSauvegarderSelection, 0, "Sauvegarde"); }
void TOperation::VerifierSelection() { OperationSelection(OperationVerifierSelection, 2, "Vérification"); }
void TOperation::RestaurerSelection() { OperationSelection(OperationRestaurerSelection, 1, "Restauration"); }

bool TOperation::TraiteToutes(const char* verbe) {
  bool resultat = true;
  // The body has just done both: done again so that this run of all sets stands whole
  // on its own; nothing has been counted or printed in between.
  RemetProgression(false);
  VideConsole();
  // The number of sets is read again before each one, on the main thread, where the
  // list lives.
  for (int i = 0;; ++i) {
    if (FermetureDemandee) break;
    std::unique_ptr<TDefinition> copie;
    bool fin = false;
    Passage([this, i, &copie, &fin] { copie = Fenetre.SelectionneSet(i, fin); });
    if (fin) break;
    if (!copie) continue;
    resultat = TraiteDefinition(verbe, copie.get()) && resultat;
  }
  return resultat;
}

bool TOperation::TraiteDefinition(const char* verbeOperation, TDefinition* definition) {
  definition->VersOptions();
  // A stop ends only the set in progress (and one pressed while idle is forgotten here),
  // unless the window is closing.
  options_travail.Stop = FermetureDemandee ? 1 : 0;
  options_travail.Comparer = 1;
  options_travail.IgnorerExtension = 0;
  options_travail.Trace = 0;
  bool coche = false;
  Passage([this, &coche] { coche = Fenetre.CopieForcee(); });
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
  Fenetre.ChangeDisqueCible(DriveNumberOf(vers));

  std::string verbe = verbeOperation;
  std::string nom = definition->GetNom();
  // Asked twice: a target on a drive that is waking up or being mounted may answer only
  // the second time.
  if (!Repertoire(vers) && !Repertoire(vers)) {
    MainConsole.PrintColor(ConsoleRed,
                           Texte("%s %s non lancée : répertoire destination inexistant\n",
                                 "%s %s not started : destination folder doesn't exist\n"),
                           verbe.c_str(), nom.c_str());
    return false;
  }
  if (!Repertoire(depuis)) {
    MainConsole.PrintColor(
        ConsoleRed,
        Texte("%s %s non lancée : répertoire source inexistant\n", "%s %s not started : source folder doesn't exist\n"),
        verbe.c_str(), nom.c_str());
    return false;
  }
  if (depuis.empty() || depuis.back() != PathDelim) depuis += PathDelim;
  if (vers.empty() || vers.back() != PathDelim) vers += PathDelim;
  if (options_travail.Synchronisation) {
    if (options_travail.Action == 1) {
      MainConsole.PrintColor(ConsoleRed, "%s",
                             Texte("La restauration ne s'applique pas à la synchronisation\n",
                                   "The restore function can't be used in synchronization mode\n"));
      return false;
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
