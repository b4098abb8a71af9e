#pragma once

// The special folders the installer needs (the programs folder, the menu of programs,
// the folder of what starts at log-on) and its shortcuts, which are desktop entries here.

#include <string>

// The extension of a shortcut file, for its creation and its deletion alike.
extern const char* const ExtensionRaccourci;

// The path of a special folder into chemin; true when the shell gave one.
bool DossierSpecial(std::string& chemin, int csidl);

// Each always leaves a path: the folder of all users when there is one for this user,
// else the user's own, else a fixed path.
void DossierProgrammes(std::string& chemin);
void DossierMenuProgrammes(std::string& chemin);
void DossierDemarrage(std::string& chemin);

// Saves the shortcut file fichier, replacing one that is there; arguments null for none.
// Its icon is the picture beside the target named as the target with ".png", when it
// is there; the working folder travail is not kept. False when it cannot be saved (its
// folder is missing, for one).
bool CreeRaccourci(const std::string& travail, const std::string& cible, const std::string& fichier,
                   const char* arguments, const std::string& description);
