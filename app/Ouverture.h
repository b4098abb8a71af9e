#pragma once

// What the window and the operation both ask before and after opening a file: whether
// it is there, and what to say when the shell could not open it.

#include <string>

// True when path names a file that exists; a folder is no file.
bool FichierExiste(const std::string& path);

// A shell call that failed is said on the console, so that nobody waits for a window
// that will never come.
void SignaleEchecShell(int resultat, const std::string& fichier);
