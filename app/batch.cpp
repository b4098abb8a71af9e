#include "app/batch.h"

#include <cstdio>

#include "app/Operation.h"
#include "app/OuiNonDial.h"
#include "engine/Config.h"
#include "platform/vcl/Forms.h"

HANDLE HandleBatch = nullptr;

Tbatch::Tbatch(TFenetreOperation& fenetre, bool createSuspended) : TThreadConsole(createSuspended), Fenetre(fenetre) {
  SetFreeOnTerminate(true);
  HandleBatch = Handle();
}

Tbatch::~Tbatch() = default;

void Tbatch::Execute() {
  TOperation operation(Fenetre);
  operation.Debut();
  MainConsole.RegisterThread(this);
  // The run's end happens whatever the run does, an exception included: otherwise the
  // window would stay busy for good and the console keep a slot for a freed thread.
  // The slot is freed before the busy state ends: the next run may start and register
  // the instant it does, and must find it free.
  struct FinDuRun {
    Tbatch* batch;
    TOperation& operation;
    ~FinDuRun() {
      MainConsole.UnregisterThread();
      operation.Fin(batch);
    }
  } fin{this, operation};
  try {
    switch (OperationType) {
      case OperationSauvegarderTout:
        operation.SauvegarderTout();
        break;
      case OperationVerifierTout:
        operation.VerifierTout();
        break;
      case OperationSauvegarderSelection:
        operation.SauvegarderSelection();
        break;
      case OperationVerifierSelection:
        operation.VerifierSelection();
        break;
      case OperationRestaurerSelection:
        operation.RestaurerSelection();
        break;
      case OperationRestaurerTout:
        operation.RestaurerTout();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    operation.Interrompue(e.what());
  } catch (...) {
    operation.Interrompue(Texte("exception inconnue", "unknown exception"));
  }
}

int Tbatch::Question(const char* chemin) {
  QuestionText = chemin ? chemin : "";
  TOperation(Fenetre).Question(this);
  return Answer;
}

void Tbatch::QuestionSync() {
  if (FermetureDemandee) {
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
  Answer = Fenetre.QuestionSuppression(QuestionText);
}
