#include "app/batch.h"

#include <cstdio>

#include "app/OuiNonDial.h"
#include "app/Operation.h"
#include "app/TarnovaDial.h"
#include "engine/Config.h"
#include "platform/vcl/Screen.h"

HANDLE HandleBatch = nullptr;

Tbatch::Tbatch(bool createSuspended) : TThreadConsole(createSuspended) {
  SetFreeOnTerminate(true);
  HandleBatch = Handle();
}

Tbatch::~Tbatch() = default;

void Tbatch::Execute() {
  TDialMain* form = DialMainFiche;
  TOperation operation(*form);
  operation.Debut();
  MainConsole.RegisterThread(this);
  switch (OperationType) {
    case 1:
      form->SauvegarderTout();
      break;
    case 2:
      form->VerifierTout();
      break;
    case 3:
      form->SauvegarderSelection();
      break;
    case 4:
      form->VerifierSelection();
      break;
    case 5:
      form->RestaurerSelection();
      break;
    case 6:
      form->RestaurerTout();
      break;
    default:
      break;
  }
  // Before the busy state ends: the next run may start and register the instant it
  // does, and must find this slot free.
  MainConsole.UnregisterThread();
  operation.Fin(this);
}

int Tbatch::Question(const char* chemin) {
  QuestionText = chemin ? chemin : "";
  TOperation(*DialMainFiche).Question(this);
  return Answer;
}

void Tbatch::QuestionSync() {
  if (DialMainFiche->ArretDemande()) {
    // The window is closing: the file stays, nobody is asked.
    Answer = ReponseNon;
    return;
  }
  if (Application->Unattended()) {
    // Nobody can answer: the file stays.
    std::fprintf(stderr, "%s %s: %s\n",
                 Texte("Ce fichier n'existe plus dans la source", "This file doesn't exist in the source"),
                 QuestionText.c_str(), Texte("non", "no"));
    Answer = ReponseNon;
    return;
  }
  auto* dialog = new TOuiNonTousAucun(DialMainFiche);
  dialog->NomFichier->SetCaption(QuestionText);
  if (!Francais) dialog->Anglais();
  Answer = dialog->ShowModal();
  delete dialog;
}
