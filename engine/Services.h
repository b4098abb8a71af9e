#pragma once

// Services the engine calls that later layers provide. The engine never includes those
// layers: each declares here the small interface it needs, and the layer that provides
// the service implements it and sets the pointer.

#include <cstdint>

struct deffic;

// The operations a run can be, as the window's commands and the command words launch
// them and its end line names them.
constexpr int OperationSauvegarderTout = 1;
constexpr int OperationVerifierTout = 2;
constexpr int OperationSauvegarderSelection = 3;
constexpr int OperationVerifierSelection = 4;
constexpr int OperationRestaurerSelection = 5;
constexpr int OperationRestaurerTout = 6;

// The deletion question's answers (the dialog's modal results); any other value is no.
constexpr int ReponseOui = 1;
constexpr int ReponseNon = 2;
constexpr int ReponseTous = 10;
constexpr int ReponseAucun = 11;

// The deletion question, asked on the operation worker with the full path of a file
// whose source has gone; one of the answers above.
class TQuestionSuppression {
 public:
  virtual int Question(const char* chemin) = 0;

 protected:
  ~TQuestionSuppression() = default;
};

// The main window's progress counter: bytes examined, added on the worker.
class TCompteurProgression {
 public:
  virtual void AjouteOctets(std::uint64_t octets) = 0;

 protected:
  ~TCompteurProgression() = default;
};

// Compressed copies. The engine passes the method "gzip -9" (and a null method to
// CompareCompressed for a plain set). Each returns true on success and reports its own
// failures on the console.
class TCopiesCompressees {
 public:
  virtual bool CompressFile(const char* methode, const char* source, const char* destination, deffic* entree) = 0;
  virtual bool DecompressFile(const char* methode, const char* source, const char* destination, deffic* entree) = 0;
  virtual bool CompareCompressed(const char* methode, const char* premier, const char* second, deffic* entree,
                                 unsigned char secondCompresse) = 0;

 protected:
  ~TCopiesCompressees() = default;
};

// The operation running on the worker (null when none): asked before a deletion in
// confirm mode. With no operation the answer is no.
extern TQuestionSuppression* BatchEnCours;
// The main window's progress counter (null: progress is not counted).
extern TCompteurProgression* DialMain;
// Set by the compression layer when it is linked in; null means a compressed set cannot
// be handled and is refused with a red line.
extern TCopiesCompressees* CopiesCompressees;
