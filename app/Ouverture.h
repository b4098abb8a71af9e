#pragma once

// What the window and the operation both ask before and after opening a file: whether
// it is there, and what to say when the shell could not open it.

#include <string>

// True when path names a file that exists; a folder is no file.
bool FichierExiste(const std::string& path);

// A shell call that failed is said on the console, so that nobody waits for a window
// that will never come.
void SignaleEchecShell(int resultat, const std::string& fichier);

// A tool that started and then ended with a failure: said on the console, with how it
// ended and the first line of its message. Any thread may call it.
struct ShellEnd;
void SignaleFinShell(const ShellEnd& fin);
// The line that says a tool failed on fichier ("ouvrir" or "imprimer" as the verb's
// text), with how it ended and the first line of its message.
std::string TexteFinShell(const char* francais, const char* anglais, const ShellEnd& fin);
