#include "app/Journaux.h"

#include <cstdio>
#include <ctime>

#include "app/TarnovaDial.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/RichEditRtf.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Io.h"
#include "platform/win32/Shell.h"

int HandleJournal = JournalAOuvrir;
std::string NomJournalTexte;
std::string NomJournalRtf;

void CreeDossierJournaux() { MakeFolder("journaux"); }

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
    versFilPrincipal([nom, h] {
      NomJournalTexte = nom;
      HandleJournal = h >= 0 ? h : -1;
    });
  }
  if (HandleJournal >= 0) MainConsole.AttachLog(HandleJournal);
}

void FermeJournalTexte() {
  if (HandleJournal < 0) return;
  MainConsole.DetachLog();
  FileClose(HandleJournal);
  HandleJournal = JournalAOuvrir;
}

void TDialMain::CheckLog() {
  // On the main thread already: the change is made here and now.
  ::CheckLog([](const std::function<void()>& change) { change(); });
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
