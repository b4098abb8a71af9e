#include "app/Ouverture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/win32/Io.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Threads.h"

bool FichierExiste(const std::string& chemin) {
  DWORD attributs = GetFileAttributesA(chemin.c_str());
  return attributs != FaInvalid && !(attributs & FaDirectory);
}

void SignaleEchecShell(int resultat, const std::string& fichier) {
  if (resultat > 32) return;
  if (resultat == SE_ERR_NOASSOC) {
    // The file is there: the program that opens it is what failed, and the user must
    // know which one to install or set.
    ShellFailure echec = LastShellFailure();
    MainConsole.PrintColor(ConsoleRed,
                           Texte("Impossible d'ouvrir %s : %s n'a pas pu être lancé (%s)\n",
                                 "Cannot open %s: %s could not be started (%s)\n"),
                           fichier.c_str(), echec.program.c_str(), std::strerror(echec.error));
    return;
  }
  MainConsole.PrintColor(ConsoleRed, Texte("Impossible d'ouvrir %s\n", "Cannot open %s\n"), fichier.c_str());
}

std::string TexteFinShell(const char* francais, const char* anglais, const ShellEnd& fin) {
  std::string comment = fin.signal ? "signal " + std::to_string(fin.signal) : "status " + std::to_string(fin.status);
  std::string message = fin.message.empty() ? "" : Texte(" : ", ": ") + fin.message;
  char ligne[2048];
  std::snprintf(ligne, sizeof ligne, Texte(francais, anglais), fin.file.c_str(), fin.program.c_str(), comment.c_str(),
                message.c_str());
  return ligne;
}

void SignaleFinShell(const ShellEnd& fin) {
  std::string ligne =
      TexteFinShell("Impossible d'ouvrir %s : %s a échoué (%s)%s\n", "Cannot open %s: %s failed (%s)%s\n", fin);
  TThread::Synchronize([ligne] { MainConsole.PrintColor(ConsoleRed, "%s", ligne.c_str()); });
}
