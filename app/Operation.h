#pragma once

// The operation as it runs on its worker thread: the six bodies, the run of the sets and
// of one set, the end line. They reach the main window only through TFenetreOperation,
// and every call of theirs that must run on the main thread crosses in one place,
// TOperation's own passage.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TDefinition;
class Tbatch;

// What the operation needs of the window. Each member runs on the main thread (the
// operation calls them through its passage), except ChangeDisqueCible.
class TFenetreOperation {
 public:
  // Selects item i of the list and gives a copy of its set, so that the list commands
  // cannot pull a set from under the run; null for an item without a set. fin is set
  // when i is past the end of the list.
  virtual std::unique_ptr<TDefinition> SelectionneSet(int i, bool& fin) = 0;
  // A copy of the selected set, or null when none is selected.
  virtual std::unique_ptr<TDefinition> CopieSelection() = 0;
  // The counters to 0 and the bars and label with them; the free-space bar full when
  // libreAuMaximum.
  virtual void RemetProgression(bool libreAuMaximum) = 0;
  // True when the user answers yes to restoring the named set.
  virtual bool DemandeRestauration(const std::string& nom) = 0;
  // The box that says an operation ended with errors.
  virtual void BoiteFin() = 0;
  // The deletion question's dialog for the file at chemin: the user's answer, one of
  // ReponseOui, ReponseNon, ReponseTous and ReponseAucun.
  virtual int QuestionSuppression(const std::string& chemin) = 0;
  // True while the force-copy menu item is checked.
  virtual bool CopieForcee() = 0;
  // The run's busy state: shown from the launch to the end of the worker's body.
  virtual void Occupe(bool occupe) = 0;
  // The drive of the target folder, for the free-space bar. Called on the worker: the
  // window keeps it atomic and reads it on its progress timer.
  virtual void ChangeDisqueCible(int disque) = 0;

 protected:
  ~TFenetreOperation() = default;
};

// Set when the window closes during a run: the run ends after the file in hand and the
// sets left are skipped.
extern std::atomic<bool> FermetureDemandee;
// The result of the last operation, for the exit status of an automatic run.
extern std::atomic<bool> DernierResultat;

class TOperation {
 public:
  explicit TOperation(TFenetreOperation& fenetre) : Fenetre(fenetre) {}

  // The bodies, on the worker thread.
  void SauvegarderTout();
  void VerifierTout();
  void SauvegarderSelection();
  void VerifierSelection();
  void RestaurerSelection();
  void RestaurerTout();
  // Every set in list order; true when each set's run returned true.
  bool TraiteToutes(const char* verbe);
  // One set; the engine's result, or false when the set was not started: a run that
  // skipped a set has not done its work.
  bool TraiteDefinition(const char* verbe, TDefinition* definition);

  // For the thread that runs the operation: the busy state at its start, the end of the
  // run (the busy state cleared, the thread no longer the one that answers the deletion
  // question), and the question asked on the main thread.
  void Debut();
  void Fin(Tbatch* batch);
  // The run broke off on an exception: its end line is red and says why.
  void Interrompue(const char* raison);
  void Question(Tbatch* batch);

 private:
  void OperationToutes(int type, std::uint8_t action, const char* verbe);
  void OperationSelection(int type, std::uint8_t action, const char* verbe);
  void FinOperation(int type, bool resultat);
  void RemetProgression(bool libreAuMaximum);
  void VideConsole();
  void CheckLog();

  TFenetreOperation& Fenetre;
};

// The end line of an operation type, in the current language.
const char* TexteFin(int type);

// Expands the %NAME% references of path in place; "%%" gives "%", an unset variable
// the empty text. A value that leads back to itself cannot expand for ever: after
// LimiteExpansions substitutions, or once the path passes LimiteLongueurExpansion
// characters, the expansion stops, the path keeps what it has reached, and the
// result is false.
constexpr int LimiteExpansions = 100;
constexpr size_t LimiteLongueurExpansion = 32767;
bool DevelopperVariables(std::string& path);
