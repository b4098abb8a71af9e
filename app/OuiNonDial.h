#pragma once

// The question asked before a destination file whose source has vanished is deleted:
// yes, no, yes to all, none. One dialog per question; its size is remembered for the
// rest of the program run.

// Its answers, ReponseOui to ReponseAucun, are the engine's (engine/Services.h).
#include "engine/Services.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"

class TOuiNonTousAucun : public TForm {
 public:
  explicit TOuiNonTousAucun(TComponent* owner);

  TButton* Oui;
  TButton* Non;
  TButton* Tous;
  TButton* Aucun;
  TLabel* question;
  TLabel* NomFichier;

  void Anglais();
  void OuiClick(TObject* sender);
  void NonClick(TObject* sender);
  void TousClick(TObject* sender);
  void AucunClick(TObject* sender);
  void FormResize(TObject* sender);
};

extern bool TailleMemorisee;
extern int LargeurDialogue;
extern int HauteurDialogue;
