#pragma once

// The installer's entry: the words "-install", "-uninstall" and "-uninstall2" of the
// command line, the first stage of the uninstall, the installer's file copy and its
// English console.

#include <string>

#include "engine/console.h"

class TFormInstall;

// True after "-install", false after "-uninstall2"; set before the dialog exists.
extern bool ModeInstallation;
extern TFormInstall* FormInstall;
// The English twin of MainConsole: every installer message goes in French to
// MainConsole and in English here.
extern TConsole InstallConsole;
// The program's exit status after an installer word: 1 when what nobody could watch
// in a window failed (an unattended install or uninstall ending red, a first stage of
// the uninstall that could not go on), else 0.
extern int CodeSortieInstallation;

// The installation folder of the program that the first stage of the uninstall was
// started from, handed to the second stage after "-uninstall2"; empty for a second
// stage started by hand, which goes by the settings alone.
extern std::string InstallationDemarree;

// True when the first argument is one of the installer's words (matched exactly) and was
// handled; after a successful first stage of the uninstall it does not return.
bool TraiteInstallation();

// Run from the private copy that the first stage of the uninstall made, the second
// stage removes that copy, its installation file and their folder once its work is
// done. Run from anywhere else it removes nothing.
void RetireCopiePrivee();

// Copies the content of source over destination; the copy keeps the source's execute
// permissions. True when the whole content was written; failures said on both consoles.
bool CopieFichier(const std::string& source, const std::string& destination);

// One message in both languages: the French text to MainConsole, the English text to
// InstallConsole, each formatted with the same arguments.
template <typename... Args>
void DirePaire(const char* francais, const char* anglais, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    MainConsole.Print("%s", francais);
    InstallConsole.Print("%s", anglais);
  } else {
    MainConsole.Print(francais, args...);
    InstallConsole.Print(anglais, args...);
  }
}

template <typename... Args>
void DirePaireCouleur(TColor couleur, const char* francais, const char* anglais, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    MainConsole.PrintColor(couleur, "%s", francais);
    InstallConsole.PrintColor(couleur, "%s", anglais);
  } else {
    MainConsole.PrintColor(couleur, francais, args...);
    InstallConsole.PrintColor(couleur, anglais, args...);
  }
}
