#pragma once

// The command words that start an operation when the window opens, the end of an
// automatic run, and the shutdown that "StartDown" asks for.

#include <string>

// The words that start an operation when the window opens; the automatic ones end the
// program afterwards.
struct Commande {
  const char* mot;
  int operation;
  bool automatique;
};

// The command word mot names, without regard to case, or null.
const Commande* CommandeDe(const std::string& mot);

// Show the end-of-operation box after a failure; the word "nomessage" clears it.
extern bool MessageFin;

// The exit status of the program: 1 after an automatic run whose end line was red or
// that did not start a set, and after a command word whose configuration cannot be read.
extern int CodeSortie;

// What the main window's program does on SIGTERM, SIGINT or SIGHUP: the window's
// FinParSignal, or the program's end when there is none yet.
void FinParSignal(int signal);

// Without a display only an automatic run may start, since it ends by itself: any other
// start, or a display named but out of reach for one that is not automatic, is said on
// standard error with the command line of an unattended run, and gives exit status 2
// (CodeSortie). True when the start may go on.
bool DepartPossible();

// Asks the system to shut down (the unattended word "StartDown").
void ArretSysteme();

// The pause between the end of a "StartDown" run and the shutdown, in milliseconds:
// 10 s, or TARNOVA_SHUTDOWN_DELAY_MS when set.
int DelaiArretSysteme();
