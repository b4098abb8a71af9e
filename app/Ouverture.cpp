#include "app/Ouverture.h"

#include <cstring>

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/win32/Io.h"
#include "platform/win32/Shell.h"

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
