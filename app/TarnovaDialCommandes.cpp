#include "app/TarnovaDial.h"

// The commands on the list of sets and on configuration files.

void TDialMain::ListBoxMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TDialMain::AjouterSetClick(TObject*) {}
void TDialMain::SupprimerSetClick(TObject*) {}
void TDialMain::ModifierSetClick(TObject*) {}
void TDialMain::AppliquerParametres() {}
void TDialMain::Monter1Click(TObject*) {}
void TDialMain::Descendre1Click(TObject*) {}
void TDialMain::FichierNouveauClick(TObject*) {}
void TDialMain::FichierOuvrirClick(TObject*) {}
void TDialMain::FichierEnregistrerClick(TObject*) {}
void TDialMain::FichierEnregistrerSousClick(TObject*) {}
void TDialMain::FichierSeparateurClick(TObject*) {}
void TDialMain::FichierQuitterClick(TObject*) {}
void TDialMain::Forcercopie1Click(TObject*) {}
void TDialMain::CheckBoxFreezeClick(TObject*) {}
void TDialMain::SpeedButtonEffacerClick(TObject*) {}
