// The transfers between a set and the parameters dialog.

#include "sets/Definition.h"
#include "sets/Param.h"

namespace {

// Any nonzero byte shows as checked, so a stored 5 would come back from Coche as 1.
void Cocher(TCheckBox* box, unsigned char valeur) { box->SetChecked(valeur != 0); }
// Only the fully checked state gives 1; every other state of the box gives 0.
unsigned char Coche(const TCheckBox* box) { return box->State() == cbChecked ? 1 : 0; }

}  // namespace

// With no dialog the call does nothing. It fills the same controls that DepuisDialogue reads back,
// so an option added to one must be added to the other.
void TDefinition::VersDialogue() {
  TParamFiche* f = ParamFiche;
  if (!f) return;
  f->Nom->SetText(Nom);
  f->Source->SetText(Source);
  f->Destination->SetText(Destination);
  f->Inclus->SetText(Inclus);
  f->Exclus->SetText(Exclus);
  f->RepertoiresExclus->SetText(RepertoiresExclus);
  Cocher(f->SousRepertoires, SousRepertoires);
  Cocher(f->CopierVerifier, CopierVerifier);
  // The type goes first: its click handler may reset the deletion choice, which is
  // then set from the set and corrected again by the same rule.
  f->RadioGroupType->SetItemIndex(Synchronisation != 0 ? 1 : 0);
  // The stored codes and the item order differ: 0 is item 0 (Jamais), 1 is item 2 (Toujours), and
  // any other value is item 1 (Confirmer).
  f->RadioGroupDetruire->SetItemIndex(Detruire == 0 ? 0 : Detruire == 1 ? 2 : 1);
  Cocher(f->ResetReadOnly, ResetReadOnly);
  Cocher(f->Compression, Compression);
  Cocher(f->CheckBoxDelRestaure, DelRestaure);
  Cocher(f->CheckBox1Heure, UneHeure);
  Cocher(f->CheckBox2Secondes, DeuxSecondes);
  // The two log switches are globals of the whole configuration, not fields of the set, so
  // whichever set is shown, they display the same values.
  Cocher(f->CheckBoxJournal, JournalConfig);
  Cocher(f->CheckBoxJournalRtf, JournalRtfConfig);
  Cocher(f->CheckBoxReduit, Reduit);
  Cocher(f->CheckBoxForcer, Forcer);
}

void TDefinition::DepuisDialogue() {
  TParamFiche* f = ParamFiche;
  if (!f) return;
  Nom = f->Nom->Text();
  Source = f->Source->Text();
  Destination = f->Destination->Text();
  Inclus = f->Inclus->Text();
  Exclus = f->Exclus->Text();
  RepertoiresExclus = f->RepertoiresExclus->Text();
  SousRepertoires = Coche(f->SousRepertoires);
  CopierVerifier = Coche(f->CopierVerifier);
  int detruire = f->RadioGroupDetruire->ItemIndex();
  // Inverse of the mapping in VersDialogue: item 2 is stored as 1, and any index other than 0 and
  // 2 as 2, the confirming choice.
  Detruire = detruire == 0 ? 0 : detruire == 2 ? 1 : 2;
  Synchronisation = f->RadioGroupType->ItemIndex() == 1 ? 1 : 0;
  ResetReadOnly = Coche(f->ResetReadOnly);
  Compression = Coche(f->Compression);
  DelRestaure = Coche(f->CheckBoxDelRestaure);
  UneHeure = Coche(f->CheckBox1Heure);
  DeuxSecondes = Coche(f->CheckBox2Secondes);
  Reduit = Coche(f->CheckBoxReduit);
  Forcer = Coche(f->CheckBoxForcer);
  JournalConfig = Coche(f->CheckBoxJournal);
  JournalRtfConfig = Coche(f->CheckBoxJournalRtf);
}
