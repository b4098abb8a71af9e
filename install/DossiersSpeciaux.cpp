#include "install/DossiersSpeciaux.h"

#include <initializer_list>

#include "platform/win32/Io.h"
#include "platform/win32/ShellFolders.h"
#include "platform/win32/ShellLink.h"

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

bool CreeRaccourci(const std::string&, const std::string& cible, const std::string& fichier, const char* arguments,
                   const std::string& description) {
  // The working folder is not kept: a desktop starts a program in the user's home.
  ShellLink lien;
  lien.SetPath(cible);
  // A shortcut shows its program's icon by itself; here the picture installed beside
  // the program, under its name, stands for it.
  std::string image = cible + ".png";
  DWORD attributs = GetFileAttributesA(image.c_str());
  if (attributs != FaInvalid && !(attributs & FaDirectory)) lien.SetIconLocation(image);
  // Where a menu puts a backup tool.
  lien.SetCategories("Utility;Archiving;");
  if (arguments) lien.SetArguments(arguments);
  lien.SetDescription(description);
  return lien.Save(fichier);
}
