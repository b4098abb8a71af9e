/*
 * Asks the shell for a folder by its CSIDL numbers, in order of preference, and falls back on a
 * fixed path when none is given. Shortcuts are filled in and saved through ShellLink.
 */
#include "install/DossiersSpeciaux.h"

#include "platform/win32/ShellFolders.h"
#include "platform/win32/ShellLink.h"

#include <initializer_list>

const char* const ExtensionRaccourci = ShellLinkExtension;

namespace {

// The first folder of the list that the shell gives, else the fixed one.
void PremierDossier(std::string& chemin, std::initializer_list<int> csidls, const char* fixe) {
  // The order of the list is the preference: for start-up, the common folder is tried before the
  // user's own.
  for (int csidl : csidls)
    if (DossierSpecial(chemin, csidl)) return;
  chemin = fixe;
}

}  // namespace

bool DossierSpecial(std::string& chemin, int csidl) {
  std::string trouve;
  // An empty path counts as a refusal, and chemin keeps its value then, so the next CSIDL can be
  // tried.
  if (!SHGetSpecialFolderPathA(nullptr, trouve, csidl, FALSE_) || trouve.empty()) return false;
  chemin = trouve;
  return true;
}

void DossierDemarrage(std::string& chemin) {
  PremierDossier(chemin, {CSIDL_COMMON_STARTUP, CSIDL_STARTUP}, "/etc/xdg/autostart");
}

void DossierProgrammes(std::string& chemin) { PremierDossier(chemin, {CSIDL_PROGRAM_FILES}, "/opt"); }

void DossierMenuProgrammes(std::string& chemin) {
  PremierDossier(chemin, {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}, "/usr/local/share/applications");
}

bool CreeRaccourci(const std::string& travail, const std::string& cible, const std::string& fichier,
                   const char* arguments, const std::string& description) {
  ShellLink lien;
  lien.SetPath(cible);
  lien.SetWorkingDirectory(travail);
  if (arguments) lien.SetArguments(arguments);
  lien.SetDescription(description);
  return lien.Save(fichier);
}
