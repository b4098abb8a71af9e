#pragma once

// The parameters dialog: one backup set with all its texts and options, and the two
// log switches of the whole configuration. Created once at start-up, shown without
// being modal; its OK hands the dialog back to the main window.

#include <functional>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TParamFiche : public TForm {
 public:
  explicit TParamFiche(TComponent* owner);
  ~TParamFiche() override;

  TButton* Ok;
  TButton* Annuler;
  TRadioGroup* RadioGroupType;
  TGroupBox* GroupBox1;
  TEdit* Source;
  TLabel* LabelFichiersInclus;
  TEdit* Inclus;
  TGroupBox* GroupBox2;
  TEdit* Destination;
  TButton* Creer;
  TCheckBox* SousRepertoires;
  TCheckBox* CopierVerifier;
  TCheckBox* ResetReadOnly;
  TRadioGroup* RadioGroupDetruire;
  TLabel* LabelName;
  TEdit* Nom;
  TCheckBox* CheckBoxDelRestaure;
  TCheckBox* CheckBox1Heure;
  TCheckBox* CheckBoxJournal;
  TCheckBox* CheckBoxReduit;
  TCheckBox* CheckBox2Secondes;
  TSpeedButton* ParcourirSource;
  TSpeedButton* ParcourirDestination;
  TGroupBox* GroupBox3;
  TEdit* Exclus;
  TLabel* LabelFichiersExclus;
  TEdit* RepertoiresExclus;
  TLabel* LabelReperoiresExclus;
  TButton* ButtonAjouter;
  TCheckBox* Compression;
  TCheckBox* CheckBoxJournalRtf;
  TCheckBox* CheckBoxForcer;

  void OkClick(TObject* sender);
  void AnnulerClick(TObject* sender);
  void ParcourirSourceClick(TObject* sender);
  void ParcourirDestinationClick(TObject* sender);
  void CreerClick(TObject* sender);
  void RadioGroupTypeClick(TObject* sender);
  void ButtonAjouterClick(TObject* sender);

  // Gives the dialog its English texts; there is no way back to French in a run.
  void Anglais();

  // What OK calls before closing: the main window stores the dialog into the set
  // selected at that moment. The main window sets it; the sets layer cannot see it.
  std::function<void()> AppliquerParametres;
};

extern TParamFiche* ParamFiche;
