/*
 * Defines the engine's service pointers, each null until a providing layer sets it.
 */
#include "engine/Services.h"

TQuestionSuppression* BatchEnCours = nullptr;
TCompteurProgression* DialMain = nullptr;
TCopiesCompressees* CopiesCompressees = nullptr;
