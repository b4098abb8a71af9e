#pragma once

// The question asked before a destination file whose source has vanished is deleted:
// yes, no, yes to all, none. One dialog per question; its size is remembered for the
// rest of the program run.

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

// The answers, as the engine reads them.
constexpr TModalResult ReponseOui = 1;
constexpr TModalResult ReponseNon = 2;
constexpr TModalResult ReponseTous = 10;
constexpr TModalResult ReponseAucun = 11;

extern bool TailleMemorisee;
extern int LargeurDialogue;
extern int HauteurDialogue;
