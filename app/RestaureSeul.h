#pragma once

// The isolated restore: single files dragged out of a set's backup folder in the file
// manager and dropped on the dialog's target come back into the set's source folder,
// decompressed when the set is stored compressed, with or without their sub-path.
// Everything runs on the main thread, the restore of a drop inside its handling.

#include "app/FilesDrop.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Image.h"
#include "platform/vcl/StdCtrls.h"

class TRestaureFiche : public TForm {
 public:
  explicit TRestaureFiche(TComponent* owner);
  ~TRestaureFiche() override;

  TLabel* LabelSauvegarde;
  TLabel* Label2;
  TEdit* Source;
  TEdit* Destination;
  TButton* Explorer;
  TButton* Parcourir;
  TCheckBox* Reproduire;
  TLabel* StaticText1;
  TLabel* StaticText2;
  TLabel* StaticText3;
  TPanel* PanelCible;
  TImage* Cible;
  TButton* OK;
  TFilesDrop* FilesDrop;

  // Whether the set the dialog was opened on is stored compressed. The opening
  // command sets it: an operation run since may have left other options behind.
  unsigned char Compression = 0;

  void FormShow(TObject* sender);
  void ParcourirClick(TObject* sender);
  void ExplorerClick(TObject* sender);
  void OKClick(TObject* sender);
  void CibleDrop(TObject* sender);
  // Gives the dialog its English texts; there is no way back to French in a run.
  void Anglais();
};

extern TRestaureFiche* RestaureFiche;

// True while the files of a drop are being restored: no operation may start then.
bool RestaurationIsoleeEnCours();
