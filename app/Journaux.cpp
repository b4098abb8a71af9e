#include "app/Journaux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/RichEditRtf.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Io.h"

int HandleJournal = JournalAOuvrir;
std::string NomJournalTexte;
std::string NomJournalRtf;
std::atomic<bool> JournalPerdu{false};

namespace {

// The text log failed a write: the console copies nothing more to it until it is
// closed.
std::atomic<bool> JournalTexteArrete{false};

// Said once per log: in red on the console and on standard error, where a scheduler
// looks; the path in full, since the current folder may be anywhere.
void SignaleJournal(const char* francais, const char* anglais, const std::string& nom, const std::string& raison) {
  const char* texte = Texte(francais, anglais);
  std::string chemin = ExpandFileName(nom);
  std::fprintf(stderr, texte, chemin.c_str(), raison.c_str());
  MainConsole.PrintColor(ConsoleRed, texte, chemin.c_str(), raison.c_str());
  JournalPerdu = true;
}

void JournalTexteEnEchec(int erreur) {
  JournalTexteArrete = true;
  SignaleJournal("impossible d'écrire le journal %s : %s ; il s'arrête ici\n",
                 "cannot write the log %s: %s; it stops here\n", NomJournalTexte, std::strerror(erreur));
}

// Why a log could not be made: a name that is no regular file (a pipe, a folder) is
// passed over, and a missing folder "journaux" gives the reason it could not be made.
std::string RaisonOuverture(const std::string& nom, int erreurDossier) {
  int erreur = IoLastErrno();
  if (IsOtherThanRegularFile(nom.c_str())) return Texte("ce n'est pas un fichier ordinaire", "not a regular file");
  if (erreur == ENOENT && erreurDossier != 0) return std::strerror(erreurDossier);
  return std::strerror(erreur);
}

}  // namespace

int CreeDossierJournaux() {
  if (MakeFolder("journaux") || IoLastErrno() == EEXIST) return 0;
  return IoLastErrno();
}

void CheckLog(const VersFilPrincipal& versFilPrincipal) {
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
    int erreurDossier = CreeDossierJournaux();
    char nom[64];
    std::snprintf(nom, sizeof nom, "journaux%ctnv%04d%02d%02d.txt", PathDelim, local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    // Through the file layer, so that a log made read-only stays as it is.
    int h = FileAppend(nom);
    std::string raison = h < 0 ? RaisonOuverture(nom, erreurDossier) : std::string();
    versFilPrincipal([nom, h] {
      NomJournalTexte = nom;
      HandleJournal = h >= 0 ? h : -1;
      MainConsole.OnLogFailure(JournalTexteEnEchec);
    });
    if (h < 0) SignaleJournal("impossible d'ouvrir le journal %s : %s\n", "cannot open the log %s: %s\n", nom, raison);
  }
  if (HandleJournal >= 0 && !JournalTexteArrete) MainConsole.AttachLog(HandleJournal);
}

void FermeJournalTexte() {
  if (HandleJournal < 0) return;
  MainConsole.DetachLog();
  FileClose(HandleJournal);
  HandleJournal = JournalAOuvrir;
  JournalTexteArrete = false;
}

void SauveJournalRtf(TRichEdit* sortie) {
  if (options_travail.JournalRtf == 0 || !NomJournalRtf.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int erreurDossier = CreeDossierJournaux();
  char base[96];
  std::snprintf(base, sizeof base, "journaux%ctnv%04d_%02d_%02d_%02dh%02d", PathDelim, local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  // Created, never replaced: a second run of the same minute takes the next number.
  int h = -1;
  for (int n = 1; n <= 1000 && h < 0; ++n) {
    NomJournalRtf = base;
    if (n > 1) {
      NomJournalRtf += '-';
      NomJournalRtf += std::to_string(n);
    }
    NomJournalRtf += ".rtf";
    h = FileCreateNew(NomJournalRtf.c_str());
    if (h < 0 && IoLastErrno() != EEXIST) break;
  }
  if (h < 0) {
    SignaleJournal("impossible d'écrire le journal %s : %s\n", "cannot write the log %s: %s\n", NomJournalRtf,
                   RaisonOuverture(NomJournalRtf, erreurDossier));
    return;
  }
  bool ecrit = SaveRichEditRtf(sortie, h);
  int erreur = errno;
  if (ecrit && !FileCommit(h)) {
    ecrit = false;
    erreur = IoLastErrno();
  }
  if (!FileClose(h) && ecrit) {
    ecrit = false;
    erreur = IoLastErrno();
  }
  if (!ecrit) {
    // Half a colour log would pass for the whole run's.
    UnlinkFile(NomJournalRtf.c_str());
    SignaleJournal("impossible d'écrire le journal %s : %s\n", "cannot write the log %s: %s\n", NomJournalRtf,
                   std::strerror(erreur));
  }
}
