#pragma once

// The logs of the runs: the text log, which the console copies every message of a set
// into, and the rich-text copy of the pane; both in the folder "journaux" of the
// current folder.

#include <atomic>
#include <functional>
#include <string>

class TRichEdit;

// The text log: JournalAOuvrir until the first set that asks for it, -1 once opening
// failed (no other attempt in this run), else the open file, which may be descriptor 0.
// Written only on the main thread; "Voir le journal" and the automatic end read them
// there while a run goes on.
constexpr int JournalAOuvrir = -2;
extern int HandleJournal;
extern std::string NomJournalTexte;
extern std::string NomJournalRtf;

// Set once a log the configuration asks for could not be opened or written whole: it
// has been said, in red on the console and on standard error, and an automatic run
// ends with failure.
extern std::atomic<bool> JournalPerdu;

// Makes the folder "journaux"; one that exists is no error. 0, or the system's error
// when the folder could not be made.
int CreeDossierJournaux();

// Runs a change on the main thread and returns once it has run there.
using VersFilPrincipal = std::function<void(const std::function<void()>&)>;

// At the start of a set's run, on the thread of the run: opens the text log at the first
// set that asks for one and attaches it to the console, or only detaches it for a set
// without one. versFilPrincipal carries the opened file's handle and name to the main
// thread.
void CheckLog(const VersFilPrincipal& versFilPrincipal);

// At the window's end, on the main thread: the text log detached and closed. The text
// log is opened for appending and each message is written whole in one write, so that
// the lines of two runs sharing the day's log interleave whole; the first write that
// fails is said once and ends the copy to it. A colour log never replaces a file: the
// second of a minute is "…_HHhMM-2.rtf", and one that could not be written whole goes.
void FermeJournalTexte();

// At the end of a run, on the main thread: the colour log, a copy of the pane sortie,
// once per program run when the configuration asks for it.
void SauveJournalRtf(TRichEdit* sortie);
