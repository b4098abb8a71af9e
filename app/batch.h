#pragma once

// The operation thread: runs one of the six operations off the main thread for the
// window it is given, and asks the engine's deletion question on the main thread.

#include <cstdint>
#include <string>

#include "engine/Services.h"
#include "engine/console.h"

class TFenetreOperation;

class Tbatch : public TThreadConsole, public TQuestionSuppression {
 public:
  // The launch handlers pass true and start the thread once its type is set. The
  // operation reaches the window it works for through fenetre alone.
  Tbatch(TFenetreOperation& fenetre, bool createSuspended);
  ~Tbatch() override;

  std::uint8_t OperationType = 0;
  // The path shown by the question; as long as the engine's paths.
  std::string QuestionText;
  int Answer = 0;

  // Worker thread: blocks until the question is answered on the main thread.
  int Question(const char* chemin) override;
  // Main thread: one dialog for the question.
  void QuestionSync();

 protected:
  void Execute() override;

 private:
  TFenetreOperation& Fenetre;
};

// The system handle of the most recently constructed operation thread.
extern HANDLE HandleBatch;
